#pragma once
// TabBarController: one of several screens (usually navigation controllers)
// shown at a time, chosen by selectedIndex; the system tab bar (49 pt at the
// bottom) may be hidden by an application that draws its own. Owns its screens.
// Main thread only.
#include <memory>
#include <vector>

#include "kit/ui/ViewController.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class TabBarController;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  // Answers false to refuse a tab the user tapped.
  virtual bool shouldSelectViewController(TabBarController* tabs, ViewController* vc) { return true; }
  virtual void didSelectViewController(TabBarController* tabs, ViewController* vc) {}
};

class TabBarController : public ViewController {
 public:
  static constexpr double kTabBarHeight = 49;

  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }

  size_t selectedIndex() const { return selected_; }
  // Shows the tab at index (ignored when out of range); no delegate calls.
  void setSelectedIndex(size_t index);
  ViewController* selectedViewController() const;
  void setSelectedViewController(ViewController* vc);
  // What a tap on the system bar's item does: asks the delegate, selects, tells it.
  void selectTabByUser(size_t index);

  // The system tab bar.
  const std::shared_ptr<View>& tabBar();

  Weak<TabBarControllerDelegate> delegate;

  void loadView() override;
  void viewWillLayoutSubviews() override;
  std::vector<ViewController*> appearanceChildren() const override;

 private:
  void showSelected(ViewController* previous);
  std::shared_ptr<View> tabBar_;
  size_t selected_ = 0;
};

}  // namespace kit::ui
