/*
 * Keeps one shared keyboard state that show and hide change and the notifications are built from,
 * so the order of changes and posts decides what observers read.
 */
#include "kit/ui/Keyboard.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Screen.h"

namespace kit::ui {

namespace {
struct State {
  int handoffs = 0;
  bool visible = false;
  double height = 0;
};
State& state() {
  static State s;
  return s;
}
void post(const std::string& name) {
  Rect f = Keyboard::frame();
  NotificationCenter::defaultCenter().post(name, Value(),
                                           Value::object({{"height", Value(state().height)},
                                                          {"y", Value(f.y())},
                                                          {"duration", Value(Keyboard::kAnimationDuration)}}));
}
}  // namespace

bool Keyboard::isVisible() { return state().visible; }

Rect Keyboard::frame() {
  if (!state().visible) return Rect();
  double h = state().height;
  return Rect(0, Screen::main().height() - h, Screen::main().width(), h);
}

void Keyboard::show(double accessoryHeight) {
  // A 44-point accessory gives 260, so on a 568-point screen the top edge is at 308. A new height
  // while visible posts both show notifications again.
  double h = kHeight + accessoryHeight;
  if (state().visible && state().height == h) return;
  state().height = h;
  state().visible = true;
  post(kWillShowNotification);
  post(kDidShowNotification);
}

// A count, so scopes can nest; ending the last one does not itself hide the keyboard.
Keyboard::HandoffScope::HandoffScope() { ++state().handoffs; }
Keyboard::HandoffScope::~HandoffScope() { --state().handoffs; }

void Keyboard::hide() {
  if (!state().visible || state().handoffs > 0) return;
  // Posted while still visible, so it carries the real frame. The height is cleared last so that
  // the did-hide notification still reports it.
  post(kWillHideNotification);
  state().visible = false;
  post(kDidHideNotification);
  state().height = 0;
}

}  // namespace kit::ui
