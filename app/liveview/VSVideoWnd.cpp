#include "app/liveview/VSVideoWnd.h"

namespace app::liveview {

using kit::ui::Point;
using kit::ui::View;

VSVideoWnd::VSVideoWnd(const kit::ui::Rect& frame) : kit::render::VideoFrameView(frame) {
  opaque = false;
  backgroundColor = kit::ui::Color::clear();
}

void VSVideoWnd::setControlsAnsweringWhileHidden(std::vector<std::weak_ptr<kit::ui::Control>> controls) {
  answeringWhileHidden_ = std::move(controls);
}

std::shared_ptr<View> VSVideoWnd::hitTest(Point p) {
  auto hit = kit::render::VideoFrameView::hitTest(p);
  // Only where the window itself takes the tap: a window hidden or out of
  // reach hands nothing to its controls either.
  if (!hit) return hit;
  for (const auto& weak : answeringWhileHidden_) {
    auto control = weak.lock();
    if (!control || !control->enabled() || !control->isDescendantOfView(this)) continue;
    if (control->pointInside(control->convertPointFrom(p, this))) return control;
  }
  return hit;
}

}  // namespace app::liveview
