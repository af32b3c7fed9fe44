#pragma once
// The one reader of a length a peer sends: a Content-Length of an HTTP, RTSP
// or CFL head, the length of an interleaved media frame, a length field inside
// a CFL body. Every such number is read here once, as one unsigned 64-bit
// value checked against the limit of the reader that asked, and the number is
// handed on from there: two parsers never read the same length their own way
// and disagree about where the next message starts.
//
// A length that is not a number, carries a sign, or exceeds the reader's
// limit (which includes anything beyond 64 bits) is a fault; the reader treats
// it as an impossible frame (it ends the connection, or refuses the message a
// surrounding frame delimits). Sums of lengths go through addPeerLengths, so
// no skip or total can wrap. Pure functions, safe on any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cfl {

enum class PeerLengthFault : uint8_t {
  kNone,
  kNotANumber,  // empty, blanks only, a "+", or anything but decimal digits
  kNegative,    // a "-" in front of digits
  kTooLarge,    // above the reader's limit (or beyond 64 bits)
};

struct PeerLength {
  uint64_t value = 0;  // meaningful only when fault is kNone
  PeerLengthFault fault = PeerLengthFault::kNone;
  bool ok() const { return fault == PeerLengthFault::kNone; }
};

// A decimal length as a header or a body field carries it: spaces and tabs
// around it are allowed, in between only the digits 0-9 (leading zeros are
// fine). Never reads past the view.
PeerLength readPeerLength(std::string_view text, uint64_t limit);

// An unsigned length written in `size` bytes (1 to 8) in network order, as
// an interleaved frame's header carries it; kTooLarge above `limit`.
PeerLength readPeerLengthBigEndian(const uint8_t* bytes, size_t size, uint64_t limit);
// The same in little-endian order (the length extension of RTP over TCP).
PeerLength readPeerLengthLittleEndian(const uint8_t* bytes, size_t size, uint64_t limit);

// a + b when it is at most `limit`; false (and *sum untouched) otherwise.
bool addPeerLengths(uint64_t a, uint64_t b, uint64_t limit, uint64_t* sum);

// A short English name of a fault for logs ("not a number", ...).
const char* peerLengthFaultText(PeerLengthFault fault);

}  // namespace cfl
