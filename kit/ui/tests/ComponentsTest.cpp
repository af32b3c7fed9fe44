// The outside components: pull-to-refresh and load-more, countdown label, tag
// list, drop-down filter menu, number stepper, circular progress and the
// animated login button.
#include "kit/ui/AnimatedLoginButton.h"
#include "kit/ui/CircularProgressView.h"
#include "kit/ui/CountdownLabel.h"
#include "kit/ui/DropDownMenu.h"
#include "kit/ui/NumberStepper.h"
#include "kit/ui/RefreshControls.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TagListView.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

using Components = UiTest;

// A list of blank cells whose length the test sets. The table gets it as a raw pointer, so the
// test has to hold the shared pointer for as long as the table is used.
class Pages : public Responder, public TableViewDataSource {
 public:
  long rows = 10;
  long numberOfRowsInSection(TableView*, long) override { return rows; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath&) override {
    return std::make_shared<TableViewCell>();
  }
};

// A pull is a scroll to a negative offset. At -30 the list springs back to 0; at -80 the block
// runs and the list rests with the header showing, until endRefreshing takes the extra top inset
// away again.
TEST_F(Components, PullingPastTheHeaderRefreshesOnceUntilEnded) {
  auto pages = std::make_shared<Pages>();
  auto table = make<TableView>(Rect(0, 64, 375, 603));
  table->dataSource = pages.get();
  table->rowHeight = 100;
  window->addSubview(table);
  table->reloadData();
  int loads = 0;
  RefreshHeader::headerWithRefreshingBlock([&] { ++loads; })->attachTo(table.get());
  // The header was attached as a temporary, so finding it again here shows that the table keeps
  // it.
  auto header = RefreshHeader::of(table.get());
  ASSERT_NE(header, nullptr);

  driver.scroll(table.get(), {0, -30});
  EXPECT_EQ(loads, 0) << "not pulled far enough";
  EXPECT_EQ(table->contentOffset().y, 0);
  driver.scroll(table.get(), {0, -80});
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(header->isRefreshing());
  EXPECT_EQ(table->contentOffset().y, -RefreshControl::kHeight) << "the header stays in sight while refreshing";
  driver.scroll(table.get(), {0, -80});
  EXPECT_EQ(loads, 1) << "no second refresh while one runs";
  header->endRefreshing();
  EXPECT_EQ(table->contentInset().top, 0);
  EXPECT_EQ(table->contentOffset().y, 0);
}

// With rows 100 high, the footer's place is the content height: 10 rows put it at 1000, 15 rows at
// 1500. Reaching the end loads more unless the footer is hidden, already loading or told that
// there is no more data.
TEST_F(Components, LoadMoreFooterFiresAtTheEndUnlessHidden) {
  auto pages = std::make_shared<Pages>();
  auto table = make<TableView>(Rect(0, 64, 375, 603));
  table->dataSource = pages.get();
  table->rowHeight = 100;
  window->addSubview(table);
  table->reloadData();
  int loads = 0;
  auto footer = LoadMoreFooter::footerWithRefreshingBlock([&] { ++loads; });
  footer->attachTo(table.get());
  EXPECT_EQ(footer->frame().y(), 1000) << "sits under the last row";
  footer->hidden = true;
  driver.scroll(table.get(), {0, 1000});
  EXPECT_EQ(loads, 0);
  footer->hidden = false;
  // The earlier scroll left the list at its end, so it goes back to the top first to make the next
  // scroll a real move to the end.
  driver.scroll(table.get(), {0, 0});
  driver.scroll(table.get(), {0, 1000});
  EXPECT_EQ(loads, 1);
  // The first load has not been ended yet, so coming to the end again must not start another.
  driver.scroll(table.get(), {0, 1100});
  EXPECT_EQ(loads, 1);
  pages->rows = 15;
  table->reloadData();
  footer->endRefreshing();
  EXPECT_EQ(footer->frame().y(), 1500) << "follows the content";
  // From here on the footer stays quiet although the list is scrolled to its end, so the count
  // remains 1.
  footer->endRefreshingWithNoMoreData();
  driver.scroll(table.get(), {0, 2000});
  EXPECT_EQ(loads, 1);
}

// A paged list over ListPaging: the loader keeps the requests; a reply lands
// when the test says, and the list shows what the paging accepts.
class PagedRows : public Responder, public TableViewDataSource {
 public:
  static constexpr long kPageSize = 5;
  std::vector<int> rows;  // each row: its page × 100 + its place in the page
  // Requests in the order they were made. A reply is matched to its request by its place here,
  // which lets a test land replies out of order.
  std::vector<PageRequest> asked;
  std::shared_ptr<ListPaging> paging;
  long numberOfRowsInSection(TableView*, long) override { return static_cast<long>(rows.size()); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath&) override {
    return std::make_shared<TableViewCell>();
  }
  // The reply to the n-th request asked: a page of `count` rows.
  void land(size_t n, long count = kPageSize) {
    // The index is 0-based, and at() throws if a test lands a reply to a request that was never
    // made.
    const PageRequest r = asked.at(n);
    // Paging decides whether the reply still counts. One that a later refresh has outranked is
    // refused, and the rows must then stay untouched.
    if (!paging->accept(r, static_cast<size_t>(count))) return;
    // Old rows go when the first page lands, not when the refresh is asked for, so the list does
    // not go blank meanwhile. Page 1 with 3 rows then appends 100, 101 and 102.
    if (r.replacesRows()) rows.clear();
    for (long i = 0; i < count; ++i) rows.push_back(static_cast<int>(r.page * 100 + i));
  }
};

// Take "R1MR32M4". R asks request 1 for page 0 and it lands; M asks request 2 for page 1; the
// second R asks request 3 for page 0, which outranks request 2. Reply 3 replaces the rows, reply 2
// is dropped, and M asks request 4 for page 1, which lands. That leaves pages starting at 0 and
// 100, one dropped reply and four requests.
TEST_F(Components, ARefreshOutranksALoadMoreInFlightWhicheverReplyLandsFirst) {
  // Steps: "R" pull to refresh, "M" load more, "1".."9" the reply to that request (1-based).
  const struct {
    const char* steps;
    std::vector<int> firstRows;  // the first row of each page shown, in order
    long pagesShown;
    // Replies refused by accept. A request that is outranked but never answered does not count, as
    // in "R1MR3M4".
    size_t dropped;
    size_t asked;
  } cases[] = {
      {"R1M2", {0, 100}, 2, 0, 2},           // plain paging
      {"R1M2M3", {0, 100, 200}, 3, 0, 3},    // and a third page
      {"R1MR23", {0}, 1, 1, 3},              // pull while page 2 loads; page 2 lands late
      {"R1MR32", {0}, 1, 1, 3},              // the same, page 2 lands after page 1
      {"R1MRM3", {0}, 1, 0, 3},              // a load-more during the pull asks nothing
      {"R1MR3M4", {0, 100}, 2, 0, 4},        // after the pull the next page is page 2 again
      {"R1MR32M4", {0, 100}, 2, 1, 4},       // the late page 2 does not advance the paging
      {"RR21", {0}, 1, 1, 2},                // a second pull outranks the first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    auto list = std::make_shared<PagedRows>();
    auto table = make<TableView>(Rect(0, 64, 375, 603));
    table->dataSource = list.get();
    window->addSubview(table);
    list->paging = ListPaging::attach(table.get(), PagedRows::kPageSize,
                                      [&list](const PageRequest& r) { list->asked.push_back(r); });
    for (const char* s = c.steps; *s; ++s) {
      if (*s == 'R') list->paging->refresh();
      else if (*s == 'M') list->paging->loadMore();
      else list->land(static_cast<size_t>(*s - '1'));
    }
    std::vector<int> firstRows;
    // Stepping by the page size finds the page starts because replies land full here: indexes 0, 5
    // and 10 for three pages.
    for (size_t i = 0; i < list->rows.size(); i += PagedRows::kPageSize) firstRows.push_back(list->rows[i]);
    EXPECT_EQ(firstRows, c.firstRows);
    EXPECT_EQ(list->paging->pagesShown(), c.pagesShown);
    EXPECT_EQ(list->paging->droppedReplies(), c.dropped);
    EXPECT_EQ(list->asked.size(), c.asked);
    // The window is shared by the cases, so the table is taken out before the next case adds its
    // own.
    table->removeFromSuperview();
  }
}

// Four requests are made: the first page lands full with 5 rows, the second page fails, its repeat
// lands with 3 rows, and a last refresh fails. The 5 + 3 = 8 rows must outlive that failure.
TEST_F(Components, PagingShowsTheFooterAfterFullPagesOnlyAndKeepsRowsOnFailure) {
  auto list = std::make_shared<PagedRows>();
  auto table = make<TableView>(Rect(0, 64, 375, 603));
  table->dataSource = list.get();
  window->addSubview(table);
  list->paging = ListPaging::attach(table.get(), PagedRows::kPageSize,
                                    [&list](const PageRequest& r) { list->asked.push_back(r); });
  auto footer = list->paging->footer();
  EXPECT_TRUE(footer->hidden) << "nothing to load more of before the first page";
  // The result tells whether a request was made. Before a first page there is none to continue
  // from, so nothing is asked.
  EXPECT_FALSE(list->paging->loadMore());
  list->paging->refresh();
  list->land(0);
  EXPECT_FALSE(footer->hidden);
  ASSERT_TRUE(list->paging->loadMore());
  // The offset counts rows, not pages: page 1 starts at row 5.
  EXPECT_EQ(list->asked.back().offset, PagedRows::kPageSize);
  EXPECT_TRUE(list->paging->fail(list->asked.back()));
  EXPECT_EQ(list->rows.size(), 5u) << "a failed page leaves the rows";
  ASSERT_TRUE(list->paging->loadMore());
  EXPECT_EQ(list->asked.back().page, 1) << "the failed page is asked again";
  // Index 2 is the third request, the repeat of the failed page. Its 3 rows are fewer than the
  // page size of 5, which is what marks the end of the list.
  list->land(2, 3);
  EXPECT_TRUE(footer->hidden) << "a short page was the last";
  list->paging->refresh();
  EXPECT_EQ(list->rows.size(), 8u) << "a pull shows the old rows until the first page lands";
  EXPECT_TRUE(list->paging->fail(list->asked.back()));
  EXPECT_EQ(list->rows.size(), 8u);
  // A failed refresh has to end the header's spinning as a landed one does; otherwise the list
  // would stay pulled down.
  EXPECT_FALSE(list->paging->header()->isRefreshing());
}

TEST_F(Components, CountdownShowsEachSecondAndReportsTheEnd) {
  struct Watcher : Responder, CountdownLabelDelegate {
    int finished = 0;
    // Adds up the reported times instead of counting calls, so one number checks both: 59 means a
    // single report carrying the full time, while two would give 118.
    void countdownDidFinish(CountdownLabel*, double t) override { finished += static_cast<int>(t); }
  };
  auto w = std::make_shared<Watcher>();
  auto label = make<CountdownLabel>(Rect(0, 0, 75, 17));
  label->timeFormat = "ss秒";
  label->delegate = w.get();
  label->setCountDownTime(59);
  EXPECT_EQ(label->text(), "59秒");
  label->start();
  driver.advance(1);
  EXPECT_EQ(label->text(), "58秒");
  // One large step still has to play the ticks in between: 58 - 57 leaves 1, and the end is not
  // reported until the last second has passed.
  driver.advance(57);
  EXPECT_EQ(label->text(), "01秒");
  EXPECT_EQ(w->finished, 0);
  driver.advance(1);
  EXPECT_EQ(label->text(), "00秒");
  EXPECT_EQ(w->finished, 59);
  EXPECT_FALSE(label->isCounting());
  label->reset();
  EXPECT_EQ(label->text(), "59秒");

  struct Case {
    const char* format;
    double seconds;
    const char* text;
  } cases[] = {{"mm分ss秒", 125, "02分05秒"}, {"[mm分ss秒]", 0, "[00分00秒]"}, {"HH:mm:ss", 3725, "01:02:05"},
               {"mm分ss秒", 3725, "62分05秒"}};
  for (auto& c : cases) {
    label->timeFormat = c.format;
    EXPECT_EQ(label->format(c.seconds), c.text) << c.format;
  }
}

// The block frees the label while it is counting down from 10, and the clock then runs 20 seconds
// past that. There is no expectation to check: the test passes if a tick for the freed label does
// no harm.
TEST_F(Components, CountdownLabelGoneBeforeItsTimerIsHarmless) {
  {
    auto label = make<CountdownLabel>();
    label->setCountDownTime(10);
    label->start();
  }
  driver.advance(20);
}

TEST_F(Components, TagListChoosesUpToItsLimit) {
  auto list = make<TagListView>(Rect(0, 64, 375, 400));
  window->addSubview(list);
  list->tags = {"A", "B", "C", "D", "E", "F", "G"};
  list->selectedTags = {"B"};
  list->canSelectTags = true;
  list->maximumSelection = 2;
  int limits = 0;
  std::vector<std::string> reported;
  list->selectionLimitReached = [&] { ++limits; };
  list->didSelectTags = [&](const std::vector<std::string>& chosen) { reported = chosen; };
  list->reloadData();
  EXPECT_TRUE(driver.tapText("D")) << tree();
  EXPECT_EQ(reported, (std::vector<std::string>{"B", "D"}));
  // Two tags are chosen and the limit is 2, so A is refused: the limit callback runs and the
  // selection is reported again unchanged.
  driver.tapText("A");
  EXPECT_EQ(limits, 1);
  EXPECT_EQ(reported, (std::vector<std::string>{"B", "D"})) << "the callback runs also when refused";
  // Tapping a chosen tag gives it up, which makes room for A. The result is D, A and not A, D,
  // because the selection keeps the order of choosing and not that of the tags.
  driver.tapText("B");
  driver.tapText("A");
  EXPECT_EQ(reported, (std::vector<std::string>{"D", "A"}));
  list->canSelectTags = false;
  driver.tapText("C");
  EXPECT_EQ(list->selectedTags, (std::vector<std::string>{"D", "A"}));
}

// Serves a menu of two columns from plain data. Column 0 has two lists, districts on the left
// (leftOrRight 0) and the stores of the district in leftRow on the right (1); column 1 has a
// single list of sort orders. The delegate half stores the chosen rows in the same fields the
// titles are read from, so a choice shows in the bar.
class Districts : public Responder, public DropDownMenuDataSource, public DropDownMenuDelegate {
 public:
  std::vector<std::pair<std::string, std::vector<std::string>>> data{{"朝阳", {"望京店", "国贸店"}},
                                                                     {"海淀", {"中关村店"}}};
  std::vector<std::string> sorts{"默认排序", "价格从低到高", "价格从高到低"};
  long district = 0, store = 0, sort = 0;
  std::vector<std::string> log;

  long numberOfColumnsInMenu(DropDownMenu*) override { return 2; }
  long numberOfRowsInColumn(DropDownMenu*, long column, long leftOrRight, long leftRow) override {
    if (column == 1) return 3;
    // leftRow is used for the right list alone; for the left list it has no meaning.
    return leftOrRight == 0 ? static_cast<long>(data.size()) : static_cast<long>(data[leftRow].second.size());
  }
  std::string titleForRowAtIndexPath(DropDownMenu*, const MenuIndexPath& ip) override {
    if (ip.column == 1) return sorts[ip.row];
    return ip.leftOrRight == 0 ? data[ip.row].first : data[ip.leftRow].second[ip.row];
  }
  std::string titleForColumn(DropDownMenu*, long column) override {
    return column == 1 ? sorts[sort] : data[district].second[store];
  }
  double widthRatioOfLeftColumn(DropDownMenu*, long column) override { return column == 0 ? 0.28 : 1; }
  bool haveRightTableViewInColumn(DropDownMenu*, long column) override { return column == 0; }
  long currentLeftSelectedRow(DropDownMenu*, long column) override { return column == 0 ? district : sort; }
  void didSelectRowAtIndexPath(DropDownMenu*, const MenuIndexPath& ip) override {
    // Logged as column/side/row, so "0/1/0" is the first store in the right list of column 0.
    log.push_back(std::to_string(ip.column) + "/" + std::to_string(ip.leftOrRight) + "/" + std::to_string(ip.row));
    if (ip.column == 0 && ip.leftOrRight == 0) district = ip.row;
    if (ip.column == 0 && ip.leftOrRight == 1) store = ip.row;
    if (ip.column == 1) sort = ip.row;
  }
  void didSelectwithShow(DropDownMenu*, bool shown) override { log.push_back(shown ? "open" : "close"); }
};

// Before the menu opens, the first store's name is on screen as the title of column 0, so tapping
// that text opens the column. The district tap changes the right list and the store tap completes
// the choice.
TEST_F(Components, DropDownMenuChoosesDistrictThenStore) {
  auto districts = std::make_shared<Districts>();
  auto screenView = make<View>(Screen::main().bounds());
  window->addSubview(screenView);
  auto menu = make<DropDownMenu>(Point{0, 64}, 40);
  menu->dataSource = districts.get();
  menu->delegate = districts.get();
  screenView->addSubview(menu);
  menu->reloadData();
  EXPECT_NE(driver.findByText("望京店"), nullptr);
  EXPECT_TRUE(driver.tapText("望京店"));
  ASSERT_TRUE(menu->isOpen());
  EXPECT_NEAR(menu->leftTable()->frame().width(), 375 * 0.28, 1e-9);
  // 104 is the bar's top at 64 plus its height of 40. Inside the bar's own coordinates it would be
  // 40, so the lists are placed outside the bar view.
  EXPECT_EQ(menu->leftTable()->frame().y(), 104) << "the lists drop below the bar";
  EXPECT_TRUE(driver.tapText("海淀"));
  EXPECT_TRUE(menu->isOpen()) << "a left row with a right list keeps the menu open";
  EXPECT_TRUE(driver.tapText("中关村店")) << tree();
  EXPECT_FALSE(menu->isOpen());
  // The choice is reported before the menu tells that it has closed.
  EXPECT_EQ(districts->log, (std::vector<std::string>{"open", "0/0/1", "0/1/0", "close"}));
  EXPECT_NE(driver.findByText("中关村店"), nullptr) << "the column shows the chosen store";
  menu->tapColumn(1);
  // Row 2 of column 1 is the third sort order. With no right list, a left row is the complete
  // choice.
  menu->selectRow(MenuIndexPath::left(1, 2));
  EXPECT_NE(driver.findByText("价格从高到低"), nullptr);
}

TEST_F(Components, StepperKeepsItsBoundsAndReports) {
  auto stepper = make<NumberStepper>(Rect(200, 20, 120, 30));
  window->addSubview(stepper);
  stepper->minimum = "1";
  stepper->maximum = "3";
  stepper->outOfRangeTitle = "提示";
  stepper->outOfRangeMessage = "超出最大范围";
  stepper->outOfRangeButton = "知道了";
  std::vector<std::string> reports;
  stepper->valueChanged = [&](const std::string& v) { reports.push_back(v); };
  // Setting the value from code is not reported: the list of reports is still empty after the
  // refused minus tap below.
  stepper->setValue("1");
  EXPECT_EQ(stepper->minusButton()->currentImage()->name(), "stepper_minus_disabled");
  driver.tap(stepper->minusButton());
  EXPECT_TRUE(reports.empty()) << "nothing below the minimum";
  driver.tap(stepper->plusButton());
  driver.tap(stepper->plusButton());
  driver.tap(stepper->plusButton());
  EXPECT_EQ(reports, (std::vector<std::string>{"2", "3", "3"})) << "the maximum is reported again";
  EXPECT_EQ(stepper->plusButton()->currentImage()->name(), "stepper_plus_disabled");

  reports.clear();
  stepper->setValue("1");
  // The events are sent directly, because a tap would lift the finger at once. The press steps 1
  // to 2, the two intervals that follow give 3 and 3 again at the maximum, and the second after
  // lifting adds nothing.
  stepper->plusButton()->sendActionsForControlEvents(ControlEvent::TouchDown);
  driver.advance(NumberStepper::kRepeatInterval * 2);
  stepper->plusButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
  driver.advance(1);
  EXPECT_EQ(reports, (std::vector<std::string>{"2", "3", "3"})) << "held: at once, then every 0.2 s until lifted";

  reports.clear();
  stepper->setValue("");
  EXPECT_EQ(stepper->value(), "0");
  driver.type(stepper->textField().get(), "25");
  EXPECT_EQ(driver.alertMessage(), "超出最大范围");
  // Typing past the maximum raises the alert but leaves the text alone, so the user can go on
  // editing.
  EXPECT_EQ(stepper->value(), "025") << "the edit stays";
  AlertView::dismissAllWithoutReport();
  stepper->textField()->resignFirstResponder();
  // The limit is applied when editing ends: 25 is brought down to the maximum of 3, and that is
  // the one report of the whole edit.
  EXPECT_EQ(reports, (std::vector<std::string>{"3"}));
  stepper->setValue("1");
  stepper->setLocked(true);
  driver.tap(stepper->plusButton());
  EXPECT_EQ(stepper->value(), "1");
}

TEST_F(Components, StepperWithoutMaximumWritesEmptyText) {
  auto stepper = make<NumberStepper>(Rect(0, 0, 120, 30));
  std::vector<std::string> reports;
  stepper->valueChanged = [&](const std::string& v) { reports.push_back(v); };
  stepper->plusStep();
  EXPECT_EQ(reports, (std::vector<std::string>{""}));
  EXPECT_EQ(stepper->value(), "");
}

// Values outside 0 to 1 are brought to the nearer end: 1.5 becomes 1 and -1 becomes 0. With the
// second argument set, progress() gives the new value at once, without the clock being moved on.
TEST_F(Components, CircularProgressClampsItsValue) {
  auto ring = make<CircularProgressView>(Rect(12, 0, 100, 100));
  ring->setProgress(1.5);
  EXPECT_EQ(ring->progress(), 1);
  ring->setProgress(0.25, true);
  EXPECT_EQ(ring->progress(), 0.25);
  ring->setProgress(-1);
  EXPECT_EQ(ring->progress(), 0);
}

TEST_F(Components, LoginButtonSpinsUntilRevertedOrFinished) {
  auto button = make<AnimatedLoginButton>(Rect(20, 246, 335, 40));
  button->setTitle("登  录");
  window->addSubview(button);
  int taps = 0;
  // Captures the button by reference; a copied pointer would make the button own itself through
  // its own action.
  button->addAction([&](Control&) {
    ++taps;
    button->startLoadingAnimation();
  }, ControlEvent::TouchUpInside);
  driver.tap(button.get());
  EXPECT_TRUE(button->isLoading());
  EXPECT_TRUE(button->spinner()->isAnimating());
  // The circle is as wide as the button is high and keeps its middle: 20 + 335 / 2 = 187.5, less
  // half of 40, gives 167.5.
  EXPECT_EQ(button->frame(), Rect(167.5, 246, 40, 40)) << "shrinks to a circle";
  driver.tap(button.get());
  EXPECT_EQ(taps, 1) << "no second request while spinning";
  bool reverted = false;
  button->revertAnimation([&] { reverted = true; });
  // The completion waits for the animation. It has not run right after the call and has run once
  // kRevertDuration has passed, with the button back at its old frame.
  EXPECT_FALSE(reverted);
  driver.advance(AnimatedLoginButton::kRevertDuration);
  EXPECT_TRUE(reverted);
  EXPECT_FALSE(button->isLoading());
  EXPECT_EQ(button->frame(), Rect(20, 246, 335, 40));
}

}  // namespace
}  // namespace kit::ui::testing
