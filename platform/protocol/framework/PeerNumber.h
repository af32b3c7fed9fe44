#pragma once
// The one reader of a number a peer writes as text inside a reply body: a
// field of a form, of an XML element or attribute, of a JSON member, of a
// record list. Every body codec of the framework, every hand-written decoder
// and every module reader that hands a peer's number to a caller reads it
// here, so a reply is judged by one rule whatever its body form:
//
//   - a whole number is decimal digits with an optional sign, blanks (space,
//     tab, CR, LF) allowed around it; nothing else (no empty text, no "abc",
//     no "12abc", no hexadecimal);
//   - it must be a value of its field's width. The platform writes its
//     numbers both ways (its element replies print every number as a 32-bit
//     unsigned one, a signed -1 as 4294967295, and several unsigned fields go
//     out with "%d"), so a field N bits wide takes every value from -2^(N-1)
//     to 2^N - 1 and keeps its low N bits: a 32-bit field reads -1 and
//     4294967295 alike, and 4294967296 is out of its range. A field narrower
//     than 32 bits also takes its negative values as those replies print
//     them (an 8-bit -1 as 4294967295, not 4294967294);
//   - a fraction is what "%f" writes (an exponent allowed), and finite;
//   - a truth value is true/false or yes/no in any case, or a whole number
//     of 32 bits (true unless 0: the platform keeps its flags in numbers).
//
// A value that does not read is never taken as 0: the caller's reply is
// unreadable. Pure functions, safe on any thread.
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace cfl {

// A whole number of a field `bits` wide (1 to 64): true with its low `bits`
// bits in *out (sign-extended for the caller to narrow), false for text that
// is no such number.
bool readPeerWhole(std::string_view text, unsigned bits, uint64_t* out);
// A fraction (decimal point and exponent allowed), finite: true with the value.
bool readPeerFraction(std::string_view text, double* out);
// A truth value: true, false, yes, no (any case) or a 32-bit whole number
// (true unless 0), blanks around it.
bool readPeerTruth(std::string_view text, bool* out);

// A number of the type of the field it goes to (an integer, an enum, bool,
// float or double): true with *out set; false leaves *out as it was.
template <class T>
bool readPeerNumber(std::string_view text, T* out) {
  if constexpr (std::is_same_v<T, bool>) {
    return readPeerTruth(text, out);
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> v{};
    if (!readPeerNumber(text, &v)) return false;
    *out = static_cast<T>(v);
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    double v = 0;
    if (!readPeerFraction(text, &v)) return false;
    *out = static_cast<T>(v);
    return true;
  } else {
    static_assert(std::is_integral_v<T>, "a peer number goes to a number field");
    uint64_t bits = 0;
    if (!readPeerWhole(text, sizeof(T) * 8, &bits)) return false;
    *out = static_cast<T>(bits);
    return true;
  }
}

// A number handed to a caller as a value (a count, a state, a port): taken
// as it is written, it must be a number of T. Into a signed field narrower
// than 64 bits it is read wide and must fit, so 2^31 and above are out of a
// 32-bit field's range rather than its negative numbers; the platform's
// signed spelling of an unsigned field's values (-1 for every bit set) is
// kept. readPeerNumber's 32-bit reading is for the numbers a caller keeps
// as the bits that came (an id handed back, a signed field printed
// unsigned).
template <class T>
bool readPeerValue(std::string_view text, T* out) {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T> && sizeof(T) < 8) {
    int64_t wide = 0;
    if (!readPeerNumber(text, &wide) || wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max()) {
      return false;
    }
    // A 64-bit field keeps the low bits of numbers up to 2^64-1: one written
    // without a sign that came back negative was past 2^63.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (wide < 0 && (first == std::string_view::npos || text[first] != '-')) return false;
    *out = static_cast<T>(wide);
    return true;
  } else {
    return readPeerNumber(text, out);
  }
}

// What a reader found of a field a peer may send: not there, there and read,
// or there and not readable as its type.
enum class PeerField : uint8_t { kAbsent, kRead, kUnreadable };

}  // namespace cfl
