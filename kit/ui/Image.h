#pragma once
// Image: a picture as the view tree knows it: its asset name (or source
// address), its size in points and its scale. Pixels belong to the rendering
// layer. Named images come from the ImageCatalog: tests and the renderer
// register the application's assets; by default any name is accepted (a 0 x 0
// picture) so that kit tests need no assets. The renderer makes an unknown name
// give no picture; screen tests also have each unknown name reported, so that a
// picture the code names but nobody drew fails a test instead of drawing
// nothing. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Geometry.h"

namespace kit::ui {

enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

class Image {
 public:
  Image(std::string name, Size size, double scale = 1.0) : name_(std::move(name)), size_(size), scale_(scale) {}

  // The catalog's picture of that name, or nullptr when the catalog has none.
  static std::shared_ptr<Image> imageNamed(const std::string& name);
  // A picture of a size (made in code or decoded elsewhere).
  static std::shared_ptr<Image> withSize(Size size, std::string name = {}) {
    return std::make_shared<Image>(std::move(name), size);
  }

  const std::string& name() const { return name_; }
  Size size() const { return size_; }
  double scale() const { return scale_; }
  ImageOrientation orientation = ImageOrientation::Up;
  EdgeInsets capInsets;  // stretchable caps of a resizable picture
  // The address it was loaded from, for pictures of the image loader.
  std::string sourceURL;

 private:
  std::string name_;
  Size size_;
  double scale_;
};

class ImageCatalog {
 public:
  static ImageCatalog& shared();

  void registerImage(const std::string& name, Size size);
  // A lookup asked for names not registered (the renderer reads asset files).
  void setLookup(std::function<std::optional<Size>(const std::string&)> lookup) { lookup_ = std::move(lookup); }
  // Lenient (the default): unknown names give a 0 x 0 picture; strict: nullptr.
  void setLenient(bool lenient) { lenient_ = lenient; }
  // Called with every name asked for that neither the registered pictures nor
  // the lookup know (screen tests turn it into a failure).
  void setUnknownNameReport(std::function<void(const std::string&)> report) { report_ = std::move(report); }
  // Back to lenient, nothing registered, no lookup and no report.
  void reset();
  std::shared_ptr<Image> find(const std::string& name) const;

 private:
  std::map<std::string, Size> sizes_;
  std::function<std::optional<Size>(const std::string&)> lookup_;
  std::function<void(const std::string&)> report_;
  bool lenient_ = true;
};

}  // namespace kit::ui
