#include "messaging/api/KChatErrors.h"

#include <memory>
#include <mutex>

namespace messaging::api {
namespace {
constexpr int kHelperErrorCode = 21;

std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const KChatErrors::LocalizationTable>& tableSlot() {
  static std::shared_ptr<const KChatErrors::LocalizationTable> table;
  return table;
}

std::string localized(const std::string& key, const std::string& fallback) {
  if (key.empty()) return fallback;
  std::shared_ptr<const KChatErrors::LocalizationTable> table;
  {
    std::lock_guard lock(tableMutex());
    table = tableSlot();
  }
  if (table && *table)
    if (auto text = (*table)(key)) return *text;
  return fallback;
}
}  // namespace

namespace KChatErrors {
void setLocalizationTable(LocalizationTable table) {
  auto held = table ? std::make_shared<const LocalizationTable>(std::move(table)) : nullptr;
  std::lock_guard lock(tableMutex());
  tableSlot() = std::move(held);
}

KChatError make(const KChatErrorRow& row) {
  return {transport::kKChatErrorDomain, row.code, row.key, localized(row.key, row.text)};
}

KChatError localize(KChatError error) {
  if (!error.key.empty()) error.description = localized(error.key, error.description);
  return error;
}

KChatError handshakeRefused(int code, std::string content) {
  return {transport::kKChatErrorDomain,
          code == 601 ? transport::KChatErrorHandshakeDenied : transport::KChatErrorHandshakeRefused, "",
          std::move(content)};
}

KChatError serverError(int code, std::string msg) { return {transport::kKChatErrorDomain, code, "", std::move(msg)}; }
}  // namespace KChatErrors

namespace KChatHelper {
KChatError sdkLocalized(const std::string& key, const std::string& text) {
  return {transport::kKChatErrorDomain, kHelperErrorCode, key, localized(key, text)};
}
KChatError sdkInstanceError(const std::string& text) { return sdkLocalized("sdkInstanceError", text); }
KChatError sdkServiceRequestError(const std::string& text) { return sdkLocalized("ServiceRequestError", text); }
KChatError sdkHttpRequestError(const std::string& text) { return sdkLocalized("HttpRequestError", text); }
}  // namespace KChatHelper

}  // namespace messaging::api
