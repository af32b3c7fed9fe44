// The main road, end to end: the logged-in demo user books a room type of the
// demo store (form, schedule_step2, the order confirmation), pays (commit_cart,
// create_order, the wallet's account query and its cashier creating the order
// with the server's body and signature unchanged), the balance is chosen, the
// pay password is typed and balancePay sent, the settlement leaves 2 s later,
// exactly one result reaches the confirmation and the booking's pay-result
// page shows success. Against tools/api_server and tools/wallet_gateway.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/VTPayResultController.h"
#include "app/booking/VTReserveViewController.h"
#include "app/discovery/VTHomeContentView.h"
#include "app/discovery/VTHomeViewController.h"
#include "tests/e2e/app/AppStage.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVCrypto.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/tests/GatewayProcess.h"
#include "wallet/pay/ChoosePayModeViewController.h"
#include "wallet/pay/PayViewController.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using wallet::testing::DemoMember;

const std::string kDemoUser = "10001";
const std::string kPayPath = "/api_v6/pay_api.php";

class PayWalkTest : public AppEndToEndTest {
 protected:
  void TearDown() override {
    wallet::QvoPaySDK::defaultService().logout();
    AppEndToEndTest::TearDown();
  }

  void launchWithWallet() {
    ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
    const auto overlay = dataRoot / "wallet-settings.json";
    std::ofstream(overlay) << kit::Value::object({{"wallet", kit::Value::object({{"gateway_base", gateway.base()}})}})
                                  .toJson();
    ASSERT_EQ(settings->overlay(overlay.string()), "");
    guideSeenAtAnEarlierLaunch();
    app::VTTools::setSingletonObject(kit::Value(kDemoUser), app::keys::VTUID);
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    if (waitFor([&] { return driver.findByText("取消") != nullptr; }, "the update prompt")) {
      ASSERT_TRUE(driver.tapText("取消")) << tree();
      clock.advance(100ms);
      driver.finishAnimations();
    }
  }

  // From the home tab's demo store to the order confirmation of a booking.
  void bookToTheConfirmation() {
    auto home = topOf<app::VTHomeViewController>(0);
    ASSERT_NE(home, nullptr) << tree();
    ASSERT_TRUE(waitFor([&] { return home->result.has_value() && !home->isRequestingStoreList(); }, "the stores"));
    std::shared_ptr<app::VTHomeContentViewClassCell> roomType;
    ASSERT_TRUE(waitFor(
        [&] {
          for (auto& c : driver.findAll<app::VTHomeContentViewClassCell>())
            if (!c->disableOrder()) roomType = c;
          return roomType != nullptr;
        },
        "a room type that takes bookings"));
    ASSERT_TRUE(driver.tap(roomType->orderButton)) << tree();
    driver.finishAnimations();
    auto form = topOf<app::VTReserveViewController>(0);
    ASSERT_NE(form, nullptr) << tree();
    ASSERT_TRUE(waitFor([&] { return form->maxRoomNumber.has_value(); }, "the room-type reply"));
    const auto zone = kit::TimeZone::device();
    const auto now = kit::Clock::wallClockNow();
    form->resetDate(app::CalendarCommon::addDays(now, 3, zone), app::CalendarCommon::addDays(now, 9, zone));
    form->resetWeek(app::RepeatWeek{1, 0, 1, 0, 1, 0, 0});
    form->resetTime("9", "30", "11", "30");
    ASSERT_TRUE(driver.tapText("立即支付")) << tree();
    ASSERT_TRUE(
        waitFor([&] { return topOf<app::VTOrderConfirmationViewController>(0) != nullptr; }, "the confirmation"));
    ASSERT_FALSE(api.requests("/api_v6/schedule_api.php", "schedule_step2").empty());
    auto confirmation = topOf<app::VTOrderConfirmationViewController>(0);
    ASSERT_TRUE(waitFor([&] { return !confirmation->orderDataArray.empty(); }, "the cart entry"));
    // The confirmation set the wallet up with the user's keys.
    ASSERT_TRUE(waitFor([&] { return !gateway.requests(wallet::service::kIdCertification).empty(); },
                        "the wallet's set-up"));
    kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  }

  template <class T>
  T* top() {
    auto* nav = stack(0);
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }

  ApiStandIn api;
  wallet::testing::GatewayProcess gateway;
  std::vector<kit::Notification> results;
};

TEST_F(PayWalkTest, ABookingIsPaidFromTheBalanceAndTheSuccessPageShows) {
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NE(gateway.port(), 0) << "the gateway stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto token = kit::NotificationCenter::defaultCenter().observe(
      wallet::QvoPaySDK::kQvoPayResultNotification, [&](const kit::Notification& n) { results.push_back(n); });

  const auto started = std::chrono::steady_clock::now();
  // Pay: commit, create_order, the account query, the cashier.
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  ASSERT_TRUE(waitFor(
      [&] {
        auto* cashier = top<wallet::ChoosePayModeViewController>();
        return cashier && cashier->sureButton;
      },
      "the cashier with its channels"));
  auto* cashier = top<wallet::ChoosePayModeViewController>();
  EXPECT_EQ(api.requests(kPayPath, "create_order").size(), 1u);
  EXPECT_EQ(gateway.requests(wallet::service::kQueryAccount).size(), 1u);
  // The order creation carried the server's body and signature unchanged.
  const auto create = gateway.requests("createOrder");
  ASSERT_EQ(create.size(), 1u);
  EXPECT_TRUE(create[0]["signed"].boolOr(false));
  EXPECT_EQ(create[0]["partner"].textOr(""), DemoMember::kPartner);
  EXPECT_EQ(create[0]["body"].textOr(""), wallet::QvoPaySDK::defaultService().dataBody);
  EXPECT_EQ(create[0]["sign"].textOr(""), wallet::QvoPaySDK::defaultService().sign);
  // The balance covers the order: it is chosen.
  EXPECT_EQ(cashier->buttonTag, 0);
  EXPECT_FALSE(cashier->isOverPay);
  EXPECT_TRUE(driver.findByText("余额支付")) << tree();

  // The pay password step: six digits, balancePay.
  ASSERT_TRUE(driver.tap(cashier->sureButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::PayViewController>() != nullptr; }, "the pay-password step"));
  EXPECT_EQ(gateway.requests(wallet::service::kIsSetPayPassword).size(), 1u);
  driver.finishAnimations();
  auto* step = top<wallet::PayViewController>();
  ASSERT_TRUE(driver.type(step->passwordTextView->textField().get(), DemoMember::kPayPassword));
  ASSERT_TRUE(driver.tap(step->sureButton));
  ASSERT_TRUE(waitFor([&] { return gateway.requests(wallet::service::kBalancePay).size() == 1; }, "balancePay"));
  kit::RunLoop::main().runUntil([] { return false; }, 200ms);
  EXPECT_TRUE(gateway.requests(wallet::service::kQueryMerge).empty()) << "the settlement waits 2 s";

  // Two seconds later the settlement; one result; the success page.
  clock.advance(2s);
  ASSERT_TRUE(waitFor([&] { return top<app::VTPayResultController>() != nullptr; }, "the pay-result page"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("main road from the pay tap to the pay-result page: %.3f s of wall time (2 s of it virtual)\n", seconds);
  kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "000");
  EXPECT_EQ(gateway.requests(wallet::service::kQueryMerge).size(), 1u);
  auto* page = top<app::VTPayResultController>();
  EXPECT_EQ(page->payResult, "success");
  EXPECT_EQ(page->comesFrom, "OrderConfirmation");
  EXPECT_TRUE(driver.findByText("支付成功！")) << tree();
  const auto orders = gateway.state()["orders"];
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders.members().begin()->second["state"].textOr(""), "paid");
}

}  // namespace
}  // namespace e2e
