#pragma once
// installAreaScreens: links the areas' real screens into the places that open
// them by name or through a maker, for the running application.
//
// The foundation and each area sit below whoever links them together, so the
// foundation's tab bar, push routing, common web page and picture upload, and
// discovery's screens opened by class name and the login gate, all start with
// stand-ins. This
// call, made once by the process's main before the application delegate
// starts, installs the real tab roots (home, courses, teachers, the personal
// centre), the screens opened by name, the login screen of the gate, the
// detail screens of the common web page, the teacher detail of push routing,
// the JPEG encoder of picture uploads and the wallet's screens. Calling it
// again installs the same things. Main thread only.
#include <optional>
#include <string>

#include "kit/ui/Image.h"

namespace app {

void installAreaScreens();

// The JPEG bytes of a picture at a quality (0..1), drawn from its pixels (an
// asset, a picture loaded from an address, or a local file named by its
// address); nothing when the picture has no pixels. Uploads use it.
std::optional<std::string> encodeJpeg(const kit::ui::Image& image, double quality);

}  // namespace app
