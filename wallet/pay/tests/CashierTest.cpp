// The cashier against the gateway stand-in: the channel list in its fixed
// order, the preselection and its over-balance rule in whole cents, what the
// confirm button refuses and opens, and the back button of each mode.
#include <gtest/gtest.h>

#include "kit/ui/Label.h"
#include "wallet/account/OpenAccountViewController.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using kit::Value;

// Drives the cashier screen with order replies built by hand and reads back its rows, its ticked
// row, toasts, the shared wallet state and the results posted to the host. Most tests go through
// cashierWith, which pushes a cashier, lets its own first load finish, sets the balance and then
// hands the reply to orderArrived. The last test takes the whole road through the gateway instead,
// from a member without an account to a paid order. Where one test opens several cashiers, it pops
// to the root in between.
class CashierTest : public testing::PayTest {
 protected:
  // A cashier in the mode whose list comes from the given reply.
  ChoosePayModeViewController* cashierWith(const Value& reply, const std::string& balance,
                                           const std::string& mode = "Pay") {
    EXPECT_TRUE(initialise());
    state().naviController = navi;
    state().comeFromVC = host;
    auto cashier = std::make_shared<ChoosePayModeViewController>();
    cashier->comFrom = mode;
    cashier->amount = "100.00";
    navi->pushViewController(cashier, false);
    // The screen's own load must have ended, with a confirm button or with a toast, before the
    // reply goes in; a late answer could otherwise replace the rows under test.
    waitFor([&] { return cashier->sureButton != nullptr || !toastsOn(cashier->view().get()).empty(); });
    driver.advance(2);
    // Set after the load and before orderArrived, so that the reply's rows are worked out against
    // this balance.
    state().balance = balance;
    cashier->orderArrived(reply);
    // The local shared_ptr ends here and the navigation stack keeps the cashier alive, so the raw
    // pointer holds only until the cashier is popped.
    return cashier.get();
  }
  // Each card carries the same bankCode whatever bank name is passed. A onceLimit of 5 is shown as
  // ￥5万元, so it counts in units of ten thousand yuan.
  static Value card(int id, const std::string& bank, const std::string& number) {
    return Value::object({{"id", id}, {"bankCode", "CMB"}, {"bankName", bank}, {"cardNum", number},
                          {"onceLimit", 5}, {"dayLimit", 20}, {"enable", true}, {"toolCode", "quickPay"}});
  }
  // The name merely repeats the code, so the Chinese row names expected below cannot come from the
  // reply.
  static Value tool(const std::string& code) { return Value::object({{"code", code}, {"name", code}}); }
  // The amount is parsed as JSON, so orderAmount goes in as a number, as mergeId does; the state
  // is later expected to hold the mergeId as text.
  static Value reply(const std::string& amount, Value tools, Value cards = Value::array()) {
    return Value::object({{"responseCode", "000"}, {"responseMsg", "成功"}, {"mergeId", 70123},
                          {"orderAmount", Value::parseJson(amount).value()}, {"tools", tools}, {"cards", cards}});
  }
};

TEST_F(CashierTest, ChannelsAreListedInTheirFixedOrder) {
  auto* cashier = cashierWith(
      reply("50", Value::array({tool("quickPay"), tool("alipaySDKPay"), tool("balancePay"), tool("unionPay"),
                                tool("weixinSDKPay")}),
            Value::array({card(1, "工商银行", "622202*********0123"), card(2, "招商银行", "622588******7890")})),
      "80.00");
  ASSERT_TRUE(cashier) << tree();
  // The reply names quickPay first and balancePay third, yet the balance leads the list. unionPay
  // gets no row, and each card shows the last four digits of its number.
  EXPECT_EQ(rowNames(*cashier), (std::vector<std::string>{"余额支付", "微信支付", "支付宝支付", "工商银行（尾号0123）",
                                                       "招商银行（尾号7890）", "新银行卡支付"}));
  EXPECT_EQ(state().mergeId, "70123");
  // buttonTag is the index of the chosen row; 80.00 covers 50, so the balance in row 0 is
  // preselected.
  EXPECT_EQ(cashier->buttonTag, 0);
  EXPECT_TRUE(driver.findByText("单笔消费限额￥5万元")) << tree();
  // The order is 50 yuan, so this note does not wait for a small amount.
  EXPECT_TRUE(driver.findByText("该银行不支持1元及以下的小额支付！")) << tree();
  EXPECT_TRUE(driver.findByText("账户余额￥80.00")) << tree();
  EXPECT_TRUE(driver.findByText("￥50.00")) << tree();
  driver.tap(cashier->rowButtons[3]);
  EXPECT_EQ(cashier->buttonTag, 3);
}

TEST_F(CashierTest, TooLittleBalanceGreysTheBalanceRowInWholeCents) {
  // Compared in cents, 99.99 against 100.00 is 9999 against 10000 and falls short. 999999.98 and
  // 999999.99 would both round to 1000000 in a single-precision float, which is why that pair is
  // here. A short balance moves the choice to row 1, WeChat Pay.
  struct Case {
    const char* what;
    std::string balance, amount;
    bool over;
    long chosen;
  } cases[] = {
      {"a cent short", "99.99", "100.00", true, 1},
      {"exactly enough", "100.00", "100", false, 0},
      {"apart only in the last cent", "999999.98", "999999.99", true, 1},
      {"more than enough", "1000000.00", "999999.99", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* cashier = cashierWith(reply(c.amount, Value::array({tool("balancePay"), tool("weixinSDKPay")})), c.balance);
    ASSERT_TRUE(cashier);
    EXPECT_EQ(cashier->isOverPay, c.over);
    EXPECT_EQ(cashier->buttonTag, c.chosen);
    EXPECT_EQ(cashier->rowButtons[0]->enabled(), !c.over);
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
  }
}

TEST_F(CashierTest, OnlyATooSmallBalanceTicksNothingAndIsRefused) {
  auto* cashier = cashierWith(reply("100", Value::array({tool("balancePay")})), "99.99");
  ASSERT_TRUE(cashier);
  // With no second row to move to, the tag stays 0, the same value as a chosen balance row, so the
  // tag alone does not tell that the row can pay.
  EXPECT_EQ(cashier->buttonTag, 0);
  driver.tap(cashier->sureButton);
  EXPECT_TRUE(waitToast(cashier->view().get(), "余额不足"));
  EXPECT_EQ(state().payMode, "PayFail");
  EXPECT_EQ(navi->topViewController(), cashier);
}

TEST_F(CashierTest, TheSmallAmountBankRefusesOneYuanAndLess) {
  // The limit itself is refused: 1 and 0.5 stay on the cashier, and 1.01 is the first amount in
  // cents that opens the card step.
  struct Case {
    std::string amount;
    bool opens;
  } cases[] = {{"1", false}, {"0.5", false}, {"1.01", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    auto* cashier =
        cashierWith(reply(c.amount, Value::array(), Value::array({card(9002, "招商银行", "6225881234567890")})), "0");
    ASSERT_TRUE(cashier);
    // No row is tapped first: without tools the card is the first row and already chosen, and the
    // balance of 0 does not hold it back.
    driver.tap(cashier->sureButton);
    driver.finishAnimations();
    auto* step = top<BankCardPayViewController>();
    EXPECT_EQ(step != nullptr, c.opens);
    if (step) {
      EXPECT_EQ(step->cardId, "9002");
      // This is the order's amount from the reply, not the 100.00 that cashierWith put on the
      // cashier.
      EXPECT_EQ(step->amount, c.amount);
      EXPECT_EQ(step->comFrom, "Pay");
    } else {
      EXPECT_TRUE(waitToast(cashier->view().get(), "招商银行不支持1元及以下的小额支付"));
    }
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
  }
}

TEST_F(CashierTest, BackPostsTheLeftCashierInPayModeAndPopsInRechargeMode) {
  auto* cashier = cashierWith(reply("12.5", Value::array({tool("balancePay")})), "20");
  ASSERT_TRUE(cashier);
  cashier->baseBackButtonClick();
  driver.finishAnimations();
  ASSERT_EQ(resultsOf(QvoPaySDK::kQvoPayResultNotification).size(), 1u);
  const auto& info = results.back().userInfo;
  EXPECT_EQ(info["responseCode"].textOr(""), "10086");
  EXPECT_EQ(info["responseMsg"].textOr(""), "支付失败");
  EXPECT_FALSE(info.contains("amount"));
  // In pay mode going back only tells the host; the cashier stays on the stack until the test pops
  // it.
  EXPECT_EQ(navi->topViewController(), cashier);

  navi->popToRootViewControllerAnimated(false);
  driver.finishAnimations();
  auto* recharge = cashierWith(reply("100", Value::array({tool("alipaySDKPay")})), "20", "Recharge");
  ASSERT_TRUE(recharge);
  recharge->baseBackButtonClick();
  driver.finishAnimations();
  EXPECT_EQ(navi->topViewController(), host.get());
  // Still the one result from the pay cashier: leaving a recharge posts nothing.
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(CashierTest, ARefusedOrderShowsItsMessageAndNoChannels) {
  auto* cashier = cashierWith(
      Value::object({{"responseCode", "merge09"}, {"responseMsg", "订单已关闭"}, {"mergeId", 70999}}), "20");
  ASSERT_TRUE(cashier);
  EXPECT_TRUE(waitToast(cashier->view().get(), "订单已关闭"));
  // The waits in these tests take a confirm button as the sign that an order is listed, so a
  // refusal must not create one.
  EXPECT_EQ(cashier->sureButton, nullptr);
  // The mergeId is taken over from a refused order too.
  EXPECT_EQ(state().mergeId, "70999");
}

// A member without a wallet account (a newly registered user) is led from the
// cashier to account opening, and from there back to the cashier, which now
// lists the order; then it pays. The recharge leads there the same way.
TEST_F(CashierTest, AMemberWithoutAnAccountIsLedToOpeningOneAndThenPays) {
  // Each mode needs a member of its own, because the first round leaves its member with an
  // account.
  for (const std::string mode : {"Pay", "Recharge"}) {
    SCOPED_TRACE(mode);
    const std::string member = mode == "Pay" ? "990301" : "990302";
    gateway.addMember(member, Value::object({{"signatureKey", "key-" + member}, {"cipherKey", "cipher-" + member}}));
    ASSERT_TRUE(initialiseMember(member));
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    results.clear();
    state().naviController = navi;
    state().comeFromVC = host;
    if (mode == "Pay") {
      const std::string body = orderBody("36.50", member);
      sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [](bool) {});
    } else {
      auto cashier = std::make_shared<ChoosePayModeViewController>();
      cashier->comFrom = "Recharge";
      cashier->amount = "36.50";
      WalletScreens::push(cashier);
    }
    auto* opening = waitTop<OpenAccountViewController>();
    ASSERT_TRUE(opening) << tree();
    EXPECT_TRUE(waitToast(opening->view().get(), ChoosePayModeViewController::kOpenAccountFirstText));
    // Account opening lies on top of the cashier, so the cashier is the last but one on the stack.
    auto* cashier = dynamic_cast<ChoosePayModeViewController*>(
        navi->viewControllers()[navi->viewControllers().size() - 2].get());
    ASSERT_TRUE(cashier) << tree();
    EXPECT_FALSE(cashier->sureButton) << "no order without an account";
    driver.advance(2);  // the notice goes

    driver.type(opening->nameTextField.get(), "新用户");
    driver.type(opening->numTextField.get(), "440301198511202335");
    driver.tap(opening->nextButton);
    auto* first = waitTop<SetPasswordViewController>();
    ASSERT_TRUE(first) << tree();
    // The sixth digit alone opens the repeat screen; that one is finished with a button.
    typeBox(*first->passwordTextView, "135792");
    auto* second = waitTop<AffirmPasswordViewController>();
    ASSERT_TRUE(second) << tree();
    typeBox(*second->passwordAgainTextView, "135792");
    auto* done = dynamic_cast<kit::ui::Button*>(second->view()->viewWithTag(11).get());
    ASSERT_TRUE(done);
    driver.tap(done);

    // Back on the cashier, which asks again and now lists the order.
    ASSERT_TRUE(waitFor([&] { return navi->topViewController() == cashier && cashier->sureButton; })) << tree();
    EXPECT_TRUE(gateway.member(member)["certified"].boolOr(false));
    EXPECT_TRUE(driver.findByText("￥36.50")) << tree();
    auto alipay = rowShowing(*cashier, "支付宝支付");
    ASSERT_TRUE(alipay) << tree();
    driver.tap(alipay);
    // Queued before the confirm tap, so that the answer is ready when the cashier calls payOrder.
    kit::services::AlipaySDK::defaultService().queueResult(Value::object({{"resultStatus", "9000"}}));
    driver.tap(cashier->sureButton);
    ASSERT_TRUE(waitFor([&] { return kit::services::AlipaySDK::defaultService().log.count("payOrder") > 0; }));
    // Alipay's 9000 does not pay the order by itself; the gateway must hear of the payment before
    // the order is queried about two seconds later.
    gateway.control(Value::object({{"channelPaid", state().mergeId}}));
    passSeconds(2);
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "000");
    const Value order = gateway.state()["orders"][state().mergeId];
    EXPECT_EQ(order["state"].textOr(""), "paid");
    EXPECT_EQ(order["cents"].intOr(0), 3650) << "the amount paid is the order's";
    // A new account starts empty, so after a recharge of 36.50 its whole balance is 3650 cents.
    if (mode == "Recharge") EXPECT_EQ(gateway.member(member)["accounts"][0]["cents"].intOr(0), 3650);
    // The log must be empty for the next round, whose wait for payOrder would otherwise be met at
    // once. The id is registered again because the cashier refuses Alipay without one.
    kit::services::AlipaySDK::defaultService().reset();
    kit::services::AlipaySDK::defaultService().registerApp("alipay-test-app");
  }
}

}  // namespace
}  // namespace wallet
