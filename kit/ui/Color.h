#pragma once
// A colour of the view tree: red, green, blue and alpha from 0 to 1. Plain value.
#include <cstdint>
#include <string>

namespace kit::ui {

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 0;
  constexpr Color() = default;
  constexpr Color(double r, double g, double b, double a = 0) : red(r), green(g), blue(b), alpha(a) {}

  // Components 0-255, alpha 0-1: Color::rgb(30, 180, 130).
  static Color rgb(int r, int g, int b, double alpha = 1.0) {
    return {r / 255.0, g / 255.0, b / 255.0, alpha};
  }
  // 0xRRGGBB: Color::hex(0x1EB482).
  static Color hex(uint32_t rrggbb, double alpha = 1.0) {
    return rgb((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF, alpha);
  }
  // Grey level 0-1 with alpha.
  static Color white(double level, double alpha = 1.0) { return {level, level, level, alpha}; }
  static Color clear() { return {0, 0, 0, 0}; }
  static Color blackColor() { return {0, 0, 0, 1}; }
  static Color whiteColor() { return {1, 1, 1, 1}; }
  static Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
  static Color lightGrayColor() { return {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}; }
  static Color redColor() { return {1, 0, 0, 1}; }
  static Color blueColor() { return {0, 0, 1, 1}; }

  Color withAlpha(double a) const { return {red, green, blue, a}; }
  bool isClear() const { return alpha <= 0; }
  // Nearest 0-255 component values, for comparisons in tests.
  int red255() const;
  int green255() const;
  int blue255() const;
  // "#RRGGBB" or "#RRGGBBAA" when not opaque.
  std::string toHex() const;

  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace kit::ui
