/*
 * Builds a fixed picture and note at construction; the frame passed in does not change their size
 * or position.
 */
#include "app/foundation/VTImageLabel.h"

#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"

namespace app {

using namespace kit::ui;

VTImageLabel::VTImageLabel(const Rect& frame) : View(frame) {
  viewImage = std::make_shared<ImageView>(Rect(0, 0, kSide, kSide));
  viewImage->image = Image::imageNamed("icon_administrators_list");
  addSubview(viewImage);

  // Starts at x 20, that is 15 for the picture plus 5, and adds 10 to the measured text width as
  // slack.
  viewLabel = std::make_shared<Label>(
      Rect(kSide + 5, 0, Common::getLabelWidthWith(kText, kFontSize) + 10, kSide));
  viewLabel->setText(kText);
  viewLabel->font = VTFont::systemFontOfSize(kFontSize);
  viewLabel->textColor = Color::hex(0x7B7B7B);
  addSubview(viewLabel);
}

}  // namespace app
