#pragma once
// ImageEditor: new pictures made from the pixels of others: upright, cut to a
// rectangle and drawn at a size, or several drawn together. The view tree holds no pixels; the
// layer that owns them (the renderer) installs the editor once at start-up.
// Without one, or for a picture without pixels, there is no new picture and the
// caller keeps only the sizes, as in a headless run. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/ui/Geometry.h"
#include "kit/ui/Image.h"

namespace kit::ui {

// The source is taken upright (as its orientation says it is seen), cut to
// `crop` (pixels of the upright picture, clamped to it; none: all of it) and
// drawn at `size` points at the source's scale.
struct ImageEdit {
  std::optional<Rect> crop;
  Size size;
};

// A picture drawn into a rectangle (points) of a composed picture.
struct ImageLayer {
  std::shared_ptr<Image> image;
  Rect rect;
};

class ImageEditor {
 public:
  using Function = std::function<std::shared_ptr<Image>(const Image& source, const ImageEdit& edit)>;
  using Composer =
      std::function<std::shared_ptr<Image>(Size size, double scale, const std::vector<ImageLayer>& layers)>;

  // Empty functions remove the editor.
  static void install(Function editor, Composer composer = nullptr);
  static bool installed();
  // The new picture (orientation Up), or nullptr without an editor or pixels.
  static std::shared_ptr<Image> edit(const Image& source, const ImageEdit& edit);
  // A new picture of the size (points) at the scale, clear, with the layers
  // drawn into their rectangles in order; nullptr without an editor.
  static std::shared_ptr<Image> compose(Size size, double scale, const std::vector<ImageLayer>& layers);
};

// The EXIF orientation (1 to 8) as the picture's orientation; Up for any other value.
ImageOrientation orientationFromExif(int exifOrientation);
// Whether the orientation turns the stored picture a quarter (width and height swap).
bool isSideways(ImageOrientation orientation);

}  // namespace kit::ui
