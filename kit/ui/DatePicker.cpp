#include "kit/ui/DatePicker.h"

#include "kit/foundation/Clock.h"

namespace kit::ui {

DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(Clock::wallClockNow()) {}

DatePicker::Date DatePicker::clamp(Date d) const {
  if (minimumDate && d < *minimumDate) d = *minimumDate;
  if (maximumDate && d > *maximumDate) d = *maximumDate;
  return d;
}

void DatePicker::setDate(Date d, bool) { date_ = clamp(d); }

void DatePicker::userSetDate(Date d) {
  if (!enabled()) return;
  date_ = clamp(d);
  sendActionsForControlEvents(ControlEvent::ValueChanged);
}

}  // namespace kit::ui
