#pragma once
// The AMR-NB storage format (RFC 4867), unit by unit: what the bytes at a
// place say about the unit that begins there.
//
// A stream is an optional file header ("#!AMR\n") and frames. Each frame
// begins with a one-byte header: a zero padding bit, four bits of frame type,
// the quality bit and two zero padding bits. The frame type gives the frame's
// size: eight speech modes, the silence descriptor (SID), six reserved types
// that are not valid and the no-data frame, which is its header alone. The
// speech or SID bits after the header are padded with zero bits to a whole
// byte, so every frame's last byte has a fixed zero bit.
//
// Plain functions over bytes the caller owns; no state, any thread.
#include <cstdint>
#include <optional>

namespace playsdk::amr {

// The longest unit: a 12.2 kbit/s frame, its header included.
constexpr uint32_t kLongestUnit = 32;
constexpr uint32_t kFileHeaderBytes = 6;
constexpr uint8_t kTypeSid = 8;
constexpr uint8_t kTypeNoData = 15;
// The type given to the file header, which no frame header can name.
constexpr uint8_t kTypeFileHeader = 16;

struct Unit {
  uint32_t size = 0;  // bytes, the header included
  uint8_t type = 0;   // frame type 0-8 or 15, or kTypeFileHeader
  bool good = false;  // the quality bit (a file header counts as good)
};

// The unit that begins at p, of which `have` bytes (at least one) are there:
// a frame whose header is valid, or the file header (or, at the end of the
// bytes, its start). None where the first byte begins neither.
std::optional<Unit> UnitAt(const uint8_t* p, uint32_t have);

// The units UnitAt has looked at on this thread: what reading a stream has
// cost, by which a test holds a reader to its bound whatever the bytes.
uint64_t UnitsLookedAt();

// Whether the last byte of a whole unit, `last`, keeps the zero bits its
// type pads with.
bool PaddingHolds(const Unit& unit, uint8_t last);

// Whether `rest`, the last `n` bytes of a unit whose start came before them,
// ends it as its type does: a frame's last byte keeps its padding, a file
// header's rest is the header's own last bytes.
bool RestHolds(const Unit& unit, const uint8_t* rest, uint32_t n);

// Whether `rest` bytes ending in `last` may be the rest of a unit whose start
// came before them: of a unit longer than `rest`, whose last byte keeps the
// zero bits its type pads with (a 10.2 or 12.2 kbit/s frame's four from 21
// bytes on, a zero bit below that).
bool MayEndACutUnit(uint32_t rest, uint8_t last);

// Whether `bytes` bytes ending in `last` may lie wholly inside one unit, its
// header before them: then no reading of them can show that a frame begins
// among them (every payload of up to 30 bytes, one of 31 ending in a 12.2
// kbit/s frame's padding).
bool MayLieInsideAUnit(uint32_t bytes, uint8_t last);

}  // namespace playsdk::amr
