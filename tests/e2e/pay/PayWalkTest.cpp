// The main road, end to end, against the demo world of tools/api_server and
// tools/wallet_gateway: the demo user books a room type of the nearest store,
// takes 50 off with a coupon on the confirmation, pays (commit_cart,
// create_order, the wallet's account query, its cashier creating the order
// from the server's body and signature), and the amount the gateway is asked
// for and takes is the confirmation's total after the coupon. From the
// balance: the pay password, a double tap that pays once, the settlement 2 s
// later, one result, the success page, and the order list showing the order
// paid (the gateway told the server). By card: the SMS code the gateway sent,
// a double tap that confirms once, the code refused when replayed, the order
// refused when paid again. An order the host closed while its cashier stayed
// open: refused at the gateway, or charged and given back when the host refuses
// the settlement; either way the member is told and keeps the money.
// The cashier's 微信支付 and 支付宝支付 rows as the README tells them: with the
// WeChat app said installed and both applications' ids, the gateway prepares
// each payment and the cashier hands it to the outside kit (recording
// stand-ins): Alipay's answers as a user who left without paying ("支付失败",
// the cashier stays), WeChat's never answers, and the order stays open until
// the gateway is told that WeChat paid the order its request named; the order
// list shows it paid.
#include "kit/services/AlipaySDK.h"
#include "kit/services/WXApi.h"
#include "tests/e2e/pay/PayWalkStage.h"

namespace e2e {
namespace {

class PayWalkTest : public PayWalkStage {};

TEST_F(PayWalkTest, ABookingIsPaidFromTheBalanceOnceForItsTotalAfterTheCoupon) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto token = watchPayResults();
  const int64_t before = balanceCents();

  const auto started = std::chrono::steady_clock::now();
  auto* cashier = toTheCashier();
  ASSERT_TRUE(cashier) << tree();
  EXPECT_EQ(cashier->buttonTag, 0) << "the balance covers the order";
  EXPECT_TRUE(driver.findByText("余额支付")) << tree();

  // The pay password step; the button tapped twice pays once.
  ASSERT_TRUE(driver.tap(cashier->sureButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::PayViewController>() != nullptr; }, "the pay-password step"));
  driver.finishAnimations();
  auto* step = top<wallet::PayViewController>();
  ASSERT_TRUE(driver.type(step->passwordTextView->textField().get(), DemoMember::kPayPassword));
  ASSERT_TRUE(driver.tap(step->sureButton));
  driver.tap(step->sureButton);
  ASSERT_TRUE(waitFor([&] { return !gateway->requests(wallet::service::kBalancePay).empty(); }, "balancePay"));
  kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  EXPECT_EQ(gateway->requests(wallet::service::kBalancePay).size(), 1u) << "a double tap pays once";
  // The amount as the wallet writes it ("%@" of the gateway's number): the total.
  EXPECT_EQ(twoDecimals(kit::Value(gateway->lastBody(wallet::service::kBalancePay)["payAmount"].textOr("")).doubleOr(0)),
            total);
  EXPECT_TRUE(gateway->requests(wallet::service::kQueryMerge).empty()) << "the settlement waits 2 s";

  // Two seconds later the settlement; one result; the success page.
  clock.advance(2s);
  ASSERT_TRUE(waitFor([&] { return top<app::VTPayResultController>() != nullptr; }, "the pay-result page"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("main road from the pay tap to the pay-result page: %.3f s of wall time (2 s of it virtual)\n", seconds);
  kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "000");
  auto* page = top<app::VTPayResultController>();
  EXPECT_EQ(page->payResult, "success");
  EXPECT_TRUE(driver.findByText("支付成功！")) << tree();

  // The gateway took the total once; the server heard of it: the order is paid.
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "paid");
  EXPECT_EQ(before - balanceCents(), static_cast<int64_t>(confirmation->orderTotalfee * 100 + 0.5));
  const auto listed = listedOrder();
  ASSERT_TRUE(listed) << tree();
  EXPECT_EQ(listed->status, "1");
  EXPECT_EQ(listed->real_fee, total);
  EXPECT_EQ(listed->fee, twoDecimals(fee));
}

TEST_F(PayWalkTest, ACardPaysWithTheSmsCodeOnceAndTheCodeIsRefusedWhenReplayed) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto token = watchPayResults();
  const int64_t before = balanceCents();

  auto* cashier = toTheCashier();
  ASSERT_TRUE(cashier) << tree();
  ASSERT_GT(cashier->rowButtons.size(), static_cast<size_t>(kFirstCardRow));
  ASSERT_TRUE(driver.tap(cashier->rowButtons[kFirstCardRow]));
  ASSERT_TRUE(driver.tap(cashier->sureButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::BankCardPayViewController>() != nullptr; }, "the card step"));
  driver.finishAnimations();
  auto* card = top<wallet::BankCardPayViewController>();
  ASSERT_TRUE(driver.type(card->passwordTextView->textField().get(), DemoMember::kPayPassword));
  ASSERT_TRUE(waitFor([&] { return top<wallet::BankCardCodePayViewController>() != nullptr; }, "the SMS step"));
  driver.finishAnimations();
  EXPECT_EQ(twoDecimals(kit::Value(gateway->lastBody(wallet::service::kQuickPay)["payAmount"].textOr("")).doubleOr(0)),
            total);

  // The code the gateway sent, typed; the button tapped twice confirms once.
  auto* sms = top<wallet::BankCardCodePayViewController>();
  const std::string code = gateway->lastSmsCode();
  ASSERT_EQ(code.size(), 6u);
  ASSERT_TRUE(driver.type(sms->codeTextField.get(), code));
  ASSERT_TRUE(driver.tap(sms->sureButton));
  driver.tap(sms->sureButton);
  ASSERT_TRUE(waitFor([&] { return !gateway->requests(wallet::service::kCheckQuicklyCode).empty(); }, "the code"));
  kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  EXPECT_EQ(gateway->requests(wallet::service::kCheckQuicklyCode).size(), 1u) << "a double tap confirms once";
  ASSERT_TRUE(answered()) << tree();
  clock.advance(2s);
  ASSERT_TRUE(waitFor([&] { return top<app::VTPayResultController>() != nullptr; }, "the pay-result page"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "000");
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "paid");
  EXPECT_EQ(balanceCents(), before) << "a card payment leaves the balance";

  // The code again, as a replay would send it: refused, nothing paid twice.
  kit::Value replay = wallet::gateway::body(wallet::service::kCheckQuicklyCode);
  replay.set("paymentId", sms->paymentId.textOr(""));
  replay.set("verifyCode", code);
  std::optional<std::string> refused;
  wallet::QvoPayBaseRequest::send(
      replay, [&](const wallet::GatewayReply& reply) { refused = wallet::gateway::responseCode(reply); },
      [&](const kit::net::HttpError&) { refused = "transport"; });
  ASSERT_TRUE(waitFor([&] { return refused.has_value(); }, "the replay's answer"));
  EXPECT_EQ(*refused, "pay07");
  // And the paid order in a new cashier: the gateway's "already paid".
  const auto body = wallet::QvoPaySDK::defaultService().dataBody;
  std::optional<std::string> again;
  wallet::QvoPaySingleton::sharedQvoPaySingleton().body = body;
  wallet::CreateOrder_DAL::CreateOrder([&](const wallet::GatewayReply& reply) { again = wallet::gateway::responseCode(reply); },
                                       [&](const kit::net::HttpError&) { again = "transport"; });
  ASSERT_TRUE(waitFor([&] { return again.has_value(); }, "the second order creation"));
  EXPECT_EQ(*again, "pay03");
  const auto listed = listedOrder();
  ASSERT_TRUE(listed) << tree();
  EXPECT_EQ(listed->status, "1");
  EXPECT_EQ(listed->real_fee, total);
}

// The cashier stays open past the host's pay window (15 minutes). Either the
// gateway knows the order's expiry too and refuses the payment, or its clock
// still shows the order open, it charges, and the host refuses the settlement
// of an order it closed: the gateway gives the money back. Either way the
// member is told why, sees no success and keeps the balance; the order is
// closed, not paid.
TEST_F(PayWalkTest, AnOrderClosedWhileItsCashierWasOpenIsNotPaid) {
  struct Case {
    const char* name;
    bool gatewaySeesTheExpiry;
    bool listFirst;  // the order list read (the host closes the order) before paying
    const char* refusal;  // the gateway's responseMsg
  };
  const Case cases[] = {
      {"the gateway refuses an expired order", true, false, "订单已关闭"},
      {"the host refuses the settlement, the gateway gives the money back", false, true, "订单已关闭，款项已退回"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    aNewWorldFor(&c == &cases[0]);
    ASSERT_NO_FATAL_FAILURE(launchWithWallet());
    ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
    auto token = watchPayResults();
    const int64_t before = balanceCents();

    auto* cashier = toTheCashier();
    ASSERT_TRUE(cashier) << tree();
    ASSERT_EQ(cashier->buttonTag, 0) << "the balance covers the order";
    // The gateway's merged order carries the host's expiry; a minute past it
    // the host's world has closed the order.
    const double expires = gatewayOrder()["expires"].doubleOr(0);
    ASSERT_GT(expires, 0) << "the host's order carries its expiry";
    ASSERT_TRUE(api->control(kit::Value::object({{"now", expires + 60}})));
    if (c.gatewaySeesTheExpiry) gateway->pinClock(expires + 60);
    if (c.listFirst) {
      // The member looks at the orders meanwhile: the host's list shows the
      // order closed. Back to the open cashier, which asks for its order again
      // (the gateway's clock still shows it open) and draws its channels anew.
      const size_t created = gateway->requests("createOrder").size();
      const auto closed = listedOrder("0");
      ASSERT_TRUE(closed) << tree();
      EXPECT_EQ(closed->status, "6") << "timed out (订单超时)";
      ASSERT_TRUE(stack(0)->popViewControllerAnimated(false));
      driver.finishAnimations();
      ASSERT_EQ(top<wallet::ChoosePayModeViewController>(), cashier) << tree();
      ASSERT_TRUE(waitFor(
          [&] { return gateway->requests("createOrder").size() > created && cashier->sureButton != nullptr; },
          "the cashier drawn again"));
    }

    ASSERT_TRUE(driver.tap(cashier->sureButton)) << tree();
    ASSERT_TRUE(waitFor([&] { return top<wallet::PayViewController>() != nullptr; }, "the pay-password step"));
    driver.finishAnimations();
    auto* step = top<wallet::PayViewController>();
    ASSERT_TRUE(driver.type(step->passwordTextView->textField().get(), DemoMember::kPayPassword));
    ASSERT_TRUE(driver.tap(step->sureButton));
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }, "the payment's result"));
    kit::RunLoop::main().runUntil([] { return false; }, 300ms);
    EXPECT_EQ(gateway->requests(wallet::service::kBalancePay).size(), 1u);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "pay06");
    EXPECT_EQ(results[0].userInfo["responseMsg"].textOr(""), c.refusal);

    // The member reads why on the pay step; no success anywhere.
    EXPECT_EQ(top<wallet::PayViewController>(), step) << tree();
    EXPECT_TRUE(driver.findByText(std::string("支付失败：") + c.refusal)) << tree();
    EXPECT_FALSE(driver.findByText("支付成功")) << tree();
    EXPECT_FALSE(driver.findByText("支付成功！")) << tree();
    EXPECT_EQ(top<app::VTPayResultController>(), nullptr);

    // The money stays (or came back); the gateway's order is closed.
    EXPECT_EQ(balanceCents(), before);
    EXPECT_EQ(gatewayOrder()["state"].textOr(""), "closed");
    // The order list shows the order, closed, not among the paid ones: closed
    // unpaid, or closed after a payment that was given back.
    const auto listed = listedOrder("0");
    ASSERT_TRUE(listed) << tree();
    EXPECT_NE(listed->status, "1") << "the order reads paid";
    EXPECT_EQ(listed->status, c.gatewaySeesTheExpiry ? "6" : "4")
        << "the order reads timed out (订单超时), or closed with its payment returned";
  }
}

TEST_F(PayWalkTest, TheChannelRowsHandOffWithTheReadmesSettings) {
  using kit::Value;
  // The README's settings (without them each row says why it hands nothing
  // off: ChannelsTest, and LaunchTest for the settings read at launch).
  ASSERT_NO_FATAL_FAILURE(launchWithWallet(Value::object(
      {{"services", Value::object({{"wechat", Value::object({{"installed", true}, {"app_id", "wx-demo"}})},
                                   {"alipay", Value::object({{"app_id", "alipay-demo"}})}})}})));
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto* cashier = toTheCashier();
  ASSERT_TRUE(cashier) << tree();
  // The cashier's confirmation with the row of a channel chosen.
  auto choose = [&](const std::string& channel) {
    for (size_t i = 0; i < cashier->payModeDataArray.size(); ++i)
      if (cashier->payModeDataArray[i]["data"]["code"].textOr("") == channel)
        return driver.tap(cashier->rowButtons.at(i)) && driver.tap(cashier->sureButton);
    return false;
  };

  // 支付宝支付: handed to Alipay, whose stand-in answers as a user who left
  // without paying; the cashier says so and stays.
  ASSERT_TRUE(choose(wallet::service::kAlipaySDKPay)) << tree();
  ASSERT_TRUE(waitFor([&] { return driver.findByText("支付失败") != nullptr; }, "支付失败")) << tree();
  EXPECT_EQ(gateway->requests(wallet::service::kAlipaySDKPay).size(), 1u);
  EXPECT_EQ(kit::services::AlipaySDK::defaultService().log.count("payOrder"), 1);
  EXPECT_EQ(top<wallet::ChoosePayModeViewController>(), cashier) << "the cashier stays" << tree();
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "open");
  passSeconds(5);

  // 微信支付: handed to WeChat, which never answers: the order stays open
  // until the gateway is told that WeChat paid the order its request named.
  ASSERT_TRUE(choose(wallet::service::kWeixinSDKPay)) << tree();
  auto& wechat = kit::services::WXApi::shared();
  ASSERT_TRUE(waitFor([&] { return wechat.log.count("sendReq.pay") == 1; }, "the payment handed to WeChat"));
  passSeconds(5);
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "open");
  const std::string named = gateway->lastBody(wallet::service::kWeixinSDKPay)["orderId"].textOr("");
  EXPECT_EQ(named, wallet::QvoPaySingleton::sharedQvoPaySingleton().mergeId);
  gateway->control(Value::object({{"channelPaid", named}}));
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "paid");
  const auto order = listedOrder("1");
  ASSERT_TRUE(order) << "among the ongoing orders" << tree();
  EXPECT_EQ(order->status, "1");
}

}  // namespace
}  // namespace e2e
