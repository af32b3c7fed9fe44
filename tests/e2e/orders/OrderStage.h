#pragma once
// The stage of the order walks: the launched application against
// tools/api_server (the demo's orders and users first, the tests' replies
// after) and tools/wallet_gateway, the demo user signed in, and the personal
// centre's tab to start from. Each wait is bounded (kWait).
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>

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

  // Launched with the wallet, the Mine tab chosen.
  void launchToMine() {
    ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
    ASSERT_NE(gateway.port(), 0) << "the gateway stand-in did not start";
    ASSERT_NO_FATAL_FAILURE(launchWithWallet());
    ASSERT_NO_FATAL_FAILURE(selectTab(kMineTab));
  }

  void launchWithWallet() {
    // The demo world starts at the application's virtual now and stays there.
    ASSERT_TRUE(api.control(kit::Value::object(
        {{"start", static_cast<int64_t>(kit::Dates::unixSeconds(kit::Clock::wallClockNow()))}})));
    ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
    ASSERT_NO_FATAL_FAILURE(pointWalletAt(gateway.base()));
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

  // The refund road of an ongoing order, a step each. Each answers the
  // screen it reaches, or nullptr with the failure reported when the step
  // did not come.
  //
  // From the personal centre (the Mine tab selected): "使用中" of the order
  // strip, the first ongoing order, its detail loaded.
  app::VTPersonDetailViewController* openFirstOngoingOrder() {
    auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
    if (!centre) return missing("the personal centre");
    centre->onUseBtnClick(nullptr);
    driver.finishAnimations();
    auto* list = top<app::VTPersonMyOrderViewController>();
    if (!list) return missing("the order list");
    if (!waitFor([&] { return !list->dataArr.empty(); }, "the ongoing orders")) return nullptr;
    if (!driver.tapRow(list->mainTableview.get(), kit::ui::IndexPath::indexPathForRow(0, 0)))
      return missing("the first order's row");
    driver.finishAnimations();
    auto* detail = top<app::VTPersonDetailViewController>();
    if (!detail) return missing("the order's detail");
    if (!waitFor([&] { return detail->allDataModel.has_value(); }, "the ongoing order")) return nullptr;
    driver.finishAnimations();
    return detail;
  }
  // The rooms of the detail's first row.
  app::VTPersonClassDetialViewController* openRooms(app::VTPersonDetailViewController& detail) {
    auto cell = std::dynamic_pointer_cast<app::VTPersonDetailTableViewCell>(
        detail.tableView->cellForRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(0, 0)));
    if (!cell) return missing("the detail's first row");
    if (!driver.tap(cell->detialButton)) return missing("the row's rooms button");
    driver.finishAnimations();
    auto* rooms = top<app::VTPersonClassDetialViewController>();
    return rooms ? rooms : missing("the rooms");
  }
  // The refund screen of the rooms.
  app::VTCancelClassRoomController* openRefund(app::VTPersonClassDetialViewController& rooms) {
    if (!driver.tap(rooms.refundTapArea)) return missing("the refund button");
    driver.finishAnimations();
    auto* refund = top<app::VTCancelClassRoomController>();
    return refund ? refund : missing("the refund screen");
  }
  // The refund confirmed: its result page.
  app::VTCancelResultController* confirmRefund(app::VTCancelClassRoomController& refund) {
    if (!driver.tap(refund.cancelButton)) return missing("the refund's confirmation");
    if (!waitFor([&] { return top<app::VTCancelResultController>() != nullptr; }, "the refund result")) return nullptr;
    return top<app::VTCancelResultController>();
  }
  // From the result page, "查看订单": the order's detail loaded again.
  app::VTPersonDetailViewController* orderFromTheResult(const char* what) {
    if (!driver.tapText("查看订单")) return missing("查看订单");
    driver.finishAnimations();
    auto* detail = top<app::VTPersonDetailViewController>();
    if (!detail) return missing("the order's detail");
    if (!waitFor([&] { return detail->allDataModel.has_value(); }, what)) return nullptr;
    return detail;
  }

  // Reports a step of the road that did not come.
  std::nullptr_t missing(const char* what) {
    ADD_FAILURE() << "no " << what << "\n" << tree();
    return nullptr;
  }

  ApiStandIn api{false, kDemoOrders, {"--fixtures", kTestReplies, "--accounts", kDemoUsers}};
  wallet::testing::GatewayProcess gateway;
};

}  // namespace e2e
