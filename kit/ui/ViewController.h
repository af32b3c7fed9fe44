#pragma once
// ViewController: a screen. It owns its root view (built on first use by
// loadView, then viewDidLoad), runs the appearance steps (will/did appear and
// disappear, each exactly once per transition), holds its child controllers and
// the controller it presents modally.
//
// Ownership: a parent owns its children and a presenter owns what it presents
// (shared_ptr); the parent, presenter and view-to-controller links are back
// links cleared when the relation ends, so a popped or dismissed screen is
// destroyed once nothing else holds it. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Image.h"
#include "kit/ui/Responder.h"
#include "kit/ui/View.h"

namespace kit::ui {

class NavigationController;
class TabBarController;

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext, OverFullScreen, OverCurrentContext };
enum class StatusBarStyle { Default, LightContent };

// What the navigation bar shows for a screen (our screens mostly draw their own bar).
struct NavigationItem {
  std::string title;
  bool hidesBackButton = false;
  std::shared_ptr<View> titleView;
  std::shared_ptr<View> leftBarButtonView;
  std::shared_ptr<View> rightBarButtonView;
};

struct TabBarItem {
  std::string title;
  std::shared_ptr<Image> image;
  std::shared_ptr<Image> selectedImage;
  std::string badgeValue;
  int tag = 0;
};

class ViewController : public Responder {
 public:
  // Where a controller is in its appearance.
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  // Time an animated transition (push, pop, present, dismiss) takes.
  static constexpr double kTransitionDuration = 0.35;

  ViewController();
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // View ------------------------------------------------------------------------
  // The root view, loaded on first use (loadView, then viewDidLoad).
  const std::shared_ptr<View>& view();
  void setView(std::shared_ptr<View> view);
  bool isViewLoaded() const { return view_ != nullptr; }
  // Loads the view now if it is not loaded.
  void loadViewIfNeeded() { (void)view(); }

  // Lifecycle hooks ----------------------------------------------------------------
  // Default: a plain view the size of the screen.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }

  // Properties ----------------------------------------------------------------------
  std::string title;
  NavigationItem navigationItem;
  TabBarItem tabBarItem;
  bool hidesBottomBarWhenPushed = false;
  bool automaticallyAdjustsScrollViewInsets = true;
  ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
  ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;

  // Containment ---------------------------------------------------------------------
  ViewController* parentViewController() const { return parent_; }  // back link; it owns us
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) {}
  virtual void didMoveToParentViewController(ViewController* parent) {}
  // The nearest navigation / tab bar controller among our ancestors.
  NavigationController* navigationController() const;
  TabBarController* tabBarController() const;
  std::shared_ptr<ViewController> sharedController() { return sharedAs<ViewController>(); }

  // Modal screens -------------------------------------------------------------------
  // Shows vc over this screen's window; completion runs when it has appeared.
  // Ignored (completion not run) while this controller already presents one,
  // and while it (or a container it lies in) is leaving: popped from its
  // stack, or dismissed.
  void presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                             std::function<void()> completion = {});
  // Dismisses what this controller presents, or, when it presents nothing, the
  // modal screen it (or an ancestor) is shown in.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
  ViewController* presentedViewController() const { return presented_.get(); }
  ViewController* presentingViewController() const;  // back link; it owns the presented one
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  bool isMovingToParentViewController() const { return movingToParent_; }
  bool isMovingFromParentViewController() const { return movingFromParent_; }

  // Appearance ----------------------------------------------------------------------
  Appearance appearance() const { return appearance_; }
  // Runs viewWill(Dis)Appear once, and forwards to appearanceChildren().
  void beginAppearanceTransition(bool appearing, bool animated);
  // Runs viewDid(Dis)Appear once, and forwards to appearanceChildren().
  void endAppearanceTransition();
  // The children whose appearance follows ours (default: all of them).
  virtual std::vector<ViewController*> appearanceChildren() const;

  Responder* nextResponder() const override;

 protected:
  // For containers: ends the relation without the move callbacks.
  void detachChild(ViewController* child);
  bool movingToParent_ = false;
  bool movingFromParent_ = false;

 private:
  friend class NavigationController;
  friend class TabBarController;
  friend class Window;
  ViewController* topAncestor();

  std::shared_ptr<View> view_;
  ViewController* parent_ = nullptr;       // owns us through children_
  ViewController* presenting_ = nullptr;   // owns us through presented_
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  Appearance appearance_ = Appearance::Disappeared;
  bool lastAnimated_ = false;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  bool loadingView_ = false;
};

}  // namespace kit::ui
