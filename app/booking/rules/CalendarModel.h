#pragma once
// The booking calendar as a model: the months built from the day the calendar
// opens ("today", the first date) to 730 days later, the grid of each month
// shown (42 cells, Sunday first), the range selection's step machine, and the
// state of every day cell in range mode (a date range of at most 90 days within
// the next 360) and in marks mode (a booking's days marked as rented, short or
// adjusted, inside the adjustment window a week around the booking).
//
// Days are compared by day key, never by instant: every day's date carries the
// first date's time of day. The views draw what this model says; a tap builds a
// new grid. Plain values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "kit/foundation/Dates.h"

namespace app {

struct HLDayModel {
  int64_t worldDay = 0;  // 1 to 31
  int64_t weekDay = 0;   // 1 Sunday ... 7 Saturday
  kit::WallTime dayDate;
  int64_t dayKey = 0;  // the day key of dayDate's day (see CalendarCommon)
};

struct HLMonthModel {
  std::vector<HLDayModel> daysArray;
  int64_t daysCount = 0;
  int64_t worldMoth = 0;
  int64_t worldYear = 0;

  // Cell of day i (from 0) in the 6 x 7 grid.
  size_t gridPosition(size_t dayIndex) const;
  // Week rows the month needs: 4, 5 or 6.
  int weekRows() const;
};

class CalendarMonths {
 public:
  static constexpr int64_t kBuiltDays = 730;
  static constexpr size_t kShownMonths = 12;
  static constexpr size_t kGridCells = 42;

  // The months from firstDate's month to the month 730 days later.
  static CalendarMonths build(kit::WallTime firstDate, const kit::TimeZone& zone);

  kit::WallTime firstDate;
  kit::WallTime lastDate;
  std::vector<HLMonthModel> arrayMonths;
  // The day key of firstDate (today).
  int64_t todayKey = 0;

  // The months shown: the first twelve.
  size_t shownMonths() const { return std::min(arrayMonths.size(), kShownMonths); }
};

// Days in February and the other months, as the calendar counts them.
int64_t monthLength(int64_t year, int64_t month);

// The range selection's steps: 0 nothing chosen, 1 first day chosen, 2 range
// complete (or preset).
class RangeSelection {
 public:
  RangeSelection() = default;
  RangeSelection(std::optional<kit::WallTime> checkIn, std::optional<kit::WallTime> checkOut)
      : checkInTime(checkIn), checkOutTime(checkOut) {}

  long btnPressCount = 2;
  std::optional<kit::WallTime> checkInTime;
  std::optional<kit::WallTime> checkOutTime;

  void clearDates();
  // A tap on a day: a complete range is cleared first. True when the tap was
  // taken (the owner is then told (first, last), or (first, first)).
  bool press(const HLDayModel& day, int64_t todayKey, const kit::TimeZone& zone);
};

enum class DayNumberColor { Black, Grey, Blue, Green, White };
enum class DayBackground { None, LightGreen, Green };

// What one day button shows.
struct DayCellState {
  const HLDayModel* day = nullptr;  // owned by the months the grid was built from
  int64_t tag = 0;
  bool enabled = false;
  DayNumberColor color = DayNumberColor::Black;
  DayBackground background = DayBackground::None;
  bool firstDayImage = false;
  bool lastDayImage = false;
  bool selectedView = false;       // marks: the day carries rooms
  bool alreadyUsedView = false;    // marks: the day is short
  bool alreadyChangeView = false;  // marks: the day was adjusted
};

struct MonthGrid {
  const HLMonthModel* month = nullptr;
  std::array<std::optional<DayCellState>, CalendarMonths::kGridCells> cells;
  int weekRows = 4;
};

// Range mode: days from today to 359 days ahead can be tapped; with only a
// first day S, those from today to S and from S to 89 days after it (S
// carries no mark: the start and end marks belong to a range's two ends).
class RangeGrid {
 public:
  static constexpr int64_t kTappableDays = 360;
  static constexpr int64_t kLongestRangeDays = 90;

  static DayCellState cell(const HLDayModel& day, int64_t todayKey, std::optional<int64_t> firstKey,
                           std::optional<int64_t> lastKey);
  static std::vector<MonthGrid> build(const CalendarMonths& months, const std::optional<kit::WallTime>& checkIn,
                                      const std::optional<kit::WallTime>& checkOut, const kit::TimeZone& zone);
};

// Marks mode: the booking's days with their marks.
class MarksGrid {
 public:
  struct Marks {
    std::unordered_set<int64_t> chosen, notEnough, alreadyChange;  // day keys
  };
  // Day keys of day strings (texts that name no day are left out).
  static std::unordered_set<int64_t> keysOf(const std::vector<std::string>& dayStrings);

  // windowFirst and windowLast: the adjustment window (see CalendarCommon::getOffsetDate) as day keys.
  static DayCellState cell(const HLDayModel& day, int64_t todayKey, int64_t windowFirst, int64_t windowLast,
                           const Marks& marks);
  static std::vector<MonthGrid> build(const CalendarMonths& months, kit::WallTime bookingFirst,
                                      kit::WallTime bookingLast, const Marks& marks, kit::WallTime now,
                                      const kit::TimeZone& zone);
};

}  // namespace app
