// The sample flow's screens as a user walks them, against the stand-in
// platform on loopback: the login form to the device list ("ToPreview"), the
// texts of refused logins, the keyboard raising the form once, the device
// list walked down to a channel ("HomeToFun" with the channel's id stored),
// the function list's segues, the option picker's layout, stores and
// notifications, and the alarm screen's rows. Screenshots of each screen go
// to the build folder's screenshots/.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LiveStrings.h"
#include "app/liveview/VSHudPrecess.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "app/samples/AlarmManager.h"
#include "app/samples/AlarmScreen.h"
#include "app/samples/GroupManager.h"
#include "app/samples/PlaybackManager.h"
#include "app/samples/SampleScreens.h"
#include "app/samples/SampleStoryboard.h"
#include "app/samples/ZComBoxView.h"
#include "app/samples/tests/SampleOverlays.h"
#include "app/samples/tests/SamplePlatform.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/render/InputRouter.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/TextMeasurer.h"
#include "kit/ui/Keyboard.h"

namespace app::samples {
namespace {

using namespace std::chrono_literals;
using liveview::LiveStrings;
using liveview::ZUDezuVivozu;
using test::SamplePlatform;

class SampleScreensTest : public kit::render::testing::RenderTest {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-samples-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root_);
    kit::Keychain::resetShared();
    AlarmManager::sharedInstance().reset();
  }
  void TearDown() override {
    stop();
    kit::Keychain::resetShared();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Ends the flow and its platform. The login's waiting overlay belongs to
  // the process-wide overlay keeper: its worker ends and the overlay goes
  // first, or the next flow's tips would be refused while it is held.
  void stop() {
    EXPECT_TRUE(kit::waitForGlobalWork(30s));
    EXPECT_TRUE(until([&] { return overlayGone(); }));
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    EXPECT_TRUE(liveview::LivePlatformQueue::drain(20s));
    platform.reset();
  }
  void start(SamplePlatform::Options options = {}) {
    platform = std::make_unique<SamplePlatform>(options);
    ASSERT_TRUE(platform->started());
    nav = SampleStoryboard::instantiateInitialViewController();
    ASSERT_TRUE(nav);
    window->setRootViewController(nav);
    driver.finishAnimations();
  }
  template <class T>
  T* top() {
    driver.finishAnimations();
    return dynamic_cast<T*>(nav->topViewController());
  }
  // Runs the main loop (moving the virtual clock) until done holds.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return test::RunMainUntil([&] {
      driver.runPending();
      return done();
    }, limit);
  }
  bool overlayGone() { return test::OverlayGone(driver, window.get()); }
  std::string overlayText() { return test::OverlayText(window.get()); }
  void shoot(const std::string& name) {
    driver.finishAnimations();
    const auto file = std::filesystem::path(VT_BINARY_DIR) / "screenshots" / ("samples_" + name + ".png");
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(kit::render::Renderer::saveScreenshot(*window, file.string()));
  }
  void login(LoginViewController& screen, const std::string& port) {
    driver.clearText(screen.textServer.get());
    driver.type(screen.textServer.get(), "127.0.0.1");
    driver.clearText(screen.textPort.get());
    driver.type(screen.textPort.get(), port);
    driver.clearText(screen.textUser.get());
    driver.type(screen.textUser.get(), test::kUser);
    driver.clearText(screen.textPasscode.get());
    driver.type(screen.textPasscode.get(), test::kPassword);
    ASSERT_TRUE(driver.tap(screen.btnLogin));
  }
  // Logs in and waits for the device list, and for the login's waiting
  // overlay to go: the list shows while the login's worker is still
  // finishing, and until it has, the overlay takes every tap.
  AlarmViewController* openAlarmScreen();
  // The alarm screen of a platform with its alarm server, once that server's
  // session has logged in and the opening's cancellation has had its answer.
  AlarmViewController* openAlarmScreenWithItsServer();
  HomeViewController* loginToHome() {
    auto* screen = top<LoginViewController>();
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    login(*screen, std::to_string(platform->cms->port()));
    HomeViewController* home = nullptr;
    EXPECT_TRUE(until([&] { return (home = top<HomeViewController>()) != nullptr && overlayGone(); })) << tree();
    return home;
  }

  std::filesystem::path root_;
  std::unique_ptr<SamplePlatform> platform;
  std::shared_ptr<kit::ui::NavigationController> nav;
};

TEST_F(SampleScreensTest, LoginLeadsToTheDeviceListAndKeepsThePasswordInTheKeychain) {
  start();
  auto* screen = top<LoginViewController>();
  ASSERT_TRUE(screen);
  shoot("login");
  auto* home = loginToHome();
  ASSERT_TRUE(home);
  EXPECT_EQ("ToPreview", screen->lastSegue);
  EXPECT_TRUE(until([&] { return overlayText().empty(); }));

  const auto& store = ZUDezuVivozu::sharedInstance();
  EXPECT_EQ(platform->cms->port(), store.serverPort);
  EXPECT_EQ(test::kUser, store.userName.value_or(""));
  const auto saved = kit::PropertyList::read(ZUDezuVivozu::configFilePath());
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(std::string::npos, saved->description().find(test::kPassword)) << saved->description();
  EXPECT_EQ(test::kPassword, kit::Keychain::shared()
                                 .get(ZUDezuVivozu::kKeychainService, ZUDezuVivozu::kKeychainAccount)
                                 .value_or(""));
}

TEST_F(SampleScreensTest, RefusedLoginsShowTheirCodesText) {
  struct Case {
    const char* status;
    const std::string* key;
  };
  for (const Case& c : {Case{"531", &LiveStrings::kAccount}, Case{"425", &LiveStrings::kConnect}}) {
    SCOPED_TRACE(c.status);
    start();
    ASSERT_TRUE(platform->cms->command(std::string("refuse cuLogin ") + c.status));
    auto* screen = top<LoginViewController>();
    ASSERT_TRUE(screen);
    login(*screen, std::to_string(platform->cms->port()));
    const std::string text = LiveStrings::localized(*c.key);
    ASSERT_TRUE(until([&] { return overlayText() == text; })) << overlayText();
    // The tip stays for its 1.5 s, then the overlay goes; the form stays.
    ASSERT_TRUE(until([&] { return overlayText().empty(); }));
    EXPECT_TRUE(top<LoginViewController>());
    EXPECT_EQ("", screen->lastSegue);
    stop();
  }
  EXPECT_EQ(LiveStrings::kAccount, LoginViewController::loginErrorKey(1000423));
  EXPECT_EQ(LiveStrings::kPassword, LoginViewController::loginErrorKey(1000424));
  EXPECT_EQ(LiveStrings::kLocked, LoginViewController::loginErrorKey(1000426));
  EXPECT_EQ(LiveStrings::kRegistered, LoginViewController::loginErrorKey(10005421));
  EXPECT_EQ(LiveStrings::kConnect, LoginViewController::loginErrorKey(1010));
}

// Two logins in a row, the second begun while the first one's overlay
// still fades out: the fade's end lets go of the first overlay only, so the
// second stays held and can still show the second login's message.
TEST_F(SampleScreensTest, AnOverlayFadingOutLeavesTheNewerOneHeld) {
  auto& hud = liveview::VSHudPrecess::sharedInstance();
  hud.showWaiting("first", [] {}, nullptr);
  auto first = hud.HUD;
  ASSERT_TRUE(first);
  ASSERT_TRUE(until([&] { return !first->isShowing(); }));  // its work ended: the fade has begun
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  hud.showWaiting("second", [&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, 20s, [&] { return release; });
  }, nullptr);
  auto second = hud.HUD;
  ASSERT_NE(first, second);
  driver.finishAnimations();  // the first one's fade ends
  EXPECT_EQ(second, hud.HUD);
  EXPECT_EQ("second", overlayText());
  EXPECT_EQ(window.get(), second->superview());
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  EXPECT_TRUE(until([&] { return overlayGone(); }));
}

TEST_F(SampleScreensTest, TheKeyboardRaisesTheFormOnce) {
  start();
  auto* screen = top<LoginViewController>();
  ASSERT_TRUE(screen);
  kit::ui::Keyboard::show();
  driver.finishAnimations();
  kit::ui::Keyboard::show();
  driver.finishAnimations();
  EXPECT_EQ(-LoginViewController::kKeyboardRaise, screen->view()->frame().origin.y);
  kit::ui::Keyboard::hide();
  driver.finishAnimations();
  EXPECT_EQ(0, screen->view()->frame().origin.y);
}

TEST_F(SampleScreensTest, TheDeviceListWalksDownToAChannelAndBack) {
  start();
  auto* home = loginToHome();
  ASSERT_TRUE(home);
  // The list starts at the published tree (here the organisation tree).
  ASSERT_TRUE(until([&] { return home->pCurrentGroup != nullptr; }));
  auto* table = home->tableView.get();
  ASSERT_EQ(3, home->numberOfRowsInSection(table, 0));
  EXPECT_TRUE(home->btnBack->hidden);
  shoot("devices");
  ASSERT_TRUE(driver.tapRow(table, {0, 1}));
  EXPECT_EQ(DeviceTreeNode::kDevice, home->pCurrentGroup->nodeType);
  EXPECT_FALSE(home->btnBack->hidden);
  ASSERT_TRUE(driver.tap(home->btnBack));
  EXPECT_TRUE(home->btnBack->hidden);
  EXPECT_EQ(3, home->numberOfRowsInSection(table, 0));
  home->onClickBack();  // at the top (the button hidden): nothing changes
  EXPECT_TRUE(home->btnBack->hidden);

  ASSERT_TRUE(driver.tapRow(table, {0, 1}));
  ASSERT_TRUE(driver.tapRow(table, {0, 0}));
  EXPECT_EQ("1000002$1$0$1", ZUDezuVivozu::sharedInstance().channelID.value_or(""));
  EXPECT_EQ("HomeToFun", home->lastSegue);
  auto* functions = top<FunctionViewController>();
  ASSERT_TRUE(functions);
  EXPECT_EQ("1000002$1$0$1", functions->pCurrentNode->cameraID);
  EXPECT_EQ(3, functions->numberOfRowsInSection(functions->tableView.get(), 0));
  shoot("functions");

  ASSERT_TRUE(driver.tapText("报警"));
  auto* alarm = top<AlarmViewController>();
  ASSERT_TRUE(alarm) << tree();
  EXPECT_EQ(functions->pCurrentNode, alarm->pCurrentNode);
  EXPECT_EQ("Camera 1000002", alarm->equipmentID->text());
  EXPECT_EQ("视频丢失", alarm->alarmType->text());
}

// The device list's one section is titled with the group it lists: the
// group's name is drawn in the section's header band, and follows a descent.
TEST_F(SampleScreensTest, TheDeviceListDrawsItsGroupsNameAsTheSectionTitle) {
  start();
  auto* home = loginToHome();
  ASSERT_TRUE(home);
  ASSERT_TRUE(until([&] { return home->pCurrentGroup != nullptr; }));
  auto* table = home->tableView.get();
  ASSERT_TRUE(driver.tapRow(table, {0, 1}));
  ASSERT_EQ("Camera 1000002", home->pCurrentGroup->name);
  driver.finishAnimations();
  window->layoutIfNeeded();
  const kit::ui::Rect header = table->convertRectTo(table->rectForHeaderInSection(0), nullptr);
  ASSERT_GT(header.height(), 0) << tree();
  const QImage drawn = kit::render::Renderer::render(*window);
  drawn.save(QString::fromStdString(screenshotPath("samples_devices_section_title").string()));
  EXPECT_GT(ink(drawn, QRectF(header.x(), header.y(), header.width(), header.height()), QColor(247, 247, 247)), 100)
      << "the group's name is not drawn in the header\n" << tree();
}

// No screen of the walk is a dead end: a channel's chevron chooses its row as
// a tap on the row does, and the function list's standard back (the bar's,
// titled with the device list's title) shows the device list again at the
// group it left.
TEST_F(SampleScreensTest, TheChevronChoosesItsRowAndTheFunctionListGoesBack) {
  start();
  auto* home = loginToHome();
  ASSERT_TRUE(home);
  ASSERT_TRUE(until([&] { return home->pCurrentGroup != nullptr; }));
  auto* table = home->tableView.get();
  // A department's chevron lists the department, as its row would.
  auto chevronOf = [&](long row) {
    auto cell = table->cellForRowAtIndexPath({0, static_cast<int>(row)});
    return cell ? cell->contentView()->viewWithTag(HomeViewController::kDetailTag) : nullptr;
  };
  ASSERT_TRUE(driver.tap(chevronOf(1))) << tree();
  EXPECT_EQ(DeviceTreeNode::kDevice, home->pCurrentGroup->nodeType);
  EXPECT_TRUE(driver.findByText("Channel 1000002")) << "the device's channels are drawn\n" << tree();
  EXPECT_FALSE(home->btnBack->hidden);

  // A channel's chevron opens the function list for that camera.
  ASSERT_TRUE(driver.tap(chevronOf(0))) << tree();
  auto* functions = top<FunctionViewController>();
  ASSERT_TRUE(functions) << tree();
  EXPECT_EQ("1000002$1$0$1", ZUDezuVivozu::sharedInstance().channelID.value_or(""));
  EXPECT_TRUE(driver.findByText("实时预览")) << tree();

  auto& bar = *functions->navigationController()->navigationBar();
  ASSERT_FALSE(bar.backButton()->hidden) << tree();
  EXPECT_EQ("‹ 设备列表", bar.backButton()->currentTitle());
  ASSERT_TRUE(driver.tap(bar.backButton())) << tree();
  EXPECT_EQ(home, top<HomeViewController>()) << tree();
  EXPECT_TRUE(bar.backButton()->hidden) << "the device list's own \"后退\" stands in its place";
  EXPECT_FALSE(driver.findByText("实时预览")) << "the function list is gone\n" << tree();
  EXPECT_TRUE(driver.findByText("Channel 1000002")) << "the device list where it was\n" << tree();

  // And on again, the row this time: the same camera's functions.
  ASSERT_TRUE(driver.tapRow(table, {0, 0}));
  ASSERT_TRUE(top<FunctionViewController>()) << tree();
  EXPECT_TRUE(driver.findByText("回放")) << tree();
}

// The device list's "注销" (in the bar's right, beside its own "后退" on the
// left) opens the function list, whose standard back shows the device list
// again: neither is a way out of the walk.
TEST_F(SampleScreensTest, TheDeviceListsLogoutOpensTheFunctionListWhichGoesBack) {
  start();
  auto* home = loginToHome();
  ASSERT_TRUE(home);
  ASSERT_TRUE(until([&] { return home->pCurrentGroup != nullptr; }));
  auto& bar = *home->navigationController()->navigationBar();
  ASSERT_TRUE(driver.tapText("注销")) << tree();
  ASSERT_TRUE(top<FunctionViewController>()) << tree();
  EXPECT_TRUE(driver.findByText("实时预览")) << tree();
  EXPECT_FALSE(driver.findByText("注销")) << "the function list has no logout of its own\n" << tree();
  ASSERT_FALSE(bar.backButton()->hidden) << tree();
  EXPECT_EQ("‹ 设备列表", bar.backButton()->currentTitle());
  ASSERT_TRUE(driver.tap(bar.backButton())) << tree();
  EXPECT_EQ(home, top<HomeViewController>()) << tree();
  EXPECT_TRUE(driver.findByText("注销")) << tree();
}

// A second login in the same process (another platform, two devices) lists
// its own session's devices, not the tree the first login left published,
// whose cameras the new session would not know.
TEST_F(SampleScreensTest, EachLoginListsItsOwnSessionsDevices) {
  for (const int devices : {3, 2}) {
    SCOPED_TRACE(devices);
    SamplePlatform::Options options;
    options.devices = devices;
    start(options);
    auto* home = loginToHome();
    ASSERT_TRUE(home);
    ASSERT_TRUE(until([&] { return home->pCurrentGroup != nullptr; }));
    EXPECT_EQ(devices, home->numberOfRowsInSection(home->tableView.get(), 0));
    stop();
  }
}

TEST_F(SampleScreensTest, ThePickerLaysOutItsPanelAndStoresTheChosenRow) {
  auto host = std::make_shared<kit::ui::View>(kit::ui::Rect{0, 0, 320, 480});
  window->addSubview(host);
  auto picker = ZComBoxView::initFrameSetRecordResource(host->frame());
  host->addSubview(picker);
  EXPECT_EQ(280, picker->pPicker->frame().size.width);
  EXPECT_EQ(176, picker->pPicker->frame().size.height);
  EXPECT_EQ(20, picker->pPicker->frame().origin.x);
  EXPECT_EQ(134, picker->pPicker->frame().origin.y);
  EXPECT_EQ(80, picker->pBtnOk->frame().origin.x);
  EXPECT_EQ(326, picker->pBtnOk->frame().origin.y);
  EXPECT_EQ(160, picker->pBtnCancel->frame().origin.x);
  EXPECT_EQ(326, picker->pBtnCancel->frame().origin.y);

  struct Case {
    std::function<std::shared_ptr<ZComBoxView>(const kit::ui::Rect&)> make;
    long row;
    std::string notification, key;
    std::function<int()> stored;
    int expected;
  };
  auto& playback = PlaybackManager::sharedInstance();
  const Case cases[] = {
      {&ZComBoxView::initFrameSetRecordResource, 0, ZComBoxView::kRecordResourceNotification, "recordResourceText",
       [&] { return playback.recordResourceValue; }, 2},
      {&ZComBoxView::initFrameSetRecordResource, 1, ZComBoxView::kRecordResourceNotification, "recordResourceText",
       [&] { return playback.recordResourceValue; }, 3},
      {&ZComBoxView::initFrameSetRecordType, 3, ZComBoxView::kRecordTypeNotification, "recordTypeText",
       [&] { return playback.recordTypeValue; }, 3},
      {&ZComBoxView::initFrameSetPlaybackType, 0, ZComBoxView::kPlaybackTypeNotification, "playbackTypeText",
       [&] { return playback.isPlayBackByFile ? 1 : 0; }, 0},
      {&ZComBoxView::initFrameSetPlaybackType, 1, ZComBoxView::kPlaybackTypeNotification, "playbackTypeText",
       [&] { return playback.isPlayBackByFile ? 1 : 0; }, 1},
      {&ZComBoxView::initFrameSetAlarmType, 0, ZComBoxView::kAlarmTypeNotification, "alarmTypeText",
       [] { return AlarmManager::sharedInstance().alarmTypeValue; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notification + " row " + std::to_string(c.row));
    auto view = c.make(host->frame());
    host->addSubview(view);
    view->pPicker->selectRow(c.row, 0, false);
    std::string posted;
    auto token = kit::NotificationCenter::defaultCenter().observe(
        c.notification, [&](const kit::Notification& n) { posted = n.userInfo[c.key].textOr("?"); });
    ASSERT_TRUE(driver.tap(view->pBtnOk));
    EXPECT_EQ(c.expected, c.stored());
    EXPECT_EQ(view->arrPicker[static_cast<size_t>(c.row)], posted);
    EXPECT_EQ(nullptr, view->superview());
  }

  // "Cancel" posts nothing and stores nothing.
  auto view = ZComBoxView::initFrameSetRecordResource(host->frame());
  host->addSubview(view);
  view->pPicker->selectRow(0, 0, false);
  bool posted = false;
  auto token = kit::NotificationCenter::defaultCenter().observe(ZComBoxView::kRecordResourceNotification,
                                                                [&](const kit::Notification&) { posted = true; });
  playback.recordResourceValue = 3;
  shoot("picker");
  ASSERT_TRUE(driver.tap(view->pBtnCancel));
  EXPECT_FALSE(posted);
  EXPECT_EQ(3, playback.recordResourceValue);
  EXPECT_EQ(nullptr, view->superview());
}

// The alarm screen of the first device's first channel, reached as a user
// walks there after logging in.
AlarmViewController* SampleScreensTest::openAlarmScreen() {
  auto* home = loginToHome();
  EXPECT_TRUE(home);
  if (!home || !until([&] { return home->pCurrentGroup != nullptr; })) return nullptr;
  EXPECT_TRUE(driver.tapRow(home->tableView.get(), {0, 0}));
  EXPECT_TRUE(driver.tapRow(home->tableView.get(), {0, 0}));
  EXPECT_TRUE(top<FunctionViewController>()) << tree();
  EXPECT_TRUE(driver.tapText("报警"));
  return top<AlarmViewController>();
}

AlarmViewController* SampleScreensTest::openAlarmScreenWithItsServer() {
  SamplePlatform::Options options;
  options.ads = true;
  start(options);
  auto* alarm = openAlarmScreen();
  EXPECT_TRUE(alarm);
  if (!alarm) return nullptr;
  if (!platform->waitForAlarmServerLogin()) {
    ADD_FAILURE() << "the alarm server's session did not log in";
    return nullptr;
  }
  if (!liveview::LivePlatformQueue::drain(20s)) {
    ADD_FAILURE() << "the opening's cancellation had no answer";
    return nullptr;
  }
  return alarm;
}

// A screen left while its option picker is up (a pop from code) takes its
// picker with it, as "Cancel" would: nothing of it is left over the
// function list, and nothing is stored or told. Escape does not leave it:
// the picker over the window takes every tap, the back's included, and
// Escape goes back only as a tap on the back would; the picker stays up
// until its "Cancel".
TEST_F(SampleScreensTest, LeavingAScreenClosesTheOptionPickerItShowed) {
  start();
  kit::render::InputRouter router(window.get());
  auto* alarm = openAlarmScreen();
  ASSERT_TRUE(alarm);
  struct Case {
    const char* screen;  // the function list's row
    const char* opens;   // the control that shows the picker
    bool escape;         // left by Escape, else by a pop
  };
  const Case cases[] = {{"回放", "设置", true}, {"回放", "设置", false}, {"报警", "选择", true}, {"报警", "选择", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + (c.escape ? " by Escape" : " by a pop"));
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(top<FunctionViewController>()) << tree();
    ASSERT_TRUE(driver.tapText(c.screen));
    driver.finishAnimations();
    ASSERT_TRUE(driver.tap(driver.findAllByText(c.opens).front())) << tree();
    driver.finishAnimations();
    ASSERT_TRUE(driver.find<ZComBoxView>()) << "the picker is up\n" << tree();
    size_t told = 0;
    auto observer = kit::NotificationCenter::defaultCenter().observe(
        ZComBoxView::kTimeNotification, [&](const kit::Notification&) { ++told; });
    if (c.escape) {
      router.escape();
      driver.finishAnimations();
      auto picker = driver.find<ZComBoxView>();
      ASSERT_TRUE(picker) << "Escape closed the picker\n" << tree();
      EXPECT_FALSE(top<FunctionViewController>()) << "Escape left the screen under its picker";
      ASSERT_TRUE(driver.tap(picker->pBtnCancel));
      router.escape();
    } else {
      nav->popViewControllerAnimated(true);
    }
    driver.finishAnimations();
    EXPECT_TRUE(top<FunctionViewController>()) << tree();
    EXPECT_FALSE(driver.find<ZComBoxView>()) << "the picker left over the function list\n" << tree();
    EXPECT_EQ(0u, told);
    ASSERT_TRUE(driver.tapText(c.screen)) << "the function list takes taps again\n" << tree();
    driver.finishAnimations();
  }
}

TEST_F(SampleScreensTest, AlarmsArriveAsRowsThatOutliveTheScreen) {
  // The user waits for the alarm server as the screen tells them to.
  auto* alarm = openAlarmScreenWithItsServer();
  ASSERT_TRUE(alarm);
  const size_t cancellations = platform->ads->linesOf("NotifyAlarmSchemeChange").size();
  ASSERT_TRUE(driver.tapText("启用报警"));
  // The login's empty scheme first, then the subscription.
  ASSERT_TRUE(platform->ads->waitFor([&] { return platform->ads->linesOf("SetAlarmEnable").size() == 2; }));
  const std::string xml = cms_test::JournalField(platform->ads->linesOf("SetAlarmEnable").back(), "xml");
  EXPECT_NE(std::string::npos, xml.find("1000001")) << xml;
  // The screen says what became of it, and the tip goes after its delay.
  ASSERT_TRUE(until([&] { return overlayText() == "报警订阅成功"; })) << overlayText();
  driver.advance(AlarmViewController::kTipDelay);
  ASSERT_TRUE(until([&] { return overlayGone(); }));

  ASSERT_TRUE(platform->ads->command("push ReportAlarm AlarmID=a&Status=1&DeviceID=1000001&Channel=1&Type=1&DeviceName=Gate&ChannelName=Front&Time=1765700000"));
  ASSERT_TRUE(platform->ads->command("push ReportAlarm AlarmID=b&Status=2&DeviceID=1000001&Channel=1&Type=1&DeviceName=Gate&ChannelName=Front&Time=1765700000"));
  auto* table = alarm->alarmInfoTableView.get();
  ASSERT_TRUE(until([&] { return alarm->numberOfRowsInSection(table, 0) == 2 && driver.findByText("消失"); }));
  // Names as long as the demo platform's show whole, the row's columns within its width.
  ASSERT_TRUE(platform->ads->command("push ReportAlarm AlarmID=c&Status=1&DeviceID=1000001&Channel=1&Type=1&DeviceName=Camera-1000001&ChannelName=Channel-1000001&Time=1765700000"));
  ASSERT_TRUE(until([&] { return alarm->numberOfRowsInSection(table, 0) == 3 && driver.findByText("Channel-1000001"); }));
  window->layoutIfNeeded();
  shoot("alarms");
  for (const auto& row : driver.findAll<CustomCell>()) {
    const std::shared_ptr<kit::ui::Label> columns[] = {row->deviceIDLabel, row->channelIDLabel, row->alarmTypeLabel,
                                                       row->eventTypeLabel, row->timeLabel};
    for (const auto& column : columns) {
      // The lines the text needs at the column's width, each word whole, all shown.
      const int needed = kit::ui::TextMeasurer::current().lineCount(column->text(), column->font,
                                                                   column->bounds().width());
      EXPECT_LE(needed, std::max(1, column->numberOfLines)) << column->text() << " is cut";
      EXPECT_LE(column->frame().maxX(), row->contentView()->bounds().width()) << column->text();
    }
  }
  auto first = std::static_pointer_cast<CustomCell>(alarm->cellForRowAtIndexPath(table, {0, 0}));
  EXPECT_EQ("产生", first->eventTypeLabel->text());

  // "停止报警" cancels the subscription at the alarm server.
  ASSERT_TRUE(driver.tapText("停止报警"));
  ASSERT_TRUE(platform->ads->waitFor(
      [&] { return platform->ads->linesOf("NotifyAlarmSchemeChange").size() == cancellations + 1; }));
  const std::string cancel = platform->ads->linesOf("NotifyAlarmSchemeChange").back();
  EXPECT_EQ("7", cms_test::JournalField(cancel, "NotifyType")) << cancel;
  EXPECT_EQ(2u, platform->ads->linesOf("SetAlarmEnable").size()) << "no subscription after the cancellation";
  ASSERT_TRUE(until([&] { return overlayText() == "报警已停止"; })) << overlayText();
  driver.advance(AlarmViewController::kTipDelay);
  ASSERT_TRUE(until([&] { return overlayGone(); }));

  nav->popViewControllerAnimated(false);
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("报警"));
  alarm = top<AlarmViewController>();
  ASSERT_TRUE(alarm);
  EXPECT_EQ(3, alarm->numberOfRowsInSection(alarm->alarmInfoTableView.get(), 0));
}

// A subscription or a cancellation that reached no alarm session says so:
// the alarm server went away after its session logged in (20 once the client
// took the loss in), or the platform itself went (the client, logged out of
// it, sends nothing: 1011). Its other answers are told as the next test
// shows.
TEST_F(SampleScreensTest, AnAlarmServerOrPlatformAwaySaysTheAlarmServerIsNotConnected) {
  const std::string kNotConnected = "报警服务器未连接，请稍后再试";
  struct Row {
    const char* what;
    std::function<bool()> goAway;
  };
  const Row rows[] = {
      {"the alarm server", [&] { return platform->ads->command("down"); }},
      {"the platform", [&] { return platform->cms->command("down"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto* alarm = openAlarmScreenWithItsServer();
    ASSERT_TRUE(alarm);
    ASSERT_TRUE(row.goAway());
    // The client takes the loss in on its own threads: a cancellation (which
    // the screen's stop sends too) answers as the screen's taps will. One
    // sent before that waits for an answer that never comes: a short wait.
    constexpr int kProbeTimeoutMs = 200;
    const int handle = liveview::ZUDezuVivozu::sharedInstance().nVPHandle_;
    ASSERT_TRUE(until([&] { return AlarmManager::alarmServerNotConnected(VPSDK_DisableAlarm(handle, kProbeTimeoutMs)); }));
    for (const char* button : {"启用报警", "停止报警"}) {
      SCOPED_TRACE(button);
      ASSERT_TRUE(driver.tapText(button));
      ASSERT_TRUE(until([&] { return overlayText() == kNotConnected; })) << overlayText();
      driver.advance(AlarmViewController::kTipDelay);
      driver.finishAnimations();
      EXPECT_TRUE(until([&] { return overlayText().empty(); })) << "the tip hides after its delay";
    }
    stop();
  }
  for (int32_t said : {20, 21, 2, 1011}) EXPECT_TRUE(AlarmManager::alarmServerNotConnected(said)) << said;
  for (int32_t silent : {0, 1010, 19, 1001400, 50}) EXPECT_FALSE(AlarmManager::alarmServerNotConnected(silent)) << silent;
}

// Each answer the alarm server gives to 启用报警 and 停止报警 is told as it
// is: done, refused with the platform's code, or not yet known (no answer
// within the wait: the platform sends it again with the alarm session's
// next login).
TEST_F(SampleScreensTest, EnablingAndStoppingTellWhatBecameOfThem) {
  struct Row {
    const char* button;
    const char* fault;  // of the alarm server's answer; null: none
    const char* said;
  };
  const Row rows[] = {
      {"启用报警", nullptr, "报警订阅成功"},
      {"启用报警", "status=403", "报警订阅被拒绝（错误码 1001403）"},
      {"启用报警", "silent", "报警订阅尚未确认，报警服务器重新连接后将再次发送"},
      {"启用报警", "hold", "报警订阅尚未确认，报警服务器重新连接后将再次发送"},
      {"停止报警", nullptr, "报警已停止"},
      {"停止报警", "status=500", "停止报警被拒绝（错误码 1001500）"},
      {"停止报警", "silent", "停止报警尚未确认，报警服务器重新连接后将再次发送"},
  };
  auto* alarm = openAlarmScreenWithItsServer();
  ASSERT_TRUE(alarm);
  ASSERT_TRUE(platform->ads->waitFor([&] { return !platform->ads->linesOf("SetAlarmEnable").empty(); }))
      << "the login's empty scheme";
  // The alarm login's notice reaches the platform's result thread behind the
  // login, and what it sends again (a cancellation left unsure by the
  // opening, a subscription in flight) would take the numbers the rows'
  // faults name. An answered cancellation comes behind that notice: once it
  // is heard, the login has sent all it sends.
  auto settled = std::make_shared<std::atomic<int32_t>>(-1);
  liveview::LivePlatformQueue::async([settled] { *settled = AlarmManager::sharedInstance().disableAlarm(); });
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
  ASSERT_EQ(VPSDK_RET_SUCCESS, settled->load()) << "the cancellation behind the alarm login";
  // The platform waits on the real clock here: the rows left unanswered wait
  // a short while; the answered ones wait as long as ever, their answers
  // ending the wait whatever the machine's load.
  auto& store = ZUDezuVivozu::sharedInstance();
  const int32_t timeout = store.nTimeout;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.button) + " " + (row.fault ? row.fault : "answered"));
    const std::string operation = std::string(row.button) == "启用报警" ? "SetAlarmEnable" : "NotifyAlarmSchemeChange";
    if (row.fault != nullptr)
      ASSERT_TRUE(platform->ads->command("fault " + operation + "#" +
                                         std::to_string(platform->ads->linesOf(operation).size() + 1) + ":" + row.fault));
    const bool unanswered = row.fault != nullptr && std::string(row.fault).rfind("status=", 0) != 0;
    store.nTimeout = unanswered ? 300 : timeout;
    ASSERT_TRUE(driver.tapText(row.button));
    EXPECT_TRUE(until([&] { return overlayText() == row.said; })) << overlayText();
    driver.advance(AlarmViewController::kTipDelay);
    EXPECT_TRUE(until([&] { return overlayGone(); }));
    ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
  }
  ASSERT_TRUE(platform->ads->command("release"));
  store.nTimeout = timeout;
}

// Until the alarm server's session has logged in (here it never does: the
// stand-in leaves the login unanswered), enabling tells the user so instead
// of failing without a word.
TEST_F(SampleScreensTest, EnablingBeforeTheAlarmServerLogsInSaysItIsNotConnected) {
  SamplePlatform::Options options;
  options.ads = true;
  options.adsArgs = {"--fault", "Login:silent"};
  start(options);
  auto* alarm = openAlarmScreen();
  ASSERT_TRUE(alarm);
  ASSERT_TRUE(platform->ads->waitFor([&] { return !platform->ads->linesOf("Login").empty(); }));
  ASSERT_TRUE(driver.tapText("启用报警"));
  ASSERT_TRUE(until([&] { return overlayText() == "报警服务器未连接，请稍后再试"; })) << overlayText();
  shoot("alarm_not_connected");
  EXPECT_TRUE(platform->ads->linesOf("SetAlarmEnable").empty());
  driver.advance(AlarmViewController::kTipDelay);
  driver.finishAnimations();
  EXPECT_EQ("", overlayText()) << "the tip hides after its delay";
}

}  // namespace
}  // namespace app::samples
