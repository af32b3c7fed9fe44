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

std::vector<std::string> Label::displayedLines() const {
  const auto& m = TextMeasurer::current();
  Font f = font.withSize(displayFontSize());
  if (numberOfLines == 1) {
    // One line: the first paragraph, unwrapped (truncation is the renderer's).
    auto nl = text_.find('\n');
    if (text_.empty()) return {};
    return {nl == std::string::npos ? text_ : text_.substr(0, nl)};
  }
  auto lines = m.wrapText(text_, f, bounds().width(), wrapMode());
  size_t limit = numberOfLines > 0 ? static_cast<size_t>(numberOfLines) : lines.size();
  double lh = m.lineHeight(f);
  if (lh > 0 && bounds().height() > 0) {
    size_t fit = static_cast<size_t>(std::floor(bounds().height() / lh + 1e-9));
    limit = std::min(limit, std::max<size_t>(fit, 1));
  }
  if (lines.size() > limit) lines.resize(limit);
  return lines;
}

Rect Label::textRect() const {
  const auto& m = TextMeasurer::current();
  Font f = font.withSize(displayFontSize());
  auto lines = displayedLines();
  double w = 0;
  for (auto& l : lines) w = std::max(w, m.widthOfText(l, f));
  w = std::min(w, bounds().width());
  double h = std::min(m.lineHeight(f) * static_cast<double>(lines.size()), bounds().height());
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
  // The paragraph's extra spacing goes between lines.
  if (attributed_ && attributed_->lineSpacing && fits.height > 0) {
    double lines = std::round(fits.height / m.lineHeight(font));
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
