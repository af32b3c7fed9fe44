// The cashier against the gateway stand-in: the channel list in its fixed
// order, the preselection and its over-balance rule in whole cents, what the
// confirm button refuses and opens, and the back button of each mode.
#include <gtest/gtest.h>

#include "kit/ui/Label.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using kit::Value;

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
    waitFor([&] { return cashier->sureButton != nullptr || !toastsOn(cashier->view().get()).empty(); });
    driver.advance(2);
    state().balance = balance;
    cashier->orderArrived(reply);
    return cashier.get();
  }
  static Value card(int id, const std::string& bank, const std::string& number) {
    return Value::object({{"id", id}, {"bankCode", "CMB"}, {"bankName", bank}, {"cardNum", number},
                          {"onceLimit", 5}, {"dayLimit", 20}, {"enable", true}, {"toolCode", "quickPay"}});
  }
  static Value tool(const std::string& code) { return Value::object({{"code", code}, {"name", code}}); }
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
  EXPECT_EQ(rowNames(*cashier), (std::vector<std::string>{"余额支付", "微信支付", "支付宝支付", "工商银行（尾号0123）",
                                                       "招商银行（尾号7890）", "新银行卡支付"}));
  EXPECT_EQ(state().mergeId, "70123");
  EXPECT_EQ(cashier->buttonTag, 0);
  EXPECT_TRUE(driver.findByText("单笔消费限额￥5万元")) << tree();
  EXPECT_TRUE(driver.findByText("该银行不支持1元及以下的小额支付！")) << tree();
  EXPECT_TRUE(driver.findByText("账户余额￥80.00")) << tree();
  EXPECT_TRUE(driver.findByText("￥50.00")) << tree();
  driver.tap(cashier->rowButtons[3]);
  EXPECT_EQ(cashier->buttonTag, 3);
}

TEST_F(CashierTest, TooLittleBalanceGreysTheBalanceRowInWholeCents) {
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
  EXPECT_EQ(cashier->buttonTag, 0);
  driver.tap(cashier->sureButton);
  EXPECT_TRUE(waitToast(cashier->view().get(), "余额不足"));
  EXPECT_EQ(state().payMode, "PayFail");
  EXPECT_EQ(navi->topViewController(), cashier);
}

TEST_F(CashierTest, TheSmallAmountBankRefusesOneYuanAndLess) {
  struct Case {
    std::string amount;
    bool opens;
  } cases[] = {{"1", false}, {"0.5", false}, {"1.01", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    auto* cashier =
        cashierWith(reply(c.amount, Value::array(), Value::array({card(9002, "招商银行", "6225881234567890")})), "0");
    ASSERT_TRUE(cashier);
    driver.tap(cashier->sureButton);
    driver.finishAnimations();
    auto* step = top<BankCardPayViewController>();
    EXPECT_EQ(step != nullptr, c.opens);
    if (step) {
      EXPECT_EQ(step->cardId, "9002");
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
  EXPECT_EQ(navi->topViewController(), cashier);

  navi->popToRootViewControllerAnimated(false);
  driver.finishAnimations();
  auto* recharge = cashierWith(reply("100", Value::array({tool("alipaySDKPay")})), "20", "Recharge");
  ASSERT_TRUE(recharge);
  recharge->baseBackButtonClick();
  driver.finishAnimations();
  EXPECT_EQ(navi->topViewController(), host.get());
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(CashierTest, ARefusedOrderShowsItsMessageAndNoChannels) {
  auto* cashier = cashierWith(
      Value::object({{"responseCode", "merge09"}, {"responseMsg", "订单已关闭"}, {"mergeId", 70999}}), "20");
  ASSERT_TRUE(cashier);
  EXPECT_TRUE(waitToast(cashier->view().get(), "订单已关闭"));
  EXPECT_EQ(cashier->sureButton, nullptr);
  EXPECT_EQ(state().mergeId, "70999");
}

}  // namespace
}  // namespace wallet
