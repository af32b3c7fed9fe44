// Scroll views (drag, paging, insets, zoom) and collection views (flow layout,
// custom layout hooks, many items with few cells).
#include <cmath>

#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

// Covers scroll views and the collection views built on them, by dragging with the driver or
// setting offsets and then reading where the content rests. A delegate can watch a drag, move the
// content in the middle of it or name the view to zoom, and a layout can change where a drag comes
// to rest. Collection tests share one horizontal list whose data source reports very many items,
// so cells have to be made for the visible ones only. Delegates and data sources are handed over
// as raw pointers, so each test or fixture holds the owning pointer itself.
class ScrollLog : public Responder, public ScrollViewDelegate {
 public:
  std::vector<std::string> log;
  std::shared_ptr<View> zoomed;
  void scrollViewWillBeginDragging(ScrollView*) override { log.push_back("begin"); }
  void scrollViewWillEndDragging(ScrollView*, Point, Point* target) override {
    log.push_back("willEnd " + toString(*target));
  }
  void scrollViewDidEndDragging(ScrollView*, bool decelerate) override {
    log.push_back(decelerate ? "endDrag decelerate" : "endDrag");
  }
  void scrollViewDidEndDecelerating(ScrollView* s) override { log.push_back("stopped " + toString(s->contentOffset())); }
  void scrollViewDidEndScrollingAnimation(ScrollView*) override { log.push_back("animationEnded"); }
  View* viewForZoomingInScrollView(ScrollView*) override { return zoomed.get(); }
};

using Scrolling = UiTest;

TEST_F(Scrolling, PagingDragSettlesOnThePageAndReportsTheSequence) {
  auto log = std::make_shared<ScrollLog>();
  auto sv = make<ScrollView>(Rect(0, 0, 375, 667));
  sv->delegate = log.get();
  sv->pagingEnabled = true;
  sv->setContentSize({375 * 4, 667});
  window->addSubview(sv);
  // Let go at 950, which is 2.53 pages, so the nearest page is the third at 1125. The log shows
  // that target already when the drag ends, before the view has come to rest there.
  driver.scroll(sv.get(), {375 * 2 + 200, 0});
  EXPECT_EQ(sv->contentOffset(), (Point{375 * 3, 0}));
  EXPECT_EQ(log->log, (std::vector<std::string>{"begin", "willEnd (1125, 0)", "endDrag decelerate", "stopped (1125, 0)"}));
  log->log.clear();
  // 1875 lies beyond the content. The largest offset is 1500 - 375 = 1125.
  driver.scroll(sv.get(), {375 * 5, 0});
  EXPECT_EQ(sv->contentOffset(), (Point{375 * 3, 0})) << "the last page is the end";
  sv->setContentOffset({0, 0}, true);
  // A scroll started by code ends with its own callback, not with the one for a drag that has
  // slowed down.
  driver.advance(ScrollView::kScrollAnimationDuration);
  EXPECT_EQ(log->log.back(), "animationEnded");
}

// An endless pager: three slots, re-centred on the middle one after each turn.
class EndlessPager : public Responder, public ScrollViewDelegate {
 public:
  int page = 0, pages = 3;
  std::vector<int> turns;
  void scrollViewDidScroll(ScrollView* s) override {
    double w = s->bounds().width();
    // The fraction is cut off, so a forward turn needs the whole second page width, while an
    // offset just under 1 already counts as zero and turns back.
    long x = static_cast<long>(s->contentOffset().x);
    if (x >= 2 * w) turn(s, (page + 1) % pages);
    else if (x <= 0) turn(s, (page + pages - 1) % pages);
  }
  void turn(ScrollView* s, int to) {
    // The page changes before the offset does, so a scroll callback caused by the move below sees
    // the new page. The offset is then one page width, which meets neither condition, so the turn
    // cannot set off another.
    page = to;
    turns.push_back(to);
    s->setContentOffset({s->bounds().width(), 0}, false);
  }
};

TEST_F(Scrolling, PagerThatReCentresWhileScrollingTurnsOncePerSwipe) {
  auto pager = std::make_shared<EndlessPager>();
  auto sv = make<ScrollView>(Rect(0, 0, 300, 200));
  sv->pagingEnabled = true;
  sv->setContentSize({900, 200});
  // Starts on the middle slot, and does so before the delegate is set. Otherwise this move could
  // reach the pager as a scroll.
  sv->setContentOffset({300, 0});
  sv->delegate = pager.get();
  // 480 / 300 = 1.6, so the view settles on 600. That is twice the width, which turns to page 1
  // and puts the offset back to 300.
  driver.scroll(sv.get(), {480, 0});  // let go past the middle: settles on the next page
  EXPECT_EQ(pager->turns, (std::vector<int>{1}));
  EXPECT_EQ(sv->contentOffset(), (Point{300, 0}));
  // The drag itself reaches 600, so the turn comes while the finger is still down. The content is
  // moved under it, and letting go must not count a second turn.
  driver.scroll(sv.get(), {600, 0});  // dragged all the way: turns during the drag
  EXPECT_EQ(pager->turns, (std::vector<int>{1, 2}));
  // Offset 0 turns back: (2 + 3 - 1) % 3 = 1. Adding the page count first keeps the remainder from
  // going negative on page 0.
  driver.scroll(sv.get(), {0, 0});
  EXPECT_EQ(pager->turns, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(sv->contentOffset(), (Point{300, 0}));
}

TEST_F(Scrolling, InsetsWidenTheRestingRange) {
  auto sv = make<ScrollView>(Rect(0, 0, 100, 100));
  sv->setContentSize({100, 300});
  sv->setContentInset({50, 0, 20, 0});
  EXPECT_EQ(sv->minimumContentOffset(), (Point{0, -50}));
  // 300 of content plus the bottom inset of 20, less the 100 pt view, is 220. The top inset moves
  // the other end to -50.
  EXPECT_EQ(sv->maximumContentOffset(), (Point{0, 220}));
  // Pulled past the top end, the content returns to -50, not to 0.
  driver.scroll(sv.get(), {0, -120});
  EXPECT_EQ(sv->contentOffset(), (Point{0, -50}));
  sv->bounces = false;
  sv->scrollEnabled = false;
  driver.scroll(sv.get(), {0, 100});
  EXPECT_EQ(sv->contentOffset(), (Point{0, -50})) << "scrolling off: drags do nothing";
}

TEST_F(Scrolling, ZoomScalesTheZoomedViewWithinLimits) {
  auto log = std::make_shared<ScrollLog>();
  auto sv = make<ScrollView>(Rect(0, 0, 300, 300));
  log->zoomed = make<ImageView>(Rect(0, 0, 300, 200));
  sv->addSubview(log->zoomed);
  sv->delegate = log.get();
  sv->minimumZoomScale = 1;
  sv->maximumZoomScale = 3;
  sv->setZoomScale(2);
  // The zoomed view's 300 by 200 times 2. The content size follows the zoom without being set by
  // the test.
  EXPECT_EQ(sv->contentSize(), (Size{600, 400}));
  EXPECT_EQ(log->zoomed->frame(), Rect(0, 0, 600, 400));
  sv->setZoomScale(10);
  EXPECT_EQ(sv->zoomScale(), 3);
}

TEST_F(Scrolling, ZoomToRectFillsTheViewWithinLimitsAndCentresWhereTheContentAllows) {
  auto log = std::make_shared<ScrollLog>();
  auto sv = make<ScrollView>(Rect(0, 0, 200, 200));
  log->zoomed = make<ImageView>(Rect(0, 0, 400, 400));
  sv->addSubview(log->zoomed);
  sv->delegate = log.get();
  sv->maximumZoomScale = 4;
  struct Case {
    Rect rect;
    double scale;
    Point offset;
  };
  const Case cases[] = {
      {Rect(100, 100, 100, 100), 2, Point(200, 200)},  // fills the view, centred on the square
      {Rect(300, 0, 200, 50), 1, Point(200, 0)},       // the wider side decides; the right edge holds the offset
      {Rect(10, 10, 6, 6), 4, Point(0, 0)},            // the limit keeps the scale; the top-left corner holds
      {Rect(390, 390, 6, 6), 4, Point(1400, 1400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toString(c.rect.origin));
    // Each case starts at the scale and offset the last one left, yet the rectangles are in the
    // zoomed view's own unscaled coordinates. The scale is the smaller of 200 / width and 200 /
    // height, held to the limits. The last case wants 33 and gets 4: the centre 393 * 4 - 100 =
    // 1472 is then held to 1600 - 200 = 1400.
    sv->zoomToRect(c.rect);
    EXPECT_EQ(sv->zoomScale(), c.scale);
    EXPECT_EQ(sv->contentOffset(), c.offset);
  }
}

// The title bar's layout: horizontal items, resting with the nearest item centred.
class CentringLayout : public CollectionViewFlowLayout {
 public:
  // Told which item a drag will rest on, or nullopt when there is none in view. It may be left
  // empty.
  std::function<void(std::optional<IndexPath>)> finalScrollIndexPath;
  Point targetContentOffsetForProposedContentOffset(Point proposed, Point) const override {
    Size view = collectionView()->bounds().size;
    double centre = proposed.x + view.width / 2;
    // Looks only at the items visible at the proposed offset, so the cost does not grow with the
    // length of the list.
    auto items = layoutAttributesForElementsInRect(Rect(proposed.x, 0, view.width, view.height));
    const CollectionViewLayoutAttributes* best = nullptr;
    for (auto& a : items)
      if (!best || std::fabs(a.center().x - centre) < std::fabs(best->center().x - centre)) best = &a;
    if (finalScrollIndexPath) finalScrollIndexPath(best ? std::optional<IndexPath>(best->indexPath) : std::nullopt);
    if (!best) return proposed;
    // Moves the proposed offset by the distance between the chosen item and the middle of the
    // view, which brings the two together.
    return {proposed.x + best->center().x - centre, proposed.y};
  }
};

class Titles : public Responder, public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  long items = 32767;
  std::vector<IndexPath> taps;
  long numberOfItemsInSection(CollectionView*, long) override { return items; }
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView* cv, const IndexPath& ip) override {
    // Cells are reused, so whatever depends on the item has to be set again on each request, as
    // the tag is here.
    auto cell = cv->dequeueReusableCellWithReuseIdentifier("cellID", ip);
    cell->tag = ip.item();
    return cell;
  }
  void didSelectItemAtIndexPath(CollectionView*, const IndexPath& ip) override { taps.push_back(ip); }
};

class Collections : public UiTest {
 protected:
  Collections() {
    layout = std::make_shared<CentringLayout>();
    layout->scrollDirection = ScrollDirection::Horizontal;
    layout->minimumLineSpacing = 0;
    // Three sevenths of the width, about 160.7 pt, so a centred item has part of a neighbour
    // showing on each side.
    layout->itemSize = {375 * 3 / 7.0, 42};
    cv = make<CollectionView>(Rect(0, 64, 375, 42), layout);
    cv->registerClass<CollectionViewCell>("cellID");
    titles = std::make_shared<Titles>();
    // The fixture's member owns this object and keeps it alive for the collection view, which is
    // given a raw pointer.
    cv->dataSource = titles.get();
    cv->delegate = titles.get();
    window->addSubview(cv);
  }
  std::shared_ptr<CentringLayout> layout;
  std::shared_ptr<CollectionView> cv;
  std::shared_ptr<Titles> titles;
};

TEST_F(Collections, ManyItemsBuildOnlyTheVisibleCells) {
  cv->reloadData();
  EXPECT_NEAR(cv->contentSize().width, 32767 * 375 * 3 / 7.0, 1e-6);
  // The middle item of the list. Jumping there without animation passes over 16383 items that must
  // not cost a cell each.
  cv->scrollToItemAtIndexPath({0, 16383}, CollectionViewScrollPosition::CenteredHorizontally, false);
  auto a = cv->layoutAttributesForItemAtIndexPath({0, 16383});
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->center().x - cv->contentOffset().x, 375 / 2.0, 1e-6) << "item centred";
  // A centred item leaves about 107 pt on each side, less than one more item, so three are
  // visible. The bound allows one to spare.
  EXPECT_LE(cv->visibleCells().size(), 4u);
  EXPECT_LE(cv->cellsRequested(), 8u) << "no cell was built for the items scrolled past";
  auto visible = cv->indexPathsForVisibleItems();
  EXPECT_NE(std::find(visible.begin(), visible.end(), IndexPath{0, 16383}), visible.end());
}

TEST_F(Collections, DragRestsWithTheNearestItemCentred) {
  cv->reloadData();
  std::optional<IndexPath> reported;
  layout->finalScrollIndexPath = [&](std::optional<IndexPath> ip) { reported = ip; };
  double w = 375 * 3 / 7.0;
  cv->scrollToItemAtIndexPath({0, 100}, CollectionViewScrollPosition::CenteredHorizontally, false);
  double start = cv->contentOffset().x;
  // Two items and 10 pt further. The extra 10 is less than half an item, so item 102 is still the
  // nearest and the drag rests exactly two widths on.
  driver.scroll(cv.get(), {start + w * 2 + 10, 0});
  ASSERT_TRUE(reported);
  EXPECT_EQ(reported->item(), 102);
  EXPECT_NEAR(cv->contentOffset().x, start + 2 * w, 1e-6);
}

TEST_F(Collections, TappingAnItemSelectsIt) {
  cv->reloadData();
  cv->scrollToItemAtIndexPath({0, 500}, CollectionViewScrollPosition::CenteredHorizontally, false);
  // The right neighbour of the centred item. Its middle lies at about 187.5 + 160.7 = 348, inside
  // the 375 pt view, so a tap there can reach it.
  auto cell = cv->cellForItemAtIndexPath({0, 501});
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(driver.tap(cell.get())) << tree();
  EXPECT_EQ(titles->taps, (std::vector<IndexPath>{{0, 501}}));
  EXPECT_TRUE(cell->selected());
}

TEST_F(Collections, VerticalFlowJustifiesLinesOrPacksThemFromTheStart) {
  auto flow = std::make_shared<CollectionViewFlowLayout>();
  flow->itemSize = {100, 50};
  flow->minimumInteritemSpacing = 10;
  flow->minimumLineSpacing = 5;
  flow->sectionInset = {10, 10, 10, 10};
  auto grid = make<CollectionView>(Rect(0, 0, 375, 600), flow);
  grid->registerClass<CollectionViewCell>("cellID");
  titles->items = 5;
  grid->dataSource = titles.get();
  grid->reloadData();
  // Asks the grid anew on each call, so the same helper serves after every reload below.
  auto frame = [&](int i) { return grid->layoutAttributesForItemAtIndexPath({0, i})->frame; };
  // 355 pt of room: three items per line, spare room 55 split into two gaps.
  EXPECT_EQ(frame(0), Rect(10, 10, 100, 50));
  EXPECT_EQ(frame(1), Rect(137.5, 10, 100, 50));
  EXPECT_EQ(frame(2), Rect(265, 10, 100, 50));
  EXPECT_EQ(frame(3), Rect(10, 65, 100, 50));
  // Two items share the 155 pt left over as a single gap, so the last one ends at the right edge
  // instead of lining up with the column above.
  EXPECT_EQ(frame(4), Rect(265, 65, 100, 50)) << "a short last line spreads too";
  // The second line ends at 65 + 50 = 115, and the bottom inset adds 10.
  EXPECT_EQ(grid->contentSize(), (Size{375, 125}));
  EXPECT_EQ(grid->indexPathForItemAtPoint({130, 20}), std::nullopt) << "the gap holds no item";
  EXPECT_EQ(grid->indexPathForItemAtPoint({140, 20}), (IndexPath{0, 1}));
  titles->items = 4;
  grid->reloadData();
  // One item has no gap to widen, so the 255 pt to spare is split on both sides: 10 + 127.5.
  EXPECT_EQ(frame(3), Rect(137.5, 65, 100, 50)) << "a lone item is centred";
  flow->justifiesLines = false;
  // The layout object was changed directly, so it is told to drop what it worked out before the
  // reload.
  flow->invalidateLayout();
  titles->items = 5;
  grid->reloadData();
  // Without justifying, the gap is the minimum spacing of 10, on the full line and on the short
  // one alike: 10 + 100 + 10 = 120.
  EXPECT_EQ(frame(1), Rect(120, 10, 100, 50));
  EXPECT_EQ(frame(4), Rect(120, 65, 100, 50));
}

TEST_F(Collections, FlowListsTheSectionHeaderAndFooterThatReachIntoTheRect) {
  auto flow = std::make_shared<CollectionViewFlowLayout>();
  flow->itemSize = {100, 50};
  // Only the height counts in a vertical flow. The width of 0 is ignored, and header and footer
  // get the grid's full 375.
  flow->headerReferenceSize = {0, 30};
  flow->footerReferenceSize = {0, 20};
  auto grid = make<CollectionView>(Rect(0, 0, 375, 600), flow);
  grid->registerClass<CollectionViewCell>("cellID");
  titles->items = 3;
  grid->dataSource = titles.get();
  grid->reloadData();
  using Kinds = std::vector<std::pair<std::string, Rect>>;
  auto supplementaries = [&](Rect r) {
    Kinds out;
    for (auto& a : flow->layoutAttributesForElementsInRect(r)) {
      if (a.category != CollectionViewLayoutAttributes::Category::SupplementaryView) continue;
      // The header and the footer both carry item 0 of their section, so they are told apart by
      // kind and not by index path.
      EXPECT_EQ(a.indexPath, (IndexPath{0, 0}));
      out.emplace_back(a.kind, a.frame);
    }
    return out;
  };
  const auto header = std::make_pair(CollectionViewLayoutAttributes::kHeaderKind, Rect(0, 0, 375, 30));
  // The header takes 0 to 30 and the one line of items 30 to 80, which puts the footer at 80 and
  // the end of the content at 100.
  const auto footer = std::make_pair(CollectionViewLayoutAttributes::kFooterKind, Rect(0, 80, 375, 20));
  // The header, one line of items, then the footer.
  EXPECT_EQ(supplementaries(Rect(0, 0, 375, 600)), (Kinds{header, footer}));
  EXPECT_EQ(supplementaries(Rect(0, 40, 375, 20)), Kinds{}) << "only items in the middle";
  // This rectangle lies wholly inside the footer, so a part reaching into the rectangle is enough
  // for it to be listed.
  EXPECT_EQ(supplementaries(Rect(0, 85, 375, 5)), (Kinds{footer}));
  EXPECT_EQ(grid->contentSize(), (Size{375, 100}));
}

}  // namespace
}  // namespace kit::ui::testing
