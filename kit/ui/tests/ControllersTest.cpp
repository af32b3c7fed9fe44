// Screens: the life cycle, navigation stacks, tabs, modal screens and the
// window's root; ownership so that a screen that leaves is destroyed.
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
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
