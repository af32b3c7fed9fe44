#pragma once
// NumberStepper: a minus button, a number field and a plus button in a white
// outlined box, counting between a minimum and a maximum given as texts.
//
// Plus steps up to the maximum and reports the value every time (also at the
// maximum); minus steps down and reports nothing at the minimum; an empty field
// first takes the minimum. Holding a button repeats its step every
// kRepeatInterval on the clock. Typing past the maximum shows the owner's
// out-of-range alert (the edit stays); ending the edit puts the value within
// the bounds and reports it. A minimum never set is "0"; a maximum never set
// counts as 0 and is written as the empty text. Locked, it shows its value in
// grey and takes no input. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"

namespace kit::ui {

class NumberStepper : public View, public TextFieldDelegate {
 public:
  static constexpr double kRepeatInterval = 0.2;

  explicit NumberStepper(const Rect& frame = Rect());
  ~NumberStepper() override;

  std::string minimum = "0";
  std::optional<std::string> maximum;
  // The value shown (an empty text shows as "0").
  void setValue(const std::string& value);
  std::string value() const { return field_->text(); }
  bool locked() const { return locked_; }
  void setLocked(bool locked);

  // Receives the field's text whenever a value is reported.
  std::function<void(const std::string&)> valueChanged;
  // Receives the field's tag whenever editing of the field begins.
  std::function<void(long tag)> fieldBeganEditing;

  // The out-of-range alert the owner chooses (no alert while the title and
  // message are empty).
  std::string outOfRangeTitle;
  std::string outOfRangeMessage;
  std::string outOfRangeButton;

  // Pictures of the buttons, normal and as shown at a bound.
  std::string minusImage = "stepper_minus";
  std::string minusDisabledImage = "stepper_minus_disabled";
  std::string plusImage = "stepper_plus";
  std::string plusDisabledImage = "stepper_plus_disabled";
  Color numberColor = Color::rgb(30, 180, 130);
  Color lockedColor = Color::rgb(194, 194, 194);

  const std::shared_ptr<Button>& minusButton() const { return minus_; }
  const std::shared_ptr<Button>& plusButton() const { return plus_; }
  const std::shared_ptr<TextField>& textField() const { return field_; }

  // One step, as one tap of the button.
  void plusStep();
  void minusStep();

  // Field delegate
  void textFieldDidBeginEditing(TextField* field) override;
  void textFieldDidEndEditing(TextField* field) override;

  void layoutSubviews() override;

 private:
  void holdStarted(bool plus);
  void holdEnded();
  void fieldEdited();
  void report(const std::string& text);
  void updateButtons();
  long maxValue() const;
  long minValue() const;

  std::shared_ptr<Button> minus_;
  std::shared_ptr<Button> plus_;
  std::shared_ptr<TextField> field_;
  std::shared_ptr<Timer> repeat_;
  bool locked_ = false;
};

}  // namespace kit::ui
