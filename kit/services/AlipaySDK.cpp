/*
 * Records each payment call and answers it through a task on the main run loop, never inside the
 * call. Both entry points take results from one queue, oldest first. A payOrder that leaves for
 * the application takes none, so its scripted result waits for the return URL.
 */
#include "kit/services/AlipaySDK.h"

#include "kit/foundation/Installed.h"
#include "kit/foundation/RunLoop.h"

namespace kit::services {

AlipaySDK& AlipaySDK::defaultService() {
  if (auto* installed = Installed<AlipaySDK>::get()) return *installed;
  static AlipaySDK sdk;
  return sdk;
}

void AlipaySDK::payOrder(const std::string& orderString, const std::string& fromScheme, Callback callback) {
  log.record("payOrder", {orderString, fromScheme});
  // In the Alipay application: its answer is its return, not this callback.
  if (appInstalled) return;
  answer(std::move(callback));
}

void AlipaySDK::processOrderWithPaymentResult(const std::string& url, Callback callback) {
  log.record("processOrderWithPaymentResult", {url});
  answer(std::move(callback));
}

void AlipaySDK::answer(Callback callback) {
  kit::Value result = kit::Value::object({{"resultStatus", kLeftWithoutPaying}});
  if (!results_.empty()) {
    // The result is used up even when the callback is empty.
    result = results_.front();
    results_.pop_front();
  }
  if (callback) kit::RunLoop::main().post([callback, result] { callback(result); });
}

void AlipaySDK::reset() {
  results_.clear();
  log.clear();
  registeredAppId.clear();
  appInstalled = false;
}

}  // namespace kit::services
