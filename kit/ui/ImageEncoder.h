#pragma once
// ImageEncoder: a picture's bytes as PNG or JPEG, for attachments and uploads.
// The view tree holds no pixels; the layer that owns them (the renderer)
// installs the encoder once at start-up. Without one there are no bytes, as in
// a headless run. Main thread only.
#include <functional>
#include <optional>
#include <string>

namespace kit::ui {

class Image;

enum class ImageEncoding { Png, Jpeg };

class ImageEncoder {
 public:
  // Bytes of the picture in the encoding (quality 0..1, JPEG only); nullopt
  // when the picture has no pixels.
  using Function = std::function<std::optional<std::string>(const Image& image, ImageEncoding encoding, double quality)>;

  // An empty function removes the encoder.
  static void install(Function encoder);
  static std::optional<std::string> encode(const Image& image, ImageEncoding encoding, double quality = 1.0);
};

}  // namespace kit::ui
