#pragma once
// VTRightImageButton: a button with its picture right of its title (the "更多"
// buttons of section headers). Highlighting shows nothing. Main thread only.
#include "kit/ui/Button.h"

namespace app {

class VTRightImageButton : public kit::ui::Button {
 public:
  static constexpr double kTitleShift = 10;
  static constexpr double kImageGap = 3;

  using kit::ui::Button::Button;

  void layoutSubviews() override;
  void setHighlighted(bool) override {}
};

}  // namespace app
