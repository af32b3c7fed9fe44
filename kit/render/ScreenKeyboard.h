#pragma once
// ScreenKeyboard: the phone's on-screen keyboard as the desktop window shows
// it while a text field has the focus, drawn in the area kit::ui::Keyboard
// reserves: for a field that asks for numbers (number, decimal or phone pad)
// the phone's digit pad (its decimal point, or the phone's +, beside the 0,
// and backspace), for any other field digits, letters, backspace, space and
// return. A click on a key types it, as the desktop's own keyboard does.
// Stateless; main thread only.
#include <QPainter>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Geometry.h"
#include "kit/ui/TextField.h"

namespace kit::render {

struct ScreenKey {
  enum class Kind { Text, Backspace, Space, Return };
  Kind kind = Kind::Text;
  std::string label;  // what a Text key types and every key shows
  kit::ui::Rect frame;  // in the keyboard area's coordinates (points)
};

class ScreenKeyboard {
 public:
  static constexpr double kGap = 6;
  static constexpr double kKeyRadius = 5;
  static constexpr double kKeyFontSize = 18;

  // The keys of the keyboard a field of that type brings up, over an area of that size.
  static std::vector<ScreenKey> layout(kit::ui::Size area,
                                       kit::ui::KeyboardType type = kit::ui::KeyboardType::Default);
  // The key under a point of the area, if any.
  static std::optional<ScreenKey> keyAt(kit::ui::Size area, kit::ui::Point p,
                                        kit::ui::KeyboardType type = kit::ui::KeyboardType::Default);
  // Draws the keyboard into area (painter in points).
  static void draw(QPainter& painter, const kit::ui::Rect& area,
                   kit::ui::KeyboardType type = kit::ui::KeyboardType::Default);
};

}  // namespace kit::render
