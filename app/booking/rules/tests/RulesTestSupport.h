#pragma once
// Dates for the booking rules' tables. The tables run in the device's zone,
// which CTest sets through TZ (UTC, UTC+8, UTC+9 and a zone with summer time),
// so every expectation holds in each of them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "kit/foundation/Dates.h"

namespace app::testing {

inline kit::TimeZone device() { return kit::TimeZone::device(); }

// The instant of a wall-clock time in the device's zone.
inline kit::WallTime local(int y, int mo, int d, int h = 12, int mi = 0) {
  kit::DateComponents c;
  c.year = y;
  c.month = mo;
  c.day = d;
  c.hour = h;
  c.minute = mi;
  auto t = kit::Dates::fromComponents(c, device());
  EXPECT_TRUE(t.has_value());
  return t.value_or(kit::WallTime{});
}

// The instant of a UTC wall-clock time.
inline kit::WallTime utc(int y, int mo, int d, int h, int mi) {
  kit::DateComponents c;
  c.year = y;
  c.month = mo;
  c.day = d;
  c.hour = h;
  c.minute = mi;
  return kit::Dates::fromComponents(c, kit::TimeZone::fixed(std::chrono::seconds(0), "UTC")).value();
}

inline std::string dayOf(kit::WallTime t) {
  const auto c = kit::Dates::components(t, device());
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", c.year, c.month, c.day);
  return b;
}

inline std::string zoneName() {
  const char* tz = std::getenv("TZ");
  return tz ? tz : "(local)";
}

}  // namespace app::testing
