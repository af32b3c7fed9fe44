#pragma once
// Animator: block animations on the main run loop's clock.
//
// A block animation changes the views' values at once (the model a test reads and
// hit tests use is the end state) and runs its completion when delay + duration
// have passed on the installed kit::Clock, so tests move through animations with
// VirtualClock or end them all at once with finishAll(). What is drawn follows
// the phone's presentation layer: for each view whose alpha, centre, bounds or
// transform the block changed, presentation() gives the value interpolated from
// where it was drawn before the block to the new model value, along the curve,
// over delay + duration on the same clock; the renderer draws those. To know
// which views a block changed, every live view is registered here (View's
// constructor and destructor) and their animatable values are compared around
// the block. Main thread only, except the registry, which any thread may touch.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Geometry.h"

namespace kit::ui {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// The values a view is drawn with at one moment.
struct PresentationValues {
  double alpha = 1;
  Point center;
  Rect bounds;
  AffineTransform transform;
};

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
  // told finished = true. Animations started by those completions end too. What
  // is drawn jumps to the model.
  static void finishAll();
  // Drops running animations without completions (between test cases).
  static void discardAll();

  // The values the view is drawn with now: the model's, except for properties an
  // animation is still moving towards the value the model still has (a property
  // set again outside an animation shows its new value at once).
  static PresentationValues presentation(const View& view);
  // The fraction of the curve's progress at linear time fraction t in [0, 1].
  static double curveProgress(AnimationCurve curve, double t);

  // Registry of live views (called by View only).
  static void viewCreated(View* view);
  static void viewDestroyed(View* view);

 private:
  struct Running {
    TimerId timer = 0;
    Completion completion;
  };
  static std::map<uint64_t, Running>& running();
  static void finish(uint64_t id);
};

}  // namespace kit::ui
