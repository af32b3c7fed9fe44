/*
 * Runs an endless title strip by showing a few titles over a very long row of items. Two indexes
 * carry the state: currentPage counts items, selectedIndex counts titles, and titleIndexOfItem
 * leads from the first to the second. When a drag ends, the layout picks the item to rest in the
 * centre and its callback stores it in currentPage; the end of the deceleration then turns it into
 * the selected title and reports it. Taps and steps from code set both indexes themselves and
 * reload, so the cells show the new selection.
 */
#include "app/discovery/TopCollectionView.h"

#include <cmath>
#include <limits>

#include "kit/ui/TextMeasurer.h"

namespace app {

using namespace kit::ui;

// ---- TopTitleModel

TopTitleModel::TopTitleModel() : lineColor(selectedColor) {}

// ---- TopTitleCollectionCell

TopTitleCollectionCell::TopTitleCollectionCell(const Rect& frame) : CollectionViewCell(frame) {
  label = make<Label>(contentView()->bounds());
  label->textAlignment = TextAlignment::Center;
  contentView()->addSubview(label);
  line = make<View>();
  line->hidden = true;
  contentView()->addSubview(line);
}

// A null model is stored but leaves the old look in place. The line is placed last because its
// frame depends on the hidden flag, font and text set just before.
void TopTitleCollectionCell::setTitleModel(std::shared_ptr<TopTitleModel> model) {
  titleModel_ = std::move(model);
  if (!titleModel_) return;
  const bool selected = titleModel_->isSelected();
  line->hidden = !(selected && titleModel_->isShowLineWhenSelected());
  line->backgroundColor = titleModel_->lineColor;
  label->textColor = selected ? titleModel_->selectedColor : titleModel_->normalColor;
  label->font = selected ? titleModel_->selectedFont : titleModel_->normalFont;
  label->setText(titleModel_->title);
  placeLine();
}

void TopTitleCollectionCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  label->setFrame(contentView()->bounds());
  placeLine();
}

void TopTitleCollectionCell::placeLine() {
  if (line->hidden) return;
  const Rect b = bounds();
  const double width = TextMeasurer::current().widthOfText(label->text(), label->font) + kLineExtraWidth;
  line->setFrame(Rect(b.midX() - width / 2, b.height() - kLineBottomGap, width, kLineHeight));
}

// ---- CircleLayout

CircleLayout::CircleLayout() { scrollDirection = ScrollDirection::Horizontal; }

// Shifts the proposed offset so that the nearest item's centre meets the view's centre. With a
// view 350 wide, items 150 wide laid edge to edge and a proposed x of 320, the centre is 495; item
// 3 at 525 is nearest, so x becomes 350. Only cells inside the proposed window are candidates, and
// the velocity is ignored.
Point CircleLayout::targetContentOffsetForProposedContentOffset(Point proposed, Point) const {
  const CollectionView* view = collectionView();
  if (!view) return proposed;
  const Size size = view->bounds().size;
  const double centre = proposed.x + size.width / 2;
  std::optional<CollectionViewLayoutAttributes> nearest;
  double best = std::numeric_limits<double>::infinity();
  for (const auto& a : layoutAttributesForElementsInRect(Rect(proposed.x, 0, size.width, size.height))) {
    if (a.category != CollectionViewLayoutAttributes::Category::Cell) continue;
    const double d = std::fabs(a.center().x - centre);
    if (d < best) best = d, nearest = a;  // strictly nearer: the first found wins a tie
  }
  Point target = proposed;
  if (nearest) target.x = proposed.x + nearest->center().x - centre;
  if (finalScrollIndexPath)
    finalScrollIndexPath(nearest ? std::optional<IndexPath>(nearest->indexPath) : std::nullopt);
  return target;
}

// ---- TopCollectionView

TopCollectionView::TopCollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout>)
    : TopCollectionView(frame, std::make_shared<CircleLayout>()) {}

// The base class and the layout member hold the same object; the member keeps the concrete type,
// which the callback below needs.
TopCollectionView::TopCollectionView(const Rect& frame, std::shared_ptr<CircleLayout> circleLayout)
    : CollectionView(frame, circleLayout), layout(std::move(circleLayout)) {
  backgroundColor = Color::whiteColor();
  showsHorizontalScrollIndicator = false;
  layout->minimumLineSpacing = 0;
  // Three sevenths of the bar's width: a bar 350 wide gets items 150 wide, so a little over two
  // titles fit.
  layout->itemSize = Size{3 * frame.width() / 7, frame.height()};
  // The bar owns its layout, so the plain back pointer in the callback lives as long as it.
  layout->finalScrollIndexPath = [this](const std::optional<IndexPath>& indexPath) {
    // Without a scroll delegate a drag leaves currentPage as it was.
    if (!scrollDelegate) return;
    if (indexPath) currentPage = indexPath->row;
  };
  registerClass<TopTitleCollectionCell>(kCellIdentifier);
  // The bar is its own data source and delegate: plain pointers to itself.
  dataSource = static_cast<CollectionViewDataSource*>(this);
  delegate = static_cast<CollectionViewDelegate*>(this);
  titleModels_ = {TopTitleModel::modelWithTitle("首页")};
}

// Wraps in both directions: with 5 titles, item 7 shows title 2 and item -1 shows title 4. The
// second modulo is needed because % keeps the minus sign in C++.
long TopCollectionView::titleIndexOfItem(long item) const {
  const long n = titleCount();
  return n == 0 ? 0 : ((item % n) + n) % n;
}

void TopCollectionView::centreItem(long item, bool animated) {
  scrollToItemAtIndexPath(IndexPath::indexPathForItem(static_cast<int>(item), 0), CollectionViewScrollPosition::CenteredHorizontally, animated);
}

void TopCollectionView::setTitleModels(std::vector<std::shared_ptr<TopTitleModel>> models) {
  titleModels_ = std::move(models);
  const long n = titleCount();
  if (n == 0) return;
  // Rounds the middle item up to a multiple of n, which is where title 0 sits: 5 titles give 16387
  // / 5 * 5 = 16385.
  currentPage = (kMiddleItem + n - 1) / n * n;
  reloadData();
  centreItem(currentPage, true);
  reloadData();
}

void TopCollectionView::scrollToDirection(long direction) {
  if (titleCount() == 0) return;
  const long target = direction == 1 ? currentPage + 1 : currentPage - 1;
  centreItem(target, true);
  selectedIndex = titleIndexOfItem(target);
  currentPage = target;
  reloadData();
}

void TopCollectionView::scrollToCurrentPage() {
  if (titleCount() == 0) return;
  // Called directly, as if a drag had just ended, so the delegate hears the title before the bar
  // is centred.
  scrollViewDidEndDecelerating(this);
  centreItem(currentPage, false);
}

// Collection data source

long TopCollectionView::numberOfItemsInSection(CollectionView*, long) {
  return titleCount() > 0 ? kItemCount : 0;
}

std::shared_ptr<CollectionViewCell> TopCollectionView::cellForItemAtIndexPath(CollectionView*,
                                                                              const IndexPath& indexPath) {
  auto cell = std::static_pointer_cast<TopTitleCollectionCell>(
      dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
  const long index = titleIndexOfItem(indexPath.row);
  auto& model = titleModels_[index];
  // The flag is rewritten whenever a cell is asked for, so selectedIndex decides; a change to it
  // shows only after reloadData.
  model->select = selectedIndex == index;
  cell->setTitleModel(model);
  return cell;
}

// Collection delegate

void TopCollectionView::didSelectItemAtIndexPath(CollectionView*, const IndexPath& indexPath) {
  const long index = titleIndexOfItem(indexPath.row);
  // The delegate is told first, so during this call selectedIndex and currentPage still hold their
  // values from before the tap.
  if (auto* d = scrollDelegate.get(); d && d->respondsToDidSelectAtIndex()) d->didSelectAtIndex(this, index);
  centreItem(indexPath.row, true);
  selectedIndex = index;
  currentPage = indexPath.row;
  reloadData();
}

void TopCollectionView::scrollViewDidEndDecelerating(ScrollView*) {
  if (titleCount() == 0) return;
  // Relies on currentPage already holding the item the layout chose to rest on.
  selectedIndex = titleIndexOfItem(currentPage);
  if (auto* d = scrollDelegate.get()) d->didStopScrollAtIndex(this, selectedIndex);
  reloadData();
}

}  // namespace app
