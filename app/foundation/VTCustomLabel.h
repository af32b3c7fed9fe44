#pragma once
// VTCustomLabel: a label in the application's typeface, 18 pt from creation,
// for the price, state and caption labels of many screens. Main thread only.
#include "kit/ui/Label.h"

namespace app {

class VTCustomLabel : public kit::ui::Label {
 public:
  explicit VTCustomLabel(const kit::ui::Rect& frame = kit::ui::Rect());
  // The application's typeface at the given size.
  void changeToCustomFontBySize(double size);
};

}  // namespace app
