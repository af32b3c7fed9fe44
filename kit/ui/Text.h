#pragma once
// Text helpers of the view tree: UTF-16 ranges (the unit in which fields and
// attributed texts count positions), UTF-8 <-> UTF-16 conversion, alignment and
// line-break modes, and the attributed string of labels. Plain values.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Color.h"
#include "kit/ui/Font.h"

namespace kit::ui {

// A range of UTF-16 code units.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
  size_t end() const { return location + length; }
  bool contains(size_t i) const { return i >= location && i < end(); }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode { WordWrapping, CharWrapping, Clipping, TruncatingHead, TruncatingTail, TruncatingMiddle };

// UTF-8 <-> UTF-16 through kit/foundation's Utf16 (invalid UTF-8 bytes become
// U+FFFD, one per byte; lone surrogates too).
std::u16string toUtf16(const std::string& utf8);
std::string toUtf8(const std::u16string& utf16);
std::u32string toUtf32(const std::string& utf8);
std::string fromUtf32(const std::u32string& utf32);
size_t utf16Length(const std::string& utf8);
// The part of utf8 in the UTF-16 range (clamped to the text).
std::string substringUtf16(const std::string& utf8, TextRange range);
// utf8 with the UTF-16 range replaced; the range is clamped to the text.
std::string replaceUtf16(const std::string& utf8, TextRange range, const std::string& replacement);

// Text with fonts and colours over UTF-16 ranges. Later runs win where runs overlap.
struct AttributedString {
  struct Run {
    TextRange range;
    std::optional<Font> font{};
    std::optional<Color> color{};
    std::optional<Color> backgroundColor{};
    bool underline = false;
    bool strikethrough = false;
  };

  std::string string;
  std::vector<Run> runs;
  std::optional<double> lineSpacing;  // extra points between lines (paragraph style)

  AttributedString() = default;
  explicit AttributedString(std::string s) : string(std::move(s)) {}

  AttributedString& addFont(TextRange r, const Font& f);
  AttributedString& addColor(TextRange r, const Color& c);
  AttributedString& addBackgroundColor(TextRange r, const Color& c);
  AttributedString& addUnderline(TextRange r);
  AttributedString& addStrikethrough(TextRange r);
  AttributedString& append(const AttributedString& other);

  size_t length() const { return utf16Length(string); }
  // Attributes in force at a UTF-16 index (fallback when no run sets one).
  Font fontAt(size_t index, const Font& fallback) const;
  Color colorAt(size_t index, const Color& fallback) const;
  friend bool operator==(const AttributedString& a, const AttributedString& b) { return a.string == b.string; }
};

}  // namespace kit::ui
