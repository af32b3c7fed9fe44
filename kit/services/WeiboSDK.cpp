/*
 * Records the application's calls in a log and answers return URLs from a first-in, first-out
 * queue, so a response reaches the delegate only after queueResponse has supplied it.
 */
#include "kit/services/WeiboSDK.h"

#include "kit/foundation/Installed.h"

namespace kit::services {

WeiboSDK& WeiboSDK::shared() {
  if (auto* installed = Installed<WeiboSDK>::get()) return *installed;
  static WeiboSDK sdk;
  return sdk;
}

void WeiboSDK::enableDebugMode(bool on) {
  log.record("enableDebugMode", {on ? "YES" : "NO"});
  debugMode = on;
}

bool WeiboSDK::registerApp(const std::string& appKey) {
  log.record("registerApp", {appKey});
  registeredAppKey = appKey;
  return true;
}

bool WeiboSDK::handleOpenURL(const std::string& url, WeiboSDKDelegate* delegate) {
  log.record("handleOpenURL", {url});
  if (queued_.empty()) return false;
  // The response leaves the queue before the delegate runs, so a delegate may queue or handle
  // another; a null delegate still uses one up.
  auto resp = queued_.front();
  queued_.pop_front();
  if (delegate) delegate->didReceiveWeiboResponse(*resp);
  return true;
}

bool WeiboSDK::sendAuthorizeRequest(const std::string& redirectURI, const std::string& scope,
                                    const kit::Value& userInfo) {
  log.record("sendAuthorizeRequest", {redirectURI, scope, userInfo.toJson()});
  return true;
}

void WeiboSDK::reset() {
  queued_.clear();
  debugMode = false;
  registeredAppKey.clear();
  log.clear();
}

}  // namespace kit::services
