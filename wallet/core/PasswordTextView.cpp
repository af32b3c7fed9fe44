/*
 * Shows a typed password as a row of secure boxes. A hidden field receives the keystrokes, and
 * textChange() copies its text, one character a box, into boxes that take no input themselves.
 * password_ holds the last accepted text, which is also what an overfilling change is rolled back
 * to, so field, boxes and password_ have to change together. setElementCount() builds the boxes
 * and layoutSubviews() places them.
 */
#include "wallet/core/PasswordTextView.h"

#include "kit/foundation/Utf16.h"
#include "kit/ui/ImageView.h"

namespace wallet {

using namespace kit::ui;

PasswordTextView::PasswordTextView(const Rect& frame) : View(frame) {
  textField_ = make<TextField>(bounds());
  textField_->hidden = true;
  textField_->keyboardType = KeyboardType::NumberPad;
  textField_->addTarget(this, &PasswordTextView::textChange, ControlEvent::EditingChanged);
  addSubview(textField_);
  passwordTextViewW_ = static_cast<long>(frame.width());
}

void PasswordTextView::setElementCount(size_t count) {
  elementCount_ = count;
  if (count == 0) return;
  // Whole-point division, which is why a count of 0 has returned already: width 320 with 6 boxes
  // gives 53, so the separators stand at 53, 106 and so on to 265.
  const long step = passwordTextViewW_ / static_cast<long>(count);
  for (size_t i = 0; i < count; ++i) {
    auto box = make<TextField>();
    box->setEnabled(false);
    box->textAlignment = TextAlignment::Center;
    box->secureTextEntry = true;
    box->font = kit::ui::Font::boldSystemFontOfSize(kDotFontSize);
    box->textColor = Color::blackColor();
    box->userInteractionEnabled = false;
    box->borderColor = elementColor_;
    insertSubviewBelow(box, textField_.get());
    dataSource_.push_back(box);
    if (i + 1 < count) {
      auto separator = make<ImageView>(
          Rect(static_cast<double>(step * static_cast<long>(i + 1)), 0, kSeparatorWidth, textField_->frame().height()));
      separator->backgroundColor = Color::blackColor();
      addSubview(separator);
    }
  }
  setNeedsLayout();
}

void PasswordTextView::setElementColor(const Color& color) {
  elementColor_ = color;
  for (auto& box : dataSource_) box->borderColor = color;
}

void PasswordTextView::setElementMargin(size_t margin) {
  elementMargin_ = margin;
  setNeedsLayout();
}

void PasswordTextView::layoutSubviews() {
  if (elementCount_ == 0) return;
  const double n = static_cast<double>(elementCount_);
  const double m = static_cast<double>(elementMargin_);
  // The n boxes share what the n - 1 margins leave: width 320, 6 boxes, margin 4 gives (320 - 20)
  // / 6 = 50, and the last box runs from 270 to 320.
  const double w = (bounds().width() - (n - 1) * m) / n;
  for (size_t i = 0; i < dataSource_.size(); ++i)
    dataSource_[i]->setFrame(Rect(static_cast<double>(i) * (w + m), 0, w, bounds().height()));
}

void PasswordTextView::touchesBegan(const Touch&) { textField_->becomeFirstResponder(); }

void PasswordTextView::clearText() {
  textField_->setText("");
  for (auto& box : dataSource_) box->setText("");
  // The digits of a pay password are not kept past their use.
  password_.assign(password_.size(), '\0');
  password_.clear();
}

void PasswordTextView::editAgain() {
  clearText();
  textField_->becomeFirstResponder();
}

void PasswordTextView::textChange() {
  const std::string text = textField_->text();
  const size_t length = kit::utf16::length(text);
  if (length > elementCount_) {
    textField_->setText(password_);
    return;
  }
  password_ = text;
  // Boxes past the typed length are emptied, so deleting a digit also clears its box.
  for (size_t i = 0; i < dataSource_.size(); ++i)
    dataSource_[i]->setText(i < length ? kit::utf16::substring(text, {i, 1}) : std::string());
  // The keyboard goes before the delegate is told, so that a delegate calling editAgain() gets it
  // back and keeps it.
  if (length == elementCount_) textField_->resignFirstResponder();
  if (auto* d = delegate.get()) {
    auto life = delegate.lockLife();
    d->sendPassWord(text, tag);
  }
}

}  // namespace wallet
