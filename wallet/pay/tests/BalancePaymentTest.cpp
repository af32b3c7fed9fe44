// A payment from the balance against the gateway stand-in: the cashier started
// by the facade with the host's body, the pay-password step, balancePay with
// the password enciphered, the settlement two seconds later and exactly one
// result notification, also when the gateway refuses, answers nothing useful,
// drops the connection or answers late.
#include <gtest/gtest.h>

#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/Settlement.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;

class BalancePaymentTest : public testing::PayTest {
 protected:
  // The pay-password step of an order of the amount, the digits typed.
  PayViewController* payStep(const std::string& amount, const std::string& digits,
                             const std::string& merchantOrderNo = "") {
    if (!initialise()) return nullptr;
    auto* cashier = startPayment(amount, merchantOrderNo);
    if (!cashier) return nullptr;
    EXPECT_EQ(cashier->buttonTag, 0) << "the balance is chosen";
    driver.tap(cashier->sureButton);
    auto* step = waitTop<PayViewController>();
    if (step) typeBox(*step->passwordTextView, digits);
    return step;
  }
  void confirm(PayViewController& step, size_t sent = 1) {
    driver.tap(step.sureButton);
    waitRequests(service::kBalancePay, sent);
    settle();
  }
  int64_t availableCents() { return gateway.member(DemoMember::kMemberId)["accounts"][0]["cents"].intOr(-1); }
};

TEST_F(BalancePaymentTest, APaidOrderIsSettledTwoSecondsLaterAndReportedOnce) {
  auto* step = payStep("12.5", "14725");
  ASSERT_TRUE(step) << tree();
  EXPECT_EQ(step->payMode, "PayWithBalance");
  EXPECT_EQ(step->cardId, "1");
  EXPECT_EQ(step->amount, "12.5");
  EXPECT_EQ(state().amount, "12.5");
  EXPECT_TRUE(driver.findByText("您将支付￥12.50，请输入支付密码")) << tree();
  EXPECT_FALSE(step->sureButton->enabled());
  typeBox(*step->passwordTextView, "8");
  EXPECT_TRUE(step->sureButton->enabled());
  const int64_t before = availableCents();

  confirm(*step);
  const auto body = gateway.lastBody(service::kBalancePay);
  EXPECT_EQ(body["payAmount"].textOr(""), "12.5");
  EXPECT_EQ(body["orderId"].textOr(""), state().mergeId);
  EXPECT_EQ(body["payerId"].textOr(""), DemoMember::kMemberId);
  EXPECT_TRUE(carried(service::kBalancePay, "payPassword", DemoMember::kPayPassword));
  EXPECT_EQ(availableCents(), before - 1250);
  EXPECT_TRUE(gateway.requests(service::kQueryMerge).empty());
  EXPECT_TRUE(results.empty());

  passSeconds(2);
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  settle();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].name, QvoPaySDK::kQvoPayResultNotification);
  EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "000");
  EXPECT_EQ(results[0].userInfo["amount"].textOr(""), "12.5");
  EXPECT_EQ(gateway.requests(service::kQueryMerge).size(), 1u);
  EXPECT_EQ(gateway.lastBody(service::kQueryMerge)["mergeId"].textOr(""), state().mergeId);
}

TEST_F(BalancePaymentTest, ARefusalIsPostedWithoutASettlementAndTheStepStays) {
  auto* step = payStep("30", "111111");
  ASSERT_TRUE(step) << tree();
  confirm(*step);
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "pwd02");
  EXPECT_EQ(results[0].userInfo["amount"].textOr(""), "30");
  // The gateway's reason, long enough to be read.
  const std::string refusal = "支付失败：支付密码错误，还可输入4次";
  EXPECT_TRUE(waitToast(step->view().get(), refusal));
  passSeconds(2);
  EXPECT_EQ(toastsOn(step->view().get()), std::vector<std::string>{refusal}) << "still there after 2 s";
  passSeconds(3);
  EXPECT_TRUE(gateway.requests(service::kQueryMerge).empty());
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(top<PayViewController>(), step);
  // The refused digits are gone from the boxes; the password is typed anew.
  EXPECT_EQ(step->passwordTextView->textField()->text(), "");
  for (const auto& box : step->passwordTextView->dataSource()) EXPECT_EQ(box->text(), "") << "a box still shows a dot";
  EXPECT_TRUE(step->passwordText.empty());
  EXPECT_FALSE(step->sureButton->enabled()) << "nothing to send until six digits are typed again";
  EXPECT_TRUE(step->passwordTextView->textField()->isFirstResponder()) << "a correction typed lands in the boxes";
  typeBox(*step->passwordTextView, DemoMember::kPayPassword);
  EXPECT_TRUE(step->sureButton->enabled());
}

// A double tap acts once and never lands on the next screen: on the cashier's
// "确认支付" it opens one pay-password step whose keyboard stays with the
// boxes; on the step's "确认支付" it pays once.
TEST_F(BalancePaymentTest, ADoubleTapActsOnceAndNeverOnTheNextScreen) {
  ASSERT_TRUE(initialise());
  auto* cashier = startPayment("30");
  ASSERT_TRUE(cashier) << tree();
  // A double click: the first tap opens the step (its answer comes between
  // the two taps), the second lands where the cashier's button was.
  kit::ui::Window* window = cashier->view()->window();
  ASSERT_TRUE(window);
  const kit::ui::Point at = cashier->sureButton->convertPointTo(cashier->sureButton->bounds().center(), nullptr);
  window->sendTap(at, 1);
  auto* step = waitTop<PayViewController>();
  ASSERT_TRUE(step) << tree();
  driver.finishAnimations();
  ASSERT_TRUE(step->passwordTextView->textField()->isFirstResponder());
  EXPECT_FALSE(window->sendTap(at, 2)) << "the second tap of the double tap is dropped";
  settle();
  size_t steps = 0;
  for (auto& screen : navi->viewControllers()) steps += dynamic_cast<PayViewController*>(screen.get()) ? 1 : 0;
  EXPECT_EQ(steps, 1u);
  EXPECT_EQ(gateway.requests(service::kIsSetPayPassword).size(), 1u);
  EXPECT_TRUE(step->passwordTextView->textField()->isFirstResponder()) << "the keyboard stays with the boxes";
  EXPECT_EQ(step->passwordTextView->textField()->text(), "");
  typeBox(*step->passwordTextView, DemoMember::kPayPassword);
  driver.doubleTap(step->sureButton.get());
  waitRequests(service::kBalancePay, 1);
  settle();
  EXPECT_EQ(gateway.requests(service::kBalancePay).size(), 1u);
}

// A password that cannot be enciphered (the cipher key went missing) is not a
// dead button: the user is told, and nothing leaves.
TEST_F(BalancePaymentTest, APasswordThatCannotBeEncipheredIsToldNotSent) {
  auto* step = payStep("30", DemoMember::kPayPassword);
  ASSERT_TRUE(step) << tree();
  state().secretKeyForDES = "short";
  driver.tap(step->sureButton);
  EXPECT_TRUE(waitToast(step->view().get(), gateway::kCannotEncipherText));
  EXPECT_TRUE(gateway.requests(service::kBalancePay).empty());
  EXPECT_TRUE(results.empty());
}

// The gateway took the money; when the settlement cannot confirm it, the user
// is not told the payment failed (it did not), but that its result is not yet
// known and where to look; the button works again, and a second try meets the
// gateway's "already paid", not a second charge: that answer sends the
// order's state, and the host hears it paid.
TEST_F(BalancePaymentTest, EverySettlementEndsInExactlyOneNotificationAndNeverCallsThePaymentFailed) {
  struct Case {
    const char* mode;
    size_t queries;   // queryMerge requests the gateway saw, at least (a dropped
                      // connection may be retried once by the transport itself)
    std::string code;  // responseCode posted ("" none)
  } cases[] = {
      // Whatever the settlement met, the host hears that it is not known.
      {"empty", 1, Settlement::kUnknownCode},
      {"nonjson", 1, Settlement::kUnknownCode},
      {"code", 1, Settlement::kUnknownCode},
      {"drop", 3, Settlement::kUnknownCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    results.clear();
    gateway.control(kit::Value::object({{"reset", true}}));
    gateway.rule(service::kQueryMerge, c.mode,
                 kit::Value::object({{"responseCode", "merge01"}, {"responseMsg", "订单未支付"}}));
    auto* step = payStep("20", "147258");
    ASSERT_TRUE(step) << tree();
    const int64_t before = availableCents();
    const size_t queriesBefore = gateway.requests(service::kQueryMerge).size();
    confirm(*step);
    // A second at a time: each retry leaves only once the failure before it
    // has come back, however slowly on a busy machine.
    for (int i = 0; i < 30 && results.empty(); ++i) {
      driver.advance(1);
      runPolling([&] { return !results.empty() || quiet(); }, std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    EXPECT_TRUE(waitToast(step->view().get(), Settlement::kNotYetKnownText));
    for (const auto& toast : toastsOn(step->view().get())) EXPECT_EQ(toast.find("失败"), std::string::npos) << toast;
    passSeconds(5);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), c.code);
    EXPECT_EQ(results[0].userInfo["amount"].textOr(""), "20");
    EXPECT_GE(gateway.requests(service::kQueryMerge).size() - queriesBefore, c.queries);
    EXPECT_EQ(availableCents(), before - 2000) << "charged once";
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
    ASSERT_TRUE(step->sureButton->enabled());
    // A tap again asks the order first, while this payment may still pay it:
    // paid, it is told so, and no second payment goes.
    const size_t paying = gateway.requests(service::kBalancePay).size();
    const size_t asking = gateway.requests(service::kQueryMerge).size();
    driver.tap(step->sureButton);
    for (int i = 0; i < 10 && results.size() < 2; ++i) passSeconds(1);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].userInfo["responseCode"].textOr(""), code::kSuccess) << "the order's state: paid";
    EXPECT_EQ(gateway.requests(service::kBalancePay).size(), paying) << "no second payment";
    EXPECT_GT(gateway.requests(service::kQueryMerge).size(), asking) << "the order asked first";
    for (const auto& toast : toastsOn(step->view().get())) EXPECT_EQ(toast.find("失败"), std::string::npos) << toast;
    EXPECT_EQ(availableCents(), before - 2000) << "a second try charges nothing";
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
  }
}

// No readable answer to the payment: nobody is told it failed before the
// order's state is asked; the state says it is not paid (the gateway did
// nothing), which is posted once and said, the digits stay and the button
// works again.
TEST_F(BalancePaymentTest, APaymentTheGatewayAnswersBadlyIsAskedAboutAndReportedOnce) {
  for (const char* mode : {"empty", "nonjson", "drop"}) {
    SCOPED_TRACE(mode);
    results.clear();
    // The gateway's world and the device's as they began (the gateway names
    // its merged orders anew, which the wallet must not take for the last
    // row's, kept as they may still pay).
    ASSERT_TRUE(startAfresh());
    gateway.rule(service::kBalancePay, mode);
    auto* step = payStep("20", "147258");
    ASSERT_TRUE(step) << tree();
    const size_t queried = gateway.requests(service::kQueryMerge).size();
    confirm(*step);
    EXPECT_TRUE(results.empty()) << "nothing is said before the order's state";
    for (int i = 0; i < 6 && results.empty(); ++i) passSeconds(1);
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    passSeconds(3);
    ASSERT_EQ(results.size(), 1u);
    // Not paid yet, with no answer of the payment's own: not known.
    EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), Settlement::kUnknownCode);
    EXPECT_EQ(results[0].userInfo["amount"].textOr(""), "20");
    EXPECT_GT(gateway.requests(service::kQueryMerge).size(), queried);
    EXPECT_EQ(top<PayViewController>(), step);
    EXPECT_EQ(step->passwordText, "147258");
    EXPECT_TRUE(step->sureButton->enabled());
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
  }
}

TEST_F(BalancePaymentTest, ALateSettlementIsAskedAgainAndPostedOnce) {
  auto* step = payStep("20", "147258");
  ASSERT_TRUE(step) << tree();
  gateway.rule(service::kQueryMerge, "delay", kit::Value::object({{"delay_ms", 1500}, {"times", 1}}));
  confirm(*step);
  passSeconds(2);                                                         // the query leaves
  driver.advance(QvoPayBaseRequest::kTimeout.count() + 1);               // and times out
  passSeconds(2);                                                         // the retry
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  settle(std::chrono::milliseconds(1800));  // the late answer comes and is dropped
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "000");
}

// Leaving the cashier once a payment of its order went out: the order's state
// is asked first. Refused (the password was wrong), the order is not paid and
// leaving is an abandoned payment as any other; with the money taken but the
// settlement lost, the state says paid and the host hears it paid; with no
// answer at all, the host hears that it is not known, never "10086".
TEST_F(BalancePaymentTest, LeavingTheCashierAfterAPaymentWentOutAsksTheOrderFirst) {
  const struct {
    std::string name;
    std::string digits;
    std::string rule;       // queryMerge's misbehaviour after the payment ("" none)
    bool gatewayOut;        // the gateway unreachable when the member leaves
    std::string posted;     // what the leaving posts
  } cases[] = {{"refused", "111111", "", false, "10086"},
               {"paid, its settlement lost", DemoMember::kPayPassword, "drop", false, "000"},
               {"paid, the gateway out", DemoMember::kPayPassword, "drop", true, Settlement::kUnknownCode}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gateway.control(kit::Value::object({{"reset", true}, {"rules", kit::Value::array()}}));
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    // A host order of its own (one merged order however often the cashier shows).
    auto* step = payStep("30", c.digits, "T-" + c.name);
    ASSERT_TRUE(step) << tree();
    if (!c.rule.empty()) gateway.rule(service::kQueryMerge, c.rule);
    confirm(*step);
    passSeconds(10);  // the refusal is read, or the settlement and its retries give up
    settle();
    auto* cashier = dynamic_cast<ChoosePayModeViewController*>(navi->viewControllers().at(1).get());
    ASSERT_TRUE(cashier) << tree();
    // Out, the gateway makes no order for the cashier shown again either.
    gateway.control(kit::Value::object(
        {{"rules", c.gatewayOut ? kit::Value::array({kit::Value::object({{"mode", "drop"}})}) : kit::Value::array()}}));
    step->baseBackButtonClick();
    driver.finishAnimations();
    ASSERT_EQ(top<ChoosePayModeViewController>(), cashier);
    settle();
    passSeconds(5);
    results.clear();
    const size_t asked = gateway.requests(service::kQueryMerge).size();
    cashier->baseBackButtonClick();
    for (int i = 0; i < 8 && results.empty(); ++i) passSeconds(1);
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    settle();
    EXPECT_GT(gateway.requests(service::kQueryMerge).size(), asked) << "the order's state was asked";
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), c.posted);
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
    passSeconds(5);
  }
}

}  // namespace
}  // namespace wallet
