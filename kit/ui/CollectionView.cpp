/*
 * Shows the items of a layout that meet the visible bounds, using pooled cells. Scrolling, layout
 * passes, reloads and visible-cell queries end in updateVisible: it has ensureLayout prepare an
 * invalidated layout, retires cells no longer wanted to pool_, then asks the data source for
 * missing ones, which may dequeue from that pool. selected_ holds index paths, not cells, so
 * selection outlives a cell and is reapplied when its item returns. Taps run from touchesBegan
 * through touchesEnded to userSelectItem, which asks and tells the delegate. The data source must
 * hold its new contents before a reload, insert or delete call, as these read the counts at once.
 */
#include "kit/ui/CollectionView.h"

#include <algorithm>
#include <cassert>

#include "kit/ui/InterfaceFile.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Touch.h"
#include "kit/ui/VisibleCells.h"

namespace kit::ui {

CollectionViewCell::CollectionViewCell(const Rect& frame) : View(frame) {
  contentView_ = std::make_shared<View>(bounds());
  addSubview(contentView_);
}

// The superview test lets a background set after construction be picked up here without being
// inserted again on each pass. Index 0 keeps it behind the content view.
void CollectionViewCell::layoutSubviews() {
  contentView_->setFrame(bounds());
  if (backgroundView) {
    if (backgroundView->superview() != this) insertSubview(backgroundView, 0);
    backgroundView->setFrame(bounds());
  }
}

// A null layout is replaced by a flow layout here, because setCollectionViewLayout uses its
// argument without a null test.
CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout) : ScrollView(frame) {
  setCollectionViewLayout(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>());
}

// The layout is shared and may outlive the view, so its raw back pointer has to be cleared.
CollectionView::~CollectionView() {
  if (layout_) layout_->view_ = nullptr;
}

ScrollViewDelegate* CollectionView::scrollDelegate() const {
  if (auto* d = delegate.get()) return d;
  return ScrollView::scrollDelegate();
}

// The old layout is detached before the new one is attached, so setting the same layout again
// still leaves its view_ pointing here. Cells are not touched now; the requested layout pass moves
// or retires them.
void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
  if (layout_) layout_->view_ = nullptr;
  layout_ = std::move(layout);
  layout_->view_ = this;
  layout_->invalidateLayout();
  setNeedsLayout();
}

// Reuse -------------------------------------------------------------------------------------

void CollectionView::registerCell(const std::string& id, CellFactory factory) { factories_[id] = std::move(factory); }

// The lambda copies nibName because it runs later, whenever a dequeue finds the pool empty.
void CollectionView::registerNib(const std::string& nibName, const std::string& reuseIdentifier) {
  registerCell(reuseIdentifier, [nibName] { return InterfaceFile::loadFirst<CollectionViewCell>(nibName); });
}

void CollectionView::registerSupplementaryView(const std::string& kind, const std::string& id,
                                               SupplementaryFactory factory) {
  // Kind and identifier share one key, so kind "header" with identifier "title" is stored as
  // "header/title". The dequeue method builds the same key.
  supplementaryFactories_[kind + "/" + id] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& id,
                                                                                           const IndexPath&) {
  auto& pool = pool_[id];
  if (!pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    // The flags are reset before prepareForReuse, so an override starts from an unselected,
    // unhighlighted cell. updateVisible sets the real selection afterwards.
    cell->setSelected(false);
    cell->setHighlighted(false);
    cell->prepareForReuse();
    return cell;
  }
  auto f = factories_.find(id);
  if (f == factories_.end()) {
    assert(!"no collection view cell registered for this reuse identifier");
    return nullptr;
  }
  auto cell = f->second();
  // enqueue files the cell under this identifier. A cell the data source builds without dequeuing
  // has an empty one and is dropped instead of pooled.
  if (cell) cell->reuseIdentifier_ = id;
  return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& id, const IndexPath&) {
  std::string key = kind + "/" + id;
  auto& pool = supplementaryPool_[key];
  if (!pool.empty()) {
    auto v = pool.back();
    pool.pop_back();
    v->prepareForReuse();
    return v;
  }
  auto f = supplementaryFactories_.find(key);
  if (f == supplementaryFactories_.end()) return nullptr;
  auto v = f->second();
  // Holds the joined key rather than the bare identifier, so a retired view can go straight back
  // to supplementaryPool_ under it.
  v->reuseIdentifier_ = key;
  return v;
}

// The cell enters the pool only after the delegate has been told, so a dequeue made inside
// didEndDisplayingCell cannot hand out this same cell.
void CollectionView::enqueue(const std::shared_ptr<CollectionViewCell>& cell, const IndexPath& at) {
  cell->removeFromSuperview();
  if (auto* d = delegate.get()) d->didEndDisplayingCell(this, cell.get(), at);
  if (!cell->reuseIdentifier_.empty()) pool_[cell->reuseIdentifier_].push_back(cell);
}

void CollectionView::discardAllVisible() {
  // The map is moved to a local first: enqueue calls the delegate, which may look at visible_, and
  // the loop must not run over a map that changes under it. The clear gives the moved-from map a
  // known empty state.
  auto cells = std::move(visible_);
  visible_.clear();
  for (auto& [ip, c] : cells) enqueue(c, ip);
  for (auto& [key, v] : visibleSupplementary_) {
    v->removeFromSuperview();
    if (!v->reuseIdentifier_.empty()) supplementaryPool_[v->reuseIdentifier_].push_back(v);
  }
  visibleSupplementary_.clear();
}

// Data ---------------------------------------------------------------------------------------

long CollectionView::numberOfSections() {
  // Counts are read once and kept until countsValid_ is cleared, so the layout works with one
  // consistent set of numbers. Without a data source the kept result is zero sections.
  if (!countsValid_) {
    counts_.clear();
    auto* ds = dataSource.get();
    long sections = ds ? ds->numberOfSectionsInCollectionView(this) : 0;
    for (long s = 0; s < sections; ++s) counts_.push_back(ds->numberOfItemsInSection(this, s));
    countsValid_ = true;
  }
  return static_cast<long>(counts_.size());
}

long CollectionView::numberOfItemsInSection(long section) {
  // The call to numberOfSections also fills counts_, so it must come before the indexing below. A
  // section out of range has 0 items.
  if (section < 0 || section >= numberOfSections()) return 0;
  return counts_[static_cast<size_t>(section)];
}

void CollectionView::ensureLayout() {
  if (!layout_->isValid()) {
    (void)numberOfSections();
    // Marked valid before preparing, so a call that comes back into ensureLayout while the layout
    // prepares or the content size changes does not prepare it a second time.
    layout_->valid_ = true;
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
  }
}

// The old cells and counts must go before ensureLayout, which reads the new counts. The selection
// is dropped without telling the delegate.
void CollectionView::reloadData() {
  KIT_UI_ASSERT_MAIN();
  discardAllVisible();
  selected_.clear();
  countsValid_ = false;
  layout_->invalidateLayout();
  ensureLayout();
  updateVisible();
}

// Only paths on screen need work: once they leave visible_, updateVisible sees them as missing and
// asks the data source again. Counts and layout stay as they are, so this does not suit a change
// in the number of items.
void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  for (auto& ip : paths) {
    auto it = visible_.find(ip);
    if (it == visible_.end()) continue;
    auto cell = it->second;
    visible_.erase(it);
    enqueue(cell, ip);
  }
  updateVisible();
}

// The paths are not used: every visible cell is retired, the counts are read again and the layout
// is rebuilt. Deleting needs the same steps and so shares this method.
void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>&) {
  discardAllVisible();
  countsValid_ = false;
  layout_->invalidateLayout();
  ensureLayout();
  updateVisible();
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths) { insertItemsAtIndexPaths(paths); }

// Visible cells --------------------------------------------------------------------------------

void CollectionView::updateVisible() {
  // Data source and delegate calls below may come back here, for example through visibleCells. The
  // nested call returns at once and its caller sees visible_ as filled so far.
  if (inUpdate_) return;
  inUpdate_ = true;
  // Keeps the view alive to the end of the pass, even if a callback releases the last outside
  // reference.
  auto keep = weak_from_this().lock();
  ensureLayout();
  auto attrs = layout_->layoutAttributesForElementsInRect(bounds());
  // The maps point into attrs, which must therefore stay unchanged for the rest of the method.
  std::map<IndexPath, const CollectionViewLayoutAttributes*> wanted;
  std::map<std::pair<std::string, IndexPath>, const CollectionViewLayoutAttributes*> wantedSupp;
  for (auto& a : attrs) {
    if (a.hidden) continue;
    if (a.category == CollectionViewLayoutAttributes::Category::Cell)
      wanted[a.indexPath] = &a;
    else
      wantedSupp[{a.kind, a.indexPath}] = &a;
  }
  // Retiring comes before creating, so cells that just scrolled out can be dequeued for the items
  // scrolling in during the same pass.
  visible_cells::retireIf(
      visible_, [&](const IndexPath& ip) { return !wanted.count(ip); },
      [this](const auto& cell, const IndexPath& ip) { enqueue(cell, ip); });
  auto* ds = dataSource.get();
  for (auto& [ip, a] : wanted) {
    auto found = visible_.find(ip);
    if (found == visible_.end()) {
      auto cell = ds ? ds->cellForItemAtIndexPath(this, ip) : nullptr;
      ++cellsRequested_;
      // An item without a cell is left out of visible_, so the next pass asks for it again. The
      // request has been counted all the same.
      if (!cell) continue;
      found = visible_.emplace(ip, cell).first;
      cell->setSelected(selected_.count(ip) > 0);
      // Cells go in at the back, with slot 0 left to the background view if there is one.
      // Supplementary views are added with addSubview instead, which puts them in front of the
      // cells.
      insertSubview(cell, backgroundView ? 1 : 0);
      cell->setFrame(a->frame);
      cell->setTransform(a->transform);
      cell->alpha = a->alpha;
      cell->applyLayoutAttributes(*a);
      cell->layoutIfNeeded();
      // The cell is already in visible_, framed and laid out, so the delegate can look it up or
      // adjust it here.
      if (auto* d = delegate.get()) d->willDisplayCell(this, cell.get(), ip);
    } else {
      found->second->setFrame(a->frame);
      found->second->setTransform(a->transform);
      found->second->alpha = a->alpha;
      found->second->applyLayoutAttributes(*a);
    }
  }
  for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
    if (!wantedSupp.count(it->first)) {
      it->second->removeFromSuperview();
      if (!it->second->reuseIdentifier_.empty()) supplementaryPool_[it->second->reuseIdentifier_].push_back(it->second);
      it = visibleSupplementary_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, a] : wantedSupp) {
    auto found = visibleSupplementary_.find(key);
    if (found == visibleSupplementary_.end()) {
      auto v = ds ? ds->viewForSupplementaryElementOfKind(this, key.first, key.second) : nullptr;
      if (!v) continue;
      found = visibleSupplementary_.emplace(key, v).first;
      addSubview(v);
    }
    found->second->setFrame(a->frame);
  }
  inUpdate_ = false;
}

void CollectionView::layoutSubviews() {
  if (backgroundView) {
    if (backgroundView->superview() != this) insertSubview(backgroundView, 0);
    backgroundView->setFrame(bounds());
  }
  updateVisible();
}

void CollectionView::contentOffsetDidChange() {
  // The layout is asked before the update, so one that depends on the offset is prepared again by
  // the ensureLayout inside updateVisible.
  if (layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layout_->invalidateLayout();
  updateVisible();
}

void CollectionView::boundsSizeDidChange() { layout_->invalidateLayout(); }

Point CollectionView::restingOffsetForDrag(Point proposed, Point velocity) const {
  // The layout adjusts the resting point first, then the scroll view applies its own rules to the
  // result.
  Point p = layout_->targetContentOffsetForProposedContentOffset(proposed, velocity);
  return ScrollView::restingOffsetForDrag(p, velocity);
}

// Geometry --------------------------------------------------------------------------------------

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& ip) {
  updateVisible();
  return visible_cells::find(visible_, ip);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
  updateVisible();
  return visible_cells::cells(visible_);
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
  updateVisible();
  return visible_cells::indexPaths(visible_);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
  ensureLayout();
  // The query covers a 1 by 1 rect, so it can also return a neighbour. For p.x = 99.5 it reaches
  // 100.5 and meets a cell starting at 100, which the contains test then rejects.
  for (auto& a : layout_->layoutAttributesForElementsInRect(Rect(p.x, p.y, 1, 1)))
    if (a.category == CollectionViewLayoutAttributes::Category::Cell && a.frame.contains(p)) return a.indexPath;
  return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) {
  return visible_cells::indexPathOf(visible_, cell);
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& ip) {
  ensureLayout();
  return layout_->layoutAttributesForItemAtIndexPath(ip);
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& ip, CollectionViewScrollPosition position,
                                             bool animated) {
  ensureLayout();
  auto a = layout_->layoutAttributesForItemAtIndexPath(ip);
  if (!a) return;
  Rect f = a->frame;
  Rect b = bounds();
  Point o = contentOffset();
  // For an item from y 500 to 600 in a view 400 high, Top gives 500, CenteredVertically 550 - 200
  // = 350 and Bottom 600 - 400 = 200. The other axis keeps its offset, and the result is clamped
  // below.
  switch (position) {
    case CollectionViewScrollPosition::Top: o.y = f.minY(); break;
    case CollectionViewScrollPosition::CenteredVertically: o.y = f.midY() - b.height() / 2; break;
    case CollectionViewScrollPosition::Bottom: o.y = f.maxY() - b.height(); break;
    case CollectionViewScrollPosition::Left: o.x = f.minX(); break;
    case CollectionViewScrollPosition::CenteredHorizontally: o.x = f.midX() - b.width() / 2; break;
    case CollectionViewScrollPosition::Right: o.x = f.maxX() - b.width(); break;
    case CollectionViewScrollPosition::None:
      scrollRectToVisible(f, animated);
      return;
  }
  setContentOffset(clampedOffset(o), animated);
}

// Selection ---------------------------------------------------------------------------------------

void CollectionView::selectItemAtIndexPath(const IndexPath& ip, bool animated, CollectionViewScrollPosition position) {
  if (!allowsMultipleSelection) {
    for (auto& old : selected_)
      if (auto it = visible_.find(old); it != visible_.end()) it->second->setSelected(false);
    selected_.clear();
  }
  // Recorded before scrolling, so a cell built for the item during the scroll already comes up
  // selected.
  selected_.insert(ip);
  if (position != CollectionViewScrollPosition::None) scrollToItemAtIndexPath(ip, position, animated);
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool) {
  selected_.erase(ip);
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false);
}

void CollectionView::userSelectItem(const IndexPath& ip, int tapCount) {
  KIT_UI_ASSERT_MAIN();
  if (!allowsSelection) return;
  // Delegate calls below may release the view, so it is held until the method returns. The
  // delegate is fetched anew for each call because it is weak and may be gone by then.
  auto keep = weak_from_this().lock();
  if (auto* d = delegate.get(); d && !d->shouldSelectItemAtIndexPath(this, ip)) return;
  if (allowsMultipleSelection && selected_.count(ip)) {
    deselectItemAtIndexPath(ip, false);
    if (auto* d = delegate.get()) d->didDeselectItemAtIndexPath(this, ip);
    return;
  }
  // Loops over a copy, since deselecting erases from selected_. The tapped item is skipped, so
  // tapping a selected item reports no deselection.
  if (!allowsMultipleSelection)
    for (auto old : std::set<IndexPath>(selected_))
      if (old != ip) {
        deselectItemAtIndexPath(old, false);
        if (auto* d = delegate.get()) d->didDeselectItemAtIndexPath(this, old);
      }
  // An item tapped again while what its last tap sent is unanswered, or the
  // later tap of a double click after one that sent, is the same intent
  // (another item is another intent).
  selections_.act(
      ip,
      [&] {
        selectItemAtIndexPath(ip, false, CollectionViewScrollPosition::None);
        if (auto* d = delegate.get()) d->didSelectItemAtIndexPath(this, ip);
      },
      tapCount > 1);
}

void CollectionView::touchesBegan(const Touch& t) {
  touched_ = indexPathForItemAtPoint(t.locationInView(this));
  if (touched_)
    if (auto it = visible_.find(*touched_); it != visible_.end()) it->second->setHighlighted(true);
}

void CollectionView::touchesEnded(const Touch& t) {
  auto item = touched_;
  // Cleared before the delegate can be called, so the touch is over by the time selection runs.
  touched_.reset();
  if (!item) return;
  if (auto it = visible_.find(*item); it != visible_.end()) it->second->setHighlighted(false);
  // The tap counts only if the finger lifts over the item it went down on; lifting over a gap
  // gives nullopt, which never equals the item.
  if (indexPathForItemAtPoint(t.locationInView(this)) == item) userSelectItem(*item, t.tapCount);
}

std::string CollectionView::describeState() const {
  return ScrollView::describeState() + " cells=" + std::to_string(visible_.size());
}

}  // namespace kit::ui
