#pragma once
// VideoFrameView: a view of the tree that shows the pictures a player draws
// into a kit::media::VideoView (the frame sink for decoded video).
//
// The view owns its frame sink; a player draws into videoView() from its own
// threads. The sink is sized to the view's bounds in device pixels (points x
// the screen's scale) whenever they change. Each drawn picture asks for a redraw on the main queue (the
// view's display generation goes up), and the renderer scales the latest
// picture into the bounds by the content mode (aspect fit by default) on a
// black background. Main thread only, except videoView()'s own drawing.
#include <atomic>
#include <memory>

#include "kit/media/VideoView.h"
#include "kit/render/Renderer.h"
#include "kit/ui/View.h"

namespace kit::render {

class VideoFrameView : public kit::ui::View, public SelfDrawing {
 public:
  explicit VideoFrameView(const kit::ui::Rect& frame = kit::ui::Rect());
  ~VideoFrameView() override;

  // The frame sink a player draws into; lives as long as this view.
  kit::media::VideoView& videoView() { return *sink_; }
  const std::shared_ptr<kit::media::VideoView>& sink() const { return sink_; }

  void drawContent(QPainter& painter) const override;
  std::string describeState() const override;

 protected:
  void boundsSizeDidChange() override;

 private:
  void sizeSink();
  std::shared_ptr<kit::media::VideoView> sink_;
  // Cleared when the view goes, so that redraw requests posted by the
  // player's threads after that find nothing to do.
  std::shared_ptr<std::atomic<bool>> alive_;
};

}  // namespace kit::render
