#pragma once
// Switch: an on/off control; a tap flips it and sends ValueChanged. Setting it
// from code sends nothing. Main thread only.
#include "kit/ui/Control.h"

namespace kit::ui {

class Switch : public Control {
 public:
  static constexpr Size kSize{51, 31};
  explicit Switch(const Rect& frame = Rect());

  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false) { on_ = on; }
  Color onTintColor = Color::rgb(76, 217, 100);
  Color thumbTintColor = Color::whiteColor();

  void touchesEnded(const Touch& touch) override;
  std::string describeState() const override { return on_ ? " on" : " off"; }

 private:
  bool on_ = false;
};

}  // namespace kit::ui
