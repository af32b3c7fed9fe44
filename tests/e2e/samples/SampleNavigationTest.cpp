// The sample program's ways between its screens as a desktop user takes them,
// through the real input router (clicks where the screens are drawn, the
// Escape key) against the central management stand-in: taps and Escape that
// come while the stack is still moving reach no screen (a double back goes
// back once, a click meant for the leaving screen opens nothing on the
// arriving one); Escape goes back only where the bar shows a back; and the
// top of the device list offers the bar's back to the login form, which ends
// the session at the platform, so that 登录 logs in anew and reaches the
// device list again, as often as the user goes back and forth. Screenshots
// go to the build folder's screenshots/.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/VSHudPrecess.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "app/samples/PlaybackScreen.h"
#include "app/samples/SampleScreens.h"
#include "app/samples/ZComBoxView.h"
#include "kit/render/InputRouter.h"
#include "kit/ui/Animator.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "tests/e2e/samples/SampleProgramStage.h"

namespace app::samples {
namespace {

using namespace std::chrono_literals;

constexpr int kNavigationMediaToken = 84;
// Between two clicks of a quick double click: well within the stack's move.
constexpr std::chrono::milliseconds kClickGap{120};

class SampleNavigationTest : public test::SampleProgramStage {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(1); }

  void SetUp() override {
    test::SamplePlatform::Options options;
    ASSERT_NO_FATAL_FAILURE(startStage(kNavigationMediaToken, {}, options));
    router_ = std::make_unique<kit::render::InputRouter>(window.get());
  }
  void TearDown() override {
    router_.reset();
    SampleProgramStage::TearDown();
  }

  // A click where the view is drawn, as the desktop's pointer gives it; the
  // stack is not waited for. A fresh click comes a while after the last
  // input (it is not the second click of a double click); else at once.
  void click(kit::ui::View& view, bool fresh = true) {
    if (fresh) {
      clock.advance(kit::render::InputRouter::kMultiTapWindow + kClickGap);
      driver.runPending();
    }
    window->layoutIfNeeded();
    const kit::ui::Point at = view.convertPointTo(view.bounds().center(), nullptr);
    router_->pointerDown(at);
    router_->pointerUp(at);
    driver.runPending();
  }
  void clickRow(kit::ui::TableView& table, int row, bool fresh = true) {
    auto cell = table.cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell) << "row " << row << "\n" << tree();
    click(*cell, fresh);
  }
  kit::ui::Button& back() { return *nav_->navigationBar()->backButton(); }
  // The screens on the stack, bottom first, and what the bar draws.
  std::string stack() {
    driver.finishAnimations();
    std::string s;
    for (const auto& c : nav_->viewControllers()) s += c->className() + " ";
    const auto& bar = *nav_->navigationBar();
    s += "| bar: \"" + bar.titleLabel()->text() + "\"";
    if (!bar.backButton()->hidden) s += " back \"" + bar.backButton()->titleLabel()->text() + "\"";
    return s;
  }
  void shoot(const std::string& name) {
    driver.finishAnimations();
    kit::render::Renderer::saveScreenshot(*window, screenshotPath("samples_navigation_" + name).string());
  }
  // The device list on top, at the top of the tree.
  void toDeviceListTop() {
    auto* home = dynamic_cast<HomeViewController*>(nav_->viewControllers().at(1).get());
    ASSERT_TRUE(home);
    nav_->popToViewController(home, false);
    driver.finishAnimations();
    if (!home->btnBack->hidden) click(*home->btnBack);
    ASSERT_TRUE(home->btnBack->hidden) << tree();
  }
  // The device list walked into the first device (its channel listed).
  HomeViewController* intoFirstDevice() {
    auto* home = top<HomeViewController>();
    EXPECT_TRUE(home);
    if (!home) return nullptr;
    clickRow(*home->tableView, 0);
    EXPECT_TRUE(home->pCurrentGroup && home->pCurrentGroup->parentNode.lock()) << tree();
    return home;
  }
  size_t logouts() { return platform_->cms->linesOf("cuLogout").size(); }
  size_t acceptedLogins() {
    size_t n = 0;
    for (const std::string& line : platform_->cms->linesOf("cuLogin"))
      n += cms_test::JournalField(line, "status") == "200" ? 1 : 0;
    return n;
  }

  std::unique_ptr<kit::render::InputRouter> router_;
};

// Each row: a first input that moves the stack, then, 120 ms on, a second
// one that would move it again; only the first counts.
TEST_F(SampleNavigationTest, InputWhileTheStackMovesReachesNoScreen) {
  ASSERT_NO_FATAL_FAILURE(loginThroughTheForm());
  struct Case {
    const char* shot;
    // Brings the screens in place; the first input and the second.
    std::function<void()> arrange, first, second;
  };
  auto toPlayback = [&] {
    ASSERT_NO_FATAL_FAILURE(toDeviceListTop());
    ASSERT_NO_FATAL_FAILURE(openFirstCamerasFunctions());
    ASSERT_TRUE(driver.tapText("回放"));
    ASSERT_TRUE(top<PlaybackViewController>()) << tree();
  };
  const Case cases[] = {
      {"double_back", toPlayback, [&] { click(back()); }, [&] { click(back(), false); }},
      {"two_escapes", toPlayback, [&] { router_->escape(); }, [&] { router_->escape(); }},
      {"click_on_arrival",
       [&] {
         ASSERT_NO_FATAL_FAILURE(toDeviceListTop());
         ASSERT_TRUE(intoFirstDevice());
       },
       [&] { clickRow(*top<HomeViewController>()->tableView, 0); },
       [&] {
         // Where the function list draws 回放, its second row: the list
         // arrived over the device list as the channel was clicked.
         auto* functions = dynamic_cast<FunctionViewController*>(nav_->topViewController());
         ASSERT_TRUE(functions) << "the channel's function list arrives at once";
         clickRow(*functions->tableView, 1, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    ASSERT_NO_FATAL_FAILURE(c.arrange());
    ASSERT_TRUE(until([&] { return overlayGone(); }));
    c.first();
    clock.advance(kClickGap);
    driver.runPending();
    ASSERT_GT(kit::ui::Animator::runningCount(), 0u) << "the second input comes while the stack moves";
    ASSERT_NO_FATAL_FAILURE(c.second());
    EXPECT_EQ("LoginViewController HomeViewController FunctionViewController | bar: \"功能\" back \"‹ 设备列表\"",
              stack());
    shoot(c.shot);
    ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
    ASSERT_TRUE(until([&] { return overlayGone(); }));
  }
  // Once the stack is still, the same input acts.
  click(back());
  EXPECT_EQ("LoginViewController HomeViewController | bar: \"设备列表\"", stack()) << "a click on the still stack";
}

TEST_F(SampleNavigationTest, EscapeGoesBackOnlyWhereTheBarShowsABack) {
  ASSERT_NO_FATAL_FAILURE(loginThroughTheForm());
  ASSERT_NO_FATAL_FAILURE(openFirstCamerasFunctions());
  router_->escape();
  // Back in the device's group, where the bar shows the list's own 后退 in
  // place of the stack's back.
  EXPECT_EQ("LoginViewController HomeViewController | bar: \"设备列表\"", stack());
  auto* home = top<HomeViewController>();
  ASSERT_TRUE(home) << tree();
  ASSERT_TRUE(home->pCurrentGroup && home->pCurrentGroup->parentNode.lock()) << "in the device's group";
  EXPECT_TRUE(driver.findByText("后退")) << tree();
  shoot("device_group");

  // 后退 goes up a group, not back through the stack: Escape leaves the
  // list as it is.
  const auto group = home->pCurrentGroup;
  router_->escape();
  ASSERT_EQ(home, top<HomeViewController>()) << "Escape left the device list\n" << stack();
  EXPECT_EQ(group, home->pCurrentGroup);
  EXPECT_EQ(0u, logouts());

  // At the top of the tree the bar shows the stack's back to the login form:
  // Escape takes it.
  click(*home->btnBack);
  EXPECT_EQ("LoginViewController HomeViewController | bar: \"设备列表\" back \"‹ 登录\"", stack());
  router_->escape();
  EXPECT_EQ("LoginViewController | bar: \"登录\"", stack());
  // On the login form there is nowhere to go back to.
  ASSERT_TRUE(until([&] { return overlayGone(); }));
  router_->escape();
  EXPECT_EQ("LoginViewController | bar: \"登录\"", stack());
  // The session ended on the way: 登录 logs in anew and lists the tree. The
  // stand-in journals the logout on its own thread, after the client is done.
  EXPECT_TRUE(platform_->cms->waitFor([&] { return logouts() == 1u; })) << "logouts: " << logouts();
  click(*top<LoginViewController>()->btnLogin);
  EXPECT_TRUE(until([&] {
    auto* list = top<HomeViewController>();
    return list && list->pCurrentGroup && overlayGone();
  })) << "overlay: " << test::OverlayText(window.get()) << "\n" << stack();
}

// Escape is the back as a click reaches it: where a view over the screen
// takes every click (a picker over the window, the waiting overlay of a
// query under way), Escape does nothing, as a click on the back does
// nothing; once the picker is cancelled and the query's overlay has gone,
// Escape goes back. The query answered meanwhile says what it found on the
// screen it was asked from.
TEST_F(SampleNavigationTest, EscapeDoesNothingWhereAViewOverTheScreenTakesTheClicks) {
  ASSERT_NO_FATAL_FAILURE(loginThroughTheForm());
  ASSERT_NO_FATAL_FAILURE(openFirstCamerasFunctions());
  ASSERT_TRUE(driver.tapText("回放"));
  ASSERT_TRUE(top<PlaybackViewController>()) << tree();
  const std::string onPlayback =
      "LoginViewController HomeViewController FunctionViewController PlaybackViewController | bar: \"回放\" back "
      "\"‹ 功能\"";
  ASSERT_EQ(onPlayback, stack());

  // A picker over the window.
  const auto sets = driver.findAllByText("设置");
  ASSERT_FALSE(sets.empty()) << tree();
  click(*sets.front());
  auto picker = driver.find<ZComBoxView>();
  ASSERT_TRUE(picker && picker->superview()) << tree();
  click(back());
  EXPECT_EQ(onPlayback, stack()) << "a click on the back reached it under the picker";
  router_->escape();
  EXPECT_EQ(onPlayback, stack()) << "Escape went back under the picker";
  EXPECT_TRUE(picker->superview()) << "the picker went";
  shoot("escape_on_picker");
  click(*picker->pBtnCancel);
  EXPECT_FALSE(picker->superview());

  // The waiting overlay of a query the central server answers late.
  ASSERT_TRUE(platform_->cms->command("fault cuQueryRecord#1:delay=1"));
  click(*driver.findByText("查询"));
  ASSERT_TRUE(liveview::VSHudPrecess::sharedInstance().HUD) << "the query's waiting overlay";
  click(back());
  router_->escape();
  EXPECT_EQ(onPlayback, stack()) << "Escape went back under the waiting overlay";
  ASSERT_TRUE(until([&] {
    driver.finishAnimations();
    return test::OverlayText(window.get()).rfind("该时间段内", 0) == 0;
  })) << "overlay: " << test::OverlayText(window.get());
  ASSERT_TRUE(until([&] {
    driver.advance(PlaybackViewController::kTipDelay);
    return overlayGone();
  }));
  router_->escape();
  EXPECT_EQ("LoginViewController HomeViewController FunctionViewController | bar: \"功能\" back \"‹ 设备列表\"",
            stack());
}

// A login the platform accepts only after the form's wait has run out: the
// form says it could not connect and stays, and its next 登录 reaches the
// device list (the late acceptance opened no session that would refuse it as
// one already logged in).
TEST_F(SampleNavigationTest, ALoginAcceptedAfterTheFormsWaitLetsTheNextLoginThrough) {
  auto& store = liveview::ZUDezuVivozu::sharedInstance();
  const int32_t timeout = store.nTimeout;
  struct Restore {
    int32_t& field;
    int32_t value;
    ~Restore() { field = value; }
  } restore{store.nTimeout, timeout};
  store.nTimeout = 300;
  ASSERT_NO_FATAL_FAILURE(fillTheLoginForm());
  auto* login = top<LoginViewController>();
  // The login's second step (the one with the digest) is answered late.
  ASSERT_TRUE(platform_->cms->command("fault cuLogin#2:delay=1"));
  click(*login->btnLogin);
  std::string said;
  ASSERT_TRUE(until([&] {
    driver.finishAnimations();
    said = test::OverlayText(window.get());
    return !said.empty() && said != "登录中...";
  })) << "overlay: " << test::OverlayText(window.get());
  EXPECT_EQ("连接服务器失败", said);
  ASSERT_TRUE(until([&] {
    driver.advance(LoginViewController::kTipDelay);
    return overlayGone();
  }));
  EXPECT_TRUE(top<LoginViewController>()) << stack();
  // The platform has accepted the login, and the client has taken its
  // answer in, or had let the attempt go: no login step is left in flight.
  ASSERT_TRUE(platform_->cms->waitFor([&] { return acceptedLogins() == 1; }));
  auto* cms = dynamic_cast<VPSdk::CMSClientMdl*>(VPSdk::LookupHandle(store.nVPHandle_)->Entity()->GetCMSClientMdl());
  ASSERT_TRUE(cms);
  ASSERT_TRUE(until([&] {
    const VPSdk::LoginState state = cms->GetLoginState();
    return state == VPSdk::LoginState::kLoggedIn || state == VPSdk::LoginState::kLoggedOut;
  })) << VPSdk::LoginStateName(cms->GetLoginState());

  store.nTimeout = timeout;
  click(*login->btnLogin);
  EXPECT_TRUE(until([&] {
    auto* list = top<HomeViewController>();
    return list && list->pCurrentGroup && overlayGone();
  })) << "overlay: " << test::OverlayText(window.get()) << "\n" << stack();
  EXPECT_EQ(2u, acceptedLogins());
}

// A device list whose tree is slow to come says it is loading, and one whose
// tree the platform refuses says so with the platform's code (an empty list
// alone reads as a platform without devices); the answer that comes, or the
// next login once the platform answers again, lists the tree and the header
// says no more.
TEST_F(SampleNavigationTest, ADeviceListSaysWhereItsTreesLoadStands) {
  struct Row {
    const char* name;
    const char* fault;
    const char* said;  // the header's text, up to the code if any
  };
  const Row rows[] = {
      {"answered late", "cuGetOrgTree:hold", "设备列表加载中..."},
      {"refused", "cuGetOrgTree:status=403", "设备列表加载失败（错误码 "},
  };
  ASSERT_NO_FATAL_FAILURE(fillTheLoginForm());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(platform_->cms->command(std::string("fault ") + row.fault));
    click(*top<LoginViewController>()->btnLogin);
    std::string header;
    ASSERT_TRUE(until([&] {
      auto* list = top<HomeViewController>();
      if (!list || !overlayGone()) return false;
      header = list->titleForHeaderInSection(list->tableView.get(), 0).value_or("");
      return header.rfind(row.said, 0) == 0;
    })) << "header: " << header << "\n" << stack();
    auto* list = top<HomeViewController>();
    EXPECT_EQ(0, list->numberOfRowsInSection(list->tableView.get(), 0));
    EXPECT_TRUE(driver.findByText(header)) << "the header drawn\n" << tree();
    ASSERT_TRUE(platform_->cms->command("unfault"));
    if (std::string(row.fault).ends_with("hold")) {
      ASSERT_TRUE(platform_->cms->command("release"));
    } else {
      // The platform answers again; the next login lists the tree.
      click(back());
      ASSERT_TRUE(until([&] { return top<LoginViewController>() && overlayGone(); })) << stack();
      click(*top<LoginViewController>()->btnLogin);
    }
    ASSERT_TRUE(until([&] {
      auto* shown = top<HomeViewController>();
      return shown && shown->pCurrentGroup && overlayGone();
    })) << stack();
    list = top<HomeViewController>();
    EXPECT_FALSE(driver.findByText(header)) << "the header says no more\n" << tree();
    EXPECT_TRUE(driver.findByText("Camera 1000001")) << tree();
    click(back());
    ASSERT_TRUE(until([&] { return top<LoginViewController>() && overlayGone(); })) << stack();
  }
}

// The platform's connection closes while the device list waits for its
// tree: the list says at once that the load failed (the clock never moves,
// so no waiting time-out says it), its back to the login form works at once
// (the logout waits behind no load), and 登录 lists the tree again.
TEST_F(SampleNavigationTest, ADeviceListWhoseConnectionClosesUnderItsLoadSaysSoAndItsBackWorks) {
  ASSERT_NO_FATAL_FAILURE(fillTheLoginForm());
  ASSERT_TRUE(platform_->cms->command("fault cuGetOrgTree:silent"));
  click(*top<LoginViewController>()->btnLogin);
  ASSERT_TRUE(until([&] {
    auto* list = top<HomeViewController>();
    return list && overlayGone() && platform_->cms->linesOf("cuGetOrgTree").size() == 1;
  })) << stack();
  ASSERT_TRUE(platform_->cms->command("unfault"));
  ASSERT_TRUE(platform_->cms->command("drop"));
  const std::string said = "设备列表加载失败：与平台的连接已断开";
  std::string header;
  EXPECT_TRUE(until([&] {
    auto* list = top<HomeViewController>();
    header = list ? list->titleForHeaderInSection(list->tableView.get(), 0).value_or("") : "";
    return header == said;
  })) << "header: " << header << "\n" << stack();
  EXPECT_TRUE(driver.findByText(said)) << "the header drawn\n" << tree();
  click(back());
  ASSERT_TRUE(until([&] { return top<LoginViewController>() && overlayGone(); }))
      << "overlay: " << test::OverlayText(window.get()) << "\n" << stack();
  click(*top<LoginViewController>()->btnLogin);
  ASSERT_TRUE(until([&] {
    auto* list = top<HomeViewController>();
    return list && list->pCurrentGroup && overlayGone();
  })) << stack();
  EXPECT_TRUE(driver.findByText("Camera 1000001")) << "the tree drawn\n" << tree();
  EXPECT_FALSE(driver.findByText(said)) << tree();
}

// The way back from the top of the device list: the bar's back to the login
// form, which ends the session (the central server hears the logout); the
// form's 登录 then logs in anew and the device list shows the tree again.
// Four times, by a click, by Escape, by a click again and by a double click
// (the form is reached once, the session ended once).
TEST_F(SampleNavigationTest, TheDeviceListsTopGoesBackToTheLoginFormWhichLogsInAgain) {
  ASSERT_NO_FATAL_FAILURE(loginThroughTheForm());
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    auto* home = top<HomeViewController>();
    ASSERT_TRUE(home) << tree();
    ASSERT_EQ("LoginViewController HomeViewController | bar: \"设备列表\" back \"‹ 登录\"", stack());
    if (round == 0) shoot("device_list_top");
    const size_t logins = acceptedLogins(), loggedOut = logouts();
    if (round == 3) {
      auto& bar = back();
      click(bar);
      clock.advance(kClickGap);
      driver.runPending();
      click(bar, false);
    } else if (round % 2 == 0) {
      click(back());
    } else {
      router_->escape();
    }
    auto* login = top<LoginViewController>();
    ASSERT_TRUE(login) << stack();
    ASSERT_TRUE(platform_->cms->waitFor([&] { return logouts() == loggedOut + 1; })) << "the session ended";
    ASSERT_TRUE(until([&] { return overlayGone(); })) << "overlay: " << test::OverlayText(window.get());
    driver.finishAnimations();
    EXPECT_EQ("LoginViewController | bar: \"登录\"", stack()) << "the form, once";
    EXPECT_EQ(loggedOut + 1, logouts()) << "one logout";
    EXPECT_TRUE(login->view()->window()) << "the form shows whole\n" << tree();
    if (round == 0) shoot("login_again");
    // The form still holds what was typed: 登录 as it stands.
    click(*login->btnLogin);
    ASSERT_TRUE(until([&] {
      auto* list = top<HomeViewController>();
      return list && list->pCurrentGroup && list->numberOfRowsInSection(list->tableView.get(), 0) > 0 &&
             overlayGone();
    })) << "overlay: " << test::OverlayText(window.get()) << "\n" << stack();
    EXPECT_EQ(logins + 1, acceptedLogins()) << "logged in anew";
    EXPECT_TRUE(driver.findByText("Camera 1000001")) << "the tree drawn again\n" << tree();
  }
  // The way goes on from there as before.
  ASSERT_NO_FATAL_FAILURE(openFirstCamerasFunctions());
}

}  // namespace
}  // namespace app::samples
