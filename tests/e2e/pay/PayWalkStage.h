#pragma once
// The stage of the pay walks: the demo world (tools/api_server/demo with its
// users) and a wallet gateway stand-in, the demo user signed in and the
// application launched with both, a booking taken to its order confirmation
// with the coupon of 50, then to the cashier; and what the gateway holds (the
// member's balance, the booking's merged order) and the host's order list.
// Each wait is bounded (kWait); a failed wait prints the tree.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/booking/VTPayResultController.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "kit/net/HttpSession.h"
#include "kit/render/Renderer.h"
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

using namespace std::chrono_literals;
using wallet::testing::DemoMember;

constexpr long kFirstCardRow = 3;  // balance, WeChat Pay, Alipay, then the saved cards

class PayWalkStage : public DemoWorldTest {
 protected:
  void TearDown() override {
    wallet::QvoPaySDK::defaultService().logout();
    DemoWorldTest::TearDown();
  }

  // `extra`: settings laid over the others (a channel's application id).
  void launchWithWallet(const kit::Value& extra = kit::Value::object()) {
    ASSERT_NE(api->port(), 0) << "the API stand-in did not start";
    ASSERT_NE(gateway->port(), 0) << "the gateway stand-in did not start";
    ASSERT_TRUE(api->control(kit::Value::object({{"wallet_gateway", gateway->base()}})));
    ASSERT_NO_FATAL_FAILURE(useSettings(*api, nullptr, api->root()));
    ASSERT_NO_FATAL_FAILURE(pointWalletAt(gateway->base()));
    if (extra.size() > 0) {
      const auto overlay = dataRoot / "extra-settings.json";
      std::ofstream(overlay) << extra.toJson();
      ASSERT_EQ(settings->overlay(overlay.string()), "");
    }
    guideSeenAtAnEarlierLaunch();
    // Signed in as the login screen signs in: the wallet's keys come only to
    // the user's own session.
    ASSERT_TRUE(signIn(*api, kDemoWorldPhone, kDemoWorldPassword));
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

  // Pays the booking from the confirmation with the demo member's balance and
  // pay password, up to the gateway's record of the payment's request: the
  // cashier, under the pay-password step; nullptr where a step did not come
  // (the wait says which).
  wallet::ChoosePayModeViewController* payFromTheBalance() {
    auto* cashier = toTheCashier();
    if (!cashier) return nullptr;
    EXPECT_EQ(cashier->buttonTag, 0) << "the balance covers the order";
    if (!driver.tap(cashier->sureButton)) return nullptr;
    if (!waitFor([&] { return top<wallet::PayViewController>() != nullptr; }, "the pay-password step")) return nullptr;
    auto* step = top<wallet::PayViewController>();
    if (!driver.type(step->passwordTextView->textField().get(), DemoMember::kPayPassword)) return nullptr;
    if (!driver.tap(step->sureButton)) return nullptr;
    waitFor([&] { return gateway->requests(wallet::service::kBalancePay).size() == 1; }, "balancePay");
    return cashier;
  }
  // payFromTheBalance, then on to the booking's pay-result page once the
  // payment's answer is in; false where a step did not come.
  bool payWithTheBalance() {
    if (!payFromTheBalance() || gateway->requests(wallet::service::kBalancePay).empty() || !answered()) return false;
    clock.advance(2s);
    return waitFor([&] { return top<app::VTPayResultController>() != nullptr; }, "the pay-result page");
  }

  // The demo member's available balance at the gateway, in cents.
  int64_t balanceCents() {
    const kit::Value member = gateway->member(DemoMember::kMemberId);
    for (const auto& a : member["accounts"].items())
      if (a["type"].intOr(0) == 1) return a["cents"].intOr(0);
    return -1;
  }

  // The demo world's own answer to a request of the user, asked directly
  // (not through the application): its record, as a test reads it.
  kit::Value worldAnswer(const std::string& endpoint, const kit::net::Fields& fields) {
    kit::net::HttpSession session;
    std::optional<kit::Value> reply;
    session.postForm(api->root() + "api_v6/" + endpoint, fields, [&](const kit::net::HttpResult& r) {
      auto parsed = kit::Value::parseJson(r.ok() ? r.response.body : std::string());
      reply = parsed.ok() ? parsed.value() : kit::Value();
    });
    kit::RunLoop::main().runUntil([&] { return reply.has_value(); }, kWait);
    return reply.value_or(kit::Value());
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

  // The window as drawn, left in <build>/screenshots/pay for review.
  void shot(const std::string& name) {
    const auto dir = std::filesystem::path(VT_BINARY_DIR) / "screenshots" / "pay";
    std::filesystem::create_directories(dir);
    driver.finishAnimations();
    EXPECT_TRUE(kit::render::Renderer::saveScreenshot(*delegate->window, (dir / (name + ".png")).string())) << name;
  }

  template <class T>
  T* top() {
    auto* nav = stack(0);
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }

  // Collects the wallet's payment results into `results` while the token lives.
  [[nodiscard]] kit::ObserverToken watchPayResults() {
    return kit::NotificationCenter::defaultCenter().observe(
        wallet::QvoPaySDK::kQvoPayResultNotification, [this](const kit::Notification& n) { results.push_back(n); });
  }

  // Moves the clock on while the app waits for the gateway (queries, retries).
  void passSeconds(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock.advance(1s);
      kit::RunLoop::main().runUntil([] { return false; }, 50ms);
    }
  }
  // Moves the clock on a second at a time until `done` holds (at most a
  // minute of it), then waits for it as waitFor does.
  bool passUntil(const std::function<bool()>& done, const char* what) {
    for (int i = 0; i < 60 && !done(); ++i) passSeconds(1);
    return waitFor(done, what);
  }

  // Each row of a table of walks but the first walks in a world of its own:
  // a new launch, demo world and gateway.
  void aNewWorldFor(bool firstRow) {
    if (!firstRow) {
      TearDown();
      gateway.emplace();
      SetUp();
    }
    results.clear();
  }

  // Made again for each row of a table of walks.
  std::optional<wallet::testing::GatewayProcess> gateway{std::in_place};
  std::vector<kit::Notification> results;
  std::shared_ptr<app::VTOrderConfirmationViewController> confirmation;
  double fee = 0;
  std::string total;
};

}  // namespace e2e
