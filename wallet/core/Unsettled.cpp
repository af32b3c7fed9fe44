#include "wallet/core/Unsettled.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kit/foundation/Keychain.h"
#include "kit/foundation/Value.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"

namespace wallet {

namespace {

QvoPaySingleton& state() { return QvoPaySingleton::sharedQvoPaySingleton(); }

// Records kept per kind: the newest; a member who left more unknown than
// this long ago has had them settled elsewhere (the host's orders expire, the
// statement shows the withdrawals).
constexpr size_t kKeptPerKind = 50;
// Bounds of what a damaged or foreign item can bring back.
constexpr size_t kMaxRecords = 2 * kKeptPerKind;
constexpr size_t kMaxText = 256;

// The newest kKeptPerKind of the records, oldest first.
kit::Value newest(std::vector<std::pair<int64_t, kit::Value>> records) {
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  kit::Value out = kit::Value::array();
  const size_t skip = records.size() > kKeptPerKind ? records.size() - kKeptPerKind : 0;
  for (size_t i = skip; i < records.size(); ++i) out.append(records[i].second);
  return out;
}

std::string text(const kit::Value& v) {
  std::string t = v.isString() ? v.string() : std::string();
  return t.size() > kMaxText ? std::string() : t;
}

}  // namespace

void Unsettled::keep() {
  const auto& s = state();
  if (s.memberId.empty()) return;
  std::vector<std::pair<int64_t, kit::Value>> paid, withdrawn;
  for (const auto& [mergeId, out] : s.paymentsOut) {
    if (out.settled) continue;
    paid.emplace_back(out.sentAtMs, kit::Value::object({{"mergeId", mergeId},
                                                        {"merchantOrderNo", out.merchantOrderNo},
                                                        {"amount", out.amount},
                                                        {"sentAt", out.sentAtMs},
                                                        {"channelSaidPaid", out.channelSaidPaid}}));
  }
  for (const auto& [key, request] : s.pendingRequestIds) {
    if (request.service != service::kWithdraw) continue;
    withdrawn.emplace_back(request.sentAtMs, kit::Value::object({{"requestId", request.id},
                                                                 {"digest", request.digest},
                                                                 {"cardId", request.cardId},
                                                                 {"amount", request.amount},
                                                                 {"sentAt", request.sentAtMs}}));
  }
  const kit::Value payments = newest(std::move(paid));
  const kit::Value withdrawals = newest(std::move(withdrawn));
  auto& keychain = kit::Keychain::shared();
  if (payments.size() == 0 && withdrawals.size() == 0) {
    (void)keychain.delete_(kKeychainService, s.memberId);
    return;
  }
  (void)keychain.set(kKeychainService, s.memberId,
                     kit::Value::object({{"payments", payments}, {"withdrawals", withdrawals}}).toJson());
}

void Unsettled::restore() {
  auto& s = state();
  if (s.memberId.empty()) return;
  const auto data = kit::Keychain::shared().get(kKeychainService, s.memberId);
  if (!data) return;
  auto parsed = kit::Value::parseJson(*data);
  if (!parsed.ok() || !parsed.value().isObject()) return;
  const kit::Value& kept = parsed.value();
  size_t taken = 0;
  if (kept["payments"].isArray()) {
    for (const auto& p : kept["payments"].items()) {
      const std::string mergeId = text(p["mergeId"]);
      if (mergeId.empty() || ++taken > kMaxRecords) continue;
      auto& out = s.paymentsOut[mergeId];
      out.merchantOrderNo = text(p["merchantOrderNo"]);
      out.amount = text(p["amount"]);
      out.sentAtMs = p["sentAt"].intOr(0);
      out.channelSaidPaid = out.channelSaidPaid || p["channelSaidPaid"].boolOr(false);
      out.settled = false;
      if (!out.merchantOrderNo.empty()) s.merchantOrders[mergeId] = out.merchantOrderNo;
    }
  }
  if (kept["withdrawals"].isArray()) {
    for (const auto& w : kept["withdrawals"].items()) {
      QvoPaySingleton::PendingRequest request;
      request.id = text(w["requestId"]);
      request.digest = text(w["digest"]);
      if (request.id.empty() || request.digest.empty() || ++taken > kMaxRecords) continue;
      request.service = service::kWithdraw;
      request.cardId = text(w["cardId"]);
      request.amount = text(w["amount"]);
      request.sentAtMs = w["sentAt"].intOr(0);
      request.fromStore = true;
      s.pendingRequestIds.try_emplace(gateway::keptKey(request.digest), request);
    }
  }
}

}  // namespace wallet
