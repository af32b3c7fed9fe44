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
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/booking/VTCouponListController.h"
#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/VTReserveViewController.h"
#include "app/booking/rules/CalendarCommon.h"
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
    // One now for the application and the world: the world starts at the
    // application's virtual now and stays there (a world running on the
    // machine's clock could pass Shanghai's midnight between the two). The
    // environment's VT_E2E_NOW (seconds since 1970) moves both to that
    // moment, to walk the demo world on any date.
    if (const char* moment = std::getenv("VT_E2E_NOW"); moment && *moment)
      clock.clock().setWallNow(kit::Dates::fromUnixSeconds(std::strtod(moment, nullptr)));
    if (api->port() != 0) startTheWorldAt(kit::Clock::wallClockNow());
  }

  // Moves the application's virtual clock to `moment` and starts the world
  // there: the world's own orders, carts and coupons date from that moment's
  // day in Shanghai.
  void startTheWorldAt(kit::WallTime moment) {
    clock.clock().setWallNow(moment);
    ASSERT_TRUE(api->control(kit::Value::object({{"start", static_cast<int64_t>(kit::Dates::unixSeconds(moment))}})))
        << "the world did not start at the moment asked";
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

  // Monday, Wednesday and Friday of the week that begins eight days after the
  // world's today (past the days the world's own orders hold rooms: up to
  // seven days after it), 9:30 to 11:30. The days are counted on the world's
  // calendar, Shanghai's, and picked on the form as those calendar days of the
  // device's zone, as a user picks them: counted on the device's calendar they
  // fell a day short whenever Shanghai was already on the next day, onto the
  // rooms the world's orders hold.
  static void chooseWeekdays(app::VTReserveViewController& form) {
    const auto now = kit::Clock::wallClockNow();
    const auto worldDay = [&](int ahead) {
      const auto shanghai = kit::TimeZone::shanghai();
      const auto day = app::CalendarCommon::getDateStr(app::CalendarCommon::addDays(now, ahead, shanghai), shanghai);
      return app::CalendarCommon::dateOfDayString(day, kit::TimeZone::device()).value_or(kit::WallTime{});
    };
    form.resetDate(worldDay(8), worldDay(14));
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
