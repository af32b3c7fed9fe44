#pragma once
// A font request: a family name (empty for the system font), a size in points
// and a weight. The text-measurement interface turns it into widths and line
// heights. Plain value.
#include <string>

namespace kit::ui {

struct Font {
  std::string name;  // empty: the system font
  double size = 17;
  bool bold = false;

  static Font systemFontOfSize(double size) { return {"", size, false}; }
  static Font boldSystemFontOfSize(double size) { return {"", size, true}; }
  static Font fontWithName(std::string name, double size) { return {std::move(name), size, false}; }

  bool isSystem() const { return name.empty(); }
  Font withSize(double s) const { return {name, s, bold}; }
  // "STHeitiSC-Light 15" or "system 15" (bold adds " bold").
  std::string describe() const;

  friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace kit::ui
