#include "kit/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kit/ui/Application.h"
#include "kit/ui/Control.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Touch.h"
#include "kit/ui/ViewController.h"

namespace kit::ui {

Window::Window(const Rect& frame) : View(frame.isEmpty() ? Screen::main().bounds() : frame) {
  hidden = true;
  window_ = this;
}

Window::~Window() {
  for (auto& p : pending_) RunLoop::main().cancel(p.timer);
}

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
  KIT_UI_ASSERT_MAIN();
  if (root == root_) return;
  auto old = root_;
  bool visible = !hidden;
  if (old) {
    if (visible) old->beginAppearanceTransition(false, false);
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    if (visible) old->endAppearanceTransition();
  }
  root_ = std::move(root);
  if (!root_) return;
  auto v = root_->view();
  v->setFrame(bounds());
  insertSubview(v, 0);
  if (visible) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
}

void Window::makeKeyAndVisible() {
  KIT_UI_ASSERT_MAIN();
  bool wasHidden = hidden;
  hidden = false;
  makeKeyWindow();
  if (wasHidden && root_) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
  layoutIfNeeded();
}

void Window::makeKeyWindow() {
  Application::shared().registerWindow(this);
  Application::shared().setKeyWindow(this);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::scheduleLayout() {
  if (layoutScheduled_) return;
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  if (weakSelf.expired()) return;  // a window not owned by a shared_ptr lays out when asked
  layoutScheduled_ = true;
  RunLoop::main().post([weakSelf] {
    // Expired: the window is gone; nothing to lay out.
    if (auto self = std::dynamic_pointer_cast<Window>(weakSelf.lock())) {
      self->layoutScheduled_ = false;
      self->layoutIfNeeded();
    }
  });
}

Responder* Window::nextResponder() const { return &Application::shared(); }

void Window::layoutSubviews() {
  if (root_ && root_->isViewLoaded() && root_->view()->superview() == this) root_->view()->setFrame(bounds());
}

namespace {
Responder* findFirstResponder(const View* v) {
  if (v->isFirstResponder()) return const_cast<View*>(v);
  for (auto& s : v->subviews())
    if (auto* r = findFirstResponder(s.get())) return r;
  return nullptr;
}

// A control takes its own taps: tap recognisers above it stay out.
bool controlShieldsFrom(const View* hit, const View* recognizerView) {
  for (const View* v = hit; v && v != recognizerView; v = v->superview())
    if (auto* c = dynamic_cast<const Control*>(v); c && c->enabled()) return true;
  return false;
}
}  // namespace

Responder* Window::firstResponder() const { return findFirstResponder(this); }

namespace {
// The last back control of v's tree in drawing order (a view's subviews lie
// over it, later siblings over earlier ones), among what is drawn and takes
// touches.
Control* frontBackControl(View& v) {
  if (v.hidden || v.alpha < View::kMinimumHitAlpha || !v.userInteractionEnabled) return nullptr;
  Control* found = nullptr;
  if (auto* c = dynamic_cast<Control*>(&v); c && c->isBackControl && c->enabled()) found = c;
  for (const auto& s : v.subviews())
    if (auto* inner = frontBackControl(*s)) found = inner;
  return found;
}

Point middleInWindow(View& v) { return v.convertPointTo(v.bounds().center(), nullptr); }
}  // namespace

std::shared_ptr<Control> Window::reachableBackControl() {
  KIT_UI_ASSERT_MAIN();
  if (hidden) return nullptr;
  layoutIfNeeded();
  Control* back = frontBackControl(*this);
  if (!back) return nullptr;
  // Only where a finger at its middle lands on it: whatever lies over it
  // takes the tap first, and the key is no way around that.
  const auto hit = hitTest(convertPointFrom(middleInWindow(*back), nullptr));
  for (View* v = hit.get(); v; v = v->superview())
    if (v == back) return std::static_pointer_cast<Control>(back->sharedView());
  return nullptr;
}

bool Window::tapBackControl() {
  auto back = reachableBackControl();
  if (!back) return false;
  sendTap(middleInWindow(*back));
  return true;
}

void Window::cancelPendingWaitingFor(const GestureRecognizer* recognized) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    auto w = it->waitingFor.lock();
    if (w.get() == recognized) {
      RunLoop::main().cancel(it->timer);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {
// The controller whose view holds v (the innermost), or nullptr.
ViewController* screenOf(View* v) {
  for (; v; v = v->superview())
    if (ViewController* c = v->viewController()) return c;
  return nullptr;
}
}  // namespace

std::shared_ptr<View> Window::sendTouch(Point from, Point to, int tapCount, int steps) {
  KIT_UI_ASSERT_MAIN();
  if (Application::shared().isIgnoringInteractionEvents()) return nullptr;
  layoutIfNeeded();
  auto keepSelf = sharedView();
  auto hit = hitTest(convertPointFrom(from, nullptr));
  if (!hit) return nullptr;
  // A later tap of a multiple tap (tapCount > 1) that would hit another view
  // than the tap before it (the first tap changed the screen: a push is
  // instant) is dropped: a double tap acts once, never on the next screen.
  // On the same screen (both views belong to one controller's view) the later
  // tap reaches what the first revealed there, as a finger's second tap does:
  // a tap that shows a bar's buttons is followed by a tap on them.
  // Taps reach one window at a time, so one record serves every window.
  static std::weak_ptr<View> lastTapHit;          // expired: the view went
  static std::weak_ptr<Responder> lastTapScreen;  // expired: the screen went (or there was none)
  std::weak_ptr<Responder> screen;
  if (ViewController* owner = screenOf(hit.get())) screen = owner->weak_from_this();
  const bool sameScreen = !screen.expired() && !lastTapScreen.owner_before(screen) &&
                          !screen.owner_before(lastTapScreen);
  if (tapCount > 1 && lastTapHit.lock() != hit && !sameScreen) return nullptr;
  lastTapHit = hit;
  lastTapScreen = screen;

  // Recognisers of the touched view and its ancestors, innermost first.
  std::vector<std::shared_ptr<GestureRecognizer>> candidates;
  for (View* v = hit.get(); v; v = v->superview())
    for (auto& r : v->gestureRecognizers()) {
      if (!r->enabled) continue;
      if (dynamic_cast<TapGestureRecognizer*>(r.get()) && controlShieldsFrom(hit.get(), v)) continue;
      candidates.push_back(r);
    }

  Touch t;
  t.view = hit;
  t.tapCount = tapCount;
  t.windowLocation = from;
  t.previousWindowLocation = from;
  t.phase = TouchPhase::Began;
  for (auto& r : candidates) {
    r->reset();
    r->touchesBegan(t);
  }
  hit->touchesBegan(t);
  for (int i = 1; i <= steps; ++i) {
    double k = static_cast<double>(i) / steps;
    Touch m = t;
    m.phase = TouchPhase::Moved;
    m.windowLocation = {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k};
    for (auto& r : candidates) r->touchesMoved(m);
    hit->touchesMoved(m);
  }
  Touch e = t;
  e.phase = TouchPhase::Ended;
  e.windowLocation = to;
  e.previousWindowLocation = from;

  std::vector<std::shared_ptr<GestureRecognizer>> recognized;
  for (auto& r : candidates)
    if (r->touchesEnded(e)) recognized.push_back(r);
  bool cancelTouches = false;
  for (auto& r : recognized)
    if (r->cancelsTouchesInView) cancelTouches = true;
  if (cancelTouches) {
    e.phase = TouchPhase::Cancelled;
    hit->touchesCancelled(e);
  } else {
    hit->touchesEnded(e);
  }
  for (auto& r : recognized) cancelPendingWaitingFor(r.get());
  for (auto& r : recognized) {
    auto mustFail = r->requiredToFail();
    bool waits = false;
    if (mustFail && std::find(candidates.begin(), candidates.end(), mustFail) != candidates.end()) {
      if (std::find(recognized.begin(), recognized.end(), mustFail) != recognized.end()) continue;  // it won
      auto* tap = dynamic_cast<TapGestureRecognizer*>(mustFail.get());
      waits = tap && tap->numberOfTapsRequired > tapCount;
    }
    if (!waits) {
      r->fire(GestureState::Ended);
      continue;
    }
    std::weak_ptr<GestureRecognizer> weakR = r;
    Pending p;
    p.recognizer = r;
    p.waitingFor = mustFail;
    auto ms = std::chrono::milliseconds(static_cast<int64_t>(std::llround(kDoubleTapWait * 1000)));
    std::weak_ptr<View> weakWindow = weak_from_this().lock() ? std::static_pointer_cast<View>(sharedView()) : nullptr;
    Window* self = this;
    p.timer = RunLoop::main().postAfter(ms, [weakR, weakWindow, self] {
      if (auto w = weakWindow.lock()) {
        auto& pend = self->pending_;
        pend.erase(std::remove_if(pend.begin(), pend.end(),
                                  [&](const Pending& q) { return q.recognizer.lock() == weakR.lock(); }),
                   pend.end());
      }
      if (auto rr = weakR.lock()) rr->fire(GestureState::Ended);
    });
    pending_.push_back(p);
  }
  return hit;
}

}  // namespace kit::ui
