#pragma once
// The stage of the walks through the demo world: the launched application
// against tools/api_server serving tools/api_server/demo with its users (the
// world kept per user: bookings, coupons, orders, wallets), at config/demo.json's
// location, and the steps the booking and pay walks share: a room type of the
// home tab that takes bookings opened on its form, a booking of three
// weekdays of two hours, the coupon picker's first coupon chosen on the order
// confirmation, and a booking made in the world directly (a page that shows one).
// Every wait is bounded (kWait); a failed wait prints the tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/booking/VTCouponListController.h"
#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/VTReserveViewController.h"
#include "app/discovery/VTHomeContentView.h"
#include "app/discovery/VTHomeViewController.h"
#include "kit/foundation/Dates.h"
#include "kit/net/HttpSession.h"
#include "tests/e2e/app/AppStage.h"

namespace e2e {

// config/demo.json's device location: People's Square, where the demo world lies.
constexpr double kDemoWorldLatitude = 31.2304, kDemoWorldLongitude = 121.4737;
const std::string kDemoWorldUser = "10086";
// Its login (tools/api_server/account/users.json).
const std::string kDemoWorldPhone = "13800000000", kDemoWorldPassword = "demo1234";

inline std::string twoDecimals(double yuan) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", yuan);
  return text;
}

// Books the demo user a room in the world, as the booking form sends it, and
// answers the cart entry's id ("" when refused): the piano room of the
// nearest store, `ahead` and `ahead` + 1 days from the application's now, 9:30
// to 11:30 with a projector.
inline std::string bookInTheWorld(StandIn& api, int ahead = 3) {
  auto day = [&](int n) {
    return kit::formatDate(kit::Clock::wallClockNow() + std::chrono::hours(24 * n), "yyyy-MM-dd",
                           kit::TimeZone::shanghai())
        .valueOr("");
  };
  kit::net::HttpSession session;
  std::optional<kit::Value> reply;
  session.postForm(api.root() + "api_v6/schedule_api.php",
                   {{"action", "schedule_step2"}, {"uid", kDemoWorldUser}, {"sid", "11"}, {"room_id", "1111,1112,1113"},
                    {"start_date", day(ahead)}, {"end_date", day(ahead + 1)}, {"repeat", "1,2,3,4,5,6,7"},
                    {"start_time", "930"}, {"end_time", "1130"}, {"room_count", "1"}, {"device_str", R"({"5": 1})"},
                    {"room_info", ""}},
                   [&](const kit::net::HttpResult& r) {
                     auto parsed = kit::Value::parseJson(r.ok() ? r.response.body : std::string());
                     reply = parsed.ok() ? parsed.value() : kit::Value();
                   });
  kit::RunLoop::main().runUntil([&] { return reply.has_value(); }, kWait);
  if (!reply || (*reply)["code"].textOr("") != "1") return "";
  return (*reply)["order2_id"].textOr((*reply)["order2_id"].toJson());
}

class DemoWorldTest : public AppEndToEndTest {
 protected:
  void SetUp() override {
    AppEndToEndTest::SetUp();
    const std::string tools = std::string(VT_SOURCE_DIR) + "/tools/api_server";
    api = std::make_unique<ApiStandIn>(false, tools + "/demo",
                                       std::vector<std::string>{"--accounts", tools + "/account/users.json"});
    latitude = kDemoWorldLatitude;
    longitude = kDemoWorldLongitude;
  }

  // A room type of the home tab that takes bookings (the last one laid out),
  // opened on its form (sized by the room-type reply); `kind` receives it.
  std::shared_ptr<app::VTReserveViewController> openFirstRoomType(app::VTClassDetail* kind = nullptr) {
    auto home = topOf<app::VTHomeViewController>(0);
    EXPECT_NE(home, nullptr) << tree();
    if (!home) return nullptr;
    if (!waitFor([&] { return home->result.has_value() && !home->isRequestingStoreList(); }, "the stores"))
      return nullptr;
    std::shared_ptr<app::VTHomeContentViewClassCell> roomType;
    waitFor(
        [&] {
          for (auto& c : driver.findAll<app::VTHomeContentViewClassCell>())
            if (!c->disableOrder()) roomType = c;
          return roomType != nullptr;
        },
        "a room type that takes bookings");
    if (!roomType) return nullptr;
    if (kind) *kind = roomType->classDetail();
    EXPECT_TRUE(driver.tap(roomType->orderButton)) << tree();
    driver.finishAnimations();
    auto form = topOf<app::VTReserveViewController>(0);
    EXPECT_NE(form, nullptr) << tree();
    if (form) waitFor([&] { return form->maxRoomNumber.has_value(); }, "the room-type reply");
    return form;
  }

  // Monday, Wednesday and Friday of the week that begins eight days from now
  // (past the days the world's own orders hold rooms), 9:30 to 11:30.
  static void chooseWeekdays(app::VTReserveViewController& form) {
    const auto zone = kit::TimeZone::device();
    const auto now = kit::Clock::wallClockNow();
    form.resetDate(app::CalendarCommon::addDays(now, 8, zone), app::CalendarCommon::addDays(now, 14, zone));
    form.resetWeek(app::RepeatWeek{1, 0, 1, 0, 1, 0, 0});
    form.resetTime("9", "30", "11", "30");
  }

  // The confirmation's coupon row, then the picker's first coupon (the
  // confirmation takes its discount off).
  bool chooseFirstCoupon(const std::shared_ptr<app::VTOrderConfirmationViewController>& confirmation) {
    if (!driver.tapRow(confirmation->orderConfirmationTableView.get(), kit::ui::IndexPath::indexPathForRow(2, 1)))
      return false;
    driver.finishAnimations();
    auto coupons = topOf<app::VTCouponListController>(0);
    EXPECT_NE(coupons, nullptr) << tree();
    if (!coupons || !waitFor([&] { return !coupons->rowViews.empty(); }, "the coupons")) return false;
    if (!driver.tap(driver.find<kit::ui::Button>(coupons->rowViews[0].get()))) return false;
    return waitFor([&] { return topOf<app::VTOrderConfirmationViewController>(0) == confirmation; }, "the discount");
  }

  std::unique_ptr<ApiStandIn> api;
};

}  // namespace e2e
