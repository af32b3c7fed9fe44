/*
 * Builds the calendar's months day by day, turns taps into a range and works out how each day
 * button looks. CalendarMonths::build must run first: its months and todayKey feed both grid
 * builders, which share buildGrids and differ in the cell rule they pass. Instants are turned into
 * day keys before being compared, so the zone given to the grids and to press should be the one
 * the months were built with. The finished grids hold pointers into the months, which must outlive
 * them and stay unchanged.
 */
#include "app/booking/rules/CalendarModel.h"

#include "app/booking/rules/CalendarCommon.h"

namespace app {

namespace {

constexpr int64_t kSunday = 1;
constexpr int64_t kSaturday = 7;
constexpr int64_t kDay = CalendarCommon::kSecondsPerDay;

bool isWeekend(const HLDayModel& day) { return day.weekDay == kSunday || day.weekDay == kSaturday; }

}  // namespace

// Centuries are leap years only when 400 divides them: 2000 gives 29 days in February, 1900 gives
// 28. Any number without a case of its own gets 31, so callers must pass 1 to 12.
int64_t monthLength(int64_t year, int64_t month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    default: return 31;
  }
}

// ---- Months

size_t HLMonthModel::gridPosition(size_t dayIndex) const {
  // The first day's week day sets the offset: a month starting on Wednesday (4) puts day 0 in cell
  // 3. A month without days counts as starting on Sunday.
  const int64_t firstWeekDay = daysArray.empty() ? 1 : daysArray.front().weekDay;
  return static_cast<size_t>(firstWeekDay - 1) + dayIndex;
}

int HLMonthModel::weekRows() const {
  // Leading blanks count as used cells: 28 days from a Sunday fill 4 rows, while 31 days from a
  // Friday use 5 + 31 = 36 cells and need 6.
  const size_t used = gridPosition(0) + static_cast<size_t>(daysCount);
  if (used <= 28) return 4;
  if (used <= 35) return 5;
  return 6;
}

CalendarMonths CalendarMonths::build(kit::WallTime firstDate, const kit::TimeZone& zone) {
  CalendarMonths out;
  out.firstDate = firstDate;
  out.lastDate = CalendarCommon::addDays(firstDate, kBuiltDays, zone);
  out.todayKey = CalendarCommon::getTimeStamp(firstDate, zone);
  const auto first = kit::Dates::components(firstDate, zone);
  const auto last = kit::Dates::components(out.lastDate, zone);
  int64_t year = first.year, month = first.month;
  // Both end months are included whole. From 9 March 2026 the last date is 8 March 2028, which
  // gives 25 months.
  while (year < last.year || (year == last.year && month <= last.month)) {
    HLMonthModel m;
    m.worldYear = year;
    m.worldMoth = month;
    m.daysCount = monthLength(year, month);
    m.daysArray.reserve(static_cast<size_t>(m.daysCount));
    for (int64_t d = 1; d <= m.daysCount; ++d) {
      const int64_t number = civilDayNumber(static_cast<int>(year), static_cast<int>(month), static_cast<int>(d));
      HLDayModel day;
      day.worldDay = d;
      // The helper counts Monday as 0 and Sunday as 6; this shifts it to Sunday 1 to Saturday 7.
      // Monday: (0 + 1) % 7 + 1 = 2; Sunday: (6 + 1) % 7 + 1 = 1.
      day.weekDay = (CalendarCommon::weekdayIndexOfCivilDate(static_cast<int>(year), static_cast<int>(month),
                                                             static_cast<int>(d)) +
                     1) % 7 + 1;
      // The key comes from the civil date alone, so neither the zone nor a clock change can move
      // it. The step below is negative for days of the first month that precede today.
      day.dayKey = number * kDay;
      // Every day carries the first date's time of day, stepped by calendar days.
      day.dayDate = CalendarCommon::addDays(firstDate, day.dayKey / kDay - out.todayKey / kDay, zone);
      m.daysArray.push_back(day);
    }
    out.arrayMonths.push_back(std::move(m));
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return out;
}

// ---- Range selection

void RangeSelection::clearDates() {
  checkInTime.reset();
  checkOutTime.reset();
  btnPressCount = 0;
}

bool RangeSelection::press(const HLDayModel& day, int64_t todayKey, const kit::TimeZone& zone) {
  // A preset selection also starts at step 2, so its first tap clears it. The clearing comes
  // before the past-day check: a refused tap still leaves the selection empty.
  if (btnPressCount == 2) clearDates();
  if (btnPressCount == 0) {
    if (day.dayKey < todayKey) return false;
    checkInTime = day.dayDate;
    btnPressCount = 1;
    return true;
  }
  if (day.dayKey < todayKey) return false;
  // Without a stored first day, today stands in for it and the tap completes the range.
  const int64_t firstKey = checkInTime ? CalendarCommon::getTimeStamp(*checkInTime, zone) : todayKey;
  // Tapping the first day again makes a one-day range. An earlier day replaces the first day and
  // the selection stays at step 1. The 90-day limit is not checked here; it shows in the cells'
  // enabled flag.
  if (day.dayKey >= firstKey) {
    checkOutTime = day.dayDate;
    btnPressCount = 2;
  } else {
    checkInTime = day.dayDate;
  }
  return true;
}

// ---- Range mode cells

DayCellState RangeGrid::cell(const HLDayModel& day, int64_t todayKey, std::optional<int64_t> firstKey,
                             std::optional<int64_t> lastKey) {
  DayCellState s;
  s.day = &day;
  s.tag = day.dayKey;
  s.color = DayNumberColor::Grey;
  const int64_t k = day.dayKey;
  const bool inWindow = k >= todayKey && k < todayKey + kTappableDays * kDay;
  if (inWindow) {
    s.enabled = true;
    s.color = DayNumberColor::Black;
  }
  // Week-end is tested before today, so a today that falls on Saturday is blue, not green.
  auto weekendAndToday = [&] {
    if (isWeekend(day)) s.color = DayNumberColor::Blue;
    else if (k == todayKey) s.color = DayNumberColor::Green;
  };
  weekendAndToday();
  if (!isWeekend(day) && k < todayKey) {
    s.color = DayNumberColor::Grey;
    s.enabled = false;
  }
  if (firstKey && !lastKey) {
    const int64_t first = *firstKey;
    // The upper bound is exclusive: a first day S leaves S to S + 89 open. The 360-day window
    // still applies, so with S 300 days ahead the last open day is 359.
    const bool open = (k >= todayKey && k <= first) || (k >= first && k < first + kLongestRangeDays * kDay);
    s.enabled = inWindow && open;
    s.color = s.enabled ? DayNumberColor::Black : DayNumberColor::Grey;
    weekendAndToday();
    // A first day alone carries no mark: the marks belong to a range's two
    // ends; the days it may end on are those left tappable.
  }
  if (firstKey && lastKey) {
    if (*firstKey != *lastKey) {
      if (k == *firstKey) {
        s.firstDayImage = true;
        s.color = DayNumberColor::White;
      }
      if (k == *lastKey) {
        s.lastDayImage = true;
        s.color = DayNumberColor::White;
        s.background = DayBackground::LightGreen;
      }
    }
    if (k >= *firstKey && k <= *lastKey) s.background = DayBackground::LightGreen;
  }
  // This runs after the week-end colouring so that past week-ends turn grey too; a range's
  // background stays.
  if (k < todayKey) {
    s.color = DayNumberColor::Grey;
    s.enabled = false;
  }
  // A one-day range must come last: it replaces the light green and the grey set above, and shows
  // neither end mark.
  if (firstKey && lastKey && *firstKey == *lastKey && k == *firstKey) {
    s.background = DayBackground::Green;
    s.color = DayNumberColor::White;
    s.firstDayImage = s.lastDayImage = false;
  }
  return s;
}

namespace {

template <class CellOf>
std::vector<MonthGrid> buildGrids(const CalendarMonths& months, CellOf cellOf) {
  std::vector<MonthGrid> grids(months.shownMonths());
  for (size_t i = 0; i < grids.size(); ++i) {
    const HLMonthModel& month = months.arrayMonths[i];
    MonthGrid& grid = grids[i];
    grid.month = &month;
    grid.weekRows = month.weekRows();
    for (size_t d = 0; d < month.daysArray.size(); ++d) {
      // Cells before the first day and after the last stay empty optionals.
      const size_t position = month.gridPosition(d);
      if (position < grid.cells.size()) grid.cells[position] = cellOf(month.daysArray[d]);
    }
  }
  return grids;
}

}  // namespace

std::vector<MonthGrid> RangeGrid::build(const CalendarMonths& months, const std::optional<kit::WallTime>& checkIn,
                                        const std::optional<kit::WallTime>& checkOut, const kit::TimeZone& zone) {
  std::optional<int64_t> firstKey, lastKey;
  if (checkIn) firstKey = CalendarCommon::getTimeStamp(*checkIn, zone);
  if (checkOut) lastKey = CalendarCommon::getTimeStamp(*checkOut, zone);
  return buildGrids(months, [&](const HLDayModel& day) { return cell(day, months.todayKey, firstKey, lastKey); });
}

// ---- Marks mode cells

std::unordered_set<int64_t> MarksGrid::keysOf(const std::vector<std::string>& dayStrings) {
  std::unordered_set<int64_t> out;
  for (const auto& day : dayStrings)
    if (auto key = CalendarCommon::dayKeyOf(day)) out.insert(*key);
  return out;
}

DayCellState MarksGrid::cell(const HLDayModel& day, int64_t todayKey, int64_t windowFirst, int64_t windowLast,
                             const Marks& marks) {
  DayCellState s;
  s.day = &day;
  s.tag = day.dayKey;
  const int64_t k = day.dayKey;
  s.enabled = k >= windowFirst && k <= windowLast;
  s.color = s.enabled ? DayNumberColor::Black : DayNumberColor::Grey;
  if (isWeekend(day)) s.color = DayNumberColor::Blue;
  else if (k == todayKey) s.color = DayNumberColor::Green;
  // Past days are never tappable, week-ends included.
  if (k < todayKey) {
    s.enabled = false;
    s.color = DayNumberColor::Grey;
  }
  // Later marks win: adjusted over short over rented.
  if (marks.chosen.count(k)) s.selectedView = true;
  // Each mark clears the flags of the weaker ones, so at most one of the three is set. Marks leave
  // enabled alone: an adjusted past day has a white number but cannot be tapped.
  if (marks.notEnough.count(k)) {
    s.selectedView = s.alreadyChangeView = false;
    s.alreadyUsedView = true;
  }
  if (marks.alreadyChange.count(k)) {
    s.selectedView = s.alreadyUsedView = false;
    s.alreadyChangeView = true;
    s.color = DayNumberColor::White;
  }
  return s;
}

std::vector<MonthGrid> MarksGrid::build(const CalendarMonths& months, kit::WallTime bookingFirst,
                                        kit::WallTime bookingLast, const Marks& marks, kit::WallTime now,
                                        const kit::TimeZone& zone) {
  // Where no offset date comes back, now is used for that end; with neither, only today is inside
  // the window.
  const auto first = CalendarCommon::getOffsetDate(1, bookingFirst, now, zone);
  const auto last = CalendarCommon::getOffsetDate(2, bookingLast, now, zone);
  const int64_t windowFirst = CalendarCommon::getTimeStamp(first.value_or(now), zone);
  const int64_t windowLast = CalendarCommon::getTimeStamp(last.value_or(now), zone);
  return buildGrids(months, [&](const HLDayModel& day) {
    return cell(day, months.todayKey, windowFirst, windowLast, marks);
  });
}

}  // namespace app
