#pragma once
// Reads every byte a frame record points to, for fuzz targets and tests: a
// record that points at bytes the parser no longer holds shows up under
// AddressSanitizer when they are read. Header-only; nothing is kept.
#include <cstdint>

#include "platform/play/stream/ParsedFrameInfo.h"

namespace Daver::StreamParser {

// Sums n bytes into a sink the compiler cannot drop.
inline void ReadAllBytes(const uint8_t* p, int32_t n) {
  static volatile uint32_t sink = 0;
  if (p == nullptr || n <= 0) return;
  uint32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += p[i];
  sink = sink + sum;
}

// The frame and payload bytes of a record.
inline void ReadRecordBytes(const ParsedFrameInfo& r) {
  ReadAllBytes(r.pFrame, r.nFrameLength);
  ReadAllBytes(r.pBody, r.nBodyLength);
}

}  // namespace Daver::StreamParser
