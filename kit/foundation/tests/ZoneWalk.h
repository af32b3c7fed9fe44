#pragma once
// ZoneWalk: asks Dates::fromComponents for every quarter hour of every civil
// day of some years in every zone of the system's time-zone database, and
// checks what comes back: the asked civil day, the asked time where the zone
// has it, and another time only where the clocks skipped the asked one. The zones are set one after the other
// as the process's zone (TZ), so the walk runs alone on its thread; TZ is put
// back when it ends. Shared by the test (the days around each change of
// offset, every zone) and the benchmark (every day).
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/foundation/Dates.h"

namespace kit::testing {

// The database's list of zones, one line "Z <name> ..." per zone (links name
// the same zones again and are left out).
inline constexpr const char* kZoneDatabase = "/usr/share/zoneinfo/tzdata.zi";

inline std::vector<std::string> zoneNames() {
  std::vector<std::string> names;
  std::ifstream in(kZoneDatabase);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line[0] == 'Z' && line[1] == ' ') {
      std::istringstream fields(line.substr(2));
      std::string name;
      fields >> name;
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

struct ZoneWalkFigures {
  size_t zones = 0;
  uint64_t days = 0;
  uint64_t instants = 0;
  uint64_t failures = 0;
  std::set<std::string> failingZones;
  std::vector<std::string> firstFailures;  // at most kShownFailures, "zone: asked -> got"
  static constexpr size_t kShownFailures = 20;
};

class ZoneWalk {
 public:
  enum class Days { Every, AroundChanges };

  ZoneWalk(int firstYear, int lastYear, Days days) : firstYear_(firstYear), lastYear_(lastYear), days_(days) {}

  ZoneWalkFigures walk(const std::vector<std::string>& zones) {
    ZoneWalkFigures figures;
    const char* was = std::getenv("TZ");
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    TimeZone::setDevice(std::nullopt);
    for (const auto& name : zones) {
      ::setenv("TZ", name.c_str(), 1);
      ::tzset();
      walkZone(name, figures);
      ++figures.zones;
    }
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    return figures;
  }

 private:
  using Days_ = std::chrono::sys_days;

  static std::string text(const DateComponents& c) {
    char b[40];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second, c.millisecond);
    return b;
  }

  // The civil days (as day numbers) within a day of every change of offset:
  // the offset is read every twelve hours (no zone changes it twice within a
  // day and back), and where it changed, the days of both readings in both
  // offsets, and their neighbours, are taken.
  std::set<int64_t> daysAroundChanges(const TimeZone& zone) const {
    using namespace std::chrono;
    std::set<int64_t> out;
    const auto from = sys_days(year(firstYear_) / 1 / 1) - days(2);
    const auto to = sys_days(year(lastYear_) / 12 / 31) + days(2);
    constexpr hours kStep{12};
    auto dayOf = [](WallTime t, seconds offset) { return floor<days>(t + offset).time_since_epoch().count(); };
    WallTime t = from;
    seconds offset = zone.offsetAt(t);
    for (WallTime next = t + kStep; next <= to; t = next, next += kStep) {
      const seconds nextOffset = zone.offsetAt(next);
      if (nextOffset == offset) continue;
      for (auto [at, off] : {std::pair{t, offset}, {t, nextOffset}, {next, offset}, {next, nextOffset}}) {
        const int64_t d = dayOf(at, off);
        for (int64_t k = d - 1; k <= d + 1; ++k) out.insert(k);
      }
      offset = nextOffset;
    }
    return out;
  }

  void walkZone(const std::string& name, ZoneWalkFigures& figures) const {
    using namespace std::chrono;
    const TimeZone zone = TimeZone::device();
    const auto first = sys_days(year(firstYear_) / 1 / 1).time_since_epoch().count();
    const auto last = sys_days(year(lastYear_) / 12 / 31).time_since_epoch().count();
    std::set<int64_t> chosen;
    if (days_ == Days::AroundChanges) chosen = daysAroundChanges(zone);
    for (int64_t number = first; number <= last; ++number) {
      if (days_ == Days::AroundChanges && !chosen.count(number)) continue;
      walkDay(name, zone, year_month_day(sys_days(days(number))), figures);
    }
  }

  void walkDay(const std::string& name, const TimeZone& zone, const std::chrono::year_month_day& ymd,
               ZoneWalkFigures& figures) const {
    using namespace std::chrono;
    ++figures.days;
    for (int minutes = 0; minutes < 24 * 60; minutes += 15) {
      DateComponents asked;
      asked.year = static_cast<int>(ymd.year());
      asked.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
      asked.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
      asked.hour = minutes / 60;
      asked.minute = minutes % 60;
      ++figures.instants;
      const auto t = Dates::fromComponents(asked, zone);
      std::string fault;
      if (!t) {
        fault = "no date";
      } else {
        const DateComponents got = Dates::components(*t, zone);
        if (got.year != asked.year || got.month != asked.month || got.day != asked.day) {
          fault = "another day " + text(got);
        } else if ((got.hour != asked.hour || got.minute != asked.minute || got.second || got.millisecond) &&
                   !skipped(asked, *t, zone)) {
          fault = "another time " + text(got);
        }
      }
      if (fault.empty()) continue;
      ++figures.failures;
      figures.failingZones.insert(name);
      if (figures.firstFailures.size() < ZoneWalkFigures::kShownFailures)
        figures.firstFailures.push_back(name + ": " + text(asked) + " -> " + fault);
    }
  }

  // No instant near t reads as the asked fields: the zone skipped them. Every
  // offset the zone has within a day of t is tried.
  static bool skipped(const DateComponents& asked, WallTime t, const TimeZone& zone) {
    using namespace std::chrono;
    const WallTime local = sys_days(year(asked.year) / asked.month / asked.day) + hours(asked.hour) +
                           minutes(asked.minute);
    for (auto probe = t - hours(24); probe <= t + hours(24); probe += minutes(15)) {
      const seconds offset = zone.offsetAt(probe);
      if (zone.offsetAt(local - offset) == offset) return false;
    }
    return true;
  }

  int firstYear_;
  int lastYear_;
  Days days_;
};

}  // namespace kit::testing
