#include "kit/media/VideoView.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/AppState.h"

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

// The terms of the matrix per sample value, in 16.16 fixed point on the 0..255
// scale, computed once, so that a picture costs a few additions per pixel.
constexpr int kShift = 16;
constexpr double kOne = 1 << kShift;

struct Terms {
  int32_t luma[256];
  int32_t redV[256];
  int32_t greenU[256];
  int32_t greenV[256];
  int32_t blueU[256];
  Terms() {
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0 - 0.5;
      luma[i] = static_cast<int32_t>(std::lround(kOne * 255.0 * kLumaScale * (i / 255.0 - kLumaOffset)));
      redV[i] = static_cast<int32_t>(std::lround(kOne * 255.0 * kRedFromV * c));
      greenU[i] = static_cast<int32_t>(std::lround(kOne * 255.0 * kGreenFromU * c));
      greenV[i] = static_cast<int32_t>(std::lround(kOne * 255.0 * kGreenFromV * c));
      blueU[i] = static_cast<int32_t>(std::lround(kOne * 255.0 * kBlueFromU * c));
    }
  }
};

const Terms& terms() {
  static const Terms table;
  return table;
}

inline uint8_t toByte(int32_t fixed) {
  const int32_t v = (fixed + (1 << (kShift - 1))) >> kShift;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline void convert(const Terms& t, uint8_t y, uint8_t u, uint8_t v, uint8_t* rgb) {
  const int32_t yy = t.luma[y];
  rgb[0] = toByte(yy + t.redV[v]);
  rgb[1] = toByte(yy - t.greenU[u] - t.greenV[v]);
  rgb[2] = toByte(yy + t.blueU[u]);
}

}  // namespace

bool applicationInForeground() { return !kit::AppState::isBackground(); }

void yuvToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]) { convert(terms(), y, u, v, rgb); }

void VideoView::setSize(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  rgb_.assign(static_cast<size_t>(width_) * height_ * 3, 0);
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
  const Terms& t = terms();
  uint64_t count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (width_ <= 0 || height_ <= 0) return false;
    const int srcW = right - left;
    const int srcH = bottom - top;
    columns_.resize(static_cast<size_t>(width_));
    for (int col = 0; col < width_; ++col) {
      columns_[col] = left + static_cast<int>(static_cast<int64_t>(col) * srcW / width_);
    }
    for (int row = 0; row < height_; ++row) {
      const int sy = top + static_cast<int>(static_cast<int64_t>(row) * srcH / height_);
      const uint8_t* lineY = picture.y + static_cast<ptrdiff_t>(sy) * picture.strideY;
      const uint8_t* lineU = picture.u + static_cast<ptrdiff_t>(sy / 2) * picture.strideU;
      const uint8_t* lineV = picture.v + static_cast<ptrdiff_t>(sy / 2) * picture.strideV;
      uint8_t* out = rgb_.data() + static_cast<size_t>(row) * width_ * 3;
      if (srcW == width_ && left % 2 == 0) {
        // One to one: each chroma sample serves two pixels of the line.
        const uint8_t* y = lineY + left;
        const uint8_t* u = lineU + left / 2;
        const uint8_t* v = lineV + left / 2;
        int col = 0;
        for (; col + 1 < width_; col += 2) {
          const int32_t red = t.redV[v[col / 2]];
          const int32_t green = -t.greenU[u[col / 2]] - t.greenV[v[col / 2]];
          const int32_t blue = t.blueU[u[col / 2]];
          for (int k = 0; k < 2; ++k) {
            const int32_t yy = t.luma[y[col + k]];
            uint8_t* px = out + (col + k) * 3;
            px[0] = toByte(yy + red);
            px[1] = toByte(yy + green);
            px[2] = toByte(yy + blue);
          }
        }
        if (col < width_) convert(t, y[col], u[col / 2], v[col / 2], out + col * 3);
        continue;
      }
      for (int col = 0; col < width_; ++col) {
        const int sx = columns_[col];
        convert(t, lineY[sx], lineU[sx / 2], lineV[sx / 2], out + col * 3);
      }
    }
    count = ++frames_;
  }
  if (onFrame) onFrame(count);
  return true;
}

std::vector<uint8_t> VideoView::frameBuffer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rgb_;
}

uint64_t VideoView::frameCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

}  // namespace kit::media
