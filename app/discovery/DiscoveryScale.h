#pragma once
// Lengths of the discovery screens are drawn for a 375 pt wide phone and grow or
// shrink with the screen: a length n stands for n x screen width / 375. Screens
// and cells call scaled(n) where their layout says a length scales. Pure; reads
// the main screen's width, so main thread like the views that use it.
#include "kit/ui/Screen.h"

namespace app {

inline constexpr double kDesignWidth = 375;

inline double scaled(double n) { return n * kit::ui::Screen::main().width() / kDesignWidth; }

inline double screenWidth() { return kit::ui::Screen::main().width(); }
inline double screenHeight() { return kit::ui::Screen::main().height(); }

}  // namespace app
