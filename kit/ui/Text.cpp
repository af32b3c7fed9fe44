/*
 * Edits UTF-8 text by UTF-16 positions and keeps the attribute runs of a string. Ranges are
 * applied by converting to UTF-16, clamping, cutting and converting back. The add methods append
 * runs without checking or merging them and return the string for chaining; the lookups settle
 * overlaps later.
 */
#include "kit/ui/Text.h"

#include <algorithm>

#include "kit/foundation/Utf16.h"

namespace kit::ui {

std::u32string toUtf32(const std::string& s) { return utf16::toUtf32(s); }

std::string fromUtf32(const std::u32string& u) { return utf16::fromUtf32(u); }

std::u16string toUtf16(const std::string& s) { return utf16::toUtf16(s); }

std::string toUtf8(const std::u16string& u) { return utf16::toUtf8(u); }

size_t utf16Length(const std::string& s) { return utf16::length(s); }

std::string substringUtf16(const std::string& s, TextRange r) {
  auto u = toUtf16(s);
  // substr throws when the start is past the end, hence the clamp: {3, 10} on "hello" gives "lo",
  // and {9, 2} gives an empty string. A cut through a surrogate pair leaves a lone half, which
  // becomes U+FFFD.
  size_t a = std::min(r.location, u.size());
  size_t b = std::min(r.end(), u.size());
  return toUtf8(u.substr(a, b - a));
}

std::string replaceUtf16(const std::string& s, TextRange r, const std::string& repl) {
  auto u = toUtf16(s);
  size_t a = std::min(r.location, u.size());
  size_t b = std::min(r.end(), u.size());
  // An empty range inserts, and one past the end appends.
  u.replace(a, b - a, toUtf16(repl));
  return toUtf8(u);
}

AttributedString& AttributedString::addFont(TextRange r, const Font& f) {
  runs.push_back(Run{.range = r, .font = f});
  return *this;
}

AttributedString& AttributedString::addColor(TextRange r, const Color& c) {
  runs.push_back(Run{.range = r, .color = c});
  return *this;
}

AttributedString& AttributedString::addBackgroundColor(TextRange r, const Color& c) {
  runs.push_back(Run{.range = r, .backgroundColor = c});
  return *this;
}

AttributedString& AttributedString::addUnderline(TextRange r) {
  runs.push_back(Run{.range = r, .underline = true});
  return *this;
}

AttributedString& AttributedString::addStrikethrough(TextRange r) {
  runs.push_back(Run{.range = r, .strikethrough = true});
  return *this;
}

AttributedString& AttributedString::append(const AttributedString& other) {
  // Taken before the text grows: appending to "ab" moves a run at 0 to 2. lineSpacing stays this
  // string's own.
  size_t offset = length();
  string += other.string;
  for (Run run : other.runs) {
    run.range.location += offset;
    runs.push_back(run);
  }
  return *this;
}

Font AttributedString::fontAt(size_t index, const Font& fallback) const {
  Font f = fallback;
  // Scans to the end so the last matching run wins; runs without a font leave the result alone.
  for (auto& r : runs)
    if (r.font && r.range.contains(index)) f = *r.font;
  return f;
}

Color AttributedString::colorAt(size_t index, const Color& fallback) const {
  Color c = fallback;
  for (auto& r : runs)
    if (r.color && r.range.contains(index)) c = *r.color;
  return c;
}

}  // namespace kit::ui
