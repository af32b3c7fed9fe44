// The application object, screen sizes, the run-loop layout pass and the
// main-thread rule.
#include <thread>

#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

using ApplicationObject = UiTest;

// A URL opens when its scheme is installed: https and tel are there from the start, weixin is
// added midway, and text without a scheme is refused. openURL keeps what it was asked and what it
// opened in separate lists, which the checks after the table compare.
TEST_F(ApplicationObject, OpensOnlyUrlsOfInstalledApplications) {
  auto& app = Application::shared();
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {{"https://example.com/a", true}, {"tel://10086", true}, {"weixin://app/pay", false},
               {"baidumap://map/direction", false}, {"no scheme", false}, {"", false}};
  for (auto& c : cases) EXPECT_EQ(app.openURL(c.url), c.opens) << c.url;
  app.addInstalledScheme("weixin");
  EXPECT_TRUE(app.canOpenURL("WEIXIN://x")) << "schemes compare without case";
  EXPECT_TRUE(app.openURL("weixin://app/pay"));
  EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.com/a", "tel://10086", "weixin://app/pay"}));
  // Six table cases plus the later weixin open make seven. Refused URLs count as attempts, while
  // the canOpenURL query in between does not.
  EXPECT_EQ(app.attemptedURLs().size(), 7u);
  // The empty list takes away https as well, which opened in the first case, so https opens by
  // being installed and is not built in.
  app.setInstalledSchemes({});
  EXPECT_FALSE(app.canOpenURL("https://example.com"));
}

// Each step from each state: the moves it makes, and none where it leads
// already (a window host tells the same state again as the toolkit repeats
// itself: a minimised window hidden, a focus won twice).
TEST_F(ApplicationObject, EachLifeStepPostsOnlyTheMovesItMakes) {
  using S = ApplicationState;
  using Step = void (Application::*)();
  const std::string resign = AppState::kWillResignActive, background = AppState::kDidEnterBackground,
                    foreground = AppState::kWillEnterForeground, active = AppState::kDidBecomeActive;
  struct Case {
    const char* name;
    S from;
    // A pointer to a method of the application, so that a row can name its step and the loop can
    // call it on the shared object.
    Step step;
    S to;
    std::vector<std::string> posted;
  } const cases[] = {
      {"minimised while active", S::Active, &Application::enterBackground, S::Background, {resign, background}},
      {"minimised while inactive", S::Inactive, &Application::enterBackground, S::Background, {background}},
      {"hidden while in the background", S::Background, &Application::enterBackground, S::Background, {}},
      {"restored", S::Background, &Application::enterForeground, S::Active, {foreground, active}},
      {"restored while active", S::Active, &Application::enterForeground, S::Active, {}},
      {"focus won", S::Inactive, &Application::becomeActive, S::Active, {active}},
      {"focus won again", S::Active, &Application::becomeActive, S::Active, {}},
      {"restored with the focus", S::Background, &Application::becomeActive, S::Active, {foreground, active}},
      {"focus lost", S::Active, &Application::becomeInactive, S::Inactive, {resign}},
      {"focus lost again", S::Inactive, &Application::becomeInactive, S::Inactive, {}},
      {"restored without the focus", S::Background, &Application::becomeInactive, S::Inactive, {foreground}},
  };
  // Declared before the token, so it is destroyed after it: the observer writes into this vector
  // by reference.
  std::vector<std::string> seen;
  auto token = NotificationCenter::defaultCenter().observe("", [&](const Notification& n) {
    // Notifications of other objects are left out by name, so the comparison sees the life-cycle
    // names in the order they were posted.
    if (n.name.find("Application") != std::string::npos) seen.push_back(n.name);
  });
  for (const Case& c : cases) {
    AppState::setState(c.from);
    // Cleared after the starting state is set, so that whatever that move posts is not counted as
    // part of the step under test.
    seen.clear();
    (Application::shared().*c.step)();
    EXPECT_EQ(Application::shared().applicationState(), c.to) << c.name;
    EXPECT_EQ(seen, c.posted) << c.name;
  }
  // The state is shared by the whole program and the last row leaves it Inactive, so it is put
  // back for what runs next.
  AppState::setState(S::Active);
}

TEST_F(ApplicationObject, BackgroundAndForegroundPostTheLifeCycle) {
  std::vector<std::string> seen;
  auto token = NotificationCenter::defaultCenter().observe("", [&](const Notification& n) {
    if (n.name.find("Application") != std::string::npos) seen.push_back(n.name);
  });
  AppState::setState(ApplicationState::Active);
  seen.clear();
  Application::shared().enterBackground();
  EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Background);
  Application::shared().enterForeground();
  // The first two names come from enterBackground, the last two from enterForeground. The order is
  // part of the check: active is left before the background is entered.
  EXPECT_EQ(seen, (std::vector<std::string>{AppState::kWillResignActive, AppState::kDidEnterBackground,
                                            AppState::kWillEnterForeground, AppState::kDidBecomeActive}));
  auto b = make<Button>(Rect(0, 0, 100, 100));
  int taps = 0;
  b->addAction([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
  window->addSubview(b);
  // Of two identical taps, the first falls between begin and end and is lost rather than kept for
  // later, so the count is 1 after the second.
  Application::shared().beginIgnoringInteractionEvents();
  window->sendTap({50, 50});
  Application::shared().endIgnoringInteractionEvents();
  window->sendTap({50, 50});
  EXPECT_EQ(taps, 1) << "touches while ignoring interaction are dropped";
  Application::shared().applicationIconBadgeNumber = 3;
  Application::shared().setStatusBarHidden(true);
  EXPECT_TRUE(Application::shared().statusBarHidden());
}

TEST_F(ApplicationObject, WindowsTakeTheConfiguredScreenSize) {
  for (Size size : {Screen::kSize320x480, Screen::kSize320x568, Screen::kSize375x667, Screen::kSize414x736}) {
    Screen::main().setSize(size);
    auto w = std::make_shared<Window>();
    EXPECT_EQ(w->frame(), Rect(Point{0, 0}, size));
  }
  // Scale follows the screen size: 414x736, the last size of the loop, is the one that gives 3
  // here, so reordering the list can change this result.
  EXPECT_EQ(Screen::main().scale(), 3);
}

// The alert window's one owner is the local pointer of the inner block, so leaving the block frees
// it. The key role does not fall back to the fixture's window; makeKeyWindow has to be called
// again.
TEST_F(ApplicationObject, KeyWindowIsTheLastMadeKeyAndGoneWithIt) {
  EXPECT_EQ(Application::shared().keyWindow(), window.get());
  {
    auto alertWindow = std::make_shared<Window>();
    alertWindow->windowLevel = 1;
    alertWindow->makeKeyAndVisible();
    EXPECT_EQ(Application::shared().keyWindow(), alertWindow.get());
    EXPECT_EQ(Application::shared().windows().size(), 2u);
  }
  EXPECT_EQ(Application::shared().keyWindow(), nullptr) << "a freed key window is not handed out";
  window->makeKeyWindow();
  EXPECT_TRUE(window->isKeyWindow());
}

// Counts layout passes. Nothing else happens in the override, so the count changes by one per
// pass.
class RunLoopCountingLayout : public View {
 public:
  using View::View;
  int passes = 0;
  void layoutSubviews() override { ++passes; }
};

// Adding the view to the window already asks for a layout, but nothing runs before runOnce. The
// two later requests share one pass, which takes the count from 1 to 2.
TEST_F(ApplicationObject, LayoutRunsOnTheNextTurnOfTheRunLoop) {
  auto v = make<RunLoopCountingLayout>(Rect(0, 0, 10, 10));
  window->addSubview(v);
  EXPECT_EQ(v->passes, 0);
  RunLoop::main().runOnce();
  EXPECT_EQ(v->passes, 1);
  v->setNeedsLayout();
  v->setNeedsLayout();
  RunLoop::main().runOnce();
  EXPECT_EQ(v->passes, 2) << "one pass however many requests";
}

TEST(MainThreadRule, CallsFromAnotherThreadStopTheProgramWhileTheCheckIsOn) {
  setMainThreadCheck(true);
  // The "threadsafe" style starts the test program anew for the dying statement instead of
  // continuing in a forked copy, which matters where threads are in use. The new process runs this
  // test from its top, so the check is switched on there too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto label = std::make_shared<View>();
        std::thread t([&] { label->addSubview(std::make_shared<View>()); });
        t.join();
      },
      "kit::ui used off the main thread \\(in insertSubview\\)");
}

}  // namespace
}  // namespace kit::ui::testing
