#pragma once
// YuvToBmp: one packed planar YUV 4:2:0 picture to a complete BMP file image in
// memory, 24 or 32 bits per pixel, with the BT.601 limited-range matrix in
// fixed point (factors scaled by 8,192). The snapshot converter calls it; the
// caller owns both buffers. Stateless; safe from any thread.
//
// Rows are stored bottom-up. A 24-bit row is padded to a multiple of 4 bytes as
// BMP readers require; a last column or row that a 2 x 2 block does not cover
// (odd width or height) is written as zero bytes.
#include <cstdint>

namespace playsdk {

constexpr int kBmpHeaderSize = 54;
constexpr int kBmpType24 = 1;  // any other type writes 32 bits per pixel

// Bytes of one stored pixel row.
int64_t BmpRowBytes(int width, int bitsPerPixel);
// Bytes of the whole file image for a picture of that size and type.
int64_t BmpFileSize(int width, int height, int type);

// Writes the file image into dst (which must hold BmpFileSize bytes) and its
// length into *outLen. src holds Y (width x height), then Cb and Cr
// (width / 2 x height / 2 each). False for a size below 1 or a null buffer.
bool YuvToBmp(uint8_t* dst, int32_t* outLen, const uint8_t* src, int width, int height, int type);

// The pixel conversions behind it: rows top-down into dst, whose rows are
// dstPitch bytes apart (a negative pitch writes bottom-up from dst).
void YuvToRgb24(uint8_t* dst, int64_t dstPitch, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch,
                int uvPitch, int width, int height);
void YuvToRgb32(uint8_t* dst, int64_t dstPitch, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch,
                int uvPitch, int width, int height);

}  // namespace playsdk
