#pragma once
// ScreenKeyboard: the phone's on-screen keyboard as the desktop window shows
// it while a text field has the focus: digits, letters, backspace, space and
// return, drawn in the area kit::ui::Keyboard reserves. A click on a key types
// it, as the desktop's own keyboard does. Stateless; main thread only.
#include <QPainter>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Geometry.h"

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

  // The keys laid out over an area of that size.
  static std::vector<ScreenKey> layout(kit::ui::Size area);
  // The key under a point of the area, if any.
  static std::optional<ScreenKey> keyAt(kit::ui::Size area, kit::ui::Point p);
  // Draws the keyboard into area (painter in points).
  static void draw(QPainter& painter, const kit::ui::Rect& area);
};

}  // namespace kit::render
