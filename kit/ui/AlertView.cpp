/*
 * Builds, shows and takes down a modal alert box. show turns the titles into buttons, puts the
 * alert in the list of shown alerts and adds it to the key window; layoutSubviews then measures
 * the texts and centres the box. A tap reports the click and goes on to
 * dismissWithClickedButtonIndex, which reports before and after the removal. Buttons are made only
 * in show, so a title added later waits for the next showing.
 */
#include "kit/ui/AlertView.h"

#include <algorithm>

#include "kit/ui/Application.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextMeasurer.h"
#include "kit/ui/Window.h"

namespace kit::ui {

namespace {
std::vector<std::shared_ptr<AlertView>>& shownAlerts() {
  static std::vector<std::shared_ptr<AlertView>> list;
  return list;
}
constexpr double kButtonHeight = 44;
constexpr double kPadding = 16;
constexpr double kFieldHeight = 30;
}  // namespace

AlertView::AlertView(std::string t, std::string m, AlertViewDelegate* d, const std::string& cancelTitle,
                     const std::vector<std::string>& otherTitles)
    : View(Screen::main().bounds()), title(std::move(t)), message(std::move(m)), delegate(d) {
  backgroundColor = Color::white(0, 0.4);
  if (!cancelTitle.empty()) {
    titles_.push_back(cancelTitle);
    cancelIndex_ = 0;
  }
  for (auto& o : otherTitles) titles_.push_back(o);
}

AlertView::~AlertView() = default;

long AlertView::addButtonWithTitle(const std::string& t) {
  titles_.push_back(t);
  return static_cast<long>(titles_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(long i) const {
  return i >= 0 && i < numberOfButtons() ? titles_[static_cast<size_t>(i)] : std::string();
}

long AlertView::firstOtherButtonIndex() const {
  // With a cancel button alone, first is 1 and there is one button, so the answer is -1; without
  // cancel and with two others it is 0.
  long first = cancelIndex_ == 0 ? 1 : 0;
  return first < numberOfButtons() ? first : -1;
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(long index) {
  size_t wanted = alertViewStyle == AlertViewStyle::LoginAndPasswordInput ? 2
                  : alertViewStyle == AlertViewStyle::Default            ? 0
                                                                          : 1;
  // Fields are added but never replaced, so settings or text given to a field before show are
  // still there when build puts it in the box.
  while (fields_.size() < wanted) {
    auto f = std::make_shared<TextField>();
    bool secure = alertViewStyle == AlertViewStyle::SecureTextInput ||
                  (alertViewStyle == AlertViewStyle::LoginAndPasswordInput && fields_.size() == 1);
    f->secureTextEntry = secure;
    fields_.push_back(f);
  }
  if (index < 0 || static_cast<size_t>(index) >= wanted) return nullptr;
  return fields_[static_cast<size_t>(index)];
}

void AlertView::build() {
  if (box_) box_->removeFromSuperview();
  buttons_.clear();
  box_ = std::make_shared<View>();
  box_->backgroundColor = Color::white(0.97);
  box_->cornerRadius = 12;
  box_->clipsToBounds = true;
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setText(title);
  titleLabel_->font = Font::boldSystemFontOfSize(17);
  titleLabel_->textAlignment = TextAlignment::Center;
  titleLabel_->numberOfLines = 0;
  messageLabel_ = std::make_shared<Label>();
  messageLabel_->setText(message);
  messageLabel_->font = Font::systemFontOfSize(13);
  messageLabel_->textAlignment = TextAlignment::Center;
  messageLabel_->numberOfLines = 0;
  box_->addSubview(titleLabel_);
  box_->addSubview(messageLabel_);
  (void)textFieldAtIndex(0);
  for (auto& f : fields_) box_->addSubview(f);
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto b = std::make_shared<Button>();
    b->setTitle(titles_[i]);
    b->setTitleColor(tintColor);
    long index = static_cast<long>(i);
    // A strong pointer would form a cycle, as the alert owns the button that owns this action.
    std::weak_ptr<Responder> weakSelf = weak_from_this();
    b->addAction(
        [weakSelf, index](Control&) {
          if (auto self = std::dynamic_pointer_cast<AlertView>(weakSelf.lock())) self->tapButtonAtIndex(index);
        },
        ControlEvent::TouchUpInside);
    buttons_.push_back(b);
    box_->addSubview(b);
  }
  addSubview(box_);
  setNeedsLayout();
}

void AlertView::layoutSubviews() {
  // The labels exist only after build, so an earlier layout pass has nothing to place.
  if (!box_) return;
  const auto& m = TextMeasurer::current();
  double inner = kWidth - 2 * kPadding;
  double y = kPadding;
  double th = title.empty() ? 0 : m.heightOfText(title, titleLabel_->font, inner);
  titleLabel_->setFrame(Rect(kPadding, y, inner, th));
  y += th;
  double mh = message.empty() ? 0 : m.heightOfText(message, messageLabel_->font, inner);
  // The 4 points above the message come out of the padding below it. With a title 20 high and a
  // message 16 high, the title is at 16, the message at 40 and the next row at 68.
  messageLabel_->setFrame(Rect(kPadding, y + (mh > 0 ? 4 : 0), inner, mh));
  y += mh + kPadding;
  for (auto& f : fields_) {
    f->setFrame(Rect(kPadding, y, inner, kFieldHeight));
    y += kFieldHeight + 4;
  }
  // Exactly two buttons share a row, the first on the left; any other number is stacked.
  bool sideBySide = buttons_.size() == 2;
  if (sideBySide) {
    buttons_[0]->setFrame(Rect(0, y, kWidth / 2, kButtonHeight));
    buttons_[1]->setFrame(Rect(kWidth / 2, y, kWidth / 2, kButtonHeight));
    y += kButtonHeight;
  } else {
    for (auto& b : buttons_) {
      b->setFrame(Rect(0, y, kWidth, kButtonHeight));
      y += kButtonHeight;
    }
  }
  // By now y is the full height of the box: 112 for a button row starting at 68, which puts the
  // top at 184 in a view 480 high.
  box_->setFrame(Rect((bounds().width() - kWidth) / 2, (bounds().height() - y) / 2, kWidth, y));
}

void AlertView::show() {
  KIT_UI_ASSERT_MAIN();
  if (visible_) return;
  auto self = sharedAs<AlertView>();
  if (!self) return;  // an alert must be owned by a shared_ptr (make<AlertView>)
  build();
  visible_ = true;
  shownAlerts().push_back(self);
  // Without a key window the alert still counts as visible and can be answered.
  if (Window* w = Application::shared().keyWindow()) {
    setFrame(w->bounds());
    w->addSubview(self);
  }
  layoutIfNeeded();
}

void AlertView::tapButtonAtIndex(long index) {
  if (!visible_) return;
  auto keep = sharedAs<AlertView>();
  if (auto* d = delegate.get()) d->clickedButtonAtIndex(this, index);
  dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(long index, bool) {
  if (!visible_) return;
  auto keep = sharedAs<AlertView>();
  if (auto* d = delegate.get()) d->willDismissWithButtonIndex(this, index);
  // Cleared between the two reports: isVisible is true in willDismiss and false in didDismiss.
  // keep holds the alert until the last report, since the list may own it alone.
  visible_ = false;
  removeFromSuperview();
  auto& list = shownAlerts();
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  if (auto* d = delegate.get()) d->didDismissWithButtonIndex(this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return shownAlerts(); }

void AlertView::dismissAllWithoutReport() {
  // The copy keeps the alerts alive while they are removed, after the shared list is emptied.
  auto list = shownAlerts();
  shownAlerts().clear();
  for (auto& a : list) {
    a->visible_ = false;
    a->removeFromSuperview();
  }
}

std::string AlertView::describeState() const {
  std::string s = " title=\"" + title + "\" message=\"" + message + "\"";
  if (tag) s += " tag=" + std::to_string(tag);
  return s;
}

}  // namespace kit::ui
