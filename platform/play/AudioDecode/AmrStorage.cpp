#include "platform/play/AudioDecode/AmrStorage.h"

#include <algorithm>
#include <cstring>

namespace playsdk::amr {

namespace {

constexpr char kFileHeader[] = "#!AMR\n";

struct FrameType {
  uint8_t size;     // bytes, the header included; 0: not a valid type
  uint8_t padBits;  // zero bits at the end of the last byte
};
// By frame type: 4.75 to 12.2 kbit/s (95, 103, 118, 134, 148, 159, 204 and
// 244 bits), SID (39 bits), six reserved types, no data.
constexpr FrameType kFrameTypes[16] = {{13, 1}, {14, 1}, {16, 2}, {18, 2}, {20, 4}, {21, 1}, {27, 4}, {32, 4},
                                       {6, 1},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0}, {1, 0}};
// The header's padding: the top bit and the two lowest.
constexpr uint8_t kHeaderPadding = 0x83;
constexpr uint8_t kQualityBit = 0x04;

thread_local uint64_t t_unitsLookedAt = 0;

}  // namespace

std::optional<Unit> UnitAt(const uint8_t* p, uint32_t have) {
  ++t_unitsLookedAt;
  if (have == 0) return std::nullopt;
  const uint32_t compared = std::min(have, kFileHeaderBytes);
  if (std::memcmp(p, kFileHeader, compared) == 0) return Unit{kFileHeaderBytes, kTypeFileHeader, true};
  const uint8_t header = p[0];
  if (header & kHeaderPadding) return std::nullopt;
  const uint8_t type = (header >> 3) & 0x0F;
  if (kFrameTypes[type].size == 0) return std::nullopt;
  return Unit{kFrameTypes[type].size, type, (header & kQualityBit) != 0};
}

bool PaddingHolds(const Unit& unit, uint8_t last) {
  if (unit.type == kTypeFileHeader) return true;
  const uint8_t bits = kFrameTypes[unit.type].padBits;
  return (last & ((1u << bits) - 1)) == 0;
}

bool RestHolds(const Unit& unit, const uint8_t* rest, uint32_t n) {
  if (n == 0 || n > unit.size) return false;
  if (unit.type == kTypeFileHeader) return std::memcmp(rest, kFileHeader + kFileHeaderBytes - n, n) == 0;
  return PaddingHolds(unit, rest[n - 1]);
}

bool MayEndACutUnit(uint32_t rest, uint8_t last) {
  // The file header ends in '\n', whose lowest bit is zero, as a SID frame's.
  uint8_t fewest = 8;
  for (const FrameType& type : kFrameTypes) {
    if (type.size > rest && type.size > 1) fewest = std::min(fewest, type.padBits);
  }
  return fewest < 8 && (last & ((1u << fewest) - 1)) == 0;
}

bool MayLieInsideAUnit(uint32_t bytes, uint8_t last) {
  for (const FrameType& type : kFrameTypes) {
    // Ending before the unit's end, or at it, on its padding.
    if (type.size >= bytes + 2) return true;
    if (type.size == bytes + 1 && (last & ((1u << type.padBits) - 1)) == 0) return true;
  }
  return false;
}

uint64_t UnitsLookedAt() { return t_unitsLookedAt; }

}  // namespace playsdk::amr
