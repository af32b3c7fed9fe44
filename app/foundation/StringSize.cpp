/*
 * Measures text through the current TextMeasurer, on a single line or wrapped to a box's width and
 * cut to the lines its height can hold.
 */
#include "app/foundation/StringSize.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/TextMeasurer.h"

namespace app {

using namespace kit::ui;

Size textSizeWithFont(const std::string& text, const Font& font, Size size, LineBreakMode) {
  const auto& m = TextMeasurer::current();
  if (size.width == 0 && size.height == 0) return m.sizeOfText(text, font);
  const double lineHeight = m.lineHeight(font);
  auto lines = m.wrapText(text, font, size.width, LineBreakMode::WordWrapping);
  size_t fitting = lines.size();
  // A height of 50 with 20 pt lines gives floor(2.5) = 2 lines; a height of 10 still keeps one. A
  // zero height sets no limit.
  if (size.height > 0 && lineHeight > 0)
    fitting = std::min(fitting, std::max<size_t>(1, static_cast<size_t>(std::floor(size.height / lineHeight))));
  double width = 0;
  for (size_t i = 0; i < fitting; ++i) width = std::max(width, m.widthOfText(lines[i], font));
  return {std::min(width, size.width), fitting * lineHeight};
}

}  // namespace app
