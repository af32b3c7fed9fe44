#pragma once
// The least the URL callbacks need of the wallet until it lands: its facade,
// which takes the Alipay return (acting only on "safepay" returns, through the
// Alipay kit) and the return from WeChat Pay, and its shared state with the
// running cashier's pay mode. Header-only; main thread only.
#include <functional>
#include <string>
#include <vector>

#include "kit/foundation/Url.h"
#include "kit/services/AlipaySDK.h"

namespace app::neighbours {

class QvoPaySingleton {
 public:
  static QvoPaySingleton& sharedQvoPaySingleton() {
    static QvoPaySingleton s;
    return s;
  }
  // "PayFail" for a payment, "RechargeFail" for a recharge.
  std::string payMode;
};

class QvoPaySDK {
 public:
  static QvoPaySDK& defaultService() {
    static QvoPaySDK sdk;
    return sdk;
  }

  void handleOpenURL(const std::string& url, const std::string& payMode) {
    handledURLs.push_back({url, payMode});
    auto parsed = kit::Url::parse(url);
    if (!parsed.ok() || parsed.value().host != "safepay") return;
    kit::services::AlipaySDK::defaultService().processOrderWithPaymentResult(url, [](const kit::Value&) {});
  }

  void returnWXPayResult(std::function<void()> completion) {
    ++wxPayReturns;
    if (completion) completion();
  }

  // What reached the facade (tests).
  struct Handled {
    std::string url, payMode;
  };
  std::vector<Handled> handledURLs;
  int wxPayReturns = 0;
  void reset() {
    handledURLs.clear();
    wxPayReturns = 0;
  }
};

}  // namespace app::neighbours
