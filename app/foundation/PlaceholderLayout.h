#pragma once
// Where the no-network and server-failure placeholders put their picture, two
// lines and "刷新" button. Positions follow the 750 x 1334 design scaled to the
// screen and are measured from the screen's top, not the placeholder's. A
// 480 pt high screen takes its heights from 568 (the picture's top still uses
// 480). Plain values; main thread (reads the screen size).
#include "kit/ui/Geometry.h"

namespace app {

struct PlaceholderLayout {
  kit::ui::Rect picture;
  kit::ui::Rect firstLine;
  kit::ui::Rect secondLine;
  kit::ui::Rect button;

  // For the current screen.
  static PlaceholderLayout forScreen();
  static PlaceholderLayout forScreenSize(kit::ui::Size screen);
};

}  // namespace app
