#include "kit/ui/PickerView.h"

#include <algorithm>

#include "kit/ui/MainThread.h"

namespace kit::ui {

PickerView::PickerView(const Rect& frame) : View(frame) { backgroundColor = Color::whiteColor(); }

void PickerView::sync() {
  auto* ds = dataSource.get();
  long n = ds ? ds->numberOfComponentsInPickerView(this) : 0;
  counts_.assign(static_cast<size_t>(std::max(0L, n)), 0);
  for (long c = 0; c < n; ++c) counts_[static_cast<size_t>(c)] = std::max(0L, ds->numberOfRowsInComponent(this, c));
  selected_.resize(counts_.size(), 0);
  for (size_t c = 0; c < counts_.size(); ++c)
    selected_[c] = counts_[c] == 0 ? -1 : std::clamp(std::max(0L, selected_[c]), 0L, counts_[c] - 1);
  loaded_ = true;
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
  setNeedsLayout();
}

void PickerView::reloadAllComponents() { sync(); }

void PickerView::reloadComponent(long) { sync(); }

void PickerView::userSelectRow(long row, long c) {
  KIT_UI_ASSERT_MAIN();
  selectRow(row, c, true);
  long now = selectedRowInComponent(c);
  if (now < 0) return;
  if (auto* d = delegate.get()) d->didSelectRow(this, now, c);
}

std::string PickerView::titleForRow(long row, long c) {
  auto* d = delegate.get();
  if (!d) return {};
  return d->titleForRow(this, row, c).value_or("");
}

void PickerView::layoutSubviews() {
  if (!loaded_) sync();
  for (auto& l : labels_) l->removeFromSuperview();
  for (auto& v : rowViews_)
    if (v) v->removeFromSuperview();
  labels_.clear();
  std::vector<std::shared_ptr<View>> oldViews = std::move(rowViews_);
  rowViews_.clear();
  size_t n = counts_.size();
  if (n == 0) return;
  auto* d = delegate.get();
  std::vector<double> widths(n, bounds().width() / static_cast<double>(n));
  for (size_t c = 0; c < n; ++c)
    if (d)
      if (auto w = d->widthForComponent(this, static_cast<long>(c))) widths[c] = *w;
  double x = 0;
  for (size_t c = 0; c < n; ++c) {
    double rowHeight = kDefaultRowHeight;
    if (d)
      if (auto h = d->rowHeightForComponent(this, static_cast<long>(c))) rowHeight = *h;
    Rect slot(x, (bounds().height() - rowHeight) / 2, widths[c], rowHeight);
    long row = selected_[c];
    std::shared_ptr<View> custom;
    if (d && row >= 0)
      custom = d->viewForRow(this, row, static_cast<long>(c), c < oldViews.size() ? oldViews[c] : nullptr);
    auto label = std::make_shared<Label>(slot);
    label->textAlignment = TextAlignment::Center;
    label->setText(row >= 0 && !custom ? titleForRow(row, static_cast<long>(c)) : "");
    labels_.push_back(label);
    addSubview(label);
    if (custom) {
      custom->setFrame(slot);
      addSubview(custom);
    }
    rowViews_.push_back(custom);
    x += widths[c];
  }
}

std::string PickerView::describeState() const {
  std::string s = " selected=";
  for (size_t c = 0; c < selected_.size(); ++c) s += (c ? "," : "") + std::to_string(selected_[c]);
  return s;
}

}  // namespace kit::ui
