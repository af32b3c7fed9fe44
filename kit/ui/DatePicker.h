#pragma once
// DatePicker: a date, time or both, kept between optional limits, chosen on
// wheels as on the phone. A user's choice (turning a wheel, or userSetDate)
// clamps it and sends ValueChanged; setting it from code clamps and sends
// nothing; either way the wheels turn to the date.
//
// The wheels are a PickerView filling the control, in the device's time zone,
// by mode: Date: year, month, day; Time: hour, minute (minuteInterval apart);
// DateAndTime: the day ("今天", "12月15日 周二", or with its year outside the
// current one), hour, minute; CountDownTimer: hours and minutes of
// countDownDuration. The day wheel runs kDaysEachWay days either side of the
// date it was built around (within the limits when they are set) and is built
// again around a date set outside it. Dates are wall-clock time points. The
// control owns its wheels and the data source behind them. Main thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Control.h"
#include "kit/ui/PickerView.h"

namespace kit::ui {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
 public:
  using Date = std::chrono::system_clock::time_point;
  static constexpr long kDaysEachWay = 3650;
  static constexpr int kYearsEachWay = 100;
  static constexpr double kRowFontSize = 17;

  explicit DatePicker(const Rect& frame = Rect(0, 0, 320, 216));
  ~DatePicker() override;

  DatePickerMode datePickerMode() const { return mode_; }
  void setDatePickerMode(DatePickerMode mode);
  std::string locale = "zh_CN";
  int minuteInterval = 1;
  std::optional<Date> minimumDate;
  std::optional<Date> maximumDate;
  double countDownDuration = 0;  // seconds, in CountDownTimer mode

  Date date() const { return date_; }
  void setDate(Date d, bool animated = false);
  // What spinning the wheels to d does.
  void userSetDate(Date d);

  // The wheels (tests and the input router turn them).
  const std::shared_ptr<PickerView>& pickerView() const { return wheels_; }

  void layoutSubviews() override;
  std::string describeState() const override;

 private:
  class Columns;
  Date clamp(Date d) const;
  // Turns the wheels to the date (and builds the day wheel around it when
  // it left the wheel's days).
  void showDate();
  // The date the wheels show now (a wheel the user turned).
  void wheelTurned();

  Date date_;
  DatePickerMode mode_ = DatePickerMode::DateAndTime;
  std::shared_ptr<PickerView> wheels_;
  std::unique_ptr<Columns> columns_;  // the wheels' data source and delegate
};

}  // namespace kit::ui
