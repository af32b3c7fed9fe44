#pragma once
// Slider: a value between a minimum and a maximum. A user's drag
// (userSetValue) clamps and sends ValueChanged; setting it from code clamps and
// sends nothing. Main thread only.
#include "kit/ui/Control.h"
#include "kit/ui/Image.h"

namespace kit::ui {

class Slider : public Control {
 public:
  using Control::Control;

  double value() const { return value_; }
  void setValue(double v, bool animated = false);
  double minimumValue = 0;
  double maximumValue = 1;
  bool continuous = true;
  Color minimumTrackTintColor = Color::rgb(0, 122, 255);
  Color maximumTrackTintColor = Color::rgb(183, 183, 183);
  std::shared_ptr<Image> thumbImage;

  // What dragging the thumb to v does.
  void userSetValue(double v);
  std::string describeState() const override;

 private:
  double value_ = 0;
};

}  // namespace kit::ui
