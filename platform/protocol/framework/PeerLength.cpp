/*
 * Reads lengths from decimal text or from raw bytes in either byte order, and adds them, each
 * against a limit the caller passes. A result with a fault carries the value 0. Range checks come
 * before the arithmetic they protect, so no accepted value has wrapped.
 */
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of a length; kTooLarge as soon as the value passes `limit`
// (the loop still checks every character, so "9...9x" is not a number).
PeerLength readDigits(std::string_view digits, uint64_t limit) {
  // Blanks alone and a lone "-" both end here, as nothing is left once they are stripped.
  if (digits.empty()) return {0, PeerLengthFault::kNotANumber};
  uint64_t value = 0;
  bool tooLarge = false;
  for (char c : digits) {
    if (!isDigit(c)) return {0, PeerLengthFault::kNotANumber};
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (tooLarge) continue;
    // This is value * 10 + d > limit rearranged so it cannot wrap; testing d first keeps limit - d
    // from going below zero. With limit 100 and value 10, digit 0 passes (10 > 10 is false) and
    // digit 1 fails (10 > 9).
    if (d > limit || value > (limit - d) / 10) {
      tooLarge = true;
      continue;
    }
    value = value * 10 + d;
  }
  if (tooLarge) return {0, PeerLengthFault::kTooLarge};
  return {value, PeerLengthFault::kNone};
}

}  // namespace

PeerLength readPeerLength(std::string_view text, uint64_t limit) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  std::string_view number = text.substr(begin, end - begin);
  if (!number.empty() && number.front() == '-') {
    // A sign in front of a number is a negative length; in front of anything
    // else it is no number at all.
    const PeerLength magnitude = readDigits(number.substr(1), UINT64_MAX);
    // Too large a magnitude still counts as negative, and so does "-0"; "-5x" is not a number.
    return {0, magnitude.fault == PeerLengthFault::kNotANumber ? PeerLengthFault::kNotANumber
                                                                : PeerLengthFault::kNegative};
  }
  return readDigits(number, limit);
}

PeerLength readPeerLengthBigEndian(const uint8_t* bytes, size_t size, uint64_t limit) {
  // More than 8 bytes would shift the leading ones out of the 64-bit value unnoticed.
  if (bytes == nullptr || size < 1 || size > 8) return {0, PeerLengthFault::kNotANumber};
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
  if (value > limit) return {0, PeerLengthFault::kTooLarge};
  return {value, PeerLengthFault::kNone};
}

PeerLength readPeerLengthLittleEndian(const uint8_t* bytes, size_t size, uint64_t limit) {
  if (bytes == nullptr || size < 1 || size > 8) return {0, PeerLengthFault::kNotANumber};
  uint64_t value = 0;
  // Starts at the last byte, the most significant one: 01 02 gives 513 here and 258 in big-endian
  // order. The index is i - 1 because an unsigned i cannot count below 0.
  for (size_t i = size; i > 0; --i) value = value << 8 | bytes[i - 1];
  if (value > limit) return {0, PeerLengthFault::kTooLarge};
  return {value, PeerLengthFault::kNone};
}

bool addPeerLengths(uint64_t a, uint64_t b, uint64_t limit, uint64_t* sum) {
  // The first test keeps limit - a from wrapping for the second.
  if (a > limit || b > limit - a) return false;
  if (sum != nullptr) *sum = a + b;
  return true;
}

const char* peerLengthFaultText(PeerLengthFault fault) {
  switch (fault) {
    case PeerLengthFault::kNone: return "a length";
    case PeerLengthFault::kNotANumber: return "not a number";
    case PeerLengthFault::kNegative: return "negative";
    case PeerLengthFault::kTooLarge: return "too large";
  }
  return "not a number";
}

}  // namespace cfl
