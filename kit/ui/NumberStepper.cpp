/*
 * Lets a number be typed or stepped with two buttons, keeping the field's text as the only copy of
 * the value. Steps and the end of editing write the text, refresh the button images and pass it to
 * valueChanged. Pressing a button steps once immediately and starts a repeating timer, which
 * release or cancel stops. Typing is not limited as it happens; the limits are applied when
 * editing ends.
 */
#include "kit/ui/NumberStepper.h"

#include <chrono>
#include <cstdlib>

#include "kit/ui/AlertView.h"
#include "kit/ui/MainThread.h"

namespace kit::ui {

namespace {
// The integer value of a text as the field reads it ("" and junk read as 0).
long readInt(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }
constexpr double kBorderGrey = 194 / 255.0;
constexpr double kCornerRadius = 2;
}  // namespace

NumberStepper::NumberStepper(const Rect& frame) : View(frame) {
  backgroundColor = Color::whiteColor();
  borderWidth = 1;
  borderColor = Color::white(kBorderGrey);
  cornerRadius = kCornerRadius;
  minus_ = std::make_shared<Button>();
  plus_ = std::make_shared<Button>();
  field_ = std::make_shared<TextField>();
  field_->keyboardType = KeyboardType::NumberPad;
  field_->textAlignment = TextAlignment::Center;
  field_->textColor = numberColor;
  field_->font = Font::systemFontOfSize(14);
  field_->setText("0");
  field_->delegate = this;  // our own subview: lives no longer than we do
  addSubview(minus_);
  addSubview(field_);
  addSubview(plus_);
  // The buttons and field act through raw `this`: they are our subviews and die with us.
  minus_->addAction([this](Control&) { holdStarted(false); }, ControlEvent::TouchDown);
  plus_->addAction([this](Control&) { holdStarted(true); }, ControlEvent::TouchDown);
  for (auto& b : {minus_, plus_})
    b->addAction([this](Control&) { holdEnded(); },
                 ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside | ControlEvent::TouchCancel);
  field_->addAction([this](Control&) { fieldEdited(); }, ControlEvent::EditingChanged);
  updateButtons();
}

NumberStepper::~NumberStepper() {
  if (repeat_) repeat_->invalidate();
}

long NumberStepper::maxValue() const { return maximum ? readInt(*maximum) : 0; }
long NumberStepper::minValue() const { return readInt(minimum); }

// Neither limits the value nor calls valueChanged; an empty string is shown as 0.
void NumberStepper::setValue(const std::string& v) {
  field_->setText(v.empty() ? "0" : v);
  updateButtons();
}

void NumberStepper::setLocked(bool l) {
  locked_ = l;
  field_->textColor = l ? lockedColor : numberColor;
  field_->setEnabled(!l);
  field_->userInteractionEnabled = !l;
  minus_->userInteractionEnabled = !l;
  plus_->userInteractionEnabled = !l;
}

void NumberStepper::updateButtons() {
  long v = readInt(field_->text());
  minus_->setImage(Image::imageNamed(v == minValue() ? minusDisabledImage : minusImage));
  plus_->setImage(Image::imageNamed(v == maxValue() ? plusDisabledImage : plusImage));
}

void NumberStepper::report(const std::string& text) {
  updateButtons();
  if (valueChanged) valueChanged(text);
}

void NumberStepper::plusStep() {
  // Checked on each step as well as on the press, because a repeat timer may still be running when
  // the stepper is locked.
  if (locked_) return;
  std::string text = field_->text().empty() ? minimum : field_->text();
  long v = readInt(text);
  // With a maximum of 5, 4 becomes 5, and a further step writes the maximum's own text and reports
  // again. An empty field counts from the minimum, so with minimum 1 it goes to 2.
  text = v < maxValue() ? std::to_string(v + 1) : maximum.value_or("");
  field_->setText(text);
  report(text);
}

void NumberStepper::minusStep() {
  if (locked_) return;
  std::string text = field_->text().empty() ? minimum : field_->text();
  long v = readInt(text);
  // Unlike plusStep, a step at the limit reports nothing; it only writes the text back, which
  // fills an empty field with the minimum.
  if (v > minValue()) {
    text = std::to_string(v - 1);
    field_->setText(text);
    report(text);
  } else {
    field_->setText(text);
    updateButtons();
  }
}

void NumberStepper::holdStarted(bool plus) {
  KIT_UI_ASSERT_MAIN();
  if (locked_) return;
  // Editing is ended before the step reads the field.
  field_->resignFirstResponder();
  if (plus)
    plusStep();
  else
    minusStep();
  // Pressing one button while the other is held replaces the timer, so only one direction repeats.
  if (repeat_) repeat_->invalidate();
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  // Seconds to whole milliseconds, the fraction dropped: 0.25 would give 250.
  auto interval = std::chrono::milliseconds(static_cast<int64_t>(kRepeatInterval * 1000));
  repeat_ = Timer::scheduled(interval, true, [weakSelf, this, plus] {
    // Expired: the stepper is gone (its destructor stopped the timer).
    if (weakSelf.expired()) return;
    if (plus)
      plusStep();
    else
      minusStep();
  });
}

void NumberStepper::holdEnded() {
  if (repeat_) repeat_->invalidate();
  repeat_.reset();
}

// Only warns, leaving the typed text alone, and stays silent when both title and message are
// empty.
void NumberStepper::fieldEdited() {
  if (readInt(field_->text()) <= maxValue()) return;
  if (outOfRangeTitle.empty() && outOfRangeMessage.empty()) return;
  std::make_shared<AlertView>(outOfRangeTitle, outOfRangeMessage, nullptr, outOfRangeButton)->show();
}

void NumberStepper::textFieldDidBeginEditing(TextField* field) {
  if (fieldBeganEditing) fieldBeganEditing(field->tag);
}

void NumberStepper::textFieldDidEndEditing(TextField*) {
  // Rewriting through the number tidies the text before the limits apply. With limits 1 and 10,
  // "007" becomes "7", "25" becomes "10", and an empty field reads as 0 and becomes "1".
  std::string text = std::to_string(readInt(field_->text()));
  if (readInt(text) >= maxValue()) text = maximum.value_or("");
  if (readInt(text) <= minValue()) text = minimum;
  field_->setText(text);
  report(text);
}

void NumberStepper::layoutSubviews() {
  Rect b = bounds();
  double side = b.height();
  minus_->setFrame(Rect(0, 0, side, side));
  plus_->setFrame(Rect(b.width() - side, 0, side, side));
  // The field gets what two square buttons leave: at 100 by 30 it is 40 wide from x 30. At width
  // 50 the remainder would be -10, so it is held at 0.
  field_->setFrame(Rect(side, 0, std::max(0.0, b.width() - 2 * side), side));
}

}  // namespace kit::ui
