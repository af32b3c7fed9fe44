// Push payloads and remote notifications routed by their action to a tab and a
// screen; the device token; location permission and positions kept in the
// user defaults.
#include <gtest/gtest.h>

#include "app/foundation/tests/StartupSupport.h"
#include "app/foundation/PushScreens.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/neighbours/ScreenStandIns.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

using namespace neighbours;

// Drives push messages from their arrival to the screen they open. A payload from the push service
// raises an alert and is routed once its view button is tapped, while a remote notification handed
// to the application delegate is routed at once. Either way the route selects a tab, takes its
// stack back to the root and may push a screen obtained from PushScreens. Route tables describe
// the expected outcome and expectRouted compares it with the tabs. Further fixtures cover a
// notification that arrives before the tabs exist, and the location permission with the position
// kept in the user defaults.
class PushRoutingTest : public testing::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // The guide has to be marked as seen before the launch that leads to the tabs. The observers
    // are added last, so notified holds nothing from the start-up.
    guideSeen();
    launchToTabs();
    driver.finishAnimations();
    for (const char* name : {"ReceivePushNotification", "ReloadUserCenterVC"})
      tokens.push_back(kit::NotificationCenter::defaultCenter().observe(
          name, [this](const kit::Notification& n) { notified.push_back(n.name); }));
  }
  void TearDown() override {
    // The makers in PushScreens are shared by the whole process; one installed by a test would
    // otherwise serve the next.
    PushScreens::shared().reset();
    StartupTest::TearDown();
  }
  kit::ui::NavigationController* tab(size_t i) {
    return dynamic_cast<kit::ui::NavigationController*>(mainScreen()->viewControllers()[i].get());
  }
  kit::ui::ViewController* top() { return tab(mainScreen()->selectedIndex())->topViewController(); }
  // A deep stack on every tab, so that routing has something to pop.
  void deepenStacks() {
    // Each of the four stacks becomes two deep. A routed screen then leaves a depth of 2 only if
    // the stack was popped first; without the pop it would be 3.
    for (size_t i = 0; i < 4; ++i) tab(i)->pushViewController(std::make_shared<StandInPushedScreen>("deep"), false);
  }
  void payload(const std::string& json, bool offline = false) {
    // Each payload gets an identifier of its own, p1, p2 and so on, so none repeats an earlier one
    // within a test.
    kit::services::PushService::shared().deliverPayload("p" + std::to_string(++payloads), json, offline);
  }

  int payloads = 0;
  std::vector<std::string> notified;
  std::vector<kit::ObserverToken> tokens;
};

// One message and its expected outcome, in one of three shapes: a negative tab means nothing
// moves, a tab without a check means the tab's root is showing, and a tab with a check means
// exactly one screen was pushed on the root.
struct Route {
  std::string json;
  long tab;  // -1: nothing happens
  std::function<bool(kit::ui::ViewController*)> isExpectedTop;  // on the tab; nullptr: the tab's root
};

// The stand-in a maker gives until its area installs the real screen: its title
// and the value passed to it.
std::function<bool(kit::ui::ViewController*)> standIn(std::string title, std::string argument = {}) {
  // Title and argument are captured by value because the check runs long after this call has
  // returned. The argument must match exactly, so leaving it out demands a screen that was given
  // no value.
  return [title, argument](kit::ui::ViewController* vc) {
    auto* s = dynamic_cast<StandInPushedScreen*>(vc);
    return s && s->titleStr() == title && s->argument == argument;
  };
}

template <class T>
std::function<bool(kit::ui::ViewController*)> screen(std::function<bool(T&)> check = nullptr) {
  // Without a check the type of the screen alone decides.
  return [check](kit::ui::ViewController* vc) {
    auto* s = dynamic_cast<T*>(vc);
    return s && (!check || check(*s));
  };
}

// The actions that payloads and remote notifications route alike; each test adds those on which
// the two differ. Note that exit_org ends at the root of tab 3, while exit_org_self opens the
// certification screen there.
std::vector<Route> routesBoth() {
  return {
      {R"({"action":"order_detail","oid":"O-9"})", 3,
       standIn("Unpaid order", "O-9")},
      {R"({"action":"video"})", 1, nullptr},
      {R"({"action":"organization_add"})", 3, standIn("Certification")},
      {R"({"action":"exit_org_self"})", 3, standIn("Certification")},
      {R"({"action":"organization_fail"})", 3, standIn("Certification state")},
      {R"({"action":"exit_org"})", 3, nullptr},
      {R"({"action":"class_finish"})", 3,
       standIn("Orders", "1")},
      {R"({"action":"cancel_course_system"})", 3, standIn("My courses")},
      {R"({"action":"something_new"})", -1, nullptr},
  };
}

// Tabs are reached through tabOf because the fixture's own tab() is protected and this is a free
// function. A failed ASSERT ends only this function, so the caller goes on to its next route.
void expectRouted(PushRoutingTest& t, MainViewController& main, const Route& r,
                  const std::function<kit::ui::NavigationController*(size_t)>& tabOf, size_t tabBefore) {
  // Handled first, since -1 cast to size_t would become a huge index. Only the selected tab is
  // compared here.
  if (r.tab < 0) {
    EXPECT_EQ(main.selectedIndex(), tabBefore);
    return;
  }
  EXPECT_EQ(main.selectedIndex(), static_cast<size_t>(r.tab));
  auto* nav = tabOf(r.tab);
  if (r.isExpectedTop) {
    ASSERT_EQ(nav->viewControllers().size(), 2u);  // the deep stack went back to its root first
    EXPECT_TRUE(r.isExpectedTop(nav->topViewController()));
  } else {
    EXPECT_EQ(nav->viewControllers().size(), 1u);
  }
}

TEST_F(PushRoutingTest, AlertViewRoutesEveryActionAfterTheTwoNotifications) {
  auto routes = routesBoth();
  // A special_id travels to the web screen and marks it as coming from "CourseSpecial"; the next
  // route shows that an empty one leaves both fields empty.
  routes.push_back({R"({"action":"activity","url":"http://127.0.0.1/h5_v6/act.html","title":"活动","special_id":"12"})",
                    0, screen<app::VTCommonWebViewController>([](auto& s) {
                      return s.webURL == "http://127.0.0.1/h5_v6/act.html" && s.naviTitleStr == "活动" &&
                             s.specialId == "12" && s.comeFrom == "CourseSpecial";
                    })});
  routes.push_back({R"({"action":"activity","url":"http://127.0.0.1/a.html","title":"活动","special_id":""})", 0,
                    screen<app::VTCommonWebViewController>([](auto& s) { return s.specialId.empty() && s.comeFrom.empty(); })});
  // Same action, but the address is on another host than the local one, so no page opens.
  routes.push_back({R"({"action":"activity","url":"http://elsewhere.example/a.html","title":"x"})", -1, nullptr});
  routes.push_back({R"({"action":"teacher_detail","teacher_id":"T7"})", 2,
                    standIn("Teacher", "T7")});
  for (const auto& r : routes) {
    SCOPED_TRACE(r.json);
    deepenStacks();
    driver.finishAnimations();
    // The selected tab carries over from the previous route, so it is noted afresh each time, as
    // the value that a route doing nothing must leave in place.
    const size_t before = mainScreen()->selectedIndex();
    notified.clear();
    payload(r.json);
    EXPECT_EQ(driver.alertTitle(), "提示");
    ASSERT_TRUE(driver.tapAlertButton("查看"));
    driver.finishAnimations();
    // Both notifications are posted in this order for every payload, including those that route
    // nowhere.
    EXPECT_EQ(notified, (std::vector<std::string>{"ReceivePushNotification", "ReloadUserCenterVC"}));
    expectRouted(*this, *mainScreen(), r, [this](size_t i) { return tab(i); }, before);
    // Back to the bare roots, because the next round pushes its deep screens again.
    for (size_t i = 0; i < 4; ++i) tab(i)->popToRootViewControllerAnimated(false);
  }
}

TEST_F(PushRoutingTest, RemoteNotificationDictionaryRoutesLikeAPayloadButKnowsNoPages) {
  auto routes = routesBoth();
  // These two actions open a screen when they come as a payload; in a remote notification
  // dictionary they do nothing.
  routes.push_back({R"({"action":"activity","url":"http://127.0.0.1/a.html","title":"x"})", -1, nullptr});
  routes.push_back({R"({"action":"teacher_detail","teacher_id":"T7"})", -1, nullptr});
  for (const auto& r : routes) {
    SCOPED_TRACE(r.json);
    deepenStacks();
    driver.finishAnimations();
    const size_t before = mainScreen()->selectedIndex();
    // The action object sits at aps.alert.loc-args, the place where a remote notification carries
    // what a payload has at its top level.
    kit::Value info = kit::Value::object(
        {{"aps", kit::Value::object({{"alert", kit::Value::object({{"loc-args", kit::Value::parseJson(r.json).value()}})}})}});
    // Left empty until the completion handler runs, so a handler that is never called fails the
    // comparison below.
    std::optional<BackgroundFetchResult> result;
    delegate->didReceiveRemoteNotification(&kit::ui::Application::shared(), info,
                                           [&](BackgroundFetchResult f) { result = f; });
    driver.finishAnimations();
    EXPECT_EQ(result, BackgroundFetchResult::NewData);
    EXPECT_TRUE(kit::ui::AlertView::visibleAlerts().empty());  // routed at once, no alert
    expectRouted(*this, *mainScreen(), r, [this](size_t i) { return tab(i); }, before);
    for (size_t i = 0; i < 4; ++i) tab(i)->popToRootViewControllerAnimated(false);
  }
}

TEST_F(PushRoutingTest, RemoteNotificationLinksOpenAPageOrATeacher) {
  // When loc-args is an array, its first entry is a link and the alert's body supplies the value
  // that goes with it. In these cases the body becomes the special id for special.html, the title
  // for news.html and the teacher's id for the https link; the foreign host opens nothing.
  struct Case {
    std::string link, body;
    Route route;
  } cases[] = {
      {"http://127.0.0.1/h5_v6/special.html", "15",
       {"", 0, screen<app::VTCommonWebViewController>([](auto& s) { return s.specialId == "15" && s.comeFrom == "CourseSpecial"; })}},
      {"http://127.0.0.1/h5_v6/news.html", "新闻",
       {"", 0, screen<app::VTCommonWebViewController>([](auto& s) { return s.naviTitleStr == "新闻" && s.specialId.empty(); })}},
      {"https://127.0.0.1/x.html", "T3",
       {"", 2, standIn("Teacher", "T3")}},
      {"http://elsewhere.example/x.html", "15", {"", -1, nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    deepenStacks();
    driver.finishAnimations();
    const size_t before = mainScreen()->selectedIndex();
    kit::Value alert = kit::Value::object({{"loc-args", kit::Value::array({c.link})}, {"body", c.body}});
    // No completion handler is passed here, so routing has to work without one.
    delegate->didReceiveRemoteNotification(&kit::ui::Application::shared(),
                                           kit::Value::object({{"aps", kit::Value::object({{"alert", alert}})}}), nullptr);
    driver.finishAnimations();
    expectRouted(*this, *mainScreen(), c.route, [this](size_t i) { return tab(i); }, before);
    for (size_t i = 0; i < 4; ++i) tab(i)->popToRootViewControllerAnimated(false);
  }
}

TEST_F(PushRoutingTest, ScreensComeFromTheInstalledMakers) {
  class RealTeacher : public StandInPushedScreen {
   public:
    explicit RealTeacher(std::string id) : StandInPushedScreen("real"), teacherId(std::move(id)) {}
    std::string teacherId;
  };
  // Replaces the maker of the teacher screen. The cast below succeeds only if routing asked this
  // maker, and the id shows that teacher_id was passed on to it.
  PushScreens::shared().teacherDetail = [](const std::string& id) { return std::make_shared<RealTeacher>(id); };
  payload(R"({"action":"teacher_detail","teacher_id":"T9"})");
  ASSERT_TRUE(driver.tapAlertButton("查看"));
  driver.finishAnimations();
  auto* teacher = dynamic_cast<RealTeacher*>(top());
  ASSERT_NE(teacher, nullptr);
  EXPECT_EQ(teacher->teacherId, "T9");
}

TEST_F(PushRoutingTest, IgnoreOpensNothingAndOfflinePayloadsShowNothing) {
  auto& app = kit::ui::Application::shared();
  app.applicationIconBadgeNumber = 5;
  // Delivered as offline: no alert appears and the badge keeps its 5. The same action delivered
  // live clears the badge to 0 before any button is tapped.
  payload(R"({"action":"order_detail","oid":"1","content":"订单"})", true);
  EXPECT_TRUE(kit::ui::AlertView::visibleAlerts().empty());
  EXPECT_EQ(app.applicationIconBadgeNumber, 5);

  payload(R"({"action":"order_detail","oid":"1","content":"您有新订单"})");
  EXPECT_EQ(app.applicationIconBadgeNumber, 0);
  EXPECT_EQ(driver.alertMessage(), "您有新订单");
  const size_t selected = mainScreen()->selectedIndex();
  ASSERT_TRUE(driver.tapAlertButton("忽略"));
  // The list was never cleared in this test, so a single pair shows that the offline payload
  // posted nothing, and that ignoring the live one still posts both.
  EXPECT_EQ(notified, (std::vector<std::string>{"ReceivePushNotification", "ReloadUserCenterVC"}));
  EXPECT_EQ(mainScreen()->selectedIndex(), selected);
  // The stacks were not deepened here, so a depth of 1 means no screen was pushed.
  EXPECT_EQ(tab(3)->viewControllers().size(), 1u);
}

TEST_F(PushRoutingTest, APayloadThatIsNotJsonShowsAnEmptyAlertAndRoutesNothing) {
  payload("not json at all");
  // Text that fails to parse still raises the alert, with no message; tapping its view button must
  // then cope with having no action.
  EXPECT_EQ(driver.alertMessage(), "");
  const size_t selected = mainScreen()->selectedIndex();
  ASSERT_TRUE(driver.tapAlertButton("查看"));
  EXPECT_EQ(mainScreen()->selectedIndex(), selected);
}

TEST_F(PushRoutingTest, DeviceTokenIsKeptAsHexTextAndHandedToThePushService) {
  // The length is given explicitly because the token is raw bytes. Nine bytes become 18 lower-case
  // hex digits, and the leading 0a shows that a small byte keeps its zero.
  const std::string bytes("\x0a\xbc\xde\xf0\x12\x34\x56\x78\x9a", 9);
  delegate->didRegisterForRemoteNotificationsWithDeviceToken(&kit::ui::Application::shared(), bytes);
  EXPECT_EQ(kit::services::PushService::shared().deviceToken, "0abcdef0123456789a");
  restart();
  EXPECT_EQ(kit::UserDefaults::standard().string(keys::DeviceToken), "0abcdef0123456789a");
  // A failed registration empties the token held by the push service.
  delegate->didFailToRegisterForRemoteNotificationsWithError(&kit::ui::Application::shared(), "no network");
  EXPECT_EQ(kit::services::PushService::shared().deviceToken, "");
}

// Separate from PushRoutingTest because that fixture is already past the start-up when a test
// begins.
class EarlyPushTest : public testing::StartupTest {};

TEST_F(EarlyPushTest, RemoteNotificationBeforeTheTabsIsRoutedWhenTheyCome) {
  guideSeen();
  launch();
  kit::Value info = kit::Value::object({{"aps", kit::Value::object({{"alert", kit::Value::object(
      {{"loc-args", kit::Value::object({{"action", "order_detail"}, {"oid", "O-1"}})}})}})}});
  // At this point the application has launched but its tabs are not up. The route has to be held
  // until they are, then land on tab 3 with the order's screen.
  delegate->didReceiveRemoteNotification(&kit::ui::Application::shared(), info, nullptr);
  waitForBase();
  // The move to the tabs waits on the test clock, so time is advanced by hand instead of sleeping.
  clock.advance(AppDelegate::kPauseAfterSwitch);
  driver.finishAnimations();
  auto* main = mainScreen();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->selectedIndex(), 3u);
  auto* nav = dynamic_cast<kit::ui::NavigationController*>(main->viewControllers()[3].get());
  EXPECT_TRUE(standIn("Unpaid order", "O-1")(nav->topViewController()));
}

// ---- Location

class LocationTrackingTest : public testing::StartupTest {
 protected:
  // Stops short of launching, so that each test can first set up the location source and the
  // stored values. The observer is in place before the launch and therefore counts start-up
  // notices too.
  void SetUp() override {
    StartupTest::SetUp();
    guideSeen();
    token = kit::NotificationCenter::defaultCenter().observe(
        "ReloadLocationInMainVC", [this](const kit::Notification&) { ++reloads; });
  }
  void turn() {
    // Runs the main loop until it has no pending work, for ten passes at most, so that work which
    // keeps scheduling more cannot hang the test.
    for (int i = 0; i < 10 && kit::RunLoop::main().hasPendingWork(); ++i) kit::RunLoop::main().runOnce();
  }
  std::optional<std::string> stored(const std::string& key) { return kit::UserDefaults::standard().string(key); }
  int reloads = 0;
  kit::ObserverToken token;
};

TEST_F(LocationTrackingTest, ServicesOffClearThePositionWithoutNotice) {
  auto& d = kit::UserDefaults::standard();
  // A position left from an earlier run, which the launch has to clear when location services are
  // off.
  d.setString(keys::latitude, "1.000000");
  d.setString(keys::longitude, "2.000000");
  kit::device::LocationSource::shared().setServicesEnabled(false);
  launchToTabs();
  turn();
  EXPECT_EQ(delegate->locationManager, nullptr);
  EXPECT_FALSE(stored(keys::latitude));
  EXPECT_FALSE(stored(keys::longitude));
  // The flag must be written as false, not merely be absent, hence the separate check that the key
  // exists.
  EXPECT_TRUE(d.contains(keys::locationEnabled));
  EXPECT_FALSE(d.boolean(keys::locationEnabled));
  EXPECT_EQ(reloads, 0);
}

TEST_F(LocationTrackingTest, ConsentStoresPositionsAndWithdrawalClearsThem) {
  auto& source = kit::device::LocationSource::shared();
  source.moveTo(31.2, 121.5);
  launchToTabs();
  turn();
  // Undecided at first (a notice); the first position and the user's consent
  // each give one more, so that the home tab sorts its stores with both.
  EXPECT_EQ(reloads, 3);
  EXPECT_TRUE(kit::UserDefaults::standard().boolean(keys::locationEnabled));
  // Positions are stored as text with six decimals, so 31.2 reads "31.200000".
  EXPECT_EQ(stored(keys::latitude), "31.200000");
  EXPECT_EQ(stored(keys::longitude), "121.500000");
  EXPECT_DOUBLE_EQ(delegate->locationManager->distanceFilter, 500);

  // A degree of latitude is about 111 km, so 0.003 degrees is roughly 333 m, under the 500 m
  // filter, while the later move to 31.21 exceeds it.
  source.moveTo(31.203, 121.5);  // about 330 m: nothing new
  turn();
  EXPECT_EQ(stored(keys::latitude), "31.200000");
  EXPECT_EQ(reloads, 3);
  source.moveTo(31.21, 121.5);  // about 1.1 km: a new position, sorted again
  turn();
  EXPECT_EQ(stored(keys::latitude), "31.210000");
  EXPECT_EQ(reloads, 4);

  // Withdrawing consent clears the position and the flag, and the two changes together give one
  // notice: 4 becomes 5.
  source.setAuthorization(kit::device::AuthorizationStatus::Denied);
  turn();
  EXPECT_FALSE(stored(keys::latitude));
  EXPECT_FALSE(kit::UserDefaults::standard().boolean(keys::locationEnabled));
  EXPECT_EQ(reloads, 5);
  source.setAuthorization(kit::device::AuthorizationStatus::Restricted);
  turn();
  EXPECT_EQ(reloads, 6);  // once per change, even with nothing stored
}

}  // namespace
}  // namespace app
