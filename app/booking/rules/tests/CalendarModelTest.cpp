// The booking calendar's model: months, grid, the range steps, and the cells of
// both modes.
#include "app/booking/rules/CalendarModel.h"

#include <gtest/gtest.h>

#include "app/booking/rules/CalendarCommon.h"
#include "app/booking/rules/tests/RulesTestSupport.h"

namespace app {
namespace {

using testing::device;
using testing::local;

// The cell of a day in the grids (the day must be shown).
const DayCellState& cellOf(const std::vector<MonthGrid>& grids, int64_t key) {
  for (const auto& grid : grids)
    for (const auto& cell : grid.cells)
      if (cell && cell->tag == key) return *cell;
  static DayCellState none;
  ADD_FAILURE() << "day not shown";
  return none;
}

int64_t keyIn(kit::WallTime from, int64_t days) {
  return CalendarCommon::getTimeStamp(from, device()) + days * CalendarCommon::kSecondsPerDay;
}

const HLDayModel& dayAt(const CalendarMonths& months, int64_t key) {
  for (const auto& m : months.arrayMonths)
    for (const auto& d : m.daysArray)
      if (d.dayKey == key) return d;
  static HLDayModel none;
  ADD_FAILURE() << "day not built";
  return none;
}

TEST(CalendarMonths, TwelveShownOf730DaysBuiltEachDayAtTheFirstDatesTime) {
  for (auto today : {local(2026, 3, 9, 10, 15), local(2026, 3, 1, 23, 45), local(2027, 12, 31, 0, 30)}) {
    SCOPED_TRACE(testing::dayOf(today) + " in " + testing::zoneName());
    const auto months = CalendarMonths::build(today, device());
    EXPECT_EQ(months.shownMonths(), 12u);
    const auto& lastMonth = months.arrayMonths.back();
    const auto lastDay = kit::Dates::components(months.lastDate, device());
    EXPECT_EQ(lastMonth.worldYear, lastDay.year);
    EXPECT_EQ(lastMonth.worldMoth, lastDay.month);
    EXPECT_EQ(CalendarCommon::calcDaysFromBegin(today, months.lastDate, device()), 730);
    const auto t = kit::Dates::components(today, device());
    for (const auto& m : months.arrayMonths) {
      ASSERT_EQ(static_cast<int64_t>(m.daysArray.size()), m.daysCount);
      EXPECT_EQ(m.daysCount, kit::Dates::daysInMonth(static_cast<int>(m.worldYear), static_cast<int>(m.worldMoth)));
      for (const auto& d : m.daysArray) {
        const auto c = kit::Dates::components(d.dayDate, device());
        ASSERT_EQ(c.day, d.worldDay);
        ASSERT_EQ(c.weekday, d.weekDay);
        ASSERT_EQ(CalendarCommon::getTimeStamp(d.dayDate, device()), d.dayKey);
        if (c.hour != t.hour) continue;  // a time of day lost to a change of summer time
        ASSERT_EQ(c.minute, t.minute);
      }
    }
    EXPECT_EQ(dayAt(months, months.todayKey).dayDate, today);
  }
}

TEST(CalendarMonths, GridPlacesDayOneUnderItsWeekDayAndCountsRows) {
  const auto months = CalendarMonths::build(local(2026, 2, 10), device());
  // February 2026 starts on a Sunday and fills exactly four rows; March 2026
  // starts on a Sunday too (five rows); August 2026 starts on a Saturday (six).
  const auto& february = months.arrayMonths[0];
  EXPECT_EQ(february.gridPosition(0), 0u);
  EXPECT_EQ(february.weekRows(), 4);
  EXPECT_EQ(months.arrayMonths[1].weekRows(), 5);
  const auto& august = months.arrayMonths[6];
  EXPECT_EQ(august.worldMoth, 8);
  EXPECT_EQ(august.gridPosition(0), 6u);
  EXPECT_EQ(august.gridPosition(30), 36u);
  EXPECT_EQ(august.weekRows(), 6);
  EXPECT_EQ(monthLength(2028, 2), 29);
  EXPECT_EQ(monthLength(2100, 2), 28);
  EXPECT_EQ(monthLength(2000, 2), 29);
}

TEST(RangeGrid, DaysFromTodayTo359AheadCanBeTapped) {
  const auto today = local(2026, 3, 1, 9);
  const auto months = CalendarMonths::build(today, device());
  const auto grids = RangeGrid::build(months, std::nullopt, std::nullopt, device());
  EXPECT_TRUE(cellOf(grids, keyIn(today, 0)).enabled);
  EXPECT_EQ(cellOf(grids, keyIn(today, 0)).color, DayNumberColor::Blue);  // 1 March 2026 is a Sunday
  EXPECT_TRUE(cellOf(grids, keyIn(today, 359)).enabled);
  EXPECT_FALSE(cellOf(grids, keyIn(today, 360)).enabled);  // the last days of the twelfth month stay grey
  const auto& monday = cellOf(grids, keyIn(today, 1));
  EXPECT_EQ(monday.color, DayNumberColor::Black);
  // Later in the month the days before today stay grey, week-ends included;
  // today's number is green on a week day.
  const auto ninth = local(2026, 3, 9, 9);  // a Monday
  const auto later = RangeGrid::build(CalendarMonths::build(ninth, device()), std::nullopt, std::nullopt, device());
  for (int64_t back : {1, 2, 3}) {
    EXPECT_FALSE(cellOf(later, keyIn(ninth, -back)).enabled) << back;
    EXPECT_EQ(cellOf(later, keyIn(ninth, -back)).color, DayNumberColor::Grey) << back;
  }
  EXPECT_EQ(cellOf(later, keyIn(ninth, 0)).color, DayNumberColor::Green);
}

TEST(RangeGrid, AFirstDayAllowsEightyNineDaysAfterIt) {
  const auto today = local(2027, 2, 20, 9);
  const auto months = CalendarMonths::build(today, device());
  const auto first = local(2027, 3, 1, 9);
  const auto grids = RangeGrid::build(months, first, std::nullopt, device());
  const int64_t firstKey = CalendarCommon::getTimeStamp(first, device());
  const int64_t may29 = *CalendarCommon::dayKeyOf("2027-05-29");
  EXPECT_TRUE(cellOf(grids, may29).enabled);
  EXPECT_FALSE(cellOf(grids, may29 + CalendarCommon::kSecondsPerDay).enabled);
  EXPECT_TRUE(cellOf(grids, keyIn(today, 2)).enabled);  // before the first day: moves it
  EXPECT_TRUE(cellOf(grids, firstKey).enabled);
  // The range 1 March to 29 May is taken whole.
  RangeSelection range;
  range.clearDates();
  EXPECT_TRUE(range.press(dayAt(months, firstKey), months.todayKey, device()));
  EXPECT_TRUE(range.press(dayAt(months, may29), months.todayKey, device()));
  EXPECT_EQ(range.btnPressCount, 2);
  EXPECT_EQ(CalendarCommon::calcDaysFromBegin(*range.checkInTime, *range.checkOutTime, device()), 89);
}

TEST(RangeSelection, StepsThroughFirstAndLastDay) {
  const auto today = local(2026, 3, 9, 10);
  const auto months = CalendarMonths::build(today, device());
  const auto& d3 = dayAt(months, keyIn(today, 3));
  const auto& d5 = dayAt(months, keyIn(today, 5));
  const auto& d8 = dayAt(months, keyIn(today, 8));
  const auto& yesterday = dayAt(months, keyIn(today, -1));
  // A preset range is dropped by the first tap, which chooses the first day.
  RangeSelection range(local(2026, 3, 20), local(2026, 3, 22));
  EXPECT_TRUE(range.press(d5, months.todayKey, device()));
  EXPECT_EQ(range.btnPressCount, 1);
  EXPECT_EQ(range.checkInTime, d5.dayDate);
  EXPECT_FALSE(range.checkOutTime.has_value());
  // An earlier day at step 1 moves the first day.
  EXPECT_TRUE(range.press(d3, months.todayKey, device()));
  EXPECT_EQ(range.btnPressCount, 1);
  EXPECT_EQ(range.checkInTime, d3.dayDate);
  // A past day is ignored.
  EXPECT_FALSE(range.press(yesterday, months.todayKey, device()));
  EXPECT_EQ(range.checkInTime, d3.dayDate);
  EXPECT_TRUE(range.press(d8, months.todayKey, device()));
  EXPECT_EQ(range.btnPressCount, 2);
  EXPECT_EQ(range.checkOutTime, d8.dayDate);
  // The first day tapped again at step 1 makes a one-day range.
  EXPECT_TRUE(range.press(d5, months.todayKey, device()));
  EXPECT_TRUE(range.press(d5, months.todayKey, device()));
  EXPECT_EQ(range.checkInTime, range.checkOutTime);
  // Days carry the first date's time, so the day decides, not the instant.
  RangeSelection sameDay;
  sameDay.clearDates();
  EXPECT_TRUE(sameDay.press(dayAt(months, months.todayKey), months.todayKey, device()));
}

// Nuuk's clocks go from 23:00 on Saturday 28 Mar 2026 straight to Sunday (a
// variant of these tables runs in its zone): a calendar opened late in the
// evening still gives each button its own day, so a range keeps its Saturday
// and a range at the 90-day limit stays 90 days long.
TEST(RangeSelection, DaysPickedOnACalendarOpenedLateInTheEveningAreTheDaysTapped) {
  const auto thursday = local(2026, 3, 26, 23, 30);
  const auto months = CalendarMonths::build(thursday, device());
  RangeSelection range;
  range.clearDates();
  ASSERT_TRUE(range.press(dayAt(months, *CalendarCommon::dayKeyOf("2026-03-27")), months.todayKey, device()));
  ASSERT_TRUE(range.press(dayAt(months, *CalendarCommon::dayKeyOf("2026-03-28")), months.todayKey, device()));
  EXPECT_EQ(CalendarCommon::getDateStr(*range.checkInTime, device()), "2026-03-27");
  EXPECT_EQ(CalendarCommon::getDateStr(*range.checkOutTime, device()), "2026-03-28");
  EXPECT_EQ(CalendarCommon::getWeekArr(*range.checkInTime, *range.checkOutTime, device()),
            (std::vector<std::string>{"4", "5"}));

  const auto opened = local(2025, 12, 29, 23, 15);
  const auto winter = CalendarMonths::build(opened, device());
  const int64_t lastKey = *CalendarCommon::dayKeyOf("2026-03-28");
  const auto grids = RangeGrid::build(winter, opened, std::nullopt, device());
  EXPECT_TRUE(cellOf(grids, lastKey).enabled);
  EXPECT_FALSE(cellOf(grids, lastKey + CalendarCommon::kSecondsPerDay).enabled);
  RangeSelection limit;
  limit.clearDates();
  ASSERT_TRUE(limit.press(dayAt(winter, winter.todayKey), winter.todayKey, device()));
  ASSERT_TRUE(limit.press(dayAt(winter, lastKey), winter.todayKey, device()));
  EXPECT_EQ(CalendarCommon::calcDaysFromBegin(*limit.checkInTime, *limit.checkOutTime, device()), 89);
  const auto days = CalendarCommon::getAllSeleectedCell(*limit.checkInTime, *limit.checkOutTime, device());
  ASSERT_EQ(days.size(), 90u);
  EXPECT_EQ(days.back(), "2026-03-28");
}

TEST(RangeGrid, RangeShowsItsEndsAndAOneDayRangeIsGreen) {
  const auto today = local(2026, 3, 9, 10);
  const auto months = CalendarMonths::build(today, device());
  const auto s = CalendarCommon::addDays(today, 2, device()), e = CalendarCommon::addDays(today, 4, device());
  auto grids = RangeGrid::build(months, s, e, device());
  const auto& first = cellOf(grids, keyIn(today, 2));
  EXPECT_TRUE(first.firstDayImage);
  EXPECT_EQ(first.color, DayNumberColor::White);
  EXPECT_EQ(first.background, DayBackground::LightGreen);
  EXPECT_EQ(cellOf(grids, keyIn(today, 3)).background, DayBackground::LightGreen);
  const auto& last = cellOf(grids, keyIn(today, 4));
  EXPECT_TRUE(last.lastDayImage);
  EXPECT_EQ(last.color, DayNumberColor::White);
  EXPECT_EQ(cellOf(grids, keyIn(today, 5)).background, DayBackground::None);
  grids = RangeGrid::build(months, s, s, device());
  const auto& single = cellOf(grids, keyIn(today, 2));
  EXPECT_EQ(single.background, DayBackground::Green);
  EXPECT_EQ(single.color, DayNumberColor::White);
  EXPECT_FALSE(single.firstDayImage);
  EXPECT_FALSE(single.lastDayImage);
}

// A first day chosen alone carries no mark and keeps its number's colour
// (today green, a week-end blue, else black); only a range's two ends are marked.
TEST(RangeGrid, AFirstDayAloneCarriesNoMark) {
  const auto today = local(2026, 12, 15, 10);  // a Tuesday
  const auto months = CalendarMonths::build(today, device());
  struct Case {
    int ahead;
    DayNumberColor color;
  } cases[] = {{0, DayNumberColor::Green}, {4, DayNumberColor::Blue}, {16, DayNumberColor::Black}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead);
    const auto grids =
        RangeGrid::build(months, CalendarCommon::addDays(today, c.ahead, device()), std::nullopt, device());
    for (const auto& grid : grids)
      for (const auto& cell : grid.cells) {
        if (!cell) continue;
        EXPECT_FALSE(cell->firstDayImage);
        EXPECT_FALSE(cell->lastDayImage);
        EXPECT_EQ(cell->background, DayBackground::None);
      }
    const auto& first = cellOf(grids, keyIn(today, c.ahead));
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.color, c.color);
  }
}

TEST(MarksGrid, WindowReachesAWeekAroundTheBookingAndAdjustedBeatsShort) {
  const auto today = local(2026, 3, 9, 10);
  const auto months = CalendarMonths::build(today, device());
  MarksGrid::Marks marks;
  const auto day12 = CalendarCommon::getDateStr(CalendarCommon::addDays(today, 12, device()), device());
  const auto day13 = CalendarCommon::getDateStr(CalendarCommon::addDays(today, 13, device()), device());
  const auto day14 = CalendarCommon::getDateStr(CalendarCommon::addDays(today, 14, device()), device());
  marks.chosen = MarksGrid::keysOf({day12, day13, day14});
  marks.notEnough = MarksGrid::keysOf({day13, day14});
  marks.alreadyChange = MarksGrid::keysOf({day14});
  auto grids = MarksGrid::build(months, CalendarCommon::addDays(today, 10, device()),
                                CalendarCommon::addDays(today, 20, device()), marks, today, device());
  for (int64_t d = 0; d <= 30; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(cellOf(grids, keyIn(today, d)).enabled, d >= 3 && d <= 27);
  }
  const auto& rented = cellOf(grids, keyIn(today, 12));
  EXPECT_TRUE(rented.selectedView);
  const auto& shortDay = cellOf(grids, keyIn(today, 13));
  EXPECT_TRUE(shortDay.alreadyUsedView);
  EXPECT_FALSE(shortDay.selectedView);
  const auto& both = cellOf(grids, keyIn(today, 14));
  EXPECT_TRUE(both.alreadyChangeView);
  EXPECT_FALSE(both.alreadyUsedView);
  EXPECT_FALSE(both.selectedView);
  EXPECT_EQ(both.color, DayNumberColor::White);
  // A booking starting in two days opens from today to a week after its end.
  grids = MarksGrid::build(months, CalendarCommon::addDays(today, 2, device()),
                           CalendarCommon::addDays(today, 4, device()), marks, today, device());
  EXPECT_TRUE(cellOf(grids, keyIn(today, 0)).enabled);
  EXPECT_TRUE(cellOf(grids, keyIn(today, 11)).enabled);
  EXPECT_FALSE(cellOf(grids, keyIn(today, 12)).enabled);
  EXPECT_FALSE(cellOf(grids, keyIn(today, -1)).enabled);
}

}  // namespace
}  // namespace app
