/*
 * Reads the wall clock and converts between epoch times and local calendar time, either into the
 * object's own record or through stateless class operations.
 */
#include "platform/client/core/VPSDKTime.h"

#include <cerrno>

namespace VPSdk {

void VPSDKTime::SetTimeMs(int64_t msSinceEpoch) {
  dsl::DCalendar c;
  // Converted into a temporary first, so a failed conversion leaves the earlier time in place.
  if (dsl::ToLocalCalendar(msSinceEpoch, &c)) m_calendar = c;
}

void VPSDKTime::SetNow() { SetTimeMs(dsl::NowWallMs()); }

int64_t VPSDKTime::MakeTime(struct tm* t) {
  if (t == nullptr) return 0;
  return static_cast<int64_t>(mktime(t));
}

int64_t VPSDKTime::Now(int64_t* out) {
  // Integer division drops the milliseconds: 1999 ms gives 1 second.
  const int64_t now = dsl::NowWallMs() / 1000;
  if (out) *out = now;
  return now;
}

int64_t VPSDKTime::NowMs() { return dsl::NowWallMs(); }

int32_t VPSDKTime::LocalTime(struct tm* out, const int64_t* seconds) {
  if (seconds == nullptr) return EINVAL;  // 22
  if (out == nullptr) return -1;
  const time_t s = static_cast<time_t>(*seconds);
  return localtime_r(&s, out) ? 0 : -1;
}

}  // namespace VPSdk
