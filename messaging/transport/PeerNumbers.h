#pragma once
// Arithmetic on numbers a peer sent. A gateway's number can be anything a
// 64-bit field or a decimal text holds, so every product, sum or difference
// of one is made exactly here: a result that does not fit is refused (none),
// never wrapped. Pure functions, safe from any thread.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace messaging::transport::PeerNumbers {

inline constexpr int64_t kSecondsPerMinute = 60;

// The integer a decimal text starts with (blanks and one "+" or "-" allowed in
// front, anything after the digits ignored, as a peer's "5abc" reads 5); 0 for
// a text with no leading digits; none for digits beyond the 64-bit range.
inline std::optional<int64_t> leadingInteger(std::string_view text) {
  size_t at = text.find_first_not_of(" \t\n");
  if (at == std::string_view::npos) return 0;
  if (text[at] == '+') ++at;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  if (ec != std::errc()) return 0;
  return value;
}

// Seconds for a count of minutes given as text: 0 for an empty text; none
// when the minutes, or the seconds they make, leave the 64-bit range.
inline std::optional<int64_t> secondsFromMinutes(std::string_view minutes) {
  if (minutes.empty()) return 0;
  const auto value = leadingInteger(minutes);
  int64_t seconds = 0;
  if (!value || __builtin_mul_overflow(*value, kSecondsPerMinute, &seconds)) return std::nullopt;
  return seconds;
}

// Whether `later` - `earlier` >= `bound`, decided exactly whatever the values.
inline bool differenceAtLeast(int64_t later, int64_t earlier, int64_t bound) {
  return static_cast<__int128>(later) - static_cast<__int128>(earlier) >= static_cast<__int128>(bound);
}

}  // namespace messaging::transport::PeerNumbers
