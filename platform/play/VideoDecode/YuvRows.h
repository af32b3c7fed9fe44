#pragma once
// The row kernels behind YuvToRgb24/32: two picture rows that share one chroma
// row become two rows of 3-byte (blue, green, red in memory) or 4-byte pixels
// (blue, green, red, 0), BT.601 limited range in fixed point (factors scaled by 8,192). The vector kernel and
// the plain one give the same bytes; tests compare them.
#include <cstdint>

namespace playsdk::yuvrows {

// width is even; cb and cr hold width / 2 samples.
using PairKernel = void (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* out0,
                            uint8_t* out1, int width);

template <int BytesPerPixel>
void PairPlain(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* out0,
               uint8_t* out1, int width);

// The fastest kernel this processor runs (the plain one when it has no vector
// instructions for it).
template <int BytesPerPixel>
PairKernel BestPairKernel();

}  // namespace playsdk::yuvrows
