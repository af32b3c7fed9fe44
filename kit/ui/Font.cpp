/*
 * Describes a font as text, cutting the size from toString(Size): 15 gives "15x0", then "15".
 */
#include "kit/ui/Font.h"

#include "kit/ui/Geometry.h"

namespace kit::ui {

std::string Font::describe() const {
  std::string s = name.empty() ? "system" : name;
  s += " " + toString(Size{size, 0}).substr(0, toString(Size{size, 0}).find('x'));
  if (bold) s += " bold";
  return s;
}

}  // namespace kit::ui
