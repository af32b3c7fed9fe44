#pragma once
// The screen that opened a screen: the one just beneath it on its navigation
// stack. Screens opened by class name (NeighbourScreens) get no delegate from
// their factory; they take their opener as delegate when it answers the
// protocol, as an opener that sets itself would. Main thread only.
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"

namespace app {

template <class Protocol>
Protocol* openerAs(const kit::ui::ViewController* screen) {
  auto* nav = screen ? screen->navigationController() : nullptr;
  if (!nav) return nullptr;
  const auto& stack = nav->viewControllers();
  for (size_t i = 1; i < stack.size(); ++i)
    if (stack[i].get() == screen) return dynamic_cast<Protocol*>(stack[i - 1].get());
  return nullptr;
}

}  // namespace app
