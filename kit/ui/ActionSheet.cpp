/*
 * Builds, shows and takes down a bottom sheet of buttons. The constructor fixes the button order
 * in titles_, and showInView turns those titles into buttons, lists the sheet as shown and adds it
 * to its host view. A tap runs through tapButtonAtIndex into dismissWithClickedButtonIndex. All
 * three check visible_, so a sheet is dismissed once per showing.
 */
#include "kit/ui/ActionSheet.h"

#include <algorithm>

#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit::ui {

namespace {
std::vector<std::shared_ptr<ActionSheet>>& shownSheets() {
  static std::vector<std::shared_ptr<ActionSheet>> list;
  return list;
}
constexpr double kTitleHeight = 44;
constexpr double kCancelGap = 6;
}  // namespace

ActionSheet::ActionSheet(std::string t, ActionSheetDelegate* d, const std::string& cancelTitle,
                         const std::string& destructiveTitle, const std::vector<std::string>& otherTitles)
    : View(Screen::main().bounds()), title(std::move(t)), delegate(d) {
  backgroundColor = Color::white(0, 0.4);
  if (!destructiveTitle.empty()) {
    destructiveIndex_ = 0;
    titles_.push_back(destructiveTitle);
  }
  for (auto& o : otherTitles) titles_.push_back(o);
  if (!cancelTitle.empty()) {
    // The index is the count so far: with a destructive title and two others, cancel gets 3.
    cancelIndex_ = static_cast<long>(titles_.size());
    titles_.push_back(cancelTitle);
  }
}

long ActionSheet::addButtonWithTitle(const std::string& t) {
  titles_.push_back(t);
  return static_cast<long>(titles_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(long i) const {
  return i >= 0 && i < numberOfButtons() ? titles_[static_cast<size_t>(i)] : std::string();
}

void ActionSheet::build() {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  if (titleLabel_) titleLabel_->removeFromSuperview();
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setText(title);
  titleLabel_->textAlignment = TextAlignment::Center;
  titleLabel_->font = Font::systemFontOfSize(13);
  titleLabel_->hidden = title.empty();
  titleLabel_->backgroundColor = Color::whiteColor();
  addSubview(titleLabel_);
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto b = std::make_shared<Button>();
    b->setTitle(titles_[i]);
    b->backgroundColor = Color::whiteColor();
    b->setTitleColor(static_cast<long>(i) == destructiveIndex_ ? Color::redColor() : tintColor);
    long index = static_cast<long>(i);
    // The sheet owns the button and the button owns this action, so a strong pointer would form a
    // cycle and keep the sheet alive.
    std::weak_ptr<Responder> weakSelf = weak_from_this();
    b->addAction(
        [weakSelf, index](Control&) {
          if (auto self = std::dynamic_pointer_cast<ActionSheet>(weakSelf.lock())) self->tapButtonAtIndex(index);
        },
        ControlEvent::TouchUpInside);
    buttons_.push_back(b);
    addSubview(b);
  }
  setNeedsLayout();
}

void ActionSheet::layoutSubviews() {
  double w = bounds().width();
  // Rows end at the bottom edge. On a height of 480 with a title and three buttons, cancel last, h
  // is 44 + 150 + 6 = 200: the title starts at 280, the buttons at 324, 374 and 430.
  double h = (title.empty() ? 0 : kTitleHeight) + kRowHeight * static_cast<double>(buttons_.size()) +
             (cancelIndex_ >= 0 ? kCancelGap : 0);
  double y = bounds().height() - h;
  if (!title.empty()) {
    titleLabel_->setFrame(Rect(0, y, w, kTitleHeight));
    y += kTitleHeight;
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (static_cast<long>(i) == cancelIndex_) y += kCancelGap;
    buttons_[i]->setFrame(Rect(0, y, w, kRowHeight));
    y += kRowHeight;
  }
}

void ActionSheet::showInView(View* view) {
  KIT_UI_ASSERT_MAIN();
  if (visible_) return;
  auto self = sharedAs<ActionSheet>();
  if (!self) return;  // a sheet must be owned by a shared_ptr (make<ActionSheet>)
  build();
  visible_ = true;
  shownSheets().push_back(self);
  // The window is preferred, so the sheet covers all of it and not just the view. With a null view
  // the sheet still counts as visible.
  View* host = view ? (view->window() ? static_cast<View*>(view->window()) : view) : nullptr;
  if (host) {
    setFrame(host->bounds());
    host->addSubview(self);
  }
  layoutIfNeeded();
}

void ActionSheet::tapButtonAtIndex(long index) {
  if (!visible_) return;
  // The list may hold the last reference. If the delegate dismisses the sheet itself, visible_ is
  // already false and the dismissal below reports nothing more.
  auto keep = sharedAs<ActionSheet>();
  if (auto* d = delegate.get()) d->clickedButtonAtIndex(this, index);
  dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(long index, bool) {
  if (!visible_) return;
  auto keep = sharedAs<ActionSheet>();
  // State, view and list are settled before the report, so the delegate finds the sheet hidden and
  // can show it again.
  visible_ = false;
  removeFromSuperview();
  auto& list = shownSheets();
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  if (auto* d = delegate.get()) d->didDismissWithButtonIndex(this, index);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() { return shownSheets(); }

}  // namespace kit::ui
