#pragma once
// VSVideoWnd: the window a live play port draws into: a view of the tree that
// shows the pictures of its frame sink (kit/render's VideoFrameView) and takes
// touches like a control. The sink is what the play interface is given; the
// preview manager holds it while a port draws into it, so a port that is
// still being stopped on the platform queue never draws into freed memory.
// Main thread only, except the sink's own drawing.
#include "kit/render/VideoFrameView.h"

namespace app::liveview {

class VSVideoWnd : public kit::render::VideoFrameView {
 public:
  explicit VSVideoWnd(const kit::ui::Rect& frame = kit::ui::Rect());
};

}  // namespace app::liveview
