/*
 * Turns WeChat return URLs into typed responses and records the requests sent out. handleOpenURL
 * takes a scripted response if one is queued and otherwise decodes the URL, then calls the
 * delegate before it returns. Requests and responses are not linked here: sendReq records and
 * returns its scripted result, and no response follows from it.
 */
#include "kit/services/WXApi.h"

#include "kit/foundation/Installed.h"
#include "kit/foundation/Url.h"

namespace kit::services {

namespace {

int intOr(const std::string& text, int fallback) {
  try {
    size_t used = 0;
    const int v = std::stoi(text, &used);
    // The whole text must be a number: "12x" stops after 2 of 3 characters and gives the fallback.
    // Empty or out-of-range text makes stoi throw, with the same outcome.
    return used == text.size() ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

// The response a WeChat return URL stands for, or none.
std::shared_ptr<BaseResp> decode(const std::string& text) {
  auto url = kit::Url::parse(text);
  if (!url.ok()) return nullptr;
  const auto items = url.value().queryItems();
  if (url.value().host == "oauth") {
    auto resp = std::make_shared<SendAuthResp>();
    resp->code = items.value("code");
    resp->state = items.value("state");
    // A missing code reads as "0", success, while one that is present but not a number becomes
    // WXErrCodeCommon, so a garbled code is not taken for success.
    resp->errCode = intOr(items.value("errCode", "0"), WXErrCodeCommon);
    return resp;
  }
  if (url.value().host == "pay") {
    auto resp = std::make_shared<PayResp>();
    resp->returnKey = items.value("returnKey");
    resp->errCode = intOr(items.value("ret", "0"), WXErrCodeCommon);
    return resp;
  }
  return nullptr;
}

}  // namespace

WXApi& WXApi::shared() {
  if (auto* installed = Installed<WXApi>::get()) return *installed;
  static WXApi api;
  return api;
}

bool WXApi::registerApp(const std::string& appid) {
  log.record("registerApp", {appid});
  registeredAppId = appid;
  return true;
}

bool WXApi::handleOpenURL(const std::string& url, WXApiDelegate* delegate) {
  log.record("handleOpenURL", {url});
  std::shared_ptr<BaseResp> resp;
  if (!queued_.empty()) {
    resp = queued_.front();
    queued_.pop_front();
  } else {
    resp = decode(url);
  }
  // A null response, whether queued or from a URL that does not decode, ends here without reaching
  // the delegate. A missing delegate does not change the return value.
  if (!resp) return false;
  if (delegate) delegate->onResp(*resp);
  return handleResult;
}

bool WXApi::sendReq(const BaseReq& req) {
  // The request's real type picks the record's name and fields; a request of another type is
  // recorded by name alone.
  if (auto* auth = dynamic_cast<const SendAuthReq*>(&req)) {
    log.record("sendReq.auth", {auth->scope, auth->state});
  } else if (auto* pay = dynamic_cast<const PayReq*>(&req)) {
    log.record("sendReq.pay", {pay->partnerId, pay->prepayId, pay->nonceStr, std::to_string(pay->timeStamp),
                               pay->package, pay->sign});
  } else {
    log.record("sendReq");
  }
  return sendResult;
}

void WXApi::reset() {
  queued_.clear();
  handleResult = true;
  sendResult = true;
  installed = true;
  registeredAppId.clear();
  log.clear();
}

}  // namespace kit::services
