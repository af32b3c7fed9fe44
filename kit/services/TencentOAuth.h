#pragma once
// TencentOAuth: stand-in for the QQ client kit (login and sharing).
//
// The shared object takes the URLs the QQ application returns with; the launch
// installs its own. A login makes its own object with the application id and a
// delegate: authorize() leaves for the QQ application, and the return URL
// ("tencent<id>://...?access_token=...&openid=...") handed to the shared object
// reaches the login object under way, which fills its token and open id and
// tells its delegate (a return without an open id is a cancelled login). getUserInfo() answers the profile the shared object was
// scripted with, on the main run loop. Every call is recorded in the shared
// object's log. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/services/CallLog.h"

namespace kit::services {

// A reply of the QQ open API: 0 is success.
struct APIResponse {
  int retCode = 0;
  std::string errorMsg;
  kit::Value jsonResponse;
};

class TencentSessionDelegate {
 public:
  virtual ~TencentSessionDelegate() = default;
  virtual void tencentDidLogin() = 0;
  virtual void tencentDidNotLogin(bool cancelled) = 0;
  virtual void tencentDidNotNetWork() = 0;
  virtual void getUserInfoResponse(const APIResponse& response) = 0;
};

class TencentOAuth {
 public:
  static TencentOAuth& shared();

  TencentOAuth() = default;
  // A login object of the application id; the delegate outlives it (its owner).
  TencentOAuth(std::string appId, TencentSessionDelegate* delegate);
  ~TencentOAuth();
  TencentOAuth(const TencentOAuth&) = delete;
  TencentOAuth& operator=(const TencentOAuth&) = delete;

  bool HandleOpenURL(const std::string& url);
  // A login leaving for the QQ application with the application id and permissions.
  bool authorize(const std::string& appId, const std::string& permissions);
  // The login object's authorisation: it is the one the next return URL reaches.
  bool authorize(const std::vector<std::string>& permissions, bool inSafari);
  // Asks for the user's profile; false when the kit refuses (the shared
  // object's getUserInfoResult), else the reply comes on the main run loop.
  bool getUserInfo();

  // A login object's results.
  std::string accessToken;
  std::string openId;

  // Script of the shared object.
  bool handleResult = true;
  bool getUserInfoResult = true;
  APIResponse userInfoResponse;
  CallLog log;
  void reset();

 private:
  std::string appId_;
  TencentSessionDelegate* delegate_ = nullptr;  // the login's owner; outlives this object
  TencentOAuth* authorizing_ = nullptr;         // shared object: the login under way (cleared when it goes)
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once gone: late replies are dropped
};

}  // namespace kit::services
