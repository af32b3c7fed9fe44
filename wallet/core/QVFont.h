#pragma once
// QVFont: the wallet's one typeface. Every wallet text uses it.
#include "kit/ui/Font.h"

namespace wallet {

struct QVFont {
  static inline const char* const kName = "STHeitiSC-Light";
  static kit::ui::Font systemFontOfSize(double size) { return kit::ui::Font::fontWithName(kName, size); }
};

}  // namespace wallet
