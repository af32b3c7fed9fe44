#pragma once
// ScrollView: a view whose bounds origin is the content offset into a larger
// content area, with insets, paging, bouncing, zooming and the scroll delegate.
//
// Offsets set from code report didScroll (and, when animated, end-of-animation
// after kScrollAnimationDuration on the clock). A user drag (dragTo, used by
// the test driver) reports the whole sequence: will-begin-dragging, did-scroll,
// will-end-dragging (the delegate may move the target offset), did-end-dragging,
// and, when it moves on, the deceleration to the target with did-end-
// decelerating. Subviews that implement ScrollObserver (pull-to-refresh headers,
// load-more footers) see the same events. The delegate is Weak. Main thread.
#include <memory>

#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView* scrollView) {}
  virtual void scrollViewWillBeginDragging(ScrollView* scrollView) {}
  // targetContentOffset may be changed to stop somewhere else.
  virtual void scrollViewWillEndDragging(ScrollView* scrollView, Point velocity, Point* targetContentOffset) {}
  virtual void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView* scrollView) {}
  virtual void scrollViewDidEndDecelerating(ScrollView* scrollView) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView* scrollView) {}
  virtual View* viewForZoomingInScrollView(ScrollView* scrollView) { return nullptr; }
  virtual void scrollViewDidZoom(ScrollView* scrollView) {}
  virtual void scrollViewDidEndZooming(ScrollView* scrollView, View* view, double scale) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView* scrollView) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView* scrollView) {}
};

// Implemented by subviews that follow their scroll view (refresh controls).
class ScrollObserver {
 public:
  virtual ~ScrollObserver() = default;
  virtual void observedScroll(ScrollView* scrollView) {}
  virtual void observedEndDragging(ScrollView* scrollView) {}
  virtual void observedContentSizeChange(ScrollView* scrollView) {}
};

class ScrollView : public View {
 public:
  static constexpr double kScrollAnimationDuration = 0.3;

  explicit ScrollView(const Rect& frame = Rect());

  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset, bool animated = false);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& inset);
  EdgeInsets scrollIndicatorInsets;

  bool scrollEnabled = true;
  bool pagingEnabled = false;
  bool bounces = true;
  bool alwaysBounceVertical = false;
  bool alwaysBounceHorizontal = false;
  bool showsHorizontalScrollIndicator = true;
  bool showsVerticalScrollIndicator = true;
  bool scrollsToTop = true;
  bool directionalLockEnabled = false;
  bool delaysContentTouches = true;
  bool canCancelContentTouches = true;
  double decelerationRate = 0.998;

  double minimumZoomScale = 1;
  double maximumZoomScale = 1;
  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double scale, bool animated = false);
  // Zooms so that rect (in the zoomed view's own coordinates) fills the view
  // as far as the zoom limits allow, centred where the content lets it be.
  void zoomToRect(const Rect& rect, bool animated = false);
  bool isZooming() const { return false; }

  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isTracking() const { return dragging_; }

  Weak<ScrollViewDelegate> delegate;

  // The smallest and largest offsets at rest.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  Point clampedOffset(Point p) const;
  // Scrolls the least needed to show rect (content coordinates).
  void scrollRectToVisible(const Rect& rect, bool animated);
  // What a tap on the status bar does.
  void scrollToTop();

  // A user's drag from the current offset to `offset` (may overshoot the ends
  // when bouncing), let go with `velocity`; then deceleration to the target.
  void dragTo(Point offset, Point velocity = {0, 0});

  std::string describeState() const override;

 protected:
  // The delegate in force (subclasses with their own delegate field answer it).
  virtual ScrollViewDelegate* scrollDelegate() const { return delegate.get(); }
  // After every change of the offset.
  virtual void contentOffsetDidChange() {}
  // Where a drag let go at `proposed` comes to rest before the delegate is asked
  // (paging snaps to pages; layouts of collection views snap to items).
  virtual Point restingOffsetForDrag(Point proposed, Point velocity) const;
  void notifyDidScroll();

 private:
  template <class F>
  void forEachObserver(F f);

  Size contentSize_;
  EdgeInsets contentInset_;
  double zoomScale_ = 1;
  bool dragging_ = false;
  bool decelerating_ = false;
};

}  // namespace kit::ui
