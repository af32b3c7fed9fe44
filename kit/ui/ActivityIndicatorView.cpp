/*
 * Switches a square spinner between running and stopped, with hidden following that state as long
 * as hidesWhenStopped_ is set.
 */
#include "kit/ui/ActivityIndicatorView.h"

namespace kit::ui {

namespace {
constexpr double kLargeSide = 37;
constexpr double kSmallSide = 20;
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle s)
    : View(Rect(0, 0, s == ActivityIndicatorViewStyle::WhiteLarge ? kLargeSide : kSmallSide,
                s == ActivityIndicatorViewStyle::WhiteLarge ? kLargeSide : kSmallSide)),
      style(s) {
  if (s == ActivityIndicatorViewStyle::Gray) color = Color::grayColor();
  userInteractionEnabled = false;
  // Matches the defaults: not animating, and hidden when stopped.
  hidden = true;
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  // A running spinner stays visible; the new setting takes effect for it in stopAnimating.
  if (!animating_) hidden = h;
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  hidden = false;
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) hidden = true;
}

}  // namespace kit::ui
