#pragma once
// WeiboSDK: stand-in for the Weibo client kit (login and sharing).
//
// The application registers its Weibo application key and hands back the URLs
// the Weibo application returns with; the kit turns each into a response for
// its delegate. This stand-in records every call and delivers the responses a
// test queued (an authorisation with its token and user id, or a share
// result); a return URL with nothing queued is not handled. The launch installs
// its own (kit::Installed); main thread only.
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/services/CallLog.h"

namespace kit::services {

enum class WeiboSDKResponseStatusCode { Success = 0, UserCancel = -1, SentFail = -2, AuthDeny = -3 };

struct WBBaseRequest {
  virtual ~WBBaseRequest() = default;
};
struct WBBaseResponse {
  virtual ~WBBaseResponse() = default;
  WeiboSDKResponseStatusCode statusCode = WeiboSDKResponseStatusCode::Success;
};
// The answer to a login: the token and the Weibo user id (either may be missing).
struct WBAuthorizeResponse : WBBaseResponse {
  std::optional<std::string> accessToken;
  std::optional<std::string> userID;
};
struct WBSendMessageToWeiboResponse : WBBaseResponse {};

class WeiboSDKDelegate {
 public:
  virtual ~WeiboSDKDelegate() = default;
  virtual void didReceiveWeiboRequest(const WBBaseRequest& request) {}
  virtual void didReceiveWeiboResponse(const WBBaseResponse& response) {}
};

class WeiboSDK {
 public:
  static WeiboSDK& shared();

  void enableDebugMode(bool on);
  bool registerApp(const std::string& appKey);
  // Delivers the next queued response to the delegate; false when none is queued.
  bool handleOpenURL(const std::string& url, WeiboSDKDelegate* delegate);
  // An authorisation request (login) leaving for the Weibo application; the
  // Weibo application hands userInfo back unread with its response.
  bool sendAuthorizeRequest(const std::string& redirectURI, const std::string& scope,
                            const kit::Value& userInfo = kit::Value());

  void queueResponse(std::shared_ptr<WBBaseResponse> resp) { queued_.push_back(std::move(resp)); }
  bool debugMode = false;
  std::string registeredAppKey;
  CallLog log;
  void reset();

 private:
  std::deque<std::shared_ptr<WBBaseResponse>> queued_;
};

}  // namespace kit::services
