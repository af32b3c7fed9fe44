#include "kit/media/VideoView.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/AppState.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace kit::media {
namespace {

// BT.601 limited range on values scaled to 0..1: luma 1.16438355 * (Y - 0.0625),
// chroma centred on 0.5.
constexpr double kLumaScale = 1.16438355;
constexpr double kLumaOffset = 0.0625;
constexpr double kRedFromV = 1.596;
constexpr double kGreenFromU = 0.391;
constexpr double kGreenFromV = 0.813;
constexpr double kBlueFromU = 2.018;

// Bilinear scaling; the conversion at the view's size takes libswscale's
// direct converter, which repeats each chroma sample over its two pixels.
constexpr int kScaleFlags = SWS_BILINEAR;
constexpr int kRowAlign = 64;

// libswscale's vector code writes whole blocks of pixels, past the end of a
// row: each row gets room to spare (and each buffer a spare row).
int RoomyPitch(int bytes) { return (bytes + kRowAlign - 1) / kRowAlign * kRowAlign + kRowAlign; }

uint8_t toByte(double unit) { return static_cast<uint8_t>(std::clamp(std::lround(unit * 255.0), 0L, 255L)); }

}  // namespace

bool applicationInForeground() { return !kit::AppState::isBackground(); }

void yuvToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]) {
  const double luma = kLumaScale * (y / 255.0 - kLumaOffset);
  const double cb = u / 255.0 - 0.5;
  const double cr = v / 255.0 - 0.5;
  rgb[0] = toByte(luma + kRedFromV * cr);
  rgb[1] = toByte(luma - kGreenFromU * cb - kGreenFromV * cr);
  rgb[2] = toByte(luma + kBlueFromU * cb);
}

void VideoView::setSize(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  converter_.reset();  // made again for the new size by the next drawing
  pitch_ = RoomyPitch(width_ * 3);
  rgb_.assign(static_cast<size_t>(pitch_) * (height_ + 1), 0);
  yuvPitch_ = RoomyPitch(width_);
  chromaPitch_ = RoomyPitch((width_ + 1) / 2);
  const size_t chroma = static_cast<size_t>(chromaPitch_) * ((height_ + 1) / 2 + 1);
  yuv_.assign(static_cast<size_t>(yuvPitch_) * (height_ + 1) + 2 * chroma, 0);
}

int VideoView::width() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return width_;
}

int VideoView::height() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return height_;
}

void VideoView::ScalerFree::operator()(SwsContext* scaler) const { sws_freeContext(scaler); }

bool VideoView::drawI420(const I420Picture& picture, const PictureRect* rect) {
  if (!picture.y || !picture.u || !picture.v || picture.width <= 0 || picture.height <= 0) return false;
  int left = 0, top = 0, right = picture.width, bottom = picture.height;
  if (rect) {
    left = std::clamp(rect->left, 0, picture.width);
    top = std::clamp(rect->top, 0, picture.height);
    right = std::clamp(rect->right, left, picture.width);
    bottom = std::clamp(rect->bottom, top, picture.height);
    if (right <= left || bottom <= top) return false;
  }
  uint64_t count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (width_ <= 0 || height_ <= 0) return false;
    if (!scaleInto(picture, PictureRect{left, top, right, bottom})) return false;
    count = ++frames_;
  }
  if (onFrame) onFrame(count);
  return true;
}

// Called with the lock held. A crop that starts on an odd pixel starts its
// chroma on the sample that covers that pixel.
bool VideoView::scaleInto(const I420Picture& picture, const PictureRect& part) {
  const int srcW = part.right - part.left;
  const int srcH = part.bottom - part.top;
  const uint8_t* const planes[3] = {
      picture.y + static_cast<ptrdiff_t>(part.top) * picture.strideY + part.left,
      picture.u + static_cast<ptrdiff_t>(part.top / 2) * picture.strideU + part.left / 2,
      picture.v + static_cast<ptrdiff_t>(part.top / 2) * picture.strideV + part.left / 2};
  const int pitches[3] = {picture.strideY, picture.strideU, picture.strideV};
  if (srcW == width_ && srcH == height_) return convertInto(planes, pitches);
  // Both sides limited-range YUV: the scaler changes no colour.
  scaler_.reset(sws_getCachedContext(scaler_.release(), srcW, srcH, AV_PIX_FMT_YUV420P, width_, height_,
                                     AV_PIX_FMT_YUV420P, kScaleFlags, nullptr, nullptr, nullptr));
  if (!scaler_) return false;
  uint8_t* const luma = yuv_.data();
  uint8_t* const cb = luma + static_cast<size_t>(yuvPitch_) * (height_ + 1);
  uint8_t* const cr = cb + static_cast<size_t>(chromaPitch_) * ((height_ + 1) / 2 + 1);
  uint8_t* const scaled[3] = {luma, cb, cr};
  const int scaledPitches[3] = {yuvPitch_, chromaPitch_, chromaPitch_};
  if (sws_scale(scaler_.get(), planes, pitches, 0, srcH, scaled, scaledPitches) != height_) return false;
  const uint8_t* const view[3] = {luma, cb, cr};
  return convertInto(view, scaledPitches);
}

bool VideoView::convertInto(const uint8_t* const planes[3], const int pitches[3]) {
  if (!converter_) {
    converter_.reset(sws_getContext(width_, height_, AV_PIX_FMT_YUV420P, width_, height_, AV_PIX_FMT_RGB24,
                                    kScaleFlags, nullptr, nullptr, nullptr));
    if (!converter_) return false;
    // Limited-range BT.601 in, full-range RGB out, no picture adjustment.
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(converter_.get(), bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
  }
  uint8_t* const out[1] = {rgb_.data()};
  const int outPitch[1] = {pitch_};
  return sws_scale(converter_.get(), planes, pitches, 0, height_, out, outPitch) == height_;
}

std::vector<uint8_t> VideoView::frameBuffer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t row = static_cast<size_t>(width_) * 3;
  std::vector<uint8_t> packed(row * height_);
  for (int r = 0; r < height_; ++r) {
    std::copy_n(rgb_.data() + static_cast<size_t>(r) * pitch_, row, packed.data() + r * row);
  }
  return packed;
}

uint64_t VideoView::frameCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

}  // namespace kit::media
