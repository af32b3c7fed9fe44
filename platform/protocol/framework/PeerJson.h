#pragma once
// The one way platform code reads JSON text that came from outside (a peer's
// reply body, a pushed document, a caller's text): jsoncpp throws on text that
// nests deeper than its stack limit and on a few other inputs, and an
// exception must not leave a module's worker. parsePeerJson bounds the
// nesting itself and turns every failure of the reader into a false answer,
// so each caller answers its reply's own failure code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <json/json.h>

#include "platform/protocol/framework/PeerNumber.h"

namespace cfl {

// Arrays and objects nested deeper than this are refused. Platform documents
// nest a handful of levels; the bound keeps the reader's recursion, and the
// value's own recursive copy and destruction, far from the stack's end.
constexpr int kPeerJsonMaxDepth = 256;

// Parses [begin, end) into value: true when it is one JSON document (comments
// allowed, and kept when collectComments is true); false, with value null,
// for text that is not JSON, nests deeper than kPeerJsonMaxDepth or that the
// reader fails on in any other way. Never throws.
bool parsePeerJson(const char* begin, const char* end, Json::Value& value, bool collectComments = false);
inline bool parsePeerJson(const std::string& text, Json::Value& value, bool collectComments = false) {
  return parsePeerJson(text.data(), text.data() + text.size(), value, collectComments);
}

// Reading a parsed peer document: jsoncpp also throws when a member is asked
// of a value that is not an object, or a number is taken as an int it does
// not fit. These two never throw.
// The member of an object; a null value for a missing member or when v is
// not an object.
const Json::Value& peerMember(const Json::Value& v, const char* key);
// A number as an int32, cut to the int32 range (fractions dropped); 0 for
// anything that is not a number.
int32_t peerInt(const Json::Value& v);
// A value's number by the reading rule of every peer number (PeerNumber.h):
// absent (null), read into *out, or unreadable (*out unchanged): a value that
// is no whole number of T's width (a fraction, a boolean, an object) is never
// read as 0. A string that holds such a number reads as that number, as the
// platform writes some of its numbers as strings.
PeerField peerValueNumber(const Json::Value& value, int64_t* out);
template <class T>
PeerField peerValueNumber(const Json::Value& value, T* out) {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) < sizeof(int64_t)) {
    // Read wide, a number from 2^63 to 2^64-1 keeps its 64 bits as a
    // negative one: it is past every narrower field's width, never the
    // negative number its low bits make (2^64-1 is no -1).
    if (value.isUInt64() && !value.isInt64()) return PeerField::kUnreadable;
    if (value.isString()) {
      T v{};
      if (!readPeerNumber(value.asString(), &v)) return PeerField::kUnreadable;
      *out = v;
      return PeerField::kRead;
    }
  }
  int64_t wide = 0;
  const PeerField read = peerValueNumber(value, &wide);
  if (read != PeerField::kRead) return read;
  // The member's text reading decides the width (a string), a number must
  // lie within T's width as a signed or unsigned value.
  const bool fits = sizeof(T) == 8 || (wide >= -(int64_t{1} << (sizeof(T) * 8 - 1)) &&
                                       wide <= static_cast<int64_t>((uint64_t{1} << (sizeof(T) * 8)) - 1));
  if (!fits) return PeerField::kUnreadable;
  *out = static_cast<T>(wide);
  return PeerField::kRead;
}
// The same for a member of an object: absent also for a missing member, or
// where v is no object.
template <class T>
PeerField peerNumber(const Json::Value& v, const char* key, T* out) {
  if (!v.isObject() || key == nullptr) return PeerField::kAbsent;
  const Json::Value* found = v.find(key, key + std::char_traits<char>::length(key));
  if (found == nullptr) return PeerField::kAbsent;
  return peerValueNumber(*found, out);
}

}  // namespace cfl
