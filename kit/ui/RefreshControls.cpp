/*
 * Drives pull-to-refresh and load-more controls on a scroll view, and the paging of a list on top
 * of them. A drag moves a control between Idle and Pulling; letting go while Pulling begins the
 * refresh, which widens the scroll view's inset and runs the control's block, and endRefreshing()
 * takes the inset back. ListPaging makes its loads the two blocks and gives each request a ticket.
 * The owner answers a request with accept() or fail(); a reply to a request that is no longer
 * current is dropped, so a refresh outranks a load in flight.
 */
#include "kit/ui/RefreshControls.h"

#include <algorithm>
#include <typeinfo>

#include "kit/ui/MainThread.h"

namespace kit::ui {

RefreshControl::RefreshControl(std::string idle, std::string pulling, std::string refreshing)
    : View(Rect(0, 0, 0, kHeight)),
      idleText(std::move(idle)),
      pullingText(std::move(pulling)),
      refreshingText(std::move(refreshing)),
      noMoreDataText("没有更多数据") {
  label_ = std::make_shared<Label>();
  label_->font = Font::systemFontOfSize(14);
  label_->textColor = Color::hex(0x999999);
  label_->textAlignment = TextAlignment::Center;
  label_->setText(idleText);
  spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  addSubview(label_);
  addSubview(spinner_);
}

void RefreshControl::attachTo(ScrollView* sv) {
  if (!sv) return;
  // Runs over a copy because removal changes the list. Exact types are compared: a new header
  // replaces an old header but leaves a footer in place.
  for (auto& s : std::vector<std::shared_ptr<View>>(sv->subviews())) {
    const View& other = *s;
    if (s.get() != this && typeid(other) == typeid(*this)) s->removeFromSuperview();
  }
  auto self = sharedView();
  if (self) sv->addSubview(self);
}

ScrollView* RefreshControl::scrollView() const { return dynamic_cast<ScrollView*>(superview()); }

std::string RefreshControl::displayedText() const { return label_->text(); }

// Also places the label and spinner for the present bounds, and brings a text changed since the
// last call to the label. At a width of 320 the spinner's centre is at 80.
void RefreshControl::setState(RefreshState s) {
  state_ = s;
  switch (s) {
    case RefreshState::Idle: label_->setText(idleText); break;
    case RefreshState::Pulling: label_->setText(pullingText); break;
    case RefreshState::Refreshing: label_->setText(refreshingText); break;
    case RefreshState::NoMoreData: label_->setText(noMoreDataText); break;
  }
  if (s == RefreshState::Refreshing)
    spinner_->startAnimating();
  else
    spinner_->stopAnimating();
  Rect b = bounds();
  label_->setFrame(Rect(0, 0, b.width(), b.height()));
  spinner_->setCenter({b.width() / 2 - 80, b.height() / 2});
}

void RefreshControl::fire() {
  auto keep = weak_from_this().lock();
  if (refreshingBlock) {
    auto block = refreshingBlock;  // the block may replace itself
    block();
  }
}

namespace {

// A new control of kind T that runs block when it refreshes.
template <class T>
std::shared_ptr<T> withBlock(std::function<void()> block) {
  auto control = std::make_shared<T>();
  control->refreshingBlock = std::move(block);
  return control;
}

// The control of kind T among the scroll view's subviews, if any.
template <class T>
std::shared_ptr<T> attachedTo(ScrollView* sv) {
  if (!sv) return nullptr;
  for (auto& s : sv->subviews())
    if (auto control = std::dynamic_pointer_cast<T>(s)) return control;
  return nullptr;
}

}  // namespace

// Header ----------------------------------------------------------------------------------------

RefreshHeader::RefreshHeader() : RefreshControl("下拉刷新", "释放刷新", "正在刷新…") {}

std::shared_ptr<RefreshHeader> RefreshHeader::headerWithRefreshingBlock(std::function<void()> block) {
  return withBlock<RefreshHeader>(std::move(block));
}

std::shared_ptr<RefreshHeader> RefreshHeader::of(ScrollView* sv) { return attachedTo<RefreshHeader>(sv); }

void RefreshHeader::didMoveToSuperview() {
  if (auto* sv = scrollView()) setFrame(Rect(0, -kHeight, sv->bounds().width(), kHeight));
}

void RefreshHeader::observedScroll(ScrollView* sv) {
  if (isRefreshing() || !sv->isDragging()) return;
  // With a top inset of 20, an offset of -70 means pulled down by 50; at rest, at -20, it is 0.
  double pulled = -(sv->contentOffset().y + sv->contentInset().top);
  setState(pulled > kHeight ? RefreshState::Pulling : RefreshState::Idle);
}

void RefreshHeader::observedEndDragging(ScrollView*) {
  if (state() == RefreshState::Pulling) beginRefreshing();
}

void RefreshHeader::beginRefreshing() {
  KIT_UI_ASSERT_MAIN();
  if (isRefreshing()) return;
  // Set first, so that a scroll reported by the inset and offset changes below is ignored by
  // observedScroll().
  setState(RefreshState::Refreshing);
  if (auto* sv = scrollView()) {
    EdgeInsets in = sv->contentInset();
    in.top += kHeight;
    insetAdded_ = kHeight;
    sv->setContentInset(in);
    if (!sv->isDragging()) sv->setContentOffset({sv->contentOffset().x, -in.top}, false);
  }
  // Comes last, so a block that ends the refresh at once finds the inset recorded and can undo it.
  fire();
}

void RefreshHeader::endRefreshing() {
  if (!isRefreshing()) return;
  setState(RefreshState::Idle);
  if (auto* sv = scrollView()) {
    EdgeInsets in = sv->contentInset();
    in.top -= insetAdded_;
    sv->setContentInset(in);
    Point o = sv->contentOffset();
    // Only a view resting above the new top moves: with top 20, an offset of -80 becomes -20,
    // while one of 300 stays.
    if (o.y < -in.top) sv->setContentOffset({o.x, -in.top}, false);
  }
  insetAdded_ = 0;
}

// Footer ----------------------------------------------------------------------------------------

LoadMoreFooter::LoadMoreFooter() : RefreshControl("上拉加载更多", "释放加载更多", "正在加载…") {}

std::shared_ptr<LoadMoreFooter> LoadMoreFooter::footerWithRefreshingBlock(std::function<void()> block) {
  return withBlock<LoadMoreFooter>(std::move(block));
}

std::shared_ptr<LoadMoreFooter> LoadMoreFooter::of(ScrollView* sv) { return attachedTo<LoadMoreFooter>(sv); }

void LoadMoreFooter::place() {
  if (auto* sv = scrollView()) setFrame(Rect(0, sv->contentSize().height, sv->bounds().width(), kHeight));
}

void LoadMoreFooter::didMoveToSuperview() { place(); }

void LoadMoreFooter::observedContentSizeChange(ScrollView*) { place(); }

double LoadMoreFooter::pastEnd(ScrollView* sv) const {
  // How far the visible bottom lies beyond the end of the content (a short
  // list ends where the view ends).
  double h = sv->bounds().height();
  // For a height of 600, content of 1000 and no insets, offset 450 is 50 past the end. Content of
  // 200 with a top inset of 64 ends at 536, so at rest (offset -64) the result is 0.
  double end = std::max(sv->contentSize().height + sv->contentInset().bottom, h - sv->contentInset().top);
  return sv->contentOffset().y + h - end;
}

void LoadMoreFooter::observedScroll(ScrollView* sv) {
  if (hidden || state() == RefreshState::Refreshing || state() == RefreshState::NoMoreData) return;
  bool tall = sv->contentSize().height + sv->contentInset().top >= sv->bounds().height();
  // A short list at rest is already 0 past its end, so without the tall test it would load with no
  // scrolling.
  if (automaticallyRefresh && tall && sv->contentSize().height > 0 && pastEnd(sv) >= 0) {
    beginRefreshing();
    return;
  }
  if (sv->isDragging()) setState(pastEnd(sv) >= kHeight ? RefreshState::Pulling : RefreshState::Idle);
}

void LoadMoreFooter::observedEndDragging(ScrollView*) {
  if (state() == RefreshState::Pulling) beginRefreshing();
}

void LoadMoreFooter::beginRefreshing() {
  KIT_UI_ASSERT_MAIN();
  if (hidden || isRefreshing() || state() == RefreshState::NoMoreData) return;
  setState(RefreshState::Refreshing);
  if (auto* sv = scrollView()) {
    EdgeInsets in = sv->contentInset();
    in.bottom += kHeight;
    insetAdded_ = kHeight;
    sv->setContentInset(in);
  }
  fire();
}

void LoadMoreFooter::endRefreshing() {
  if (!isRefreshing()) return;
  setState(RefreshState::Idle);
  if (auto* sv = scrollView()) {
    EdgeInsets in = sv->contentInset();
    in.bottom -= insetAdded_;
    sv->setContentInset(in);
  }
  insetAdded_ = 0;
}

void LoadMoreFooter::endRefreshingWithNoMoreData() {
  // Called while the state is still Refreshing: in another state endRefreshing() returns early and
  // the added inset would stay.
  endRefreshing();
  setState(RefreshState::NoMoreData);
}

void LoadMoreFooter::resetNoMoreData() {
  if (state() == RefreshState::NoMoreData) setState(RefreshState::Idle);
}

}  // namespace kit::ui

namespace kit::ui {

// Paging ----------------------------------------------------------------------------------------

std::shared_ptr<ListPaging> ListPaging::attach(ScrollView* list, long pageSize, Loader load) {
  std::shared_ptr<ListPaging> paging(new ListPaging(pageSize, std::move(load)));
  std::weak_ptr<ListPaging> weak = paging;  // expired: the list's screen is gone
  paging->header_ = RefreshHeader::headerWithRefreshingBlock([weak] {
    if (auto p = weak.lock()) p->refresh();
  });
  paging->footer_ = LoadMoreFooter::footerWithRefreshingBlock([weak] {
    // A refused loadMore() started no load, so the footer is stopped here rather than left
    // spinning.
    if (auto p = weak.lock(); p && !p->loadMore()) p->footer_->endRefreshing();
  });
  paging->header_->attachTo(list);
  paging->footer_->attachTo(list);
  paging->footer_->hidden = true;  // until a full page shows that more may follow
  // The caller must keep this pointer: the controls' blocks hold it weakly and do nothing once it
  // is gone.
  return paging;
}

PageRequest ListPaging::start(long page) {
  PageRequest request{nextTicket_++, page, page * pageSize_};
  // Stored before the loader runs, which may answer within the call; accept() would otherwise drop
  // that reply.
  current_ = request;
  load_(request);
  return request;
}

void ListPaging::refresh() {
  KIT_UI_ASSERT_MAIN();
  // A load-more in flight is outranked: its reply will be dropped.
  footer_->endRefreshing();
  start(0);
}

bool ListPaging::loadMore() {
  KIT_UI_ASSERT_MAIN();
  // One load at a time, and none before a first page. Pages count from 0, so pagesShown_ is also
  // the next page's number.
  if (current_ || pagesShown_ == 0) return false;
  start(pagesShown_);
  return true;
}

void ListPaging::settle() {
  current_.reset();
  header_->endRefreshing();
  footer_->endRefreshing();
}

bool ListPaging::accept(const PageRequest& request, size_t rowsInPage) {
  if (!isCurrent(request)) {
    ++dropped_;
    return false;
  }
  settle();
  // After a refresh this is 1 again, so loading goes on from page 1 however many were shown.
  pagesShown_ = request.page + 1;
  // Only a full page says more may follow (a longer one is no page of this list).
  footer_->hidden = static_cast<long>(rowsInPage) != pageSize_;
  return true;
}

bool ListPaging::fail(const PageRequest& request) {
  if (!isCurrent(request)) {
    ++dropped_;
    return false;
  }
  // pagesShown_ and the footer's visibility stay as they were, so the next load-more asks for the
  // same page again.
  settle();
  return true;
}

}  // namespace kit::ui
