#pragma once
// The plain screen that stands in where an opener names a screen whose area is
// not installed in this process (push routing in the foundation's own tests,
// the personal centre's entries of areas not built yet). It titles itself after
// what it stands for and keeps the one value its opener passed. The real areas
// install their makers in PushScreens at start-up. Header-only; main thread only.
#include <string>

#include "app/foundation/MainViewController.h"
#include "app/foundation/VTBaseViewController.h"

namespace app::neighbours {

// A pushed screen: hides the application's tab bar when it appears.
class StandInPushedScreen : public VTBaseViewController {
 public:
  explicit StandInPushedScreen(std::string name, std::string argument = {}) : argument(std::move(argument)) {
    setTitleStr(std::move(name));
  }
  void viewWillAppear(bool animated) override {
    VTBaseViewController::viewWillAppear(animated);
    MainViewController::setTabbarHidden(this, true);
  }
  // What the opener passed: an order id, an order state, a teacher id; empty for none.
  const std::string argument;
};

}  // namespace app::neighbours
