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
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "app/booking/VTPayResultController.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "tests/e2e/app/DemoWorldStage.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPayBaseRequest.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/tests/GatewayProcess.h"
#include "wallet/pay/BankCardPayViewController.h"
#include "wallet/pay/ChoosePayModeViewController.h"
#include "wallet/pay/PayViewController.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using wallet::testing::DemoMember;

constexpr long kFirstCardRow = 3;  // balance, WeChat Pay, Alipay, then the saved cards

class PayWalkTest : public DemoWorldTest {
 protected:
  void TearDown() override {
    wallet::QvoPaySDK::defaultService().logout();
    DemoWorldTest::TearDown();
  }

  void launchWithWallet() {
    ASSERT_NE(api->port(), 0) << "the API stand-in did not start";
    ASSERT_NE(gateway->port(), 0) << "the gateway stand-in did not start";
    ASSERT_TRUE(api->control(kit::Value::object({{"wallet_gateway", gateway->base()}})));
    ASSERT_NO_FATAL_FAILURE(useSettings(*api, nullptr, api->root()));
    const auto overlay = dataRoot / "wallet-settings.json";
    std::ofstream(overlay) << kit::Value::object({{"wallet", kit::Value::object({{"gateway_base", gateway->base()}})}})
                                  .toJson();
    ASSERT_EQ(settings->overlay(overlay.string()), "");
    guideSeenAtAnEarlierLaunch();
    app::VTTools::setSingletonObject(kit::Value(kDemoWorldUser), app::keys::VTUID);
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    ASSERT_NO_FATAL_FAILURE(dismissUpdatePrompt());
  }

  // From the home tab's nearest store to the order confirmation of a booking
  // of three weekdays, 2 h each, with the coupon that takes 50 off.
  void bookToTheConfirmation() {
    auto form = openFirstRoomType();
    ASSERT_TRUE(form && form->maxRoomNumber.has_value()) << tree();
    chooseWeekdays(*form);
    ASSERT_TRUE(driver.tapText("立即支付")) << tree();
    ASSERT_TRUE(
        waitFor([&] { return topOf<app::VTOrderConfirmationViewController>(0) != nullptr; }, "the confirmation"));
    confirmation = topOf<app::VTOrderConfirmationViewController>(0);
    ASSERT_TRUE(waitFor([&] { return !confirmation->orderDataArray.empty(); }, "the cart entry"));
    fee = kit::Value(confirmation->orderDataArray.front().fee).doubleOr(0);
    ASSERT_GE(fee, 300) << "the coupon's threshold";
    // The coupon picker: the coupon of 50 comes off.
    ASSERT_TRUE(chooseFirstCoupon(confirmation)) << tree();
    ASSERT_DOUBLE_EQ(confirmation->orderTotalfee, fee - 50);
    total = twoDecimals(confirmation->orderTotalfee);
    EXPECT_EQ(confirmation->sumText(), "合计: ￥" + total);
    // The confirmation set the wallet up with the user's keys.
    ASSERT_TRUE(waitFor([&] { return !gateway->requests(wallet::service::kIdCertification).empty(); },
                        "the wallet's set-up"));
    kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  }

  // Pay on the confirmation up to the cashier; the gateway is asked for the total.
  wallet::ChoosePayModeViewController* toTheCashier() {
    EXPECT_TRUE(driver.tapText("立即支付")) << tree();
    EXPECT_TRUE(waitFor(
        [&] {
          auto* cashier = top<wallet::ChoosePayModeViewController>();
          return cashier && cashier->sureButton;
        },
        "the cashier with its channels"));
    auto* cashier = top<wallet::ChoosePayModeViewController>();
    if (!cashier) return nullptr;
    const auto create = gateway->requests("createOrder");
    EXPECT_EQ(create.size(), 1u);
    if (!create.empty()) {
      EXPECT_EQ(create[0]["body"].textOr(""), wallet::QvoPaySDK::defaultService().dataBody);
      const auto body = kit::Value::parseJson(create[0]["body"].textOr("")).valueOr(kit::Value());
      EXPECT_EQ(body["orderAmount"].textOr(""), total) << "the gateway is asked for the total after the coupon";
      EXPECT_EQ(body["merchantOrderNo"].textOr(""), confirmation->trade_Id);
    }
    EXPECT_EQ(cashier->payAmount, total);
    return cashier;
  }

  // The demo member's available balance at the gateway, in cents.
  int64_t balanceCents() {
    const kit::Value member = gateway->member(DemoMember::kMemberId);
    for (const auto& a : member["accounts"].items())
      if (a["type"].intOr(0) == 1) return a["cents"].intOr(0);
    return -1;
  }

  // The gateway's merged order of this booking.
  kit::Value gatewayOrder() {
    const kit::Value state = gateway->state();
    for (const auto& [id, order] : state["orders"].members())
      if (order["merchantOrderNo"].textOr("") == confirmation->trade_Id) return order;
    return {};
  }

  // The order list under a filter ("1" the ongoing orders, "0" all), as a user opens it.
  std::optional<app::VTPesonOrder> listedOrder(const std::string& filter = "1") {
    auto list = std::make_shared<app::VTPersonMyOrderViewController>();
    list->stateStr = filter;
    stack(0)->pushViewController(list, false);
    driver.finishAnimations();
    waitFor([&] { return !list->dataArr.empty(); }, "the ongoing orders");
    for (const auto& order : list->dataArr)
      if (order.trade_id == confirmation->trade_Id) return order;
    return std::nullopt;
  }

  template <class T>
  T* top() {
    auto* nav = stack(0);
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }

  // Made again for each row of a table of walks.
  std::optional<wallet::testing::GatewayProcess> gateway{std::in_place};
  std::vector<kit::Notification> results;
  std::shared_ptr<app::VTOrderConfirmationViewController> confirmation;
  double fee = 0;
  std::string total;
};

TEST_F(PayWalkTest, ABookingIsPaidFromTheBalanceOnceForItsTotalAfterTheCoupon) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto token = kit::NotificationCenter::defaultCenter().observe(
      wallet::QvoPaySDK::kQvoPayResultNotification, [&](const kit::Notification& n) { results.push_back(n); });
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
  auto token = kit::NotificationCenter::defaultCenter().observe(
      wallet::QvoPaySDK::kQvoPayResultNotification, [&](const kit::Notification& n) { results.push_back(n); });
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
    if (&c != &cases[0]) {  // a new launch, world and gateway
      TearDown();
      gateway.emplace();
      SetUp();
    }
    results.clear();
    ASSERT_NO_FATAL_FAILURE(launchWithWallet());
    ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
    auto token = kit::NotificationCenter::defaultCenter().observe(
        wallet::QvoPaySDK::kQvoPayResultNotification, [&](const kit::Notification& n) { results.push_back(n); });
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
    // The order list shows the order, closed, not among the paid ones.
    const auto listed = listedOrder("0");
    ASSERT_TRUE(listed) << tree();
    EXPECT_NE(listed->status, "1") << "the order reads paid";
    EXPECT_EQ(listed->status, "6") << "the order reads timed out (订单超时)";
  }
}

}  // namespace
}  // namespace e2e
