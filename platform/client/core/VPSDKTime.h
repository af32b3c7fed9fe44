#pragma once
// `VPSDKTime`: clock readings and calendar conversions of the client core.
// Every reading goes through the dsl clock, so tests run it on virtual time.
// Conversions are the plain local-time conversions of the C library: no hour
// is added or taken away for daylight saving. Objects are not shared; the
// class operations keep no state and may be called from any thread.
#include <cstdint>
#include <ctime>

#include "platform/dsl/DClock.h"

namespace VPSdk {

class VPSDKTime {
 public:
  VPSDKTime() = default;
  virtual ~VPSDKTime() = default;

  // The record takes the local calendar time of msSinceEpoch.
  void SetTimeMs(int64_t msSinceEpoch);
  // The record takes the current local time (millisecond resolution).
  void SetNow();
  const dsl::DCalendar& Calendar() const { return m_calendar; }

  // Seconds since the epoch of a local broken-down time (its daylight-saving
  // field taken as given); 0 for null.
  static int64_t MakeTime(struct tm* t);
  // The current time in seconds; also stored through out when given.
  static int64_t Now(int64_t* out = nullptr);
  // The current time in milliseconds since the epoch.
  static int64_t NowMs();
  // 0 with out filled; 22 for a null time pointer; -1 when the conversion fails.
  static int32_t LocalTime(struct tm* out, const int64_t* seconds);

 private:
  dsl::DCalendar m_calendar;  // 1970-01-01 00:00:00.000 until set
};

}  // namespace VPSdk
