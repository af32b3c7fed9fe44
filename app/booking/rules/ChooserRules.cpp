/*
 * Sets up number steppers, keeps the week-day chooser's list consistent and answers small
 * questions about dates, remarks and tags. The stepper functions turn counts into the text bounds
 * a stepper takes. WeekChoice starts from the opener's list or from all allowed days, and recounts
 * after every accepted tap, so that number, canSave and the every-day flag follow the list.
 */
#include "app/booking/rules/ChooserRules.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/Utf16.h"

namespace app {

// ---- Steppers

StepperSettings StepperSettings::roomCount(std::optional<long> maxRoomNumber, long roomNumber) {
  StepperSettings s;
  s.minimum = "1";
  // The value is passed on as given, even when it exceeds the maximum.
  s.value = std::to_string(roomNumber);
  // Without a server maximum, or with none above the minimum, one room is all.
  const long maximum = std::max(1L, maxRoomNumber.value_or(1));
  s.maximum = std::to_string(maximum);
  s.locked = maximum == 1;
  return s;
}

StepperSettings StepperSettings::deviceChoice(const std::string& stock, long number) {
  StepperSettings s;
  s.minimum = "0";
  s.value = std::to_string(number);
  s.maximum = stock;
  s.locked = intValue(stock) == 0;
  return s;
}

StepperSettings StepperSettings::arrangement(const std::optional<long>& maximum, const std::string& number) {
  StepperSettings s;
  s.minimum = "0";
  s.value = number;
  s.maximum = maximum ? std::to_string(*maximum) : kUnbounded;
  return s;
}

std::optional<long> deviceMaximum(const std::string& peopleRelation, const std::string& recommend) {
  const long r = intValue(recommend);
  if (peopleRelation == "1") {
    // The factor drops at each step, so the result can too: 10 gives 15, but 11 gives 13.2,
    // rounded up to 14.
    const double factor = r >= 51 ? 1.1 : (r >= 11 ? 1.2 : 1.5);
    // The product is taken in single precision before rounding up: 90 x 1.1 is 99, not 100.
    const float product = static_cast<float>(static_cast<double>(r) * factor);
    return static_cast<long>(std::ceil(product));
  }
  if (peopleRelation == "0") return r + 3;
  return std::nullopt;
}

// ---- Week days

WeekChoice::WeekChoice(std::vector<std::string> canChoose, const std::optional<RepeatWeek>& current)
    : canChoose_(std::move(canChoose)) {
  const bool isSelected = current.has_value();
  if (isSelected) working_ = *current;
  for (size_t i = 0; i < working_.size(); ++i)
    if (!isSelected && canTap(i)) working_[i] = 1;
  count();
  // Compares counts, not days, so canChoose must hold distinct indexes from 0 to 6.
  everyDay_ = !canChoose_.empty() && (!isSelected || number_ == static_cast<int>(canChoose_.size()));
}

bool WeekChoice::canTap(size_t day) const {
  return day < working_.size() &&
         std::find(canChoose_.begin(), canChoose_.end(), std::to_string(day)) != canChoose_.end();
}

void WeekChoice::count() { number_ = static_cast<int>(std::count(working_.begin(), working_.end(), 1)); }

void WeekChoice::tapEveryDay() {
  if (!canTapEveryDay()) return;
  if (everyDay_) {
    everyDay_ = false;
    // Clears the whole list, including days from the opener's list that cannot be tapped.
    working_.fill(0);
  } else {
    everyDay_ = true;
    for (size_t i = 0; i < working_.size(); ++i)
      if (canTap(i)) working_[i] = 1;
  }
  count();
}

void WeekChoice::tapDay(size_t day) {
  if (!canTap(day)) return;
  working_[day] = working_[day] == 1 ? 0 : 1;
  count();
  everyDay_ = number_ == static_cast<int>(canChoose_.size());
}

// ---- Arrangement, remark, tags

bool arrangementAllowed(const std::string& endDate, kit::WallTime now, const kit::TimeZone& zone) {
  auto start = CalendarCommon::dateOfDayString(endDate, zone);
  return start && *start > now;
}

std::string cutRemark(const std::string& text) {
  if (kit::utf16::length(text) <= kRemarkLimit) return text;
  return kit::utf16::prefix(text, kRemarkLimit);
}

std::optional<size_t> indexFromTag(long tag, long base, size_t count) {
  // The sign is checked before the cast, as a negative index would become a huge size_t. With base
  // 100 and count 5, tag 104 gives 4 and 105 gives nothing.
  const long index = tag - base;
  if (index < 0 || static_cast<size_t>(index) >= count) return std::nullopt;
  return static_cast<size_t>(index);
}

}  // namespace app
