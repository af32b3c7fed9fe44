/*
 * Does the calendar arithmetic of a booking and builds the hour and minute lists for choosing its
 * times. Dates are turned into civil year, month and day in the caller's zone and then into a day
 * number; counting, stepping and week days work on that number, so a clock change does not disturb
 * them. getAllDay is the base of both the day list and the week-day list, while compact times are
 * cut by getStartTimeOrEndTime and compared as numbers. No state is kept between calls.
 */
#include "app/booking/rules/CalendarCommon.h"

#include <chrono>
#include <cstdio>

#include "kit/foundation/Value.h"

namespace app {

namespace chr = std::chrono;

namespace {

// The quarter hours a start may take.
const std::vector<std::string> kQuarterHours = {"00", "15", "30", "45"};

std::vector<std::string> hourRange(long from, long to) {
  std::vector<std::string> out;
  for (long h = from; h <= to; ++h) out.push_back(std::to_string(h));
  return out;
}

kit::DateComponents civilOf(int64_t dayNumber) {
  const chr::year_month_day ymd{chr::sys_days{chr::days{dayNumber}}};
  kit::DateComponents c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  return c;
}

std::string dayStringOf(int year, int month, int day) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  return buffer;
}

// year, month and day of a "yyyy-MM-dd" text.
std::optional<kit::DateComponents> parseDayString(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Requiring digits at these positions rules out signs and blanks and keeps std::stoi below from
  // throwing.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  kit::DateComponents c;
  c.year = std::stoi(text.substr(0, 4));
  c.month = std::stoi(text.substr(5, 2));
  c.day = std::stoi(text.substr(8, 2));
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > kit::Dates::daysInMonth(c.year, c.month))
    return std::nullopt;
  return c;
}

}  // namespace

long intValue(const std::string& text) { return static_cast<long>(kit::Value(text).intOr(0)); }

// Counts civil days with no zone involved: 1970-01-02 gives 1. The month must be 1 to 12, since
// chrono leaves the result unspecified otherwise.
int64_t civilDayNumber(int year, int month, int day) {
  const chr::sys_days d = chr::year_month_day(chr::year(year), chr::month(static_cast<unsigned>(month)),
                                              chr::day(static_cast<unsigned>(day)));
  return d.time_since_epoch().count();
}

// ---- Day strings and day keys

std::string CalendarCommon::getDateStr(kit::WallTime date, const kit::TimeZone& zone) {
  const auto c = kit::Dates::components(date, zone);
  return dayStringOf(c.year, c.month, c.day);
}

kit::WallTime CalendarCommon::getLocalFormatDateForm(kit::WallTime date, const kit::TimeZone& zone) {
  return kit::Dates::startOfDay(date, zone);
}

int64_t CalendarCommon::getTimeStamp(kit::WallTime date, const kit::TimeZone& zone) {
  const auto c = kit::Dates::components(date, zone);
  // The local date is numbered as if it were UTC, so keys are exact multiples of 86,400 and
  // calcDaysFromBegin divides without remainder even across a 23-hour day.
  return civilDayNumber(c.year, c.month, c.day) * kSecondsPerDay;
}

std::optional<int64_t> CalendarCommon::dayKeyOf(const std::string& dayString) {
  auto c = parseDayString(dayString);
  if (!c) return std::nullopt;
  // Same formula as getTimeStamp, so a day string and a date on that day give equal keys.
  return civilDayNumber(c->year, c->month, c->day) * kSecondsPerDay;
}

std::optional<kit::WallTime> CalendarCommon::dateOfDayString(const std::string& dayString,
                                                             const kit::TimeZone& zone) {
  auto c = parseDayString(dayString);
  if (!c) return std::nullopt;
  return kit::Dates::fromComponents(*c, zone);
}

kit::WallTime CalendarCommon::addDays(kit::WallTime date, int64_t days, const kit::TimeZone& zone) {
  const auto c = kit::Dates::components(date, zone);
  // Stepping the day number lets months and years roll over: 31 January plus 1 is 1 February.
  // civilOf sets the date fields alone, so the time of day is put back afterwards.
  kit::DateComponents moved = civilOf(civilDayNumber(c.year, c.month, c.day) + days);
  moved.hour = c.hour;
  moved.minute = c.minute;
  moved.second = c.second;
  moved.millisecond = c.millisecond;
  // Outside the years a date can hold the step falls back on whole 24-hour days.
  return kit::Dates::fromComponents(moved, zone).value_or(date + chr::seconds(days * kSecondsPerDay));
}

// ---- Day counts and lists

int64_t CalendarCommon::calcDaysFromBegin(kit::WallTime begin, kit::WallTime end, const kit::TimeZone& zone) {
  return (getTimeStamp(end, zone) - getTimeStamp(begin, zone)) / kSecondsPerDay;
}

std::vector<kit::WallTime> CalendarCommon::getAllDay(kit::WallTime begin, kit::WallTime end,
                                                     const kit::TimeZone& zone) {
  const int64_t n = calcDaysFromBegin(begin, end, zone);
  std::vector<kit::WallTime> out{begin};
  // k stops before n because end is added by itself: the 1st to the 4th gives n = 3, steps 1 and
  // 2, four dates in all. With n at 0 or below, begin and end alone remain.
  for (int64_t k = 1; k < n; ++k) out.push_back(chr::floor<chr::seconds>(addDays(begin, k, zone)));
  out.push_back(end);
  return out;
}

std::vector<std::string> CalendarCommon::getAllSeleectedCell(kit::WallTime begin, kit::WallTime end,
                                                             const kit::TimeZone& zone) {
  std::vector<std::string> days;
  for (auto date : getAllDay(begin, end, zone)) days.push_back(getDateStr(date, zone));
  return arrayWithMemberIsOnly(days);
}

// ---- Week days

std::string CalendarCommon::weekdayStringFromDate(kit::WallTime date, const kit::TimeZone& zone) {
  // The week day of the civil date the day string names: read in another zone
  // (Shanghai's, say) a day picked after 16:00 UTC would count as the next.
  const auto c = kit::Dates::components(date, zone);
  return std::to_string(weekdayIndexOfCivilDate(c.year, c.month, c.day));
}

int CalendarCommon::weekdayIndexOfCivilDate(int year, int month, int day) {
  const chr::weekday w{chr::sys_days{chr::days{civilDayNumber(year, month, day)}}};
  // chrono encodes Sunday as 0; adding 6 modulo 7 moves Monday from 1 to 0 and Sunday from 0 to 6.
  return static_cast<int>((w.c_encoding() + 6) % 7);
}

std::vector<std::string> CalendarCommon::getWeekArr(kit::WallTime begin, kit::WallTime end,
                                                    const kit::TimeZone& zone) {
  std::vector<std::string> out;
  for (auto date : getAllDay(begin, end, zone)) out.push_back(weekdayStringFromDate(date, zone));
  return arrayWithMemberIsOnly(out);
}

std::vector<std::string> CalendarCommon::getCanClickCellInSingleVC(const std::vector<std::string>& days,
                                                                   const std::optional<RepeatWeek>& repeatWeek) {
  // Without a list the days go back as given, with no check of their form.
  if (!repeatWeek) return days;
  std::vector<std::string> out;
  for (const auto& day : days) {
    // The week day of the civil date itself: a midnight taken in one zone and
    // read in another could fall on the day before.
    auto c = parseDayString(day);
    if (!c) continue;
    const int w = weekdayIndexOfCivilDate(c->year, c->month, c->day);
    if ((*repeatWeek)[static_cast<size_t>(w)] == 1) out.push_back(dayStringOf(c->year, c->month, c->day));
  }
  return out;
}

// ---- The adjustment window

std::optional<kit::WallTime> CalendarCommon::getOffsetDate(int kind, kit::WallTime date, kit::WallTime now,
                                                           const kit::TimeZone& zone) {
  constexpr int64_t kWindowDays = 7;
  constexpr int64_t kNearDays = 6;
  switch (kind) {
    case 1:
      // A date already past gives a negative count and so returns now as well. With now on the
      // 10th, the 15th is 5 days off and gives now, while the 20th gives the 13th.
      if (calcDaysFromBegin(now, date, zone) < kNearDays) return now;
      return chr::floor<chr::seconds>(addDays(date, -kWindowDays, zone));
    case 2: return chr::floor<chr::seconds>(addDays(date, kWindowDays, zone));
    default: return std::nullopt;
  }
}

// ---- Compact times and the time chooser's lists

std::string CalendarCommon::getStartTimeOrEndTime(const std::string& time, const std::string& type) {
  // Length decides where the hour ends: 830 splits into 8 and 30, 0830 into 08 and 30.
  const bool longForm = time.size() >= 4;
  if (type == "hour") return time.substr(0, longForm ? 2 : 1);
  const size_t from = longForm ? 2 : 1;
  // The test is needed because substr throws when its start lies beyond the end, as it would for
  // an empty text.
  return from < time.size() ? time.substr(from, 2) : std::string();
}

std::vector<std::string> CalendarCommon::getStartHourArr(const std::string& firstHour,
                                                         const std::string& closingHour) {
  const long first = intValue(firstHour);
  // First hour 9 with closing hour 22 gives 9 to 21. The max keeps the first hour in the list even
  // when closing is no later.
  return hourRange(first, std::max(first, intValue(closingHour) - 1));
}

std::vector<std::string> CalendarCommon::getStartMinuteArr(const std::string& startHour, const std::string& roomTime,
                                                           const std::string& endHour,
                                                           const std::string& roomEndTime) {
  const long h = intValue(startHour);
  const long openingHour = intValue(getStartTimeOrEndTime(roomTime, "hour"));
  const std::string openingMinute = getStartTimeOrEndTime(roomTime, "minute");
  const long closingHour = intValue(endHour);
  const long closingMinute = intValue(getStartTimeOrEndTime(roomEndTime, "minute"));
  // A start in the last hour before closing must end by the closing minute.
  auto upToClosing = [&](std::vector<std::string> minutes) {
    if (h != closingHour - 1) return minutes;
    // Filters a by-value copy, so kQuarterHours stays whole. Closing at 22:30 leaves 00, 15 and 30
    // for hour 21.
    std::erase_if(minutes, [&](const std::string& m) { return intValue(m) > closingMinute; });
    return minutes;
  };
  // With opening 08:30 and closing 22:00, hour 12 offers all four quarters, hour 8 offers 30 and
  // 45, hour 21 only 00, and hour 22 nothing.
  if (h > openingHour && h < closingHour - 1) return kQuarterHours;
  // Tested before the last-hour case, so an opening hour that is also the last one gets both
  // limits: 09:30 to 10:30 leaves only 30.
  if (h == openingHour) {
    switch (intValue(openingMinute)) {
      case 0: return upToClosing(kQuarterHours);
      case 15: return upToClosing({"15", "30", "45"});
      case 30: return upToClosing({"30", "45"});
      default: return upToClosing({openingMinute});
    }
  }
  if (closingHour == h + 1) return upToClosing(kQuarterHours);
  return {};
}

std::vector<std::string> CalendarCommon::getEndHourArr(const std::string& startHour, const std::string& roomEndTime,
                                                       const std::string& startMinute, const std::string& endHour) {
  const long h = intValue(startHour);
  const long m = intValue(startMinute);
  const long closingMinute = intValue(getStartTimeOrEndTime(roomEndTime, "minute"));
  const long closingHour = intValue(endHour);
  // The end keeps the start's minute, so a start on the full hour can run up to the closing hour
  // itself: 9 with closing hour 22 gives 10 to 22.
  if (m == 0) return hourRange(h + 1, closingHour);
  if (closingHour == h + 2) return {std::to_string(h + 1)};
  // The closing hour fits while the start's minute is not past the closing minute: with closing at
  // 22:30, a 9:15 start may end at 22:15, but a 9:45 start at 21:45 at the latest.
  if (closingMinute != 0 && m <= closingMinute) return hourRange(h + 1, closingHour);
  return hourRange(h + 1, closingHour - 1);
}

std::vector<std::string> CalendarCommon::getEndMinuteArr(const std::string& startMinute) { return {startMinute}; }

// ---- Lists

std::vector<std::string> CalendarCommon::arrayWithMemberIsOnly(const std::vector<std::string>& list) {
  // Order of first appearance is kept, so days listed by date stay in date order.
  std::vector<std::string> out;
  for (const auto& item : list)
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
  return out;
}

std::vector<std::string>& CalendarCommon::returnNewArr(std::vector<std::string>& list) {
  // Compared as numbers, since as text 10 would come before 9; equal values such as 8 and 08 keep
  // their order.
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return intValue(a) < intValue(b); });
  return list;
}

size_t CalendarCommon::getMyObjectIndexIn(const std::vector<std::string>& list, const std::string& object) {
  auto it = std::find(list.begin(), list.end(), object);
  // A result of 0 means either first place or not found, even for an empty list, so check before
  // indexing with it.
  return it == list.end() ? 0 : static_cast<size_t>(it - list.begin());
}

// ---- The half-hour rule

bool VTCommonTools::checkTimeOfHalfHourByHour(const std::string& hour, const std::string& minute,
                                              kit::WallTime now, const kit::TimeZone& zone) {
  // Neither text carries a date: the caller must already know that the start is today, or an early
  // hour tomorrow would read as past.
  const auto c = kit::Dates::components(now, zone);
  const long hours = intValue(hour) - c.hour;
  const long minutes = intValue(minute) - c.minute;
  // By the hour first: a start in an hour already past is always too soon.
  if (hours > 1) return false;
  if (hours == 0 && minutes > kLeadMinutes) return false;
  // Adding 60 undoes the hour step: at 14:40 a start at 15:10 gives -30 + 60 = 30 and is too soon,
  // while 15:11 gives 31 and passes.
  if (hours == 1 && minutes + 60 > kLeadMinutes) return false;
  return true;
}

}  // namespace app
