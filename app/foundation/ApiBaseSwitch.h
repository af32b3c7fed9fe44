#pragma once
// ApiBaseSwitch: chooses the API base URL at launch.
//
// The built-in base comes from the setting "api.request_base". A switch page
// ("api.switch_url", plain HTTP) may name another base: its JSON reply with
// `code` "1" and a `data` text that does not end in ".com" replaces the
// built-in base. Because the page is not protected, a replacement is taken only
// when it is an http or https URL whose host is on the allow-list
// ("api.allowed_hosts"); anything else, a failure, a reply
// that is not JSON or no answer within 20 s on the kit clock keeps the built-in
// base. The request runs off the main thread; the decision reaches the caller on
// the main run loop exactly once. One switch per launch, owned by the
// application delegate. Main thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/net/Http.h"

namespace app {

class ApiBaseSwitch : public std::enable_shared_from_this<ApiBaseSwitch> {
 public:
  static inline const std::string kBaseSetting = "api.request_base";
  static inline const std::string kSwitchUrlSetting = "api.switch_url";
  static inline const std::string kAllowedHostsSetting = "api.allowed_hosts";
  // The base used when the setting has none.
  static inline const std::string kFallbackBase = "http://localhost/";
  static constexpr std::chrono::milliseconds kSwitchTimeout{20'000};

  // The built-in base, ending in "/".
  static std::string builtInBase();
  // The hosts that may serve the API and pushed pages (lower case).
  static std::vector<std::string> allowedHosts();
  // The one rule for addresses the application loads or follows (a new base,
  // a pushed page, every web page): http or https, no user part, and a host
  // that is the built-in base's, the base in use's, or on the allow-list.
  static bool isAllowedUrl(const std::string& url);
  // The base the switch page's reply names (the built-in base when it names none
  // that may be used).
  static std::string decide(const kit::net::HttpResult& result);

  using Completion = std::function<void(const std::string& base)>;
  // Asks the switch page and calls completion with the base on the main loop.
  // Without a switch page the built-in base comes on the next turn of the loop.
  void start(Completion completion);

 private:
  void finish(const std::string& base);

  Completion completion_;
  kit::TimerId deadline_ = 0;
  kit::net::RequestId request_ = 0;
  bool done_ = false;
};

}  // namespace app
