#pragma once
// Sizes of the booking screens, drawn for a 750 x 1334 design: heights scale
// by the screen height over 1334 (a 480-point screen counts as 568), widths by
// the screen width over 750. Main thread (reads the main screen).
#include "app/discovery/DiscoveryScale.h"

namespace app::booking {

inline constexpr double kDesignW = 750, kDesignH = 1334;
inline bool isShortScreen() { return screenHeight() == 480; }
inline double scaleHeight() { return isShortScreen() ? 568 : screenHeight(); }
inline double byHeight(double n) { return scaleHeight() * n / kDesignH; }
inline double byWidth(double n) { return screenWidth() * n / kDesignW; }
inline const kit::ui::Color& accent() {
  static const kit::ui::Color c = kit::ui::Color::rgb(30, 180, 130);
  return c;
}

}  // namespace app::booking
