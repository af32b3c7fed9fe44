/*
 * Loads pictures into the view and works out where they are drawn. A load shows its placeholder
 * first and takes a new generation number, which its answer must still match to replace the
 * picture. imageRect derives the drawn rectangle from the bounds, the picture's size and the
 * content mode.
 */
#include "kit/ui/ImageView.h"

#include <algorithm>

namespace kit::ui {

ImageView::ImageView(std::shared_ptr<Image> img) : View(Rect(0, 0, img ? img->size().width : 0, img ? img->size().height : 0)) {
  image = std::move(img);
  userInteractionEnabled = false;
}

void ImageView::setImageWithURL(const std::string& url, std::shared_ptr<Image> placeholder, ImageLoadOptions options,
                                ImageLoader::Completion completion) {
  image = std::move(placeholder);
  imageURL_ = url;
  // If a second load raises this from 1 to 2, a late answer to the first no longer matches and
  // leaves the picture alone.
  uint64_t generation = ++loadGeneration_;
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  auto* self = this;
  bool owned = !weakSelf.expired();
  ImageLoader::shared().loadImage(
      url, options, [weakSelf, self, owned, generation, completion](std::shared_ptr<Image> img, const std::string& u) {
        // Expired view: nothing to show the picture in; the completion still runs.
        if (owned && !weakSelf.expired() && self->loadGeneration_ == generation && img) self->image = img;
        if (completion) completion(img, u);
      });
}

Rect ImageView::imageRect() const {
  Rect b = bounds();
  if (!image) return b;
  Size s = image->size();
  // Keeps the divisions below from dividing by zero; the catalog's 0 x 0 pictures end here.
  if (s.width <= 0 || s.height <= 0) return b;
  switch (contentMode) {
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      double sx = b.width() / s.width, sy = b.height() / s.height;
      // For a 200 x 100 picture in 100 x 100 bounds at the origin, the ratios are 0.5 and 1: fit
      // gives 100 x 50 at y 25, fill gives 200 x 100 at x -50.
      double k = contentMode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      double w = s.width * k, h = s.height * k;
      return {b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h};
    }
    case ContentMode::Center: return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::Top: return {b.midX() - s.width / 2, b.y(), s.width, s.height};
    case ContentMode::Bottom: return {b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height};
    case ContentMode::Left: return {b.x(), b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::Right: return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::TopLeft: return {b.x(), b.y(), s.width, s.height};
    case ContentMode::TopRight: return {b.maxX() - s.width, b.y(), s.width, s.height};
    case ContentMode::BottomLeft: return {b.x(), b.maxY() - s.height, s.width, s.height};
    case ContentMode::BottomRight: return {b.maxX() - s.width, b.maxY() - s.height, s.width, s.height};
    default: return b;
  }
}

Size ImageView::sizeThatFits(Size) const { return image ? image->size() : Size{0, 0}; }

std::string ImageView::describeState() const {
  std::string s;
  if (image) s += " image=\"" + (image->name().empty() ? std::string("(unnamed)") : image->name()) + "\"";
  if (!imageURL_.empty()) s += " url=\"" + imageURL_ + "\"";
  return s;
}

}  // namespace kit::ui
