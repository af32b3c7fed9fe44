#include "kit/ui/ViewController.h"

#include <algorithm>

#include "kit/foundation/Intent.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Animator.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"

namespace kit::ui {

namespace {
// Runs fn at once, or after an animated transition on the clock.
void runTransition(bool animated, std::function<void()> fn) {
  if (!animated) {
    fn();
    return;
  }
  Animator::animate(ViewController::kTransitionDuration, 0, AnimationCurve::EaseInOut, nullptr,
                    [fn = std::move(fn)](bool) { fn(); });
}

// A modal screen's animated move in or out of the window: a clear view over
// the whole window takes every touch until the move is over, as the phone
// ignores touches until the arriving screen is in place (a tap meant for the
// presenter must not reach the screen arriving over it, nor one on a leaving
// screen act on it).
void runModalTransition(Window* window, bool animated, std::function<void()> fn) {
  std::shared_ptr<View> shield;
  if (window && animated) {
    shield = std::make_shared<View>(window->bounds());
    shield->backgroundColor = Color::clear();
    window->addSubview(shield);
  }
  runTransition(animated, [shield, fn = std::move(fn)] {
    if (shield) shield->removeFromSuperview();
    fn();
  });
}

bool coversPresenter(ModalPresentationStyle s) {
  return s != ModalPresentationStyle::OverFullScreen && s != ModalPresentationStyle::OverCurrentContext;
}
}  // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() {
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
  for (auto& c : children_) c->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
}

const std::shared_ptr<View>& ViewController::view() {
  KIT_UI_ASSERT_MAIN();
  if (!view_ && !loadingView_) {
    // A screen loads as itself, not as the act that opened it (see
    // beginAppearanceTransition).
    kit::Intent::Scope outside(nullptr);
    loadingView_ = true;
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
    loadingView_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> v) {
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
  view_ = std::move(v);
  if (view_) view_->controller_ = this;
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::main().bounds())); }

// Containment -------------------------------------------------------------------------

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  KIT_UI_ASSERT_MAIN();
  if (!child || child.get() == this) return;
  if (child->parent_ == this) return;
  if (child->parent_) child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
  KIT_UI_ASSERT_MAIN();
  if (!parent_) return;
  auto keep = sharedController();
  ViewController* p = parent_;
  p->detachChild(this);
  didMoveToParentViewController(nullptr);
}

void ViewController::detachChild(ViewController* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [child](auto& c) { return c.get() == child; });
  if (it == children_.end()) return;
  auto keep = *it;
  children_.erase(it);
  child->parent_ = nullptr;
}

NavigationController* ViewController::navigationController() const {
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
  return nullptr;
}

TabBarController* ViewController::tabBarController() const {
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* t = dynamic_cast<TabBarController*>(p)) return t;
  return nullptr;
}

ViewController* ViewController::topAncestor() {
  ViewController* c = this;
  while (c->parent_) c = c->parent_;
  return c;
}

ViewController* ViewController::presentingViewController() const {
  for (const ViewController* c = this; c; c = c->parent_)
    if (c->presenting_) return c->presenting_;
  return nullptr;
}

Responder* ViewController::nextResponder() const {
  if (view_ && view_->superview()) return view_->superview();
  return parent_ ? static_cast<Responder*>(parent_) : presenting_;
}

// Modal screens -------------------------------------------------------------------------

void ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
  KIT_UI_ASSERT_MAIN();
  if (!vc || presented_ || vc->presenting_ || vc->parent_) return;
  // A screen on its way out (popped, or inside a modal screen being
  // dismissed) shows nothing more: what it presented would stay over the
  // screens below it with nobody left to take it away (a late answer to the
  // screen, after its back was tapped).
  for (const ViewController* c = this; c; c = c->parent_)
    if (c->movingFromParent_ || c->beingDismissed_) return;
  ViewController* root = topAncestor();
  Window* window = root->isViewLoaded() ? root->view_->window() : nullptr;
  bool covers = coversPresenter(vc->modalPresentationStyle);
  presented_ = vc;
  vc->presenting_ = this;
  vc->beingPresented_ = true;
  // The act that presented it has taken the user where the tap asked.
  if (auto intent = kit::Intent::current()) intent->markOpened();
  if (window) {
    vc->view()->setFrame(window->bounds());
    window->addSubview(vc->view());
    vc->beginAppearanceTransition(true, animated);
    if (covers) root->beginAppearanceTransition(false, animated);
  }
  auto keepRoot = root->sharedController();
  runModalTransition(window, animated, [vc, keepRoot, root, covers, window, completion] {
    vc->beingPresented_ = false;
    if (window) {
      vc->endAppearanceTransition();
      if (covers) {
        root->endAppearanceTransition();
        // A covered screen is not shown (nor hit) until the modal screen goes.
        if (root->view_) root->view_->hidden = true;
      }
    }
    if (completion) completion();
  });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  KIT_UI_ASSERT_MAIN();
  if (!presented_) {
    for (ViewController* c = this; c; c = c->parent_)
      if (c->presenting_) return c->presenting_->dismissViewControllerAnimated(animated, std::move(completion));
    if (completion) completion();
    return;
  }
  auto vc = presented_;
  if (vc->beingDismissed_) return;
  if (vc->presented_) vc->dismissViewControllerAnimated(false);  // everything above goes too
  ViewController* root = topAncestor();
  bool covers = coversPresenter(vc->modalPresentationStyle);
  bool shown = vc->isViewLoaded() && vc->view_->window();
  vc->beingDismissed_ = true;
  if (shown) {
    if (covers && root->view_) root->view_->hidden = false;
    vc->beginAppearanceTransition(false, animated);
    if (covers) root->beginAppearanceTransition(true, animated);
  }
  auto keepSelf = sharedController();
  auto keepRoot = root->sharedController();
  runModalTransition(shown ? vc->view_->window() : nullptr, animated,
                     [this, keepSelf, keepRoot, vc, root, covers, shown, completion] {
    if (vc->view_) vc->view_->removeFromSuperview();
    if (shown) {
      vc->endAppearanceTransition();
      if (covers) root->endAppearanceTransition();
    }
    vc->beingDismissed_ = false;
    vc->presenting_ = nullptr;
    if (presented_ == vc) presented_.reset();
    // Let go of the dismissed screen on the next turn of the run loop, so a
    // screen that dismissed itself finishes the method that did it.
    RunLoop::main().post([vc] {});
    if (completion) completion();
  });
}

// Appearance ---------------------------------------------------------------------------

std::vector<ViewController*> ViewController::appearanceChildren() const {
  std::vector<ViewController*> out;
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  auto keep = weak_from_this().lock();
  // What a screen sends as it loads, comes or goes is its own doing, not the
  // act of the control whose tap pushed or presented it: that act ends with
  // its own requests, so the opener's next tap is not held back by the
  // opened screen's loading.
  kit::Intent::Scope outside(nullptr);
  lastAnimated_ = animated;
  if (appearing) {
    if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
    loadViewIfNeeded();
    appearance_ = Appearance::Appearing;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
    appearance_ = Appearance::Disappearing;
    viewWillDisappear(animated);
  }
  for (auto* c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  auto keep = weak_from_this().lock();
  kit::Intent::Scope outside(nullptr);  // as beginAppearanceTransition
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(lastAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(lastAnimated_);
  } else {
    return;
  }
  for (auto* c : appearanceChildren()) c->endAppearanceTransition();
}

}  // namespace kit::ui
