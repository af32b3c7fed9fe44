// The launch: the API base switch, first and later launches with the guide
// pages, the registration of the outside services, the version check, and the
// application's life cycle, against the API stand-in on loopback.
#include <gtest/gtest.h>

#include "app/foundation/GuidePages.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/VTCustomLabel.h"
#include "app/foundation/tests/StartupSupport.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ProgressOverlay.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"

namespace app {
namespace {

using testing::StartupServer;

class LaunchTest : public testing::StartupTest {};

// Each case is a whole launch. Until the switch page has answered, failed or timed out, the
// built-in base stays in use and no API call goes out; only an answer with code 1 and a base on an
// allowed host changes it. The version check that follows shows by its path which base was taken.
TEST_F(LaunchTest, SwitchPageDecidesTheBaseBeforeAnyApiCall) {
  int refusedKeep = -1;
  // The port is bound, but connections to it are refused. Keeping the descriptor open until the
  // end of the test stops another process from taking the port meanwhile.
  const int refusedPort = kit::net::testing::boundPort(&refusedKeep);
  struct Case {
    std::string name;
    std::string switchUrl;
    bool switched;       // the base becomes the stand-in's "alt/" folder
    bool needsTimeout;   // the answer never comes; the 20 s deadline decides
  } cases[] = {
      {"code 1 with a base of ours", server().root() + "switch/base/weburl.html", true, false},
      {"code 1 with a .com base", server().root() + "switch/com/weburl.html", false, false},
      {"code 1 with a foreign host", server().root() + "switch/foreign/weburl.html", false, false},
      {"another code", server().root() + "switch/code0/weburl.html", false, false},
      {"not JSON", server().root() + "switch/notjson/weburl.html", false, false},
      {"refused", "http://127.0.0.1:" + std::to_string(refusedPort) + "/weburl.html", false, false},
      {"time-out", server().root() + "switch/slow/weburl.html", false, true},
  };
  // The four seconds are real time, while the deadline runs on the test's clock. Moving that clock
  // ends the wait long before the delayed answer arrives.
  server().rules({kit::Value::object({{"path", "/switch/slow/weburl.html"}, {"mode", "delay"}, {"delay_ms", 4000}})});
  // Without this the guide would hold back the version check that the end of each case waits for.
  // The note is in storage, so it outlasts the quit() between the cases.
  guideSeen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useSettings(kit::Value::object({{"switch_url", c.switchUrl}}));
    const size_t mark = server().mark();
    launch();
    // The launch returned at once, with a plain screen in a visible window.
    EXPECT_TRUE(delegate->window->isKeyWindow());
    EXPECT_EQ(mainScreen(), nullptr);
    // Until the switch has decided, the built-in base is the one set.
    EXPECT_EQ(Singleton::shareSingleton().requestHttpURL, server().root());
    if (c.needsTimeout) {
      // One turn of the loop lets the work queued by the launch run before the clock jumps to the
      // deadline.
      kit::RunLoop::main().runOnce();
      clock.advance(ApiBaseSwitch::kSwitchTimeout);
    }
    waitForBase();
    const std::string expected = c.switched ? server().root() + "alt/" : server().root();
    EXPECT_EQ(Singleton::shareSingleton().requestHttpURL, expected);
    // The empty action matches any request on this path, and the mark leaves out those of the
    // earlier cases.
    EXPECT_TRUE(server().requests("/api_v6/common_api.php", "", mark).empty()) << "an API call before the base";
    EXPECT_FALSE(delegate->isLaunched());  // the pause
    clock.advance(AppDelegate::kPauseAfterSwitch);
    ASSERT_NE(mainScreen(), nullptr);
    const std::string versionPath = c.switched ? "/alt/api_v6/common_api.php" : "/api_v6/common_api.php";
    waitFor([&] { return !server().requests(versionPath, "get_newest_version", mark).empty(); }, "the version check");
    // launch() moves the stage's context into the delegate, so the next case can launch only after
    // quit() has made a new one.
    quit();
  }
  close(refusedKeep);
}

// One rule for every address the application loads: the base switch, pushed
// pages and the web screens answer alike.
TEST_F(LaunchTest, OnlyHttpUrlsOnOurHostsAreAllowed) {
  useSettings(kit::Value::object({{"request_base", "https://api.vt.example/"},
                                  {"allowed_hosts", kit::Value::array({"127.0.0.1", "Static.VT.example"})}}));
  Singleton::shareSingleton().requestHttpURL = "http://api2.vt.example/";  // a base the switch chose
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://api.vt.example/h5_v6/a.html", true},   // the built-in base's host
      {"http://127.0.0.1:8080/alt/", true},
      {"http://static.vt.example/x", true},            // the list ignores case
      {"HTTP://STATIC.VT.EXAMPLE/x", true},
      {"ftp://127.0.0.1/", false},
      {"javascript:alert(1)", false},
      {"http://127.0.0.1@evil.example/", false},       // a user part naming our host
      {"http://user@127.0.0.1/", false},               // a user part on our host: the web screens let it by
      {"http://api2.vt.example/h5_v6/a.html", true},   // the base in use
      {"http://evil.example/?127.0.0.1", false},
      {"http://api.vt.example.evil.example/", false},
      {"//127.0.0.1/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApiBaseSwitch::isAllowedUrl(c.url), c.allowed) << c.url;
    // The web screens' check runs over the same table, so the two cannot drift apart unnoticed.
    EXPECT_EQ(VTCommonWebViewController::isAllowedPage(c.url), c.allowed) << c.url;
  }
}

TEST_F(LaunchTest, FirstLaunchShowsTheGuideAndRunsTheHeldBackStepsOnceWhenLeft) {
  const size_t mark = server().mark();
  launchToTabs();
  // The note that the guide was seen is already stored while the guide is still up; leaving it is
  // not what writes it.
  EXPECT_EQ(VTTools::oobjectForkey(keys::SaveVersion), kit::Value("leadIdentifier"));
  EXPECT_TRUE(kit::ui::Application::shared().statusBarHidden());
  ASSERT_NE(delegate->scrollView, nullptr);
  EXPECT_TRUE(delegate->scrollView->isDescendantOfView(mainScreen()->view().get()));
  // Push and the Weibo registration are held back for as long as the guide shows.
  EXPECT_FALSE(kit::services::PushService::shared().started());
  EXPECT_EQ(kit::services::WeiboSDK::shared().log.count("registerApp"), 0u);

  ASSERT_TRUE(driver.tapText("跳过")) << tree();
  auto guide = delegate->scrollView;
  // The delegate lets go of the guide as soon as the tap is handled, although its view is still
  // zooming away on the screen.
  EXPECT_EQ(guide, nullptr);  // leaving
  EXPECT_EQ(kit::services::WeiboSDK::shared().log.count("registerApp"), 0u);  // not before the zoom ends
  // A second on the clock ends the zoom. Only then do the status bar return, the guide's view
  // leave the tree and the held-back steps run.
  clock.advance(std::chrono::seconds(1));
  EXPECT_FALSE(kit::ui::Application::shared().statusBarHidden());
  EXPECT_TRUE(driver.findAll<VTCustomView>(mainScreen()->view().get()).empty());
  EXPECT_TRUE(kit::services::PushService::shared().started());
  EXPECT_EQ(kit::services::WeiboSDK::shared().log.count("registerApp"), 1u);
  waitFor([&] { return !server().requests("/api_v6/common_api.php", "get_newest_version", mark).empty(); },
          "the version check");

  // The next launch goes straight to the tabs.
  quit();
  launchToTabs();
  EXPECT_EQ(delegate->scrollView, nullptr);
  EXPECT_TRUE(kit::services::PushService::shared().started());
}

// Since the guide is noted as seen when it comes up, an early quit does not bring it back. The
// next launch must then run the held-back steps itself, or push would never start for this user.
TEST_F(LaunchTest, GuideInterruptedByQuittingIsNotShownAgain) {
  launchToTabs();
  ASSERT_NE(delegate->scrollView, nullptr);
  quit();  // the process ends during the guide
  launchToTabs();
  EXPECT_EQ(delegate->scrollView, nullptr);
  EXPECT_TRUE(kit::services::PushService::shared().started());
}

TEST_F(LaunchTest, SkipButtonHidesOnTheLastPageAndTheLastPageLeavesToo) {
  launchToTabs();
  // Holding the guide here keeps it alive after the delegate has dropped it, so that its superview
  // can still be asked for at the end.
  auto guide = delegate->scrollView;
  ASSERT_NE(guide, nullptr);
  const double W = kit::ui::Screen::main().width();
  // Pages count from 0, so 3 is the last. Going back to 2 and on to 3 again checks that the button
  // returns and hides anew.
  struct Step {
    int page;
    double alpha;
  } steps[] = {{1, 1}, {3, 0}, {2, 1}, {3, 0}};
  for (const auto& s : steps) {
    guide->setContentOffset({s.page * W, 0});
    // Setting the offset by code does not end a scroll the way a finger does, so the delegate call
    // is made by hand.
    delegate->scrollViewDidEndDecelerating(guide.get());
    driver.finishAnimations();
    EXPECT_EQ(delegate->skipBtn->alpha, s.alpha) << "page " << s.page;
  }
  ASSERT_NE(guide->experienceButton, nullptr);
  EXPECT_EQ(guide->experienceButton->currentTitle(), "立即体验");
  guide->gotoMainTabbarControll();
  // The second call comes before the zoom has ended. Without a guard the held-back steps would run
  // twice, and the registration count below would be 2.
  guide->gotoMainTabbarControll();  // a second tap while leaving does nothing more
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(kit::services::WeiboSDK::shared().log.count("registerApp"), 1u);
  EXPECT_EQ(guide->superview(), nullptr);
}

// The guide is built directly, without a launch. The short screen gets pictures of its own, but
// its heights are scaled as if it were 568 points high.
TEST_F(LaunchTest, GuideOnA480PointScreenUsesItsPicturesAnd568Heights) {
  // The size must be set first, since the guide takes its frame from the screen's bounds.
  kit::ui::Screen::main().setSize(kit::ui::Screen::kSize320x480);
  VTCustomView guide(kit::ui::Screen::main().bounds());
  guide.initWithLeadView();
  EXPECT_EQ(VTCustomView::pageImageName(0, 480), "lead0_4s");
  EXPECT_EQ(VTCustomView::pageImageName(3, 667), "lead3");
  ASSERT_NE(guide.experienceButton, nullptr);
  const auto f = guide.experienceButton->frame();
  // The button's top is 568 / 1334 x 130, about 55.4 points, above the bottom edge; scaling by the
  // real 480 would give about 46.8.
  EXPECT_NEAR(480 - f.origin.y, 568.0 / 1334 * 130, 1e-9);
  EXPECT_NEAR(f.size.width, 320.0 / 750 * 222, 1e-9);
  EXPECT_EQ(guide.experienceButton->titleLabel()->font.size, 14);
  // Four pages of 320 side by side make 1280, while the height stays the real 480 so that nothing
  // scrolls up or down.
  EXPECT_EQ(guide.contentSize(), kit::ui::Size(4 * 320, 480));
}

// A desktop has no WeChat app: the settings say so, and the login and linking
// screens then leave its control out.
TEST_F(LaunchTest, TheSettingsSayWhetherTheWechatAppIsThere) {
  guideSeen();
  // The overlay has to be loaded before the launch, which is when the application reads the
  // services' settings.
  setSetting("services", "wechat", kit::Value::object({{"app_id", testing::kWechatId}, {"installed", false}}));
  launchToTabs();
  EXPECT_FALSE(kit::services::WXApi::shared().isWXAppInstalled());
}

TEST_F(LaunchTest, LaterLaunchRegistersTheServicesInOrder) {
  guideSeen();
  // Cleared first, so that finding it true later can only be the work of this launch.
  kit::ui::Application::shared().registeredForRemoteNotifications = false;
  launchToTabs();
  using namespace kit::services;
  // The whole list is compared, so a missing, extra or swapped call fails the test. The flag below
  // shows that enableDebugMode was called to turn debugging off.
  EXPECT_EQ(WeiboSDK::shared().log.names(), (std::vector<std::string>{"enableDebugMode", "registerApp"}));
  EXPECT_FALSE(WeiboSDK::shared().debugMode);
  EXPECT_EQ(WeiboSDK::shared().registeredAppKey, testing::kWeiboKey);
  // The kit's own key goes in before those of the single channels.
  EXPECT_EQ(SocialShare::shared().log.names(),
            (std::vector<std::string>{"hideNotInstalledPlatforms", "setAppKey", "setWXAppId", "openNewSinaSSO",
                                      "setQQWithAppId"}));
  EXPECT_FALSE(SocialShare::shared().hidesNotInstalled);
  EXPECT_EQ(WXApi::shared().registeredAppId, testing::kWechatId);
  // The number is kept here because it is looked up again after termination, when it must no
  // longer lead to a client.
  const int handle = liveview::ZUDezuVivozu::sharedInstance().nVPHandle_;
  EXPECT_NE(VPSdk::LookupHandle(handle), nullptr);
  EXPECT_EQ(PushService::shared().appId, "pushid");
  // The registration for remote notifications is seen only after a turn of the main loop.
  kit::RunLoop::main().runOnce();
  EXPECT_TRUE(kit::ui::Application::shared().registeredForRemoteNotifications);

  // Termination lets the platform handle go and tells the reporter.
  int terminations = 0;
  auto token = kit::NotificationCenter::defaultCenter().observe(AppDelegate::kWillTerminateNotification,
                                                                [&](const kit::Notification&) { ++terminations; });
  delegate->applicationWillTerminate(&kit::ui::Application::shared());
  EXPECT_EQ(VPSdk::LookupHandle(handle), nullptr);
  EXPECT_EQ(terminations, 1);
}

TEST_F(LaunchTest, ReporterRecordsTheStartAndTheLoginOneSecondAfterRegistration) {
  guideSeen();
  // The login event takes its uid from this stored user, and the start event its position from the
  // two texts below.
  VTTools::setSingletonObject(kit::Value("7"), keys::VTUID);
  VTTools::setSingletonObject(kit::Value("31.200000"), keys::latitude);
  VTTools::setSingletonObject(kit::Value("121.500000"), keys::longitude);
  // Consent from an earlier launch, so the stored position stays.
  kit::device::LocationSource::shared().setAuthorization(kit::device::AuthorizationStatus::AuthorizedWhenInUse);
  launchToTabs();
  auto reporter = reporter::TRReporter::sharedInstance();
  // Nothing may be recorded yet: the reporter's events wait for kReporterDelay on the clock.
  EXPECT_EQ(reporter->pendingEvents().count(reporter::TRReporter::kClientStart), 0u);
  clock.advance(AppDelegate::kReporterDelay);
  auto events = reporter->pendingEvents();
  ASSERT_EQ(events[reporter::TRReporter::kClientStart].size(), 1u);
  const auto& start = events[reporter::TRReporter::kClientStart][0];
  // The position is reported as the very text that was stored, trailing zeros included.
  EXPECT_EQ(start["lon"].textOr(""), "121.500000");
  EXPECT_EQ(start["lat"].textOr(""), "31.200000");
  ASSERT_EQ(events[reporter::TRReporter::kLogin].size(), 1u);
  EXPECT_EQ(events[reporter::TRReporter::kLogin][0]["uid"].textOr(""), "7");
}

TEST_F(LaunchTest, BecomingActiveClearsTheBadgeAndResetsItOnTheServerOnlyForAUser) {
  guideSeen();
  launchToTabs();
  auto& app = kit::ui::Application::shared();
  for (const char* uid : {"", "42"}) {
    SCOPED_TRACE(uid);
    VTTools::setSingletonObject(kit::Value(uid), keys::VTUID);
    // Set anew for each user, as the first round has already brought the badge to 0.
    app.applicationIconBadgeNumber = 7;
    const size_t mark = server().mark();
    delegate->applicationDidBecomeActive(&app);
    EXPECT_EQ(app.applicationIconBadgeNumber, 0);
    if (*uid) {
      // A request that should come can be waited for. One that should not come leaves nothing to
      // wait for, so the other branch sends a probe and looks once that has been answered.
      waitFor([&] { return !server().requests("/api_v6/user_api.php", "reset_badge", mark).empty(); }, "reset_badge");
    } else {
      settleReplies();
    }
    auto resets = server().requests("/api_v6/user_api.php", "reset_badge", mark);
    if (*uid) {
      ASSERT_EQ(resets.size(), 1u);
      EXPECT_EQ(resets[0]["form"]["uid"].textOr(""), "42");
    } else {
      EXPECT_TRUE(resets.empty());
    }
  }
}

// The activation arrives while the base is still undecided. The badge on the device goes to 0 at
// once, but the request to the server is kept until the switch has ended, so it reaches the "alt/"
// base and never the built-in one.
TEST_F(LaunchTest, ActivationDuringTheSwitchResetsTheBadgeOnTheChosenBase) {
  guideSeen();
  VTTools::setSingletonObject(kit::Value("42"), keys::VTUID);
  useSettings(kit::Value::object({{"switch_url", server().root() + "switch/base/weburl.html"}}));
  const size_t mark = server().mark();
  launch();
  delegate->applicationDidBecomeActive(&kit::ui::Application::shared());
  EXPECT_EQ(kit::ui::Application::shared().applicationIconBadgeNumber, 0);
  waitForBase();
  waitFor([&] { return !server().requests("/alt/api_v6/user_api.php", "reset_badge", mark).empty(); },
          "reset_badge on the chosen base");
  EXPECT_TRUE(server().requests("/api_v6/user_api.php", "", mark).empty());
}

TEST_F(LaunchTest, BackgroundFetchResumesThePushService) {
  guideSeen();
  launchToTabs();
  std::optional<BackgroundFetchResult> result;
  delegate->performFetchWithCompletionHandler(&kit::ui::Application::shared(),
                                              [&](BackgroundFetchResult r) { result = r; });
  // Read straight after the call, so the handler must have run before it returned; an unset result
  // would fail here too.
  EXPECT_EQ(result, BackgroundFetchResult::NewData);
  EXPECT_EQ(kit::services::PushService::shared().log.count("resume"), 1u);
}

TEST_F(LaunchTest, ReachabilityIsKeptAndALossIsShownOncePerLoss) {
  guideSeen();
  launchToTabs();
  using S = kit::net::ReachabilityStatus;
  // The tips column is a running total: Wi-Fi gives 0, the first loss 1, mobile data leaves it at
  // 1, and the second loss makes 2.
  struct Step {
    S status;
    const char* stored;
    size_t tips;
  } steps[] = {{S::ReachableViaWiFi, "ReachableViaWiFi", 0},
               {S::NotReachable, "NotReachable", 1},
               {S::ReachableViaWWAN, "ReachableViaWWAN", 1},
               {S::NotReachable, "NotReachable", 2}};
  size_t tips = 0;
  for (const auto& s : steps) {
    monitor->setStatus(s.status);
    // The new status takes effect in a turn of the main loop.
    kit::RunLoop::main().runOnce();
    EXPECT_EQ(kit::UserDefaults::standard().string(keys::isNetwork), s.stored);
    for (auto& o : kit::ui::ProgressOverlay::overlaysOn(delegate->window.get()))
      if (o->labelText == AppDelegate::kNetworkLostTip) ++tips, o->removeFromSuperview();
    EXPECT_EQ(tips, s.tips);
  }
}

// ---- Version check

class VersionCheckTest : public testing::StartupTest {
 protected:
  // A later launch whose version check gets this reply; the reply is handled on return.
  void launchWithVersionReply(const std::string& body) {
    // The rule must be in place before the launch, which sends the check by itself.
    server().rules({StartupServer::answer("/api_v6/common_api.php", "get_newest_version", body)});
    guideSeen();
    const size_t mark = server().mark();
    launchToTabs();
    waitFor([&] { return !server().requests("/api_v6/common_api.php", "get_newest_version", mark).empty(); },
            "the version check");
    // The journal shows only that the request arrived. The reply is handled later, so the prompt
    // is waited for as well; a body that offers no update would therefore make this wait fail.
    waitFor([&] { return delegate->updateBackgroundView != nullptr; }, "the update prompt");
    auto sent = server().requests("/api_v6/common_api.php", "get_newest_version", mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["form"]["system_id"].textOr(""), "1");
    EXPECT_EQ(sent[0]["form"]["version"].textOr(""), "6.0.0");
  }
  // Gives an empty list when no prompt has been made, so it can be called in either case.
  std::vector<std::string> buttonTitles() {
    std::vector<std::string> titles;
    if (!delegate->updateAlertView) return titles;
    for (auto& b : driver.findAll<kit::ui::Button>(delegate->updateAlertView.get())) titles.push_back(b->currentTitle());
    return titles;
  }
};

// Needs no launch, as the choice depends on the reply alone. With code 1, an update of 1 forces
// and 2 offers, and both fields are read as text or number. Another or absent update value gives
// no prompt, and neither does a code of 0, even with update 1.
TEST(VersionReply, UpdateValueChoosesThePrompt) {
  using P = AppDelegate::UpdatePrompt;
  struct Case {
    const char* body;
    P prompt;
  } cases[] = {
      {R"({"code":"1","update":2,"data":{"version":"6.1.0","desc":"a"}})", P::MayUpdate},
      {R"({"code":"1","update":1,"data":{"version":"6.1.0","desc":"a"}})", P::MustUpdate},
      {R"({"code":"1","update":"1","data":{}})", P::MustUpdate},
      {R"({"code":1,"update":2,"data":{}})", P::MayUpdate},
      {R"({"code":"1","update":0,"data":{"version":"6.1.0","desc":"a"}})", P::None},
      {R"({"code":"1","update":3,"data":{}})", P::None},
      {R"({"code":"1","data":{"version":"6.1.0","desc":"a"}})", P::None},
      {R"({"code":"0","update":1,"data":{}})", P::None},
  };
  for (const auto& c : cases) {
    auto reply = kit::Value::parseJson(c.body);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(AppDelegate::updatePromptFor(reply.value()), c.prompt) << c.body;
  }
  // No reply at all, as after a failed request, counts as no update.
  EXPECT_EQ(AppDelegate::updatePromptFor(std::nullopt), P::None);
}

TEST_F(VersionCheckTest, MayUpdateOffersCancelAndCancelCloses) {
  launchWithVersionReply(R"({"code":"1","update":2,"data":{"version":"6.1.0","desc":"a"}})");
  EXPECT_EQ(buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
  ASSERT_TRUE(driver.tapText("取消"));
  clock.advance(std::chrono::milliseconds(100));
  // The delegate still holds the view after closing it, so the missing superview is the sign that
  // the prompt is gone.
  EXPECT_EQ(delegate->updateBackgroundView->superview(), nullptr);
  EXPECT_TRUE(kit::ui::Application::shared().attemptedURLs().empty());
}

// The description is split at its commas into three notes: a short one, a long one and a short
// one. Each label starts where the one above ends, so the long note's wrapping pushes down
// everything below it.
TEST_F(VersionCheckTest, NotesStackByTheirWrappedHeightsAndButtonsFollow) {
  launchWithVersionReply(
      R"({"code":"1","update":2,"data":{"version":"6.1.0","desc":"新增课程预订提醒,优化直播画面加载速度并修复了若干已知的问题,修复"}})");
  ASSERT_NE(delegate->updateAlertView, nullptr);
  EXPECT_NE(driver.findByText("更新至6.1.0", delegate->updateAlertView.get()), nullptr);
  auto notes = driver.findAll<VTCustomLabel>(delegate->updateAlertView.get());
  std::vector<std::shared_ptr<VTCustomLabel>> items;
  for (auto& l : notes)
    if (l->text().rfind("· ", 0) == 0) items.push_back(l);
  ASSERT_EQ(items.size(), 3u);
  // On a 375-point screen the prompt is 247 wide, which leaves 223 for a note after the 24 points
  // of margin.
  const double w = 375.0 / 750 * 494;
  double y = 72;
  for (auto& item : items) {
    EXPECT_DOUBLE_EQ(item->frame().origin.y, y);
    EXPECT_DOUBLE_EQ(item->frame().size.width, w - 24);
    y += item->frame().size.height;
  }
  EXPECT_GT(items[1]->frame().size.height, items[0]->frame().size.height);  // the long note wraps
  std::shared_ptr<kit::ui::Button> sure;
  for (auto& b : driver.findAll<kit::ui::Button>(delegate->updateAlertView.get()))
    if (b->currentTitle() == "确定") sure = b;
  ASSERT_NE(sure, nullptr);
  // The buttons start 12.6 points under the last note and are the end of the prompt, which closes
  // 45 points further down.
  EXPECT_DOUBLE_EQ(sure->frame().origin.y, y + 12 + 0.6);
  EXPECT_DOUBLE_EQ(delegate->updateAlertView->frame().size.height, y + 12 + 0.6 + 45);

  // "确定" closes the prompt and opens the store page.
  kit::ui::Application::shared().setInstalledSchemes({"https"});
  ASSERT_TRUE(driver.tap(sure));
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(delegate->updateBackgroundView->superview(), nullptr);
  EXPECT_EQ(kit::ui::Application::shared().openedURLs().size(), 1u);
}

TEST_F(VersionCheckTest, EmptyNotesGiveOneBulletLine) {
  // The launch's own check offers nothing, so the prompt below is the only one.
  server().rules({StartupServer::answer("/api_v6/common_api.php", "get_newest_version", R"({"code":"1","update":0})")});
  guideSeen();
  const size_t mark = server().mark();
  launchToTabs();
  waitFor([&] { return !server().requests("/api_v6/common_api.php", "get_newest_version", mark).empty(); },
          "the version check");
  // An answer of update 0 changes nothing that could be waited for, so the loop just runs for 200
  // ms of real time. A reply handled later could otherwise mix with the prompt made by hand below.
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(200));  // its reply handled
  ASSERT_EQ(delegate->updateAlertView, nullptr);
  delegate->initAppUpdateNewVersionAlertViewWithData(
      kit::Value::parseJson(R"({"code":"1","update":1,"data":{"version":"7","desc":""}})").value());
  ASSERT_NE(delegate->updateAlertView, nullptr);
  // An empty description still counts as one note, so its line shows the bullet with nothing after
  // it.
  EXPECT_NE(driver.findByText("· ", delegate->updateAlertView.get()), nullptr);
  ASSERT_TRUE(driver.tapText("确定"));
}

}  // namespace
}  // namespace app
