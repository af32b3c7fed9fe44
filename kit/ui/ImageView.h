#pragma once
// ImageView: shows a picture (a named asset, one made in code, or one loaded
// from an address through the ImageLoader) scaled by its content mode. A view
// that starts a new load ignores the answer to its earlier one. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Image.h"
#include "kit/ui/ImageLoader.h"
#include "kit/ui/View.h"

namespace kit::ui {

class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = Rect()) : View(frame) { userInteractionEnabled = false; }
  explicit ImageView(std::shared_ptr<Image> image);

  std::shared_ptr<Image> image;
  std::shared_ptr<Image> highlightedImage;
  bool highlighted = false;
  std::vector<std::shared_ptr<Image>> animationImages;
  double animationDuration = 0;
  bool isAnimating() const { return animating_; }
  void startAnimating() { animating_ = true; }
  void stopAnimating() { animating_ = false; }

  // Shows the placeholder, then loads url and shows the picture when it arrives.
  // completion (may be empty) gets the picture or nullptr on failure.
  void setImageWithURL(const std::string& url, std::shared_ptr<Image> placeholder = nullptr,
                       ImageLoadOptions options = ImageLoadOptions::None, ImageLoader::Completion completion = {});
  // The address of the last load started; empty when none.
  const std::string& imageURL() const { return imageURL_; }

  // The rectangle the picture is drawn in, by content mode.
  Rect imageRect() const;
  Size sizeThatFits(Size size) const override;
  std::string describeState() const override;

 private:
  std::string imageURL_;
  uint64_t loadGeneration_ = 0;
  bool animating_ = false;
};

}  // namespace kit::ui
