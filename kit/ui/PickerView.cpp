/*
 * Turns the data source's counts into wheels and keeps one selected row per column. sync() caches
 * counts and selections, run by the first query or layout and again on a reload; layout then makes
 * the wheels, centres the selected rows and fills in the row views near them. A user's turn comes
 * back through the scroll callbacks: rows are made while the wheel moves, and wheelSettled()
 * stores the row it rests on and tells the delegate if it changed. counts_, selected_ and wheels_
 * share the column index, though wheels_ catches up with the others at the next layout.
 */
#include "kit/ui/PickerView.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "kit/ui/MainThread.h"
#include "kit/ui/Touch.h"

namespace kit::ui {

namespace {
constexpr double kLineThickness = 0.5;
constexpr double kRowFontSize = 20;
const Color kLineColor = Color::white(0.8);
}  // namespace

// One column's wheel: rows one row height apart in a scroll view whose insets
// let the first and the last row reach the middle band. It rests only on a row.
class PickerView::Wheel : public ScrollView {
 public:
  Wheel(PickerView* picker, size_t component) : picker_(picker), component_(component) {
    showsVerticalScrollIndicator = false;
    showsHorizontalScrollIndicator = false;
    backgroundColor = Color::clear();
  }

  // The row whose place is in the middle band at offset y.
  long rowAt(double y) const {
    if (rowHeight <= 0 || count <= 0) return -1;
    // The inverse of offsetOf(), rounded to the nearest row. With rows of 32 and a top inset of
    // 92, an offset of -45 gives 47 / 32 = 1.47, so row 1; offsets past either end give the first
    // or last row.
    long row = std::lround((y + contentInset().top) / rowHeight);
    return std::clamp(row, 0L, count - 1);
  }
  double offsetOf(long row) const { return row * rowHeight - contentInset().top; }

  // A tap on a row in sight turns the wheel to it.
  void touchesEnded(const Touch& touch) override {
    Point p = touch.locationInView(this);
    if (rowHeight <= 0 || p.y < 0) return;
    // Here y counts from the top of row 0, so with rows of 32 a tap at 70 falls in row 2.
    long row = static_cast<long>(std::floor(p.y / rowHeight));
    if (row < 0 || row >= count) return;
    setContentOffset({contentOffset().x, offsetOf(row)});
    picker_->wheelSettled(this);
  }

  double rowHeight = kDefaultRowHeight;
  long count = 0;
  std::map<long, std::shared_ptr<View>> rows;  // the rows made, by index

 protected:
  Point restingOffsetForDrag(Point proposed, Point) const override {
    Point p = clampedOffset(proposed);
    long row = rowAt(p.y);
    return row < 0 ? p : Point{p.x, offsetOf(row)};
  }

 private:
  friend class PickerView;
  PickerView* picker_;  // owns us through its subviews
  size_t component_;
};

PickerView::PickerView(const Rect& frame) : View(frame) { backgroundColor = Color::whiteColor(); }

void PickerView::sync() {
  auto* ds = dataSource.get();
  long n = ds ? ds->numberOfComponentsInPickerView(this) : 0;
  counts_.assign(static_cast<size_t>(std::max(0L, n)), 0);
  for (long c = 0; c < n; ++c) counts_[static_cast<size_t>(c)] = std::max(0L, ds->numberOfRowsInComponent(this, c));
  selected_.resize(counts_.size(), 0);
  // Keeps the old choice where it still fits: row 4 of a column cut to 3 rows becomes 2, and an
  // empty column gets -1, which turns into 0 once it has rows.
  for (size_t c = 0; c < counts_.size(); ++c)
    selected_[c] = counts_[c] == 0 ? -1 : std::clamp(std::max(0L, selected_[c]), 0L, counts_[c] - 1);
  loaded_ = true;
  // The titles may have changed with the counts: rows are made again.
  for (auto& w : wheels_) {
    for (auto& [row, v] : w->rows) v->removeFromSuperview();
    w->rows.clear();
  }
  setNeedsLayout();
}

long PickerView::numberOfComponents() {
  if (!loaded_) sync();
  return static_cast<long>(counts_.size());
}

long PickerView::numberOfRowsInComponent(long c) {
  if (!loaded_) sync();
  return c >= 0 && c < static_cast<long>(counts_.size()) ? counts_[static_cast<size_t>(c)] : 0;
}

long PickerView::selectedRowInComponent(long c) {
  if (!loaded_) sync();
  return c >= 0 && c < static_cast<long>(selected_.size()) ? selected_[static_cast<size_t>(c)] : -1;
}

void PickerView::selectRow(long row, long c, bool) {
  if (!loaded_) sync();
  if (c < 0 || c >= static_cast<long>(counts_.size()) || counts_[static_cast<size_t>(c)] == 0) return;
  selected_[static_cast<size_t>(c)] = std::clamp(row, 0L, counts_[static_cast<size_t>(c)] - 1);
  // Before the first layout there are no wheels; the stored selection is enough, since
  // placeWheels() scrolls to it.
  if (static_cast<size_t>(c) < wheels_.size()) {
    scrollToSelected(static_cast<size_t>(c));
    showRows(static_cast<size_t>(c));
  }
  setNeedsLayout();
}

void PickerView::reloadAllComponents() { sync(); }

void PickerView::reloadComponent(long) { sync(); }

void PickerView::userSelectRow(long row, long c) {
  KIT_UI_ASSERT_MAIN();
  selectRow(row, c, true);
  // Read back because selectRow() clamps: row 9 of 5 is reported as 4. An unknown or empty column
  // gives -1 and no report. Unlike wheelSettled(), this reports a repeated choice too.
  long now = selectedRowInComponent(c);
  if (now < 0) return;
  if (auto* d = delegate.get()) d->didSelectRow(this, now, c);
}

std::string PickerView::titleForRow(long row, long c) {
  auto* d = delegate.get();
  if (!d) return {};
  return d->titleForRow(this, row, c).value_or("");
}

double PickerView::rowHeightOfComponent(long c) {
  if (auto* d = delegate.get())
    if (auto h = d->rowHeightForComponent(this, c); h && *h > 0) return *h;
  return kDefaultRowHeight;
}

std::shared_ptr<ScrollView> PickerView::wheelOfComponent(long c) const {
  if (c < 0 || c >= static_cast<long>(wheels_.size())) return nullptr;
  return wheels_[static_cast<size_t>(c)];
}

void PickerView::scrollToSelected(size_t c) {
  auto& w = *wheels_[c];
  if (selected_[c] < 0) return;
  w.setContentOffset({0, w.offsetOf(selected_[c])});
}

// Makes the rows in sight (one more each side) and drops the others; the
// selected row in full colour, its neighbours faded.
void PickerView::showRows(size_t c) {
  auto& w = *wheels_[c];
  if (w.count <= 0 || w.rowHeight <= 0) return;
  double top = w.contentOffset().y, height = w.bounds().height();
  // With rows of 32, a height of 216 and row 0 centred (offset -92), first is max(0, -3 - 1) = 0
  // and last is ceil(124 / 32) + 1 = 5, if there are that many rows.
  long first = std::max(0L, static_cast<long>(std::floor(top / w.rowHeight)) - 1);
  long last = std::min(w.count - 1, static_cast<long>(std::ceil((top + height) / w.rowHeight)) + 1);
  for (auto it = w.rows.begin(); it != w.rows.end();) {
    if (it->first < first || it->first > last) {
      it->second->removeFromSuperview();
      it = w.rows.erase(it);
    } else {
      ++it;
    }
  }
  auto* d = delegate.get();
  for (long row = first; row <= last; ++row) {
    if (w.rows.count(row)) continue;
    Rect slot(0, row * w.rowHeight, w.bounds().width(), w.rowHeight);
    std::shared_ptr<View> shown = d ? d->viewForRow(this, row, static_cast<long>(c), nullptr) : nullptr;
    if (shown) {
      shown->setFrame(slot);
    } else {
      auto label = std::make_shared<Label>(slot);
      label->textAlignment = TextAlignment::Center;
      label->font = Font::systemFontOfSize(kRowFontSize);
      label->setText(titleForRow(row, static_cast<long>(c)));
      shown = label;
    }
    shown->alpha = row == selected_[c] ? 1.0 : kNeighbourAlpha;
    w.addSubview(shown);
    w.rows[row] = shown;
  }
  // Rows kept from an earlier call still have the fade of the old selection, so it is set again
  // for all.
  for (auto& [row, v] : w.rows) v->alpha = row == selected_[c] ? 1.0 : kNeighbourAlpha;
}

void PickerView::placeWheels() {
  size_t n = counts_.size();
  // Wheels come and go at the back, so a wheel's component_ stays equal to its index.
  while (wheels_.size() > n) {
    wheels_.back()->removeFromSuperview();
    wheels_.pop_back();
  }
  while (wheels_.size() < n) {
    auto w = std::make_shared<Wheel>(this, wheels_.size());
    w->delegate = static_cast<ScrollViewDelegate*>(this);  // the picker owns its wheels
    addSubview(w);
    wheels_.push_back(w);
  }
  auto* d = delegate.get();
  std::vector<double> widths(n, bounds().width() / static_cast<double>(std::max<size_t>(1, n)));
  for (size_t c = 0; c < n; ++c)
    if (d)
      if (auto width = d->widthForComponent(this, static_cast<long>(c))) widths[c] = *width;
  // Two columns of 100 in a picker 320 wide start at x = 60; columns that together exceed the
  // picker start at 0 and run past its right edge.
  double total = 0;
  for (double width : widths) total += width;
  // Columns narrower than the picker sit in its middle, as the phone's do.
  double x = std::max(0.0, (bounds().width() - total) / 2);
  for (size_t c = 0; c < n; ++c) {
    auto& w = *wheels_[c];
    double rowHeight = rowHeightOfComponent(static_cast<long>(c));
    // Compared before the assignments below overwrite the old shape. Rows made for another height
    // or width have stale frames and must be made again.
    bool reshaped = w.rowHeight != rowHeight || w.count != counts_[c] || !(w.frame().size == Size{widths[c], bounds().height()});
    w.setFrame(Rect(x, 0, widths[c], bounds().height()));
    w.rowHeight = rowHeight;
    w.count = counts_[c];
    double inset = (bounds().height() - rowHeight) / 2;
    w.setContentInset({inset, 0, inset, 0});
    w.setContentSize({widths[c], counts_[c] * rowHeight});
    if (reshaped) {
      for (auto& [row, v] : w.rows) v->removeFromSuperview();
      w.rows.clear();
    }
    // Needs the new inset and row height, from which offsetOf() works; showRows() then reads the
    // new offset.
    scrollToSelected(c);
    showRows(c);
    x += widths[c];
  }
}

void PickerView::layoutSubviews() {
  if (!loaded_) sync();
  placeWheels();
  // Made anew after the wheels so that they lie above them; touches pass through them to the
  // wheel.
  for (auto& l : lines_) l->removeFromSuperview();
  lines_.clear();
  if (!showsSelectionIndicator || counts_.empty()) return;
  double rowHeight = rowHeightOfComponent(0);
  double top = (bounds().height() - rowHeight) / 2;
  // The band takes column 0's row height: a picker of 216 with rows of 32 has its lines at 92 and
  // 124, each centred on its edge of the band.
  for (double y : {top, top + rowHeight}) {
    auto line = std::make_shared<View>(Rect(0, y - kLineThickness / 2, bounds().width(), kLineThickness));
    line->backgroundColor = kLineColor;
    line->userInteractionEnabled = false;
    addSubview(line);
    lines_.push_back(line);
  }
}

void PickerView::wheelSettled(ScrollView* scrollView) {
  auto* w = dynamic_cast<Wheel*>(scrollView);
  // After a reload with fewer columns, a surplus wheel stays until the next layout; its index no
  // longer has a selection.
  if (!w || w->component_ >= selected_.size()) return;
  size_t c = w->component_;
  long row = w->rowAt(w->contentOffset().y);
  if (row < 0) return;
  auto keep = weak_from_this().lock();  // the delegate may close the sheet we are on
  // Must be taken before selected_ is overwritten; a wheel that settles back on its row reports
  // nothing.
  bool changed = row != selected_[c];
  selected_[c] = row;
  scrollToSelected(c);
  // The delegate may draw the selected row differently: its rows are made again.
  for (auto& [r, v] : w->rows) v->removeFromSuperview();
  w->rows.clear();
  showRows(c);
  if (changed)
    if (auto* d = delegate.get()) d->didSelectRow(this, row, static_cast<long>(c));
}

// Scroll delegate of the wheels ------------------------------------------------

void PickerView::scrollViewDidScroll(ScrollView* scrollView) {
  if (auto* w = dynamic_cast<Wheel*>(scrollView); w && w->component_ < wheels_.size()) showRows(w->component_);
}

void PickerView::scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) {
  if (!willDecelerate) wheelSettled(scrollView);
}

void PickerView::scrollViewDidEndDecelerating(ScrollView* scrollView) { wheelSettled(scrollView); }

std::string PickerView::describeState() const {
  std::string s = " selected=";
  for (size_t c = 0; c < selected_.size(); ++c) s += (c ? "," : "") + std::to_string(selected_[c]);
  return s;
}

}  // namespace kit::ui
