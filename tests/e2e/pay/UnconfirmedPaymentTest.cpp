// A paid booking is never shown as failed, against the demo world and the
// wallet gateway stand-in. A balance payment whose settlement cannot be
// confirmed is said not yet known; when the member then leaves the cashier,
// whose new order the gateway refuses as paid, the confirmation hears the
// order's state, paid, and shows the success page, not "支付失败！". Leaving
// while the gateway is out, or after Alipay said it paid and before its report
// reached the gateway, says "确认中", never "支付失败". And a payment the app
// called paid whose settlement the host refused later (its first notice
// unanswered, the order closed meanwhile) shows its true state where the order
// is shown next: closed, the money back whole.
#include "app/orders/OrderPriceCells.h"
#include "app/orders/VTPersonDetailViewController.h"
#include "kit/services/AlipaySDK.h"
#include "kit/services/WXApi.h"
#include "tests/e2e/pay/PayWalkStage.h"
#include "wallet/core/Settlement.h"

namespace e2e {
namespace {

// The application's WeChat id in the settings of the WeChat walk.
constexpr const char* kWeChatId = "wxe2e0000";

class UnconfirmedPaymentTest : public PayWalkStage {
 protected:
  // Pays the booking from the balance while every answer about the order's
  // state is lost: the gateway charges it, the host hears that the result is
  // not known. The cashier, under the pay-password step; nothing when not so.
  wallet::ChoosePayModeViewController* paidUnheard() {
    const int64_t before = balanceCents();
    gateway->rule(wallet::service::kQueryMerge, "drop");
    auto* cashier = payFromTheBalance();
    if (!cashier || !top<wallet::PayViewController>()) return nullptr;
    if (!passUntil([&] { return !results.empty(); }, "the unknown result")) return nullptr;
    EXPECT_EQ(codes(), std::vector<std::string>{wallet::Settlement::kUnknownCode});
    EXPECT_EQ(before - balanceCents(), chargedCents()) << "charged";
    EXPECT_EQ(gatewayOrder()["state"].textOr(""), "paid");
    return cashier;
  }
  // A launch whose booking is paid from the balance and never heard of
  // (paidUnheard): the pay results it posts watched, the balance before it,
  // the cashier and its pay-password step above it.
  struct Unheard {
    kit::ObserverToken watch;
    int64_t before = 0;
    wallet::ChoosePayModeViewController* cashier = nullptr;
    wallet::PayViewController* step = nullptr;
  };
  void launchAndPayUnheard(Unheard& paid) {
    ASSERT_NO_FATAL_FAILURE(launchWithWallet());
    ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
    paid.watch = watchPayResults();
    paid.before = balanceCents();
    paid.cashier = paidUnheard();
    ASSERT_TRUE(paid.cashier) << tree();
    paid.step = top<wallet::PayViewController>();
  }
  // The booking's total, in cents.
  int64_t chargedCents() const { return static_cast<int64_t>(confirmation->orderTotalfee * 100 + 0.5); }
  // Every result code posted so far.
  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (const auto& n : results) out.push_back(n.userInfo["responseCode"].textOr(""));
    return out;
  }
  // Leaves the cashier whose payment is not known: "确认中" is said, the
  // host hears that the result is not known (never "10086"), no failure page
  // shows, and the member is back on the order confirmation.
  void leaveUnknown(wallet::ChoosePayModeViewController* cashier) {
    results.clear();
    ASSERT_TRUE(driver.tap(cashier->backButton)) << tree();
    ASSERT_TRUE(passUntil([&] { return !results.empty(); }, "the order's state asked"));
    EXPECT_EQ(codes(), std::vector<std::string>{wallet::Settlement::kUnknownCode});
    driver.finishAnimations();
    EXPECT_TRUE(driver.findByText(wallet::Settlement::kNotYetKnownText)) << tree();
    EXPECT_FALSE(driver.findByText("支付失败！")) << tree();
    EXPECT_FALSE(driver.findByText("支付失败")) << tree();
    EXPECT_EQ(top<app::VTPayResultController>(), nullptr) << tree();
    EXPECT_EQ(top<app::VTOrderConfirmationViewController>(), confirmation.get()) << "back on the confirmation"
                                                                                   << tree();
    shot(std::string("left_while_confirming_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Books, pays with the outside channel (its row chosen, the confirmation
  // tapped), lets `handOff` see the order in the channel's hands and the
  // channel say it paid; then the settlement (not paid yet at the gateway) and
  // leaving say "确认中"; the channel's report makes the order paid.
  void leaveAfterTheChannelSaidPaid(const std::string& channel, const std::function<void()>& handOff) {
    ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
    auto token = watchPayResults();
    auto* cashier = toTheCashier();
    ASSERT_TRUE(cashier) << tree();
    long row = -1;
    for (size_t i = 0; i < cashier->payModeDataArray.size(); ++i)
      if (cashier->payModeDataArray[i]["data"]["code"].textOr("") == channel) row = static_cast<long>(i);
    ASSERT_GE(row, 0) << tree();
    ASSERT_TRUE(driver.tap(cashier->rowButtons.at(static_cast<size_t>(row))));
    ASSERT_TRUE(driver.tap(cashier->sureButton));
    ASSERT_NO_FATAL_FAILURE(handOff());
    ASSERT_TRUE(passUntil([&] { return !results.empty(); }, "the settlement"));
    EXPECT_EQ(codes(), std::vector<std::string>{wallet::Settlement::kUnknownCode})
        << "not paid at the gateway yet: the host hears that it is not known";
    EXPECT_TRUE(driver.findByText(wallet::Settlement::kNotYetKnownText)) << tree();
    EXPECT_FALSE(driver.findByText("支付失败")) << tree();
    EXPECT_EQ(top<wallet::ChoosePayModeViewController>(), cashier) << "no failure page" << tree();
    EXPECT_EQ(gatewayOrder()["state"].textOr(""), "open");
    passSeconds(5);
    ASSERT_NO_FATAL_FAILURE(leaveUnknown(cashier));

    // The channel's report reaches the gateway: the order is paid, and shows paid.
    gateway->control(kit::Value::object({{"channelPaid", wallet::QvoPaySingleton::sharedQvoPaySingleton().mergeId}}));
    EXPECT_EQ(gatewayOrder()["state"].textOr(""), "paid");
    ASSERT_NO_FATAL_FAILURE(theOrderShowsPaid());
  }

  // Where the member looks next, the order list: the order is paid.
  void theOrderShowsPaid() {
    passSeconds(5);  // the settlement's notice goes
    const auto order = listedOrder("1");
    ASSERT_TRUE(order) << "among the ongoing orders" << tree();
    EXPECT_EQ(order->status, "1");
  }
};

// The balance charged, its settlement lost, and the gateway still out when
// the member leaves the cashier (which could not even make its order again):
// the order's state is asked, none comes, and the member reads "确认中".
TEST_F(UnconfirmedPaymentTest, LeavingTheCashierWhileTheGatewayIsOutSaysTheResultIsBeingConfirmed) {
  Unheard paid;
  ASSERT_NO_FATAL_FAILURE(launchAndPayUnheard(paid));
  auto* cashier = paid.cashier;

  // Now the gateway is out for every request.
  gateway->control(kit::Value::object({{"rules", kit::Value::array({kit::Value::object({{"mode", "drop"}})})}}));
  passSeconds(5);
  ASSERT_TRUE(driver.tap(paid.step->backButton)) << tree();
  ASSERT_TRUE(waitFor([&] { return top<wallet::ChoosePayModeViewController>() == cashier; }, "the cashier"));
  ASSERT_TRUE(waitFor([&] { return driver.findByText(wallet::gateway::kTransportFailedText) != nullptr; },
                      "its order not made"));
  passSeconds(5);
  ASSERT_NO_FATAL_FAILURE(leaveUnknown(cashier));

  // The gateway back: the order shows paid.
  gateway->control(kit::Value::object({{"rules", kit::Value::array()}}));
  ASSERT_NO_FATAL_FAILURE(theOrderShowsPaid());
  EXPECT_EQ(paid.before - balanceCents(), chargedCents()) << "charged once";
}

// The gateway does the balance payment's work late, after the wallet gave up
// on its request: the step says "确认中", the order reading unpaid then is no
// failure, leaving the cashier says "确认中" too and the confirmation shows no
// failure page (never "支付失败！" with "重新预订"); once the work is done,
// the order shows paid where the member looks next, charged once.
TEST_F(UnconfirmedPaymentTest, APaymentTheGatewayDoesAfterTheWalletGaveUpIsNeverShownFailed) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto token = watchPayResults();
  const int64_t before = balanceCents();
  gateway->rule(wallet::service::kBalancePay, "stall", kit::Value::object({{"times", 1}}));
  auto* cashier = payFromTheBalance();
  ASSERT_TRUE(cashier) << tree();
  auto* step = top<wallet::PayViewController>();
  ASSERT_TRUE(step) << tree();

  // The wallet's time-out passes; the order's state, asked, says unpaid.
  passSeconds(static_cast<int>(wallet::QvoPayBaseRequest::kTimeout.count()) + 1);
  ASSERT_TRUE(passUntil([&] { return !results.empty(); }, "the step's settlement"));
  EXPECT_EQ(codes(), std::vector<std::string>{wallet::Settlement::kUnknownCode});
  EXPECT_TRUE(driver.findByText(wallet::Settlement::kNotYetKnownText)) << tree();
  EXPECT_FALSE(driver.findByText("支付失败")) << tree();
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "open");
  passSeconds(5);
  ASSERT_TRUE(driver.tap(step->backButton)) << tree();
  ASSERT_TRUE(waitFor([&] { return top<wallet::ChoosePayModeViewController>() == cashier; }, "the cashier"));
  passSeconds(5);
  ASSERT_NO_FATAL_FAILURE(leaveUnknown(cashier));

  // The gateway does the work now, its answer to nobody.
  const kit::Value told = gateway->control(kit::Value::object({{"resume", true}}));
  EXPECT_EQ(told["resumed"].size(), 1u) << "the late work is done";
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "paid");
  ASSERT_NO_FATAL_FAILURE(theOrderShowsPaid());
  EXPECT_EQ(before - balanceCents(), chargedCents()) << "charged once";
}

// An outside payment app said it paid (Alipay's "9000", WeChat's return with
// its success code) but its report has not reached the gateway: the result
// is said not yet known, and leaving the cashier asks the order's state,
// which is not paid yet, so the member reads "确认中", not "支付失败"; once
// the channel reports, the order shows paid.
TEST_F(UnconfirmedPaymentTest, LeavingTheCashierAfterAlipaySaidPaidSaysTheResultIsBeingConfirmed) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  auto& alipay = kit::services::AlipaySDK::defaultService();
  alipay.registerApp("e2e-alipay");
  alipay.queueResult(kit::Value::object({{"resultStatus", "9000"}}));
  ASSERT_NO_FATAL_FAILURE(leaveAfterTheChannelSaidPaid(wallet::service::kAlipaySDKPay, [&] {
    ASSERT_TRUE(waitFor([&] { return alipay.log.count("payOrder") == 1; }, "the order handed to Alipay"));
  }));
}

TEST_F(UnconfirmedPaymentTest, LeavingTheCashierAfterWeChatSaidPaidSaysTheResultIsBeingConfirmed) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet(kit::Value::object(
      {{"services", kit::Value::object({{"wechat", kit::Value::object({{"app_id", kWeChatId}})}})}})));
  ASSERT_NO_FATAL_FAILURE(leaveAfterTheChannelSaidPaid(wallet::service::kWeixinSDKPay, [&] {
    auto& wechat = kit::services::WXApi::shared();
    ASSERT_TRUE(waitFor([&] { return wechat.log.count("sendReq.pay") == 1; }, "the payment handed to WeChat"));
    // The WeChat application comes back: paid, it says.
    delegate->openURL(&kit::ui::Application::shared(), std::string(kWeChatId) + "://pay/?ret=0", "", kit::Value());
  }));
}

TEST_F(UnconfirmedPaymentTest, LeavingTheCashierOfAPaidOrderShowsItPaidNotFailed) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto token = watchPayResults();
  // The settlement's answers are lost: the payment went through, but the
  // wallet cannot learn it.
  gateway->rule(wallet::service::kQueryMerge, "drop");
  auto* cashier = payFromTheBalance();
  ASSERT_TRUE(cashier) << tree();
  auto* step = top<wallet::PayViewController>();
  ASSERT_TRUE(step);
  for (int i = 0; i < 6 && results.empty(); ++i) {
    clock.advance(2s);  // the settlement and its two retries
    kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  }
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }, "the unknown result"));
  EXPECT_EQ(results.back().userInfo["responseCode"].textOr(""), wallet::Settlement::kUnknownCode);
  EXPECT_TRUE(driver.findByText(wallet::Settlement::kNotYetKnownText)) << tree();
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "paid");
  gateway->control(kit::Value::object({{"rules", kit::Value::array()}}));
  clock.advance(5s);

  // Back to the cashier: its new order is refused, paid already.
  ASSERT_TRUE(driver.tap(step->backButton)) << tree();
  ASSERT_TRUE(waitFor([&] { return top<wallet::ChoosePayModeViewController>() == cashier; }, "the cashier"));
  ASSERT_TRUE(waitFor([&] { return driver.findByText("订单已支付") != nullptr; }, "the cashier's refusal"));
  clock.advance(5s);
  // Left: the confirmation hears the order's state and shows it paid.
  results.clear();
  ASSERT_TRUE(driver.tap(cashier->backButton)) << tree();
  ASSERT_TRUE(waitFor([&] { return top<app::VTPayResultController>() != nullptr; }, "the pay-result page"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "000");
  EXPECT_EQ(top<app::VTPayResultController>()->payResult, "success");
  EXPECT_TRUE(driver.findByText("支付成功！")) << tree();
  EXPECT_FALSE(driver.findByText("支付失败！")) << tree();
}

// The same, when the order asked again on the way back meets a gateway that
// says nothing of it (its own error, a busy channel, an HTML page): the
// cashier keeps the order it paid, leaving asks its state, and the
// confirmation shows it paid, never "支付失败！" with "重新预订".
TEST_F(UnconfirmedPaymentTest, LeavingTheCashierOfAPaidOrderWhoseOrderAnswerSaysNothingShowsItPaid) {
  const struct {
    const char* name;
    const char* mode;  // the stand-in's rule for the order asked again
    const char* code;
    const char* shotName;
  } rows[] = {{"sys01", "code", "sys01", "sys01"},
              {"a busy channel", "code", "channel111", "busy"},
              {"HTML", "nonjson", "", "html"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    aNewWorldFor(&row == &rows[0]);
    Unheard paid;
    ASSERT_NO_FATAL_FAILURE(launchAndPayUnheard(paid));
    auto* cashier = paid.cashier;

    // Back on the cashier, its order asked again meets the answer once.
    gateway->control(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                                       {{"service", "createOrder"},
                                                        {"mode", row.mode},
                                                        {"responseCode", row.code},
                                                        {"responseMsg", "系统繁忙"},
                                                        {"times", 1}})})}}));
    passSeconds(5);
    const size_t orders = gateway->requests("createOrder").size();
    ASSERT_TRUE(driver.tap(paid.step->backButton)) << tree();
    ASSERT_TRUE(waitFor([&] { return top<wallet::ChoosePayModeViewController>() == cashier; }, "the cashier"));
    ASSERT_TRUE(waitFor([&] { return gateway->requests("createOrder").size() > orders; }, "its order asked again"));
    passSeconds(3);
    EXPECT_EQ(cashier->sureButton, nullptr) << "no order to pay" << tree();

    results.clear();
    ASSERT_TRUE(driver.tap(cashier->backButton)) << tree();
    ASSERT_TRUE(passUntil([&] { return top<app::VTPayResultController>() != nullptr; }, "the pay-result page"));
    driver.finishAnimations();
    EXPECT_EQ(codes(), std::vector<std::string>{"000"});
    EXPECT_EQ(top<app::VTPayResultController>()->payResult, "success");
    EXPECT_TRUE(driver.findByText("支付成功！")) << tree();
    EXPECT_FALSE(driver.findByText("支付失败！")) << tree();
    EXPECT_FALSE(driver.findByText("重新预订")) << tree();
    EXPECT_EQ(paid.before - balanceCents(), chargedCents()) << "charged once";
    shot(std::string("charged_order_left_after_") + row.shotName);
  }
}

TEST_F(UnconfirmedPaymentTest, ASettlementTheHostRefusedLateShowsTheOrderClosedWithTheMoneyBack) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto token = watchPayResults();
  const int64_t before = balanceCents();
  // The gateway's clock stands still (it posts again only when the test moves
  // it); the host does not answer the first notice of the settlement.
  const double now = kit::Dates::unixSeconds(kit::Clock::wallClockNow());
  gateway->pinClock(now);
  ASSERT_TRUE(api->control(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                                    {{"path", "/api_v6/pay_api.php"}, {"action", "pay_notify"},
                                                     {"mode", "drop"}, {"times", 1}})})}})));
  ASSERT_TRUE(payWithTheBalance()) << tree();
  EXPECT_TRUE(driver.findByText("支付成功！")) << "the gateway said paid" << tree();
  EXPECT_EQ(before - balanceCents(), static_cast<int64_t>(confirmation->orderTotalfee * 100 + 0.5));

  // The host closes its order (its pay time is over) before the notice comes
  // again, and refuses it: the gateway gives the money back.
  const double expires = gatewayOrder()["expires"].doubleOr(0);
  ASSERT_GT(expires, 0);
  ASSERT_TRUE(api->control(kit::Value::object({{"now", expires + 60}})));
  gateway->pinClock(now + 5);
  ASSERT_TRUE(waitFor([&] { return gatewayOrder()["state"].textOr("") == "closed"; }, "the refused settlement"));
  EXPECT_EQ(balanceCents(), before) << "the money is back";

  // Where the order is shown next: closed, its payment refunded whole.
  auto list = std::make_shared<app::VTPersonMyOrderViewController>();
  list->stateStr = "0";
  stack(0)->pushViewController(list, false);
  driver.finishAnimations();
  ASSERT_TRUE(waitFor([&] { return !list->dataArr.empty(); }, "the orders"));
  long section = -1;
  for (size_t i = 0; i < list->dataArr.size(); ++i)
    if (list->dataArr[i].trade_id == confirmation->trade_Id) section = static_cast<long>(i);
  ASSERT_GE(section, 0) << tree();
  const auto& order = list->dataArr[static_cast<size_t>(section)];
  EXPECT_NE(order.status, "1") << "not paid";
  EXPECT_EQ(order.status, "4") << "closed after a payment";
  list->mainTableview->scrollToRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(0, section),
                                              kit::ui::TableViewScrollPosition::Top, false);
  ASSERT_TRUE(driver.tapRow(list->mainTableview.get(), kit::ui::IndexPath::indexPathForRow(0, section))) << tree();
  driver.finishAnimations();
  auto* detail = top<app::VTPersonDetailViewController>();
  ASSERT_TRUE(detail) << tree();
  ASSERT_TRUE(waitFor([&] { return detail->allDataModel.has_value(); }, "the order's detail"));
  driver.finishAnimations();
  EXPECT_TRUE(driver.findByText("已关闭")) << tree();
  EXPECT_EQ(detail->allDataModel->refund_fee_total, detail->allDataModel->real_fee) << "the whole payment back";
  auto refund = std::dynamic_pointer_cast<app::VTPersonCancelOrderTableViewCell>(
      detail->tableView->cellForRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(1, 1)));
  ASSERT_TRUE(refund) << "the price row shows the refund" << tree();
  // The row as drawn: the whole payment back, no handling fee taken from a
  // reversal the user never asked for.
  EXPECT_EQ(refund->cancelPriceButton->currentTitle(), "-￥" + total) << tree();
  EXPECT_TRUE(driver.findByText("-￥" + total)) << "visible on the screen" << tree();
  shot("reversed_order_detail");
}

}  // namespace
}  // namespace e2e
