/*
 * Builds a BMP file image from a planar 4:2:0 picture in memory the caller provides. YuvToBmp
 * sizes the file, writes the header, clears the bytes conversion will not reach, then runs the 24-
 * or 32-bit conversion from the last stored row towards the first. Both conversions are one
 * template that walks the picture in row pairs and leaves the pixel arithmetic to a row kernel.
 * Nothing is kept between calls.
 */
#include "platform/play/VideoDecode/YuvToBmp.h"

#include <cstring>

#include "platform/play/VideoDecode/YuvRows.h"

namespace playsdk {
namespace {

template <int BytesPerPixel>
void Convert(uint8_t* dst, int64_t dstPitch, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch,
             int uvPitch, int width, int height) {
  const yuvrows::PairKernel kernel = yuvrows::BestPairKernel<BytesPerPixel>();
  // Whole 2 x 2 blocks only: an odd last column or row is left alone.
  const int evenWidth = width & ~1;
  // A height of 5 converts rows 0 to 3; row 4 has no partner and is skipped.
  for (int row = 0; row + 1 < height; row += 2) {
    const uint8_t* y0 = y + static_cast<int64_t>(row) * yPitch;
    uint8_t* d0 = dst + row * dstPitch;
    kernel(y0, y0 + yPitch, u + static_cast<int64_t>(row / 2) * uvPitch, v + static_cast<int64_t>(row / 2) * uvPitch,
           d0, d0 + dstPitch, evenWidth);
  }
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Written byte by byte, low byte first as BMP wants, so neither the host's byte order nor the
// alignment of p matters.
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// Stored rows are bottom-up: an odd picture's last row is the first stored one.
void ClearUncovered(uint8_t* pixels, int64_t rowBytes, int width, int height, int bytesPerPixel) {
  // For width 5 at 24 bits the row is 16 bytes and 12 are covered, so 4 are cleared: the fifth
  // pixel's 3 and 1 of padding.
  const int64_t covered = static_cast<int64_t>(width & ~1) * bytesPerPixel;
  for (int row = 0; row < height; ++row) {
    uint8_t* r = pixels + row * rowBytes;
    if (row == 0 && (height & 1)) {
      std::memset(r, 0, static_cast<size_t>(rowBytes));
    } else {
      std::memset(r + covered, 0, static_cast<size_t>(rowBytes - covered));
    }
  }
}

}  // namespace

int64_t BmpRowBytes(int width, int bitsPerPixel) {
  const int64_t bytes = static_cast<int64_t>(width) * (bitsPerPixel / 8);
  // Rounds up to a multiple of 4: 5 pixels of 3 bytes are 15, stored as 16. Rows of 4-byte pixels
  // come out unchanged.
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
  // Checked before the first write, so a refused size leaves dst and *outLen untouched.
  if (size > INT32_MAX) return false;
  std::memset(dst, 0, kBmpHeaderSize);
  dst[0] = 'B';
  dst[1] = 'M';
  Put32(dst + 2, static_cast<uint32_t>(size));
  Put32(dst + 10, kBmpHeaderSize);
  Put32(dst + 14, 40);
  Put32(dst + 18, static_cast<uint32_t>(width));
  // A positive height tells BMP readers that the rows are stored bottom-up.
  Put32(dst + 22, static_cast<uint32_t>(height));
  Put16(dst + 26, 1);
  Put16(dst + 28, static_cast<uint32_t>(bits));
  uint8_t* pixels = dst + kBmpHeaderSize;
  // Padding and the bytes of an odd last row or column are never converted:
  // clear them rather than leave whatever the buffer held.
  ClearUncovered(pixels, rowBytes, width, height, bits / 8);
  const uint8_t* y = src;
  const uint8_t* u = y + static_cast<int64_t>(width) * height;
  // Odd sizes round down: a 5 x 5 picture has chroma planes of 2 x 2, 4 bytes each.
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
