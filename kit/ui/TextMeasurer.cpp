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
  std::u32string all = toUtf32(text);
  std::u32string para;
  auto flushParagraph = [&](const std::u32string& p) {
    if (maxWidth <= 0) {
      lines.push_back(fromUtf32(p));
      return;
    }
    std::u32string line;
    double width = 0;
    size_t i = 0;
    if (p.empty()) lines.push_back("");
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
      std::u32string unit = p.substr(i, j - i);
      double uw = 0, uwNoTrail = 0;
      for (char32_t c : unit) uw += advanceOf(c, font);
      uwNoTrail = uw;
      for (size_t k = unit.size(); k > 0 && unit[k - 1] == ' '; --k) uwNoTrail -= advanceOf(' ', font);
      if (width + uwNoTrail <= maxWidth + kWidthTolerance) {
        line += unit;
        width += uw;
        i = j;
        continue;
      }
      if (!line.empty()) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(fromUtf32(line));
        line.clear();
        width = 0;
        if (uwNoTrail <= maxWidth + kWidthTolerance) continue;  // the unit starts the next line
      }
      // A unit wider than a whole line: break it by characters.
      size_t k = i;
      while (k < j) {
        double cw = advanceOf(p[k], font);
        if (!line.empty() && width + cw > maxWidth + kWidthTolerance) {
          lines.push_back(fromUtf32(line));
          line.clear();
          width = 0;
        }
        line.push_back(p[k]);
        width += cw;
        ++k;
      }
      i = j;
    }
    if (!line.empty()) {
      while (line.size() > 1 && line.back() == ' ') line.pop_back();
      lines.push_back(fromUtf32(line));
    }
  };
  for (char32_t c : all) {
    if (c == '\n') {
      flushParagraph(para);
      para.clear();
    } else {
      para.push_back(c);
    }
  }
  flushParagraph(para);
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
