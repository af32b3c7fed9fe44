#pragma once
// plainLabel: the one-line way screens and cells make a label in the
// application's typeface: frame, text, size and colour, nothing else set. The
// caller owns the label and adds it to its view. Main thread only, like any view.
#include <memory>
#include <string>

#include "app/foundation/VTFont.h"
#include "kit/ui/Color.h"
#include "kit/ui/Label.h"

namespace app {

inline std::shared_ptr<kit::ui::Label> plainLabel(const kit::ui::Rect& frame, const std::string& text, double fontSize,
                                                  kit::ui::Color color) {
  auto l = kit::ui::make<kit::ui::Label>(frame);
  l->font = VTFont::systemFontOfSize(fontSize);
  l->textColor = color;
  l->setText(text);
  return l;
}

}  // namespace app
