#pragma once
// CoreHelper: where the messaging client's servers are. The gateway host and
// its three ports and every HTTP endpoint are settings ("messaging.production"
// and "messaging.test", chosen by KWCoreManager's platform; the ports under
// "messaging.ports"); nothing is built in. Also the gateway host list the
// connection walks and the values of the version and client-id headers.
//
// HostsManager keeps the host and port of the connected socket and a fetched
// host list (which nothing walks: retries go to the primary host); it is a
// receiver of the side channel for its fetch.
// Stateless functions, safe from any thread; HostsManager locks its fields.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messaging/transport/KWHttpRequest.h"

namespace messaging::transport {

// One entry of a gateway host list.
struct HostEntry {
  std::string host;
  std::string port;  // decimal text
  bool operator==(const HostEntry&) const = default;
};

// The network kind text for Wi-Fi; any other spelling is not Wi-Fi.
inline constexpr const char* kNetStateWiFi = "WiFi";

namespace CoreHelper {
// The endpoint named by `key` ("host", "api_url", ...) of the current set.
std::string endpoint(const std::string& key);
std::string host();
int32_t port();          // the primary gateway port (9090 by default)
int32_t wifiPort();      // tried second, on Wi-Fi only (8080)
int32_t fallbackPort();  // tried last (443)
std::string apiUrl();
std::string loginUrl();
std::string logvexUrl();
std::string socketHostsUrl();
std::string rvboxApiUrl();
std::string analysisHost();
// The unread-number and push-subscription services: plain HTTP on the gateway
// host unless the settings "messaging.unread_base" / "messaging.push_base" say.
std::string unreadBase();
std::string pushBase();
// Whether the URL goes to one of the client's own services (the scheme, host
// and port of an endpoint above, or of the gateway host over plain HTTP).
bool isServiceUrl(const std::string& url);
// The primary host with port, then the Wi-Fi port on "WiFi", then the fallback.
std::vector<HostEntry> hosts();
// "sdk-client-udid-model-channel"; a missing part reads "(null)".
std::string headerXKversion();
std::optional<std::string> headerXClientID();
// The usage-analytics event client's application key: the client id too (none
// when not configured).
std::optional<std::string> analysisKey();
// The device identifier the host set (empty when none).
std::string udid();
// The current local date as eight digits.
std::string today();
// The device model for the version header.
std::string deviceModel();
}  // namespace CoreHelper

class HostsManager : public HttpRequestDelegate {
 public:
  // The fetch's callback id, and its time-out.
  static constexpr int64_t kHostListCallbackId = 99992;
  static constexpr double kHostListTimeoutSeconds = 5;

  static std::shared_ptr<HostsManager> sharedInstance();
  static void purgeSharedInstance();

  // Each name with the primary port, followed on Wi-Fi by the Wi-Fi port.
  static std::vector<HostEntry> hostsWithPort(const std::vector<std::string>& names);

  std::vector<HostEntry> hosts() const;  // the fetched list, else the defaults
  std::optional<std::string> host() const;
  int64_t port() const;
  void setHost(std::optional<std::string> host);
  void setPort(int64_t port);
  void reset();
  bool isRelease() const;

  // Fetches the host list (GET of the host-list URL, 5 s) with this manager
  // as the receiver; the reply lands through receiveHostList or
  // receiveHostListFailure on the main run loop.
  void requestHosts();
  // The host-list reply (JSON list of names), error or time-out; ignored once released.
  void receiveHostList(const std::string& body);
  void receiveHostListFailure();

 private:
  HostsManager();
  mutable std::mutex mutex_;
  std::vector<HostEntry> defaultHosts_;
  std::optional<std::vector<HostEntry>> fetched_;
  std::optional<std::string> host_;
  int64_t port_ = 0;
  bool isRelease_ = false;
};

}  // namespace messaging::transport
