/*
 * Flips an on/off control when a tracked touch ends inside it, then sends ValueChanged.
 */
#include "kit/ui/Switch.h"

#include "kit/ui/Touch.h"

namespace kit::ui {

Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, kSize)) {}

void Switch::touchesEnded(const Touch& touch) {
  // Read first, since the base handler may clear the tracking state.
  bool wasTracking = isTracking();
  bool inside = pointInside(touch.locationInView(this));
  Control::touchesEnded(touch);
  if (!wasTracking || !inside) return;
  on_ = !on_;
  sendActionsForControlEvents(ControlEvent::ValueChanged);
}

}  // namespace kit::ui
