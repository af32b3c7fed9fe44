#pragma once
// WXApi: stand-in for the WeChat client kit (login, sharing and WeChat Pay).
//
// The application registers its WeChat application id, sends requests that
// leave for the WeChat application, and hands back every URL the WeChat
// application returns with; the kit turns such a URL into a response for its
// delegate. This stand-in records every call, and decodes a return URL the way
// the WeChat application forms it: host "oauth" with `code`, `state` and an
// optional `errCode` (a missing one is 0) gives an authorisation response; host
// "pay" with `ret` gives a payment response. A test may instead script the
// next responses (queueResponse) and the results of the calls. The launch installs
// its own (kit::Installed); main thread only.
#include <deque>
#include <memory>
#include <string>

#include "kit/services/CallLog.h"

namespace kit::services {

// Error codes of the kit's responses.
enum WXErrCode { WXSuccess = 0, WXErrCodeCommon = -1, WXErrCodeUserCancel = -2, WXErrCodeSentFail = -3,
                 WXErrCodeAuthDeny = -4, WXErrCodeUnsupport = -5 };

struct BaseReq {
  virtual ~BaseReq() = default;
  std::string openID;
};
// An authorisation request (login): `scope` and `state` go to WeChat.
struct SendAuthReq : BaseReq {
  std::string scope;
  std::string state;
};
// A payment request with the fields the wallet's server prepared.
struct PayReq : BaseReq {
  std::string partnerId, prepayId, nonceStr, package, sign;
  uint32_t timeStamp = 0;
};

struct BaseResp {
  virtual ~BaseResp() = default;
  int errCode = WXSuccess;
  std::string errStr;
};
struct SendAuthResp : BaseResp {
  std::string code;
  std::string state;
};
struct PayResp : BaseResp {
  std::string returnKey;
};
struct SendMessageToWXResp : BaseResp {};

class WXApiDelegate {
 public:
  virtual ~WXApiDelegate() = default;
  virtual void onReq(const BaseReq& req) {}
  virtual void onResp(const BaseResp& resp) {}
};

class WXApi {
 public:
  static WXApi& shared();

  // Kit calls -----------------------------------------------------------------------
  bool registerApp(const std::string& appid);
  // Decodes a return URL (or takes the next scripted response) and hands the
  // response to the delegate, synchronously. Returns handleResult unless the URL
  // carries nothing the kit knows (then false).
  bool handleOpenURL(const std::string& url, WXApiDelegate* delegate);
  bool sendReq(const BaseReq& req);
  bool isWXAppInstalled() const { return installed; }

  // Script and record ---------------------------------------------------------------
  // The response the next handleOpenURL delivers, whatever its URL.
  void queueResponse(std::shared_ptr<BaseResp> resp) { queued_.push_back(std::move(resp)); }
  bool handleResult = true;
  bool sendResult = true;
  bool installed = true;
  std::string registeredAppId;
  CallLog log;
  // Back to a fresh process.
  void reset();

 private:
  std::deque<std::shared_ptr<BaseResp>> queued_;
};

}  // namespace kit::services
