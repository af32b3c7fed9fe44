#pragma once
// VideoView: the surface a decoded video picture is drawn on.
//
// It stands in for the phone's GL view: it has a size in pixels and a frame
// buffer of that size (RGB, 3 bytes per pixel) into which drawI420() converts a
// planar YUV 4:2:0 picture with the BT.601 limited-range matrix, scaling it to
// the whole view (bilinear), through libyuv's vector code: a picture of another
// size is scaled as YUV 4:2:0 first, then converted at the view's size; one
// drawn at the view's size is only converted. A renderer (a kit/ui view, a
// window host or a test) reads the frame buffer. Owned by whoever shows it, held by the player
// through a plain pointer for as long as the play port draws into it. All calls
// are safe from any thread; drawing runs on the play timer's threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kit::media {

// One planar YUV 4:2:0 picture: three planes with their line pitches.
struct I420Picture {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int strideY = 0;
  int strideU = 0;
  int strideV = 0;
  int width = 0;   // luma width in pixels
  int height = 0;  // luma height in pixels
};

// A source rectangle in picture pixels; right and bottom are exclusive.
struct PictureRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Whether the application is out of the background (active or inactive), as its
// life cycle last set it: renderers that draw into a VideoView draw only then.
// Safe from any thread.
bool applicationInForeground();

// Converts one pixel with the BT.601 limited-range matrix; exposed for tests.
void yuvToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]);

class VideoView {
 public:
  VideoView() = default;
  VideoView(int width, int height) { setSize(width, height); }

  // Resizes the view; the frame buffer is cleared to black.
  void setSize(int width, int height);
  int width() const;
  int height() const;

  // Draws the picture (or the part inside rect, when given) over the whole view.
  // False when the view has no size or the picture is empty.
  bool drawI420(const I420Picture& picture, const PictureRect* rect = nullptr);

  // A copy of the frame buffer, width * height * 3 bytes, rows top to bottom.
  std::vector<uint8_t> frameBuffer() const;
  // Number of pictures drawn since construction.
  uint64_t frameCount() const;

  // Called after each drawn picture with the frame count, on the drawing thread.
  // Set it before drawing starts.
  std::function<void(uint64_t)> onFrame;

 private:
  bool scaleInto(const I420Picture& picture, const PictureRect& part);
  // Converts planes already at the view's size into the frame buffer.
  bool convertInto(const uint8_t* y, int pitchY, const uint8_t* u, int pitchU, const uint8_t* v, int pitchV);

  mutable std::mutex mutex_;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> rgb_;  // rows of pitch_ bytes, width_ * 3 of them pixels
  int pitch_ = 0;
  // The scaled picture: three planes, rows of yuvPitch_ (luma) and
  // chromaPitch_ bytes; empty until a picture needs scaling.
  std::vector<uint8_t> yuv_;
  int yuvPitch_ = 0;
  int chromaPitch_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace kit::media
