/*
 * Forwards edits and compositions to two process-wide functions set by install, giving nullptr
 * while the one needed is empty, and interprets picture orientations.
 */
#include "kit/ui/ImageEditor.h"

namespace kit::ui {

namespace {
ImageEditor::Function& editor() {
  static ImageEditor::Function installed;
  return installed;
}
ImageEditor::Composer& composer() {
  static ImageEditor::Composer installed;
  return installed;
}
}  // namespace

void ImageEditor::install(Function f, Composer c) {
  // Both are replaced together, so installing an editor without a composer also removes the
  // earlier composer.
  editor() = std::move(f);
  composer() = std::move(c);
}

// Looks at the editor alone; compose can still give nullptr when this is true.
bool ImageEditor::installed() { return static_cast<bool>(editor()); }

std::shared_ptr<Image> ImageEditor::edit(const Image& source, const ImageEdit& edit) {
  if (!editor()) return nullptr;
  return editor()(source, edit);
}

std::shared_ptr<Image> ImageEditor::compose(Size size, double scale, const std::vector<ImageLayer>& layers) {
  if (!composer()) return nullptr;
  return composer()(size, scale, layers);
}

ImageOrientation orientationFromExif(int exif) {
  using O = ImageOrientation;
  switch (exif) {
    case 2: return O::UpMirrored;
    case 3: return O::Down;
    case 4: return O::DownMirrored;
    case 5: return O::LeftMirrored;
    case 6: return O::Right;
    case 7: return O::RightMirrored;
    case 8: return O::Left;
    default: return O::Up;
  }
}

bool isSideways(ImageOrientation o) {
  using O = ImageOrientation;
  // With one of these, a picture stored as 400 x 300 is seen as 300 x 400.
  return o == O::Left || o == O::LeftMirrored || o == O::Right || o == O::RightMirrored;
}

}  // namespace kit::ui
