// A caller's time-out in seconds as the clocks' milliseconds, over the whole
// range a double holds: nothing overflows, nothing huge turns negative.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

#include "messaging/transport/Timeouts.h"

namespace messaging::transport {
namespace {

TEST(Timeouts, EveryDoubleBecomesNoneItselfOrTheLongest) {
  constexpr int64_t kLongest = static_cast<int64_t>(kLongestTimeoutSeconds) * 1000;
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, int64_t> cases[] = {
      {std::nan(""), 0},
      {-inf, 0},
      {-DBL_MAX, 0},
      {-1, 0},
      {-DBL_MIN, 0},
      {-0.0, 0},
      {0, 0},
      {std::numeric_limits<double>::denorm_min(), 1},  // positive stays a limit
      {0.0001, 1},
      {0.001, 1},
      {1.5, 1'500},
      {30, 30'000},
      {kLongestTimeoutSeconds, kLongest},
      {kLongestTimeoutSeconds + 1, kLongest},
      {1e17, kLongest},
      {9.3e15, kLongest},  // past what int64 milliseconds hold once multiplied
      {DBL_MAX, kLongest},
      {inf, kLongest},
  };
  for (const auto& [seconds, millis] : cases)
    EXPECT_EQ(timeoutMillis(seconds).count(), millis) << (std::ostringstream() << seconds).str();
  // The longest still fits the steady clock's nanoseconds after a century of uptime.
  const auto century = std::chrono::hours(24 * 365 * 100);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::nanoseconds>(timeoutMillis(inf) + century).count(),
            std::numeric_limits<int64_t>::max());
}

// What stands for "the operation's default": everything that is not a finite
// number of seconds above 0. A finite time-out stands however long it is.
TEST(Timeouts, OnlyAFinitePositiveTimeOutStandsForItself) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double kDefault = 50;
  const std::pair<double, double> cases[] = {
      {std::nan(""), kDefault},
      {-std::nan(""), kDefault},
      {-inf, kDefault},
      {-DBL_MAX, kDefault},
      {-1, kDefault},
      {-0.0, kDefault},
      {0, kDefault},
      {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
      {1.5, 1.5},
      {1e17, 1e17},
      {DBL_MAX, DBL_MAX},
      {inf, kDefault},
  };
  for (const auto& [seconds, expected] : cases)
    EXPECT_EQ(timeoutOr(seconds, kDefault), expected) << (std::ostringstream() << seconds).str();
}

}  // namespace
}  // namespace messaging::transport
