#include "app/liveview/LoginManager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "app/liveview/ZUDezuVivozu.h"
#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"

namespace app::liveview {

namespace {

constexpr int32_t kLoginProtocol = 2;
constexpr uint32_t kLoginType = 2;
// The root department of every platform's tree, and "every kind of node".
constexpr const char* kRootCoding = "001";
constexpr int32_t kAllSubTypes = -1;

template <size_t N>
bool copyText(char (&field)[N], const std::string& text) {
  if (text.size() >= N || text.find('\0') != std::string::npos) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

bool isLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool isHostName(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('.', start), text.size());
    const size_t length = end - start;
    if (length == 0 || length > 63 || text[start] == '-' || text[end - 1] == '-') return false;
    for (size_t i = start; i < end; ++i)
      if (!isLabelChar(text[i])) return false;
    start = end + 1;
  }
  return true;
}

bool isIPv6(const std::string& text) {
  if (text.size() < 2 || text.find("::") != text.rfind("::")) return false;
  size_t groups = 0, digits = 0;
  for (char c : text) {
    if (c == ':') {
      digits = 0;
      ++groups;
    } else if (std::isxdigit(static_cast<unsigned char>(c)) && ++digits <= 4) {
      continue;
    } else {
      return false;
    }
  }
  return groups >= 2 && groups <= 7;
}

}  // namespace

LoginManager& LoginManager::sharedInstance() {
  static LoginManager manager;
  return manager;
}

int32_t LoginManager::loginServer(const tagLoginInfo* info) {
  const auto& store = ZUDezuVivozu::sharedInstance();
  const int32_t result = VPSDK_Login(store.nVPHandle_, info, store.nTimeout);
  // A login refused as one already logged in opened nothing: the session
  // that holds is another attempt's (another screen's), and stays.
  const bool mayHaveOpened = result != VPSDK_RET_SUCCESS && result != VPSdk::VPSDK_RET_ALREADY_LOGGED_IN;
  if (mayHaveOpened && info != nullptr) (void)logoutServer();
  return result;
}

int32_t LoginManager::logoutServer() {
  const auto& store = ZUDezuVivozu::sharedInstance();
  return VPSDK_Logout(store.nVPHandle_, store.nTimeout);
}

int32_t LoginManager::loadDeviceTree() {
  const auto& store = ZUDezuVivozu::sharedInstance();
  auto client = VPSdk::LookupHandle(store.nVPHandle_);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  if (client->General() == nullptr || !client->Queue()) return VPSDK_RET_NOT_READY;
  const int32_t seq = client->General()->GetGroup(kRootCoding, 0, kAllSubTypes);
  if (seq <= 0) return VPSDK_RET_SEND_FAILED;
  return client->Queue()->WaitForReply(store.nTimeout, seq);
}

bool LoginManager::isHostOrAddress(const std::string& text) { return isHostName(text) || isIPv6(text); }

std::optional<tagLoginInfo> LoginManager::loginInfo(const std::string& ip, const std::string& port,
                                                    const std::string& user, const std::string& password) {
  if (!isHostOrAddress(ip)) return std::nullopt;
  tagLoginInfo info{};
  if (!copyText(info.szIp, ip) || !copyText(info.szUsername, user) || !copyText(info.szPassword, password))
    return std::nullopt;
  info.nPort = static_cast<uint32_t>(std::atoi(port.c_str()));
  info.nProtocol = kLoginProtocol;
  info.iType = kLoginType;
  return info;
}

}  // namespace app::liveview
