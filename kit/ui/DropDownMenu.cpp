/*
 * Runs a bar of column buttons and the one or two table views it drops while a column is open.
 * open_ holds the open column, or -1 when closed, and leftRow_ the left row whose right list is
 * shown; the menu is the tables' own data source and delegate and answers them from these two
 * fields. So both are set before the tables load. A tap on a row goes through selectRow, which
 * either refills the right list or closes the menu.
 */
#include "kit/ui/DropDownMenu.h"

#include <algorithm>

#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"

namespace kit::ui {

// The bar runs from origin.x to the right edge of the screen: at x 15 on a 375-point screen it is
// 360 wide.
DropDownMenu::DropDownMenu(Point origin, double height)
    : View(Rect(origin.x, origin.y, Screen::main().width() - origin.x, height)) {
  backgroundColor = Color::whiteColor();
}

void DropDownMenu::reloadData() {
  for (auto& b : columns_) b->removeFromSuperview();
  columns_.clear();
  auto* ds = dataSource.get();
  long n = ds ? ds->numberOfColumnsInMenu(this) : 0;
  for (long c = 0; c < n; ++c) {
    auto b = std::make_shared<Button>();
    b->setTitle(ds->titleForColumn(this, c));
    b->setTitleColor(textColor);
    b->setTitleColor(indicatorColor, ControlState::Selected);
    b->titleLabel()->font = font;
    b->tag = static_cast<int>(c);
    // The menu holds its buttons, so a shared pointer in the action would form a cycle and keep
    // both alive. A menu not owned by a shared_ptr gives an empty weak pointer, and its taps do
    // nothing.
    std::weak_ptr<Responder> weakSelf = weak_from_this();
    b->addAction(
        [weakSelf, c](Control&) {
          if (auto self = std::dynamic_pointer_cast<DropDownMenu>(weakSelf.lock())) self->tapColumn(c);
        },
        ControlEvent::TouchUpInside);
    columns_.push_back(b);
    addSubview(b);
  }
  setNeedsLayout();
  layoutIfNeeded();
}

void DropDownMenu::layoutSubviews() {
  // Returning here also avoids dividing by zero columns. With four columns in 320 points each is
  // 80 wide, and column 2 starts at 160.
  if (columns_.empty()) return;
  double w = bounds().width() / static_cast<double>(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i)
    columns_[i]->setFrame(Rect(w * static_cast<double>(i), 0, w, bounds().height()));
}

void DropDownMenu::tapColumn(long column) {
  KIT_UI_ASSERT_MAIN();
  if (columns_.empty()) reloadData();
  if (open_ == column) {
    close();
    return;
  }
  bool wasOpen = open_ >= 0;
  // Switching columns swaps the lists without close(), so the delegate hears no closing and,
  // below, no second opening.
  if (wasOpen) hideLists();
  open_ = column;
  auto* ds = dataSource.get();
  leftRow_ = ds ? ds->currentLeftSelectedRow(this, column) : 0;
  for (size_t i = 0; i < columns_.size(); ++i) columns_[i]->setSelected(static_cast<long>(i) == column);
  showLists();
  if (!wasOpen)
    if (auto* d = delegate.get()) d->didSelectwithShow(this, true);
}

void DropDownMenu::close() {
  if (open_ < 0) return;
  hideLists();
  // Cleared before the delegate is told, so that isOpen() is already false inside its callback.
  open_ = -1;
  for (auto& b : columns_) b->setSelected(false);
  if (auto* d = delegate.get()) d->didSelectwithShow(this, false);
}

void DropDownMenu::showLists() {
  auto* ds = dataSource.get();
  if (!ds) return;
  View* host = superview() ? superview() : this;
  // The frame is in the host's coordinates: below the bar's frame in a superview, or below its own
  // bounds without one. A bar at y 64, 40 high, puts the lists at y 104.
  Rect below = superview() ? Rect(0, frame().maxY(), superview()->bounds().width(), kMaxListHeight)
                           : Rect(0, bounds().height(), bounds().width(), kMaxListHeight);
  // At a ratio of 0.3 in a 320-point host the left list takes 96 points and the right one the
  // other 224, starting at x 96.
  double ratio = std::clamp(ds->widthRatioOfLeftColumn(this, open_), 0.0, 1.0);
  bool hasRight = ds->haveRightTableViewInColumn(this, open_);
  if (!hasRight) ratio = 1;
  left_ = std::make_shared<TableView>(Rect(below.x(), below.y(), below.width() * ratio, below.height()));
  left_->rowHeight = kRowHeight;
  left_->dataSource = this;
  left_->delegate = this;
  host->addSubview(left_);
  // right_ is still null here, so the callbacks take this table for the left list.
  left_->reloadData();
  if (hasRight) {
    right_ = std::make_shared<TableView>(
        Rect(below.x() + below.width() * ratio, below.y(), below.width() * (1 - ratio), below.height()));
    right_->rowHeight = kRowHeight;
    right_->dataSource = this;
    right_->delegate = this;
    host->addSubview(right_);
    right_->reloadData();
  }
}

void DropDownMenu::hideLists() {
  if (left_) left_->removeFromSuperview();
  if (right_) right_->removeFromSuperview();
  left_.reset();
  right_.reset();
}

void DropDownMenu::selectRow(const MenuIndexPath& ip) {
  KIT_UI_ASSERT_MAIN();
  // Holds the menu until the end of the method, since a delegate callback may drop the last
  // outside reference to it.
  auto keep = weak_from_this().lock();
  auto* ds = dataSource.get();
  bool hasRight = ds && ds->haveRightTableViewInColumn(this, ip.column);
  if (ip.leftOrRight == 0 && hasRight) {
    // Set before the delegate call and the reload, because the right list's row count and titles
    // are read through leftRow_. The menu stays open for a choice on the right.
    leftRow_ = ip.row;
    if (auto* d = delegate.get()) d->didSelectRowAtIndexPath(this, ip);
    if (right_) right_->reloadData();
    return;
  }
  if (auto* d = delegate.get()) d->didSelectRowAtIndexPath(this, ip);
  close();
  // Asked for after the delegate has heard the choice, so the title can reflect it. The range
  // check covers a column without a button.
  if (ds && ip.column >= 0 && ip.column < static_cast<long>(columns_.size()))
    columns_[static_cast<size_t>(ip.column)]->setTitle(ds->titleForColumn(this, ip.column));
}

long DropDownMenu::numberOfRowsInSection(TableView* table, long) {
  auto* ds = dataSource.get();
  if (!ds || open_ < 0) return 0;
  return table == right_.get() ? ds->numberOfRowsInColumn(this, open_, 1, leftRow_)
                               : ds->numberOfRowsInColumn(this, open_, 0, 0);
}

std::shared_ptr<TableViewCell> DropDownMenu::cellForRowAtIndexPath(TableView* table, const IndexPath& ip) {
  auto cell = table->dequeueReusableCellWithIdentifier("menuRow");
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "menuRow");
  auto* ds = dataSource.get();
  bool right = table == right_.get();
  MenuIndexPath mp = right ? MenuIndexPath::right(open_, leftRow_, ip.row) : MenuIndexPath::left(open_, ip.row);
  cell->textLabel()->setText(ds ? ds->titleForRowAtIndexPath(this, mp) : "");
  cell->textLabel()->font = font;
  // leftRow_ counts rows of the left list, so a right row with the same number must not be
  // highlighted. The colour is set either way because a reused cell keeps its old one.
  bool current = !right && ip.row == leftRow_;
  cell->textLabel()->textColor = current ? indicatorColor : textColor;
  return cell;
}

void DropDownMenu::didSelectRowAtIndexPath(TableView* table, const IndexPath& ip) {
  bool right = table == right_.get();
  selectRow(right ? MenuIndexPath::right(open_, leftRow_, ip.row) : MenuIndexPath::left(open_, ip.row));
}

}  // namespace kit::ui
