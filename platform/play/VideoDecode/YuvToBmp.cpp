#include "platform/play/VideoDecode/YuvToBmp.h"

#include <algorithm>
#include <cstring>

namespace playsdk {
namespace {

constexpr int kFixedShift = 13;
// 255 << 13: anything from here on is 255, anything below shifts to 254 at most.
constexpr int32_t kClampHigh = 2088960;
constexpr int32_t kLuma = 9535;
constexpr int32_t kCbBlue = 16531;
constexpr int32_t kCbGreen = 3203;
constexpr int32_t kCrGreen = 6660;
constexpr int32_t kCrRed = 13074;
constexpr int kMaxChroma = 8192;  // chroma samples per row handled per pass

inline uint8_t Clamp(int32_t x) { return static_cast<uint8_t>(std::min(std::max(x, 0), kClampHigh) >> kFixedShift); }

// The BT.601 factors scaled by 8,192 as plain arithmetic (the same integers a
// table per sample value would hold), in loops the compiler can vectorise.
template <int BytesPerPixel>
void ConvertRow(uint8_t* d, const uint8_t* y, const int32_t* blue, const int32_t* green, const int32_t* red,
                int width) {
  for (int col = 0; col < width; ++col) {
    const int32_t l = kLuma * (y[col] - 16);
    const int c = col >> 1;
    d[col * BytesPerPixel] = Clamp(l + blue[c]);
    d[col * BytesPerPixel + 1] = Clamp(l - green[c]);
    d[col * BytesPerPixel + 2] = Clamp(l + red[c]);
    if constexpr (BytesPerPixel == 4) d[col * BytesPerPixel + 3] = 0;
  }
}

template <int BytesPerPixel>
void Convert(uint8_t* dst, int64_t dstPitch, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch,
             int uvPitch, int width, int height) {
  int32_t blue[kMaxChroma], green[kMaxChroma], red[kMaxChroma];
  // Whole 2 x 2 blocks only: an odd last column or row is left alone.
  const int evenWidth = width & ~1;
  for (int x0 = 0; x0 < evenWidth; x0 += 2 * kMaxChroma) {
    const int w = std::min(evenWidth - x0, 2 * kMaxChroma);
    for (int row = 0; row + 1 < height; row += 2) {
      const uint8_t* cb = u + static_cast<int64_t>(row / 2) * uvPitch + x0 / 2;
      const uint8_t* cr = v + static_cast<int64_t>(row / 2) * uvPitch + x0 / 2;
      for (int c = 0; c < w / 2; ++c) {
        blue[c] = kCbBlue * (cb[c] - 128);
        green[c] = kCbGreen * (cb[c] - 128) + kCrGreen * (cr[c] - 128);
        red[c] = kCrRed * (cr[c] - 128);
      }
      const uint8_t* y0 = y + static_cast<int64_t>(row) * yPitch + x0;
      uint8_t* d0 = dst + row * dstPitch + static_cast<int64_t>(x0) * BytesPerPixel;
      ConvertRow<BytesPerPixel>(d0, y0, blue, green, red, w);
      ConvertRow<BytesPerPixel>(d0 + dstPitch, y0 + yPitch, blue, green, red, w);
    }
  }
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

int64_t BmpRowBytes(int width, int bitsPerPixel) {
  const int64_t bytes = static_cast<int64_t>(width) * (bitsPerPixel / 8);
  return (bytes + 3) & ~int64_t{3};
}

int64_t BmpFileSize(int width, int height, int type) {
  return kBmpHeaderSize + BmpRowBytes(width, type == kBmpType24 ? 24 : 32) * height;
}

void YuvToRgb24(uint8_t* dst, int64_t dstPitch, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch,
                int uvPitch, int width, int height) {
  Convert<3>(dst, dstPitch, y, u, v, yPitch, uvPitch, width, height);
}

void YuvToRgb32(uint8_t* dst, int64_t dstPitch, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch,
                int uvPitch, int width, int height) {
  Convert<4>(dst, dstPitch, y, u, v, yPitch, uvPitch, width, height);
}

bool YuvToBmp(uint8_t* dst, int32_t* outLen, const uint8_t* src, int width, int height, int type) {
  if (!dst || !outLen || !src || width <= 0 || height <= 0) return false;
  const int bits = type == kBmpType24 ? 24 : 32;
  const int64_t rowBytes = BmpRowBytes(width, bits);
  const int64_t size = BmpFileSize(width, height, type);
  if (size > INT32_MAX) return false;
  std::memset(dst, 0, kBmpHeaderSize);
  dst[0] = 'B';
  dst[1] = 'M';
  Put32(dst + 2, static_cast<uint32_t>(size));
  Put32(dst + 10, kBmpHeaderSize);
  Put32(dst + 14, 40);
  Put32(dst + 18, static_cast<uint32_t>(width));
  Put32(dst + 22, static_cast<uint32_t>(height));
  Put16(dst + 26, 1);
  Put16(dst + 28, static_cast<uint32_t>(bits));
  uint8_t* pixels = dst + kBmpHeaderSize;
  // Padding and the bytes of an odd last row or column are never converted:
  // clear them all first rather than leave whatever the buffer held.
  std::memset(pixels, 0, static_cast<size_t>(size - kBmpHeaderSize));
  const uint8_t* y = src;
  const uint8_t* u = y + static_cast<int64_t>(width) * height;
  const uint8_t* v = u + static_cast<int64_t>(width / 2) * (height / 2);
  // Top picture row goes last: write top-down with a negative pitch.
  uint8_t* top = pixels + (height - 1) * rowBytes;
  if (bits == 24) {
    YuvToRgb24(top, -rowBytes, y, u, v, width, width / 2, width, height);
  } else {
    YuvToRgb32(top, -rowBytes, y, u, v, width, width / 2, width, height);
  }
  *outLen = static_cast<int32_t>(size);
  return true;
}

}  // namespace playsdk
