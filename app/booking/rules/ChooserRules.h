#pragma once
// Rules of the booking's choosers and of the arrangement: how each screen sets
// up its number stepper (bounds, lock), the device maxima of the classroom
// arrangement, the week-day chooser's working list, the one-day rule of the
// arrangement, the remark's length limit and the decoding of indexes carried
// in view tags. Pure functions and plain values; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/booking/rules/CalendarCommon.h"
#include "kit/foundation/Dates.h"

namespace app {

// How a screen sets up its number stepper.
struct StepperSettings {
  // A maximum no count reaches: a device without a server maximum is unbounded.
  static inline const std::string kUnbounded = "2147483647";

  std::string minimum = "0";
  std::string maximum;
  std::string value;
  bool locked = false;

  // The booking form's room count: 1 up to the rooms of the type; locked at one
  // room, and at 1 when the server gave no rooms (or no reply).
  static StepperSettings roomCount(std::optional<long> maxRoomNumber, long roomNumber);
  // The device chooser: 0 up to the stock, locked without stock.
  static StepperSettings deviceChoice(const std::string& stock, long number);
  // The arrangement: up to the device's maximum (unbounded without one).
  static StepperSettings arrangement(const std::optional<long>& maximum, const std::string& number);
};

// The most of a device the arrangement allows: relation "1" the recommended
// count r times 1.5 (r <= 10), 1.2 (r <= 50) or 1.1, in single precision and
// rounded up; relation "0" r + 3; no maximum otherwise.
std::optional<long> deviceMaximum(const std::string& peopleRelation, const std::string& recommend);

// The week-day chooser's working list.
class WeekChoice {
 public:
  // canChoose: the week-day indexes of the range; current: the opener's list, if any.
  WeekChoice(std::vector<std::string> canChoose, const std::optional<RepeatWeek>& current);

  const RepeatWeek& working() const { return working_; }
  bool everyDay() const { return everyDay_; }
  bool canTap(size_t day) const;
  bool canTapEveryDay() const { return !canChoose_.empty(); }
  int number() const { return number_; }

  void tapEveryDay();
  void tapDay(size_t day);
  // Whether "保存" may hand the list back (at least one day chosen).
  bool canSave() const { return number_ > 0; }

 private:
  void count();
  std::vector<std::string> canChoose_;
  RepeatWeek working_{};
  int number_ = 0;
  bool everyDay_ = false;
};

// The arrangement of a booking may be set until its last day begins: true when
// 00:00 of the "yyyy-MM-dd" day lies after now (a text that is no date: false).
bool arrangementAllowed(const std::string& endDate, kit::WallTime now, const kit::TimeZone& zone);

// The remark's limit in UTF-16 units; a longer text is cut without splitting a character.
constexpr size_t kRemarkLimit = 100;
std::string cutRemark(const std::string& text);

// The index a view tag carries (tag - base), or nothing outside 0..count-1.
std::optional<size_t> indexFromTag(long tag, long base, size_t count);

}  // namespace app
