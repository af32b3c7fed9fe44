#pragma once
// Animator: block animations on the main run loop's clock.
//
// A block animation changes the views' values at once (the model a test reads is
// the end state) and runs its completion when delay + duration have passed on the
// installed kit::Clock, so tests move through animations with VirtualClock or end
// them all at once with finishAll(). A later rendering layer may draw the
// transition; nothing here depends on it. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "kit/foundation/RunLoop.h"

namespace kit::ui {

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

class Animator {
 public:
  using Completion = std::function<void(bool finished)>;

  // Runs `animations` now and `completion` (when set) after delay + duration
  // seconds; a zero total runs the completion on the next turn of the run loop.
  static void animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& animations,
                      Completion completion);

  // Animations whose completion has not run yet.
  static size_t runningCount();
  // Ends every running animation now, in the order they started, each completion
  // told finished = true. Animations started by those completions end too.
  static void finishAll();
  // Drops running animations without completions (between test cases).
  static void discardAll();

 private:
  struct Running {
    TimerId timer = 0;
    Completion completion;
  };
  static std::map<uint64_t, Running>& running();
  static void finish(uint64_t id);
};

}  // namespace kit::ui
