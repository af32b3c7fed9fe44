#pragma once
// Stream type detection and the parser factory. Detection slides a 32-bit
// window over the first bytes of a stream: most formats are recognised by a
// magic value or start code at some position (the earliest position wins), a few
// by the bytes around it or by repeated occurrences, and elementary streams
// without a container by statistics over the MPEG start codes met on the way.
// The detector keeps its statistics across attempts; one per analyzer.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/play/stream/LogicData.h"
#include "platform/play/stream/StreamParseBase.h"

namespace Daver::StreamParser {

// Bytes a window must hold before detection examines it.
constexpr int32_t kDetectMinimumBytes = 4096;

struct StreamTypeDetector {
  // The byte xx of every 00 00 01 xx met where no rule matched; never cleared.
  std::vector<uint8_t> startCodes;
  int32_t count4A5653 = 0;    // positions holding 4A 56 53 xx
  int32_t count10000902 = 0;  // positions holding 10 00 09 02 (top bit ignored)
};

// The stream type number found in the window, or 0; marks in the window which
// bytes to keep for the next attempt.
int32_t DetectStreamType(StreamTypeDetector& detector, CLogicData& window);

// One position of the slide: the type the value at `position` proves, or 0.
int32_t MatchStreamMagic(StreamTypeDetector& detector, CLogicData& window, uint32_t value, int32_t position);

// The type the collected start codes point to, or 0.
int32_t GuessElementaryStream(const std::vector<uint8_t>& startCodes);

// A new parser for the type, or null for a type this library has no parser for.
std::unique_ptr<IStreamAnalzyer> CreateStreamParser(int32_t type);

}  // namespace Daver::StreamParser
