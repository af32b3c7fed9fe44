#include "app/liveview/VSVideoWnd.h"

namespace app::liveview {

VSVideoWnd::VSVideoWnd(const kit::ui::Rect& frame) : kit::render::VideoFrameView(frame) {
  opaque = false;
  backgroundColor = kit::ui::Color::clear();
}

}  // namespace app::liveview
