/*
 * Resolves picture names against the registered sizes, then an optional lookup, then the lenient
 * fallback, building a new Image per request.
 */
#include "kit/ui/Image.h"

namespace kit::ui {

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
  // An empty name means no picture, even in lenient mode, and is not reported.
  if (name.empty()) return nullptr;
  return ImageCatalog::shared().find(name);
}

ImageCatalog& ImageCatalog::shared() {
  static ImageCatalog catalog;
  return catalog;
}

void ImageCatalog::registerImage(const std::string& name, Size size) { sizes_[name] = size; }

void ImageCatalog::reset() {
  sizes_.clear();
  lookup_ = nullptr;
  report_ = nullptr;
  lenient_ = true;
}

std::shared_ptr<Image> ImageCatalog::find(const std::string& name) const {
  auto it = sizes_.find(name);
  if (it != sizes_.end()) return std::make_shared<Image>(name, it->second);
  if (lookup_)
    if (auto s = lookup_(name)) return std::make_shared<Image>(name, *s);
  // Runs before the lenient check, so unknown names are reported in both modes.
  if (report_) report_(name);
  if (lenient_) return std::make_shared<Image>(name, Size{0, 0});
  return nullptr;
}

}  // namespace kit::ui
