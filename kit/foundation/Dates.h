#pragma once
// Dates: calendar dates, time zones and the date formats of the application.
//
// Times are Clock::WallTime (system_clock); Dates::now() reads the installed
// kit::Clock, so tests set the date with VirtualClock::setWallNow(). A TimeZone is
// the device's (the process's local zone, which tests may replace with a fixed
// one) or a fixed offset such as "Asia/Shanghai" (UTC+8, no summer time).
// DateFormatter formats and parses the patterns of the Unicode date-format
// standard with the zh_CN names ("周日", "星期日", "一月", "上午"); a pattern it
// cannot serve is an error from make(), a text that does not fit the pattern
// parses to nothing. Fields missing from a parsed text default to 2000-01-01
// 00:00:00.000. Plain values; any thread.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Result.h"

namespace kit {

using WallTime = Clock::WallTime;

class TimeZone {
 public:
  // The device's zone: the process's local zone unless a test set another.
  static TimeZone device();
  // Replaces the device's zone (tests); nothing goes back to the local zone.
  static void setDevice(std::optional<TimeZone> zone);
  // "Asia/Shanghai" (and the other zones of China), "UTC", "GMT", "GMT+8",
  // "GMT+08:00", "UTC-05:30"; an error for names it does not know.
  static Result<TimeZone> named(std::string_view name);
  static TimeZone shanghai();
  static TimeZone fixed(std::chrono::seconds offset, std::string name);

  // Offset from UTC at the instant t.
  std::chrono::seconds offsetAt(WallTime t) const;
  const std::string& name() const { return name_; }
  bool isLocal() const { return local_; }

 private:
  TimeZone(bool local, std::chrono::seconds offset, std::string name)
      : local_(local), offset_(offset), name_(std::move(name)) {}
  bool local_;
  std::chrono::seconds offset_;
  std::string name_;
};

// A date's fields in one zone. weekday: 1 = Sunday … 7 = Saturday.
struct DateComponents {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 0;  // filled by Dates::components(); ignored when building a date
};

class Dates {
 public:
  // The current date on the installed clock.
  static WallTime now();
  static DateComponents components(WallTime t, const TimeZone& zone);
  // The years a WallTime can hold (a signed 64-bit count of nanoseconds reaches
  // from September 1677 to April 2262); dates are built only inside them.
  static constexpr int kFirstYear = 1678;
  static constexpr int kLastYear = 2261;
  // The instant of the fields in the zone; nothing when a field is out of range
  // (month 13, 31 April, hour 24...) or the year lies outside kFirstYear to
  // kLastYear. A time the zone skips when its clocks go forward stays on its
  // civil day: it resolves forward, past the gap, when the gap ends inside the
  // day (00:30 of a day whose midnight never happens is 01:30), and to the last
  // instant before the gap when the gap runs to the next day (23:30 where the
  // clocks go from 23:00 to the next day's 00:00 is 22:59:59.999).
  static std::optional<WallTime> fromComponents(const DateComponents& c, const TimeZone& zone);
  static int weekday(WallTime t, const TimeZone& zone) { return components(t, zone).weekday; }
  // Start (00:00) of t's day in the zone.
  static WallTime startOfDay(WallTime t, const TimeZone& zone);
  static int daysInMonth(int year, int month);

  // "周日" … "周六" for 1 … 7, "" otherwise.
  static std::string weekdayName(int weekday);
  // "星期日" … "星期六" for 1 … 7, "" otherwise.
  static std::string weekdayLongName(int weekday);
  // "一月" … "十二月" for 1 … 12, "" otherwise.
  static std::string monthName(int month);

  // Seconds past what a WallTime holds give its first or last instant; a value
  // that is not finite gives the epoch.
  static WallTime fromUnixSeconds(double seconds);
  static double unixSeconds(WallTime t);
  static int64_t unixMilliseconds(WallTime t);
};

class DateFormatter {
 public:
  // Compiles the pattern (letters y M L d H h K k m s S E a; text in single
  // quotes, "''" for a quote; other characters stand for themselves).
  static Result<DateFormatter> make(std::string_view pattern, TimeZone zone = TimeZone::device());

  std::string format(WallTime t) const;
  // The instant the text names; nothing when it does not fit the pattern whole.
  std::optional<WallTime> parse(std::string_view text) const;

  const std::string& pattern() const { return pattern_; }
  const TimeZone& zone() const { return zone_; }

 private:
  struct Token {
    char letter = 0;  // 0: literal
    int count = 0;
    std::string literal;
  };
  DateFormatter(std::string pattern, TimeZone zone, std::vector<Token> tokens)
      : pattern_(std::move(pattern)), zone_(std::move(zone)), tokens_(std::move(tokens)) {}

  std::string pattern_;
  TimeZone zone_;
  std::vector<Token> tokens_;
};

// One-off helpers over DateFormatter.
Result<std::string> formatDate(WallTime t, std::string_view pattern, const TimeZone& zone = TimeZone::device());
std::optional<WallTime> parseDate(std::string_view text, std::string_view pattern,
                                  const TimeZone& zone = TimeZone::device());

}  // namespace kit
