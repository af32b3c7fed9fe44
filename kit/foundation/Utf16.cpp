/*
 * Counts, cuts and converts UTF-8 text by walking it from the start, one code point at a time. All
 * reading of UTF-8 goes through decode(), so the functions agree on where a bad byte ends and that
 * it is worth one unit. Lookups by UTF-16 index rest on locate(), which also tells when the index
 * falls inside a surrogate pair; its callers then refuse the index or move past the pair. No state
 * is kept between calls, so each lookup walks the text before the index again.
 */
#include "kit/foundation/Utf16.h"

namespace kit::utf16 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i]; returns its byte length (at least 1). Invalid,
// overlong or truncated sequences give U+FFFD for one byte.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // A stray continuation byte (0x80 to 0xBF) or a lead byte from 0xF8 up ends here; consuming
    // just one byte lets the walk resume at the next.
    cp = kReplacement;
    return 1;
  }
  if (i + len > s.size()) {
    cp = kReplacement;
    return 1;
  }
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      cp = kReplacement;
      return 1;
    }
    // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  // min catches overlong forms: C0 80 would decode to 0, below 0x80, so its two bytes count as two
  // bad ones.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = kReplacement;
    return 1;
  }
  return len;
}

size_t unitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// Expects a valid code point; toUtf8() and fromUtf32() replace lone surrogates and oversized
// values before calling.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Walks the text; for a UTF-16 index gives the byte offset of the first code
// point at or after it and whether the index fell inside a pair.
struct Position {
  size_t byte;
  bool insidePair;
};
std::optional<Position> locate(std::string_view s, size_t index) {
  size_t units = 0, i = 0;
  while (i < s.size() && units < index) {
    char32_t cp;
    size_t n = decode(s, i, cp);
    const size_t u = unitsOf(cp);
    // For "a", U+1F600, "b" and index 2, one unit is counted and the pair would reach 3, so the
    // result is byte 5 with insidePair set.
    if (units + u > index) return Position{i + n, true};  // index is the pair's second half
    units += u;
    i += n;
  }
  // Units stay short only when the text ran out; an index equal to the length gives the end
  // offset.
  if (units < index) return std::nullopt;
  return Position{i, false};
}

}  // namespace

size_t length(std::string_view s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    i += decode(s, i, cp);
    units += unitsOf(cp);
  }
  return units;
}

std::optional<size_t> utf8Offset(std::string_view s, size_t index) {
  auto p = locate(s, index);
  if (!p || p->insidePair) return std::nullopt;
  return p->byte;
}

std::optional<size_t> utf16Index(std::string_view s, size_t byteOffset) {
  if (byteOffset > s.size()) return std::nullopt;
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = decode(s, i, cp);
    // In "a", U+1F600 the offset 3 lies within bytes 1 to 4, so the walk stops and the result is
    // 1.
    if (i + n > byteOffset) break;
    units += unitsOf(cp);
    i += n;
  }
  return units;
}

std::optional<ByteRange> toUtf8Range(std::string_view s, Range range) {
  auto begin = utf8Offset(s, range.location);
  auto end = utf8Offset(s, range.location + range.length);
  if (!begin || !end) return std::nullopt;
  return ByteRange{*begin, *end - *begin};
}

std::string prefix(std::string_view s, size_t maxUnits) {
  size_t units = 0, i = 0;
  while (i < s.size()) {
    char32_t cp;
    size_t n = decode(s, i, cp);
    if (units + unitsOf(cp) > maxUnits) break;
    units += unitsOf(cp);
    i += n;
  }
  // The bytes are copied as they stand: invalid ones are kept, not replaced by U+FFFD.
  return std::string(s.substr(0, i));
}

std::string substring(std::string_view s, Range range) {
  auto begin = locate(s, range.location);
  if (!begin) return {};
  // A start inside a pair moves past the pair; an end inside one moves before it.
  const size_t from = begin->byte;
  const std::string_view rest = s.substr(from);
  // The skipped half still counts against the length: "a", U+1F600, "b" with range {2, 2} has from
  // 5 and want 1, giving "b". The comparison below keeps a zero length from wrapping around.
  const size_t skipped = begin->insidePair ? 1 : 0;
  const size_t want = range.length > skipped ? range.length - skipped : 0;
  return prefix(rest, want);
}

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  // Enough for every input, since no sequence yields more units than it has bytes.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    i += decode(s, i, cp);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      append(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append(out, kReplacement);
    } else {
      append(out, u);
    }
  }
  return out;
}

std::u32string toUtf32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    i += decode(s, i, cp);
    out += cp;
  }
  return out;
}

std::string fromUtf32(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) append(out, (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF ? kReplacement : cp);
  return out;
}

}  // namespace kit::utf16
