#pragma once
// Time-outs as the client's callers give them, seconds in a double, turned
// into the clocks' milliseconds in one place. A caller may pass anything a
// double holds, and an unchecked conversion of a huge value overflows: +inf or
// 1e17 seconds came out negative and expired at once. Here:
// - a positive value up to kLongestTimeoutSeconds is itself, rounded up to
//   whole milliseconds (so a positive time-out never reads as none);
// - a larger value, +inf included, is kLongestTimeoutSeconds: no practical
//   limit, and far inside what the clocks' nanoseconds hold after now;
// - 0, a negative value, -inf and NaN are 0 milliseconds, which each caller
//   reads as it reads 0 (its default, or no limit where it has none).
// An operation that has a default takes it through timeoutOr, the one place
// that decides which given time-outs stand for "the default": every send,
// request, control packet and sign-in, and the HTTP side channel. There +inf
// is not a number of seconds either and takes the default, so that a sign-in
// or a request always ends; a finite time-out, however long, stands.
// Pure functions, safe from any thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace messaging::transport {

// Ten years.
inline constexpr double kLongestTimeoutSeconds = 10.0 * 365 * 24 * 60 * 60;
// A sign-in's time-out when its caller gives 0 or less, NaN or an infinity:
// the same 50 s as registerApp's sign-in, so that every sign-in ends.
inline constexpr double kDefaultSignInTimeoutSeconds = 50;

// The time-out an operation runs with: the given one when it is a finite number
// above 0, else (0, a negative value, NaN or an infinity) the operation's
// default.
inline double timeoutOr(double seconds, double fallback) {
  return std::isfinite(seconds) && seconds > 0 ? seconds : fallback;
}

inline std::chrono::milliseconds timeoutMillis(double seconds) {
  if (!(seconds > 0)) return std::chrono::milliseconds(0);  // NaN compares false
  const double millis = std::ceil(std::min(seconds, kLongestTimeoutSeconds) * 1000);
  return std::chrono::milliseconds(static_cast<int64_t>(millis));
}

}  // namespace messaging::transport
