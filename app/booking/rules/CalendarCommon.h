#pragma once
// CalendarCommon: the booking screens' shared operations on dates, week days
// and times of day, and the half-hour rule of a booking's start.
//
// Value forms: a day string is "yyyy-MM-dd" in the device's zone; a day key is
// the seconds since 1970 of the day's 00:00 UTC (consecutive days differ by
// 86,400); a week-day index is "0" (Monday) to "6" (Sunday); a repeat-week list
// holds 7 flags, Monday first; a compact time is 3 or 4 digits, hour then two
// minute digits (830 and 0830 are 08:30). Every operation takes the zone it
// works in, and `now` where it needs the present: callers pass the device's zone.
// A date that stands for a day is a calendar day, not an instant: its week day
// is that of its day string in the same zone, so a day picked at any time of day
// on a machine in any zone keeps its week day. Steps of whole days are calendar
// days (the time of day is kept), so a day that is 23 or 25 hours long still
// counts as one. Pure functions; any thread.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Dates.h"

namespace app {

// 1 = the booking repeats on that week day (Monday first).
using RepeatWeek = std::array<int, 7>;

// The number a text starts with (leading blanks and a sign allowed), 0 when none.
long intValue(const std::string& text);

// A civil date's place in the calendar: days since 1970-01-01.
int64_t civilDayNumber(int year, int month, int day);

class CalendarCommon {
 public:
  static constexpr int64_t kSecondsPerDay = 86'400;

  // ---- Day strings and day keys
  static std::string getDateStr(kit::WallTime date, const kit::TimeZone& zone);
  // 00:00 of the date's day in the zone.
  static kit::WallTime getLocalFormatDateForm(kit::WallTime date, const kit::TimeZone& zone);
  // The day key of the date's day in the zone.
  static int64_t getTimeStamp(kit::WallTime date, const kit::TimeZone& zone);
  // The day key of a day string; nothing when the text is no such day.
  static std::optional<int64_t> dayKeyOf(const std::string& dayString);
  // 00:00 in the zone of the day a day string names; nothing when it names none.
  static std::optional<kit::WallTime> dateOfDayString(const std::string& dayString, const kit::TimeZone& zone);
  // The date `days` calendar days after (before, when negative), same time of day.
  static kit::WallTime addDays(kit::WallTime date, int64_t days, const kit::TimeZone& zone);

  // ---- Day counts and lists
  // Whole days from begin's day to end's day (negative when end is earlier).
  static int64_t calcDaysFromBegin(kit::WallTime begin, kit::WallTime end, const kit::TimeZone& zone);
  // begin, the days between at begin's time of day, end (a same-day pair gives two dates).
  static std::vector<kit::WallTime> getAllDay(kit::WallTime begin, kit::WallTime end, const kit::TimeZone& zone);
  // The day strings of getAllDay without repeats.
  static std::vector<std::string> getAllSeleectedCell(kit::WallTime begin, kit::WallTime end,
                                                      const kit::TimeZone& zone);

  // ---- Week days
  // The week-day index of the date's day in the zone (that of its day string).
  static std::string weekdayStringFromDate(kit::WallTime date, const kit::TimeZone& zone);
  // The week-day index of a civil date.
  static int weekdayIndexOfCivilDate(int year, int month, int day);
  // The distinct week-day indexes of the days of getAllDay, first appearance first.
  static std::vector<std::string> getWeekArr(kit::WallTime begin, kit::WallTime end, const kit::TimeZone& zone);
  // The day strings whose civil date falls on a week day marked 1; all of them
  // without a list. Texts that name no day are left out.
  static std::vector<std::string> getCanClickCellInSingleVC(const std::vector<std::string>& days,
                                                            const std::optional<RepeatWeek>& repeatWeek);

  // ---- The adjustment window
  // kind 1: now when the date is fewer than 6 days ahead, else the date 7 days
  // earlier; kind 2: the date 7 days later; any other kind: nothing.
  static std::optional<kit::WallTime> getOffsetDate(int kind, kit::WallTime date, kit::WallTime now,
                                                    const kit::TimeZone& zone);

  // ---- Compact times and the time chooser's lists
  // type "hour": the hour part; any other type: the minute part.
  static std::string getStartTimeOrEndTime(const std::string& time, const std::string& type);
  // firstHour, firstHour + 1, ... closingHour - 1 (always holds firstHour).
  static std::vector<std::string> getStartHourArr(const std::string& firstHour, const std::string& closingHour);
  // The start minutes an hour offers between the opening time and the closing
  // time; in the last hour before closing only those up to the closing minute.
  static std::vector<std::string> getStartMinuteArr(const std::string& startHour, const std::string& roomTime,
                                                    const std::string& endHour, const std::string& roomEndTime);
  // The end hours a start offers (an end lies whole hours after its start and
  // not after closing).
  static std::vector<std::string> getEndHourArr(const std::string& startHour, const std::string& roomEndTime,
                                                const std::string& startMinute, const std::string& endHour);
  static std::vector<std::string> getEndMinuteArr(const std::string& startMinute);

  // ---- Lists
  static std::vector<std::string> arrayWithMemberIsOnly(const std::vector<std::string>& list);
  // Sorts in place by integer value, smallest first; returns the same list.
  static std::vector<std::string>& returnNewArr(std::vector<std::string>& list);
  // Position of the first equal text; 0 when there is none.
  static size_t getMyObjectIndexIn(const std::vector<std::string>& list, const std::string& object);
  template <class T>
  static bool compareTwoArr(const std::vector<T>& one, const std::vector<T>& two) {
    return one.size() == two.size() && std::equal(one.begin(), one.end(), two.begin());
  }
};

// The half-hour rule of a start on the current day.
class VTCommonTools {
 public:
  static constexpr int kLeadMinutes = 30;
  // True when a start at hour:minute today lies 30 minutes or less after now
  // (only the time of day counts; an absent text reads as 0).
  static bool checkTimeOfHalfHourByHour(const std::string& hour, const std::string& minute, kit::WallTime now,
                                        const kit::TimeZone& zone);
};

}  // namespace app
