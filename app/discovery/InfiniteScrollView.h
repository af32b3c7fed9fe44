#pragma once
// InfiniteScrollView: the home tab's endless store pager. It keeps three page
// slots in a paging scroll view (previous, current, next) and, after every turn,
// moves the views along and the offset back to the middle slot, so it wraps from
// the last page to the first and back without end. The delegate owns the page
// views; the pager only places them (one view may serve two slots when there
// are fewer than three pages).
//
// The pager owns its inner scroll view; the delegate is weak. Main thread only.
#include <memory>
#include <optional>

#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace app {

class InfiniteScrollView;

class InfiniteScrollViewDelegate {
 public:
  virtual ~InfiniteScrollViewDelegate() = default;
  // nullopt: not answered, the page count stays as it was.
  virtual std::optional<long> numberOfContentViewsInInfiniteScrollView(InfiniteScrollView* view) {
    return std::nullopt;
  }
  // nullptr: not answered, no slot is filled.
  virtual std::shared_ptr<kit::ui::View> contentViewAtIndex(InfiniteScrollView* view, long index) { return nullptr; }
  // After each page turn, with the new current page.
  virtual void currentContentViewAtIndex(InfiniteScrollView* view, long index) {}
};

class InfiniteScrollView : public kit::ui::View, private kit::ui::ScrollViewDelegate {
 public:
  explicit InfiniteScrollView(const kit::ui::Rect& frame = kit::ui::Rect());

  long pageCount = 0;
  long currentPage = 0;
  kit::ui::Weak<InfiniteScrollViewDelegate> delegate;

  // Makes `index` the current page, asks for the page count and refills the slots.
  void reloadDataAtIndex(long index);
  long getPreviousPageIndexWithCurrentPageIndex(long index) const;
  long getNextPageIndexWithCurrentPageIndex(long index) const;

  // The paging scroll view (for tests that drag it).
  const std::shared_ptr<kit::ui::ScrollView>& scrollView() const { return scrollView_; }

  void layoutSubviews() override;

 private:
  void resetContentViews();
  // Scroll view delegate
  void scrollViewDidScroll(kit::ui::ScrollView* scrollView) override;
  void scrollViewDidEndDecelerating(kit::ui::ScrollView* scrollView) override;

  std::shared_ptr<kit::ui::ScrollView> scrollView_;
};

}  // namespace app
