/*
 * Answers where the messaging servers are, reading the settings afresh on each call, so a changed
 * platform or port counts from the next call on. The free functions build on one another:
 * endpoint() picks the test or production set, the gateway host and named URLs come from it, and
 * hosts() pairs the host with its ports. HostsManager stands beside them as a shared, locked
 * object with the host and port its callers set and a fetched list, backed by defaults worked out
 * when it was built. Replies reach it through callbacks its constructor installs, and a purged
 * manager drops late ones.
 */
#include "messaging/transport/CoreHelper.h"

#include <sys/utsname.h>

#include <ctime>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/Value.h"
#include "messaging/transport/KWCoreManager.h"

namespace messaging::transport {

namespace {
constexpr int64_t kDefaultPort = 9090;
constexpr int64_t kDefaultWifiPort = 8080;
constexpr int64_t kDefaultFallbackPort = 443;
constexpr const char* kMissing = "(null)";

std::string orMissing(const std::optional<std::string>& v) { return v ? *v : kMissing; }
}  // namespace

namespace CoreHelper {

// The key "host" reads messaging.test.host on the test platform and messaging.production.host on
// any other.
std::string endpoint(const std::string& key) {
  const bool test = KWCoreManager::sharedInstance()->fields().isTestPlatform();
  return kit::Settings::shared().string(std::string("messaging.") + (test ? "test." : "production.") + key, "");
}

std::string host() { return endpoint("host"); }
int32_t port() { return static_cast<int32_t>(kit::Settings::shared().integer("messaging.ports.primary", kDefaultPort)); }
int32_t wifiPort() {
  return static_cast<int32_t>(kit::Settings::shared().integer("messaging.ports.wifi", kDefaultWifiPort));
}
int32_t fallbackPort() {
  return static_cast<int32_t>(kit::Settings::shared().integer("messaging.ports.fallback", kDefaultFallbackPort));
}
std::string apiUrl() { return endpoint("api_url"); }
std::string loginUrl() { return endpoint("login_url"); }
std::string logvexUrl() { return endpoint("logvex_url"); }
std::string socketHostsUrl() { return endpoint("socket_hosts_url"); }
std::string rvboxApiUrl() { return endpoint("rvbox_api_url"); }
std::string analysisHost() { return endpoint("analysis_host"); }
std::string unreadBase() { return kit::Settings::shared().string("messaging.unread_base", "http://" + host()); }
std::string pushBase() { return kit::Settings::shared().string("messaging.push_base", "http://" + host()); }

bool isServiceUrl(const std::string& url) {
  // Scheme, host and port: what tells one server from another.
  const auto origin = [](const std::string& text) -> std::optional<std::string> {
    auto u = kit::Url::parse(text);
    if (!u.ok() || u.value().host.empty()) return std::nullopt;
    return u.value().scheme + "://" + u.value().host + ":" + std::to_string(u.value().effectivePort().value_or(0));
  };
  const auto target = origin(url);
  // A target without an origin must stop here: a service that does not parse has none either, and
  // two missing origins would compare equal below.
  if (!target) return false;
  for (const auto& service : {apiUrl(), loginUrl(), logvexUrl(), socketHostsUrl(), rvboxApiUrl(), analysisHost(),
                              unreadBase(), pushBase()})
    if (origin(service) == target) return true;
  return false;
}

std::string udid() { return KWCoreManager::currentDeviceIdentifier(); }

std::vector<HostEntry> hosts() {
  const std::string h = host();
  // With the default ports, Wi-Fi gives host:9090, host:8080, host:443; any other network leaves
  // out the middle entry.
  std::vector<HostEntry> list{{h, std::to_string(port())}};
  if (KWCoreManager::sharedInstance()->fields().netState.value_or("") == kNetStateWiFi)
    list.push_back({h, std::to_string(wifiPort())});
  list.push_back({h, std::to_string(fallbackPort())});
  return list;
}

std::string deviceModel() {
  utsname u{};
  if (uname(&u) != 0) return kMissing;
  return u.machine;
}

std::string headerXKversion() {
  const auto f = KWCoreManager::sharedInstance()->fields();
  // An empty udid counts as missing, like an unset client version; the SDK version and channel go
  // in as they are.
  return f.sdkVersion + "-" + orMissing(f.clientVersion) + "-" + (f.udid.empty() ? kMissing : f.udid) + "-" +
         deviceModel() + "-" + f.channel;
}

std::optional<std::string> headerXClientID() { return KWCoreManager::sharedInstance()->fields().clientId; }
std::optional<std::string> analysisKey() { return KWCoreManager::sharedInstance()->fields().clientId; }

std::string today() {
  const std::time_t t = std::chrono::system_clock::to_time_t(kit::Clock::wallClockNow());
  std::tm local{};
  localtime_r(&t, &local);
  char out[16];
  // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024 is held as 124, 2, 5 and printed
  // as 20240305.
  std::snprintf(out, sizeof out, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return out;
}

}  // namespace CoreHelper

namespace {
// Guards the slot below, not the manager's fields. It is taken before a manager's own mutex_, as
// in purgeSharedInstance; the opposite order elsewhere could deadlock.
std::mutex& hostsClassLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<HostsManager>& hostsSlot() {
  static std::shared_ptr<HostsManager> s;
  return s;
}
}  // namespace

// The defaults are fixed here: they hold a Wi-Fi entry only if the network was Wi-Fi at this
// moment, and reset() does not work them out again.
HostsManager::HostsManager() : defaultHosts_(hostsWithPort({CoreHelper::host()})) {
  // The side channel calls these only while the manager lives (it holds it weakly).
  receiveAsyncResponse = [this](const std::string& data, int64_t callbackId) {
    if (callbackId == kHostListCallbackId) receiveHostList(data);
  };
  // Only a reply is matched by its id; an error or time-out counts as the fetch's own whatever id
  // it carries.
  receiveAsyncError = [this](const KChatError&, int64_t) { receiveHostListFailure(); };
  receiveAsyncTimeout = [this](int64_t) { receiveHostListFailure(); };
}

std::shared_ptr<HostsManager> HostsManager::sharedInstance() {
  std::lock_guard lock(hostsClassLock());
  // The private constructor rules out make_shared. It runs under the class lock, which is not
  // recursive, so it must not call sharedInstance().
  if (!hostsSlot()) hostsSlot().reset(new HostsManager());
  return hostsSlot();
}

void HostsManager::purgeSharedInstance() {
  std::lock_guard lock(hostsClassLock());
  if (hostsSlot()) {
    std::lock_guard inner(hostsSlot()->mutex_);
    // Others may still hold the old manager; the flag makes it ignore a reply that comes after the
    // purge. The inner lock ends before the slot is reset, as that may destroy the mutex with the
    // manager.
    hostsSlot()->isRelease_ = true;
  }
  hostsSlot().reset();
}

// Adds no fallback port, unlike CoreHelper::hosts(). On Wi-Fi with default ports, names a and b
// give a:9090, a:8080, b:9090, b:8080.
std::vector<HostEntry> HostsManager::hostsWithPort(const std::vector<std::string>& names) {
  const bool wifi = KWCoreManager::sharedInstance()->fields().netState.value_or("") == kNetStateWiFi;
  std::vector<HostEntry> out;
  for (const auto& name : names) {
    out.push_back({name, std::to_string(CoreHelper::port())});
    if (wifi) out.push_back({name, std::to_string(CoreHelper::wifiPort())});
  }
  return out;
}

std::vector<HostEntry> HostsManager::hosts() const {
  std::lock_guard lock(mutex_);
  return fetched_ && !fetched_->empty() ? *fetched_ : defaultHosts_;
}
std::optional<std::string> HostsManager::host() const {
  std::lock_guard lock(mutex_);
  return host_;
}
int64_t HostsManager::port() const {
  std::lock_guard lock(mutex_);
  return port_;
}
void HostsManager::setHost(std::optional<std::string> host) {
  std::lock_guard lock(mutex_);
  host_ = std::move(host);
}
void HostsManager::setPort(int64_t port) {
  std::lock_guard lock(mutex_);
  port_ = port;
}
// Leaves isRelease_ alone, so a purged manager stays released; hosts() answers the defaults until
// another reply lands.
void HostsManager::reset() {
  std::lock_guard lock(mutex_);
  port_ = 0;
  host_.reset();
  fetched_.reset();
}
bool HostsManager::isRelease() const {
  std::lock_guard lock(mutex_);
  return isRelease_;
}

void HostsManager::receiveHostList(const std::string& body) {
  auto parsed = kit::Value::parseJson(body);
  std::vector<HostEntry> list;
  const bool isList = parsed.ok() && parsed.value().isArray();
  if (isList) {
    std::vector<std::string> names;
    for (const auto& v : parsed.value().items()) names.push_back(v.textOr(""));
    // The gateway host goes last, so even an empty JSON list yields an entry.
    names.push_back(CoreHelper::host());
    list = hostsWithPort(names);
  }
  std::lock_guard lock(mutex_);
  // Tested under the same lock as the store, since a purge may have come while the body was being
  // parsed.
  if (isRelease_) return;
  fetched_ = isList ? list : defaultHosts_;
}

void HostsManager::receiveHostListFailure() {
  std::lock_guard lock(mutex_);
  if (isRelease_) return;
  fetched_ = defaultHosts_;
}

}  // namespace messaging::transport
