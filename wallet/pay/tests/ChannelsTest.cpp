// The cashier's other channels against the gateway stand-in and the outside
// kits' stand-ins: a saved card (pay password checked at the sixth digit,
// quickPay, the SMS step with its countdown, checkQuicklyCode, the settlement),
// Alipay (its result statuses and what each one queries) and WeChat Pay (the
// payment request handed to the kit).
#include <gtest/gtest.h>

#include <set>

#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Keyboard.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/Settlement.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;

// Rows of the demo member's cashier for a payment: balance, WeChat Pay, Alipay,
// the two cards, new card. A recharge lists the same without the balance.
constexpr long kWeChatRow = 1, kAlipayRow = 2, kFirstCardRow = 3;

class ChannelsTest : public testing::PayTest {
 protected:
  // The recharge screen of the facade's flow, with the amount typed and
  // "下一步" tapped: the cashier once its channels are listed.
  ChoosePayModeViewController* rechargeCashier(const std::string& typed) {
    if (!startFlow(QvoPaySDK::kRecharge)) return nullptr;
    auto* entry = waitTop<RechargeViewController>();
    if (!entry) return nullptr;
    EXPECT_TRUE(entry->priceTextField->isEditing()) << "the amount field takes the keyboard at once";
    driver.type(entry->priceTextField.get(), typed);
    driver.tap(entry->nextButton);
    return waitCashier();
  }
  ChoosePayModeViewController* cashierFor(const std::string& amount, long row) {
    if (!initialise()) return nullptr;
    auto* cashier = startPayment(amount);
    if (!cashier) return nullptr;
    driver.tap(cashier->rowButtons.at(static_cast<size_t>(row)));
    return cashier;
  }
  BankCardPayViewController* cardStep(const std::string& amount) {
    auto* cashier = cashierFor(amount, kFirstCardRow);
    if (!cashier) return nullptr;
    driver.tap(cashier->sureButton);
    return waitTop<BankCardPayViewController>();
  }
  BankCardCodePayViewController* smsStep(const std::string& amount) {
    auto* step = cardStep(amount);
    if (!step) return nullptr;
    typeBox(*step->passwordTextView, DemoMember::kPayPassword);
    return waitTop<BankCardCodePayViewController>();
  }
};

TEST_F(ChannelsTest, ASavedCardPaysWithThePasswordAndTheSmsCode) {
  auto* step = cardStep("50");
  ASSERT_TRUE(step) << tree();
  EXPECT_EQ(step->cardId, "9001");
  typeBox(*step->passwordTextView, "14725");
  settle();
  EXPECT_TRUE(gateway.requests(service::kCheckPayPassword).empty()) << "five digits send nothing";
  typeBox(*step->passwordTextView, "8");
  auto* sms = waitTop<BankCardCodePayViewController>();
  ASSERT_TRUE(sms) << tree();
  EXPECT_TRUE(carried(service::kCheckPayPassword, "payPassword", DemoMember::kPayPassword));
  const auto quick = gateway.lastBody(service::kQuickPay);
  EXPECT_EQ(quick["cardId"].textOr(""), "9001");
  EXPECT_EQ(quick["payAmount"].textOr(""), "50");
  EXPECT_TRUE(carried(service::kQuickPay, "payPassword", DemoMember::kPayPassword));
  EXPECT_EQ(sms->password, DemoMember::kPayPassword) << "the SMS step gets the plain digits";
  EXPECT_TRUE(driver.findByText("验证码已发送到138****8000")) << tree();
  EXPECT_TRUE(sms->counting());
  EXPECT_TRUE(sms->getCodeButton->hidden);
  EXPECT_EQ(sms->timelLabel->text(), "59秒");
  EXPECT_FALSE(sms->sureButton->enabled());

  driver.type(sms->codeTextField.get(), "000000");
  ASSERT_TRUE(sms->sureButton->enabled());
  driver.tap(sms->sureButton);
  EXPECT_TRUE(waitToast(sms->view().get(), "验证码错误"));
  EXPECT_EQ(sms->codeTextField->text(), "");
  EXPECT_TRUE(results.empty());
  driver.advance(2);  // the toast goes

  driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
  driver.tap(sms->sureButton);
  waitRequests(service::kCheckQuicklyCode, 2);
  settle();
  EXPECT_EQ(gateway.lastBody(service::kCheckQuicklyCode)["paymentId"].textOr(""), sms->paymentId.textOr("-"));
  passSeconds(2);
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].name, QvoPaySDK::kQvoPayResultNotification);
  EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "000");
  EXPECT_FALSE(results[0].userInfo.contains("amount"));
}

TEST_F(ChannelsTest, ASavedCardRechargeOpensItsPageAndAsksNothingMore) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  state().comeFromVC = host;
  auto cashier = std::make_shared<ChoosePayModeViewController>();
  cashier->comFrom = "Recharge";
  cashier->amount = "88.00";
  WalletScreens::push(cashier);
  ASSERT_TRUE(waitCashier());
  driver.tap(rowShowing(*cashier, "（尾号"));
  driver.tap(cashier->sureButton);
  auto* step = waitTop<BankCardPayViewController>();
  ASSERT_TRUE(step) << tree();
  EXPECT_EQ(step->comFrom, "Recharge");
  EXPECT_EQ(step->amount, "88.00");
  typeBox(*step->passwordTextView, DemoMember::kPayPassword);
  auto* sms = waitTop<BankCardCodePayViewController>();
  ASSERT_TRUE(sms) << tree();
  driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
  driver.tap(sms->sureButton);
  auto* page = waitTop<PayResultViewController>();
  ASSERT_TRUE(page) << tree();
  EXPECT_EQ(page->payResultMode, "PayWithRecharge");
  EXPECT_EQ(page->amount, "88.00");
  passSeconds(3);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].name, QvoPaySDK::kQvoRechargeResultNotification);
  EXPECT_EQ(results[0].userInfo["amount"].textOr(""), "88.00");
  EXPECT_TRUE(gateway.requests(service::kQueryMerge).empty());
  // Credited: nothing of it may still move money, nor is it kept as such.
  EXPECT_EQ(keptPayments(), std::set<std::string>{}) << "a credited top-up stays kept as open";
}

// Every failure on the pay road is said once, and the step stays usable: the
// cashier's order that never came, a code confirmation without an answer.
TEST_F(ChannelsTest, TransportFailuresOnThePayRoadAreSaid) {
  ASSERT_TRUE(initialise());
  gateway.rule("createOrder", "drop", kit::Value::object({{"times", 2}}));
  const std::string body = orderBody("20");
  sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [](bool) {});
  auto* cashier = waitTop<ChoosePayModeViewController>();
  ASSERT_TRUE(cashier) << tree();
  EXPECT_TRUE(waitToast(cashier->view().get(), gateway::kTransportFailedText));
  EXPECT_FALSE(cashier->sureButton);
  gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
  navi->popToRootViewControllerAnimated(false);
  driver.finishAnimations();
  driver.advance(5);

  for (const char* mode : {"empty", "drop"}) {
    SCOPED_TRACE(mode);
    auto* sms = smsStep("20");
    ASSERT_TRUE(sms) << tree();
    gateway.rule(service::kCheckQuicklyCode, mode);
    driver.type(sms->codeTextField.get(), "123456");
    driver.tap(sms->sureButton);
    // Whether the card was charged is asked first: the order is not paid
    // yet, and with no answer of its own the confirmation is being confirmed.
    EXPECT_TRUE(toastWithin(sms->view().get(), Settlement::kNotYetKnownText, 8)) << tree();
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
    driver.advance(5);
    // The button works again, but the confirmation that got no answer may
    // still charge the card: the order is asked first, it is still unpaid,
    // and no other confirmation goes while that one is open.
    sms->codeTextField->setText("");
    driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
    const size_t before = gateway.requests(service::kCheckQuicklyCode).size();
    const size_t asked = gateway.requests(service::kQueryMerge).size();
    driver.tap(sms->sureButton);
    EXPECT_TRUE(toastWithin(sms->view().get(), Settlement::kPaymentBeingConfirmedText, 8)) << tree();
    EXPECT_GT(gateway.requests(service::kQueryMerge).size(), asked) << "the order asked first";
    EXPECT_EQ(gateway.requests(service::kCheckQuicklyCode).size(), before) << "no second confirmation";
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    driver.advance(5);
  }
}

TEST_F(ChannelsTest, TheCountdownEndsInANewCodeThatReplacesThePayment) {
  auto* sms = smsStep("20");
  ASSERT_TRUE(sms) << tree();
  const std::string firstPayment = sms->paymentId.textOr("");
  driver.advance(58);
  EXPECT_TRUE(sms->getCodeButton->hidden);
  driver.advance(2);
  EXPECT_FALSE(sms->getCodeButton->hidden);
  EXPECT_TRUE(sms->timelLabel->hidden);
  driver.tap(sms->getCodeButton);
  waitRequests(service::kQuickPay, 2);
  ASSERT_TRUE(waitFor([&] { return sms->counting(); }));
  EXPECT_NE(sms->paymentId.textOr(""), firstPayment);
  EXPECT_TRUE(carried(service::kQuickPay, "payPassword", DemoMember::kPayPassword));
}

TEST_F(ChannelsTest, AWrongPasswordEmptiesTheBoxesAndAMissingPaymentStops) {
  auto* step = cardStep("20");
  ASSERT_TRUE(step) << tree();
  typeBox(*step->passwordTextView, "111111");
  // The gateway's words, with the tries left before the lock.
  EXPECT_TRUE(waitToast(step->view().get(), "支付密码错误，还可输入4次"));
  EXPECT_EQ(step->passwordTextView->textField()->text(), "");
  EXPECT_EQ(step->passwordText, "");
  EXPECT_TRUE(gateway.requests(service::kQuickPay).empty());
  // The keyboard is back with the boxes: the next digits typed land there.
  EXPECT_TRUE(step->passwordTextView->textField()->isFirstResponder());
  // A refusal without words of its own still says what to do.
  gateway.rule(service::kCheckPayPassword, "code",
               kit::Value::object({{"responseCode", "pwd02"}, {"responseMsg", ""}, {"times", 1}}));
  typeBox(*step->passwordTextView, "111111");
  EXPECT_TRUE(waitToast(step->view().get(), BankCardPayViewController::kWrongPasswordText));
  driver.advance(4);

  gateway.rule(service::kQuickPay, "code", kit::Value::object({{"responseCode", "111"}, {"responseMsg", "已发送"}}));
  typeBox(*step->passwordTextView, DemoMember::kPayPassword);
  EXPECT_TRUE(waitToast(step->view().get(), "渠道交互号为空,无法进入下一步"));
  EXPECT_EQ(top<BankCardPayViewController>(), step);
}

// Only Alipay's own report pays the order (the channel tells the gateway); the
// application's result decides when the order is asked. A failure ("4000"), a
// cancel or no outcome leave the order unpaid, and no money moves; the user
// reads that it failed. Alipay saying paid while the gateway has not heard
// yet is not known, not failed.
TEST_F(ChannelsTest, AlipayStatusesDecideWhenTheOrderIsAskedAndOnlyAReportedPaymentPays) {
  struct Case {
    const char* status;     // what the Alipay application answers ("" nothing scripted)
    bool channelPays;       // whether Alipay reports the payment to the gateway
    double wait;            // seconds before the query leaves
    bool queries;
    const char* code;       // the code posted to the host
    std::string toast;      // what the cashier says ("" nothing)
  } cases[] = {{"9000", true, 2, true, "000", ""},
               {"9000", false, 2, true, Settlement::kUnknownCode.c_str(), Settlement::kNotYetKnownText},
               {"4000", false, 0, true, "merge01", "支付失败"},
               {"6001", false, 0, true, "merge01", "支付失败"},
               {"", false, 0, true, "merge01", "支付失败"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.channelPays ? " reported" : ""));
    results.clear();
    kit::services::AlipaySDK::defaultService().reset();
    kit::services::AlipaySDK::defaultService().registerApp("alipay-test-app");
    if (*c.status)
      kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", c.status}}));
    auto* cashier = cashierFor("12.5", kAlipayRow);
    ASSERT_TRUE(cashier) << tree();
    const size_t before = gateway.requests(service::kQueryMerge).size();
    driver.tap(cashier->sureButton);
    waitRequests(service::kAlipaySDKPay, 1);
    ASSERT_TRUE(waitFor([&] { return kit::services::AlipaySDK::defaultService().log.count("payOrder") == 1; }));
    const auto call = kit::services::AlipaySDK::defaultService().log.named("payOrder")[0];
    EXPECT_EQ(call.args[1], "vantiro");
    EXPECT_NE(call.args[0].find("total_fee=12.50"), std::string::npos) << call.args[0];
    EXPECT_EQ(gateway.lastBody(service::kAlipaySDKPay)["payAmount"].textOr(""), "12.50");
    if (c.channelPays) gateway.control(kit::Value::object({{"channelPaid", state().mergeId}}));
    settle();
    if (c.wait > 0) {
      EXPECT_EQ(gateway.requests(service::kQueryMerge).size(), before);
      passSeconds(c.wait);
    }
    if (c.queries) {
      ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    }
    settle();
    EXPECT_EQ(gateway.requests(service::kQueryMerge).size() - before, c.queries ? 1u : 0u);
    EXPECT_EQ(results.size(), c.queries ? 1u : 0u);
    if (c.queries) {
      EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), c.code);
    }
    if (!c.toast.empty()) EXPECT_TRUE(waitToast(cashier->view().get(), c.toast));
    EXPECT_EQ(gateway.state()["orders"][state().mergeId]["state"].textOr(""), c.channelPays ? "paid" : "open");
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
  }
}

// Alipay's "in progress" ("8000") and "result unknown" ("6004") tell nothing of
// whether the member paid: Alipay's report may still reach the gateway.
// Answered at once to the cashier, or by Alipay's return to the facade, an
// order that reads unpaid then is no failure: the member reads that the
// payment is being confirmed, the host hears it unknown, and leaving the
// cashier tells it unknown, never "10086". Once Alipay's report pays the
// order, the host order's cashier opened again tells it paid; paid once.
TEST_F(ChannelsTest, AnAlipayPaymentInProgressOrOfUnknownResultIsNeverCalledFailed) {
  for (const std::string status : {"8000", "6004"}) {
    for (const bool facade : {false, true}) {
      SCOPED_TRACE(status + (facade ? ", by Alipay's return" : ", to the cashier"));
      ASSERT_TRUE(initialise());
      results.clear();
      auto& alipay = kit::services::AlipaySDK::defaultService();
      alipay.reset();
      alipay.registerApp("alipay-test-app");
      const std::string number = "ALI-" + status + (facade ? "-return" : "-app");
      auto* cashier = startPayment("30", number);
      ASSERT_TRUE(cashier) << tree();
      const std::string mergeId = state().mergeId;
      driver.tap(cashier->rowButtons.at(kAlipayRow));
      // By the return: the application first answered that the member left
      // Alipay (which the cashier says), then Alipay's return comes.
      alipay.queueResult(kit::Value::object({{"resultStatus", facade ? "6001" : status}}));
      driver.tap(cashier->sureButton);
      ASSERT_TRUE(waitFor([&] { return alipay.log.count("payOrder") == 1; }));
      auto heard = [&](size_t n) {
        for (int i = 0; i < 10 && resultsOf(QvoPaySDK::kQvoPayResultNotification).size() < n; ++i) passSeconds(1);
        const auto posted = resultsOf(QvoPaySDK::kQvoPayResultNotification);
        return posted.size() < n ? std::string("(none)") : posted.back().userInfo["responseCode"].textOr("");
      };
      if (facade) {
        ASSERT_EQ(heard(1), code::kNotPaid);
        passSeconds(2);
        results.clear();
        alipay.queueResult(kit::Value::object({{"resultStatus", status}}));
        sdk().handleOpenURL("vantiro://safepay/?ResultStatus=" + status, "PayFail");
      }
      EXPECT_EQ(heard(1), Settlement::kUnknownCode) << "in progress is no failure";
      EXPECT_TRUE(waitToast(facade ? CommonTool::frontWindow() : cashier->view().get(), Settlement::kNotYetKnownText))
          << tree();
      passSeconds(3);

      // Left while Alipay's report is on its way: unknown, back at the host.
      results.clear();
      driver.tap(cashier->backButton);
      EXPECT_EQ(heard(1), Settlement::kUnknownCode) << "never 10086";
      driver.finishAnimations();
      EXPECT_EQ(navi->topViewController(), host.get()) << tree();
      passSeconds(3);

      // Alipay's report comes: the host order's cashier opened again tells it paid.
      gateway.control(kit::Value::object({{"channelPaid", mergeId}}));
      results.clear();
      const size_t asked = gateway.requests("createOrder").size();
      const std::string body = orderBody("30", DemoMember::kMemberId, number);
      sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [](bool) {});
      auto* again = waitTop<ChoosePayModeViewController>();
      ASSERT_TRUE(again && waitRequests("createOrder", asked + 1)) << tree();
      settle();
      passSeconds(2);
      driver.tap(again->backButton);
      EXPECT_EQ(heard(1), "000");
      EXPECT_EQ(gateway.state()["orders"][mergeId]["state"].textOr(""), "paid");
      navi->popToRootViewControllerAnimated(false);
      driver.finishAnimations();
      sdk().logout();
    }
  }
}

TEST_F(ChannelsTest, AnAlipayRechargeKeepsItsAmountAndShowsItsPage) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  state().comeFromVC = host;
  auto cashier = std::make_shared<ChoosePayModeViewController>();
  cashier->comFrom = "Recharge";
  cashier->amount = "100.00";
  WalletScreens::push(cashier);
  ASSERT_TRUE(waitCashier());
  driver.tap(rowShowing(*cashier, "支付宝支付"));
  kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", "9000"}}));
  driver.tap(cashier->sureButton);
  EXPECT_EQ(kit::UserDefaults::standard().string(QvoPaySDK::kPayAmountKey).value_or(""), "100.00");
  EXPECT_EQ(state().payMode, "RechargeFail");
  ASSERT_TRUE(waitFor([&] { return kit::services::AlipaySDK::defaultService().log.count("payOrder") == 1; }));
  const int64_t before = gateway.member(DemoMember::kMemberId)["accounts"][0]["cents"].intOr(-1);
  gateway.control(kit::Value::object({{"channelPaid", state().mergeId}}));
  settle();
  passSeconds(2);
  auto* page = waitTop<PayResultViewController>();
  ASSERT_TRUE(page) << tree();
  EXPECT_EQ(page->payResultMode, "PayWithRecharge");
  EXPECT_TRUE(driver.findByText("￥100.00")) << tree();
  ASSERT_EQ(resultsOf(QvoPaySDK::kQvoRechargeResultNotification).size(), 1u);
  EXPECT_EQ(results.back().userInfo["amount"].textOr(""), "100.00");
  EXPECT_TRUE(resultsOf(QvoPaySDK::kQvoPayResultNotification).empty());
  EXPECT_EQ(gateway.member(DemoMember::kMemberId)["accounts"][0]["cents"].intOr(-1), before + 10000);
}

// A recharge by Alipay that does not end paid: left unpaid, the cashier says
// so and stays usable (no failure page over it); not learnt (the order's
// state never came), it is not called failed either.
TEST_F(ChannelsTest, AnAlipayRechargeNotPaidIsSaidAndTheCashierStays) {
  struct Case {
    const char* status;    // what the Alipay application answers
    bool orderAnswered;    // whether the gateway's answer about the order arrives
    std::string said;
  } cases[] = {{"6001", true, "充值失败"}, {"9000", false, Settlement::kRechargeNotYetKnownText}};
  ASSERT_TRUE(initialise());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    results.clear();
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    auto* cashier = rechargeCashier("66");
    ASSERT_TRUE(cashier) << tree();
    driver.tap(rowShowing(*cashier, "支付宝支付"));
    kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", c.status}}));
    if (!c.orderAnswered) gateway.rule(service::kQueryMerge, "drop");
    driver.tap(cashier->sureButton);
    ASSERT_TRUE(waitFor([&] { return kit::services::AlipaySDK::defaultService().log.count("payOrder") > 0; }));
    for (int i = 0; i < 6 && results.empty(); ++i) passSeconds(2);
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    EXPECT_TRUE(waitToast(cashier->view().get(), c.said)) << ::testing::PrintToString(toastsOn(cashier->view().get()));
    for (const auto& toast : toastsOn(cashier->view().get()))
      if (c.orderAnswered == false) EXPECT_EQ(toast.find("失败"), std::string::npos) << toast;
    EXPECT_EQ(top<ChoosePayModeViewController>(), cashier) << "no failure page";
    ASSERT_EQ(resultsOf(QvoPaySDK::kQvoRechargeResultNotification).size(), 1u);
    EXPECT_EQ(results.back().userInfo["amount"].textOr(""), "66.00");
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
    driver.advance(6);
    driver.tap(rowShowing(*cashier, "（尾号"));
    driver.tap(cashier->sureButton);
    if (c.orderAnswered) {
      // Not paid, Alipay said: still usable, another channel is chosen and confirmed.
      EXPECT_TRUE(waitTop<BankCardPayViewController>()) << tree();
    } else {
      // Alipay said it paid: no other channel tops up again before its
      // report is in, only the word that it is being confirmed.
      EXPECT_TRUE(toastWithin(cashier->view().get(), Settlement::kRechargeBeingConfirmedText, 8)) << tree();
      EXPECT_EQ(top<ChoosePayModeViewController>(), cashier) << tree();
    }
    kit::services::AlipaySDK::defaultService().log.clear();
  }
}

// The desktop's Escape on the wallet's result pages: the failure page's
// "返回" is its way back, and the key leaves the wallet for the host screen
// as a tap on it does (pressed twice, once); the success page shows no back
// (its "完成" ends the flow), and the key does nothing there.
TEST_F(ChannelsTest, EscapeOnTheFailurePageIsItsReturnAndOnTheSuccessPageNothing) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  state().comeFromVC = host;
  struct Case {
    const char* what;
    bool failure;
    bool byKey;
  } cases[] = {{"the failure page, 返回 tapped", true, false},
               {"the failure page, Escape twice", true, true},
               {"the success page, Escape twice", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<kit::ui::ViewController> page;
    if (c.failure) {
      auto fail = std::make_shared<FailResultViewController>();
      fail->comFrom = "RechargeFail";
      fail->failMsg = "银行卡余额不足";
      fail->failCode = "channel1005";
      page = fail;
    } else {
      auto done = std::make_shared<PayResultViewController>();
      done->payResultMode = "PayWithRecharge";
      done->amount = "100";
      page = done;
    }
    WalletScreens::push(page);
    driver.finishAnimations();
    ASSERT_EQ(navi->topViewController(), page.get());
    if (c.byKey) {
      window->tapBackControl();
      window->tapBackControl();
    } else {
      ASSERT_TRUE(driver.tapText("返回")) << tree();
    }
    driver.finishAnimations();
    EXPECT_EQ(navi->topViewController(), c.failure ? host.get() : page.get()) << tree();
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
  }
}

// Without the application's Alipay id nothing is prepared: the cashier says
// that Alipay is not configured, as it does for WeChat Pay.
TEST_F(ChannelsTest, AlipayWithoutItsIdIsSaidNotConfigured) {
  auto* cashier = cashierFor("30", kAlipayRow);
  ASSERT_TRUE(cashier) << tree();
  kit::services::AlipaySDK::defaultService().registeredAppId.clear();
  driver.tap(cashier->sureButton);
  EXPECT_TRUE(waitToast(cashier->view().get(), ChoosePayModeViewController::kAlipayNotConfiguredText));
  EXPECT_TRUE(gateway.requests(service::kAlipaySDKPay).empty());
  EXPECT_EQ(kit::services::AlipaySDK::defaultService().log.count("payOrder"), 0u);
}

TEST_F(ChannelsTest, WeChatPayHandsThePreparedRequestToTheKit) {
  kit::services::WXApi::shared().installed = false;
  auto* cashier = cashierFor("30", kWeChatRow);
  ASSERT_TRUE(cashier) << tree();
  driver.tap(cashier->sureButton);
  EXPECT_TRUE(waitToast(cashier->view().get(), "您未安装微信客户端"));
  EXPECT_TRUE(gateway.requests(service::kWeixinSDKPay).empty());

  // Installed, but the application has no WeChat id: said, and nothing prepared.
  kit::services::WXApi::shared().installed = true;
  kit::services::WXApi::shared().registeredAppId.clear();
  driver.advance(2);
  driver.tap(cashier->sureButton);
  EXPECT_TRUE(waitToast(cashier->view().get(), ChoosePayModeViewController::kWeChatNotConfiguredText));
  EXPECT_TRUE(gateway.requests(service::kWeixinSDKPay).empty());

  kit::services::WXApi::shared().registerApp("wx-test-app");
  driver.advance(5);  // the refusal stays long enough to be read
  driver.tap(cashier->sureButton);
  waitRequests(service::kWeixinSDKPay, 1);
  ASSERT_TRUE(waitFor([&] { return kit::services::WXApi::shared().log.count("sendReq.pay") == 1; }));
  const auto args = kit::services::WXApi::shared().log.named("sendReq.pay")[0].args;
  EXPECT_EQ(args[0], "stand-in");
  EXPECT_EQ(args[1], "wx" + state().mergeId);
  EXPECT_EQ(args[4], "Sign=WXPay");
  EXPECT_EQ(gateway.lastBody(service::kWeixinSDKPay)["payAmount"].textOr(""), "30.00");
}

TEST_F(ChannelsTest, OnlyAPaymentOffersTheBalanceAndTheFirstChannelOfferedIsTicked) {
  ASSERT_TRUE(initialise());
  struct Case {
    const char* mode;
    std::string firstRow, ticked;
    bool balanceShown;
  } cases[] = {
      {"Pay", "余额支付", "余额支付", true},
      // The balance cannot top itself up: the recharge starts on WeChat Pay.
      {"Recharge", "微信支付", "微信支付", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto* cashier = std::string(c.mode) == "Pay" ? startPayment("50") : rechargeCashier("50");
    ASSERT_TRUE(cashier) << tree();
    ASSERT_FALSE(cashier->rowButtons.empty());
    EXPECT_EQ(rowName(*cashier->rowButtons[0]), c.firstRow);
    EXPECT_EQ(tickedRow(*cashier), c.ticked);
    EXPECT_EQ(driver.findByText("余额支付") != nullptr, c.balanceShown) << tree();
    EXPECT_EQ(rowNames(*cashier).size(), c.balanceShown ? 6u : 5u) << "WeChat Pay, Alipay, two cards, new card";
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    driver.advance(2);
  }
}

TEST_F(ChannelsTest, ARechargeConfirmedOnItsPreselectedChannelStartsThatPayment) {
  ASSERT_TRUE(initialise());
  kit::services::WXApi::shared().registerApp("wx-test-app");
  auto* cashier = rechargeCashier("66");
  ASSERT_TRUE(cashier) << tree();
  driver.tap(cashier->sureButton);
  waitRequests(service::kWeixinSDKPay, 1);
  ASSERT_TRUE(waitFor([&] { return kit::services::WXApi::shared().log.count("sendReq.pay") == 1; }));
  EXPECT_EQ(gateway.lastBody(service::kWeixinSDKPay)["payAmount"].textOr(""), "66.00");
  EXPECT_EQ(state().payMode, "RechargeFail");
}

TEST_F(ChannelsTest, TheKeyboardOfTheSmsCodeIsDownWhenTheRechargeSucceeds) {
  ASSERT_TRUE(initialise());
  auto* cashier = rechargeCashier("88");
  ASSERT_TRUE(cashier) << tree();
  EXPECT_FALSE(kit::ui::Keyboard::isVisible()) << "the amount field gave the keyboard up";
  auto* sms = savedCardSmsStep(*cashier);
  ASSERT_TRUE(sms) << tree();
  EXPECT_TRUE(sms->codeTextField->isEditing());
  EXPECT_TRUE(kit::ui::Keyboard::isVisible()) << "the code is typed on the keyboard";
  driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
  driver.tap(sms->sureButton);
  ASSERT_TRUE(waitTop<PayResultViewController>()) << tree();
  ASSERT_TRUE(driver.findByText("充值成功")) << tree();
  EXPECT_TRUE(driver.findByText("￥88.00")) << tree();
  EXPECT_FALSE(kit::ui::Keyboard::isVisible()) << "nothing is typed on the success page";
  EXPECT_FALSE(sms->codeTextField->isEditing());
  EXPECT_EQ(window->firstResponder(), nullptr);
}

}  // namespace
}  // namespace wallet
