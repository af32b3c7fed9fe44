// The patterns the application's screens are built from, end to end: a tab
// bar controller with its own picture-button bar that pushed screens hide, a
// screen base with its own 64 pt bar and back button, and a placeholder view
// whose button asks its screen to retry.
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

// Builds a small application the way its screens are put together and drives it by taps. A tab bar
// controller holds four navigation controllers, each starting with a root screen, and shows its
// own bar of buttons. When a screen appears it hides the built-in navigation bar and shows or
// hides that button bar, so pushing and popping need no further calls. The shell is declared ahead
// because the screens reach for it when they appear, and it in turn creates them.
class Shell;

// A screen with its own bar: back button (picture) and centred title.
class BarScreen : public ViewController {
 public:
  explicit BarScreen(std::string t, bool isRoot) : titleText(std::move(t)), root(isRoot) {}
  void viewDidLoad() override {
    double w = view()->bounds().width();
    view()->backgroundColor = Color::whiteColor();
    naviView = make<View>(Rect(0, 0, w, 64));
    // A root screen has nothing to go back to. Its button pointer stays null, and the title's
    // margin below is chosen by that.
    if (!root) {
      backButton = make<Button>(Rect(0, 20, 44, 44));
      backButton->setBackgroundImage(Image::imageNamed("arrow_back"));
      backButton->addTarget(this, &BarScreen::baseBackButtonClick, ControlEvent::TouchUpInside);
      naviView->addSubview(backButton);
    }
    // The margin is taken off both sides, so the title stays centred in the bar and not in the
    // space right of the button: 375 - 2 * 44 = 287 wide.
    double m = backButton ? 44 : 0;
    titleLabel = make<Label>(Rect(m, 20, w - 2 * m, 44));
    titleLabel->setText(titleText);
    titleLabel->textAlignment = TextAlignment::Center;
    naviView->addSubview(titleLabel);
    view()->addSubview(naviView);
    auto open = make<Button>(Rect(20, 200, 100, 40));
    open->setTitle("open " + titleText);
    open->addTarget(this, &BarScreen::openClick, ControlEvent::TouchUpInside);
    view()->addSubview(open);
  }
  // Defined after the shell class, because its body needs the complete type for the cast and for
  // the bar.
  void viewWillAppear(bool animated) override;
  // The pop can end in this screen's destruction, so nothing of the screen should be used after
  // it.
  void baseBackButtonClick() { navigationController()->popViewControllerAnimated(true); }
  // Each push adds a "+" to the title, which keeps the texts of stacked screens distinct for the
  // lookups by text.
  void openClick() { navigationController()->pushViewController(std::make_shared<BarScreen>(titleText + "+", false), true); }

  std::string titleText;
  bool root;
  std::shared_ptr<View> naviView;
  std::shared_ptr<Button> backButton;
  std::shared_ptr<Label> titleLabel;
};

// The root: four tabs and its own 49 pt bar of picture buttons.
class Shell : public TabBarController {
 public:
  void viewDidLoad() override {
    tabBar()->hidden = true;
    Rect b = view()->bounds();
    double w = b.width();
    tabbarView = make<View>(Rect(0, b.height() - 49, w, 49));
    tabbarView->backgroundColor = Color::whiteColor();
    view()->addSubview(tabbarView);
    const char* names[] = {"home", "companion", "teacher", "mine"};
    double slot = w / 4;
    for (int i = 0; i < 4; ++i) {
      // At 320 pt a slot is 80 wide, so the first button starts at (80 - 30) / 2 - 20 = 5 and the
      // others follow 80 apart. Being 70 wide, each has its middle at 5 + 35 = 40, the middle of
      // its slot.
      auto b2 = make<Button>(Rect((slot - 30) / 2 + slot * i - 20, 2.5, 70, 44));
      // The tag is the tab's index. The tap handler reads the tab from it, so it must match the
      // order of the controllers below.
      b2->tag = i;
      b2->setImage(Image::imageNamed(names[i]));
      b2->setImage(Image::imageNamed(std::string(names[i]) + "_green"), ControlState::Selected);
      b2->imageEdgeInsets = {0, 13, 0, 13};
      b2->addTarget(this, &Shell::selectedTab, ControlEvent::TouchUpInside);
      b2->setSelected(i == 0);
      tabbarView->addSubview(b2);
      buttons.push_back(b2);
    }
    std::vector<std::shared_ptr<ViewController>> navs;
    for (int i = 0; i < 4; ++i)
      navs.push_back(std::make_shared<NavigationController>(std::make_shared<BarScreen>(names[i], true)));
    // Comes after the bar is built: a screen that appears as a result sets the bar's hidden flag
    // and would find a null pointer otherwise.
    setViewControllers(navs);
  }
  void selectedTab(Button* sender) {
    setSelectedIndex(static_cast<size_t>(sender->tag));
    // Every button is set, not just the one tapped, so the previously selected one is cleared
    // without having to remember it.
    for (auto& b2 : buttons) b2->setSelected(b2.get() == sender);
  }
  std::shared_ptr<View> tabbarView;
  std::vector<std::shared_ptr<Button>> buttons;
};

void BarScreen::viewWillAppear(bool) {
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  // Runs on each appearance, so returning to a root screen brings the bar back by itself. The cast
  // gives null when there is no tab bar controller or it is of another type, and the screen then
  // leaves the bar alone.
  if (auto* shell = dynamic_cast<Shell*>(tabBarController())) shell->tabbarView->hidden = !root;
}

class ScreenPatterns : public UiTest {
 protected:
  // The size is set before the window and the shell exist, because the shell works out its slots
  // from its view's bounds once, on loading. Pending work is then run so that tests start from a
  // settled screen.
  void start(Size screen) {
    Screen::main().setSize(screen);
    window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    shell = std::make_shared<Shell>();
    window->setRootViewController(shell);
    driver.runPending();
  }
  std::shared_ptr<Shell> shell;
};

TEST_F(ScreenPatterns, OwnTabBarButtonsSitInTheirSlotsAndSwitchTabs) {
  start(Screen::kSize320x480);
  std::vector<double> xs;
  for (auto& b : shell->buttons) xs.push_back(b->frame().x());
  EXPECT_EQ(xs, (std::vector<double>{5, 85, 165, 245}));
  // The bar sits on the bottom edge: 480 - 49 = 431.
  EXPECT_EQ(shell->tabbarView->frame(), Rect(0, 431, 320, 49));
  EXPECT_TRUE(driver.tap(shell->buttons[3])) << tree();
  EXPECT_EQ(shell->selectedIndex(), 3u);
  EXPECT_TRUE(shell->buttons[3]->selected());
  EXPECT_FALSE(shell->buttons[0]->selected());
  EXPECT_NE(driver.findByText("mine"), nullptr);
  EXPECT_EQ(driver.findByText("home"), nullptr) << "the other tab's screen left the tree";
}

TEST_F(ScreenPatterns, PushedScreensHideTheOwnBarAndTheBackButtonPops) {
  start(Screen::kSize375x667);
  EXPECT_TRUE(driver.tapText("open home"));
  // The push is animated, so it has to finish before the bar, the title and the stack are checked.
  driver.finishAnimations();
  EXPECT_TRUE(shell->tabbarView->hidden);
  auto title = driver.findByText("home+");
  ASSERT_NE(title, nullptr) << tree();
  EXPECT_EQ(title->frame(), Rect(44, 20, 375 - 88, 44)) << "a left picture button narrows the title";
  auto* nav = shell->selectedViewController();
  // Held weakly so that the test does not keep alive the screen whose destruction it checks below.
  std::weak_ptr<ViewController> pushed = static_cast<NavigationController*>(nav)->viewControllers().back();
  auto back = static_cast<BarScreen*>(pushed.lock().get())->backButton;
  EXPECT_TRUE(driver.tap(back));
  // The test's own hold on the button ends before the check that the screen is gone.
  back.reset();
  driver.finishAnimations();
  EXPECT_TRUE(pushed.expired()) << "the popped screen is destroyed";
  EXPECT_FALSE(shell->tabbarView->hidden);
  EXPECT_EQ(driver.findByText("home+"), nullptr);
}

TEST_F(ScreenPatterns, PlaceholderBelowTheBarAsksItsScreenToRetry) {
  start(Screen::kSize320x480);
  struct Retrying : Responder {
    int retries = 0;
    void refreshClick() { ++retries; }
  };
  auto screen = std::make_shared<Retrying>();
  auto* home = static_cast<NavigationController*>(shell->selectedViewController())->topViewController();
  // Starts below the 64 pt bar and covers the rest of the screen, including the open button at y
  // 200 to 240.
  auto placeholder = make<View>(Rect(0, 64, 320, 480 - 64));
  placeholder->backgroundColor = Color::whiteColor();
  // The height is 568 / 1334 * 80, about 34 pt. In screen coordinates the button starts at 64 +
  // 300 = 364 and ends near 398, above the tab bar's 431.
  auto refresh = make<Button>(Rect(64, 300, 320 - 128, 568 / 1334.0 * 80));
  refresh->setTitle("刷新");
  refresh->cornerRadius = refresh->frame().height() / 2;
  refresh->addTarget(screen.get(), &Retrying::refreshClick, ControlEvent::TouchUpInside);
  placeholder->addSubview(refresh);
  // Added last, so it lies over the screen's own button and takes the touches there until it is
  // removed.
  home->view()->addSubview(placeholder);
  EXPECT_TRUE(driver.tapText("刷新"));
  EXPECT_EQ(screen->retries, 1);
  EXPECT_FALSE(driver.tapText("open home")) << "covered by the placeholder";
  placeholder->removeFromSuperview();
  EXPECT_TRUE(driver.tapText("open home"));
}

}  // namespace
}  // namespace kit::ui::testing
