/*
 * Scrolls by moving the origin of the view's own bounds, which is the only place the offset is
 * kept. Code-driven moves and drags both write it and then call notifyDidScroll, which runs the
 * subclass hook, the delegate and the observing subviews in that order. The resting limits are
 * worked out from content size, inset and bounds whenever they are needed, so a changed inset
 * counts from the next clamp. setContentOffset itself does not clamp; the helpers here pass it an
 * offset already within the limits.
 */
#include "kit/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/Animator.h"
#include "kit/ui/MainThread.h"

namespace kit::ui {

ScrollView::ScrollView(const Rect& frame) : View(frame) { clipsToBounds = true; }

template <class F>
void ScrollView::forEachObserver(F f) {
  // Loops over a copy of the list, so an observer may add or remove subviews from its callback.
  auto children = subviews();
  for (auto& s : children)
    if (auto* o = dynamic_cast<ScrollObserver*>(s.get())) f(o);
}

void ScrollView::notifyDidScroll() {
  // Holds the view for the whole round, since a callback may release its last other owner.
  auto keep = weak_from_this().lock();
  contentOffsetDidChange();
  if (auto* d = scrollDelegate()) d->scrollViewDidScroll(this);
  forEachObserver([this](ScrollObserver* o) { o->observedScroll(this); });
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  KIT_UI_ASSERT_MAIN();
  Rect b = bounds();
  bool changed = !(b.origin == offset);
  b.origin = offset;
  setBounds(b);
  if (changed) notifyDidScroll();
  // The offset has already jumped to its end; this only schedules the end report, even when the
  // offset did not change.
  if (animated) {
    std::weak_ptr<Responder> weakSelf = weak_from_this();
    Animator::animate(kScrollAnimationDuration, 0, AnimationCurve::EaseInOut, nullptr, [weakSelf](bool) {
      // Expired: the scroll view is gone; nobody to tell.
      if (auto self = std::dynamic_pointer_cast<ScrollView>(weakSelf.lock()))
        if (auto* d = self->scrollDelegate()) d->scrollViewDidEndScrollingAnimation(self.get());
    });
  }
}

void ScrollView::setContentSize(Size size) {
  if (size == contentSize_) return;
  contentSize_ = size;
  forEachObserver([this](ScrollObserver* o) { o->observedContentSizeChange(this); });
}

void ScrollView::setContentInset(const EdgeInsets& inset) { contentInset_ = inset; }

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
  Point mn = minimumContentOffset();
  // The outer max keeps the maximum from falling below the minimum, as std::clamp requires.
  // Content 300 high in a 667 view with a top inset of 64 gives max(-64, -367) = -64, so short
  // content rests at its top.
  return {std::max(mn.x, contentSize_.width + contentInset_.right - bounds().width()),
          std::max(mn.y, contentSize_.height + contentInset_.bottom - bounds().height())};
}

Point ScrollView::clampedOffset(Point p) const {
  Point mn = minimumContentOffset(), mx = maximumContentOffset();
  return {std::clamp(p.x, mn.x, mx.x), std::clamp(p.y, mn.y, mx.y)};
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
  Rect b = bounds();
  Point o = b.origin;
  // The near edge is tested first, so a rect sticking out on both sides is aligned to its start.
  if (r.minX() < b.minX()) o.x = r.minX();
  else if (r.maxX() > b.maxX()) o.x = r.maxX() - b.width();
  if (r.minY() < b.minY()) o.y = r.minY();
  else if (r.maxY() > b.maxY()) o.y = r.maxY() - b.height();
  setContentOffset(clampedOffset(o), animated);
}

void ScrollView::scrollToTop() {
  if (!scrollsToTop) return;
  if (auto* d = scrollDelegate(); d && !d->scrollViewShouldScrollToTop(this)) return;
  setContentOffset({contentOffset().x, minimumContentOffset().y}, false);
  if (auto* d = scrollDelegate()) d->scrollViewDidScrollToTop(this);
}

void ScrollView::setZoomScale(double scale, bool) {
  scale = std::clamp(scale, minimumZoomScale, std::max(minimumZoomScale, maximumZoomScale));
  View* zoomView = scrollDelegate() ? scrollDelegate()->viewForZoomingInScrollView(this) : nullptr;
  zoomScale_ = scale;
  if (zoomView) {
    // The centre at half the scaled size keeps the zoomed view's top left corner at the content
    // origin: 100 x 200 at scale 2 gets centre (100, 200) and content 200 x 400. The offset is
    // left alone.
    Rect zb = zoomView->bounds();
    zoomView->setTransform(AffineTransform::makeScale(scale, scale));
    zoomView->setCenter({zb.width() * scale / 2, zb.height() * scale / 2});
    setContentSize({zb.width() * scale, zb.height() * scale});
  }
  if (auto* d = scrollDelegate()) {
    d->scrollViewDidZoom(this);
    d->scrollViewDidEndZooming(this, zoomView, scale);
  }
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
  const Rect b = bounds();
  if (rect.width() <= 0 || rect.height() <= 0 || b.width() <= 0 || b.height() <= 0) return;
  setZoomScale(std::min(b.width() / rect.width(), b.height() / rect.height()), animated);
  // Read back because the zoom limits may have changed the scale asked for. For a 300 x 600 view
  // and a 100 x 100 rect at (50, 50), the smaller ratio 3 puts the centre at (300, 300) and the
  // offset at (150, 0) before clamping.
  const double scale = zoomScale_;
  const Point centre{(rect.origin.x + rect.width() / 2) * scale, (rect.origin.y + rect.height() / 2) * scale};
  setContentOffset(clampedOffset({centre.x - b.width() / 2, centre.y - b.height() / 2}), animated);
}

// Unlike setContentOffset, this reports a scroll even when the offset stays the same. The delegate
// is fetched anew for each step, as an earlier callback may have replaced it.
void ScrollView::dragTo(Point offset, Point velocity) {
  KIT_UI_ASSERT_MAIN();
  if (!scrollEnabled) return;
  auto keep = weak_from_this().lock();
  dragging_ = true;
  if (auto* d = scrollDelegate()) d->scrollViewWillBeginDragging(this);
  Point p = bounces ? offset : clampedOffset(offset);
  Rect b = bounds();
  b.origin = p;
  setBounds(b);
  notifyDidScroll();
  dragging_ = false;
  // Observers (a refresh header) may change the insets the drag settles in,
  // and the delegate may have moved the offset while it scrolled (endless
  // pagers re-centre): the resting place starts from where the content is now.
  forEachObserver([this](ScrollObserver* o) { o->observedEndDragging(this); });
  Point target = restingOffsetForDrag(contentOffset(), velocity);
  if (auto* d = scrollDelegate()) d->scrollViewWillEndDragging(this, velocity, &target);
  // Compared after the delegate has had its chance to move the target; one equal to the current
  // offset ends the drag without deceleration.
  bool decelerate = !(target == contentOffset());
  if (auto* d = scrollDelegate()) d->scrollViewDidEndDragging(this, decelerate);
  if (!decelerate) return;
  decelerating_ = true;
  if (auto* d = scrollDelegate()) d->scrollViewWillBeginDecelerating(this);
  // Bounds are read again because the callbacks since the drag may have changed them.
  b = bounds();
  b.origin = target;
  setBounds(b);
  notifyDidScroll();
  decelerating_ = false;
  if (auto* d = scrollDelegate()) d->scrollViewDidEndDecelerating(this);
}

Point ScrollView::restingOffsetForDrag(Point proposed, Point velocity) const {
  Point target = clampedOffset(proposed);
  if (!pagingEnabled) return target;
  double w = bounds().width(), h = bounds().height();
  Point start = target;
  if (w > 0) target.x = std::round(start.x / w) * w;
  if (h > 0) target.y = std::round(start.y / h) * h;
  // Only the sign of the velocity counts. With pages 320 wide and a start of 400 (page 1.25), no
  // velocity rounds to 320, a positive one goes on to 640 and a negative one back to 320.
  if (velocity.x > 0 && w > 0) target.x = std::ceil(start.x / w) * w;
  if (velocity.x < 0 && w > 0) target.x = std::floor(start.x / w) * w;
  if (velocity.y > 0 && h > 0) target.y = std::ceil(start.y / h) * h;
  if (velocity.y < 0 && h > 0) target.y = std::floor(start.y / h) * h;
  // Clamped again because a page edge can lie past the end: content 700 wide in a 320 view stops
  // at 380, not 640.
  return clampedOffset(target);
}

std::string ScrollView::describeState() const {
  return " offset=" + toString(contentOffset()) + " content=" + toString(contentSize_);
}

}  // namespace kit::ui
