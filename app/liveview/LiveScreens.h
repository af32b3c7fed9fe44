#pragma once
// Links the live view's screens into the places that open them: the personal
// centre's "在线陪读" entry and the screens opened by class name. Called once
// at start-up by the process's wiring; main thread only.
#include <memory>

#include "kit/ui/ViewController.h"

namespace app::liveview {

// The online-watch entry, as the personal centre opens it.
std::shared_ptr<kit::ui::ViewController> makeOnlineWatchEntry();
void installLiveScreens();

}  // namespace app::liveview
