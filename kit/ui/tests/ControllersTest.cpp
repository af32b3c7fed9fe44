// Screens: the life cycle, navigation stacks, tabs, modal screens and the
// window's root; ownership so that a screen that leaves is destroyed.
#include <functional>

#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

// A screen that writes its life cycle into a shared log.
class LoggingScreen : public ViewController {
 public:
  LoggingScreen(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  ~LoggingScreen() override { log_->push_back(name_ + ":destroyed"); }

  void viewDidLoad() override {
    log_->push_back(name_ + ":load");
    // A button whose action points back at the screen: must not keep it alive.
    auto b = make<Button>(Rect(0, 100, 100, 40));
    b->setTitle(name_ + "-button");
    b->addTarget(this, &LoggingScreen::buttonClick, ControlEvent::TouchUpInside);
    view()->addSubview(b);
  }
  void viewWillAppear(bool) override { log_->push_back(name_ + ":willAppear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + ":didAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + ":willDisappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + ":didDisappear"); }
  void buttonClick() { log_->push_back(name_ + ":click"); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// A list whose own left control takes it up to its top, where the
// standard back shows in its place.
class ListScreen : public LoggingScreen {
 public:
  using LoggingScreen::LoggingScreen;
  void up() {
    navigationItem.leftBarButtonView = nullptr;
    navigationController()->updateNavigationBar();
  }
};

class Controllers : public UiTest {
 protected:
  // Screens still alive write to the log when they go: let them go first.
  ~Controllers() override {
    Animator::discardAll();
    AlertView::dismissAllWithoutReport();
    window.reset();
    RunLoop::main().discardPending();  // screens waiting to be let go
  }
  std::shared_ptr<LoggingScreen> screen(const std::string& name) { return std::make_shared<LoggingScreen>(name, &log); }
  std::vector<std::string> take() {
    auto out = log;
    log.clear();
    return out;
  }
  using Log = std::vector<std::string>;
  Log log;
};

TEST_F(Controllers, RootScreenLoadsAndAppearsOnceWhenTheWindowShows) {
  auto w = std::make_shared<Window>();
  w->setRootViewController(screen("root"));
  EXPECT_EQ(take(), (Log{"root:load"})) << "not visible yet";
  w->makeKeyAndVisible();
  EXPECT_EQ(take(), (Log{"root:willAppear", "root:didAppear"}));
  EXPECT_EQ(Application::shared().keyWindow(), w.get());
  EXPECT_EQ(w->rootViewController()->view()->frame(), Screen::main().bounds());
}

TEST_F(Controllers, PushAndPopRunAppearanceAroundTheTransition) {
  auto nav = std::make_shared<NavigationController>(screen("a"));
  window->setRootViewController(nav);
  take();
  nav->pushViewController(screen("b"), true);
  EXPECT_EQ(take(), (Log{"b:load", "a:willDisappear", "b:willAppear"}));
  EXPECT_EQ(nav->topViewController()->className(), "LoggingScreen");
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  driver.advance(ViewController::kTransitionDuration);
  EXPECT_EQ(take(), (Log{"a:didDisappear", "b:didAppear"}));

  nav->popViewControllerAnimated(true);
  EXPECT_EQ(take(), (Log{"b:willDisappear", "a:willAppear"}));
  driver.finishAnimations();
  EXPECT_EQ(take(), (Log{"b:didDisappear", "a:didAppear", "b:destroyed"})) << "the popped screen is gone";
}

// The system bar: the top screen's title, and on every screen pushed above
// another the standard back (a chevron and the title of the screen below),
// whose tap takes the screen back as the stack's back does, its leaving step
// run and the screen let go.
TEST_F(Controllers, PushedScreensGetTheStandardBackControl) {
  auto root = screen("root");
  root->title = "设备列表";
  auto nav = std::make_shared<NavigationController>(root);
  window->setRootViewController(nav);
  auto& bar = *nav->navigationBar();
  EXPECT_FALSE(bar.hidden);
  EXPECT_EQ("设备列表", bar.titleLabel()->text());
  EXPECT_TRUE(bar.backButton()->hidden) << "nowhere to go back to from the root";
  std::weak_ptr<ViewController> weak;
  {
    auto detail = screen("detail");
    detail->title = "功能";
    weak = detail;
    nav->pushViewController(detail, true);
  }
  driver.finishAnimations();
  EXPECT_EQ("功能", bar.titleLabel()->text());
  ASSERT_FALSE(bar.backButton()->hidden) << tree();
  EXPECT_EQ("‹ 设备列表", bar.backButton()->currentTitle());
  EXPECT_LT(bar.backButton()->frame().maxX(), bar.titleLabel()->frame().x()) << "beside the title, on the left";
  take();
  ASSERT_TRUE(driver.tap(bar.backButton())) << tree();
  driver.finishAnimations();
  driver.runPending();
  EXPECT_EQ(nav->topViewController(), root.get());
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(take(), (Log{"detail:willDisappear", "root:willAppear", "detail:didDisappear", "root:didAppear",
                         "detail:destroyed"}));
  EXPECT_EQ("设备列表", bar.titleLabel()->text());
  EXPECT_TRUE(bar.backButton()->hidden);
}

// While a push or a pop moves the stack, no tap reaches it: neither the
// screen arriving nor the bar's back (a second tap of a double tap would
// take a second screen back); once the stack is still, taps act again.
TEST_F(Controllers, NoTapReachesTheStackWhileItMoves) {
  auto root = screen("root");
  auto nav = std::make_shared<NavigationController>(root);
  window->setRootViewController(nav);
  auto middle = screen("middle");
  nav->pushViewController(middle, false);
  auto top = screen("top");
  nav->pushViewController(top, true);
  take();
  auto button = [](ViewController& vc) { return vc.view()->subviews().front(); };
  EXPECT_TRUE(nav->isTransitioning());
  EXPECT_FALSE(driver.tap(button(*top))) << "the arriving screen takes no tap";
  EXPECT_FALSE(driver.tap(nav->navigationBar()->backButton())) << "nor does the bar";
  driver.advance(ViewController::kTransitionDuration);
  EXPECT_FALSE(nav->isTransitioning());
  take();
  EXPECT_TRUE(driver.tap(button(*top)));
  EXPECT_EQ(take(), (Log{"top:click"}));

  ASSERT_TRUE(driver.tap(nav->navigationBar()->backButton()));
  EXPECT_FALSE(driver.tap(nav->navigationBar()->backButton())) << "a second back while the first moves";
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), middle.get()) << "one screen went back";
  EXPECT_TRUE(driver.tap(nav->navigationBar()->backButton()));
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), root.get());
  // Without animation the stack never moves: taps act at once.
  nav->pushViewController(screen("instant"), false);
  EXPECT_FALSE(nav->isTransitioning());
  EXPECT_TRUE(driver.tap(button(*nav->topViewController())));
}

// A screen on show whose own left control gives way to the standard back
// (a list one level below its top going up): the back fades in and takes
// no tap, nor the back key, until it has, so that the second tap of a
// double tap on that control does not take the screen back too.
TEST_F(Controllers, TheStandardBackTakesNoTapWhileItFadesInWhereTheScreensControlWas) {
  auto root = screen("root");
  auto nav = std::make_shared<NavigationController>(root);
  window->setRootViewController(nav);
  auto list = std::make_shared<ListScreen>("list", &log);
  auto up = make<Button>(Rect(0, 0, 39, 39));
  up->addTarget(list.get(), &ListScreen::up, ControlEvent::TouchUpInside);
  list->navigationItem.leftBarButtonView = up;
  nav->pushViewController(list, false);
  driver.runPending();
  auto& bar = *nav->navigationBar();
  ASSERT_TRUE(bar.backButton()->hidden);
  const Point at = up->convertPointTo(up->bounds().center(), nullptr);
  window->sendTap(at);
  ASSERT_FALSE(bar.backButton()->hidden) << "the list's control went";
  window->sendTap(at);
  EXPECT_EQ(nullptr, window->reachableBackControl()) << "the back key neither";
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), list.get()) << "the double tap went up the list only";
  EXPECT_TRUE(driver.tap(bar.backButton())) << "once faded in, the back goes back";
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), root.get());
}

// A screen replaces the standard back with its own left view (shown or
// hidden as the screen keeps it) or hides it; the screen below without a
// title, or with one too long for the bar, gives the back "返回"; a hidden
// bar shows nothing and takes no tap.
TEST_F(Controllers, AScreenReplacesOrHidesTheStandardBack) {
  struct Case {
    const char* what;
    std::string belowTitle;
    std::function<void(ViewController&)> item;
    bool back;                // the standard back shows
    std::string backTitle;
    bool leftShown;           // the screen's own left view shows
  };
  const Case cases[] = {
      {"plain", "功能", [](ViewController&) {}, true, "‹ 功能", false},
      {"untitled below", "", [](ViewController&) {}, true, "‹ 返回", false},
      {"long title below", "一个长得放不进导航栏左边的标题", [](ViewController&) {}, true, "‹ 返回", false},
      {"hidden back", "功能", [](ViewController& vc) { vc.navigationItem.hidesBackButton = true; }, false, "", false},
      {"own left view", "功能",
       [](ViewController& vc) { vc.navigationItem.leftBarButtonView = make<Button>(Rect(0, 0, 39, 39)); }, false, "",
       true},
      {"own left view hidden", "功能",
       [](ViewController& vc) {
         vc.navigationItem.leftBarButtonView = make<Button>(Rect(0, 0, 39, 39));
         vc.navigationItem.leftBarButtonView->hidden = true;
       },
       false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto below = screen("below");
    below->title = c.belowTitle;
    auto nav = std::make_shared<NavigationController>(below);
    window->setRootViewController(nav);
    auto top = screen("top");
    c.item(*top);
    nav->pushViewController(top, false);
    auto& bar = *nav->navigationBar();
    EXPECT_EQ(c.back, !bar.backButton()->hidden);
    if (c.back) EXPECT_EQ(c.backTitle, bar.backButton()->currentTitle());
    if (auto& left = top->navigationItem.leftBarButtonView) {
      EXPECT_EQ(left->superview(), &bar);
      EXPECT_EQ(c.leftShown, !left->hidden);
    }
    // What a finger on the bar's left end meets.
    const Point at = bar.convertPointTo({20, NavigationBar::kHeight / 2}, nullptr);
    auto hit = window->hitTest(at);
    EXPECT_EQ(c.back, hit.get() == bar.backButton().get() || (hit && hit->superview() == bar.backButton().get()));
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(bar.hidden);
    hit = window->hitTest(at);
    for (View* v = hit.get(); v; v = v->superview()) EXPECT_NE(v, &bar) << "a hidden bar takes no tap";
    window->setRootViewController(nullptr);
    driver.runPending();
  }
}

TEST_F(Controllers, PoppedScreenIsDestroyedEvenAfterItsButtonWasUsed) {
  auto nav = std::make_shared<NavigationController>(screen("root"));
  window->setRootViewController(nav);
  std::weak_ptr<ViewController> pushed;
  {
    auto b = screen("detail");
    pushed = b;
    nav->pushViewController(b, false);
  }
  EXPECT_TRUE(driver.tapText("detail-button"));
  take();
  nav->popViewControllerAnimated(false);
  driver.runPending();
  EXPECT_TRUE(pushed.expired()) << driver.dumpTree();
  EXPECT_EQ(take(), (Log{"detail:willDisappear", "root:willAppear", "detail:didDisappear", "root:didAppear",
                         "detail:destroyed"}));
  EXPECT_EQ(driver.findByText("detail-button"), nullptr);
}

// A screen whose back button pops it at once and then still uses its fields.
class SelfPopping : public LoggingScreen {
 public:
  using LoggingScreen::LoggingScreen;
  void viewDidLoad() override {
    LoggingScreen::viewDidLoad();
    auto back = make<Button>(Rect(0, 20, 44, 44));
    back->setTitle("back");
    back->addTarget(this, &SelfPopping::backClick, ControlEvent::TouchUpInside);
    view()->addSubview(back);
  }
  void backClick() {
    navigationController()->popViewControllerAnimated(false);
    note = navigationController() ? "still in the stack" : "left the stack";
    log()->push_back(note);
  }
  std::vector<std::string>* log() { return logRef; }
  std::vector<std::string>* logRef = nullptr;
  std::string note;
};

TEST_F(Controllers, ScreenThatPopsItselfFinishesItsActionBeforeItGoes) {
  auto nav = std::make_shared<NavigationController>(screen("root"));
  window->setRootViewController(nav);
  nav->setNavigationBarHidden(true);  // the screen draws its own back where the bar would be
  std::weak_ptr<ViewController> weak;
  {
    auto s = std::make_shared<SelfPopping>("self", &log);
    s->logRef = &log;
    weak = s;
    nav->pushViewController(s, false);
  }
  take();
  ASSERT_TRUE(driver.tapText("back")) << tree();
  EXPECT_TRUE(weak.expired()) << "let go once the run loop turned";
  auto events = take();
  ASSERT_FALSE(events.empty());
  EXPECT_NE(std::find(events.begin(), events.end(), "left the stack"), events.end());
  EXPECT_EQ(events.back(), "self:destroyed");
}

TEST_F(Controllers, PopToAndPopToRootReturnThePoppedScreens) {
  auto root = screen("r");
  auto nav = std::make_shared<NavigationController>(root);
  window->setRootViewController(nav);
  auto s1 = screen("s1");
  nav->pushViewController(s1, false);
  nav->pushViewController(screen("s2"), false);
  nav->pushViewController(screen("s3"), false);
  take();
  auto popped = nav->popToViewController(s1.get(), false);
  ASSERT_EQ(popped.size(), 2u);
  popped.clear();
  driver.runPending();
  EXPECT_EQ(take(), (Log{"s3:willDisappear", "s1:willAppear", "s3:didDisappear", "s1:didAppear", "s2:destroyed",
                         "s3:destroyed"}))
      << "the hidden middle screen never appears";
  EXPECT_EQ(nav->topViewController(), s1.get());
  nav->pushViewController(screen("s4"), false);
  EXPECT_EQ(nav->popToRootViewControllerAnimated(false).size(), 2u);
  EXPECT_EQ(nav->topViewController(), root.get());
  EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr) << "the root stays";
  EXPECT_TRUE(nav->popToViewController(screen("stranger").get(), false).empty());
}

TEST_F(Controllers, ScreensFindTheirNavigationAndTabControllers) {
  auto home = screen("home");
  auto tabs = std::make_shared<TabBarController>();
  auto nav0 = std::make_shared<NavigationController>(home);
  auto nav1 = std::make_shared<NavigationController>(screen("course"));
  tabs->setViewControllers({nav0, nav1});
  window->setRootViewController(tabs);
  EXPECT_EQ(home->navigationController(), nav0.get());
  EXPECT_EQ(home->tabBarController(), tabs.get());
  auto pushed = screen("pushed");
  nav0->pushViewController(pushed, false);
  EXPECT_EQ(pushed->tabBarController(), tabs.get());
  EXPECT_EQ(pushed->parentViewController(), nav0.get());
}

TEST_F(Controllers, TabSelectionSwitchesAppearanceAndKeepsStacks) {
  auto tabs = std::make_shared<TabBarController>();
  auto nav0 = std::make_shared<NavigationController>(screen("t0"));
  auto nav1 = std::make_shared<NavigationController>(screen("t1"));
  tabs->setViewControllers({nav0, nav1});
  window->setRootViewController(tabs);
  EXPECT_EQ(take(), (Log{"t0:load", "t0:willAppear", "t0:didAppear"})) << "only the selected tab loads";
  nav0->pushViewController(screen("deep"), false);
  take();
  tabs->setSelectedIndex(1);
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  EXPECT_EQ(take(), (Log{"deep:willDisappear", "t1:load", "t1:willAppear", "deep:didDisappear", "t1:didAppear"}));
  tabs->setSelectedIndex(1);
  EXPECT_TRUE(take().empty()) << "selecting the selected tab changes nothing";
  tabs->setSelectedIndex(7);
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  tabs->setSelectedIndex(0);
  EXPECT_EQ(nav0->viewControllers().size(), 2u) << "switching tabs does not pop";
  EXPECT_EQ(take(), (Log{"t1:willDisappear", "deep:willAppear", "t1:didDisappear", "deep:didAppear"}));
}

TEST_F(Controllers, ModalScreenCoversItsPresenterUntilDismissed) {
  auto nav = std::make_shared<NavigationController>(screen("home"));
  window->setRootViewController(nav);
  take();
  auto login = screen("login");
  auto loginNav = std::make_shared<NavigationController>(login);
  loginNav->modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
  int presented = 0;
  nav->topViewController()->presentViewController(loginNav, true, [&] { ++presented; });
  EXPECT_EQ(take(), (Log{"login:load", "login:willAppear", "home:willDisappear"}));
  EXPECT_EQ(presented, 0);
  driver.advance(ViewController::kTransitionDuration);
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(take(), (Log{"login:didAppear", "home:didDisappear"}));
  EXPECT_EQ(login->presentingViewController(), nav->topViewController());
  EXPECT_EQ(driver.findByText("home-button"), nullptr) << "the covered screen is not shown";

  // The presented screen dismisses itself from inside its navigation stack.
  std::weak_ptr<ViewController> weakLogin = login;
  login.reset();
  loginNav.reset();
  int dismissed = 0;
  static_cast<ViewController*>(weakLogin.lock().get())->dismissViewControllerAnimated(false, [&] { ++dismissed; });
  EXPECT_EQ(dismissed, 1);
  driver.runPending();
  EXPECT_EQ(take(), (Log{"login:willDisappear", "home:willAppear", "login:didDisappear", "home:didAppear",
                         "login:destroyed"}));
  EXPECT_EQ(nav->topViewController()->presentedViewController(), nullptr);
  EXPECT_TRUE(driver.tapText("home-button"));
}

// A modal screen moving in or out takes no tap, as a stack that moves takes
// none: a tap meant for the presenter does not reach the screen arriving
// over it, and a tap on a leaving screen (its close control tapped twice, or
// a control beside it) does not act on a screen that is already going;
// once the move is over, taps act again.
TEST_F(Controllers, NoTapReachesAModalScreenWhileItMovesInOrOut) {
  auto root = screen("root");
  window->setRootViewController(root);
  auto modal = screen("modal");
  auto button = [](ViewController& vc) { return vc.view()->subviews().front(); };
  root->presentViewController(modal, true);
  take();
  EXPECT_FALSE(driver.tap(button(*modal))) << "the arriving screen takes no tap";
  driver.finishAnimations();
  take();
  EXPECT_TRUE(driver.tap(button(*modal)));
  EXPECT_EQ(take(), (Log{"modal:click"}));

  root->dismissViewControllerAnimated(true);
  take();
  EXPECT_FALSE(driver.tap(button(*modal))) << "the leaving screen takes no tap";
  driver.finishAnimations();
  EXPECT_EQ(take(), (Log{"modal:didDisappear", "root:didAppear"}));
  EXPECT_TRUE(driver.tap(button(*root)));
  EXPECT_EQ(take(), (Log{"root:click"}));

  // A screen shown over its presenter without covering it: the same.
  auto over = screen("over");
  over->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
  root->presentViewController(over, true);
  take();
  EXPECT_FALSE(driver.tap(button(*over)));
  driver.finishAnimations();
  root->dismissViewControllerAnimated(true);
  EXPECT_FALSE(driver.tap(button(*over)));
  driver.finishAnimations();
  take();
  EXPECT_TRUE(driver.tap(button(*root)));
  EXPECT_EQ(take(), (Log{"root:click"}));
  // Without animation nothing moves: taps act at once.
  root->presentViewController(modal, false);
  take();
  EXPECT_TRUE(driver.tap(button(*modal)));
  EXPECT_EQ(take(), (Log{"modal:click"}));
}

// The back key (the desktop's Escape) is a tap on the back the screen on top
// shows, and nothing else: the control's own action runs (here it only
// writes the log, and the stack stays as it is: the key never pops by
// itself); where no back is drawn, where it takes no touches, or where a view
// over it takes the tap (a waiting overlay, an alert, a sheet, a screen
// sliding in), nothing happens. A tip lets taps through, and so the key.
TEST_F(Controllers, TheBackKeyTapsTheBackTheScreenShowsAndNothingElse) {
  struct Drawn {
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<View> bar;
    std::shared_ptr<Button> back;
  };
  // A screen drawing its own bar with its back (the stack's bar hidden).
  auto drawn = [&](const std::string& name) {
    Drawn d{screen(name), make<View>(Rect(0, 0, 375, 64)), make<Button>(Rect(0, 20, 44, 44))};
    d.back->isBackControl = true;
    d.back->addAction([this, name](Control&) { log.push_back(name + ":back"); }, ControlEvent::TouchUpInside);
    d.bar->addSubview(d.back);
    d.screen->view()->addSubview(d.bar);
    return d;
  };
  std::vector<std::shared_ptr<View>> over;
  struct Case {
    const char* what;
    std::function<void(NavigationController&, Drawn&)> arrange;
    const char* tapped;  // the log line of the back tapped, or "" for none
  };
  const Case cases[] = {
      {"its own back drawn", [](NavigationController&, Drawn&) {}, "top:back"},
      {"the back hidden", [](NavigationController&, Drawn& d) { d.back->hidden = true; }, ""},
      {"the back faded out", [](NavigationController&, Drawn& d) { d.back->alpha = 0; }, ""},
      {"the back disabled", [](NavigationController&, Drawn& d) { d.back->setEnabled(false); }, ""},
      {"its bar taking no touches", [](NavigationController&, Drawn& d) { d.bar->userInteractionEnabled = false; }, ""},
      {"a left control that is no back", [](NavigationController&, Drawn& d) { d.back->isBackControl = false; }, ""},
      {"a second back drawn over the first", [this](NavigationController&, Drawn& d) {
         auto front = make<Button>(Rect(0, 20, 44, 44));
         front->isBackControl = true;
         front->addAction([this](Control&) { log.push_back("top:front-back"); }, ControlEvent::TouchUpInside);
         d.screen->view()->addSubview(front);
       }, "top:front-back"},
      {"a waiting overlay over the window", [&](NavigationController&, Drawn&) {
         over.push_back(ProgressOverlay::showOn(window.get(), false));
       }, ""},
      {"a tip over the window", [&](NavigationController&, Drawn&) {
         auto tip = ProgressOverlay::showOn(window.get(), false);
         tip->mode = ProgressOverlayMode::Text;
         over.push_back(tip);
       }, "top:back"},
      {"a view over the back (a picker's cover)", [&](NavigationController&, Drawn& d) {
         over.push_back(make<View>(Rect(0, 0, 375, 100)));
         d.screen->view()->addSubview(over.back());
       }, ""},
      {"an alert up", [](NavigationController&, Drawn&) {
         std::make_shared<AlertView>("提示", "msg", nullptr, "好的")->show();
       }, ""},
      {"an action sheet up", [&](NavigationController&, Drawn& d) {
         auto sheet = std::make_shared<ActionSheet>("", nullptr, "取消", "", std::vector<std::string>{"a"});
         sheet->showInView(d.screen->view().get());
         over.push_back(sheet);
       }, ""},
      {"the screen still sliding in", [&](NavigationController& nav, Drawn&) {
         nav.pushViewController(screen("arriving"), true);
       }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto nav = std::make_shared<NavigationController>(screen("root"));
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    auto top = drawn("top");
    nav->pushViewController(top.screen, false);
    driver.finishAnimations();
    c.arrange(*nav, top);
    take();
    const bool tapped = window->tapBackControl();
    driver.runPending();
    Log expected;
    if (*c.tapped) expected.push_back(c.tapped);
    Log backs;
    for (const auto& line : take())
      if (line.find("back") != std::string::npos) backs.push_back(line);
    EXPECT_EQ(backs, expected) << tree();
    EXPECT_EQ(tapped, *c.tapped != 0);
    EXPECT_EQ(nav->viewControllers().size(), std::string(c.what) == "the screen still sliding in" ? 3u : 2u)
        << "the key never pops by itself";
    AlertView::dismissAllWithoutReport();
    for (const auto& sheet : ActionSheet::visibleSheets())
      sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    for (const auto& v : over) v->removeFromSuperview();
    over.clear();
    driver.finishAnimations();
    window->setRootViewController(nullptr);
    driver.runPending();
  }

  // The stack's standard back, where its bar shows it: pressed twice while
  // the first goes back, one screen goes; where the screen puts a control of
  // its own in its place (no back), nothing.
  auto root = screen("root");
  auto nav = std::make_shared<NavigationController>(root);
  window->setRootViewController(nav);
  auto middle = screen("middle");
  nav->pushViewController(middle, false);
  nav->pushViewController(screen("top"), false);
  EXPECT_TRUE(window->tapBackControl());
  EXPECT_FALSE(window->tapBackControl()) << "a second press while the stack moves";
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), middle.get());
  middle->navigationItem.leftBarButtonView = make<Button>(Rect(0, 0, 39, 39));
  nav->updateNavigationBar();
  EXPECT_FALSE(window->tapBackControl()) << "the screen's own left control is no back";
  EXPECT_EQ(nav->topViewController(), middle.get());
  middle->navigationItem.leftBarButtonView = nullptr;
  nav->updateNavigationBar();
  EXPECT_FALSE(window->tapBackControl()) << "the back still fading in where the screen's control was";
  driver.finishAnimations();
  EXPECT_TRUE(window->tapBackControl());
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), root.get());
  EXPECT_FALSE(window->tapBackControl()) << "the root shows no back";

  // A modal screen: its own "取消" runs; one that shows none stays; the
  // presenter's back under it is out of reach.
  window->setRootViewController(nullptr);
  nav->setNavigationBarHidden(true);
  auto presenter = drawn("presenter");
  window->setRootViewController(presenter.screen);
  auto modal = drawn("modal");
  presenter.screen->presentViewController(modal.screen, false);
  take();
  EXPECT_TRUE(window->tapBackControl());
  EXPECT_EQ(take(), (Log{"modal:back"}));
  modal.back->removeFromSuperview();
  EXPECT_FALSE(window->tapBackControl()) << "the presenter's back lies under the modal screen";
  EXPECT_EQ(take(), Log{});
  EXPECT_EQ(presenter.screen->presentedViewController(), modal.screen.get());
}

// A screen on its way out presents nothing (a late answer to it, after its
// back was tapped): popped (also to the root, with the screens between),
// or inside a modal screen being dismissed, the modal screen is not shown,
// its completion does not run, and nothing is left over the window once the
// way out ends. A screen staying, or covered by a pushed one, still presents.
TEST_F(Controllers, AScreenOnItsWayOutPresentsNothing) {
  struct Case {
    const char* what;
    // Arranges a stack and returns the screen that presents next.
    std::function<std::shared_ptr<ViewController>(NavigationController&)> arrange;
    bool shown;
  };
  const Case cases[] = {
      {"the top screen, staying", [&](NavigationController& nav) { return nav.viewControllers().back(); }, true},
      {"a screen covered by one pushed over it", [&](NavigationController& nav) {
         auto covered = nav.viewControllers().back();
         nav.pushViewController(screen("over"), true);
         return covered;
       }, true},
      {"the top screen being popped", [&](NavigationController& nav) {
         auto top = nav.viewControllers().back();
         nav.popViewControllerAnimated(true);
         return top;
       }, false},
      {"a screen popped to the root with the one above it", [&](NavigationController& nav) {
         auto between = nav.viewControllers().back();
         nav.pushViewController(screen("above"), false);
         nav.popToRootViewControllerAnimated(true);
         return between;
       }, false},
      {"a screen inside a modal screen being dismissed", [&](NavigationController& nav) {
         auto inside = screen("inside");
         auto modal = std::make_shared<NavigationController>(inside);
         nav.viewControllers().back()->presentViewController(modal, false);
         modal->dismissViewControllerAnimated(true);
         return std::static_pointer_cast<ViewController>(inside);
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto nav = std::make_shared<NavigationController>(screen("root"));
    window->setRootViewController(nav);
    nav->pushViewController(screen("page"), false);
    driver.finishAnimations();
    auto presenter = c.arrange(*nav);
    auto late = screen("late");
    std::weak_ptr<ViewController> lateAlive = late;
    bool completed = false;
    presenter->presentViewController(late, true, [&] { completed = true; });
    EXPECT_EQ(presenter->presentedViewController() != nullptr, c.shown);
    driver.finishAnimations();
    EXPECT_EQ(completed, c.shown);
    bool drawn = false;
    for (const auto& v : window->subviews()) drawn = drawn || (lateAlive.lock() && v == lateAlive.lock()->view());
    EXPECT_EQ(drawn, c.shown) << tree();
    if (c.shown) presenter->dismissViewControllerAnimated(false);
    presenter.reset();
    late.reset();
    window->setRootViewController(nullptr);
    driver.runPending();
  }
}

TEST_F(Controllers, SecondPresentWhilePresentingIsIgnored) {
  auto root = screen("root");
  window->setRootViewController(root);
  root->presentViewController(screen("first"), false);
  bool ran = false;
  root->presentViewController(screen("second"), false, [&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_NE(root->presentedViewController(), nullptr);
  root->dismissViewControllerAnimated(false);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(Controllers, OverFullScreenLeavesThePresenterShown) {
  auto root = screen("root");
  window->setRootViewController(root);
  take();
  auto overlay = screen("overlay");
  overlay->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
  root->presentViewController(overlay, false);
  EXPECT_EQ(take(), (Log{"overlay:load", "overlay:willAppear", "overlay:didAppear"}));
}

TEST_F(Controllers, DestroyingAScreenReleasesItsChildrenAndView) {
  std::weak_ptr<View> view;
  std::weak_ptr<ViewController> child;
  {
    auto parent = screen("parent");
    auto c = screen("child");
    parent->addChildViewController(c);
    parent->view()->addSubview(c->view());
    view = parent->view();
    child = c;
  }
  EXPECT_TRUE(view.expired());
  EXPECT_TRUE(child.expired());
}

}  // namespace
}  // namespace kit::ui::testing
