#pragma once
// Text measuring the way the screens' string extension does it: a text's size
// in a font, on one line or wrapped inside a box. Goes through the installed
// text measurer. Main thread (the measurer belongs to the view tree).
#include <string>

#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Text.h"

namespace app {

// A zero-by-zero size: the text's one-line size. Otherwise the size of its
// bounding box inside `size`: wrapped at the width, only the lines that fit the
// height (the last visible line truncated). The line-break mode is not used.
kit::ui::Size textSizeWithFont(const std::string& text, const kit::ui::Font& font, kit::ui::Size size,
                               kit::ui::LineBreakMode lineBreakMode);

}  // namespace app
