/*
 * Lays out sections of rows inside a scroll view and holds cells only for the rows that cross the
 * visible bounds. buildModel asks the data source and delegate for counts and heights and turns
 * them into y positions; updateVisible compares those with the bounds, retires cells that left and
 * fetches those that came in. Layout, scrolling and reloads all lead to that pass, and modelValid_
 * tells whether the positions can still be used. Selection is kept by index path and not by cell,
 * so it outlives cell reuse and is shifted when rows are inserted or deleted.
 */
#include "kit/ui/TableView.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "kit/ui/Animator.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Touch.h"
#include "kit/ui/VisibleCells.h"

namespace kit::ui {

// A section without rows ends its row area right under the header. Example: top 100, header 20,
// two rows of 44 and footer 10 give row tops 120 and 164, so the bottom is 164 + 44 + 10 = 218.
double TableView::SectionInfo::bottom() const {
  double rows = rowTops.empty() ? top + headerHeight : rowTops.back() + rowHeights.back();
  return rows + footerHeight;
}

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  sectionHeaderHeight = style == TableViewStyle::Plain ? kPlainSectionHeaderHeight : kGroupedSectionHeaderHeight;
  sectionFooterHeight = sectionHeaderHeight;
  backgroundColor = style == TableViewStyle::Plain ? Color::whiteColor() : Color::rgb(239, 239, 244);
  alwaysBounceVertical = true;
}

// Cells are shared and may outlive the table, so their back pointer is cleared to keep it from
// dangling.
TableView::~TableView() {
  for (auto& [ip, cell] : visible_) cell->table_ = nullptr;
}

// The table's own delegate also serves as the scroll delegate; the one set on the base class
// counts only when the table has none.
ScrollViewDelegate* TableView::scrollDelegate() const {
  if (auto* d = delegate.get()) return d;
  return ScrollView::scrollDelegate();
}

// Shared by the table header and footer. Their heights enter the content height, and the header's
// also moves every row, so the model is marked stale and the next layout rebuilds it. A null view
// just empties the slot.
void TableView::replaceEdgeView(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
  if (slot) slot->removeFromSuperview();
  slot = std::move(view);
  if (slot) addSubview(slot);
  modelValid_ = false;
  setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) { replaceEdgeView(headerView_, std::move(view)); }

void TableView::setTableFooterView(std::shared_ptr<View> view) { replaceEdgeView(footerView_, std::move(view)); }

// Reuse --------------------------------------------------------------------------------

void TableView::registerCell(const std::string& id, CellFactory factory) { factories_[id] = std::move(factory); }

void TableView::registerNib(const std::string& nibName, const std::string& reuseIdentifier) {
  // The nib name is captured by value because the factory is stored and runs later. Stamping the
  // identifier on the cell is what lets enqueue file it in the right pool; a nib that yields no
  // cell gives null.
  registerCell(reuseIdentifier, [nibName](const std::string& id) {
    auto cell = InterfaceFile::loadFirst<TableViewCell>(nibName);
    if (cell) cell->reuseIdentifier_ = id;
    return cell;
  });
}

// Takes the most recently retired cell and strips selection, highlight and delete button before
// prepareForReuse, so nothing from its former row shows. Null means the pool is empty and the
// caller must make a cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& id) {
  auto it = pool_.find(id);
  if (it == pool_.end() || it->second.empty()) return nullptr;
  auto cell = it->second.back();
  it->second.pop_back();
  cell->setSelected(false, false);
  cell->setHighlighted(false, false);
  cell->hideDeleteConfirmation();
  cell->prepareForReuse();
  return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& id,
                                                                            const IndexPath&) {
  // Pooled cells come first; the registered factory runs only when there are none, so this form
  // needs a registration for the identifier.
  if (auto cell = dequeueReusableCellWithIdentifier(id)) return cell;
  auto f = factories_.find(id);
  if (f == factories_.end()) {
    assert(!"no cell registered for this reuse identifier");
    return nullptr;
  }
  return f->second(id);
}

// The cell is detached before the delegate hears of it and pooled only afterwards, so a dequeue
// made inside that callback cannot hand out this same cell. A cell with an empty identifier is not
// pooled.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell, const IndexPath& at) {
  cell->removeFromSuperview();
  cell->table_ = nullptr;
  if (auto* d = delegate.get()) d->didEndDisplayingCell(this, cell.get(), at);
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::discardAllVisible() {
  // The cells are moved to a local map so that delegate calls made by enqueue can query the table
  // without disturbing this loop.
  auto cells = std::move(visible_);
  // A moved-from map has unspecified contents, so it is emptied explicitly.
  visible_.clear();
  for (auto& [ip, cell] : cells) enqueue(cell, ip);
  for (auto& [s, v] : headers_) v->removeFromSuperview();
  for (auto& [s, v] : footers_) v->removeFromSuperview();
  headers_.clear();
  footers_.clear();
}

// Model ------------------------------------------------------------------------------------

double TableView::resolveHeaderFooterHeight(std::optional<double> asked, bool header, long section) {
  // A missing answer gives a grouped table the default height, while a plain table gets it only if
  // the section has a title or a view to show.
  double fallback = header ? sectionHeaderHeight : sectionFooterHeight;
  if (asked) {
    // Zero or less asks for the default in a grouped table and for no band at all in a plain one.
    if (*asked <= 0) return style_ == TableViewStyle::Grouped ? fallback : 0;
    if (*asked < kNoneHeightLimit) return 0;  // 0.1 or 0.01: no header/footer at all
    return *asked;
  }
  if (style_ == TableViewStyle::Grouped) return fallback;
  auto* ds = dataSource.get();
  auto* d = delegate.get();
  bool hasTitle = ds && (header ? ds->titleForHeaderInSection(this, section) : ds->titleForFooterInSection(this, section));
  bool hasView = d && (header ? d->viewForHeaderInSection(this, section) : d->viewForFooterInSection(this, section));
  return hasTitle || hasView ? fallback : 0;
}

// Stacks everything from top to bottom with one running y. Example: a 60 high table header, a
// section header of 20 and rows of 44 give row tops 80 and 124. Each row's height is asked for,
// visible or not, because the content height depends on all of them, so a rebuild costs time in
// proportion to the row count.
void TableView::buildModel() {
  sections_.clear();
  auto* ds = dataSource.get();
  auto* d = delegate.get();
  double y = headerView_ ? headerView_->frame().height() : 0;
  if (headerView_) {
    Rect f = headerView_->frame();
    // Table header and footer keep their own height; only position and width are imposed.
    headerView_->setFrame(Rect(0, 0, bounds().width(), f.height()));
  }
  long count = ds ? ds->numberOfSectionsInTableView(this) : 0;
  for (long s = 0; s < count; ++s) {
    SectionInfo info;
    info.top = y;
    info.headerHeight = resolveHeaderFooterHeight(d ? d->heightForHeaderInSection(this, s) : std::nullopt, true, s);
    y += info.headerHeight;
    // The data source is not null here, since without one the section count is 0.
    long rows = ds->numberOfRowsInSection(this, s);
    // A negative count would become a huge size_t, hence the floor of zero before reserving.
    info.rowTops.reserve(static_cast<size_t>(std::max(0L, rows)));
    for (long r = 0; r < rows; ++r) {
      double h = rowHeight;
      if (d)
        if (auto asked = d->heightForRowAtIndexPath(this, {static_cast<int>(s), static_cast<int>(r)})) h = *asked;
      info.rowTops.push_back(y);
      info.rowHeights.push_back(h);
      y += h;
    }
    info.footerHeight = resolveHeaderFooterHeight(d ? d->heightForFooterInSection(this, s) : std::nullopt, false, s);
    y += info.footerHeight;
    sections_.push_back(std::move(info));
  }
  if (footerView_) {
    Rect f = footerView_->frame();
    footerView_->setFrame(Rect(0, y, bounds().width(), f.height()));
    y += f.height();
  }
  setContentSize({bounds().width(), y});
  indexTitles_ = ds ? ds->sectionIndexTitlesForTableView(this) : std::vector<std::string>{};
  modelValid_ = true;
}

// Queries that report cells or counts go through here. It also refreshes the visible cells, so a
// caller asking right after an invalidation does not get cells laid out for the old model.
void TableView::ensureModel() {
  if (!modelValid_) {
    buildModel();
    updateVisible();
  }
}

long TableView::numberOfSections() {
  ensureModel();
  return static_cast<long>(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
  ensureModel();
  if (section < 0 || section >= static_cast<long>(sections_.size())) return 0;
  return static_cast<long>(sections_[static_cast<size_t>(section)].rowTops.size());
}

// Visible cells --------------------------------------------------------------------------------

std::shared_ptr<View> TableView::makeSectionView(long section, bool header) {
  auto* d = delegate.get();
  // A view from the delegate wins over a title from the data source. With neither, the result is
  // null and the band stays empty.
  auto v = d ? (header ? d->viewForHeaderInSection(this, section) : d->viewForFooterInSection(this, section)) : nullptr;
  if (v) return v;
  auto* ds = dataSource.get();
  auto title = ds ? (header ? ds->titleForHeaderInSection(this, section) : ds->titleForFooterInSection(this, section))
                  : std::nullopt;
  if (!title) return nullptr;
  auto holder = std::make_shared<View>();
  holder->backgroundColor = style_ == TableViewStyle::Plain ? Color::rgb(247, 247, 247) : Color::clear();
  // The title fills the band's height (no layout sizes it later): with no
  // height it would draw nothing.
  const double height = (header ? rectForHeaderInSection(section) : rectForFooterInSection(section)).height();
  // Leaves a margin of 15 on both sides: a table 320 wide gets a label 290 wide.
  auto label = std::make_shared<Label>(Rect(15, 0, bounds().width() - 30, height));
  label->setText(*title);
  label->font = Font::systemFontOfSize(style_ == TableViewStyle::Plain ? 15 : 13);
  holder->addSubview(label);
  return holder;
}

// Binds a cell to its row: frame, owner and selection state. Selection is applied again from
// selected_ because a dequeued cell arrives deselected.
void TableView::placeCell(const std::shared_ptr<TableViewCell>& cell, const IndexPath& ip) {
  Rect r = rectForRowAtIndexPath(ip);
  cell->setFrame(r);
  cell->table_ = this;
  cell->setSelected(selected_.count(ip) > 0, false);
  // Cells go in at the bottom so that section headers and footers, added on top, cover them. The
  // background view must then be sent back again, or the new cell would lie under it.
  insertSubview(cell, 0);
  if (backgroundView) sendSubviewToBack(backgroundView.get());
  cell->layoutIfNeeded();
}

void TableView::updateVisible() {
  // Data source and delegate calls below can scroll or query the table and so arrive here again. A
  // nested pass would alter visible_ in the middle of this one, so it is dropped.
  if (!modelValid_ || inUpdateVisible_) return;
  inUpdateVisible_ = true;
  // Holds the table alive in case a callback releases its last owner; the flag is still written at
  // the end.
  auto keep = weak_from_this().lock();
  auto* ds = dataSource.get();
  Rect vis = bounds();
  std::set<IndexPath> wanted;
  std::set<long> wantedHeaders, wantedFooters;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const auto& sec = sections_[s];
    // Touching an edge does not count as visible: a section that ends exactly at the top of the
    // bounds is skipped.
    if (sec.bottom() <= vis.minY() || sec.top >= vis.maxY()) continue;
    // Plain tables pin a section's header to the top while the section scrolls by.
    bool pinned = style_ == TableViewStyle::Plain;
    // A plain header is wanted while any part of its section shows, even when its natural place
    // has scrolled off; a grouped one only while its own band shows.
    if (sec.headerHeight > 0 && (pinned || (sec.top < vis.maxY() && sec.top + sec.headerHeight > vis.minY())))
      wantedHeaders.insert(static_cast<long>(s));
    double footTop = sec.bottom() - sec.footerHeight;
    if (sec.footerHeight > 0 && footTop < vis.maxY() && sec.bottom() > vis.minY())
      wantedFooters.insert(static_cast<long>(s));
    // Finds the first row top beyond the upper edge and steps back one, to the row that may
    // straddle it. With tops 0, 44 and 88 and the edge at 50, the search lands on 88 and r becomes
    // 1, the row from 44 to 88.
    auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), vis.minY());
    size_t r = first == sec.rowTops.begin() ? 0 : static_cast<size_t>(first - sec.rowTops.begin()) - 1;
    for (; r < sec.rowTops.size() && sec.rowTops[r] < vis.maxY(); ++r) {
      // Rows ending exactly at the upper edge and rows without height get no cell.
      if (sec.rowTops[r] + sec.rowHeights[r] <= vis.minY() || sec.rowHeights[r] <= 0) continue;
      wanted.insert({static_cast<int>(s), static_cast<int>(r)});
    }
  }
  // Leaving cells are retired before new ones are requested, so the data source can dequeue them
  // within the same pass.
  visible_cells::retireIf(
      visible_, [&](const IndexPath& ip) { return !wanted.count(ip); },
      [this](const auto& cell, const IndexPath& ip) { enqueue(cell, ip); });
  for (auto& ip : wanted) {
    if (visible_.count(ip)) {
      // The row kept its cell, but a rebuilt model may have moved or resized it.
      visible_[ip]->setFrame(rectForRowAtIndexPath(ip));
      continue;
    }
    auto cell = ds ? ds->cellForRowAtIndexPath(this, ip) : nullptr;
    if (!cell) {
      assert(!"the data source gave no cell");
      continue;
    }
    // Recorded before placement and before willDisplayCell, so a delegate that looks the row up in
    // that callback finds this cell.
    visible_[ip] = cell;
    placeCell(cell, ip);
    if (auto* d = delegate.get()) d->willDisplayCell(this, cell.get(), ip);
  }
  // Drops bands no longer wanted, creates missing ones and sets the frame of each one kept. The
  // frame is set on every pass because a pinned header's position depends on the scroll offset.
  auto syncDecorations = [this](std::map<long, std::shared_ptr<View>>& have, const std::set<long>& want, bool header) {
    for (auto it = have.begin(); it != have.end();) {
      if (!want.count(it->first)) {
        it->second->removeFromSuperview();
        it = have.erase(it);
      } else {
        ++it;
      }
    }
    for (long s : want) {
      Rect r = header ? pinnedHeaderRect(s) : rectForFooterInSection(s);
      auto found = have.find(s);
      if (found == have.end()) {
        auto v = makeSectionView(s, header);
        if (!v) continue;
        found = have.emplace(s, v).first;
        addSubview(v);
      }
      found->second->setFrame(r);
    }
  };
  syncDecorations(headers_, wantedHeaders, true);
  syncDecorations(footers_, wantedFooters, false);
  inUpdateVisible_ = false;
}

void TableView::layoutSubviews() {
  if (backgroundView) {
    if (backgroundView->superview() != this) insertSubview(backgroundView, 0);
    // The bounds origin moves with scrolling, so following the bounds keeps the background still
    // behind the rows.
    backgroundView->setFrame(bounds());
  }
  if (!modelValid_) buildModel();
  updateVisible();
}

void TableView::contentOffsetDidChange() { updateVisible(); }

// Only marks the model stale; widths are taken from the bounds when the next layout or query
// rebuilds it.
void TableView::boundsSizeDidChange() { modelValid_ = false; }

// Reloads ------------------------------------------------------------------------------------

void TableView::reloadData() {
  KIT_UI_ASSERT_MAIN();
  // Old cells go back to the pool first, so the final updateVisible finds none and asks the data
  // source for each visible row. Selection is cleared because the same index path may now name
  // other data.
  discardAllVisible();
  cancelDeleteConfirmation();
  selected_.clear();
  modelValid_ = false;
  buildModel();
  // Keep the offset inside the new content.
  Point o = contentOffset();
  Point c = clampedOffset(o);
  // Shrunken content can leave the offset beyond its end. A drag in progress keeps its offset.
  if (!(o == c) && !isDragging()) {
    Rect b = bounds();
    b.origin = c;
    setBounds(b);
  }
  // Needed even when the offset stayed put, since then no scrolling triggers the pass.
  updateVisible();
}

void TableView::rebuildCells(const std::function<bool(const IndexPath&)>& which) {
  // Paths are gathered first because erasing from visible_ while walking it would invalidate the
  // iterator. Once the chosen cells are gone, updateVisible sees those rows as missing and
  // requests them again; matching rows off screen need nothing, as they have no cell.
  std::vector<IndexPath> redo;
  for (auto& [ip, cell] : visible_)
    if (which(ip)) redo.push_back(ip);
  for (auto& ip : redo) {
    auto cell = visible_[ip];
    visible_.erase(ip);
    enqueue(cell, ip);
  }
  updateVisible();
}

void TableView::afterStructuralChange(TableViewRowAnimation animation) {
  if (animation != TableViewRowAnimation::None)
    Animator::animate(kRowAnimationDuration, 0, AnimationCurve::EaseInOut, nullptr, nullptr);
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  KIT_UI_ASSERT_MAIN();
  std::set<IndexPath> set(paths.begin(), paths.end());
  // Heights are read again for the whole table, so rows that are not reloaded also move if a
  // reloaded one grew. Selection is kept, and placeCell puts it on the new cells.
  buildModel();
  rebuildCells([&set](const IndexPath& ip) { return set.count(ip) > 0; });
  afterStructuralChange(animation);
}

void TableView::reloadSections(const std::set<long>& sections, TableViewRowAnimation animation) {
  KIT_UI_ASSERT_MAIN();
  buildModel();
  for (long s : sections) {
    // Dropping the section's header and footer makes updateVisible build them again, so changed
    // titles or views show up.
    if (auto it = headers_.find(s); it != headers_.end()) {
      it->second->removeFromSuperview();
      headers_.erase(it);
    }
    if (auto it = footers_.find(s); it != footers_.end()) {
      it->second->removeFromSuperview();
      footers_.erase(it);
    }
  }
  rebuildCells([&sections](const IndexPath& ip) { return sections.count(ip.section) > 0; });
  afterStructuralChange(animation);
}

// Compares the counts in the current model, plus the change announced, with what the data source
// now says. The data source must therefore be changed before the table is told: a section of 3
// rows with two inserts must answer 5.
bool TableView::checkCounts(const std::map<long, long>& delta, const char* what) {
  std::vector<long> before;
  for (auto& s : sections_) before.push_back(static_cast<long>(s.rowTops.size()));
  auto* ds = dataSource.get();
  if (!ds) return true;
  long sections = ds->numberOfSectionsInTableView(this);
  // With a different number of sections, old and new indexes no longer pair up, so rows are not
  // compared.
  if (sections != static_cast<long>(before.size())) return true;  // section changes: checked by the caller
  for (long s = 0; s < sections; ++s) {
    long expected = before[static_cast<size_t>(s)] + (delta.count(s) ? delta.at(s) : 0);
    long actual = ds->numberOfRowsInSection(this, s);
    if (expected != actual) {
      std::fprintf(stderr, "TableView %s: section %ld has %ld rows, expected %ld\n", what, s, actual, expected);
      assert(!"table update does not match the data source");
      return false;
    }
  }
  return true;
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  KIT_UI_ASSERT_MAIN();
  ensureModel();
  std::map<long, long> delta;
  for (auto& p : paths) ++delta[p.section];
  checkCounts(delta, "insert");
  // Selected rows at or after an inserted one move down.
  std::set<IndexPath> moved;
  // Inserted paths use the numbering after the insertion, so each is compared with the row as
  // shifted so far. Selected row 2 with inserts at 1 and 3, in that order, becomes 3 and then 4.
  for (auto ip : selected_) {
    for (auto& p : paths)
      if (p.section == ip.section && p.row <= ip.row) ++ip.row;
    moved.insert(ip);
  }
  selected_ = moved;
  discardAllVisible();
  buildModel();
  updateVisible();
  afterStructuralChange(animation);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  KIT_UI_ASSERT_MAIN();
  ensureModel();
  std::map<long, long> delta;
  for (auto& p : paths) --delta[p.section];
  checkCounts(delta, "delete");
  std::set<IndexPath> gone(paths.begin(), paths.end());
  std::set<IndexPath> moved;
  for (auto ip : selected_) {
    if (gone.count(ip)) continue;
    // Deleted paths use the numbering before the deletion, so the shift is counted against the
    // unchanged row and applied once. Selected row 5 with rows 1 and 3 deleted becomes 3.
    int shift = 0;
    for (auto& p : paths)
      if (p.section == ip.section && p.row < ip.row) ++shift;
    ip.row -= shift;
    moved.insert(ip);
  }
  selected_ = moved;
  // A delete button shown for a row that is now gone is forgotten, so it cannot be committed
  // later.
  if (deleteConfirmation_ && gone.count(*deleteConfirmation_)) deleteConfirmation_.reset();
  discardAllVisible();
  buildModel();
  // Fewer rows may leave the offset past the end of the content, so it is pulled back before cells
  // are chosen.
  Point c = clampedOffset(contentOffset());
  if (!(c == contentOffset())) {
    Rect b = bounds();
    b.origin = c;
    setBounds(b);
  }
  updateVisible();
  afterStructuralChange(animation);
}

// Selection is dropped instead of renumbered, and everything is read again from the data source.
// The result does not depend on which sections are named, which is why deletion can share this
// path.
void TableView::insertSections(const std::set<long>&, TableViewRowAnimation animation) {
  selected_.clear();
  discardAllVisible();
  buildModel();
  updateVisible();
  afterStructuralChange(animation);
}

void TableView::deleteSections(const std::set<long>& s, TableViewRowAnimation animation) { insertSections(s, animation); }

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
  // Calls nest, and only the outermost end does the work. The test keeps an unmatched end from
  // taking the depth below zero.
  if (updateDepth_ > 0) --updateDepth_;
  if (updateDepth_ > 0) return;
  buildModel();
  // Cells on screen are moved to their new frames without being requested again, so an empty begin
  // and end pair is enough to apply changed row heights.
  for (auto& [ip, cell] : visible_) cell->setFrame(rectForRowAtIndexPath(ip));
  updateVisible();
  afterStructuralChange(TableViewRowAnimation::Automatic);
}

// Geometry ------------------------------------------------------------------------------------

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
  // The geometry getters need positions only, so they build the model without fetching cells,
  // unlike ensureModel. A path outside the model gives an empty rect.
  if (!modelValid_) buildModel();
  if (ip.section < 0 || static_cast<size_t>(ip.section) >= sections_.size()) return Rect();
  const auto& s = sections_[static_cast<size_t>(ip.section)];
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= s.rowTops.size()) return Rect();
  return Rect(0, s.rowTops[static_cast<size_t>(ip.row)], bounds().width(), s.rowHeights[static_cast<size_t>(ip.row)]);
}

Rect TableView::rectForHeaderInSection(long section) {
  if (!modelValid_) buildModel();
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return Rect();
  const auto& s = sections_[static_cast<size_t>(section)];
  return Rect(0, s.top, bounds().width(), s.headerHeight);
}

// Holds a plain header at the top of the visible area until the section's end pushes it off.
// Example: section top 100, header 20, rows 200 in total, no footer or inset, so lastTop is 300.
// Offset 50 gives y 100, offset 150 gives 150, and offset 310 gives 300.
Rect TableView::pinnedHeaderRect(long section) {
  Rect r = rectForHeaderInSection(section);
  if (style_ != TableViewStyle::Plain || r.height() <= 0) return r;
  const auto& s = sections_[static_cast<size_t>(section)];
  double top = contentOffset().y + contentInset().top;
  double lastTop = s.bottom() - s.footerHeight - r.height();  // pushed up by the next section
  double y = std::max(r.y(), std::min(top, lastTop));
  return Rect(r.x(), y, r.width(), r.height());
}

Rect TableView::rectForFooterInSection(long section) {
  if (!modelValid_) buildModel();
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return Rect();
  const auto& s = sections_[static_cast<size_t>(section)];
  return Rect(0, s.bottom() - s.footerHeight, bounds().width(), s.footerHeight);
}

Rect TableView::rectForSection(long section) {
  if (!modelValid_) buildModel();
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return Rect();
  const auto& s = sections_[static_cast<size_t>(section)];
  return Rect(0, s.top, bounds().width(), s.bottom() - s.top);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
  ensureModel();
  for (size_t s = 0; s < sections_.size(); ++s) {
    const auto& sec = sections_[s];
    // Only y is compared, and each row includes its top but not its bottom: with rows of 44 from
    // 0, y 44 belongs to the second. Points in headers, footers or past the last row match
    // nothing.
    for (size_t r = 0; r < sec.rowTops.size(); ++r)
      if (p.y >= sec.rowTops[r] && p.y < sec.rowTops[r] + sec.rowHeights[r])
        return IndexPath{static_cast<int>(s), static_cast<int>(r)};
  }
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
  return visible_cells::indexPathOf(visible_, cell);
}

// Answers only for rows that have a cell on screen; others give null.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) {
  ensureModel();
  return visible_cells::find(visible_, ip);
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
  ensureModel();
  return visible_cells::cells(visible_);
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  ensureModel();
  return visible_cells::indexPaths(visible_);
}

std::shared_ptr<View> TableView::headerViewForSection(long section) {
  ensureModel();
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(long section) {
  ensureModel();
  auto it = footers_.find(section);
  return it == footers_.end() ? nullptr : it->second;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
  ensureModel();
  Rect r = rectForRowAtIndexPath(ip);
  // An empty rect normally means there is no such row. Row 0 of an existing section is let
  // through, so a section without rows can still be scrolled to by its top.
  if (r.isEmpty() && !(ip.row == 0 && ip.section >= 0 && static_cast<size_t>(ip.section) < sections_.size())) return;
  if (r.isEmpty()) r = Rect(0, sections_[static_cast<size_t>(ip.section)].top, bounds().width(), 0);
  double h = bounds().height();
  Point o = contentOffset();
  switch (position) {
    case TableViewScrollPosition::Top: o.y = r.minY(); break;
    case TableViewScrollPosition::Middle: o.y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: o.y = r.maxY() - h; break;
    // Moves as little as possible, and not at all if the row already fits. With offset 100 and
    // height 400, a row from 480 to 524 ends past 500, so the offset becomes 124.
    case TableViewScrollPosition::None:
      if (r.minY() < o.y) o.y = r.minY();
      else if (r.maxY() > o.y + h) o.y = r.maxY() - h;
      break;
  }
  // Clamping matters near the ends, where a row cannot reach the asked position without showing
  // space beyond the content.
  setContentOffset(clampedOffset(o), animated);
}

// Selection ------------------------------------------------------------------------------------

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  // With several rows selected this is the first in the set's order, not the latest one chosen.
  return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

// Selection from code: the delegate's selection methods are not called. A row off screen is only
// recorded, and placeCell marks its cell when it scrolls in.
void TableView::selectRowAtIndexPath(const IndexPath& ip, bool animated, TableViewScrollPosition position) {
  ensureModel();
  if (!allowsMultipleSelection) {
    for (auto& old : selected_)
      if (auto it = visible_.find(old); it != visible_.end()) it->second->setSelected(false, animated);
    selected_.clear();
  }
  selected_.insert(ip);
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(ip, position, animated);
  // Looked up after scrolling, which may have just created the cell.
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
  selected_.erase(ip);
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false, animated);
}

void TableView::userSelectRow(const IndexPath& ip, int tapCount) {
  KIT_UI_ASSERT_MAIN();
  auto keep = weak_from_this().lock();
  if (!allowsSelection) return;
  // While a delete button is open, a tap only closes it and selects nothing.
  if (deleteConfirmation_) {
    cancelDeleteConfirmation();
    return;
  }
  auto* d = delegate.get();
  std::optional<IndexPath> target = ip;
  // The delegate may return another row, which is then used in place of the tapped one, or nothing
  // to refuse the tap.
  if (d) target = d->willSelectRowAtIndexPath(this, ip);
  if (!target) return;
  // With multiple selection, tapping a selected row turns it off.
  if (allowsMultipleSelection && selected_.count(*target)) {
    deselectRowAtIndexPath(*target, false);
    if (auto* dd = delegate.get()) dd->didDeselectRowAtIndexPath(this, *target);
    return;
  }
  if (!allowsMultipleSelection) {
    // A copy, because deselectRowAtIndexPath erases from selected_ during the loop. The target
    // itself is skipped, so tapping the selected row does not report a deselection.
    auto previous = selected_;
    for (auto& old : previous) {
      if (old == *target) continue;
      deselectRowAtIndexPath(old, false);
      if (auto* dd = delegate.get()) dd->didDeselectRowAtIndexPath(this, old);
    }
  }
  // A row tapped again while what its last tap sent is unanswered, or the
  // later tap of a double click after one that sent, is the same intent: it
  // is not selected again (another row is another intent).
  selections_.act(
      *target,
      [&] {
        // The selection is recorded before the delegate is told, so a query made in that callback
        // already includes the row. Position None keeps a tap from scrolling.
        selectRowAtIndexPath(*target, false, TableViewScrollPosition::None);
        if (auto* dd = delegate.get()) dd->didSelectRowAtIndexPath(this, *target);
      },
      tapCount > 1);
}

void TableView::touchesBegan(const Touch& t) {
  // The row is remembered even if it may not be highlighted; touchesEnded needs it to tell a tap
  // from a finger that slid away.
  touchedRow_ = indexPathForRowAtPoint(t.locationInView(this));
  if (touchedRow_) {
    auto* d = delegate.get();
    if (allowsSelection && (!d || d->shouldHighlightRowAtIndexPath(this, *touchedRow_)))
      if (auto cell = cellForRowAtIndexPath(*touchedRow_)) cell->setHighlighted(true, false);
  }
}

void TableView::touchesEnded(const Touch& t) {
  auto row = touchedRow_;
  // Cleared before any callback runs, so the finished touch leaves no row behind.
  touchedRow_.reset();
  if (!row) return;
  if (auto cell = cellForRowAtIndexPath(*row)) cell->setHighlighted(false, false);
  auto now = indexPathForRowAtPoint(t.locationInView(this));
  // Selects only if the finger lifts over the row it went down on. Lifting outside the rows gives
  // an empty value, which does not equal the remembered one.
  if (now == row) userSelectRow(*row, t.tapCount);
}

// Takes the highlight off without selecting.
void TableView::touchesCancelled(const Touch&) {
  if (touchedRow_)
    if (auto cell = cellForRowAtIndexPath(*touchedRow_)) cell->setHighlighted(false, false);
  touchedRow_.reset();
}

// Editing ----------------------------------------------------------------------------------------

bool TableView::swipeToDelete(const IndexPath& ip) {
  // Shows the delete button if the data source can commit edits and allows this row, and the
  // delegate, when there is one, answers the Delete style. False means that no button was shown.
  KIT_UI_ASSERT_MAIN();
  auto* ds = dataSource.get();
  if (!ds || !ds->respondsToCommitEditingStyle() || !ds->canEditRowAtIndexPath(this, ip)) return false;
  auto* d = delegate.get();
  if (d && d->editingStyleForRowAtIndexPath(this, ip) != TableViewCellEditingStyle::Delete) return false;
  // Closes the button on another row first, so that deleteConfirmation_ can describe the single
  // open one.
  cancelDeleteConfirmation();
  auto cell = cellForRowAtIndexPath(ip);
  if (!cell) return false;
  std::string title = kDefaultDeleteTitle;
  if (d)
    if (auto t = d->titleForDeleteConfirmationButtonForRowAtIndexPath(this, ip)) title = *t;
  deleteConfirmation_ = ip;
  // The table holds the cell and the cell is handed this callback, so a strong reference could
  // form a cycle that keeps both alive.
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  cell->showDeleteConfirmation(title, [weakSelf] {
    if (auto self = std::dynamic_pointer_cast<TableView>(weakSelf.lock())) self->commitDeleteConfirmation();
  });
  return true;
}

void TableView::commitDeleteConfirmation() {
  if (!deleteConfirmation_) return;
  // Copied before the cancel resets it. The button is closed before the data source commits, since
  // the commit may well delete the row.
  IndexPath ip = *deleteConfirmation_;
  cancelDeleteConfirmation();
  if (auto* ds = dataSource.get()) ds->commitEditingStyle(this, TableViewCellEditingStyle::Delete, ip);
}

void TableView::cancelDeleteConfirmation() {
  if (!deleteConfirmation_) return;
  // The row may have scrolled off and lost its cell; then only the record is cleared.
  if (auto it = visible_.find(*deleteConfirmation_); it != visible_.end()) it->second->hideDeleteConfirmation();
  deleteConfirmation_.reset();
}

// Section index --------------------------------------------------------------------------------

const std::vector<std::string>& TableView::sectionIndexTitles() {
  ensureModel();
  return indexTitles_;
}

void TableView::selectSectionIndexTitle(long index) {
  const auto& titles = sectionIndexTitles();
  if (index < 0 || index >= static_cast<long>(titles.size())) return;
  auto* ds = dataSource.get();
  if (!ds) return;
  // The data source maps a title to a section, so there may be fewer titles than sections. Its
  // answer is range checked before use, and the table then jumps to the section's top without
  // animation.
  long section = ds->sectionForSectionIndexTitle(this, titles[static_cast<size_t>(index)], index);
  if (section < 0 || section >= static_cast<long>(sections_.size())) return;
  Point o = contentOffset();
  o.y = sections_[static_cast<size_t>(section)].top;
  setContentOffset(clampedOffset(o), false);
}

std::string TableView::describeState() const {
  std::string s = ScrollView::describeState();
  // Counts the sections of the model as last built, since a const method cannot call ensureModel.
  s += " sections=" + std::to_string(sections_.size());
  return s;
}

}  // namespace kit::ui
