// Table views: heights and frames, only visible cells built and reused,
// selection, reloads, inserts and deletes, swipe-to-delete and the section index.
#include <map>

#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

// A screen-like data source: sections of row titles, counting cell builds.
class Rows : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  // The table asks for this model whenever it needs a count or a title, so a test changes it first
  // and then tells the table which rows were inserted, deleted or reloaded.
  std::vector<std::vector<std::string>> sections{{"a", "b", "c"}};
  std::map<long, double> headerHeights;  // delegate's answer per section
  std::map<long, double> footerHeights;
  // Left unset, no height is answered and the table falls back on its own row height.
  std::optional<double> fixedRowHeight;
  // Counts each cell the table asks for, reused or not, while created counts those for which the
  // pool had nothing to give; the difference is the number of reuses.
  int built = 0;
  int created = 0;
  std::vector<IndexPath> selectedLog;
  std::vector<IndexPath> deselectedLog;
  bool commits = false;
  std::vector<std::string> indexTitles;

  // Table data source
  long numberOfSectionsInTableView(TableView*) override { return static_cast<long>(sections.size()); }
  long numberOfRowsInSection(TableView*, long s) override { return static_cast<long>(sections[s].size()); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& ip) override {
    ++built;
    // Asked by identifier alone, the table answers null while its pool holds no such cell, so the
    // first rows on screen have to be made here.
    auto cell = table->dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      ++created;
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    }
    // Set on both paths, because a reused cell still carries the title of the row it showed
    // before.
    cell->textLabel()->setText(sections[ip.section][ip.row]);
    return cell;
  }
  bool respondsToCommitEditingStyle() const override { return commits; }
  void commitEditingStyle(TableView* table, TableViewCellEditingStyle, const IndexPath& ip) override {
    // The model loses the row before the table is told, so that the counts the table reads next
    // agree with the deletion: of a, b and c, deleting row 1 leaves a and c.
    sections[ip.section].erase(sections[ip.section].begin() + ip.row);
    table->deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
  }
  std::vector<std::string> sectionIndexTitlesForTableView(TableView*) override { return indexTitles; }

  // Table delegate
  std::optional<double> heightForRowAtIndexPath(TableView*, const IndexPath&) override { return fixedRowHeight; }
  std::optional<double> heightForHeaderInSection(TableView*, long s) override {
    // A section missing from the map gives no answer at all, which is not the same as an explicit
    // 0; the footer heights work the same way.
    auto it = headerHeights.find(s);
    return it == headerHeights.end() ? std::nullopt : std::optional<double>(it->second);
  }
  std::optional<double> heightForFooterInSection(TableView*, long s) override {
    auto it = footerHeights.find(s);
    return it == footerHeights.end() ? std::nullopt : std::optional<double>(it->second);
  }
  void didSelectRowAtIndexPath(TableView*, const IndexPath& ip) override { selectedLog.push_back(ip); }
  void didDeselectRowAtIndexPath(TableView*, const IndexPath& ip) override { deselectedLog.push_back(ip); }
};

// Puts a plain 375 by 603 table into a screen whose Rows object is both data source and delegate.
// The table gets raw pointers, so the shared pointer kept here is what holds Rows for the whole
// test. Nothing is loaded by the constructor: a test fills the rows first and then calls
// reloadData itself.
class Tables : public UiTest {
 protected:
  Tables() {
    rows = std::make_shared<Rows>();
    window->setRootViewController(rows);
    table = make<TableView>(Rect(0, 64, 375, 603));
    table->dataSource = rows.get();
    table->delegate = rows.get();
    rows->view()->addSubview(table);
  }
  std::vector<std::string> visibleTexts() {
    std::vector<std::string> out;
    for (auto& c : table->visibleCells()) out.push_back(c->textLabel()->text());
    return out;
  }
  std::shared_ptr<Rows> rows;
  std::shared_ptr<TableView> table;
};

TEST_F(Tables, RowsStackUnderHeadersWithDelegateOrDefaultHeights) {
  rows->sections = {{"a", "b"}, {"c"}};
  rows->fixedRowHeight = 87;
  rows->headerHeights = {{0, 10}, {1, 0.1}};
  rows->footerHeights = {{0, 0.01}};
  table->reloadData();
  EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 0, 375, 10));
  // Section 0 is a header of 10 and two rows of 87, so its rows start at 10 and 97 and it ends at
  // 184. The next row starts right there, and one more 87 makes the content 271 high.
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), Rect(0, 10, 375, 87));
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), Rect(0, 97, 375, 87));
  EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), Rect(0, 184, 375, 87)) << "0.1 and 0.01 mean no header or footer";
  EXPECT_EQ(table->contentSize(), (Size{375, 271}));
  // A section that does not exist answers an empty rectangle instead of failing.
  EXPECT_EQ(table->rectForRowAtIndexPath({5, 0}), Rect());
}

TEST_F(Tables, GroupedStyleUsesItsDefaultSectionGapsWhenTheDelegateSaysZero) {
  auto grouped = make<TableView>(Rect(0, 0, 320, 480), TableViewStyle::Grouped);
  grouped->dataSource = rows.get();
  grouped->delegate = rows.get();
  // The header is answered with an explicit 0 and the footer not at all, so the two checks below
  // cover both ways to end up with the default gap.
  rows->headerHeights = {{0, 0}};
  grouped->reloadData();
  EXPECT_EQ(grouped->rectForHeaderInSection(0).height(), TableView::kGroupedSectionHeaderHeight);
  EXPECT_EQ(grouped->rectForFooterInSection(0).height(), TableView::kGroupedSectionHeaderHeight);
  EXPECT_EQ(table->rectForHeaderInSection(0).height(), 0) << "a plain table without a title has none";
}

TEST_F(Tables, OnlyVisibleCellsAreBuiltAndScrolledAwayCellsAreReused) {
  rows->sections = {{}};
  for (int i = 0; i < 1000; ++i) rows->sections[0].push_back("row " + std::to_string(i));
  rows->fixedRowHeight = 100;
  table->reloadData();
  // Row 6 spans 600 to 700, so its top 3 points still show.
  EXPECT_EQ(rows->built, 7) << "603 pt show rows 0 to 6";
  EXPECT_EQ(table->contentSize().height, 100000);
  driver.scroll(table.get(), {0, 50000});
  EXPECT_EQ(visibleTexts().front(), "row 500");
  // At most 8 rows can touch the screen at once: an offset of 98 covers 98 to 701, which is rows 0
  // to 7. More cells than that would mean the pool was passed over.
  EXPECT_LE(rows->created, 8) << "cells leaving the screen are handed out again";
  // This table has no headers, so a subview beyond the visible cells would be a cell left behind
  // after scrolling away.
  EXPECT_EQ(table->subviews().size(), table->visibleCells().size()) << driver.dumpTree(table.get());
  // 50000 and 200000 more would lie far past the last offset, 100000 - 603 = 99397.
  driver.scroll(table.get(), {0, 200000});
  EXPECT_EQ(table->contentOffset().y, 100000 - 603) << "deceleration stops at the end";
  EXPECT_EQ(visibleTexts().back(), "row 999");
}

TEST_F(Tables, TappingARowSelectsItAndTellsTheDelegate) {
  table->reloadData();
  EXPECT_TRUE(driver.tapRow(table.get(), {0, 1})) << tree();
  EXPECT_EQ(rows->selectedLog, (std::vector<IndexPath>{{0, 1}}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->selected());
  EXPECT_TRUE(driver.tapText("c"));
  // Selecting another row gives up the earlier one, and the delegate hears of that too.
  EXPECT_EQ(rows->deselectedLog, (std::vector<IndexPath>{{0, 1}}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
  table->deselectRowAtIndexPath({0, 2}, true);
  EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->selected());
  table->allowsSelection = false;
  driver.tapRow(table.get(), {0, 0});
  // Still the two entries from the earlier taps: the tap on row 0 added none.
  EXPECT_EQ(rows->selectedLog.size(), 2u);
}

TEST_F(Tables, ReloadingARowRebuildsOnlyThatRow) {
  table->reloadData();
  int before = rows->built;
  rows->sections[0][1] = "B";
  table->reloadRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::None);
  EXPECT_EQ(rows->built, before + 1);
  EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"a", "B", "c"}));
  // The model gains a section although just section 0 is reloaded; the table must read the section
  // count afresh to answer 2.
  rows->sections.push_back({"x"});
  table->reloadSections({0}, TableViewRowAnimation::Automatic);
  EXPECT_EQ(table->numberOfSections(), 2);
}

TEST_F(Tables, AnimatedInsertAndDeleteKeepSelectionOnTheSameRow) {
  table->reloadData();
  // Selects "c". The insert above it moves the selection from row 2 to 3, and the delete above it
  // moves it back to 2, so the selection follows the row and not the number.
  table->selectRowAtIndexPath({0, 2}, false, TableViewScrollPosition::None);
  rows->sections[0].insert(rows->sections[0].begin(), "new");
  table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Top);
  EXPECT_EQ(Animator::runningCount(), 1u) << "the row animation runs on the clock";
  // The new order is in place while the animation still runs, and the delete below comes before
  // that animation was finished.
  EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"new", "a", "b", "c"}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
  rows->sections[0].erase(rows->sections[0].begin() + 1);
  table->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
  EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"new", "b", "c"}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
  driver.finishAnimations();
}

TEST_F(Tables, SwipeToDeleteNeedsACommittingDataSource) {
  table->reloadData();
  EXPECT_FALSE(driver.swipeRowToDelete(table.get(), {0, 1})) << "no commit, no delete button";
  // No reload follows, so the table has to ask about committing when the swipe happens and not
  // rely on an earlier answer.
  rows->commits = true;
  EXPECT_TRUE(driver.swipeRowToDelete(table.get(), {0, 1}));
  EXPECT_NE(driver.findByText(TableView::kDefaultDeleteTitle), nullptr) << tree();
  // Confirming runs commitEditingStyle, which erases "b" from the model and then deletes its row.
  EXPECT_TRUE(driver.tapDeleteConfirmation(table.get()));
  EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(driver.findByText(TableView::kDefaultDeleteTitle), nullptr);
  // A tap elsewhere while the button shows only hides it.
  driver.swipeRowToDelete(table.get(), {0, 0});
  driver.tapRow(table.get(), {0, 1});
  EXPECT_FALSE(table->deleteConfirmationIndexPath().has_value());
  EXPECT_TRUE(rows->selectedLog.empty());
}

TEST_F(Tables, SectionIndexScrollsToItsSection) {
  rows->sections.clear();
  rows->indexTitles.clear();
  for (char c = 'A'; c <= 'Z'; ++c) {
    rows->sections.push_back({std::string(1, c) + "1", std::string(1, c) + "2"});
    rows->indexTitles.push_back(std::string(1, c));
  }
  table->reloadData();
  ASSERT_EQ(table->sectionIndexTitles().size(), 26u);
  // Index titles count from 0, so 3 is "D". Three sections of two 44 pt rows put it at 264, well
  // short of the end of the content, so the offset is not cut back.
  table->selectSectionIndexTitle(3);
  EXPECT_EQ(table->contentOffset().y, table->rectForSection(3).y());
  EXPECT_EQ(visibleTexts().front(), "D1");
}

TEST_F(Tables, HeaderAndFooterViewsComeFromTheDelegate) {
  struct WithViews : Rows {
    std::shared_ptr<View> viewForHeaderInSection(TableView*, long s) override {
      auto v = make<Label>();
      v->setText("header " + std::to_string(s));
      return v;
    }
  };
  auto ds = std::make_shared<WithViews>();
  ds->headerHeights = {{0, 30}};
  table->dataSource = ds.get();
  table->delegate = ds.get();
  // The width of 1 is deliberately wrong for the table, which must stretch it to 375 and keep the
  // height of 50. The section header then starts at 50 and, being 30 high, puts the first row at
  // 80.
  auto tableHeader = make<View>(Rect(0, 0, 1, 50));
  table->setTableHeaderView(tableHeader);
  table->reloadData();
  auto header = table->headerViewForSection(0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->frame(), Rect(0, 50, 375, 30));
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 80);
  EXPECT_EQ(tableHeader->frame(), Rect(0, 0, 375, 50)) << "the table header spans the width";
}

TEST_F(Tables, PlainSectionHeadersStayPinnedWhileTheirSectionScrolls) {
  struct Titled : Rows {
    std::optional<std::string> titleForHeaderInSection(TableView*, long s) override {
      // Gives "A", "B" and "C". A title is enough for a header here: no height is set for these
      // sections.
      return std::string(1, static_cast<char>('A' + s));
    }
  };
  auto ds = std::make_shared<Titled>();
  ds->sections.assign(3, std::vector<std::string>(10, "row"));
  table->dataSource = ds.get();
  table->delegate = ds.get();
  table->reloadData();
  // Each section: a 22 pt header and 10 rows of 44 pt, 462 pt in all.
  table->setContentOffset({0, 100});
  EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 100) << "pinned to the top";
  table->setContentOffset({0, 450});
  // Pinned at 450, the header would reach down to 472, past the end of its section at 462. It is
  // held at 440 instead, with 12 of its 22 points still showing.
  EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 462 - 22) << "pushed up by the next section";
  EXPECT_EQ(table->headerViewForSection(1)->frame().y(), 462);
  // The layout rectangle is the header's resting place, which scrolling does not change.
  EXPECT_EQ(table->rectForHeaderInSection(1).y(), 462);
}

TEST_F(Tables, ExpiredDataSourceEmptiesTheTable) {
  auto other = std::make_shared<Rows>();
  table->dataSource = other.get();
  table->delegate = other.get();
  table->reloadData();
  EXPECT_EQ(table->visibleCells().size(), 3u);
  // This was the sole owner, so the object is gone while the table was never told; the reload has
  // to notice that and count no sections.
  other.reset();
  table->reloadData();
  EXPECT_EQ(table->numberOfSections(), 0);
  EXPECT_TRUE(table->visibleCells().empty());
}

TEST_F(Tables, RegisteredCellClassesAreMadeOnDemand) {
  // Inheriting the constructors lets the table build this class with the same arguments as a plain
  // cell.
  struct Custom : TableViewCell {
    using TableViewCell::TableViewCell;
  };
  table->registerClass<Custom>("custom");
  auto cell = table->dequeueReusableCellWithIdentifier("custom", {0, 0});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->reuseIdentifier(), "custom");
  EXPECT_NE(dynamic_cast<Custom*>(cell.get()), nullptr);
  // Without an index path the table looks in the pool and makes nothing, even for a registered
  // class. The cell made above is still held by the test and never went back to the pool.
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("custom"), nullptr) << "the pool is still empty";
}

}  // namespace
}  // namespace kit::ui::testing
