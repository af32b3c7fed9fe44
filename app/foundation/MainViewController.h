#pragma once
// MainViewController: the window's root, a tab bar controller with four tabs
// (home, courses, teachers, personal centre), each a CustomNavigationController.
// It hides the system tab bar and draws its own 49 pt bar of four picture
// buttons, tabbarView. Tab roots show that bar in their will-appear step and
// pushed screens hide it (setTabbarHidden); push routing and result screens
// switch tabs with selectedTabByIndex.
//
// Created once by the launch and kept as the window's root for the whole
// process; it owns the tab stacks (through its children) and the bar. The
// buttons call back through weak targets. Main thread only.
//
// The tab roots belong to areas above the foundation; the layer that links
// them installs a TabRootMaker before the controller loads its view. Tabs it
// gives nothing for (or all, before it is installed) get the plain stand-ins.
#include <functional>
#include <memory>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/View.h"

namespace app {

class MainViewController : public kit::ui::TabBarController {
 public:
  static constexpr size_t kTabCount = 4;
  static constexpr double kBarHeight = 49;
  static constexpr double kButtonWidth = 70;
  static constexpr double kButtonHeight = 44;
  static constexpr double kButtonTop = 2.5;
  // The picture of each tab and its selected (green) form, in tab order.
  static const char* const kTabImages[kTabCount];
  static const char* const kTabSelectedImages[kTabCount];

  // The application's own tab bar at the bottom of our view.
  std::shared_ptr<kit::ui::View> tabbarView;
  // The four tab root screens in tab order (not their navigation controllers).
  std::vector<std::shared_ptr<kit::ui::ViewController>> MainViewControllers;
  // The four tab buttons in tab order; a button's tag is its tab index.
  std::vector<std::shared_ptr<kit::ui::Button>> tabBarButtonArray;

  // Makes the root screen of a tab (0 to 3); nullptr leaves that tab to its stand-in.
  using TabRootMaker = std::function<std::shared_ptr<kit::ui::ViewController>(size_t index)>;
  // Installed once at launch; an empty maker restores the stand-ins.
  static void setTabRootMaker(TabRootMaker maker);

  void viewDidLoad() override;
  void initTabbarView();
  // The buttons' action: shows the tapped tab (its stack is left as it is).
  void selectedTab(kit::ui::Button* button);
  // Selects a tab from code (0 to 3).
  void selectedTabByIndex(long index);

  // The root tab bar controller a screen is shown in, or nullptr.
  static MainViewController* of(const kit::ui::ViewController* screen);
  // What a screen's will-appear step does with the bar: tab roots show it,
  // pushed screens hide it. Does nothing outside the root tab bar controller.
  static void setTabbarHidden(const kit::ui::ViewController* screen, bool hidden);

 private:
  void markSelected(long index);
};

}  // namespace app
