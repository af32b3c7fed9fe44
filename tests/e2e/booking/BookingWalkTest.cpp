// The booking road in the launched application, against the API stand-in with
// the demo world (tools/api_server/demo and its users): the home tab's nearest
// store, the order button of one of its room types, the form with chosen
// dates, week days and times, one day adjusted on the per-date calendar, the
// pay button stopped by the login gate, the demo user logging in on the login
// screen with phone and password, the second tap sending the booking, the
// order confirmation showing what was booked and what it costs, another
// contact and a coupon chosen on their pickers, and the wallet handed an
// order body whose amount is the confirmation's total after the coupon.
#include <gtest/gtest.h>

#include "app/account/VTRegisterViewController.h"
#include "app/booking/VTContacterListViewController.h"
#include "app/booking/VTSingleChangeViewController.h"
#include "app/booking/VTSingleDayViewController.h"
#include "kit/crypto/Crypto.h"
#include "kit/net/tests/StandInPartnerKey.h"
#include "tests/e2e/app/DemoWorldStage.h"
#include "wallet/core/QvoPaySDK.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const std::string kSchedule = "/api_v6/schedule_api.php";
const std::string kDemoPhone = "13800000000", kDemoPassword = "demo1234";

class BookingWalkTest : public DemoWorldTest {
 protected:
  // The wallet's hand-over lives past the test: the next walk must wait for its own.
  void TearDown() override {
    wallet::QvoPaySDK::defaultService().logout();
    DemoWorldTest::TearDown();
  }
  void walkToTheWalletsHandOver();
};

TEST_F(BookingWalkTest, FromTheNearestStoresRoomTypeThroughTheLoginScreenToTheWalletsHandOver) {
  walkToTheWalletsHandOver();
}

// The same walk at moments when the device's calendar and the world's
// (Shanghai's) show different days, and at the ends of a month, a year and a
// leap February: the days picked are the user's, the world's stock is counted
// on its own days. VT_E2E_NOW and TZ walk it at any other moment and zone.
struct WalkMoment {
  const char* name;
  int64_t unixSeconds;
  int deviceOffsetHours;
};

const WalkMoment kWalkMoments[] = {
    // 2026-12-17 16:19 UTC: Shanghai is already on Friday the 18th.
    {"ShanghaiOnTheNextDayOfAUtcDevice", 1797524340, 0},
    // 2026-12-31 20:30 at UTC-10: 2027-01-01 14:30 in Shanghai.
    {"NewYearInShanghaiOnTheLastDayOfTheDevicesYear", 1798785000, -10},
    // 2028-02-29 02:00 at UTC+14: still the 28th in Shanghai.
    {"LeapDayOnADeviceAheadOfShanghai", 1835352000, 14},
};

class BookingWalkAtMomentTest : public BookingWalkTest, public ::testing::WithParamInterface<WalkMoment> {
 protected:
  void TearDown() override {
    kit::TimeZone::setDevice(std::nullopt);
    BookingWalkTest::TearDown();
  }
};

TEST_P(BookingWalkAtMomentTest, ReachesTheWalletsHandOver) {
  const auto& moment = GetParam();
  kit::TimeZone::setDevice(kit::TimeZone::fixed(std::chrono::hours(moment.deviceOffsetHours), "device"));
  ASSERT_NE(api->port(), 0) << "the API stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(startTheWorldAt(kit::Dates::fromUnixSeconds(static_cast<double>(moment.unixSeconds))));
  walkToTheWalletsHandOver();
}

INSTANTIATE_TEST_SUITE_P(Moments, BookingWalkAtMomentTest, ::testing::ValuesIn(kWalkMoments),
                         [](const auto& info) { return std::string(info.param.name); });

void BookingWalkTest::walkToTheWalletsHandOver() {
  ASSERT_NE(api->port(), 0) << "the API stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(useSettings(*api, nullptr, api->root()));
  guideSeenAtAnEarlierLaunch();
  ASSERT_NO_FATAL_FAILURE(launchToTabs());
  ASSERT_NO_FATAL_FAILURE(dismissUpdatePrompt());

  // Home: a room type of the stores shown, on its form; three weekdays, 2 h each.
  app::VTClassDetail kind;
  auto form = openFirstRoomType(&kind);
  ASSERT_TRUE(form && form->maxRoomNumber.has_value()) << tree();
  EXPECT_GE(form->allRoomArr.size(), 2u) << "the world's rooms of the type";
  chooseWeekdays(*form);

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

  // Not logged in: the login screen, nothing sent. The demo user logs in on it.
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  driver.finishAnimations();
  auto* gate = dynamic_cast<kit::ui::NavigationController*>(form->presentedViewController());
  ASSERT_NE(gate, nullptr) << tree();
  EXPECT_TRUE(api->requests(kSchedule, "schedule_step2").empty());
  auto login = gate->topViewController()->sharedAs<app::VTRegisterViewController>();
  ASSERT_TRUE(login) << tree();
  EXPECT_EQ(login->loginComeFromStr, app::VTReserveViewController::kSubmitTag);
  ASSERT_TRUE(driver.type(login->phoneField.get(), kDemoPhone));
  ASSERT_TRUE(driver.type(login->passFiled.get(), kDemoPassword));
  ASSERT_TRUE(driver.tap(login->loginButton));
  ASSERT_TRUE(waitFor([] { return app::VTTools::uid() == kDemoWorldUser; }, "the phone login"));
  EXPECT_EQ(api->requests("/api_v6/user_api.php", "login").at(0)["form"]["username"].textOr(""), kDemoPhone);
  clock.advance(app::VTRegisterViewController::kCloseDelay);
  driver.finishAnimations();
  ASSERT_EQ(form->presentedViewController(), nullptr) << "the login screen closed\n" << tree();

  // The second tap sends the booking; the confirmation shows it from the world.
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  ASSERT_TRUE(waitFor([&] { return topOf<app::VTOrderConfirmationViewController>(0) != nullptr; }, "the confirmation"));
  const auto sent = api->requests(kSchedule, "schedule_step2").at(0)["form"];
  EXPECT_EQ(sent["uid"].textOr(""), kDemoWorldUser);
  EXPECT_EQ(sent["repeat"].textOr(""), "1,3,5");
  const auto days = kit::Value::parseJson(sent["room_info"].textOr("")).valueOr(kit::Value());
  ASSERT_TRUE(days.isArray()) << sent["room_info"].textOr("");
  EXPECT_EQ(days[0]["date"].textOr(""), firstDay);
  EXPECT_EQ(days[0]["room_in"].size(), 2u);
  size_t roomDates = 0;
  for (const auto& day : days.items()) roomDates += day["room_in"].size();
  auto confirmation = topOf<app::VTOrderConfirmationViewController>(0);
  ASSERT_TRUE(waitFor([&] { return !confirmation->orderDataArray.empty(); }, "the cart entry"));
  const auto& entry = confirmation->orderDataArray.front();
  EXPECT_EQ(entry.type_desc, kind.desc);
  EXPECT_EQ(entry.start_date, sent["start_date"].textOr(""));
  EXPECT_EQ(entry.end_date, sent["end_date"].textOr(""));
  EXPECT_EQ(entry.start_time, "930");
  EXPECT_EQ(entry.end_time, "1130");
  EXPECT_EQ(entry.repeat, "1,3,5");
  // Every room-date is a weekday of 2 h at the type's weekday price.
  const double fee = static_cast<double>(roomDates) * 2 * kit::Value(kind.price_weekday).doubleOr(0);
  EXPECT_EQ(entry.fee, twoDecimals(fee));
  EXPECT_EQ(confirmation->sumText(), "合计: ￥" + twoDecimals(fee));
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

  // The coupon picker: the coupons this booking may use; 50 comes off.
  ASSERT_TRUE(chooseFirstCoupon(confirmation)) << tree();
  EXPECT_EQ(confirmation->DataDic["couponid"], "501");
  EXPECT_DOUBLE_EQ(confirmation->orderTotalfee, fee - 50);

  // Pay: the cart is committed and the wallet handed the body of the order,
  // whose amount is the confirmation's total after the coupon.
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  ASSERT_TRUE(waitFor([&] { return !api->requests("/api_v6/pay_api.php", "create_order").empty(); }, "create_order"));
  ASSERT_TRUE(waitFor([&] { return !wallet::QvoPaySDK::defaultService().dataBody.empty(); }, "the hand-over"));
  const auto commit = api->requests("/api_v6/order_api.php", "commit_cart").at(0)["form"];
  EXPECT_EQ(commit["uid"].textOr(""), kDemoWorldUser);
  EXPECT_EQ(commit["contact_name"].textOr(""), "李华");
  EXPECT_EQ(commit["coupon_id"].textOr(""), "501");
  const auto body = kit::Value::parseJson(wallet::QvoPaySDK::defaultService().dataBody).valueOr(kit::Value());
  EXPECT_EQ(body["orderAmount"].textOr(""), twoDecimals(confirmation->orderTotalfee));
  EXPECT_EQ(body["memberId"].textOr(""), "880001");
  EXPECT_EQ(body["merchantOrderNo"].textOr(""), confirmation->trade_Id);
  EXPECT_EQ(wallet::QvoPaySDK::defaultService().sign,
            kit::crypto::md5Hex(std::string_view(wallet::QvoPaySDK::defaultService().dataBody +
                                                 kit::net::testing::StandInPartnerKey::shared().key())));
}

}  // namespace
}  // namespace e2e
