#pragma once
// WJInfiniteScrollView: an endless horizontal picture pager made of three image
// views. The middle one shows the current page and its neighbours the pages
// before and after it (wrapping at both ends); after every swipe the pictures
// move along and the scroll offset goes back to the middle. Pages change only
// by the user's swipe. Pictures come from the data source's addresses.
//
// The view owns its scroll view, image views and page control; the data
// source and delegate are weak. Main thread only.
#include <array>
#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace app {

class WJInfiniteScrollView;

class WJInfiniteScrollViewDataSource {
 public:
  virtual ~WJInfiniteScrollViewDataSource() = default;
  virtual long numberOfImagesInScrollView(WJInfiniteScrollView* view) = 0;
  virtual std::string imageUrlInInfiniteScrollView(WJInfiniteScrollView* view, long index) = 0;
};

class WJInfiniteScrollViewDelegate {
 public:
  virtual ~WJInfiniteScrollViewDelegate() = default;
  // Sent when the current page changes.
  virtual void didScrollToIndex(WJInfiniteScrollView* view, long index) = 0;
};

class WJInfiniteScrollView : public kit::ui::View, private kit::ui::ScrollViewDelegate {
 public:
  static constexpr double kPageControlHeight = 20;
  static inline const std::string kPlaceholderImage = "placeHolder";

  explicit WJInfiniteScrollView(const kit::ui::Rect& frame = kit::ui::Rect());

  const std::shared_ptr<kit::ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<kit::ui::PageControl>& pageControl() const { return pageControl_; }
  const std::array<std::shared_ptr<kit::ui::ImageView>, 3>& imageViews() const { return imageViews_; }
  kit::ui::Weak<WJInfiniteScrollViewDataSource> dataSource;
  kit::ui::Weak<WJInfiniteScrollViewDelegate> delegate;

  void layoutSubviews() override;
  // Shows the pages around the current one and centres the middle view.
  void updateContent();

 private:
  // Scroll view delegate
  void scrollViewDidScroll(kit::ui::ScrollView* scrollView) override;
  void scrollViewDidEndDecelerating(kit::ui::ScrollView* scrollView) override { updateContent(); }
  void scrollViewDidEndScrollingAnimation(kit::ui::ScrollView* scrollView) override { updateContent(); }

  long pageCount();

  std::shared_ptr<kit::ui::ScrollView> scrollView_;
  std::array<std::shared_ptr<kit::ui::ImageView>, 3> imageViews_;
  std::shared_ptr<kit::ui::PageControl> pageControl_;
};

}  // namespace app
