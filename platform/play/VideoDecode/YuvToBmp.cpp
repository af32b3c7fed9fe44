#include "platform/play/VideoDecode/YuvToBmp.h"

#include <cstring>

namespace playsdk {
namespace {

constexpr int kFixedShift = 13;
constexpr int kClampHigh = 2088959;  // 255 << 13 plus the fraction

struct ConversionTables {
  int32_t luma[256];
  int32_t cbBlue[256];
  int32_t cbGreen[256];
  int32_t crGreen[256];
  int32_t crRed[256];
  ConversionTables() {
    for (int v = 0; v < 256; ++v) {
      luma[v] = 9535 * (v - 16);
      cbBlue[v] = 16531 * (v - 128);
      cbGreen[v] = 3203 * (v - 128);
      crGreen[v] = 6660 * (v - 128);
      crRed[v] = 13074 * (v - 128);
    }
  }
};

const ConversionTables& Tables() {
  static const ConversionTables tables;
  return tables;
}

inline uint8_t Clamp(int32_t x) {
  if (x < 0) return 0;
  if (x > kClampHigh) return 255;
  return static_cast<uint8_t>(x >> kFixedShift);
}

template <int BytesPerPixel>
void Convert(uint8_t* dst, int64_t dstPitch, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch,
             int uvPitch, int width, int height) {
  const ConversionTables& t = Tables();
  for (int row = 0; row + 1 < height; row += 2) {
    const uint8_t* y0 = y + static_cast<int64_t>(row) * yPitch;
    const uint8_t* y1 = y0 + yPitch;
    const uint8_t* cb = u + static_cast<int64_t>(row / 2) * uvPitch;
    const uint8_t* cr = v + static_cast<int64_t>(row / 2) * uvPitch;
    uint8_t* d0 = dst + row * dstPitch;
    uint8_t* d1 = d0 + dstPitch;
    for (int col = 0; col + 1 < width; col += 2) {
      const int32_t blue = t.cbBlue[cb[col / 2]];
      const int32_t green = t.cbGreen[cb[col / 2]] + t.crGreen[cr[col / 2]];
      const int32_t red = t.crRed[cr[col / 2]];
      const uint8_t* ys[4] = {y0 + col, y0 + col + 1, y1 + col, y1 + col + 1};
      uint8_t* ds[4] = {d0 + col * BytesPerPixel, d0 + (col + 1) * BytesPerPixel, d1 + col * BytesPerPixel,
                        d1 + (col + 1) * BytesPerPixel};
      for (int k = 0; k < 4; ++k) {
        const int32_t l = t.luma[*ys[k]];
        ds[k][0] = Clamp(l + blue);
        ds[k][1] = Clamp(l - green);
        ds[k][2] = Clamp(l + red);
        if constexpr (BytesPerPixel == 4) ds[k][3] = 0;
      }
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
