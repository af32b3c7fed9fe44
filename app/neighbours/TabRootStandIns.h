#pragma once
// Plain screens that stand in for the four tab roots (home, courses, teachers,
// personal centre) until those screens exist. Each shows the application's tab
// bar when it appears, as a tab root must, and titles itself after its tab.
// Header-only: it builds on the screen base, which includes it in the tab bar
// controller's unit. Main thread only.
#include <memory>
#include <string>

#include "app/foundation/MainViewController.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/NavigationController.h"

namespace app::neighbours {

class StandInTabRootViewController : public VTBaseViewController {
 public:
  explicit StandInTabRootViewController(std::string name) { setTitleStr(std::move(name)); }

  void viewWillAppear(bool animated) override {
    VTBaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
    MainViewController::setTabbarHidden(this, false);
  }
};

inline std::shared_ptr<kit::ui::ViewController> makeTabRoot(size_t index) {
  static const char* const kNames[] = {"Home", "Courses", "Teachers", "Me"};
  return std::make_shared<StandInTabRootViewController>(kNames[index < 4 ? index : 0]);
}

}  // namespace app::neighbours
