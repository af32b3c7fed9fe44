/*
 * Puts an overlay on a view and takes it off again, at once, after a fade or after a delay.
 * showing_ turns false as soon as a hide starts, so an overlay that is fading no longer counts
 * among those showing. The delay lives in hideTimer_ and the fade is tied to hideGeneration_;
 * show() voids both, so an overlay can be shown again while it is going away. Animated or not, a
 * hide ends in finishHide().
 */
#include "kit/ui/ProgressOverlay.h"

#include <chrono>
#include <cmath>

#include "kit/ui/Animator.h"
#include "kit/ui/Application.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Window.h"

namespace kit::ui {

ProgressOverlay::ProgressOverlay(const Rect& frame) : View(frame) {}

ProgressOverlay::~ProgressOverlay() {
  if (hideTimer_) RunLoop::main().cancel(hideTimer_);
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::showOn(View* view, bool animated) {
  KIT_UI_ASSERT_MAIN();
  if (!view) return nullptr;
  auto o = std::make_shared<ProgressOverlay>(view->bounds());
  view->addSubview(o);
  o->show(animated);
  return o;
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::showOnKeyWindow(bool animated) {
  return showOn(Application::shared().keyWindow(), animated);
}

std::vector<std::shared_ptr<ProgressOverlay>> ProgressOverlay::overlaysOn(View* view) {
  std::vector<std::shared_ptr<ProgressOverlay>> out;
  if (!view) return out;
  for (auto& s : view->subviews())
    if (auto o = std::dynamic_pointer_cast<ProgressOverlay>(s); o && o->showing_) out.push_back(o);
  return out;
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::overlayFor(View* view) {
  auto all = overlaysOn(view);
  return all.empty() ? nullptr : all.back();
}

size_t ProgressOverlay::hideAllOn(View* view, bool animated) {
  // Works on a copy of the list, since an unanimated hide takes the overlay out of the view's
  // subviews at once.
  auto all = overlaysOn(view);
  for (auto& o : all) {
    o->removeFromSuperViewOnHide = true;
    o->hide(animated);
  }
  return all.size();
}

bool ProgressOverlay::hideOn(View* view, bool animated) {
  auto o = overlayFor(view);
  if (!o) return false;
  o->removeFromSuperViewOnHide = true;
  o->hide(animated);
  return true;
}

void ProgressOverlay::show(bool animated) {
  KIT_UI_ASSERT_MAIN();
  ++hideGeneration_;  // a fade or delayed hide under way no longer applies
  if (hideTimer_) RunLoop::main().cancel(hideTimer_);
  hideTimer_ = 0;
  showing_ = true;
  hidden = false;
  alpha = 1;
}

void ProgressOverlay::hide(bool animated) {
  KIT_UI_ASSERT_MAIN();
  if (!showing_) return;
  showing_ = false;
  if (hideTimer_) RunLoop::main().cancel(hideTimer_);
  hideTimer_ = 0;
  // The fade's end acts only if this number is still current: show() during a fade raises it, say
  // from 5 to 6, and the old end, still holding 5, does nothing.
  uint64_t generation = ++hideGeneration_;
  if (!animated) {
    finishHide();
    return;
  }
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  Animator::animate(kFadeDuration, 0, AnimationCurve::EaseInOut, [this] { alpha = 0; },
                    [weakSelf, generation](bool) {
                      auto self = std::dynamic_pointer_cast<ProgressOverlay>(weakSelf.lock());
                      if (self && self->hideGeneration_ == generation) self->finishHide();
                    });
}

void ProgressOverlay::hide(bool animated, double delay) {
  KIT_UI_ASSERT_MAIN();
  if (hideTimer_) RunLoop::main().cancel(hideTimer_);
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  // Rounds to whole milliseconds, 0.25 giving 250; a negative delay counts as 0.
  auto ms = std::chrono::milliseconds(static_cast<int64_t>(std::llround(std::fmax(0.0, delay) * 1000)));
  hideTimer_ = RunLoop::main().postAfter(ms, [weakSelf, animated] {
    // Expired: the overlay's view let go of it; nothing left to hide.
    if (auto self = std::dynamic_pointer_cast<ProgressOverlay>(weakSelf.lock())) {
      // The timer has fired, so its id is cleared before hide() could cancel it.
      self->hideTimer_ = 0;
      self->hide(animated);
    }
  });
}

std::shared_ptr<View> ProgressOverlay::hitTest(Point p) {
  if (mode == ProgressOverlayMode::Text) return nullptr;
  return View::hitTest(p);
}

void ProgressOverlay::finishHide() {
  // Leaving the superview may drop the last owner; this keeps the members below valid until the
  // block has run.
  auto keep = weak_from_this().lock();
  alpha = 0;
  hidden = true;
  if (removeFromSuperViewOnHide) removeFromSuperview();
  if (completionBlock) {
    // Taken out first, so it runs once and may set a new block for the next hide.
    auto c = std::move(completionBlock);
    completionBlock = nullptr;
    c();
  }
}

std::string ProgressOverlay::describeState() const {
  // Indexed by the mode's number, so the order must match ProgressOverlayMode.
  static const char* names[] = {"busy", "determinate", "annular", "bar", "custom", "text"};
  std::string s = std::string(" mode=") + names[static_cast<int>(mode)];
  if (!labelText.empty()) s += " text=\"" + labelText + "\"";
  if (!detailsLabelText.empty()) s += " details=\"" + detailsLabelText + "\"";
  if (mode != ProgressOverlayMode::Indeterminate && mode != ProgressOverlayMode::Text)
    s += " progress=" + std::to_string(progress);
  return s;
}

}  // namespace kit::ui
