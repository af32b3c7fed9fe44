#pragma once
// VTFont: the application's standard typeface ("STHeitiSC-Light"). Nearly every
// label, button and overlay takes its font from here; the few places that want
// the system font ask kit::ui::Font for it directly. A plain value; any thread.
#include <string>

#include "kit/ui/Font.h"

namespace app {

struct VTFont {
  static inline const std::string kName = "STHeitiSC-Light";
  static kit::ui::Font systemFontOfSize(double size) { return kit::ui::Font::fontWithName(kName, size); }
};

}  // namespace app
