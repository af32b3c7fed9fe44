/*
 * Holds the current page within the page count and turns a tap into a step of one page, sending
 * its event just when the page really changed.
 */
#include "kit/ui/PageControl.h"

#include <algorithm>

#include "kit/ui/Touch.h"

namespace kit::ui {

void PageControl::setNumberOfPages(long n) {
  pages_ = std::max(0L, n);
  setCurrentPage(current_);
}

void PageControl::setCurrentPage(long page) { current_ = std::clamp(page, 0L, std::max(0L, pages_ - 1)); }

void PageControl::touchesEnded(const Touch& touch) {
  bool wasTracking = isTracking();
  Point p = touch.locationInView(this);
  Control::touchesEnded(touch);
  if (!wasTracking || !pointInside(p) || pages_ < 2) return;
  double dotsWidth = sizeForNumberOfPages(pages_).width;
  // Middle of the current dot: 3 pages in a width of 100 leave 26 on the left, so page 1 has its
  // dot at 26 + 24 = 50.
  double currentX = (bounds().width() - dotsWidth) / 2 + kDotSpacing * (static_cast<double>(current_) + 0.5);
  long before = current_;
  setCurrentPage(p.x > currentX ? current_ + 1 : current_ - 1);
  if (current_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

std::string PageControl::describeState() const {
  return " page=" + std::to_string(current_) + "/" + std::to_string(pages_);
}

}  // namespace kit::ui
