#pragma once
// Touch: one finger's contact as a view receives it.
#include <memory>

#include "kit/ui/Geometry.h"

namespace kit::ui {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  Point windowLocation;        // in the coordinates of the window (the tree's root)
  Point previousWindowLocation;
  int tapCount = 1;
  TouchPhase phase = TouchPhase::Began;
  std::weak_ptr<View> view;    // the view hit when the touch began; expired when freed

  // The location in the coordinates of v (window coordinates when v is null).
  Point locationInView(const View* v) const;
};

}  // namespace kit::ui
