/*
 * Converts colour components from 0-1 to whole 0-255 values and hex text.
 */
#include "kit/ui/Color.h"

#include <cmath>
#include <cstdio>

namespace kit::ui {

namespace {
// Rounds to nearest, halves away from zero: 0.5 gives 127.5, so 128 (hex 80). Nothing is clamped
// here.
int to255(double v) { return static_cast<int>(std::lround(v * 255.0)); }
}  // namespace

int Color::red255() const { return to255(red); }
int Color::green255() const { return to255(green); }
int Color::blue255() const { return to255(blue); }

std::string Color::toHex() const {
  char buf[16];
  if (alpha >= 1.0)
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", red255(), green255(), blue255());
  else
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", red255(), green255(), blue255(), to255(alpha));
  return buf;
}

}  // namespace kit::ui
