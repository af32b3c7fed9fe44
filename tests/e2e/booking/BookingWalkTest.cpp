// The booking road in the launched application, against the API stand-in with
// its demo data: the home tab's demo store, the order button of its room type,
// the form with chosen dates, week days and times, one day adjusted on the
// per-date calendar, the pay button stopped by
// the login gate, the demo user logged in, the second tap sending the booking,
// the order confirmation with the user's contact, another contact and a coupon
// chosen on their pickers, and the order body and signature handed to the
// wallet facade byte for byte.
#include <gtest/gtest.h>

#include "app/booking/VTContacterListViewController.h"
#include "app/booking/VTCouponListController.h"
#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/VTReserveViewController.h"
#include "app/booking/VTSingleChangeViewController.h"
#include "app/booking/VTSingleDayViewController.h"
#include "app/discovery/VTHomeContentView.h"
#include "app/discovery/VTHomeViewController.h"
#include "tests/e2e/app/AppStage.h"
#include "wallet/core/QvoPaySDK.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const std::string kSchedule = "/api_v6/schedule_api.php";
const std::string kDemoUser = "10001";

class BookingWalkTest : public AppEndToEndTest {};

TEST_F(BookingWalkTest, FromTheDemoStoresRoomTypeToTheWalletsHandOver) {
  ApiStandIn api;
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
  guideSeenAtAnEarlierLaunch();
  ASSERT_NO_FATAL_FAILURE(launchToTabs());
  ASSERT_TRUE(waitFor([&] { return driver.findByText("更新至6.1.0") != nullptr; }, "the update prompt"));
  ASSERT_TRUE(driver.tapText("取消")) << tree();
  clock.advance(100ms);
  driver.finishAnimations();

  // Home: the demo store's room type and its order button.
  auto home = topOf<app::VTHomeViewController>(0);
  ASSERT_NE(home, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return home->result.has_value() && !home->isRequestingStoreList(); }, "the store list"));
  std::shared_ptr<app::VTHomeContentViewClassCell> roomType;
  ASSERT_TRUE(waitFor(
      [&] {
        auto cells = driver.findAll<app::VTHomeContentViewClassCell>();
        for (auto& c : cells)
          if (!c->disableOrder()) roomType = c;
        return roomType != nullptr;
      },
      "a room type that takes bookings"));
  ASSERT_TRUE(driver.tap(roomType->orderButton)) << tree();
  driver.finishAnimations();
  auto form = topOf<app::VTReserveViewController>(0);
  ASSERT_NE(form, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return form->maxRoomNumber.has_value(); }, "the room-type reply"));
  EXPECT_EQ(form->allRoomArr.size(), 3u);

  // Dates, week days and times as the choosers hand them back.
  const auto zone = kit::TimeZone::device();
  const auto now = kit::Clock::wallClockNow();
  form->resetDate(app::CalendarCommon::addDays(now, 3, zone), app::CalendarCommon::addDays(now, 9, zone));
  form->resetWeek(app::RepeatWeek{1, 0, 1, 0, 1, 0, 0});
  form->resetTime("9", "30", "11", "30");

  // The per-date adjustment: one more room on the first rental day, saved back to the form.
  ASSERT_TRUE(driver.tapText("若有个别日期需要单独调整可选择")) << tree();
  driver.finishAnimations();
  auto adjustment = topOf<app::VTSingleChangeViewController>(0);
  ASSERT_NE(adjustment, nullptr) << tree();
  if (auto guide = driver.findByTag(app::VTSingleChangeViewController::kGuideTag)) {
    ASSERT_TRUE(driver.tap(guide));
    driver.finishAnimations();
  }
  ASSERT_FALSE(adjustment->state->chooseArr.empty());
  const std::string firstDay = adjustment->state->chooseArr.front();
  ASSERT_TRUE(adjustment->calendar->chooseDate(*app::CalendarCommon::dayKeyOf(firstDay)));
  driver.finishAnimations();
  ASSERT_NE(topOf<app::VTSingleDayViewController>(0), nullptr) << tree();
  ASSERT_TRUE(driver.tapText("增加课室")) << tree();
  ASSERT_TRUE(driver.tapText("保存")) << tree();
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("保存")) << tree();
  driver.finishAnimations();
  ASSERT_EQ(topOf<app::VTReserveViewController>(0), form) << tree();
  EXPECT_EQ(form->selfAlreadyChangeArr, std::vector<std::string>{firstDay});

  // Not logged in: the login screen, nothing sent; the demo user logs in.
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  driver.finishAnimations();
  ASSERT_NE(form->presentedViewController(), nullptr) << tree();
  EXPECT_TRUE(api.requests(kSchedule, "schedule_step2").empty());
  app::VTTools::setSingletonObject(kit::Value(kDemoUser), app::keys::VTUID);
  form->presentedViewController()->dismissViewControllerAnimated(false);
  driver.finishAnimations();

  // The second tap sends the booking; the confirmation opens with the cart entry.
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  ASSERT_TRUE(waitFor([&] { return topOf<app::VTOrderConfirmationViewController>(0) != nullptr; }, "the confirmation"));
  const auto sent = api.requests(kSchedule, "schedule_step2").at(0)["form"];
  EXPECT_EQ(sent["uid"].textOr(""), kDemoUser);
  EXPECT_EQ(sent["start_date"].textOr(""), app::CalendarCommon::getDateStr(app::CalendarCommon::addDays(now, 3, zone), zone));
  EXPECT_EQ(sent["end_date"].textOr(""), app::CalendarCommon::getDateStr(app::CalendarCommon::addDays(now, 9, zone), zone));
  EXPECT_EQ(sent["repeat"].textOr(""), "1,3,5");
  EXPECT_EQ(sent["start_time"].textOr(""), "930");
  EXPECT_EQ(sent["end_time"].textOr(""), "1130");
  const auto days = kit::Value::parseJson(sent["room_info"].textOr("")).valueOr(kit::Value());
  ASSERT_TRUE(days.isArray()) << sent["room_info"].textOr("");
  EXPECT_EQ(days[0]["date"].textOr(""), firstDay);
  EXPECT_EQ(days[0]["room_in"].size(), 2u);
  auto confirmation = topOf<app::VTOrderConfirmationViewController>(0);
  EXPECT_EQ(confirmation->order2Id, "9001");
  ASSERT_TRUE(waitFor([&] { return !confirmation->orderDataArray.empty(); }, "the cart entry"));
  EXPECT_NE(driver.findByText("王小明    13800000000"), nullptr) << tree();

  // The contact picker: another of the user's contacts is chosen.
  using kit::ui::IndexPath;
  ASSERT_TRUE(driver.tapRow(confirmation->orderConfirmationTableView.get(), IndexPath::indexPathForRow(0, 1)));
  driver.finishAnimations();
  auto contacts = topOf<app::VTContacterListViewController>(0);
  ASSERT_NE(contacts, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return contacts->rows.size() == 2; }, "the contacts"));
  ASSERT_TRUE(driver.tap(contacts->rows[1])) << tree();
  driver.finishAnimations();
  ASSERT_EQ(topOf<app::VTOrderConfirmationViewController>(0), confirmation);
  EXPECT_EQ(confirmation->DataDic["name"], "李华");

  // The coupon picker: the server's discount comes off the fee.
  ASSERT_TRUE(driver.tapRow(confirmation->orderConfirmationTableView.get(), IndexPath::indexPathForRow(2, 1)));
  driver.finishAnimations();
  auto coupons = topOf<app::VTCouponListController>(0);
  ASSERT_NE(coupons, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return coupons->rowViews.size() == 2; }, "the coupons"));
  ASSERT_TRUE(driver.tap(driver.find<kit::ui::Button>(coupons->rowViews[0].get()))) << tree();
  ASSERT_TRUE(waitFor([&] { return topOf<app::VTOrderConfirmationViewController>(0) == confirmation; }, "the discount"));
  EXPECT_DOUBLE_EQ(confirmation->orderTotalfee, 250);
  EXPECT_EQ(confirmation->DataDic["couponid"], "501");

  // Pay: the cart is committed, the order created and handed to the wallet.
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  ASSERT_TRUE(waitFor([&] { return !api.requests("/api_v6/pay_api.php", "create_order").empty(); }, "create_order"));
  ASSERT_TRUE(waitFor(
      [&] { return wallet::QvoPaySDK::defaultService().sign == "28631aab485dc63727a705c47a214280"; }, "the hand-over"));
  EXPECT_EQ(wallet::QvoPaySDK::defaultService().dataBody,
            R"({"merchantOrderNo":"T20260309001","memberId":"880001","orderAmount":"300.00","orderDescribe":"课室预订"})");
  const auto commit = api.requests("/api_v6/order_api.php", "commit_cart").at(0)["form"];
  EXPECT_EQ(commit["uid"].textOr(""), kDemoUser);
  EXPECT_EQ(commit["contact_name"].textOr(""), "李华");
  EXPECT_EQ(commit["coupon_id"].textOr(""), "501");
}

}  // namespace
}  // namespace e2e
