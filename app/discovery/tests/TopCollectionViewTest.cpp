// The home title bar and the endless store pager, driven like a finger would.
#include <gtest/gtest.h>

#include <vector>

#include "app/discovery/InfiniteScrollView.h"
#include "app/discovery/TopCollectionView.h"
#include "kit/ui/CollectionViewLayout.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace app {
namespace {

using namespace kit::ui;

// Keeps the reports in two lists, so a test can tell a title the bar came to rest on from one that
// was tapped. The numbers are title indexes, not the far larger item numbers.
struct RecordingBarDelegate : TopCollectionViewDelegate {
  void didStopScrollAtIndex(TopCollectionView*, long index) override { stopped.push_back(index); }
  void didSelectAtIndex(TopCollectionView*, long index) override { selected.push_back(index); }
  bool respondsToDidSelectAtIndex() const override { return true; }
  std::vector<long> stopped, selected;
};

class TitleBarTest : public kit::ui::testing::UiTest {
 protected:
  // The bar joins the window before it gets its titles, and the final layout pass puts the cells
  // in place, so callers can look up cells and offsets at once. Zero titles is allowed.
  std::shared_ptr<TopCollectionView> makeBar(size_t titles) {
    auto bar = make<TopCollectionView>(Rect(0, 64, 375, 42), std::make_shared<CollectionViewFlowLayout>());
    bar->scrollDelegate = &delegate;  // the test outlives the bar
    window->addSubview(bar);
    std::vector<std::shared_ptr<TopTitleModel>> models;
    for (size_t i = 0; i < titles; ++i) models.push_back(TopTitleModel::modelWithTitle("店" + std::to_string(i)));
    bar->setTitleModels(models);
    driver.finishAnimations();
    bar->layoutIfNeeded();
    return bar;
  }
  // The item whose centre is the bar's centre.
  static long centredItem(TopCollectionView& bar) {
    // The point is in content coordinates, hence the scroll offset plus half the width; a height
    // of 10 lies inside the 42 high bar. With no item there the result is -1.
    auto at = bar.indexPathForItemAtPoint({bar.contentOffset().x + bar.bounds().width() / 2, 10});
    return at ? at->row : -1;
  }
  RecordingBarDelegate delegate;
};

// Every start item is a multiple of the title count, so the first title is the one centred: 16383
// is 3 * 5461 and 16385 is 5 * 3277.
TEST_F(TitleBarTest, StartsAtTheMultipleOfTheTitleCountNearestTheMiddle) {
  const struct {
    size_t titles;
    long startItem;
  } cases[] = {{1, 16383}, {2, 16384}, {3, 16383}, {4, 16384}, {5, 16385}};
  for (const auto& c : cases) {
    auto bar = makeBar(c.titles);
    EXPECT_EQ(bar->currentPage, c.startItem) << c.titles << " titles";
    EXPECT_EQ(centredItem(*bar), c.startItem) << c.titles << " titles\n" << tree();
    EXPECT_EQ(bar->numberOfItemsInSection(0), TopCollectionView::kItemCount);
    // The window would keep the old bar, and the next round adds its own at the same place.
    bar->removeFromSuperview();
  }
}

TEST_F(TitleBarTest, WithoutTitlesHasNoItemsAndIgnoresMoves) {
  auto bar = makeBar(0);
  EXPECT_EQ(bar->numberOfItemsInSection(0), 0);
  // With titles, scrollToCurrentPage reports the current one to the delegate, so an empty bar has
  // to stop before it works out an index.
  bar->scrollToDirection(1);
  bar->scrollToCurrentPage();
  EXPECT_EQ(bar->currentPage, 0);
  EXPECT_TRUE(delegate.stopped.empty());
}

TEST_F(TitleBarTest, TappingATitleReportsItCentresItAndSelectsIt) {
  auto bar = makeBar(3);
  // A multiple of 3, so start + 1 shows title 1 and start + 2 shows title 2, which are the indexes
  // the delegate must receive.
  const long start = bar->currentPage;
  auto cell = bar->cellForItemAtIndexPath(IndexPath::indexPathForItem(static_cast<int>(start + 1), 0));
  ASSERT_TRUE(cell) << tree();
  // Two places to the right of the centre lies half outside; tap the one next to it
  // first, then the new neighbour.
  ASSERT_TRUE(driver.tap(cell));
  // The first tap has to finish scrolling before the next cell is looked up, because that scroll
  // is what brings the next title beside the centre.
  driver.finishAnimations();
  cell = bar->cellForItemAtIndexPath(IndexPath::indexPathForItem(static_cast<int>(start + 2), 0));
  ASSERT_TRUE(cell) << tree();
  ASSERT_TRUE(driver.tap(cell));
  driver.finishAnimations();
  EXPECT_EQ(delegate.selected, (std::vector<long>{1, 2}));
  EXPECT_EQ(bar->currentPage, start + 2);
  EXPECT_EQ(bar->selectedIndex, 2);
  EXPECT_EQ(centredItem(*bar), start + 2);
  auto centred = std::static_pointer_cast<TopTitleCollectionCell>(
      bar->cellForItemAtIndexPath(IndexPath::indexPathForItem(static_cast<int>(start + 2), 0)));
  EXPECT_TRUE(centred->titleModel()->isSelected());
  EXPECT_EQ(centred->label->text(), "店2");
}

TEST_F(TitleBarTest, ADragComesToRestOnTheNearestTitleAndReportsIt) {
  auto bar = makeBar(4);
  const long start = bar->currentPage;
  // An item is 3/7 of the bar, about 160.7 wide. The drag of 1.6 items covers about 257, and 1.6
  // rounds to 2, so the bar rests on start + 2.
  const double item = 3 * 375.0 / 7;
  // A little more than one and a half items to the left: the next-but-one title wins.
  bar->dragTo({bar->contentOffset().x + 1.6 * item, 0});
  EXPECT_EQ(bar->currentPage, start + 2);
  EXPECT_EQ(centredItem(*bar), start + 2);
  // The drag and the settling after it give one report together, not one for each.
  EXPECT_EQ(delegate.stopped, (std::vector<long>{2}));
  EXPECT_EQ(bar->selectedIndex, 2);
}

TEST_F(TitleBarTest, MovesFromCodeAreNotReportedButCurrentPageReReportsTheTitle) {
  auto bar = makeBar(2);
  const long start = bar->currentPage;
  bar->scrollToDirection(1);
  bar->scrollToDirection(1);
  // A direction of 0 goes one title back, so two steps forward and this one end at start + 1. No
  // wait lies between the calls: each must count from the page already aimed at, not from where
  // the scrolling has got to.
  bar->scrollToDirection(0);
  driver.finishAnimations();
  EXPECT_EQ(bar->currentPage, start + 1);
  EXPECT_EQ(bar->selectedIndex, 1);
  EXPECT_TRUE(delegate.stopped.empty());
  // Although nothing moves, this reports the title again; start is even with two titles, so start
  // + 1 is title 1.
  bar->scrollToCurrentPage();
  EXPECT_EQ(delegate.stopped, (std::vector<long>{1}));
  EXPECT_EQ(centredItem(*bar), start + 1);
}

TEST_F(TitleBarTest, SelectedTitleShowsItsLineOnlyWhenAsked) {
  auto model = TopTitleModel::modelWithTitle("首页");
  model->select = true;
  auto cell = make<TopTitleCollectionCell>(Rect(0, 0, 160, 42));
  cell->setTitleModel(model);
  EXPECT_FALSE(cell->line->hidden);
  EXPECT_EQ(cell->line->frame().y(), 42 - 5);
  EXPECT_EQ(cell->label->font, model->selectedFont);
  model->showLineWhenSelect = false;
  // The cell already holds this very model, so setting it again must read its flags anew; skipping
  // an unchanged pointer would leave the line showing.
  cell->setTitleModel(model);
  EXPECT_TRUE(cell->line->hidden);
  model->select = false;
  cell->setTitleModel(model);
  EXPECT_EQ(cell->label->textColor, model->normalColor);
}

// ---- Pager

struct Pages : InfiniteScrollViewDelegate {
  // Each page's tag is its index, which is how middlePage names the page it finds. The same view
  // object is handed out every time a page is asked for.
  explicit Pages(int n) {
    for (int i = 0; i < n; ++i) {
      auto v = std::make_shared<View>(Rect(0, 0, 375, 500));
      v->tag = i;
      views.push_back(v);
    }
  }
  std::optional<long> numberOfContentViewsInInfiniteScrollView(InfiniteScrollView*) override {
    return static_cast<long>(views.size());
  }
  std::shared_ptr<View> contentViewAtIndex(InfiniteScrollView*, long index) override { return views[index]; }
  void currentContentViewAtIndex(InfiniteScrollView*, long index) override { reported.push_back(index); }
  std::vector<std::shared_ptr<View>> views;
  std::vector<long> reported;
};

class PagerTest : public kit::ui::testing::UiTest {
 protected:
  std::shared_ptr<InfiniteScrollView> makePager(Pages& pages) {
    auto pager = make<InfiniteScrollView>(Rect(0, 100, 375, 500));
    pager->delegate = &pages;  // the test's pages outlive the pager
    window->addSubview(pager);
    // The slots get their width from the layout, so it comes before the pages are loaded. Loading
    // page 0 is not reported; only turns are.
    pager->layoutIfNeeded();
    pager->reloadDataAtIndex(0);
    return pager;
  }
  // The page view lying in the middle slot.
  static long middlePage(InfiniteScrollView& pager) {
    // A page is as wide as the pager, so the middle slot starts at one width, 375 here; the slot
    // before it starts at 0. Gives -1 if no view lies there.
    for (auto& v : pager.scrollView()->subviews())
      if (v->frame().x() == pager.bounds().width()) return v->tag;
    return -1;
  }
  void swipe(InfiniteScrollView& pager, int direction) {
    // At rest the offset is 375. A direction of 1 drags to 575 and -1 to 175: 200 points, just
    // over half a page, with a speed of the same sign.
    pager.scrollView()->dragTo({375.0 + direction * 200, 0}, {static_cast<double>(direction), 0});
    driver.finishAnimations();
  }
};

TEST_F(PagerTest, TurnsWrapAtBothEnds) {
  Pages pages(3);
  auto pager = makePager(pages);
  EXPECT_EQ(middlePage(*pager), 0);
  swipe(*pager, -1);
  EXPECT_EQ(middlePage(*pager), 2);
  swipe(*pager, 1);
  swipe(*pager, 1);
  swipe(*pager, 1);
  EXPECT_EQ(middlePage(*pager), 2);
  // From page 0 one turn back gives 2, then three turns forward give 0, 1 and 2, so both ends are
  // crossed.
  EXPECT_EQ(pages.reported, (std::vector<long>{2, 0, 1, 2}));
  // After each turn the pager must return to the middle slot, or the next swipe would have no page
  // on one side.
  EXPECT_EQ(pager->scrollView()->contentOffset().x, 375);
  EXPECT_EQ(pager->getNextPageIndexWithCurrentPageIndex(2), 0);
  EXPECT_EQ(pager->getPreviousPageIndexWithCurrentPageIndex(0), 2);
}

TEST_F(PagerTest, FewPagesStillShowTheCurrentOneInTheMiddle) {
  for (int n : {1, 2}) {
    Pages pages(n);
    auto pager = makePager(pages);
    swipe(*pager, 1);
    swipe(*pager, -1);
    EXPECT_EQ(middlePage(*pager), 0) << n << " pages";
    // A single page turns into itself and is still reported each time; with two pages the turn
    // forward reports 1 and the turn back 0.
    EXPECT_EQ(pages.reported, n == 1 ? (std::vector<long>{0, 0}) : (std::vector<long>{1, 0})) << n << " pages";
    // This round's pages are destroyed at its end, so the window must not keep a pager whose plain
    // delegate pointer leads to them.
    pager->removeFromSuperview();
  }
}

TEST_F(PagerTest, WithoutPagesNothingTurns) {
  Pages pages(0);
  auto pager = makePager(pages);
  swipe(*pager, 1);
  EXPECT_TRUE(pages.reported.empty());
  EXPECT_TRUE(pager->scrollView()->subviews().empty());
}

}  // namespace
}  // namespace app
