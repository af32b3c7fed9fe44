/*
 * Builds the parts of a table row on demand and places them by arithmetic on the cell's bounds.
 * The label and image accessors create their part on first call, add it to the content view and
 * request a layout. layoutSubviews reads the stored pointers instead of the accessors, so a part
 * nobody asked for is not created by laying out. The delete button is a subview of the cell
 * itself, so it spans the right end of the row whatever the content width is.
 */
#include "kit/ui/TableViewCell.h"

#include <algorithm>

#include "kit/ui/TextMeasurer.h"

namespace kit::ui {

namespace {
constexpr double kMargin = 15;
constexpr double kImageGap = 15;
constexpr double kDeleteButtonWidth = 74;
}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, kDefaultHeight)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  backgroundColor = Color::whiteColor();
  contentView_ = std::make_shared<View>(bounds());
  addSubview(contentView_);
}

const std::shared_ptr<Label>& TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->font = Font::systemFontOfSize(17);
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

const std::shared_ptr<Label>& TableViewCell::detailTextLabel() {
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    // The font depends on the style only here, at creation; a caller's later change to it is kept,
    // because the label is made once.
    detailTextLabel_->font = Font::systemFontOfSize(style_ == TableViewCellStyle::Subtitle ? 12 : 17);
    detailTextLabel_->textColor = Color::grayColor();
    if (style_ == TableViewCellStyle::Value1) detailTextLabel_->textAlignment = TextAlignment::Right;
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

// Only the state is recorded; the animated flag is ignored here, so a subclass that wants a
// visible change overrides this.
void TableViewCell::setSelected(bool s, bool) { selected_ = s; }
void TableViewCell::setHighlighted(bool h, bool) { highlighted_ = h; }

void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  bool hasAccessory = accessoryView || accessoryType != TableViewCellAccessoryType::None;
  // A 320 point wide cell with an accessory leaves 320 - 33 = 287 for the content.
  double contentWidth = b.width() - (hasAccessory ? kAccessoryWidth : 0);
  contentView_->setFrame(Rect(0, 0, contentWidth, b.height()));
  if (backgroundView) {
    // The superview test makes repeated layouts insert the view once; index 0 keeps it behind the
    // content view.
    if (backgroundView->superview() != this) insertSubview(backgroundView, 0);
    backgroundView->setFrame(b);
  }
  if (accessoryView) {
    if (accessoryView->superview() != this) addSubview(accessoryView);
    Rect f = accessoryView->frame();
    accessoryView->setFrame(Rect(b.width() - f.width() - kMargin, (b.height() - f.height()) / 2, f.width(), f.height()));
  }
  if (deleteButton_) deleteButton_->setFrame(Rect(b.width() - kDeleteButtonWidth, 0, kDeleteButtonWidth, b.height()));
  // The standard labels by style.
  double x = kMargin;
  if (imageView_ && imageView_->image) {
    Size s = imageView_->image->size();
    imageView_->setFrame(Rect(kMargin, (b.height() - s.height) / 2, s.width, s.height));
    // With a 29 point wide image the text starts at 15 + 29 + 15 = 59; in a content width of 287
    // it gets 287 - 59 - 15 = 213.
    x = kMargin + s.width + kImageGap;
  }
  double w = std::max(0.0, contentWidth - x - kMargin);
  const auto& m = TextMeasurer::current();
  // Both labels must exist to be stacked; a subtitle cell with one label falls through to the
  // full-height placement below. Line heights of 20 and 14 in a 44 point row give a top of 5 and
  // put the detail at 25.
  if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_ && textLabel_) {
    double h1 = m.lineHeight(textLabel_->font), h2 = m.lineHeight(detailTextLabel_->font);
    double top = (b.height() - h1 - h2) / 2;
    textLabel_->setFrame(Rect(x, top, w, h1));
    detailTextLabel_->setFrame(Rect(x, top + h1, w, h2));
    return;
  }
  if (textLabel_) textLabel_->setFrame(Rect(x, 0, w, b.height()));
  if (detailTextLabel_) {
    double dw = m.widthOfText(detailTextLabel_->text(), detailTextLabel_->font);
    detailTextLabel_->setFrame(Rect(contentWidth - kMargin - dw, 0, dw, b.height()));
  }
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onTap) {
  // Removing an earlier button first keeps a second call from stacking two.
  hideDeleteConfirmation();
  deleteButton_ = std::make_shared<Button>();
  deleteButton_->backgroundColor = Color::redColor();
  deleteButton_->setTitle(title);
  deleteButton_->addAction([onTap](Control&) { onTap(); }, ControlEvent::TouchUpInside);
  addSubview(deleteButton_);
  setNeedsLayout();
  // Lays out at once, so the new button has its frame when this returns.
  layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation() {
  if (deleteButton_) deleteButton_->removeFromSuperview();
  deleteButton_.reset();
}

// Each part starts with a space, so the result can be appended directly to other text.
std::string TableViewCell::describeState() const {
  std::string s;
  if (!reuseIdentifier_.empty()) s += " reuse=\"" + reuseIdentifier_ + "\"";
  if (selected_) s += " selected";
  return s;
}

}  // namespace kit::ui
