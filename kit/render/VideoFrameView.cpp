/*
 * Each picture the player draws posts a redraw to the main loop, and the redraw copies the sink's
 * pixels and paints them through the content mode. The sink's size follows the bounds, so it is
 * set at construction and again after a size change.
 */
#include "kit/render/VideoFrameView.h"

#include <QImage>
#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Screen.h"

namespace kit::render {

using namespace kit::ui;

VideoFrameView::VideoFrameView(const Rect& frame)
    : View(frame), sink_(std::make_shared<kit::media::VideoView>()), alive_(std::make_shared<std::atomic<bool>>(true)) {
  backgroundColor = Color::blackColor();
  contentMode = ContentMode::ScaleAspectFit;
  sizeSink();
  std::weak_ptr<std::atomic<bool>> alive = alive_;
  View* self = this;
  // The callback holds only a weak reference to the flag, and the flag is tested on the main loop,
  // where the view is also destroyed, so the view cannot go between the test and the call.
  sink_->onFrame = [alive, self](uint64_t) {
    kit::RunLoop::main().post([alive, self] {
      auto a = alive.lock();
      if (a && *a) self->setNeedsDisplay();
    });
  };
}

VideoFrameView::~VideoFrameView() { *alive_ = false; }

void VideoFrameView::boundsSizeDidChange() {
  View::boundsSizeDidChange();
  sizeSink();
}

void VideoFrameView::sizeSink() {
  double s = Screen::main().scale();
  int w = static_cast<int>(std::lround(bounds().width() * s));
  int h = static_cast<int>(std::lround(bounds().height() * s));
  // An unchanged size leaves the sink alone; 160 x 90 points at scale 2 asks for 320 x 180.
  if (w != sink_->width() || h != sink_->height()) sink_->setSize(w, h);
}

void VideoFrameView::drawContent(QPainter& painter) const {
  int w = sink_->width(), h = sink_->height();
  if (w <= 0 || h <= 0 || sink_->frameCount() == 0) return;
  std::vector<uint8_t> rgb = sink_->frameBuffer();
  // Size and pixels come from separate calls, so a buffer shorter than three bytes a pixel is
  // skipped rather than read past its end.
  if (rgb.size() < static_cast<size_t>(w) * h * 3) return;
  // QImage does not copy these bytes, so rgb must outlive it; lines are packed, hence the explicit
  // w * 3.
  QImage picture(rgb.data(), w, h, w * 3, QImage::Format_RGB888);
  Rect b = bounds();
  QRectF target(b.x(), b.y(), b.width(), b.height());
  if (contentMode == ContentMode::ScaleAspectFit || contentMode == ContentMode::ScaleAspectFill) {
    double sx = b.width() / w, sy = b.height() / h;
    // For 320 x 240 in 160 x 90, fit takes 0.375 (120 x 90, bands at the sides) and fill 0.5 (160
    // x 120, cropped by the clip).
    double k = contentMode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
    target = QRectF(b.midX() - w * k / 2, b.midY() - h * k / 2, w * k, h * k);
  }
  painter.save();
  painter.setClipRect(QRectF(b.x(), b.y(), b.width(), b.height()), Qt::IntersectClip);
  painter.drawImage(target, picture);
  painter.restore();
}

std::string VideoFrameView::describeState() const {
  return " video=" + std::to_string(sink_->width()) + "x" + std::to_string(sink_->height()) +
         " frames=" + std::to_string(sink_->frameCount());
}

}  // namespace kit::render
