/*
 * Passes encoding requests to one process-wide function and answers nullopt while none is
 * installed.
 */
#include "kit/ui/ImageEncoder.h"

namespace kit::ui {

namespace {
ImageEncoder::Function& installed() {
  // Built on first use, so install works even during static initialisation.
  static ImageEncoder::Function encoder;
  return encoder;
}
}  // namespace

void ImageEncoder::install(Function encoder) { installed() = std::move(encoder); }

std::optional<std::string> ImageEncoder::encode(const Image& image, ImageEncoding encoding, double quality) {
  if (!installed()) return std::nullopt;
  return installed()(image, encoding, quality);
}

}  // namespace kit::ui
