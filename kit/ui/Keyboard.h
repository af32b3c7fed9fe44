#pragma once
// Keyboard: the on-screen keyboard's state. It shows when a text field or text
// view becomes first responder and hides when none is; each change posts the
// keyboard notifications on the default centre with userInfo {"height": h,
// "y": top edge in window coordinates, "duration": seconds the keyboard takes
// to move}, sender nullptr. Main thread only.
#include <string>

#include "kit/ui/Geometry.h"

namespace kit::ui {

class Keyboard {
 public:
  static constexpr double kHeight = 216;
  static constexpr double kAnimationDuration = 0.25;

  static inline const std::string kWillShowNotification = "UIKeyboardWillShowNotification";
  static inline const std::string kDidShowNotification = "UIKeyboardDidShowNotification";
  static inline const std::string kWillHideNotification = "UIKeyboardWillHideNotification";
  static inline const std::string kDidHideNotification = "UIKeyboardDidHideNotification";

  static bool isVisible();
  // The keyboard's frame in window coordinates (empty when hidden).
  static Rect frame();
  static void show(double accessoryHeight = 0);
  static void hide();

  // While one exists, hide() does nothing: focus moving from one field to
  // another keeps the keyboard up.
  class HandoffScope {
   public:
    HandoffScope();
    ~HandoffScope();
    HandoffScope(const HandoffScope&) = delete;
    HandoffScope& operator=(const HandoffScope&) = delete;
  };
};

}  // namespace kit::ui
