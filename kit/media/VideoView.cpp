#include "kit/media/VideoView.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/AppState.h"

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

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

// Bilinear scaling (libyuv's vector rows for any ratio, its box rows where a
// ratio allows); the conversion repeats each chroma sample over its two pixels.
constexpr libyuv::FilterMode kScaleFilter = libyuv::kFilterBilinear;
// Rows start on 64 bytes, the widest vector load.
constexpr int kRowAlign = 64;

int AlignedPitch(int bytes) { return (bytes + kRowAlign - 1) / kRowAlign * kRowAlign; }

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
  pitch_ = AlignedPitch(width_ * 3);
  rgb_.assign(static_cast<size_t>(pitch_) * height_, 0);
  yuvPitch_ = AlignedPitch(width_);
  chromaPitch_ = AlignedPitch((width_ + 1) / 2);
  yuv_ = {};  // made by the first picture that needs scaling
}

int VideoView::width() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return width_;
}

int VideoView::height() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return height_;
}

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
  const uint8_t* y = picture.y + static_cast<ptrdiff_t>(part.top) * picture.strideY + part.left;
  const uint8_t* u = picture.u + static_cast<ptrdiff_t>(part.top / 2) * picture.strideU + part.left / 2;
  const uint8_t* v = picture.v + static_cast<ptrdiff_t>(part.top / 2) * picture.strideV + part.left / 2;
  if (srcW == width_ && srcH == height_) return convertInto(y, picture.strideY, u, picture.strideU, v, picture.strideV);
  const size_t chromaBytes = static_cast<size_t>(chromaPitch_) * ((height_ + 1) / 2);
  if (yuv_.empty()) yuv_.resize(static_cast<size_t>(yuvPitch_) * height_ + 2 * chromaBytes);
  uint8_t* const luma = yuv_.data();
  uint8_t* const cb = luma + static_cast<size_t>(yuvPitch_) * height_;
  uint8_t* const cr = cb + chromaBytes;
  if (libyuv::I420Scale(y, picture.strideY, u, picture.strideU, v, picture.strideV, srcW, srcH, luma, yuvPitch_, cb,
                        chromaPitch_, cr, chromaPitch_, width_, height_, kScaleFilter) != 0) {
    return false;
  }
  return convertInto(luma, yuvPitch_, cb, chromaPitch_, cr, chromaPitch_);
}

// BT.601 limited range to RGB bytes in R, G, B order (libyuv calls that
// order RAW).
bool VideoView::convertInto(const uint8_t* y, int pitchY, const uint8_t* u, int pitchU, const uint8_t* v,
                            int pitchV) {
  return libyuv::I420ToRAW(y, pitchY, u, pitchU, v, pitchV, rgb_.data(), pitch_, width_, height_) == 0;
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
