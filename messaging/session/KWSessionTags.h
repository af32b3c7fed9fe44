#pragma once
// Tags as the session files them (signed decimal text) and as callbacks
// report them. Internal to the session's units.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace messaging::session {

inline std::optional<int64_t> tagOf(const std::string& text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A tag as most callbacks report it: its value saturated to 32 bits.
inline int64_t tag32(const std::string& text) {
  const int64_t value = tagOf(text).value_or(0);
  return std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

}  // namespace messaging::session
