/*
 * Lays the button out again after the base class, so that the picture starts 3 points right of the
 * shifted title; without a picture the base layout stands.
 */
#include "app/foundation/VTRightImageButton.h"

namespace app {

using namespace kit::ui;

void VTRightImageButton::layoutSubviews() {
  Button::layoutSubviews();
  if (!currentImage()) return;
  const Size size = bounds().size;
  titleLabel()->setCenter(Point{size.width * 0.5 - kTitleShift, size.height * 0.5});
  const Rect image = imageView()->frame();
  imageView()->setFrame(Rect(titleLabel()->frame().maxX() + kImageGap, image.y(), image.width(), image.height()));
}

}  // namespace app
