#pragma once
// Screen: the size of the phone's screen in points. Configurable so that the
// same screens run at 320 x 480, 320 x 568, 375 x 667 and 414 x 736; 375 x 667
// until a test or the host sets another. Set it before building windows and
// screens (they read it when they are built). Main thread only.
#include "kit/ui/Geometry.h"

namespace kit::ui {

class Screen {
 public:
  static constexpr Size kSize320x480{320, 480};
  static constexpr Size kSize320x568{320, 568};
  static constexpr Size kSize375x667{375, 667};
  static constexpr Size kSize414x736{414, 736};

  static Screen& main();

  Rect bounds() const { return Rect(0, 0, size_.width, size_.height); }
  Size size() const { return size_; }
  double width() const { return size_.width; }
  double height() const { return size_.height; }
  double scale() const { return scale_; }
  void setSize(Size size);
  void setScale(double scale) { scale_ = scale; }

 private:
  Size size_ = kSize375x667;
  double scale_ = 2.0;
};

}  // namespace kit::ui
