#pragma once
// Plain screens that stand in for the four tab roots (home, courses, teachers,
// personal centre) until those screens exist. Each shows the application's tab
// bar when it appears, as a tab root must, and titles itself after its tab.
// Header-only: it builds on the screen base, which includes it in the tab bar
// controller's unit. Main thread only.
#include <memory>
#include <string>

#include "app/foundation/TabRootScreen.h"

namespace app::neighbours {

class StandInTabRootViewController : public TabRootScreen {
 public:
  explicit StandInTabRootViewController(const std::string& name) : TabRootScreen(name, {}) {}
};

inline std::shared_ptr<kit::ui::ViewController> makeTabRoot(size_t index) {
  static const char* const kNames[] = {"Home", "Courses", "Teachers", "Me"};
  return std::make_shared<StandInTabRootViewController>(kNames[index < 4 ? index : 0]);
}

}  // namespace app::neighbours
