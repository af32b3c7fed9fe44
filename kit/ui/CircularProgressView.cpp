/*
 * Stores progress clamped to 0...1 and asks for a redraw, either at once or from an ease-in-out
 * block handed to Animator.
 */
#include "kit/ui/CircularProgressView.h"

#include <algorithm>

#include "kit/ui/Animator.h"

namespace kit::ui {

void CircularProgressView::setProgress(double p, bool animated) {
  p = std::clamp(p, 0.0, 1.0);
  if (!animated) {
    progress_ = p;
    setNeedsDisplay();
    return;
  }
  Animator::animate(kAnimationDuration, 0, AnimationCurve::EaseInOut, [this, p] {
    progress_ = p;
    setNeedsDisplay();
  }, nullptr);
}

}  // namespace kit::ui
