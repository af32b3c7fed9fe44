#include "kit/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/TextMeasurer.h"

namespace kit::ui {

void Label::setText(const std::string& text) {
  text_ = text;
  attributed_.reset();
  setNeedsDisplay();
}

void Label::setAttributedText(const AttributedString& text) {
  text_ = text.string;
  attributed_ = text;
  setNeedsDisplay();
}

LineBreakMode Label::wrapMode() const {
  return lineBreakMode == LineBreakMode::CharWrapping ? LineBreakMode::CharWrapping : LineBreakMode::WordWrapping;
}

double Label::displayFontSize() const {
  if (!adjustsFontSizeToFitWidth || numberOfLines != 1 || bounds().width() <= 0) return font.size;
  const auto& m = TextMeasurer::current();
  const double width = bounds().width();
  // Room for the rounding of the proportional size's own sum.
  const double limit = width * (1 + 1e-9);
  double measured = m.widthOfText(text_, font);
  if (measured <= width) return font.size;
  const double smallest = minimumScaleFactor > 0 ? font.size * minimumScaleFactor : 0;
  // The proportional size is exact only where widths scale with the size. A
  // real face need not (it may be drawn at whole pixel sizes, a fraction of a
  // point larger than asked), so the size is shrunk until the measurer agrees
  // that the text fits, by at least kFitStep each round.
  double size = font.size;
  for (int round = 0; round < kFitRounds && measured > limit && size > smallest; ++round) {
    const double proportional = size * width / measured;
    size = std::max(smallest, round == 0 ? proportional : std::min(proportional, size * (1 - kFitStep)));
    measured = m.widthOfText(text_, font.withSize(size));
  }
  return size;
}

TextMeasurer::FontAt Label::fontAt(const Font& f) const {
  if (!attributed_) return [f](size_t) { return f; };
  return [this, f](size_t index16) { return attributed_->fontAt(index16, f); };
}

Font Label::lineFont() const { return lineFontFor(font.withSize(displayFontSize())); }

double Label::lineHeight() const { return TextMeasurer::current().lineHeight(lineFont()); }

Font Label::lineFontFor(const Font& f) const {
  if (!attributed_ || text_.empty()) return f;
  // Lines are as high as the largest font the text is drawn in.
  const auto& m = TextMeasurer::current();
  const size_t n = utf16Length(text_);
  Font largest = attributed_->fontAt(0, f);
  for (size_t i = 1; i < n; ++i) {
    Font c = attributed_->fontAt(i, f);
    if (m.lineHeight(c) > m.lineHeight(largest)) largest = c;
  }
  return largest;
}

std::vector<TextMeasurer::Line> Label::wrappedLines() const {
  const auto& m = TextMeasurer::current();
  const Font f = font.withSize(displayFontSize());
  if (numberOfLines == 1) {
    // One line: the first paragraph, unwrapped (truncation is the renderer's).
    if (text_.empty()) return {};
    auto nl = text_.find('\n');
    return {{nl == std::string::npos ? text_ : text_.substr(0, nl), 0}};
  }
  return m.wrapLines(text_, fontAt(f), bounds().width(), wrapMode());
}

std::vector<TextMeasurer::Line> Label::shownLines() const {
  auto lines = wrappedLines();
  if (numberOfLines == 1) return lines;
  size_t limit = numberOfLines > 0 ? static_cast<size_t>(numberOfLines) : lines.size();
  const double lh = lineHeight();
  if (lh > 0 && bounds().height() > 0) {
    size_t fit = static_cast<size_t>(std::floor(bounds().height() / lh + 1e-9));
    limit = std::min(limit, std::max<size_t>(fit, 1));
  }
  if (lines.size() > limit) lines.resize(limit);
  return lines;
}

std::vector<std::string> Label::displayedLines() const {
  std::vector<std::string> out;
  for (auto& line : shownLines()) out.push_back(std::move(line.text));
  return out;
}

Rect Label::textRect() const {
  const auto& m = TextMeasurer::current();
  const auto measureIn = fontAt(font.withSize(displayFontSize()));
  auto lines = shownLines();
  double w = 0;
  for (auto& l : lines) w = std::max(w, m.widthOfText(l.text, l.start16, measureIn));
  w = std::min(w, bounds().width());
  double h = std::min(lineHeight() * static_cast<double>(lines.size()), bounds().height());
  double x = 0;
  if (textAlignment == TextAlignment::Center) x = (bounds().width() - w) / 2;
  if (textAlignment == TextAlignment::Right) x = bounds().width() - w;
  return {x, (bounds().height() - h) / 2, w, h};
}

Size Label::sizeThatFits(Size size) const {
  const auto& m = TextMeasurer::current();
  double maxWidth = size.width > 0 ? size.width : preferredMaxLayoutWidth;
  if (numberOfLines == 1) maxWidth = 0;
  if (attributed_ && numberOfLines == 1) {
    // One line of mixed fonts: sum each character's advance in its own font.
    auto u32 = toUtf32(text_);
    double w = 0, h = m.lineHeight(font);
    size_t index16 = 0;
    for (char32_t c : u32) {
      Font f = attributed_->fontAt(index16, font);
      w += m.advanceOf(c, f);
      h = std::max(h, m.lineHeight(f));
      index16 += c >= 0x10000 ? 2 : 1;
    }
    return {w, text_.empty() ? 0 : h};
  }
  Size fits = m.sizeOfText(text_, font, maxWidth, wrapMode(), numberOfLines);
  if (attributed_ && !text_.empty()) {
    // Several lines of mixed fonts: each character wraps and counts in its own font.
    auto lines = m.wrapLines(text_, fontAt(font), maxWidth, wrapMode());
    if (numberOfLines > 0 && lines.size() > static_cast<size_t>(numberOfLines))
      lines.resize(static_cast<size_t>(numberOfLines));
    double w = 0;
    for (auto& l : lines) w = std::max(w, m.widthOfText(l.text, l.start16, fontAt(font)));
    fits = {maxWidth > 0 ? std::min(w, maxWidth) : w, TextMeasurer::current().lineHeight(lineFontFor(font)) * static_cast<double>(lines.size())};
  }
  // The paragraph's extra spacing goes between lines.
  if (attributed_ && attributed_->lineSpacing && fits.height > 0) {
    double lines = std::round(fits.height / TextMeasurer::current().lineHeight(lineFontFor(font)));
    fits.height += *attributed_->lineSpacing * std::max(0.0, lines - 1);
  }
  return fits;
}

std::string Label::describeState() const {
  std::string s = " text=\"" + text_ + "\"";
  if (numberOfLines != 1) s += " lines=" + std::to_string(numberOfLines);
  return s;
}

}  // namespace kit::ui
