// The work one tap on the booking calendar causes: the range selection takes
// the day and the twelve months shown are rebuilt as grids of 42 cells from
// the 730 days the calendar holds (range mode), or the marks of a booking are
// laid over them (marks mode). The goal is under 2 ms on one core, an eighth
// of a 16 ms frame.
#include <benchmark/benchmark.h>

#include "app/booking/rules/CalendarCommon.h"
#include "app/booking/rules/CalendarModel.h"

namespace {

using namespace app;

const kit::TimeZone& zone() {
  static const kit::TimeZone shanghai = kit::TimeZone::shanghai();
  return shanghai;
}

kit::WallTime today() {
  kit::DateComponents c;
  c.year = 2026;
  c.month = 3;
  c.day = 9;
  c.hour = 10;
  return kit::Dates::fromComponents(c, zone()).value();
}

const HLDayModel& dayAhead(const CalendarMonths& months, int64_t days) {
  const int64_t key = months.todayKey + days * CalendarCommon::kSecondsPerDay;
  for (const auto& m : months.arrayMonths)
    for (const auto& d : m.daysArray)
      if (d.dayKey == key) return d;
  return months.arrayMonths.front().daysArray.front();
}

void BM_RangeTap(benchmark::State& state) {
  const auto months = CalendarMonths::build(today(), zone());
  const HLDayModel& first = dayAhead(months, 20);
  const HLDayModel& last = dayAhead(months, 60);
  RangeSelection range;
  bool toggle = false;
  for (auto _ : state) {
    range.press(toggle ? last : first, months.todayKey, zone());
    toggle = !toggle;
    auto grids = RangeGrid::build(months, range.checkInTime, range.checkOutTime, zone());
    benchmark::DoNotOptimize(grids);
  }
}
BENCHMARK(BM_RangeTap)->Unit(benchmark::kMicrosecond);

void BM_MarksTap(benchmark::State& state) {
  const auto now = today();
  const auto months = CalendarMonths::build(now, zone());
  std::vector<std::string> chosen, adjusted, shortDays;
  for (int d = 10; d <= 40; ++d) chosen.push_back(CalendarCommon::getDateStr(CalendarCommon::addDays(now, d, zone()), zone()));
  for (int d = 12; d <= 40; d += 7) adjusted.push_back(chosen[static_cast<size_t>(d - 10)]);
  for (int d = 11; d <= 40; d += 5) shortDays.push_back(chosen[static_cast<size_t>(d - 10)]);
  const auto first = CalendarCommon::addDays(now, 10, zone()), last = CalendarCommon::addDays(now, 40, zone());
  for (auto _ : state) {
    MarksGrid::Marks marks{MarksGrid::keysOf(chosen), MarksGrid::keysOf(shortDays), MarksGrid::keysOf(adjusted)};
    auto grids = MarksGrid::build(months, first, last, marks, now, zone());
    benchmark::DoNotOptimize(grids);
  }
}
BENCHMARK(BM_MarksTap)->Unit(benchmark::kMicrosecond);

// Building the 730 days themselves, done once when the calendar opens.
void BM_BuildMonths(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CalendarMonths::build(today(), zone()));
}
BENCHMARK(BM_BuildMonths)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
