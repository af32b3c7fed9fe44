#pragma once
// Utf16: counting and cutting UTF-8 text in UTF-16 units.
//
// The screens measure text the way the phone does, in UTF-16 code units: a
// Chinese character is one unit, an emoji outside the basic plane two (a
// surrogate pair). These helpers work on UTF-8 text without converting it; bytes
// that are not valid UTF-8 count as one unit each (they would show as U+FFFD).
// Cutting never splits a surrogate pair or a UTF-8 sequence. Pure functions; any
// thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit::utf16 {

// A range of UTF-16 units (location, length), as the screens pass them.
struct Range {
  size_t location = 0;
  size_t length = 0;
};

// A range of bytes in the UTF-8 text.
struct ByteRange {
  size_t offset = 0;
  size_t length = 0;
};

// Number of UTF-16 units of the text.
size_t length(std::string_view utf8);

// Byte offset of the UTF-16 index; nothing when the index is past the end or
// falls between the two halves of a surrogate pair.
std::optional<size_t> utf8Offset(std::string_view utf8, size_t index);
// UTF-16 index of a byte offset (an offset inside a sequence counts from the
// sequence's start); nothing when past the end.
std::optional<size_t> utf16Index(std::string_view utf8, size_t byteOffset);

// The bytes of a UTF-16 range; nothing when it reaches past the end or either
// end splits a surrogate pair.
std::optional<ByteRange> toUtf8Range(std::string_view utf8, Range range);

// The longest beginning of the text of at most maxUnits units; a pair that does
// not fit whole is left out.
std::string prefix(std::string_view utf8, size_t maxUnits);
// The units of range, widened never: an end that would split a pair moves
// inwards; a range past the end is clipped.
std::string substring(std::string_view utf8, Range range);

std::u16string toUtf16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// Code points, for drawing and measuring one character at a time.
std::u32string toUtf32(std::string_view utf8);
// Surrogates and values past U+10FFFF become U+FFFD.
std::string fromUtf32(std::u32string_view utf32);

}  // namespace kit::utf16
