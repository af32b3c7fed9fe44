#pragma once
// DatePicker: a date, time or both, kept between optional limits. A user's
// choice (userSetDate) clamps it and sends ValueChanged; setting it from code
// clamps and sends nothing. Dates are wall-clock time points. Main thread only.
#include <chrono>
#include <optional>
#include <string>

#include "kit/ui/Control.h"

namespace kit::ui {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
 public:
  using Date = std::chrono::system_clock::time_point;

  explicit DatePicker(const Rect& frame = Rect(0, 0, 320, 216));

  DatePickerMode datePickerMode = DatePickerMode::DateAndTime;
  std::string locale = "zh_CN";
  int minuteInterval = 1;
  std::optional<Date> minimumDate;
  std::optional<Date> maximumDate;
  double countDownDuration = 0;  // seconds, in CountDownTimer mode

  Date date() const { return date_; }
  void setDate(Date d, bool animated = false);
  // What spinning the wheels to d does.
  void userSetDate(Date d);

 private:
  Date clamp(Date d) const;
  Date date_;
};

}  // namespace kit::ui
