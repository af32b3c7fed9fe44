#pragma once
// AlipaySDK: stand-in for the Alipay client kit (payment).
//
// The wallet hands it an order text to pay and, when the Alipay application
// returns, the return URL; both answer through a callback with the result
// dictionary (`resultStatus` "9000" is paid, "8000" still in progress, "6004"
// of a result the application does not know, "4000" failed, "6001" cancelled,
// and `result`, `memo`). This stand-in records the calls and answers, on the
// main run loop, with the next scripted result; with none scripted nobody paid
// in the Alipay application, so it answers that the user left it ("6001").
// With the Alipay application installed (appInstalled), as the kit does, a
// payment leaves for that application and payOrder's callback is never
// called: the result comes, if ever, with the application's return URL
// (processOrderWithPaymentResult).
// The application's Alipay id (a setting) is registered at launch; without it
// no payment can be handed over. The launch installs its own
// (kit::Installed); main thread only.
#include <deque>
#include <functional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/services/CallLog.h"

namespace kit::services {

class AlipaySDK {
 public:
  using Callback = std::function<void(const kit::Value& resultDic)>;

  static AlipaySDK& defaultService();

  static inline const std::string kLeftWithoutPaying = "6001";

  void registerApp(const std::string& appId) { registeredAppId = appId; }
  std::string registeredAppId;  // empty: Alipay is not configured
  bool appInstalled = false;     // payments leave for the Alipay application

  void payOrder(const std::string& orderString, const std::string& fromScheme, Callback callback);
  void processOrderWithPaymentResult(const std::string& url, Callback callback);

  void queueResult(kit::Value result) { results_.push_back(std::move(result)); }
  CallLog log;
  void reset();

 private:
  void answer(Callback callback);
  std::deque<kit::Value> results_;
};

}  // namespace kit::services
