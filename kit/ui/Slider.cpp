/*
 * Clamps a slider's value and reports changes a user makes.
 */
#include "kit/ui/Slider.h"

#include <algorithm>

namespace kit::ui {

// The inner max keeps clamp's bounds ordered: minimum 5 with maximum 1 yields 5.
void Slider::setValue(double v, bool) { value_ = std::clamp(v, minimumValue, std::max(minimumValue, maximumValue)); }

void Slider::userSetValue(double v) {
  if (!enabled()) return;
  double before = value_;
  setValue(v);
  if (value_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

std::string Slider::describeState() const { return " value=" + std::to_string(value_) + Control::describeState(); }

}  // namespace kit::ui
