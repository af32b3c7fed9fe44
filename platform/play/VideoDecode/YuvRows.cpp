#include "platform/play/VideoDecode/YuvRows.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLAY_YUV_AVX2 1
#endif

namespace playsdk::yuvrows {
namespace {

constexpr int kFixedShift = 13;
// 255 << 13: anything from here on is 255, anything below shifts to 254 at most.
constexpr int32_t kClampHigh = 2088960;
constexpr int16_t kLuma = 9535;
constexpr int16_t kCbBlue = 16531;
constexpr int16_t kCbGreen = 3203;
constexpr int16_t kCrGreen = 6660;
constexpr int16_t kCrRed = 13074;

inline uint8_t Clamp(int32_t x) { return static_cast<uint8_t>(std::min(std::max(x, 0), kClampHigh) >> kFixedShift); }

template <int BytesPerPixel>
void RowPlain(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width) {
  for (int col = 0; col < width; ++col) {
    const int32_t l = kLuma * (y[col] - 16);
    const int32_t u = cb[col >> 1] - 128, v = cr[col >> 1] - 128;
    uint8_t* px = out + col * BytesPerPixel;
    px[0] = Clamp(l + kCbBlue * u);
    px[1] = Clamp(l - (kCbGreen * u + kCrGreen * v));
    px[2] = Clamp(l + kCrRed * v);
    if constexpr (BytesPerPixel == 4) px[3] = 0;
  }
}

#ifdef PLAY_YUV_AVX2

// 32 pixels per step. Even and odd pixels are split apart (the low and high
// byte of each 16-bit word) so that each lines up with its chroma sample
// without widening the chroma; every step stays inside a 128-bit lane until the
// final interleave, so the lanes' orders match throughout. The arithmetic is
// the plain kernel's in 32 bits: l + chroma term, shifted by 13 and saturated
// to 0..255 by the packs, which equals the plain clamp.
struct ChromaTerms {
  __m256i blue[2], green[2], red[2];  // chroma 0-3|8-11 and 4-7|12-15
};

__attribute__((target("avx2"))) inline void Widen(__m256i a, __m256i k, __m256i out[2]) {
  const __m256i lo = _mm256_mullo_epi16(a, k), hi = _mm256_mulhi_epi16(a, k);
  out[0] = _mm256_unpacklo_epi16(lo, hi);
  out[1] = _mm256_unpackhi_epi16(lo, hi);
}

__attribute__((target("avx2"))) inline __m256i Channel(const __m256i even[2], const __m256i odd[2],
                                                       const __m256i term[2]) {
  const __m256i e = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(even[0], term[0]), kFixedShift),
                                       _mm256_srai_epi32(_mm256_add_epi32(even[1], term[1]), kFixedShift));
  const __m256i o = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(odd[0], term[0]), kFixedShift),
                                       _mm256_srai_epi32(_mm256_add_epi32(odd[1], term[1]), kFixedShift));
  return _mm256_packus_epi16(_mm256_unpacklo_epi16(e, o), _mm256_unpackhi_epi16(e, o));
}

// Byte j of the 48 that sixteen 3-byte pixels take, for the output part `part`
// (16 bytes each), from the channel plane `channel`: the plane's byte index, or
// -1 (a zero) where another channel's byte goes.
constexpr std::array<int8_t, 32> InterleaveMask(int channel, int part) {
  std::array<int8_t, 32> mask{};
  for (int j = 0; j < 32; ++j) {
    const int at = part * 16 + j % 16;
    mask[j] = static_cast<int8_t>(at % 3 == channel ? at / 3 : -1);
  }
  return mask;
}

template <int Channel, int Part>
__attribute__((target("avx2"))) inline __m256i Spread(__m256i plane) {
  static constexpr std::array<int8_t, 32> kMask = InterleaveMask(Channel, Part);
  return _mm256_shuffle_epi8(plane, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask.data())));
}

// Blue, green and red planes of 32 pixels (lane 0 the first sixteen) to 96
// bytes of 3-byte pixels: each lane's sixteen become 48 bytes in place.
__attribute__((target("avx2"))) inline void Store24(uint8_t* out, __m256i b, __m256i g, __m256i r) {
  const __m256i parts[3] = {
      _mm256_or_si256(_mm256_or_si256(Spread<0, 0>(b), Spread<1, 0>(g)), Spread<2, 0>(r)),
      _mm256_or_si256(_mm256_or_si256(Spread<0, 1>(b), Spread<1, 1>(g)), Spread<2, 1>(r)),
      _mm256_or_si256(_mm256_or_si256(Spread<0, 2>(b), Spread<1, 2>(g)), Spread<2, 2>(r))};
  for (int i = 0; i < 3; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), _mm256_castsi256_si128(parts[i]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 + 16 * i), _mm256_extracti128_si256(parts[i], 1));
  }
}

template <int BytesPerPixel>
__attribute__((target("avx2"))) inline void Row32(const uint8_t* y, const ChromaTerms& t, uint8_t* out) {
  const __m256i luma = _mm256_set1_epi16(kLuma), sixteen = _mm256_set1_epi16(16);
  const __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  const __m256i ye = _mm256_sub_epi16(_mm256_and_si256(yy, _mm256_set1_epi16(0x00FF)), sixteen);
  const __m256i yo = _mm256_sub_epi16(_mm256_srli_epi16(yy, 8), sixteen);
  __m256i le[2], lo[2];
  Widen(ye, luma, le);
  Widen(yo, luma, lo);
  const __m256i b = Channel(le, lo, t.blue), g = Channel(le, lo, t.green), r = Channel(le, lo, t.red);
  if constexpr (BytesPerPixel == 3) {
    Store24(out, b, g, r);
  } else {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
    const __m256i r0Lo = _mm256_unpacklo_epi8(r, zero), r0Hi = _mm256_unpackhi_epi8(r, zero);
    const __m256i x0 = _mm256_unpacklo_epi16(bgLo, r0Lo), x1 = _mm256_unpackhi_epi16(bgLo, r0Lo);
    const __m256i x2 = _mm256_unpacklo_epi16(bgHi, r0Hi), x3 = _mm256_unpackhi_epi16(bgHi, r0Hi);
    auto* d = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(d, _mm256_permute2x128_si256(x0, x1, 0x20));
    _mm256_storeu_si256(d + 1, _mm256_permute2x128_si256(x2, x3, 0x20));
    _mm256_storeu_si256(d + 2, _mm256_permute2x128_si256(x0, x1, 0x31));
    _mm256_storeu_si256(d + 3, _mm256_permute2x128_si256(x2, x3, 0x31));
  }
}

template <int BytesPerPixel>
__attribute__((target("avx2"))) void PairAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                              const uint8_t* cr, uint8_t* out0, uint8_t* out1, int width) {
  const __m256i bias = _mm256_set1_epi16(128);
  const __m256i blue = _mm256_set1_epi16(kCbBlue), red = _mm256_set1_epi16(kCrRed);
  // Pairs (cb, cr) times (-3203, -6660) summed: the green term, already negated.
  const __m256i green = _mm256_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(-kCbGreen) | static_cast<uint32_t>(static_cast<uint16_t>(-kCrGreen)) << 16));
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i u = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x / 2))), bias);
    const __m256i v = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x / 2))), bias);
    ChromaTerms t;
    Widen(u, blue, t.blue);
    Widen(v, red, t.red);
    t.green[0] = _mm256_madd_epi16(_mm256_unpacklo_epi16(u, v), green);
    t.green[1] = _mm256_madd_epi16(_mm256_unpackhi_epi16(u, v), green);
    Row32<BytesPerPixel>(y0 + x, t, out0 + BytesPerPixel * x);
    Row32<BytesPerPixel>(y1 + x, t, out1 + BytesPerPixel * x);
  }
  if (x < width) {
    RowPlain<BytesPerPixel>(y0 + x, cb + x / 2, cr + x / 2, out0 + BytesPerPixel * x, width - x);
    RowPlain<BytesPerPixel>(y1 + x, cb + x / 2, cr + x / 2, out1 + BytesPerPixel * x, width - x);
  }
}

#endif

}  // namespace

template <int BytesPerPixel>
void PairPlain(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* out0,
               uint8_t* out1, int width) {
  RowPlain<BytesPerPixel>(y0, cb, cr, out0, width);
  RowPlain<BytesPerPixel>(y1, cb, cr, out1, width);
}

template <int BytesPerPixel>
PairKernel BestPairKernel() {
#ifdef PLAY_YUV_AVX2
  static const PairKernel best =
      __builtin_cpu_supports("avx2") ? &PairAvx2<BytesPerPixel> : &PairPlain<BytesPerPixel>;
  return best;
#else
  return &PairPlain<BytesPerPixel>;
#endif
}

template void PairPlain<3>(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int);
template void PairPlain<4>(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int);
template PairKernel BestPairKernel<3>();
template PairKernel BestPairKernel<4>();

}  // namespace playsdk::yuvrows
