#pragma once
// CustomNavigationController: the navigation stack of each tab. It adds no
// behaviour of its own: the screens hide its bar and draw their own
// (VTBaseViewController). Owned by the root tab bar controller. Main thread only.
#include <memory>

#include "kit/ui/NavigationController.h"

namespace app {

class CustomNavigationController : public kit::ui::NavigationController {
 public:
  using kit::ui::NavigationController::NavigationController;
};

}  // namespace app
