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
// byte, so every frame's last byte has a fixed zero bit; a SID frame also
// names the speech mode the source was in.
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

// Whether the last byte of a whole unit, `last`, keeps the zero bits its
// type pads with.
bool PaddingHolds(const Unit& unit, uint8_t last);

// Whether a byte may be the last of a unit: every unit's last byte ends in a
// zero bit (a speech or SID frame's padding, the no-data header's and the
// file header's last bit).
inline bool MayEndAUnit(uint8_t last) { return (last & 1) == 0; }

// A speech mode (0-7), or none.
using Mode = std::optional<uint8_t>;

// The speech mode a whole unit shows: a speech frame's own, a SID frame's
// mode indication; none for a no-data frame or the file header.
Mode ModeOf(const Unit& unit, const uint8_t* p);

// Where a stream stands, as its last frames showed it: its speech mode, and
// whether it is in a pause (its last frame a SID or no-data frame).
struct Context {
  Mode mode;
  bool pause = false;
  void After(const Unit& unit, const uint8_t* p);
};

// Whether a unit, of which `have` bytes are at p, goes on from the context:
// speech in the stream's mode; in a pause, a SID naming that mode or no data;
// the file header always. Nothing goes on from a stream whose mode is not
// known.
bool GoesOn(const Context& context, const Unit& unit, const uint8_t* p, uint32_t have);

}  // namespace playsdk::amr
