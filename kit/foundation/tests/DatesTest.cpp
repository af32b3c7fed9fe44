#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/tests/ZoneWalk.h"

namespace {

using namespace std::chrono;

// 2026-03-09 02:05:07.089 UTC: a Monday, 10:05 in Shanghai.
const kit::WallTime kInstant = sys_days(year(2026) / 3 / 9) + hours(2) + minutes(5) + seconds(7) + milliseconds(89);

class DatesTest : public ::testing::Test {
 protected:
  DatesTest() { kit::TimeZone::setDevice(kit::TimeZone::fixed(hours(-5), "test-5")); }
  ~DatesTest() override { kit::TimeZone::setDevice(std::nullopt); }
};

TEST_F(DatesTest, TheApplicationsPatternsFormatAndParseBack) {
  struct Case {
    const char* pattern;
    const char* shanghai;
    const char* device;  // UTC-5
    bool roundTrips;     // the pattern holds the whole instant to the second or better
    bool reformats = true;  // the parsed text formats back the same (false: week day not in the text's date)
  } cases[] = {
      {"yyyy-MM-dd", "2026-03-09", "2026-03-08", false},
      {"yyyy-MM-dd HH:mm", "2026-03-09 10:05", "2026-03-08 21:05", false},
      {"yyyyMMdd", "20260309", "20260308", false},
      {"yyyyMMddHHmmssSSS", "20260309100507089", "20260308210507089", true},
      {"HH:mm:ss", "10:05:07", "21:05:07", false},
      {"yyyy-MM-dd HH-mm-ss", "2026-03-09 10-05-07", "2026-03-08 21-05-07", true},
      {"yyyy-MM-dd HH:mm:ss", "2026-03-09 10:05:07", "2026-03-08 21:05:07", true},
      {"yyyy年M月d日 EEEE a h:mm", "2026年3月9日 星期一 上午 10:05", "2026年3月8日 星期日 下午 9:05", false},
      {"MMMM MMM E EEEEE 'at' ''HH''", "三月 3月 周一 一 at '10'", "三月 3月 周日 日 at '21'", false, false},
  };
  for (const auto& c : cases) {
    auto shanghai = kit::DateFormatter::make(c.pattern, kit::TimeZone::shanghai());
    ASSERT_TRUE(shanghai.ok()) << c.pattern << ": " << shanghai.error();
    EXPECT_EQ(shanghai->format(kInstant), c.shanghai) << c.pattern;
    EXPECT_EQ(kit::formatDate(kInstant, c.pattern).value(), c.device) << c.pattern;
    auto parsed = shanghai->parse(c.shanghai);
    ASSERT_TRUE(parsed.has_value()) << c.pattern;
    if (c.reformats) {
      EXPECT_EQ(shanghai->format(*parsed), c.shanghai) << c.pattern;
    }
    if (c.roundTrips) {
      EXPECT_EQ(floor<seconds>(*parsed), floor<seconds>(kInstant)) << c.pattern;
    }
  }
  EXPECT_EQ(kit::parseDate("20260309100507089", "yyyyMMddHHmmssSSS", kit::TimeZone::shanghai()),
            kit::WallTime(floor<milliseconds>(kInstant)));
  // Fields a pattern lacks default to 2000-01-01 00:00.
  EXPECT_EQ(kit::formatDate(*kit::parseDate("10:05", "HH:mm"), "yyyy-MM-dd HH:mm:ss").value(), "2000-01-01 10:05:00");
}

TEST_F(DatesTest, BadPatternsAndTextsGiveClearFailures) {
  for (const char* pattern : {"yyyy-MM-dd 'T", "yyyy-QQ", "EEEEEEE", "yyyy-MM-dd zzz"}) {
    auto f = kit::DateFormatter::make(pattern);
    ASSERT_FALSE(f.ok()) << pattern;
    EXPECT_NE(f.error().find(pattern), std::string::npos) << f.error();
    EXPECT_FALSE(kit::formatDate(kInstant, pattern).ok());
    EXPECT_FALSE(kit::parseDate("2026", pattern).has_value());
  }
  struct Case {
    const char* text;
    const char* pattern;
  } bad[] = {
      {"2026-13-01", "yyyy-MM-dd"},   {"2026-02-29", "yyyy-MM-dd"},   {"2026-04-31", "yyyy-MM-dd"},
      {"2026-03-09 10:00", "yyyy-MM-dd"}, {"", "yyyy-MM-dd"},         {"20260309", "yyyy-MM-dd"},
      {"2026-3-9x", "yyyy-MM-dd"},    {"2026030", "yyyyMMdd"},        {"24:00:00", "HH:mm:ss"},
      {"10:60", "HH:mm"},             {"二〇二六", "yyyy"},            {"13:00 下午", "h:mm a"},
  };
  for (const auto& c : bad) EXPECT_FALSE(kit::parseDate(c.text, c.pattern).has_value()) << c.text;
  EXPECT_TRUE(kit::parseDate("2024-02-29", "yyyy-MM-dd").has_value());
  EXPECT_TRUE(kit::parseDate("2026-3-9", "yyyy-MM-dd").has_value());  // short fields read when not abutting
}

TEST_F(DatesTest, WeekdaysAndMonthsHaveTheirChineseNames) {
  // Saturday 20:00 UTC is already Sunday in Shanghai.
  const kit::WallTime t = sys_days(year(2024) / 1 / 6) + hours(20);
  EXPECT_EQ(kit::Dates::weekday(t, kit::TimeZone::shanghai()), 1);
  EXPECT_EQ(kit::Dates::weekdayName(kit::Dates::weekday(t, kit::TimeZone::shanghai())), "周日");
  EXPECT_EQ(kit::Dates::weekdayName(kit::Dates::weekday(t, kit::TimeZone::device())), "周六");
  EXPECT_EQ(kit::Dates::weekdayLongName(4), "星期三");
  EXPECT_EQ(kit::Dates::weekdayName(0), "");
  EXPECT_EQ(kit::Dates::weekdayName(8), "");
  EXPECT_EQ(kit::Dates::monthName(12), "十二月");
  EXPECT_EQ(kit::Dates::monthName(13), "");
  EXPECT_EQ(kit::formatDate(sys_days(year(2026) / 12 / 1) + hours(12), "MMMM").value(), "十二月");
  EXPECT_EQ(kit::Dates::fromComponents({2026, 12, 1, 0, 0, 0, 0}, kit::TimeZone::shanghai()),
            kit::parseDate("十二月 1 2026", "MMMM d yyyy", kit::TimeZone::shanghai()));
}

TEST_F(DatesTest, DatesOutsideWhatTheClockHoldsAreRefused) {
  const kit::TimeZone utc = kit::TimeZone::fixed(std::chrono::seconds(0), "UTC");
  // The first and last whole years a 64-bit count of nanoseconds holds.
  EXPECT_TRUE(kit::Dates::fromComponents({kit::Dates::kFirstYear, 1, 1, 0, 0, 0, 0}, utc));
  EXPECT_TRUE(kit::Dates::fromComponents({kit::Dates::kLastYear, 12, 31, 23, 59, 59, 999}, kit::TimeZone::shanghai()));
  for (const int y : {kit::Dates::kFirstYear - 1, kit::Dates::kLastYear + 1, 2263, 9999, 99999, -9999}) {
    EXPECT_FALSE(kit::Dates::fromComponents({y, 6, 1, 12, 0, 0, 0}, utc)) << y;
  }
  EXPECT_FALSE(kit::parseDate("99999-01-01", "yyyy-MM-dd", utc));
  const kit::WallTime last = *kit::parseDate("2261-12-31 23:59:59", "yyyy-MM-dd HH:mm:ss", utc);
  EXPECT_EQ(kit::formatDate(last, "yyyy-MM-dd HH:mm:ss", utc).value(), "2261-12-31 23:59:59");
  EXPECT_EQ(kit::Dates::fromUnixSeconds(1e300), kit::WallTime::max());
  EXPECT_EQ(kit::Dates::fromUnixSeconds(-1e300), kit::WallTime::min());
}

TEST_F(DatesTest, ZonesByNameAndStartOfDay) {
  EXPECT_EQ(kit::TimeZone::named("Asia/Shanghai")->offsetAt(kInstant), hours(8));
  EXPECT_EQ(kit::TimeZone::named("GMT+08:00")->offsetAt(kInstant), hours(8));
  EXPECT_EQ(kit::TimeZone::named("UTC-0530")->offsetAt(kInstant), -(hours(5) + minutes(30)));
  EXPECT_EQ(kit::TimeZone::named("UTC")->offsetAt(kInstant), seconds(0));
  EXPECT_FALSE(kit::TimeZone::named("Mars/Olympus").ok());
  EXPECT_FALSE(kit::TimeZone::named("GMT+99").ok());
  EXPECT_EQ(kit::formatDate(kit::Dates::startOfDay(kInstant, kit::TimeZone::shanghai()), "yyyy-MM-dd HH:mm:ss.SSS",
                            kit::TimeZone::shanghai())
                .value(),
            "2026-03-09 00:00:00.000");
  EXPECT_EQ(kit::Dates::unixSeconds(kit::Dates::fromUnixSeconds(1700000000.5)), 1700000000.5);
  // The machine's own zone works too (whatever it is).
  kit::TimeZone::setDevice(std::nullopt);
  auto local = kit::parseDate("2026-03-09 10:05:07", "yyyy-MM-dd HH:mm:ss");
  ASSERT_TRUE(local);
  EXPECT_EQ(kit::formatDate(*local, "yyyy-MM-dd HH:mm:ss").value(), "2026-03-09 10:05:07");
}

// The process's zone set through TZ for one test, and put back after it.
class LocalZoneScope {
 public:
  explicit LocalZoneScope(const char* tz) {
    if (const char* was = std::getenv("TZ")) saved_ = was;
    ::setenv("TZ", tz, 1);
    ::tzset();
    kit::TimeZone::setDevice(std::nullopt);
  }
  ~LocalZoneScope() {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(DatesTest, ATimeSkippedByTheClocksGoingForwardResolvesForwardOnItsOwnDay) {
  struct Case {
    const char* tz;
    kit::DateComponents asked;
    const char* expected;  // local, after the change
  } cases[] = {
      // Midnights that never happen: the clocks go from 00:00 straight to 01:00.
      {"America/Santiago", {2026, 9, 6, 0, 0}, "2026-09-06 01:00"},
      {"America/Santiago", {2026, 9, 6, 0, 30}, "2026-09-06 01:30"},
      {"America/Havana", {2026, 3, 8, 0, 0}, "2026-03-08 01:00"},
      {"Atlantic/Azores", {2026, 3, 29, 0, 0}, "2026-03-29 01:00"},
      // Nuuk and Scoresbysund go from 23:00 straight to the next day's 00:00: the
      // skipped hour keeps its day with the last instant before the change.
      {"America/Nuuk", {2026, 3, 28, 23, 30}, "2026-03-28 22:59"},
      {"America/Nuuk", {2026, 3, 28, 23, 0}, "2026-03-28 22:59"},
      {"America/Scoresbysund", {2026, 3, 28, 23, 45}, "2026-03-28 22:59"},
      // The hour skipped in the night in Berlin.
      {"Europe/Berlin", {2026, 3, 29, 2, 30}, "2026-03-29 03:30"},
      // Times around the gaps are what they say.
      {"America/Santiago", {2026, 9, 5, 23, 59}, "2026-09-05 23:59"},
      {"America/Santiago", {2026, 9, 6, 1, 0}, "2026-09-06 01:00"},
      {"Europe/Berlin", {2026, 10, 25, 2, 30}, "2026-10-25 02:30"},
      {"America/Nuuk", {2026, 3, 28, 22, 45}, "2026-03-28 22:45"},
      {"America/Nuuk", {2026, 3, 29, 0, 0}, "2026-03-29 00:00"},
  };
  for (const auto& c : cases) {
    LocalZoneScope zone(c.tz);
    SCOPED_TRACE(c.tz);
    const auto t = kit::Dates::fromComponents(c.asked, kit::TimeZone::device());
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(kit::formatDate(*t, "yyyy-MM-dd HH:mm").value(), c.expected);
    EXPECT_EQ(kit::formatDate(kit::Dates::startOfDay(*t, kit::TimeZone::device()), "yyyy-MM-dd").value(),
              std::string(c.expected).substr(0, 10));
  }
}

// Every zone of the system's time-zone database, every quarter hour of every
// day from 2020 to 2030 on which the zone's offset changes (and the days either
// side): each keeps its civil day. On the other days the offset is the same all
// day long and a date is read straight; the benchmark dates_every_zone_bench
// walks every day of the years.
TEST(DatesEveryZone, EveryQuarterHourAroundEachChangeKeepsItsCivilDay) {
  const auto zones = kit::testing::zoneNames();
  ASSERT_FALSE(zones.empty()) << "no zones in " << kit::testing::kZoneDatabase << " (Debian's tzdata)";
  kit::testing::ZoneWalk walk(2020, 2030, kit::testing::ZoneWalk::Days::AroundChanges);
  const auto figures = walk.walk(zones);
  std::string shown;
  for (const auto& line : figures.firstFailures) shown += "\n  " + line;
  std::printf("every zone, 2020-2030, days around each change: %zu zones, %llu days, %llu instants, %llu failures\n",
              figures.zones, static_cast<unsigned long long>(figures.days),
              static_cast<unsigned long long>(figures.instants), static_cast<unsigned long long>(figures.failures));
  EXPECT_EQ(figures.failures, 0u) << figures.failingZones.size() << " zones fail:" << shown;
  // The walk does meet the zones whose gap runs to midnight and those whose gap
  // begins at it.
  EXPECT_GT(figures.days, 0u);
  for (const char* zone : {"America/Nuuk", "America/Santiago", "Europe/Berlin"}) {
    EXPECT_NE(std::find(zones.begin(), zones.end(), zone), zones.end()) << zone;
  }
}

TEST_F(DatesTest, NowComesFromTheInstalledClock) {
  kit::VirtualClockScope time;
  time.clock().setWallNow(kInstant);
  EXPECT_EQ(kit::Dates::now(), kInstant);
  time.advance(hours(24));
  EXPECT_EQ(kit::formatDate(kit::Dates::now(), "yyyy-MM-dd", kit::TimeZone::shanghai()).value(), "2026-03-10");
}

}  // namespace
