/*
 * Fixes the tag's look at construction and derives its size from the text on each setText.
 */
#include "app/foundation/VTFillLabel.h"

#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"

namespace app {

using namespace kit::ui;

VTFillLabel::VTFillLabel(const Rect& frame) : Label(frame) {
  backgroundColor = Color::hex(0x1EB482);
  textColor = Color::whiteColor();
  font = VTFont::systemFontOfSize(kFontSize);
  textAlignment = TextAlignment::Center;
  cornerRadius = 8;
  clipsToBounds = true;
}

void VTFillLabel::setText(const std::string& text) {
  Label::setText(text);
  const Point origin = frame().origin;
  // Text measuring 24 wide gives a frame of 40 by 16, with the origin unchanged.
  setFrame(Rect(origin.x, origin.y, Common::getLabelWidthWith(text, kFontSize) + kPadding, kHeight));
}

}  // namespace app
