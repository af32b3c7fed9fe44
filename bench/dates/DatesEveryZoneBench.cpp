// The whole walk of dates over every zone: each quarter hour of each civil day
// of 2020 to 2030 built with Dates::fromComponents in every zone of the
// system's time-zone database and read back. Reports the figures (zones, days,
// instants, failures) as counters and the time one walk takes; the failing
// dates, if any, on standard error.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "kit/foundation/tests/ZoneWalk.h"

namespace {

void BM_EveryZoneEveryQuarterHour(benchmark::State& state) {
  const auto zones = kit::testing::zoneNames();
  if (zones.empty()) {
    state.SkipWithError("no zones in /usr/share/zoneinfo/tzdata.zi (Debian's tzdata)");
    return;
  }
  kit::testing::ZoneWalkFigures figures;
  for (auto _ : state) {
    kit::testing::ZoneWalk walk(2020, 2030, kit::testing::ZoneWalk::Days::Every);
    figures = walk.walk(zones);
  }
  for (const auto& line : figures.firstFailures) std::fprintf(stderr, "%s\n", line.c_str());
  state.counters["zones"] = static_cast<double>(figures.zones);
  state.counters["days"] = static_cast<double>(figures.days);
  state.counters["instants"] = static_cast<double>(figures.instants);
  state.counters["failures"] = static_cast<double>(figures.failures);
  if (figures.failures) state.SkipWithError("dates left their civil day");
}
BENCHMARK(BM_EveryZoneEveryQuarterHour)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
