#pragma once
// VSVideoWnd: the window a live play port draws into: a view of the tree that
// shows the pictures of its frame sink (kit/render's VideoFrameView) and takes
// touches like a control. The sink is what the play interface is given; the
// preview manager holds it while a port draws into it, so a port that is
// still being stopped on the platform queue never draws into freed memory.
//
// In full screen the bars over the picture fade out by themselves, yet the
// way out must answer the first tap: controls named with
// setControlsAnsweringWhileHidden() take a tap at their place also while
// their bar fades or is hidden, where the tap would otherwise only bring the
// bars back. Main thread only, except the sink's own drawing.
#include <memory>
#include <vector>

#include "kit/render/VideoFrameView.h"
#include "kit/ui/Control.h"

namespace app::liveview {

class VSVideoWnd : public kit::render::VideoFrameView {
 public:
  explicit VSVideoWnd(const kit::ui::Rect& frame = kit::ui::Rect());

  // Controls inside this window that answer a tap at their place whatever
  // their bar shows; an empty list ends it. Held weakly: a control that has
  // gone is skipped.
  void setControlsAnsweringWhileHidden(std::vector<std::weak_ptr<kit::ui::Control>> controls);

  std::shared_ptr<kit::ui::View> hitTest(kit::ui::Point p) override;

 private:
  std::vector<std::weak_ptr<kit::ui::Control>> answeringWhileHidden_;
};

}  // namespace app::liveview
