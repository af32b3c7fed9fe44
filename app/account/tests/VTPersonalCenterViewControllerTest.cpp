// The personal centre against the API stand-in: the rows a profile shows, the
// unpaid-order badge over several appearances, the stored profile values, a
// refused profile load, and the entries of a logged-out user.
#include <gtest/gtest.h>

#include "app/account/VTPersonalCenterViewController.h"
#include "app/discovery/LoginGate.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/neighbours/ScreenStandIns.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace app {
namespace {

using kit::ui::IndexPath;

// Feeds getInfo replies to the personal centre and reads the result from its table, name label and
// stored defaults. A test stores a user, shows the screen, then calls appearWith, which installs a
// reply built here and runs viewWillAppear again on the same screen. The user has to be stored
// first, because a logged-out screen sends no getInfo. The arguments vary the fields that decide
// the rows, the badge and the name; the unpaid count lies in alert_order, beside data and not
// inside it.
std::string profile(const std::string& orgId, const std::string& isAuth, const std::string& isPay,
                    const kit::Value& count = kit::Value(0), const std::string& nickname = "小明") {
  kit::Value reply = kit::Value::object(
      {{"code", "1"},
       {"msg", ""},
       {"data", kit::Value::object({{"org_id", orgId}, {"is_auth", isAuth}, {"is_pay", isPay},
                                    {"org_name", "演示教育"}, {"org_auth", "2"}, {"nickname", nickname},
                                    {"mobile", "13800000000"}, {"avatar", ""}, {"cnum", "3"},
                                    {"remerber", "60"}, {"is_remerber", "1"}})},
       {"alert_order", kit::Value::object({{"count", count}})}});
  return reply.toJson();
}

class VTPersonalCenterViewControllerTest : public testing::ApiTest {
 protected:
  // This is the first appearance. Later ones reuse the returned screen, so its rows and profile
  // carry over from one reply to the next.
  std::shared_ptr<VTPersonalCenterViewController> showCentre() {
    auto centre = show(std::make_shared<VTPersonalCenterViewController>());
    return centre;
  }
  // Logs the user in, answers getInfo with the body and shows the screen once more.
  void appearWith(VTPersonalCenterViewController& centre, const std::string& body) {
    server.reply("/api_v6/user_api.php", "getInfo", body);
    // Counted before the appearance so that the wait below ends on a new request and not on one
    // already in the journal.
    const size_t asked = infoRequests();
    centre.viewWillAppear(false);
    waitFor([&] { return infoRequests() > asked; });
    // The journal shows that the request arrived, not that its reply was handled. The condition is
    // never true, so the main loop runs for the full 200 ms and the reply can reach the table.
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(200));
  }
  // Each comparison adds 0 or 1, so the sum is the number of getInfo requests so far.
  size_t infoRequests() {
    size_t n = 0;
    for (const auto& v : server.journal()) n += v["action"].textOr("") == "getInfo";
    return n;
  }
  // Takes section before row, the reverse of indexPathForRow. The row is scrolled into view first
  // because the table may have no cell for it otherwise; a missing cell gives "<no row>", which no
  // expected detail matches.
  static std::string detail(VTPersonalCenterViewController& c, long section, long row) {
    const auto at = IndexPath::indexPathForRow(row, section);
    c.tableView->scrollToRowAtIndexPath(at, kit::ui::TableViewScrollPosition::None, false);
    auto cell = c.tableView->cellForRowAtIndexPath(at);
    return cell ? cell->detailTextLabel()->text() : "<no row>";
  }
  // The row must be on screen to be tapped, hence the scroll without animation. The result tells
  // whether the driver could tap it.
  bool tapRow(VTPersonalCenterViewController& c, long section, long row) {
    const auto at = IndexPath::indexPathForRow(row, section);
    c.tableView->scrollToRowAtIndexPath(at, kit::ui::TableViewScrollPosition::None, false);
    return driver.tapRow(c.tableView.get(), at);
  }
  static long rows(VTPersonalCenterViewController& c, long section) { return c.tableView->numberOfRowsInSection(section); }
};

// All cases run on one screen, so rows must also disappear again: the member's two rows are gone
// when the next profile has org_id "-1".
TEST_F(VTPersonalCenterViewControllerTest, TheProfileDecidesTheOrganisationCourseAndTeacherRows) {
  struct Case {
    const char *orgId, *isAuth, *isPay;
    long first, courses;
  } cases[] = {
      {"0", "1", "0", 0, 0},   // no organisation, not paying: nothing above the orders
      {"5", "2", "0", 2, 0},   // a member: both rows, the organisation's name as detail
      {"-1", "2", "0", 0, 0},  // non-zero but not positive: empty whatever is_auth says
      {"0", "2", "0", 2, 0},   // refused certification without organisation
      {"0", "0", "1", 1, 2},   // paying user: teacher row and the course section
  };
  VTTools::setSingletonObject(kit::Value("10086"), keys::VTUID);
  auto centre = showCentre();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.orgId) + "/" + c.isAuth + "/" + c.isPay);
    appearWith(*centre, profile(c.orgId, c.isAuth, c.isPay));
    EXPECT_EQ(rows(*centre, 0), c.first);
    EXPECT_EQ(rows(*centre, 1), c.courses);
    // The fourth section is the same for every profile.
    EXPECT_EQ(rows(*centre, 3), 4);
  }
  // The loop ends on the paying user, so the member's profile is loaded again before its details
  // are read.
  appearWith(*centre, profile("5", "2", "0"));
  EXPECT_EQ(detail(*centre, 0, 1), "演示教育");
  // The detail texts come from the fixed profile fields: cnum "3" gives "3张", and remerber "60"
  // with is_remerber "1" gives "提前1小时".
  EXPECT_EQ(detail(*centre, 3, 2), "3张");
  EXPECT_EQ(detail(*centre, 4, 2), "提前1小时");
  // Taken before the tap. The row accepts the tap, so an unchanged stack depth is what shows that
  // no screen was pushed.
  const size_t depth = nav->viewControllers().size();
  ASSERT_TRUE(tapRow(*centre, 0, 1));
  driver.finishAnimations();
  EXPECT_EQ(nav->viewControllers().size(), depth) << "a member of a refused organisation gets nothing";
  EXPECT_EQ(centre->nameLabel->text(), "小明");
  // The fallback "?" separates a missing key from a stored empty string, which matters for the
  // avatar, whose stored value is empty.
  EXPECT_EQ(kit::UserDefaults::standard().string("ORG_AUTH").value_or("?"), "2");
  EXPECT_EQ(kit::UserDefaults::standard().string("NICKNAME").value_or("?"), "小明");
  EXPECT_EQ(kit::UserDefaults::standard().string("AVATAR").value_or("?"), "");
}

// Moves the count from 0 to 3 and back to 0 on one screen, so the badge must be hidden again as
// well as shown.
TEST_F(VTPersonalCenterViewControllerTest, TheUnpaidBadgeFollowsEachAppearanceAndARefusalChangesNothing) {
  VTTools::setSingletonObject(kit::Value("10086"), keys::VTUID);
  auto centre = showCentre();
  // Reads the badge of the second row in the orders section as a user would see it. Anything other
  // than a visible badge, a missing cell included, reads as "hidden".
  auto badge = [&] {
    const auto at = IndexPath::indexPathForRow(1, 2);
    centre->tableView->scrollToRowAtIndexPath(at, kit::ui::TableViewScrollPosition::None, false);
    auto cell = std::dynamic_pointer_cast<VTPersonOrderStateTableViewCell>(centre->tableView->cellForRowAtIndexPath(at));
    return cell && !cell->badge->hidden ? cell->badge->text() : std::string("hidden");
  };
  appearWith(*centre, profile("0", "0", "0", kit::Value(0), ""));
  EXPECT_EQ(badge(), "hidden");
  EXPECT_EQ(centre->nameLabel->text(), "13800000000") << "an empty nickname gives the mobile number";
  appearWith(*centre, profile("0", "0", "0", kit::Value(3)));
  EXPECT_EQ(badge(), "3");
  appearWith(*centre, profile("0", "0", "0", kit::Value(0)));
  EXPECT_EQ(badge(), "hidden");

  // Sets up a state that can be recognised: badge 3, two rows in the first section and a nickname.
  // The refusal that follows has empty data and no alert_order, so these values can only come from
  // this reply.
  appearWith(*centre, profile("5", "1", "1", kit::Value(3)));
  appearWith(*centre, R"({"code":"0","msg":"用户不存在","data":{}})");
  EXPECT_EQ(badge(), "3");
  EXPECT_EQ(rows(*centre, 0), 2) << "a refused load keeps the profile";
  EXPECT_EQ(kit::UserDefaults::standard().string("NICKNAME").value_or("?"), "小明");
}

TEST_F(VTPersonalCenterViewControllerTest, LoggedOutTheEntriesThatNeedAUserOpenTheGateAndTheLiveViewOpens) {
  std::vector<std::string> gated;
  // Replaces the login screen with an empty controller and records the tag of each request for it.
  // The lambda holds a reference to the local list, so it must not outlive this test.
  LoginGate::setFactory([&](const std::string& tag, kit::ui::ViewController&) {
    gated.push_back(tag);
    return std::make_shared<kit::ui::ViewController>();
  });
  auto centre = showCentre();
  EXPECT_EQ(centre->nameLabel->text(), VTPersonalCenterViewController::kLoggedOutName);
  EXPECT_EQ(rows(*centre, 0), 0);
  EXPECT_EQ(centre->phoneNumStr, "111");
  EXPECT_EQ(infoRequests(), 0u) << "nothing is asked for nobody";

  ASSERT_TRUE(tapRow(*centre, 3, 0));  // 我的余额
  driver.finishAnimations();
  EXPECT_EQ(gated, std::vector<std::string>{"UserCenter"});
  // The presented gate is closed before the next tap, which has to reach the table beneath it.
  if (auto* presented = centre->presentedViewController()) presented->dismissViewControllerAnimated(false);
  driver.finishAnimations();
  // This entry needs no user: it pushes its screen directly, and the list of gate requests stays
  // at one.
  ASSERT_TRUE(tapRow(*centre, 4, 1));  // 陪读
  driver.finishAnimations();
  // The cast gives null when the top screen is of another type, so the check covers both the push
  // and the kind of screen.
  auto* top = dynamic_cast<neighbours::StandInPushedScreen*>(nav->topViewController());
  ASSERT_NE(top, nullptr) << tree();
  EXPECT_EQ(top->titleStr(), "在线陪读");
  EXPECT_EQ(gated.size(), 1u);
  // Takes the factory away before the list it refers to goes out of scope.
  LoginGate::setFactory(nullptr);
}

// Pulling down by 40 makes the header 40 taller and 40 wider. Half of the extra width goes to each
// side, so on a screen 320 wide its frame is x -20, y -40, width 360 and height 180.8.
TEST_F(VTPersonalCenterViewControllerTest, PullingTheListDownStretchesTheHeaderAroundItsCentre) {
  auto centre = showCentre();
  const double W = kit::ui::Screen::main().width();
  centre->tableView->setContentOffset({0, -40}, false);
  const auto f = centre->backgroundView->frame();
  EXPECT_DOUBLE_EQ(f.minX(), -20);
  EXPECT_DOUBLE_EQ(f.minY(), -40);
  EXPECT_DOUBLE_EQ(f.width(), W + 40);
  EXPECT_DOUBLE_EQ(f.height(), 0.44 * W + 40);
  // The button follows the stretched header and keeps its lower edge 5 above the header's bottom.
  EXPECT_DOUBLE_EQ(centre->certificationButton->frame().maxY(), f.maxY() - 5);
  centre->tableView->setContentOffset({0, 30}, false);
  // Scrolling up shrinks the header area instead: with a width of 320, 140.8 less 30 leaves 110.8.
  EXPECT_DOUBLE_EQ(centre->selfBtn->frame().height(), 0.44 * W - 30);
}

// Calls the text function directly, without a screen. A lead time it has no wording for, such as
// "30", gives an empty text, and a switch value of 0 gives the closed text whatever the minutes
// are.
TEST(PersonalCentreReminderText, LeadTimesAndTheSwitch) {
  struct Case {
    const char* minutes;
    int64_t on;
    const char* text;
  } cases[] = {{"10080", 1, "提前一周"}, {"15", 1, "提前15分钟"}, {"0", 1, "开始时提醒"},
               {"30", 1, ""},            {"30", 0, "陪读提醒已关闭"}, {"60", 0, "陪读提醒已关闭"}};
  for (const auto& c : cases)
    EXPECT_EQ(VTPersonalCenterViewController::getRemindTime(c.minutes, c.on), c.text) << c.minutes << "/" << c.on;
}

}  // namespace
}  // namespace app
