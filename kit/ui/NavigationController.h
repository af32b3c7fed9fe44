#pragma once
// NavigationController: a stack of screens; the top one's view fills ours,
// under the system bar (NavigationBar), which shows the top screen's title and
// items and, on every screen pushed above another, the standard back control
// (a pop, animated), unless the screen replaces or hides it.
//
// Push, pop, pop-to and pop-to-root change the stack at once; the appearance
// steps of the screens that leave and arrive run around the transition (after
// kTransitionDuration on the clock when animated). While an animated
// transition runs, the stack's view takes no touch, as the phone's stack
// ignores them until the arriving screen is in place: the second tap of a
// double tap neither reaches the screen arriving nor takes a second screen
// back. The stack owns its screens: a popped screen is destroyed once the
// transition is over and nothing else holds it. Main thread only.
#include <memory>
#include <vector>

#include "kit/ui/NavigationBar.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController* nav, ViewController* vc, bool animated) {}
  virtual void didShowViewController(NavigationController* nav, ViewController* vc, bool animated) {}
};

class NavigationController : public ViewController {
 public:
  static constexpr double kBarHeight = 44;
  static constexpr double kStatusBarHeight = 20;

  NavigationController();
  explicit NavigationController(std::shared_ptr<ViewController> root);

  void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
  // Returns the popped screen; nullptr at the root.
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  // Pops the screens above vc; empty when vc is not on the stack.
  std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* vc, bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> stack, bool animated);

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
  ViewController* topViewController() const;
  // The top screen, or the modal screen it presents.
  ViewController* visibleViewController() const;

  bool navigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  // The system bar (44 pt below the status bar; the application's screens
  // hide it and draw their own). nullptr until the view has loaded.
  const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
  // Shows the top screen's items again (a screen changed its title or items).
  void updateNavigationBar();
  // The standard back control: the top screen goes, animated.
  void backButtonClick();
  // Whether the bar shows the standard back control now (the bar shown, a
  // screen below the top one, and the top screen neither hiding the control
  // nor replacing it with a left view of its own).
  bool showsBackButton() const;
  // An animated push or pop is under way (its end has not run yet).
  bool isTransitioning() const { return transitions_ > 0; }

  Weak<NavigationControllerDelegate> delegate;

  void loadView() override;
  void viewWillLayoutSubviews() override;
  std::vector<ViewController*> appearanceChildren() const override;

 private:
  // Moves from the shown screen `from` to the new top; `leaving` stay alive
  // until the transition is over.
  void transition(const std::shared_ptr<ViewController>& from, std::vector<std::shared_ptr<ViewController>> leaving,
                  bool animated);
  void installTopView();
  // Puts a screen's view over the others on our view, under the bar.
  void showOnTop(const std::shared_ptr<View>& v);

  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
  std::shared_ptr<ViewController> shown_;  // the screen whose view is installed
  int transitions_ = 0;                     // animated transitions whose end has not run
};

}  // namespace kit::ui
