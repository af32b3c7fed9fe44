/*
 * Changes a stack of child screens and brings the view on show into line with it. Push, pop and
 * replace first note shown_, the screen installed so far, then edit the child list at once and
 * hand both to transition. That installs the new top's view, moves shown_ on, refreshes the bar
 * and leaves the closing steps to one closure, run immediately or when the animation ends. Until
 * the view has loaded only the child list changes, and loadView installs whichever screen is on
 * top by then.
 */
#include "kit/ui/NavigationController.h"

#include <algorithm>

#include "kit/foundation/Intent.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Animator.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"

namespace kit::ui {

namespace {

// The stack's own view: no touch reaches the screens (nor the bar) while an
// animated transition of its stack runs.
class StackView : public View {
 public:
  using View::View;
  std::shared_ptr<View> hitTest(Point p) override {
    auto* nav = dynamic_cast<NavigationController*>(viewController());
    if (nav && nav->isTransitioning()) return nullptr;
    return View::hitTest(p);
  }
};

}  // namespace

NavigationController::NavigationController() = default;

// The root is added without a transition, as no view exists yet; loadView puts it on show.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  if (root) addChildViewController(root);
}

ViewController* NavigationController::topViewController() const {
  return childViewControllers().empty() ? nullptr : childViewControllers().back().get();
}

ViewController* NavigationController::visibleViewController() const {
  ViewController* top = topViewController();
  if (presentedViewController()) return presentedViewController();
  return top;
}

void NavigationController::loadView() {
  setView(std::make_shared<StackView>(Screen::main().bounds()));
  bar_ = std::make_shared<NavigationBar>(Rect(0, kStatusBarHeight, Screen::main().width(), kBarHeight));
  // The bar may have been hidden before it existed, so the remembered setting is applied here.
  bar_->hidden = barHidden_;
  bar_->backButton()->addTarget(this, &NavigationController::backButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(bar_);
  installTopView();
}

void NavigationController::installTopView() {
  if (!isViewLoaded()) return;
  auto top = childViewControllers().empty() ? nullptr : childViewControllers().back();
  if (!top) return;
  auto v = top->view();
  v->setFrame(view()->bounds());
  if (v->superview() != view().get()) showOnTop(v);
  shown_ = top;
  updateNavigationBar();
}

void NavigationController::showOnTop(const std::shared_ptr<View>& v) {
  // Over everything shown on our view so far (an overlay a screen left on it
  // included), under the bar only.
  view()->addSubview(v);
  // The view just added lands in front of the bar, so the bar has to be raised again after each
  // one.
  view()->bringSubviewToFront(bar_.get());
}

void NavigationController::updateNavigationBar() {
  if (!bar_) return;
  const auto& stack = childViewControllers();
  ViewController* top = stack.empty() ? nullptr : stack.back().get();
  // With three screens on the stack this is index 1, the one under the top; with one screen there
  // is none, and the bar gets nullptr.
  ViewController* below = stack.size() > 1 ? stack[stack.size() - 2].get() : nullptr;
  bar_->showItems(top, below);
}

void NavigationController::backButtonClick() { popViewControllerAnimated(true); }

bool NavigationController::showsBackButton() const {
  return bar_ && !barHidden_ && !bar_->backButton()->hidden;
}

void NavigationController::viewWillLayoutSubviews() {
  // Two screens can have their views here while a transition runs, so every installed child is
  // resized, not just the top one.
  for (auto& c : childViewControllers())
    if (c->isViewLoaded() && c->view()->superview() == view().get()) c->view()->setFrame(view()->bounds());
  if (bar_) bar_->setFrame(Rect(0, kStatusBarHeight, view()->bounds().width(), kBarHeight));
}

// Goes by the installed screen first, as the child list can already have a new top that transition
// has not put on show.
std::vector<ViewController*> NavigationController::appearanceChildren() const {
  if (shown_) return {shown_.get()};
  if (auto* t = topViewController()) return {t};
  return {};
}

// The second argument is ignored and the bar switches at once. Before the view loads only the flag
// is kept.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  if (bar_) bar_->hidden = hidden;
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
  KIT_UI_ASSERT_MAIN();
  if (!vc || vc.get() == this) return;
  if (std::find(childViewControllers().begin(), childViewControllers().end(), vc) != childViewControllers().end())
    return;  // already on the stack
  // Read before the stack changes: transition needs the screen being left, and this copy also
  // keeps it alive.
  auto from = shown_;
  // With the view loaded, the closing steps of transition read this flag to send
  // didMoveToParentViewController, then clear it.
  vc->movingToParent_ = true;
  addChildViewController(vc);
  // The act that pushed it has taken the user where the tap asked.
  if (auto intent = kit::Intent::current()) intent->markOpened();
  transition(from, {}, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  KIT_UI_ASSERT_MAIN();
  if (childViewControllers().size() < 2) return nullptr;
  // A copy of the pointer, so the screen outlives detachChild and can be handed to transition and
  // to the caller.
  auto popped = childViewControllers().back();
  auto from = shown_;
  popped->movingFromParent_ = true;
  popped->willMoveToParentViewController(nullptr);
  detachChild(popped.get());
  transition(from, {popped}, animated);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(ViewController* target,
                                                                                        bool animated) {
  KIT_UI_ASSERT_MAIN();
  auto& stack = childViewControllers();
  auto it = std::find_if(stack.begin(), stack.end(), [target](auto& c) { return c.get() == target; });
  if (it == stack.end()) return {};
  // Copied out before any detachChild, because the iterator points into the live child list. With
  // A, B, C, D and target B this takes C and D; with target D it is empty and nothing changes.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack.end());
  if (popped.empty()) return {};
  auto from = shown_;
  for (auto& p : popped) {
    p->movingFromParent_ = true;
    p->willMoveToParentViewController(nullptr);
    detachChild(p.get());
  }
  transition(from, popped, animated);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  if (childViewControllers().empty()) return {};
  return popToViewController(childViewControllers().front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> stack, bool animated) {
  KIT_UI_ASSERT_MAIN();
  auto from = shown_;
  std::vector<std::shared_ptr<ViewController>> leaving;
  // Walks a copy, since detachChild alters the list being read.
  for (auto& c : std::vector<std::shared_ptr<ViewController>>(childViewControllers()))
    if (std::find(stack.begin(), stack.end(), c) == stack.end()) {
      c->willMoveToParentViewController(nullptr);
      detachChild(c.get());
      leaving.push_back(c);
    }
  // Must be read before the loop below makes every screen a child: it is true only when the new
  // top was not on this stack already.
  const bool opens = !stack.empty() && stack.back()->parentViewController() != this;
  for (auto& c : stack) {
    // Screens that stay are taken out and appended again so the children end up in the order asked
    // for. From A, C to C, A: C is re-added, giving A, C, then A is re-added, giving C, A.
    if (c->parentViewController() == this) detachChild(c.get());
    addChildViewController(c);
  }
  if (auto intent = kit::Intent::current(); intent && opens) intent->markOpened();
  transition(from, leaving, animated);
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      std::vector<std::shared_ptr<ViewController>> leaving, bool animated) {
  auto to = childViewControllers().empty() ? nullptr : childViewControllers().back();
  if (!isViewLoaded()) {
    // Nothing shown yet: the stack is all there is to change.
    for (auto& l : leaving) l->didMoveToParentViewController(nullptr);
    for (auto& c : childViewControllers()) c->movingToParent_ = c->movingFromParent_ = false;
    return;
  }
  if (to == from) return;
  // Read once and kept for the closing steps, so each beginAppearanceTransition is matched by its
  // end even if our own appearance changes meanwhile.
  bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  if (auto* d = delegate.get()) d->willShowViewController(this, to.get(), animated);
  if (to) {
    auto v = to->view();
    v->setFrame(view()->bounds());
    showOnTop(v);
  }
  shown_ = to;
  // The arriving screen's view has loaded: its title and items are set.
  updateNavigationBar();
  if (onScreen) {
    if (from) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
  }
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  // A count, not a flag, because transitions can overlap: two quick animated pushes take it to 2,
  // and touches stay blocked until both ends have run.
  if (animated) ++transitions_;
  auto finish = [this, weakSelf, from, to, leaving, animated, onScreen] {
    // The animation can end after this controller is gone; nothing may go through `this` before
    // the check.
    if (weakSelf.expired()) return;
    if (animated) --transitions_;
    // A later transition may have brought `from` back. Push B over A, then pop it before the push
    // ends: shown_ is A again, so the push's end leaves A's view in place and the pop's end
    // removes B's.
    if (from && from != shown_ && from->isViewLoaded() && from->view()->superview() == view().get())
      from->view()->removeFromSuperview();
    if (onScreen) {
      if (from) from->endAppearanceTransition();
      if (to) to->endAppearanceTransition();
    }
    for (auto& l : leaving) {
      l->movingFromParent_ = false;
      l->didMoveToParentViewController(nullptr);
    }
    if (to) {
      if (to->movingToParent_) to->didMoveToParentViewController(this);
      to->movingToParent_ = false;
    }
    if (auto* d = delegate.get()) d->didShowViewController(this, to.get(), animated);
    // Screens that left are let go on the next turn of the run loop, so a
    // screen that popped itself finishes the method that did it.
    if (!leaving.empty()) RunLoop::main().post([leaving] {});
  };
  // No animation block is passed: the views have already been swapped, and the animator only
  // delays the closing steps. They run whatever its bool says, so transitions_ comes back down.
  if (animated)
    Animator::animate(kTransitionDuration, 0, AnimationCurve::EaseInOut, nullptr, [finish](bool) { finish(); });
  else
    finish();
}

}  // namespace kit::ui
