#pragma once
// Pull-to-refresh header and load-more footer for scroll views and tables.
//
// Each is a subview of its scroll view (added with attachTo, owned by it) that
// watches the scroll events. The header refreshes when a drag is let go pulled
// down past its height; the footer when the list is scrolled to its end
// (automatic, the default) or, when not automatic, when a drag is let go pulled
// up past the end. While refreshing, the control widens the scroll view's inset
// by its height so it stays in sight, calls its refreshing block once, and
// waits for endRefreshing. A hidden footer never fires. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"

namespace kit::ui {

enum class RefreshState { Idle, Pulling, Refreshing, NoMoreData };

class RefreshControl : public View, public ScrollObserver {
 public:
  static constexpr double kHeight = 54;

  std::function<void()> refreshingBlock;

  // Adds this control to the scroll view (replacing a control of the same kind).
  void attachTo(ScrollView* scrollView);
  ScrollView* scrollView() const;  // the superview, when it is a scroll view

  RefreshState state() const { return state_; }
  bool isRefreshing() const { return state_ == RefreshState::Refreshing; }
  virtual void beginRefreshing() = 0;
  virtual void endRefreshing() = 0;
  // The texts shown per state.
  std::string idleText;
  std::string pullingText;
  std::string refreshingText;
  std::string noMoreDataText;

  std::string displayedText() const override;

 protected:
  explicit RefreshControl(std::string idle, std::string pulling, std::string refreshing);
  void setState(RefreshState s);
  void fire();
  std::shared_ptr<Label> label_;
  std::shared_ptr<ActivityIndicatorView> spinner_;
  double insetAdded_ = 0;

 private:
  RefreshState state_ = RefreshState::Idle;
};

class RefreshHeader : public RefreshControl {
 public:
  RefreshHeader();
  static std::shared_ptr<RefreshHeader> headerWithRefreshingBlock(std::function<void()> block);
  // The header of a scroll view, if one is attached.
  static std::shared_ptr<RefreshHeader> of(ScrollView* scrollView);

  void beginRefreshing() override;
  void endRefreshing() override;
  void observedScroll(ScrollView* scrollView) override;
  void observedEndDragging(ScrollView* scrollView) override;
  void didMoveToSuperview() override;
};

class LoadMoreFooter : public RefreshControl {
 public:
  LoadMoreFooter();
  static std::shared_ptr<LoadMoreFooter> footerWithRefreshingBlock(std::function<void()> block);
  static std::shared_ptr<LoadMoreFooter> of(ScrollView* scrollView);

  // Fires on reaching the end while scrolling (true) or only on a drag let go
  // past the end (false).
  bool automaticallyRefresh = true;

  void beginRefreshing() override;
  void endRefreshing() override;
  // Shows that the list has no more pages; it does not fire until reset.
  void endRefreshingWithNoMoreData();
  void resetNoMoreData();
  void observedScroll(ScrollView* scrollView) override;
  void observedEndDragging(ScrollView* scrollView) override;
  void observedContentSizeChange(ScrollView* scrollView) override;
  void didMoveToSuperview() override;

 private:
  double pastEnd(ScrollView* sv) const;
  void place();
};

}  // namespace kit::ui
