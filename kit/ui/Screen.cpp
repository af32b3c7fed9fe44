#include "kit/ui/Screen.h"

namespace kit::ui {

namespace {
constexpr double kRetinaHdScale = 3.0;  // the 414 pt wide phone draws three pixels per point
constexpr double kRetinaScale = 2.0;
}  // namespace

Screen& Screen::main() {
  static Screen screen;
  return screen;
}

void Screen::setSize(Size size) {
  size_ = size;
  scale_ = size.width >= kSize414x736.width ? kRetinaHdScale : kRetinaScale;
}

}  // namespace kit::ui
