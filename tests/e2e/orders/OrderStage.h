#pragma once
// The stage of the order walks: the launched application against
// tools/api_server (the demo's orders and users first, the tests' replies
// after) and tools/wallet_gateway, the demo user signed in, and the personal
// centre's tab to start from. Each wait is bounded (kWait).
#include <gtest/gtest.h>

#include <chrono>

#include "app/account/VTPersonalCenterViewController.h"
#include "app/booking/VTPayResultController.h"
#include "app/orders/VTCancelClassRoomController.h"
#include "app/orders/VTCancelResultController.h"
#include "app/orders/VTPersonClassDetialViewController.h"
#include "app/orders/VTPersonDetailTableViewCell.h"
#include "app/orders/VTPersonDetailViewController.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "app/orders/VTPersonPayOrderViewController.h"
#include "tests/e2e/app/AppStage.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/tests/GatewayProcess.h"
#include "wallet/pay/ChoosePayModeViewController.h"
#include "wallet/pay/PayViewController.h"

namespace e2e {

using namespace std::chrono_literals;
using wallet::testing::DemoMember;

const std::string kDemoUser = "10086";
const std::string kDemoOrders = std::string(VT_SOURCE_DIR) + "/tools/api_server/demo";
const std::string kDemoUsers = std::string(VT_SOURCE_DIR) + "/tools/api_server/account/users.json";
const std::string kDemoPhone = "13800000000", kDemoPassword = "demo1234";
constexpr size_t kMineTab = 3;

// 2026-12-15 10:00 in Shanghai.
constexpr double kTuesdayMorning = 1797300000;

class OrderWalkStage : public AppEndToEndTest {
 protected:
  void TearDown() override {
    wallet::QvoPaySDK::defaultService().logout();
    AppEndToEndTest::TearDown();
  }

  void launchWithWallet() {
    // The demo world starts at the application's virtual now and stays there.
    ASSERT_TRUE(api.control(kit::Value::object(
        {{"start", static_cast<int64_t>(kit::Dates::unixSeconds(kit::Clock::wallClockNow()))}})));
    ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
    const auto overlay = dataRoot / "wallet-settings.json";
    std::ofstream(overlay) << kit::Value::object({{"wallet", kit::Value::object({{"gateway_base", gateway.base()}})}})
                                  .toJson();
    ASSERT_EQ(settings->overlay(overlay.string()), "");
    guideSeenAtAnEarlierLaunch();
    // Signed in as the login screen signs in: the wallet's keys come only to
    // the user's own session.
    ASSERT_TRUE(signIn(api, kDemoPhone, kDemoPassword));
    app::VTTools::setSingletonObject(kit::Value(kDemoUser), app::keys::VTUID);
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    ASSERT_NO_FATAL_FAILURE(dismissUpdatePrompt());
  }

  template <class T>
  T* top() {
    auto* nav = stack(kMineTab);
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }

  ApiStandIn api{false, kDemoOrders, {"--fixtures", kTestReplies, "--accounts", kDemoUsers}};
  wallet::testing::GatewayProcess gateway;
};

}  // namespace e2e
