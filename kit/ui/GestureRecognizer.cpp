#include "kit/ui/GestureRecognizer.h"

#include <cmath>

#include "kit/ui/View.h"

namespace kit::ui {

namespace {
constexpr double kTapSlop = 10;         // a tap may move this far and still be a tap
constexpr double kSwipeMinDistance = 30;
}  // namespace

Point Touch::locationInView(const View* v) const {
  if (!v) return windowLocation;
  return v->convertPointFrom(windowLocation, nullptr);
}

Point GestureRecognizer::locationInView(const View* v) const { return last_.locationInView(v); }

void GestureRecognizer::fire(GestureState s) {
  const bool underWay = state_ == GestureState::Began || state_ == GestureState::Changed;
  state_ = s;
  auto run = [this] {
    auto actions = actions_;  // an action may add or remove actions
    for (auto& a : actions) a(*this);
  };
  // A recognised gesture is an act: while what the last one sent is
  // unanswered, another is the same intent.
  if (s != GestureState::Ended) return run();
  if (acts_.act(run)) return;
  // Actions that saw a continuous gesture (a pan) begin see it end, as
  // cancelled, not as done: they put back what they moved, and send nothing.
  if (!underWay) return;
  state_ = GestureState::Cancelled;
  run();
}

bool TapGestureRecognizer::touchesEnded(const Touch& t) {
  last_ = t;
  double dx = t.windowLocation.x - t.previousWindowLocation.x, dy = t.windowLocation.y - t.previousWindowLocation.y;
  if (std::hypot(dx, dy) > kTapSlop) return false;
  return t.tapCount == numberOfTapsRequired;
}

bool SwipeGestureRecognizer::touchesEnded(const Touch& t) {
  last_ = t;
  double dx = t.windowLocation.x - t.previousWindowLocation.x, dy = t.windowLocation.y - t.previousWindowLocation.y;
  switch (direction) {
    case SwipeDirection::Right: return dx >= kSwipeMinDistance && std::fabs(dx) > std::fabs(dy);
    case SwipeDirection::Left: return -dx >= kSwipeMinDistance && std::fabs(dx) > std::fabs(dy);
    case SwipeDirection::Down: return dy >= kSwipeMinDistance && std::fabs(dy) > std::fabs(dx);
    case SwipeDirection::Up: return -dy >= kSwipeMinDistance && std::fabs(dy) > std::fabs(dx);
  }
  return false;
}

Point PanGestureRecognizer::translationInView(const View* v) const {
  Point a = v ? v->convertPointFrom(start_, nullptr) : start_;
  Point b = last_.locationInView(v);
  return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::touchesBegan(const Touch& t) {
  start_ = t.windowLocation;
  last_ = t;
}

void PanGestureRecognizer::touchesMoved(const Touch& t) {
  last_ = t;
  fire(state_ == GestureState::Possible ? GestureState::Began : GestureState::Changed);
}

bool PanGestureRecognizer::touchesEnded(const Touch& t) {
  last_ = t;
  if (state_ == GestureState::Possible) return false;
  return true;
}

}  // namespace kit::ui
