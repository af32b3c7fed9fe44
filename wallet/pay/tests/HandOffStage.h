#pragma once
// A stage for the payments handed off to something that may still move the
// money: the cashier in each of its modes (Settlement::kCashierModes), each
// of its rows handed the order as a member does (a balance payment or a
// card's SMS confirmation whose answer never comes, the Alipay or WeChat
// application that never comes back), the channel's late word, leaving, and
// what the member's wallet keeps. Test code; main thread, virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "wallet/account/CardBinding.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet::testing {

class HandOffStage : public PayTest {
 protected:
  HandOffStage() { kit::services::WXApi::shared().registerApp("wx-test-app"); }
  ~HandOffStage() override { gateway.control(kit::Value::object({{"rules", kit::Value::array()}})); }

  // The cashier in the mode on top, its channels listed: paying host order
  // `number` of 310, or topping up 50 from the balance page's flow.
  ChoosePayModeViewController* openCashier(const std::string& mode, const std::string& number) {
    if (mode == Settlement::kPayMode) return startPayment("310", number);
    if (mode != Settlement::kRechargeMode) {
      ADD_FAILURE() << "no way is known into the cashier's mode " << mode;
      return nullptr;
    }
    if (!startFlow(QvoPaySDK::kRecharge)) return nullptr;
    auto* entry = waitTop<RechargeViewController>();
    if (!entry) return nullptr;
    driver.type(entry->priceTextField.get(), "50");
    driver.tap(entry->nextButton);
    return waitCashier();
  }
  // Whether the screen is still on the navigation stack.
  bool stacked(const kit::ui::ViewController* screen) {
    const auto& stack = navi->viewControllers();
    return std::any_of(stack.begin(), stack.end(), [&](const auto& vc) { return vc.get() == screen; });
  }

  // Leaves the cashier on top by its back button: the code the host heard.
  std::string leave(ChoosePayModeViewController& cashier) {
    const size_t heard = resultsOf(QvoPaySDK::kQvoPayResultNotification).size();
    // As a member taps: once the screen's busy overlay has gone (the order
    // the cashier asks as it comes on screen again may still be on its way).
    passSeconds(1);
    driver.finishAnimations();
    if (!driver.tap(cashier.backButton)) return "(back not reachable)";
    for (int i = 0; i < 20 && resultsOf(QvoPaySDK::kQvoPayResultNotification).size() == heard; ++i) passSeconds(1);
    const std::string code = resultsOf(QvoPaySDK::kQvoPayResultNotification).size() == heard
                                 ? "(nothing)"
                                 : lastCode(QvoPaySDK::kQvoPayResultNotification);
    passSeconds(3);
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    return code;
  }
  // What a row of the cashier stands for: its entry type, and the tool code
  // of a tool row.
  static std::string channelOf(ChoosePayModeViewController& cashier, size_t row) {
    const kit::Value& entry = cashier.payModeDataArray[row];
    const std::string type = entry["type"].textOr("");
    return type == ChoosePayModeViewController::kToolEntry ? entry["data"]["code"].textOr("") : type;
  }
  // The channel of the row handed the order: each as a member does, its
  // channel never answering. Whether something was handed off.
  bool handOff(ChoosePayModeViewController& cashier, size_t row) {
    const std::string channel = channelOf(cashier, row);
    driver.tap(cashier.rowButtons.at(row));
    if (channel == ChoosePayModeViewController::kBalanceEntry) {
      // The balance payment goes; its answer never comes.
      gateway.rule(service::kBalancePay, "drop");
      driver.tap(cashier.sureButton);
      auto* step = waitTop<PayViewController>();
      if (!step) return false;
      typeBox(*step->passwordTextView, DemoMember::kPayPassword);
      driver.tap(step->sureButton);
    } else if (channel == ChoosePayModeViewController::kCardEntry) {
      // The card's SMS confirmation goes; its answer never comes.
      gateway.rule(service::kCheckQuicklyCode, "drop");
      auto* sms = savedCardSmsStep(cashier);
      if (!sms) return false;
      driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
      driver.tap(sms->sureButton);
    } else if (channel == service::kAlipaySDKPay) {
      // Into the Alipay application, which never comes back.
      kit::services::AlipaySDK::defaultService().appInstalled = true;
      const size_t sent = kit::services::AlipaySDK::defaultService().log.count("payOrder");
      driver.tap(cashier.sureButton);
      waitFor([&] { return kit::services::AlipaySDK::defaultService().log.count("payOrder") > sent || refused(cashier); });
      return kit::services::AlipaySDK::defaultService().log.count("payOrder") > sent;
    } else if (channel == service::kWeixinSDKPay) {
      // Into the WeChat application, which never comes back.
      const size_t sent = kit::services::WXApi::shared().log.count("sendReq.pay");
      driver.tap(cashier.sureButton);
      waitFor([&] { return kit::services::WXApi::shared().log.count("sendReq.pay") > sent || refused(cashier); });
      return kit::services::WXApi::shared().log.count("sendReq.pay") > sent;
    } else if (channel == service::kQuickPay) {
      // A new card is bound first: nothing can pay the order yet.
      driver.tap(cashier.sureButton);
      EXPECT_TRUE(waitTop<BindCardViewController>()) << tree();
      navi->popToViewController(&cashier, false);
      driver.finishAnimations();
      return false;
    } else {
      ADD_FAILURE() << "no way is known to hand the order to the cashier's channel " << channel;
      return false;
    }
    // The step's own settlement runs (its query, its word).
    for (int i = 0; i < 40; ++i) passSeconds(1);
    navi->popToViewController(&cashier, false);
    driver.finishAnimations();
    return true;
  }
  // Whether the cashier says that a payment of its order is being confirmed
  // (it handed nothing over).
  bool refused(kit::ui::ViewController& screen) {
    for (const auto& t : toastsOn(screen.view().get()))
      if (t == Settlement::kPaymentBeingConfirmedText || t == Settlement::kRechargeBeingConfirmedText) return true;
    return false;
  }
  // The channel's own answer that it did not pay, when it can give one late;
  // false when it gives none (a paying request's answer was lost for good).
  bool channelSaysNotPaid(const std::string& channel) {
    if (channel == service::kAlipaySDKPay) {
      kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", "6001"}}));
      sdk().handleOpenURL("vantiro://safepay/?ResultStatus=6001", state().payMode);
    } else if (channel == service::kWeixinSDKPay) {
      sdk().returnWXPayResult({}, kit::services::WXErrCodeUserCancel);
    } else {
      return false;
    }
    for (int i = 0; i < 8; ++i) passSeconds(1);
    return true;
  }
  ChoosePayModeViewController* reopen(const std::string& number) {
    auto* cashier = startPayment("310", number);
    passSeconds(2);
    return cashier;
  }
};

}  // namespace wallet::testing
