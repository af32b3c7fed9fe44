#pragma once
// What the sample screens' overlays show, for the screen tests: the text of
// the overlay on the window, and whether every overlay has gone. Waiting
// overlays are held by the process-wide overlay keeper until their fade has
// ended; a test that leaves one held makes the next test's tips refused.
#include <string>

#include "app/liveview/VSHudPrecess.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Window.h"
#include "kit/ui/tests/TestDriver.h"

namespace app::samples::test {

// The text of the overlay showing on the window, "" when none shows (a
// waiting overlay without a label shows "" too).
inline std::string OverlayText(kit::ui::Window* window) {
  for (const auto& o : kit::ui::ProgressOverlay::overlaysOn(window))
    if (o->isShowing()) return o->labelText;
  return "";
}

// No overlay shows on the window and none is held for running work: what a
// finished piece of work leaves once its overlay has faded out (the fades
// are ended here).
inline bool OverlayGone(kit::ui::TestDriver& driver, kit::ui::Window* window) {
  driver.finishAnimations();
  for (const auto& o : kit::ui::ProgressOverlay::overlaysOn(window))
    if (o->isShowing()) return false;
  return !liveview::VSHudPrecess::sharedInstance().HUD;
}

}  // namespace app::samples::test
