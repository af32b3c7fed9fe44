// The calendar helpers and the half-hour rule, as tables.
#include "app/booking/rules/CalendarCommon.h"

#include <gtest/gtest.h>

#include "app/booking/rules/tests/RulesTestSupport.h"

namespace app {
namespace {

using testing::device;
using testing::local;
using testing::utc;
using Strings = std::vector<std::string>;

// Half an hour exactly is still too soon: 8:30 for 9:00 is refused, while 9:01, thirty-one minutes
// ahead, passes. Times already gone by and an empty hour and minute count as too soon as well.
TEST(HalfHourRule, TooSoonExactlyWhenThirtyMinutesOrLessAhead) {
  struct Case {
    int nowH, nowM;
    std::string hour, minute;
    bool tooSoon;
  } cases[] = {
      {8, 30, "9", "00", true},   {8, 30, "9", "01", false}, {8, 29, "9", "00", false},
      {8, 59, "10", "00", false}, {9, 40, "10", "05", true}, {10, 0, "9", "45", true},
      {10, 0, "9", "59", true},   {10, 0, "8", "00", true},  {10, 50, "11", "15", true},
      {10, 50, "11", "25", false}, {10, 0, "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nowH) + ":" + std::to_string(c.nowM) + " -> " + c.hour + ":" + c.minute + " in " +
                 testing::zoneName());
    // The chosen time carries no date, so it is taken on the same day as the given moment: 8:00
    // asked for at 10:00 is two hours past, not twenty-two hours ahead.
    EXPECT_EQ(VTCommonTools::checkTimeOfHalfHourByHour(c.hour, c.minute, local(2026, 3, 9, c.nowH, c.nowM), device()),
              c.tooSoon);
  }
}

TEST(CalendarCommon, WeekDayIndexesCountFromMondayOnTheDaysCalendarDay) {
  // A day's week day is that of its day string in the zone it was picked in,
  // whatever its time of day: Shanghai's clock would put an evening in UTC on
  // the next day.
  struct Case {
    // 9 March 2026 is a Monday, so 13, 14 and 15 are the Friday, Saturday and Sunday, and Sunday
    // gets the last index, 6, not 0.
    int day;
    const char* index;
  } cases[] = {{9, "0"}, {13, "4"}, {14, "5"}, {15, "6"}};
  // Read as UTC, 15:59 and 16:00 lie on either side of midnight in Shanghai, eight hours ahead, so
  // a week day worked out on Shanghai's clock would change between these two rows.
  for (const auto& c : cases)
    for (auto [h, m] : {std::pair{0, 0}, {15, 59}, {16, 0}, {23, 59}}) {
      SCOPED_TRACE("2026-03-" + std::to_string(c.day) + " " + std::to_string(h) + ":" + std::to_string(m) + " in " +
                   testing::zoneName());
      EXPECT_EQ(CalendarCommon::weekdayStringFromDate(local(2026, 3, c.day, h, m), device()), c.index);
      EXPECT_EQ(CalendarCommon::weekdayStringFromDate(utc(2026, 3, c.day, h, m), kit::TimeZone::fixed({}, "UTC")),
                c.index);
    }
  // 23:30 UTC on a Sunday is a Monday to someone picking days in Shanghai.
  EXPECT_EQ(CalendarCommon::weekdayStringFromDate(utc(2026, 3, 15, 23, 30), kit::TimeZone::shanghai()), "0");
}

TEST(CalendarCommon, WeekListOfFridayToMondaySortsToMondayFirst) {
  for (auto [h, m] : {std::pair{0, 0}, {12, 0}, {15, 59}, {16, 0}, {23, 59}}) {
    SCOPED_TRACE(std::to_string(h) + ":" + std::to_string(m) + " in " + testing::zoneName());
    // 13 March is a Friday and 16 March a Monday, so the list comes back in date order, with
    // Monday's 0 last.
    auto week = CalendarCommon::getWeekArr(local(2026, 3, 13, h, m), local(2026, 3, 16, h, m), device());
    EXPECT_EQ(week, (Strings{"4", "5", "6", "0"}));
    // returnNewArr sorts the list it is given, so the check of the date order has to come before
    // this call.
    EXPECT_EQ(CalendarCommon::returnNewArr(week), (Strings{"0", "4", "5", "6"}));
  }
  // A same-day pair is two dates and one week day.
  EXPECT_EQ(CalendarCommon::getAllDay(local(2026, 3, 13, 1, 0), local(2026, 3, 13, 23, 0), device()).size(), 2u);
  EXPECT_EQ(CalendarCommon::getWeekArr(local(2026, 3, 13, 1, 0), local(2026, 3, 13, 23, 0), device()), Strings{"4"});
  // Seven days or more meet every week day.
  EXPECT_EQ(CalendarCommon::getWeekArr(local(2026, 3, 10), local(2026, 3, 16), device()).size(), 7u);
}

// The count is the difference between two calendar dates, not elapsed hours: 23:00 to 01:00 is two
// hours but one day, and 01:00 to 23:00 on one date is none. An end on an earlier date gives a
// negative count. From 1 March to 29 May it is 31 + 30 + 28 = 89.
TEST(CalendarCommon, DayCountsGoByCalendarDay) {
  struct Case {
    kit::WallTime begin, end;
    int64_t days;
  } cases[] = {
      {local(2026, 3, 9, 23), local(2026, 3, 10, 1), 1},
      {local(2026, 3, 9, 1), local(2026, 3, 9, 23), 0},
      {local(2026, 3, 10, 1), local(2026, 3, 9, 23), -1},
      // Across the spring and autumn changes of zones with summer time.
      {local(2026, 3, 29, 0), local(2026, 3, 30, 0), 1},
      {local(2026, 3, 8, 0), local(2026, 3, 9, 0), 1},
      {local(2026, 10, 25, 0), local(2026, 10, 26, 0), 1},
      {local(2026, 3, 1), local(2026, 5, 29), 89},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::dayOf(c.begin) + " -> " + testing::dayOf(c.end) + " in " + testing::zoneName());
    // The day on which clocks go forward has 23 hours, so dividing elapsed seconds by 86400 and
    // rounding down would give 0 here instead of 1.
    EXPECT_EQ(CalendarCommon::calcDaysFromBegin(c.begin, c.end, device()), c.days);
  }
}

TEST(CalendarCommon, DayListsStepByCalendarDayKeepingTheTimeOfDay) {
  // Late in the evening before a change of summer time a 24-hour step would skip a day.
  for (auto begin : {local(2026, 3, 28, 23, 30), local(2026, 3, 7, 23, 30), local(2026, 10, 24, 23, 30)}) {
    const auto c = kit::Dates::components(begin, device());
    SCOPED_TRACE(testing::dayOf(begin) + " in " + testing::zoneName());
    const auto end = CalendarCommon::addDays(begin, 3, device());
    const auto days = CalendarCommon::getAllDay(begin, end, device());
    // Both ends are in the list, so begin plus 3 days makes four dates.
    ASSERT_EQ(days.size(), 4u);
    for (size_t k = 0; k < days.size(); ++k) {
      const auto dc = kit::Dates::components(days[k], device());
      EXPECT_EQ(dc.hour, c.hour);
      EXPECT_EQ(dc.minute, c.minute);
      // Day keys lie exactly kSecondsPerDay apart even across a clock change, where local
      // midnights would be 23 or 25 hours apart. This is what lets a day be reached by adding a
      // multiple of that constant to a key.
      EXPECT_EQ(CalendarCommon::getTimeStamp(days[k], device()) - CalendarCommon::getTimeStamp(begin, device()),
                static_cast<int64_t>(k) * CalendarCommon::kSecondsPerDay);
    }
    EXPECT_EQ(CalendarCommon::getAllSeleectedCell(begin, end, device()).size(), 4u);
  }
  // The end's time of day is earlier than the begin's, so only 47 hours pass; the last day must be
  // listed all the same.
  EXPECT_EQ(CalendarCommon::getAllSeleectedCell(local(2026, 3, 9, 8), local(2026, 3, 11, 7), device()),
            (Strings{"2026-03-09", "2026-03-10", "2026-03-11"}));
  // Dates on the same day share a day key whatever their time.
  EXPECT_EQ(CalendarCommon::getTimeStamp(local(2026, 3, 9, 0, 5), device()),
            CalendarCommon::getTimeStamp(local(2026, 3, 9, 23, 55), device()));
  // A key made from a date and one made from a day string must agree, because code such as the
  // calendar's tests mixes both.
  EXPECT_EQ(CalendarCommon::getTimeStamp(local(2026, 3, 9, 12), device()), *CalendarCommon::dayKeyOf("2026-03-09"));
}

TEST(CalendarCommon, DaysStepAsCivilDaysAcrossAMidnightThatNeverHappens) {
  // 6 Sep 2026 in Santiago and 8 Mar 2026 in Havana begin at 01:00: the days
  // before them, stepped or read from their day strings, stay on their own date.
  struct Case {
    kit::WallTime from;
    int64_t days;
    const char* day;
  } cases[] = {
      {local(2026, 9, 5, 0, 30), 1, "2026-09-06"}, {local(2026, 9, 4, 0, 30), 2, "2026-09-06"},
      {local(2026, 9, 7, 0, 30), -1, "2026-09-06"}, {local(2026, 9, 5, 0, 0), 1, "2026-09-06"},
      {local(2026, 3, 7, 0, 15), 1, "2026-03-08"},  {local(2026, 3, 28, 0, 45), 1, "2026-03-29"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::dayOf(c.from) + " + " + std::to_string(c.days) + " in " + testing::zoneName());
    // Only the date is compared, since 00:30 does not exist on a day that begins at 01:00 and the
    // time of day cannot be kept. The step of -1 comes upon such a day from the other side.
    EXPECT_EQ(testing::dayOf(CalendarCommon::addDays(c.from, c.days, device())), c.day);
  }
  for (const char* day : {"2026-09-06", "2026-03-08", "2026-03-29", "2026-10-25"}) {
    SCOPED_TRACE(std::string(day) + " in " + testing::zoneName());
    const auto date = CalendarCommon::dateOfDayString(day, device());
    // The result is optional and is dereferenced below, so an empty one must end the test here.
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(testing::dayOf(*date), day);
    EXPECT_EQ(CalendarCommon::getDateStr(*date, device()), day);
  }
  // The day without a midnight is in the middle: a step that slid back to 5 September would repeat
  // that day or lose the 6th.
  EXPECT_EQ(CalendarCommon::getAllSeleectedCell(local(2026, 9, 5, 0, 30), local(2026, 9, 7, 0, 30), device()),
            (Strings{"2026-09-05", "2026-09-06", "2026-09-07"}));
  // Where 6 September has 23 hours these dates are 47 hours apart, yet still two days.
  EXPECT_EQ(CalendarCommon::calcDaysFromBegin(local(2026, 9, 5, 0, 30), local(2026, 9, 7, 0, 30), device()), 2);
}

TEST(CalendarCommon, ChosenWeekDaysFollowTheCivilDate) {
  // The last two entries are no real dates. A week day filter drops them, as they have no week
  // day, but without a filter the list comes back untouched, with them in it.
  const Strings days{"2026-03-09", "2026-03-10", "2026-03-11", "2026-03-15", "2026-02-30", "soon"};
  // The flags run from Monday to Sunday, so the first keeps 9 March and the last keeps 15 March.
  RepeatWeek mondayAndSunday{1, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(CalendarCommon::getCanClickCellInSingleVC(days, mondayAndSunday), (Strings{"2026-03-09", "2026-03-15"}));
  EXPECT_EQ(CalendarCommon::getCanClickCellInSingleVC(days, std::nullopt), days);
}

TEST(CalendarCommon, AdjustmentWindowReachesAWeekAroundTheBooking) {
  const auto now = local(2026, 3, 9, 10);
  const auto inThree = CalendarCommon::addDays(now, 3, device());
  const auto inTen = CalendarCommon::addDays(now, 10, device());
  // With 1 the result is the window's early edge. A week before a booking three days ahead would
  // be four days in the past, so the window opens now instead.
  EXPECT_EQ(CalendarCommon::getOffsetDate(1, inThree, now, device()), now);
  // For a booking ten days ahead the edge is 10 - 7 = 3 days from now.
  EXPECT_EQ(CalendarCommon::calcDaysFromBegin(now, *CalendarCommon::getOffsetDate(1, inTen, now, device()), device()),
            3);
  // With 2 the result is the late edge, seven days after the given date.
  EXPECT_EQ(CalendarCommon::calcDaysFromBegin(inTen, *CalendarCommon::getOffsetDate(2, inTen, now, device()), device()),
            7);
  EXPECT_FALSE(CalendarCommon::getOffsetDate(3, inTen, now, device()).has_value());
  // Five days ahead is still near; six is not.
  EXPECT_EQ(CalendarCommon::getOffsetDate(1, CalendarCommon::addDays(now, 5, device()), now, device()), now);
  EXPECT_NE(CalendarCommon::getOffsetDate(1, CalendarCommon::addDays(now, 6, device()), now, device()), now);
}

TEST(CalendarCommon, CompactTimesSplitIntoHourAndMinute) {
  struct Case {
    // The last two digits are the minute and whatever stands before them is the hour, unpadded and
    // untrimmed: "830" gives "8" but "0830" gives "08", which differ when compared as text.
    std::string time, hour, minute;
  } cases[] = {{"830", "8", "30"}, {"0830", "08", "30"}, {"2215", "22", "15"}, {"900", "9", "00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CalendarCommon::getStartTimeOrEndTime(c.time, "hour"), c.hour) << c.time;
    EXPECT_EQ(CalendarCommon::getStartTimeOrEndTime(c.time, "minute"), c.minute) << c.time;
  }
}

TEST(CalendarCommon, StartHoursAndMinutesStayInsideOpeningHours) {
  // The closing hour itself is not offered, as a start at 22 could not end by then.
  EXPECT_EQ(CalendarCommon::getStartHourArr("8", "22"),
            (Strings{"8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21"}));
  // Equal opening and closing hours still give that one hour, not an empty list.
  EXPECT_EQ(CalendarCommon::getStartHourArr("21", "21"), Strings{"21"});
  const Strings all{"00", "15", "30", "45"};
  struct Case {
    std::string hour, opening, closing;
    Strings minutes;
  } cases[] = {
      {"8", "0830", "2200", {"30", "45"}},
      {"9", "0830", "2200", all},
      {"20", "0830", "2200", all},
      // The last hour offers only starts that end by closing time.
      {"21", "0830", "2200", {"00"}},
      {"21", "800", "2200", {"00"}},
      {"21", "0830", "2230", {"00", "15", "30"}},
      {"21", "0815", "2245", all},
      {"8", "800", "2200", all},
      {"8", "815", "2200", {"15", "30", "45"}},
      {"8", "845", "2200", {"45"}},
      {"7", "0830", "2200", {}},
      {"22", "0830", "2200", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour + " in " + c.opening + "-" + c.closing);
    // The closing time goes in twice, as its hour and whole, and the two must agree. With closing
    // at 2230 a start at 21:30 ends an hour later just in time, while 21:45 would run to 22:45 and
    // is left out. Hours outside opening time give an empty list.
    EXPECT_EQ(CalendarCommon::getStartMinuteArr(c.hour, c.opening,
                                                CalendarCommon::getStartTimeOrEndTime(c.closing, "hour"), c.closing),
              c.minutes);
  }
}

// The end keeps the start's minute, so from 9:30 with closing at 22:00 the last end is 21:30 and
// hour 22 is missing, while from 9:00 it is offered. A start at 21:30 has no end left.
TEST(CalendarCommon, EndHoursLieWholeHoursAfterTheStartAndByClosing) {
  struct Case {
    std::string hour, minute, closing;
    Strings hours;
  } cases[] = {
      {"9", "30", "2200", {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21"}},
      {"9", "00", "2200", {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22"}},
      {"19", "30", "2230", {"20", "21", "22"}},
      {"20", "30", "2230", {"21"}},
      {"21", "00", "2200", {"22"}},
      {"21", "30", "2200", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour + ":" + c.minute + " closing " + c.closing);
    EXPECT_EQ(CalendarCommon::getEndHourArr(c.hour, c.closing, c.minute,
                                            CalendarCommon::getStartTimeOrEndTime(c.closing, "hour")),
              c.hours);
  }
  // The start's minute is the only choice, which keeps a booking's length in whole hours.
  EXPECT_EQ(CalendarCommon::getEndMinuteArr("15"), Strings{"15"});
}

TEST(CalendarCommon, ListOperations) {
  // Repeats are dropped and the first occurrences keep their order; nothing is sorted.
  EXPECT_EQ(CalendarCommon::arrayWithMemberIsOnly({"3", "1", "3", "2", "1"}), (Strings{"3", "1", "2"}));
  Strings list{"10", "9", "0", "6"};
  // The same list object comes back, so a caller who still needs the old order must copy it first.
  EXPECT_EQ(&CalendarCommon::returnNewArr(list), &list);
  // The order is by number: as text, "10" would come before "6" and "9".
  EXPECT_EQ(list, (Strings{"0", "6", "9", "10"}));
  EXPECT_EQ(CalendarCommon::getMyObjectIndexIn({"8", "9", "10"}, "10"), 2u);
  // Matching is by exact text, so "09" does not find "9". A miss gives 0, the same as a match in
  // first place, so the result alone cannot tell whether the value was found.
  EXPECT_EQ(CalendarCommon::getMyObjectIndexIn({"8", "9", "10"}, "09"), 0u);
  // An empty list gives 0 too, which is no valid index into it.
  EXPECT_EQ(CalendarCommon::getMyObjectIndexIn({}, "9"), 0u);
  EXPECT_TRUE(CalendarCommon::compareTwoArr(Strings{}, Strings{}));
  EXPECT_FALSE(CalendarCommon::compareTwoArr(Strings{"a"}, Strings{"a", "b"}));
  EXPECT_TRUE(CalendarCommon::compareTwoArr(Strings{"a", "b"}, Strings{"a", "b"}));
  // The same members in another order do not count as equal, so lists built in different orders
  // need sorting first.
  EXPECT_FALSE(CalendarCommon::compareTwoArr(Strings{"b", "a"}, Strings{"a", "b"}));
}

}  // namespace
}  // namespace app
