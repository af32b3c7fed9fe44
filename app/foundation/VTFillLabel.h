#pragma once
// VTFillLabel: a rounded green tag label (white text, 10 pt) that sizes itself
// to its text: the text's width in the system font at 10 pt plus 16, and 16 pt
// high, keeping its origin. Main thread only.
#include <string>

#include "kit/ui/Label.h"

namespace app {

class VTFillLabel : public kit::ui::Label {
 public:
  static constexpr double kHeight = 16;
  static constexpr double kPadding = 16;
  static constexpr double kFontSize = 10;

  explicit VTFillLabel(const kit::ui::Rect& frame = kit::ui::Rect());
  // Sets the text and resizes the label to it (hides Label::setText on purpose).
  void setText(const std::string& text);
  void setRadius(double radius) { cornerRadius = radius; }
};

}  // namespace app
