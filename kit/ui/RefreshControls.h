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
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

namespace kit::ui {

// One page asked for by a paged list: which page (0 is the first), where it
// starts, and the ticket that tells its reply from the replies of older requests.
struct PageRequest {
  uint64_t ticket = 0;
  long page = 0;
  long offset = 0;
  // The first page replaces the rows shown; a later page is appended to them.
  bool replacesRows() const { return page == 0; }
};

// ListPaging: the one paging rule of every paged list, and the list's page
// bookkeeping. It owns the list's refresh header and load-more footer (added to
// the list's scroll view) and asks its loader for pages:
//   - a refresh (the header, a filter change, the first load) asks for the
//     first page and outranks whatever is in flight: the replies of older
//     requests are dropped, and a load-more in flight stops showing;
//   - a load-more (the footer) asks for the page after the last one accepted;
//     while a refresh or another load-more is in flight it asks for nothing;
//   - a reply is accepted only for the newest request; an accepted page ends
//     the header and footer, and shows the footer only when it held exactly
//     the page size (a shorter page was the last one).
// The rows stay as they are until the first page's reply replaces them, so a
// pull shows the old rows rather than an empty list. Made by attach() and held
// by the list's screen; the controls' blocks hold it weakly. Main thread only.
class ListPaging : public std::enable_shared_from_this<ListPaging> {
 public:
  using Loader = std::function<void(const PageRequest& request)>;

  // The list's controls, attached to the scroll view; load is called with each page asked for.
  static std::shared_ptr<ListPaging> attach(ScrollView* list, long pageSize, Loader load);

  // Asks for the first page (the header does this when pulled).
  void refresh();
  // Asks for the next page (the footer does this at the list's end); false when it asked nothing.
  bool loadMore();

  // The reply to request brought a page of rowsInPage rows: true when the
  // caller shows it (replacing or appending, as request says); false, with
  // nothing changed, when a newer request outranks it.
  bool accept(const PageRequest& request, size_t rowsInPage);
  // The request failed: true when it was the newest (the controls stop
  // showing it); the pages accepted before stay.
  bool fail(const PageRequest& request);

  long pageSize() const { return pageSize_; }
  // Pages accepted since the last first page.
  long pagesShown() const { return pagesShown_; }
  bool inFlight() const { return current_.has_value(); }
  // Replies dropped because a newer request outranked them.
  size_t droppedReplies() const { return dropped_; }
  const std::shared_ptr<RefreshHeader>& header() const { return header_; }
  const std::shared_ptr<LoadMoreFooter>& footer() const { return footer_; }

 private:
  ListPaging(long pageSize, Loader load) : pageSize_(pageSize), load_(std::move(load)) {}
  PageRequest start(long page);
  bool isCurrent(const PageRequest& request) const { return current_ && current_->ticket == request.ticket; }
  void settle();

  const long pageSize_;
  Loader load_;
  std::shared_ptr<RefreshHeader> header_;  // owned by the list's scroll view too
  std::shared_ptr<LoadMoreFooter> footer_;
  std::optional<PageRequest> current_;  // the newest request, while its reply is awaited
  uint64_t nextTicket_ = 1;
  long pagesShown_ = 0;
  size_t dropped_ = 0;
};

}  // namespace kit::ui
