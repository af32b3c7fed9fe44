#include "app/discovery/InfiniteScrollView.h"

#include <cmath>

namespace app {

using namespace kit::ui;

InfiniteScrollView::InfiniteScrollView(const Rect& frame) : View(frame) {
  scrollView_ = make<ScrollView>();
  scrollView_->pagingEnabled = true;
  scrollView_->showsHorizontalScrollIndicator = false;
  scrollView_->showsVerticalScrollIndicator = false;
  // The scroll view lives inside this view, so the plain back pointer outlives it.
  scrollView_->delegate = static_cast<ScrollViewDelegate*>(this);
  addSubview(scrollView_);
}

void InfiniteScrollView::layoutSubviews() {
  const Size size = bounds().size;
  scrollView_->setFrame(bounds());
  scrollView_->setContentSize({3 * size.width, size.height});
  scrollView_->setContentOffset({size.width, 0});
}

void InfiniteScrollView::reloadDataAtIndex(long index) {
  currentPage = index;
  if (auto* d = delegate.get())
    if (auto count = d->numberOfContentViewsInInfiniteScrollView(this)) pageCount = *count;
  resetContentViews();
}

long InfiniteScrollView::getPreviousPageIndexWithCurrentPageIndex(long index) const {
  return index == 0 ? pageCount - 1 : index - 1;
}

long InfiniteScrollView::getNextPageIndexWithCurrentPageIndex(long index) const {
  return index + 1 == pageCount ? 0 : index + 1;
}

void InfiniteScrollView::resetContentViews() {
  scrollView_->removeAllSubviews();
  const double width = bounds().width();
  auto* d = delegate.get();
  if (pageCount != 0 && d) {
    auto previous = d->contentViewAtIndex(this, getPreviousPageIndexWithCurrentPageIndex(currentPage));
    auto current = d->contentViewAtIndex(this, currentPage);
    auto next = d->contentViewAtIndex(this, getNextPageIndexWithCurrentPageIndex(currentPage));
    // The current page goes in last, so it ends in the middle slot when one view
    // serves two slots.
    const auto place = [&](const std::shared_ptr<View>& view, double x) {
      if (!view) return;
      const Rect f = view->frame();
      view->setFrame(Rect(x, 0, f.width(), f.height()));
      scrollView_->addSubview(view);
    };
    place(previous, 0);
    place(next, 2 * width);
    place(current, width);
  }
  scrollView_->setContentOffset({width, 0});
}

// Scroll view delegate

void InfiniteScrollView::scrollViewDidScroll(ScrollView* scrollView) {
  const double width = bounds().width();
  // A pager without width has no slots to turn between (every offset would be a turn).
  if (width <= 0 || pageCount == 0) return;
  const double x = std::trunc(scrollView->contentOffset().x);
  if (x >= 2 * width) {
    currentPage = getNextPageIndexWithCurrentPageIndex(currentPage);
  } else if (x <= 0) {
    currentPage = getPreviousPageIndexWithCurrentPageIndex(currentPage);
  } else {
    return;
  }
  if (auto* d = delegate.get()) d->currentContentViewAtIndex(this, currentPage);
  resetContentViews();
}

void InfiniteScrollView::scrollViewDidEndDecelerating(ScrollView* scrollView) {
  scrollView->setContentOffset({bounds().width(), 0}, true);
}

}  // namespace app
