/*
 * Converts between instants and calendar fields in a zone, and between instants and text. A zone
 * only supplies an offset for an instant; Dates::components() adds it to get local fields, and
 * Dates::fromComponents() searches for the instant whose offset gives the fields back.
 * DateFormatter::make() compiles a pattern into tokens once, then format() and parse() walk the
 * same tokens. Parsing collects fields and leaves most range checks to fromComponents(). The only
 * shared state is the replacement for the device's zone, guarded by a mutex.
 */
#include "kit/foundation/Dates.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>

namespace kit {

namespace chr = std::chrono;

namespace {

// The weekday tables start on Sunday, so weekday 1 to 7 is read at index weekday - 1.
constexpr std::array<const char*, 7> kWeekdayShort = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
constexpr std::array<const char*, 7> kWeekdayLong = {"星期日", "星期一", "星期二", "星期三",
                                                     "星期四", "星期五", "星期六"};
constexpr std::array<const char*, 7> kWeekdayNarrow = {"日", "一", "二", "三", "四", "五", "六"};
constexpr std::array<const char*, 12> kMonthNames = {"一月", "二月", "三月", "四月",   "五月",   "六月",
                                                     "七月", "八月", "九月", "十月", "十一月", "十二月"};
constexpr const char* kAm = "上午";
constexpr const char* kPm = "下午";
constexpr int kDefaultYear = 2000;
constexpr int kSecondsPerHour = 3600;

std::mutex gDeviceMutex;
std::optional<TimeZone> gDeviceOverride;

// Widens but does not cut: pad(2024, 1) is "2024". The sign goes before the zeros, so pad(-5, 3)
// is "-005".
std::string pad(int64_t v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

// pos must not exceed text.size(), or substr() throws; parse() keeps to this by advancing only
// over text it has matched.
bool startsWith(std::string_view text, size_t pos, std::string_view what) {
  return text.substr(pos, what.size()) == what;
}

bool isNumericLetter(char c) { return std::string_view("yMLdHhKkmsS").find(c) != std::string_view::npos; }
// Tells parse() which tokens are digits. Months of three or more letters are names, and a
// literal's letter 0 is not in the list, so both end a run of abutting numbers.
bool isNumericToken(char letter, int count) {
  if ((letter == 'M' || letter == 'L') && count >= 3) return false;
  return isNumericLetter(letter);
}

// Offset in seconds written as "+8", "+08", "+0800", "+08:00".
std::optional<int> parseOffset(std::string_view s) {
  // No suffix means no offset, which is how plain "UTC" and "GMT" are accepted.
  if (s.empty()) return 0;
  int sign = s[0] == '+' ? 1 : s[0] == '-' ? -1 : 0;
  if (!sign) return std::nullopt;
  s.remove_prefix(1);
  int hours = 0, minutes = 0;
  std::string digits;
  for (char c : s) {
    if (c == ':') continue;
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits += c;
  }
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  if (digits.size() <= 2) {
    hours = std::stoi(digits);
  } else {
    // The last two digits are minutes, so "+530" and "+05:30" both give 5 * 3600 + 30 * 60 = 19800
    // seconds.
    hours = std::stoi(digits.substr(0, digits.size() - 2));
    minutes = std::stoi(digits.substr(digits.size() - 2));
  }
  if (hours > 14 || minutes > 59) return std::nullopt;
  return sign * (hours * kSecondsPerHour + minutes * 60);
}

}  // namespace

// --- TimeZone

TimeZone TimeZone::device() {
  std::lock_guard lock(gDeviceMutex);
  if (gDeviceOverride) return *gDeviceOverride;
  // The zero offset is a placeholder: with local set, offsetAt() asks the system for each instant,
  // because summer time changes the answer.
  return TimeZone(true, chr::seconds(0), "device");
}

// Affects later calls of device() only; a formatter already made keeps its own copy of the zone.
void TimeZone::setDevice(std::optional<TimeZone> zone) {
  std::lock_guard lock(gDeviceMutex);
  gDeviceOverride = std::move(zone);
}

TimeZone TimeZone::fixed(chr::seconds offset, std::string name) { return TimeZone(false, offset, std::move(name)); }

TimeZone TimeZone::shanghai() { return fixed(chr::hours(8), "Asia/Shanghai"); }

Result<TimeZone> TimeZone::named(std::string_view name) {
  // The zones of China (and its neighbours on the same offset) have kept UTC+8
  // without summer time since 1991.
  for (std::string_view china : {"Asia/Shanghai", "Asia/Chongqing", "Asia/Chungking", "Asia/Harbin", "PRC",
                                 "Asia/Hong_Kong", "Asia/Macau", "Asia/Taipei"}) {
    if (name == china) return fixed(chr::hours(8), std::string(name));
  }
  for (std::string_view prefix : {"UTC", "GMT"}) {
    if (name.substr(0, prefix.size()) == prefix) {
      // A suffix that is not an offset falls through to the failure below. On success the zone
      // keeps the name as it was written.
      if (auto off = parseOffset(name.substr(prefix.size()))) return fixed(chr::seconds(*off), std::string(name));
    }
  }
  return Result<TimeZone>::failure("unknown time zone \"" + std::string(name) + "\"");
}

chr::seconds TimeZone::offsetAt(WallTime t) const {
  if (!local_) return offset_;
  // Rounds down rather than towards zero, so half a second before 1970 belongs to second -1, not
  // 0.
  const time_t tt = chr::system_clock::to_time_t(chr::floor<chr::seconds>(t));
  struct tm tm {};
  if (!::localtime_r(&tt, &tm)) return chr::seconds(0);
  return chr::seconds(tm.tm_gmtoff);
}

// --- Dates

WallTime Dates::now() { return Clock::wallClockNow(); }

DateComponents Dates::components(WallTime t, const TimeZone& zone) {
  // Shifts the instant by the offset and then reads it as if it were UTC. Rounding down keeps the
  // time of day non-negative before 1970: one millisecond before the epoch is 23:59:59.999 of the
  // previous day in UTC.
  const auto local = chr::floor<chr::milliseconds>(t) + zone.offsetAt(t);
  const auto day = chr::floor<chr::days>(local);
  const chr::year_month_day ymd(day);
  const auto tod = local - day;
  DateComponents c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  const auto ms = chr::duration_cast<chr::milliseconds>(tod).count();
  c.hour = static_cast<int>(ms / 3'600'000);
  c.minute = static_cast<int>(ms / 60'000 % 60);
  c.second = static_cast<int>(ms / 1000 % 60);
  c.millisecond = static_cast<int>(ms % 1000);
  // The C encoding counts Sunday as 0, so a Thursday is 4 there and 5 here.
  c.weekday = static_cast<int>(chr::weekday(day).c_encoding()) + 1;
  return c;
}

int Dates::daysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  const chr::year_month_day_last last(chr::year(year), chr::month_day_last(chr::month(static_cast<unsigned>(month))));
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

namespace {
bool sameCivilDay(WallTime t, const TimeZone& zone, const DateComponents& c) {
  const DateComponents at = Dates::components(t, zone);
  return at.year == c.year && at.month == c.month && at.day == c.day;
}
}  // namespace

std::optional<WallTime> Dates::fromComponents(const DateComponents& c, const TimeZone& zone) {
  // The month is checked before the day, whose limit depends on it. The year limits must hold
  // before the fields become a WallTime below, as its count could overflow.
  if (c.year < kFirstYear || c.year > kLastYear || c.month < 1 || c.month > 12 || c.day < 1 ||
      c.day > daysInMonth(c.year, c.month) || c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 ||
      c.second < 0 || c.second > 59 || c.millisecond < 0 || c.millisecond > 999) {
    return std::nullopt;
  }
  const chr::sys_days day = chr::year_month_day(chr::year(c.year), chr::month(static_cast<unsigned>(c.month)),
                                                chr::day(static_cast<unsigned>(c.day)));
  // The fields read as if they were UTC; the real instant is this value less the zone's offset.
  const WallTime local = WallTime(day) + chr::hours(c.hour) + chr::minutes(c.minute) + chr::seconds(c.second) +
                         chr::milliseconds(c.millisecond);
  // The offset depends on the instant we are looking for: settle it in two steps
  // (enough across a change of summer time).
  WallTime t = local - zone.offsetAt(local);
  // The first guess may use the offset from the wrong side of a change. Where clocks go from 02:00
  // (UTC+1) to 03:00 (UTC+2) at 01:00 UTC, 01:30 is first read with +2 and gives 23:30 UTC; the
  // offset there is +1, which corrects it to 00:30 UTC.
  t = local - zone.offsetAt(t);
  // Only a time that exists survives the way back. A time that occurs twice when clocks go back
  // passes too, and just one of its two instants is returned.
  if (t + zone.offsetAt(t) == local) return t;
  // The fields fall into the time skipped when the clocks went forward. Read
  // with the offset in force before the change they land as far past the gap
  // as they lay inside it: on the same civil day where the gap ends inside the
  // day (a midnight that never happens in Santiago or Havana is 01:00). Where
  // the gap runs to the end of the day (Nuuk goes from 23:00 straight to the
  // next day's 00:00) that would be the next day: the day is kept with the last
  // instant before the gap.
  constexpr chr::hours kAround{24};
  // Clocks going forward raise the offset, so the smaller of the two is the one before the change.
  // Sampling a day to each side gets clear of the gap itself.
  const auto before = std::min(zone.offsetAt(t - kAround), zone.offsetAt(t + kAround));
  const auto after = std::max(zone.offsetAt(t - kAround), zone.offsetAt(t + kAround));
  // In the zone above, the skipped 02:30 less the old +1 is 01:30 UTC, which the zone shows as
  // 03:30.
  const WallTime forward = local - before;
  if (sameCivilDay(forward, zone, c)) return forward;
  // The change lies in (local - after, local - before]: find its second.
  auto lo = chr::floor<chr::seconds>(local - after);   // still before the change
  auto hi = chr::ceil<chr::seconds>(local - before);   // already after it
  // Halves the span while lo keeps the old offset and hi the new one, so hi ends as the first
  // second after the change. For 23:30 where UTC-2 becomes UTC-1 at 01:00 UTC, the span is 00:30
  // to 01:30 UTC, hi settles on 01:00, and a millisecond earlier is 22:59:59.999 local time.
  while (hi - lo > chr::seconds(1)) {
    const auto mid = lo + (hi - lo) / 2;
    if (zone.offsetAt(mid) == before) lo = mid;
    else hi = mid;
  }
  const WallTime lastBefore = WallTime(hi) - chr::milliseconds(1);
  // A gap that swallows the whole day (Samoa's 30 December 2011) leaves no
  // instant of it: the forward reading (the next day's same time) stands in.
  return sameCivilDay(lastBefore, zone, c) ? lastBefore : forward;
}

WallTime Dates::startOfDay(WallTime t, const TimeZone& zone) {
  DateComponents c = components(t, zone);
  c.hour = c.minute = c.second = c.millisecond = 0;
  // Where midnight is skipped this is the first moment after the gap, such as 01:00. A day in a
  // year outside the supported range returns t unchanged.
  return fromComponents(c, zone).value_or(t);
}

std::string Dates::weekdayName(int weekday) { return weekday >= 1 && weekday <= 7 ? kWeekdayShort[weekday - 1] : ""; }
std::string Dates::weekdayLongName(int weekday) {
  return weekday >= 1 && weekday <= 7 ? kWeekdayLong[weekday - 1] : "";
}
std::string Dates::monthName(int month) { return month >= 1 && month <= 12 ? kMonthNames[month - 1] : ""; }

WallTime Dates::fromUnixSeconds(double seconds) {
  if (!std::isfinite(seconds)) seconds = 0;
  // Converting a double past the range of the count is undefined: stop short.
  constexpr double kLimit = static_cast<double>(chr::duration_cast<chr::seconds>(WallTime::duration::max()).count());
  // The limit has lost the fraction of its last second, so a value strictly inside it fits the
  // count when converted.
  if (seconds >= kLimit) return WallTime::max();
  if (seconds <= -kLimit) return WallTime::min();
  return WallTime(chr::duration_cast<WallTime::duration>(chr::duration<double>(seconds)));
}

double Dates::unixSeconds(WallTime t) { return chr::duration<double>(t.time_since_epoch()).count(); }

int64_t Dates::unixMilliseconds(WallTime t) {
  // Cuts towards zero, unlike components(): 1.5 ms before the epoch is -1 here but falls in
  // millisecond -2 there.
  return chr::duration_cast<chr::milliseconds>(t.time_since_epoch()).count();
}

// --- DateFormatter

Result<DateFormatter> DateFormatter::make(std::string_view pattern, TimeZone zone) {
  std::vector<Token> tokens;
  // Joins neighbouring literal text into one token, so quoted and plain characters in a row are
  // compared in one go.
  auto literal = [&](std::string_view s) {
    if (tokens.empty() || tokens.back().letter != 0) tokens.push_back(Token{});
    tokens.back().literal += s;
  };
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') {
      // A doubled quote outside quoted text is one quote character and opens nothing.
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        literal("'");
        i += 2;
        continue;
      }
      size_t j = i + 1;
      std::string text;
      for (;;) {
        if (j >= pattern.size()) {
          return Result<DateFormatter>::failure("unterminated quote in date pattern \"" + std::string(pattern) + "\"");
        }
        // Inside quotes a doubled quote is text and a single one closes: "h 'o''clock'" becomes
        // the field h and the literal " o'clock".
        if (pattern[j] == '\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            text += '\'';
            j += 2;
            continue;
          }
          break;
        }
        text += pattern[j++];
      }
      literal(text);
      i = j + 1;
      continue;
    }
    // Letters are reserved for fields, so unknown ones are refused rather than copied. In the C
    // locale the bytes of Chinese text are not letters and are gathered into literals below.
    if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      const int count = static_cast<int>(j - i);
      if (std::string_view("yMLdHhKkmsSEa").find(c) == std::string_view::npos) {
        return Result<DateFormatter>::failure(std::string("unsupported letter '") + c + "' in date pattern \"" +
                                              std::string(pattern) + "\"");
      }
      // Nine digits at most also keeps each number that parse() reads within an int.
      if (count > 9 || (c == 'E' && count > 5) || ((c == 'M' || c == 'L') && count > 5)) {
        return Result<DateFormatter>::failure("field too long in date pattern \"" + std::string(pattern) + "\"");
      }
      tokens.push_back(Token{c, count, {}});
      i = j;
      continue;
    }
    literal(std::string_view(&pattern[i], 1));
    ++i;
  }
  return DateFormatter(std::string(pattern), std::move(zone), std::move(tokens));
}

std::string DateFormatter::format(WallTime t) const {
  const DateComponents c = Dates::components(t, zone_);
  std::string out;
  for (const Token& tok : tokens_) {
    const int n = tok.count;
    switch (tok.letter) {
      case 0: out += tok.literal; break;
      // Two letters give the last two digits (2024 is "24"); other counts are minimum widths.
      case 'y': out += n == 2 ? pad(c.year % 100, 2) : pad(c.year, n); break;
      case 'M':
      case 'L':
        if (n <= 2) {
          out += pad(c.month, n);
        } else if (n == 3) {
          out += std::to_string(c.month) + "月";
        } else if (n == 4) {
          out += Dates::monthName(c.month);
        } else {
          out += std::to_string(c.month);
        }
        break;
      case 'd': out += pad(c.day, n); break;
      case 'H': out += pad(c.hour, n); break;
      // The four hour letters differ at the edges: midnight is 0 for H, 24 for k, 12 for h and 0
      // for K, while 13:00 is 13, 13, 1 and 1.
      case 'k': out += pad(c.hour == 0 ? 24 : c.hour, n); break;
      case 'h': out += pad(c.hour % 12 == 0 ? 12 : c.hour % 12, n); break;
      case 'K': out += pad(c.hour % 12, n); break;
      case 'm': out += pad(c.minute, n); break;
      case 's': out += pad(c.second, n); break;
      case 'S': {
        // The digits are a fraction of a second, so they are cut or extended on the right: 987 ms
        // is "98" for SS and "98700" for SSSSS.
        std::string ms = pad(c.millisecond, 3);
        out += n <= 3 ? ms.substr(0, static_cast<size_t>(n)) : ms + std::string(static_cast<size_t>(n - 3), '0');
        break;
      }
      case 'E':
        out += n == 4 ? kWeekdayLong[c.weekday - 1] : n == 5 ? kWeekdayNarrow[c.weekday - 1] : kWeekdayShort[c.weekday - 1];
        break;
      case 'a': out += c.hour < 12 ? kAm : kPm; break;
    }
  }
  return out;
}

std::optional<WallTime> DateFormatter::parse(std::string_view text) const {
  DateComponents c;
  c.year = kDefaultYear;
  // Hour and half of the day are kept apart until the end because the marker may stand before or
  // after the hour.
  int hour12 = -1;       // h/K read, waiting for a/上午/下午
  int pm = -1;           // 0 am, 1 pm
  size_t pos = 0;
  for (size_t ti = 0; ti < tokens_.size(); ++ti) {
    const Token& tok = tokens_[ti];
    if (tok.letter == 0) {
      if (!startsWith(text, pos, tok.literal)) return std::nullopt;
      pos += tok.literal.size();
      continue;
    }
    if (isNumericToken(tok.letter, tok.count)) {
      // Abutting numeric fields ("yyyyMMdd") take exactly their width.
      const bool abutting = ti + 1 < tokens_.size() && isNumericToken(tokens_[ti + 1].letter, tokens_[ti + 1].count);
      // A field standing alone is lenient: d takes "5" or "15", and y up to four digits. In
      // "yyyyMMdd" the first two fields must have their exact width, since nothing else shows
      // where "20240315" divides.
      size_t maxDigits = tok.letter == 'y' ? std::max(4, tok.count) : tok.letter == 'S' ? tok.count : std::max(2, tok.count);
      size_t minDigits = abutting ? static_cast<size_t>(tok.count) : 1;
      if (abutting) maxDigits = static_cast<size_t>(tok.count);
      size_t end = pos;
      while (end < text.size() && end - pos < maxDigits && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      if (end - pos < minDigits || end == pos) return std::nullopt;
      int v = 0;
      std::from_chars(text.data() + pos, text.data() + end, v);
      const size_t digits = end - pos;
      pos = end;
      switch (tok.letter) {
        // Only two digits read by yy are placed in the 2000s: "24" is 2024, while "1999" stays
        // 1999.
        case 'y': c.year = (tok.count == 2 && digits == 2) ? 2000 + v : v; break;
        case 'M':
        case 'L': c.month = v; break;
        case 'd': c.day = v; break;
        case 'H': c.hour = v; break;
        case 'k':
          if (v < 1 || v > 24) return std::nullopt;
          // k writes midnight as 24, which becomes hour 0 of the same date.
          c.hour = v % 24;
          break;
        case 'h':
          if (v < 1 || v > 12) return std::nullopt;
          // 12 becomes 0, so adding 12 for the afternoon gives noon for 12 PM and midnight for 12
          // AM.
          hour12 = v % 12;
          break;
        case 'K':
          if (v > 11) return std::nullopt;
          hour12 = v;
          break;
        case 'm': c.minute = v; break;
        case 's': c.second = v; break;
        case 'S': {
          // A fraction: "5" is 500 ms, "05" is 50 ms, "0051" is 5 ms.
          double frac = v / std::pow(10.0, static_cast<double>(digits));
          c.millisecond = static_cast<int>(frac * 1000);
          break;
        }
      }
      continue;
    }
    // Text fields.
    bool matched = false;
    if (tok.letter == 'M' || tok.letter == 'L') {
      for (int m = 12; m >= 1 && !matched; --m) {  // longest names first ("十二月" before "二月")
        const std::string name = tok.count == 4 ? Dates::monthName(m) : std::to_string(m) + "月";
        if (startsWith(text, pos, name)) {
          c.month = m;
          pos += name.size();
          matched = true;
        }
      }
    } else if (tok.letter == 'E') {
      // The number of letters is not consulted: a long, short or narrow name fits any E field. A
      // name that contradicts the date is accepted.
      for (const auto* table : {&kWeekdayLong, &kWeekdayShort, &kWeekdayNarrow}) {
        for (const char* name : *table) {
          if (!matched && startsWith(text, pos, name)) {
            pos += std::string_view(name).size();
            matched = true;  // the week day is implied by the date; it is only checked for shape
          }
        }
      }
    } else if (tok.letter == 'a') {
      // The English markers are accepted in capitals only; format() writes just the Chinese ones.
      for (auto [name, value] : {std::pair{kAm, 0}, std::pair{kPm, 1}, std::pair{"AM", 0}, std::pair{"PM", 1}}) {
        if (!matched && startsWith(text, pos, name)) {
          pos += std::string_view(name).size();
          pm = value;
          matched = true;
        }
      }
    }
    if (!matched) return std::nullopt;
  }
  // Leftover text is a mismatch, so a valid beginning is not enough.
  if (pos != text.size()) return std::nullopt;
  // A 12-hour field replaces any hour read by H or k, and without a marker it counts as morning.
  // With H, an afternoon marker still turns 3 into 15 but leaves 15 alone.
  if (hour12 >= 0) c.hour = hour12 + (pm == 1 ? 12 : 0);
  else if (pm == 1 && c.hour < 12) c.hour += 12;
  // Values stored unchecked above, such as month 13 or 31 April, are refused here.
  return Dates::fromComponents(c, zone_);
}

Result<std::string> formatDate(WallTime t, std::string_view pattern, const TimeZone& zone) {
  // Compiles the pattern on each call; code that formats many dates alike can keep a DateFormatter
  // instead.
  auto f = DateFormatter::make(pattern, zone);
  if (!f) return Result<std::string>::failure(f.error());
  return f->format(t);
}

std::optional<WallTime> parseDate(std::string_view text, std::string_view pattern, const TimeZone& zone) {
  auto f = DateFormatter::make(pattern, zone);
  // A bad pattern and a text that does not fit look the same to the caller; DateFormatter::make()
  // tells them apart.
  if (!f) return std::nullopt;
  return f->parse(text);
}

}  // namespace kit
