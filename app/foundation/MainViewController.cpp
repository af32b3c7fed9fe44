/*
 * Builds the four-tab root and keeps its own bar in step with the selected tab. viewDidLoad draws
 * the bar, gets a root screen for each tab, wraps each in a navigation stack and hands the stacks
 * to the base class. Both ways of switching, a tapped button and selectedTabByIndex, set the base
 * class's index and then repaint the buttons through markSelected. A maker installed after
 * viewDidLoad has run does not change the tabs already built.
 */
#include "app/foundation/MainViewController.h"

#include "app/foundation/CustomNavigationController.h"
#include "app/neighbours/TabRootStandIns.h"
#include "kit/ui/Screen.h"

namespace app {

using namespace kit::ui;

const char* const MainViewController::kTabImages[kTabCount] = {"home", "companion", "teacher", "mine"};
const char* const MainViewController::kTabSelectedImages[kTabCount] = {"home_green", "companion_green",
                                                                       "teacher_green", "mine_green"};

namespace {
MainViewController::TabRootMaker& tabRootMaker() {
  static MainViewController::TabRootMaker maker;
  return maker;
}
}  // namespace

void MainViewController::setTabRootMaker(TabRootMaker maker) { tabRootMaker() = std::move(maker); }

void MainViewController::viewDidLoad() {
  TabBarController::viewDidLoad();
  initTabbarView();
  std::vector<std::shared_ptr<ViewController>> stacks;
  MainViewControllers.clear();
  for (size_t i = 0; i < kTabCount; ++i) {
    std::shared_ptr<ViewController> root;
    if (auto& maker = tabRootMaker()) root = maker(i);
    // Reached both when no maker is installed and when the maker returns nullptr for this tab, so
    // tabs can be supplied one by one.
    if (!root) root = neighbours::makeTabRoot(i);
    stacks.push_back(std::make_shared<CustomNavigationController>(root));
    MainViewControllers.push_back(root);
  }
  setViewControllers(stacks);
}

void MainViewController::initTabbarView() {
  const double W = Screen::main().width(), H = Screen::main().height();
  tabBar()->hidden = true;

  tabbarView = std::make_shared<View>(Rect(0, H - kBarHeight, W, kBarHeight));
  tabbarView->backgroundColor = Color::whiteColor();
  view()->addSubview(tabbarView);

  auto line = std::make_shared<View>(Rect(0, 0, W, 1));
  line->backgroundColor = Color::rgb(200, 200, 200);
  tabbarView->addSubview(line);

  // On a 320 pt wide screen a slot is 80, so button i starts at 25 + 80i - 20 = 5 + 80i and ends
  // at 75 + 80i. The 30 and 20 below add up to half the button width of 70; change them together
  // with kButtonWidth.
  const double slot = W / kTabCount;
  tabBarButtonArray.clear();
  for (size_t i = 0; i < kTabCount; ++i) {
    // Centred in its slot.
    const double x = (slot - 30) / 2 + slot * i - 20;
    auto button = std::make_shared<Button>(Rect(x, kButtonTop, kButtonWidth, kButtonHeight));
    button->tag = static_cast<int>(i);
    button->setImage(Image::imageNamed(kTabImages[i]), ControlState::Normal);
    button->setImage(Image::imageNamed(kTabSelectedImages[i]), ControlState::Selected);
    button->showsTouchWhenHighlighted = true;
    // Takes 13 off each side of the 70 pt width, leaving the picture a 44 x 44 square.
    button->imageEdgeInsets = EdgeInsets{0, 13, 0, 13};
    button->addTarget(this, &MainViewController::selectedTab, ControlEvent::TouchUpInside);
    button->setSelected(i == 0);
    tabbarView->addSubview(button);
    tabBarButtonArray.push_back(button);
  }
}

void MainViewController::markSelected(long index) {
  for (auto& b : tabBarButtonArray) b->setSelected(b->tag == index);
}

void MainViewController::selectedTab(Button* button) {
  if (!button) return;
  setSelectedIndex(static_cast<size_t>(button->tag));
  markSelected(button->tag);
}

void MainViewController::selectedTabByIndex(long index) {
  // The check comes before the cast, because -1 would turn into a huge size_t.
  if (index < 0 || index >= static_cast<long>(kTabCount)) return;
  setSelectedIndex(static_cast<size_t>(index));
  markSelected(index);
}

MainViewController* MainViewController::of(const ViewController* screen) {
  return screen ? dynamic_cast<MainViewController*>(screen->tabBarController()) : nullptr;
}

void MainViewController::setTabbarHidden(const ViewController* screen, bool hidden) {
  // tabbarView is null until viewDidLoad has built it; a call before then is ignored.
  if (auto* main = of(screen); main && main->tabbarView) main->tabbarView->hidden = hidden;
}

}  // namespace app
