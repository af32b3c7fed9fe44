#include "kit/ui/TextMeasurer.h"

#include <algorithm>

namespace kit::ui {

namespace {
std::shared_ptr<TextMeasurer>& installed() {
  static std::shared_ptr<TextMeasurer> m = std::make_shared<FixedTextMeasurer>();
  return m;
}
constexpr double kWidthTolerance = 1e-9;  // widths that equal the limit still fit

// The phone's line breaking keeps closing punctuation off the start of a line
// and opening punctuation off its end: such a character stays with its neighbour.
bool mayNotStartLine(char32_t c) {
  static const std::u32string kClosing = U"。，、；：？！）」』】》〉〕］｝”’…—·.,;:!?)]}%";
  return kClosing.find(c) != std::u32string::npos;
}
bool mayNotEndLine(char32_t c) {
  static const std::u32string kOpening = U"（「『【《〈〔［｛“‘";
  return kOpening.find(c) != std::u32string::npos;
}
}  // namespace

const TextMeasurer& TextMeasurer::current() { return *installed(); }

void TextMeasurer::install(std::shared_ptr<TextMeasurer> m) {
  installed() = m ? std::move(m) : std::make_shared<FixedTextMeasurer>();
}

bool isWideCharacter(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

double FixedTextMeasurer::advanceOf(char32_t c, const Font& font) const {
  if (c == '\n') return 0;
  return font.size * (isWideCharacter(c) ? wideFactor : narrowFactor);
}

double TextMeasurer::widthOfText(const std::string& text, const Font& font) const {
  double w = 0;
  for (char32_t c : toUtf32(text)) w += advanceOf(c, font);
  return w;
}

std::vector<std::string> TextMeasurer::wrapText(const std::string& text, const Font& font, double maxWidth,
                                                LineBreakMode mode) const {
  std::vector<std::string> lines;
  for (auto& line : wrapLines(text, [&font](size_t) { return font; }, maxWidth, mode)) lines.push_back(std::move(line.text));
  return lines;
}

double TextMeasurer::widthOfText(const std::string& text, size_t start16, const FontAt& fontAt) const {
  double w = 0;
  size_t index16 = start16;
  for (char32_t c : toUtf32(text)) {
    w += advanceOf(c, fontAt(index16));
    index16 += c >= 0x10000 ? 2 : 1;
  }
  return w;
}

std::vector<TextMeasurer::Line> TextMeasurer::wrapLines(const std::string& text, const FontAt& fontAt,
                                                        double maxWidth, LineBreakMode mode) const {
  std::vector<Line> lines;
  const std::u32string all = toUtf32(text);
  // Where each character starts in UTF-16 units, and where the text ends.
  std::vector<size_t> at16(all.size() + 1, 0);
  for (size_t i = 0; i < all.size(); ++i) at16[i + 1] = at16[i] + (all[i] >= 0x10000 ? 2 : 1);
  // A paragraph: the characters [from, to) of the whole text.
  auto flushParagraph = [&](size_t from, size_t to) {
    const std::u32string p = all.substr(from, to - from);
    auto advance = [&](size_t k) { return advanceOf(p[k], fontAt(at16[from + k])); };
    if (maxWidth <= 0) {
      lines.push_back({fromUtf32(p), at16[from]});
      return;
    }
    std::u32string line;
    size_t lineStart = 0;  // the line's first character, in the paragraph
    auto pushLine = [&] {
      lines.push_back({fromUtf32(line), at16[from + lineStart]});
      line.clear();
    };
    auto add = [&](size_t k, size_t count) {
      if (line.empty()) lineStart = k;
      line += p.substr(k, count);
    };
    double width = 0;
    size_t i = 0;
    if (p.empty()) lines.push_back({"", at16[from]});
    while (i < p.size()) {
      // The next unit: a word (up to and including its trailing blanks) or one
      // wide character; one character when wrapping by characters.
      size_t j = i + 1;
      if (mode == LineBreakMode::WordWrapping && !isWideCharacter(p[i]) && p[i] != ' ') {
        while (j < p.size() && p[j] != ' ' && !isWideCharacter(p[j])) ++j;
        while (j < p.size() && p[j] == ' ') ++j;
      } else if (mode == LineBreakMode::WordWrapping && p[i] == ' ') {
        while (j < p.size() && p[j] == ' ') ++j;
      }
      if (mode == LineBreakMode::WordWrapping && p[i] != ' ') {
        // An opening mark takes the next character along; closing marks join the unit before them.
        while (mayNotEndLine(p[j - 1]) && j < p.size() && p[j] != ' ') ++j;
        while (j < p.size() && mayNotStartLine(p[j])) ++j;
      }
      double uw = 0, trail = 0;
      for (size_t k = i; k < j; ++k) uw += advance(k);
      for (size_t k = j; k > i && p[k - 1] == ' '; --k) trail += advance(k - 1);
      const double uwNoTrail = uw - trail;
      if (width + uwNoTrail <= maxWidth + kWidthTolerance) {
        add(i, j - i);
        width += uw;
        i = j;
        continue;
      }
      if (!line.empty()) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        pushLine();
        width = 0;
        if (uwNoTrail <= maxWidth + kWidthTolerance) continue;  // the unit starts the next line
      }
      // A unit wider than a whole line: break it by characters.
      for (size_t k = i; k < j; ++k) {
        const double cw = advance(k);
        if (!line.empty() && width + cw > maxWidth + kWidthTolerance) {
          pushLine();
          width = 0;
        }
        add(k, 1);
        width += cw;
      }
      i = j;
    }
    if (!line.empty()) {
      while (line.size() > 1 && line.back() == ' ') line.pop_back();
      pushLine();
    }
  };
  size_t paragraph = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] != '\n') continue;
    flushParagraph(paragraph, i);
    paragraph = i + 1;
  }
  flushParagraph(paragraph, all.size());
  if (text.empty()) lines.clear();
  return lines;
}

Size TextMeasurer::sizeOfText(const std::string& text, const Font& font, double maxWidth, LineBreakMode mode,
                              int maxLines) const {
  if (text.empty()) return {0, 0};
  auto lines = wrapText(text, font, maxWidth, mode);
  if (maxLines > 0 && lines.size() > static_cast<size_t>(maxLines)) lines.resize(static_cast<size_t>(maxLines));
  double w = 0;
  for (auto& l : lines) w = std::max(w, widthOfText(l, font));
  if (maxWidth > 0) w = std::min(w, maxWidth);
  return {w, lineHeight(font) * static_cast<double>(lines.size())};
}

double TextMeasurer::heightOfText(const std::string& text, const Font& font, double width, LineBreakMode mode) const {
  return sizeOfText(text, font, width, mode).height;
}

int TextMeasurer::lineCount(const std::string& text, const Font& font, double width, LineBreakMode mode) const {
  if (text.empty()) return 0;
  return static_cast<int>(wrapText(text, font, width, mode).size());
}

}  // namespace kit::ui
