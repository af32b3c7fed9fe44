/*
 * Keeps three image views side by side in a paging scroll view that rests on the middle one.
 * layoutSubviews sizes them and calls updateContent, which loads the pages around the page
 * control's current page and puts the offset back to the middle. During a swipe
 * scrollViewDidScroll makes the nearest view's page current and tells the delegate; once the
 * movement ends, updateContent runs again around that page. The page control holds the only record
 * of the current page.
 */
#include "app/foundation/WJInfiniteScrollView.h"

#include <cmath>
#include <limits>

namespace app {

using namespace kit::ui;

WJInfiniteScrollView::WJInfiniteScrollView(const Rect& frame) : View(frame) {
  scrollView_ = std::make_shared<ScrollView>();
  scrollView_->pagingEnabled = true;
  scrollView_->showsHorizontalScrollIndicator = false;
  scrollView_->showsVerticalScrollIndicator = false;
  scrollView_->bounces = false;
  // The scroll view lives inside this view, so the plain back pointer outlives it.
  scrollView_->delegate = static_cast<ScrollViewDelegate*>(this);
  addSubview(scrollView_);
  for (auto& iv : imageViews_) {
    iv = std::make_shared<ImageView>();
    scrollView_->addSubview(iv);
  }
  pageControl_ = std::make_shared<PageControl>();
  pageControl_->userInteractionEnabled = false;
  pageControl_->hidesForSinglePage = true;
  pageControl_->setCurrentPage(0);
  addSubview(pageControl_);
}

long WJInfiniteScrollView::pageCount() {
  auto* source = dataSource.get();
  return source ? source->numberOfImagesInScrollView(this) : 0;
}

void WJInfiniteScrollView::layoutSubviews() {
  const Size size = bounds().size;
  scrollView_->setFrame(bounds());
  scrollView_->setContentSize({size.width * imageViews_.size(), 0});
  for (size_t i = 0; i < imageViews_.size(); ++i)
    imageViews_[i]->setFrame(Rect(size.width * i, 0, size.width, size.height));
  const long n = pageCount();
  pageControl_->setNumberOfPages(n);
  pageControl_->setFrame(Rect(0, size.height - kPageControlHeight, size.width, kPageControlHeight));
  scrollView_->scrollEnabled = n != 1;
  updateContent();
}

// With 5 pages and page 0 current the views get pages 4, 0 and 1. The tags are set before the
// offset moves, so a scroll event from that jump finds the current page in the middle.
void WJInfiniteScrollView::updateContent() {
  const long n = pageCount();
  auto* source = dataSource.get();
  if (n > 0 && source) {
    const long c = pageControl_->currentPage();
    for (long i = 0; i < static_cast<long>(imageViews_.size()); ++i) {
      long page = c + i - 1;
      if (page == -1) page = n - 1;
      if (page == n) page = 0;
      page = ((page % n) + n) % n;  // a page control of fewer pages than the current one still lands inside
      auto& iv = imageViews_[i];
      iv->tag = static_cast<int>(page);
      iv->setImageWithURL(source->imageUrlInInfiniteScrollView(this, page), Image::imageNamed(kPlaceholderImage));
    }
  }
  scrollView_->setContentOffset({scrollView_->bounds().width(), 0});
}

// The page turns past the halfway point: with views 320 wide, offset 500 is 180 from the second
// and 140 from the third, so the third wins.
void WJInfiniteScrollView::scrollViewDidScroll(ScrollView* scrollView) {
  const double offset = scrollView->contentOffset().x;
  const ImageView* nearest = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (auto& iv : imageViews_) {
    double d = std::fabs(iv->frame().x() - offset);
    if (d < best) best = d, nearest = iv.get();
  }
  // Scrolling sends many events; this lets the delegate hear of each change once.
  if (!nearest || nearest->tag == pageControl_->currentPage()) return;
  pageControl_->setCurrentPage(nearest->tag);
  if (auto* d = delegate.get()) d->didScrollToIndex(this, nearest->tag);
}

}  // namespace app
