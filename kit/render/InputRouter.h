#pragma once
// InputRouter: what a desktop pointer and keyboard do to a kit::ui window.
//
// A press on the phone's keyboard (while a field has the focus) types the key
// under it, except the later press of a double tap whose first tap landed
// elsewhere: that tap brought the keyboard up (its screen opened at once), and
// its second press is not a key. A press and release without much movement is
// a tap where the press was. A
// press that moves more than kTapSlop drags the innermost scroll view under
// the press that can scroll that way: its content follows the pointer while
// the button is held, and the release reports the user's drag (with the
// pointer's recent velocity, so paging views turn). A drag with no scroll
// view under it is a one-finger swipe for the gesture recognisers. A wheel
// turn scrolls like a short drag. Typed text, backspace, return and the arrow
// keys go to the focused text field or text view; Escape taps the back the
// screen on top shows (Window::tapBackControl), and does nothing by itself. An input method's composing text becomes
// marked text and its commit the final text. Holds the window through a plain
// pointer: the host owns both and the window outlives the router. Main thread.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Clock.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/TextField.h"

namespace kit::ui {
class ScrollView;
class View;
class Window;
}  // namespace kit::ui

namespace kit::render {

class InputRouter {
 public:
  // Movement (points) below which a press and release is a tap.
  static constexpr double kTapSlop = 8;
  // Points a wheel notch scrolls.
  static constexpr double kWheelStep = 40;
  // A release later than this after the last movement throws nothing.
  static constexpr std::chrono::milliseconds kFlickWindow{100};
  // A tap this soon after the last one, within kTapSlop of it, continues it
  // (a double tap: tapCount 2), as the phone counts taps; the desktop's host
  // sets its own double-click interval instead (setMultiTapWindow). A control
  // takes a later tap of a multiple tap after one that sent as the same
  // intent (kit::ui::SendOnce).
  static constexpr std::chrono::milliseconds kMultiTapWindow{350};

  explicit InputRouter(kit::ui::Window* window) : window_(window) {}

  // How soon a tap after the last one continues it (a non-positive window:
  // kMultiTapWindow).
  void setMultiTapWindow(std::chrono::milliseconds window) {
    multiTapWindow_ = window.count() > 0 ? window : kMultiTapWindow;
  }
  std::chrono::milliseconds multiTapWindow() const { return multiTapWindow_; }

  void pointerDown(kit::ui::Point p);
  void pointerMoved(kit::ui::Point p);
  void pointerUp(kit::ui::Point p);
  // notches > 0 scroll the content towards its end (as turning the wheel down).
  void wheel(kit::ui::Point at, double notchesX, double notchesY);

  void typeText(const std::string& text);
  void backspace();
  void returnKey();
  // The Escape key: a tap on the back control the screen on top shows (its
  // bar's back arrow, the stack's standard back, a modal screen's "取消"),
  // so that the screen's own back runs, questions and all; nothing where the
  // screen shows no back or a tap could not reach it (a waiting overlay, an
  // alert or a picker over it, a screen still sliding in or out).
  void escape();
  // The left (-1) and right (+1) arrow keys: move the cursor by one character
  // (a selection collapses to its start or end).
  void moveCursor(int direction);
  // Input method: the text being composed (empty: composing ended), then the
  // committed text.
  void compose(const std::string& preedit);
  void commit(const std::string& text);

  // Whether a text field or text view has the keyboard focus, and where it is
  // (window points).
  bool textInputFocused() const;
  kit::ui::Rect focusedRect() const;
  // The text field or text view with the keyboard focus, or nullptr.
  kit::ui::View* focusedView() const;
  // The keyboard the focused field asks for.
  kit::ui::KeyboardType focusedKeyboardType() const;

 private:
  std::shared_ptr<kit::ui::ScrollView> scrollViewAt(kit::ui::Point p, kit::ui::Point direction) const;

  kit::ui::Window* window_;  // owned by the host; outlives us
  std::optional<kit::ui::Point> down_;
  kit::ui::Point last_;
  int moves_ = 0;
  bool dragging_ = false;
  std::weak_ptr<kit::ui::ScrollView> scroll_;  // expired: the view went mid-drag; the drag ends quietly
  kit::ui::Point startOffset_;
  kit::ui::Point velocity_;  // content points per millisecond
  kit::Clock::TimePoint lastMove_{};
  // A press on the keyboard's area: the key under it, typed.
  void pressKeyboard(kit::ui::Point p);
  // Counts a tap at p (answers whether it continues the last one) and
  // remembers whether it landed on the keyboard.
  bool countTap(kit::ui::Point p, bool onKeyboard);

  // The last tap, to count the taps of a double tap.
  kit::ui::Point lastTapAt_;
  kit::Clock::TimePoint lastTapTime_{};
  int tapCount_ = 0;
  bool lastTapOnKeyboard_ = false;
  std::chrono::milliseconds multiTapWindow_ = kMultiTapWindow;
};

}  // namespace kit::render
