/*
 * Takes the font from VTFont at construction, and again on request when a screen needs another
 * size.
 */
#include "app/foundation/VTCustomLabel.h"

#include "app/foundation/VTFont.h"

namespace app {

VTCustomLabel::VTCustomLabel(const kit::ui::Rect& frame) : Label(frame) { font = VTFont::systemFontOfSize(18); }

void VTCustomLabel::changeToCustomFontBySize(double size) { font = VTFont::systemFontOfSize(size); }

}  // namespace app
