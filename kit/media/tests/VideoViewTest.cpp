#include "kit/media/VideoView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace kit::media {
namespace {

struct PixelCase {
  uint8_t y, u, v;
  std::array<uint8_t, 3> rgb;
};

// Reference values of the BT.601 limited-range matrix (on values scaled to 0..1,
// as a GL shader sees them, so 128 is a hair above the chroma centre): nominal
// black and white, the primaries as a limited-range encoder writes them, clipping.
TEST(VideoViewTest, ConvertsWithLimitedRangeBt601) {
  const PixelCase cases[] = {
      {16, 128, 128, {0, 0, 0}},
      {235, 128, 128, {255, 255, 255}},
      {126, 128, 128, {128, 128, 128}},
      {82, 90, 240, {255, 0, 0}},
      {145, 54, 34, {0, 255, 0}},
      {41, 240, 110, {0, 0, 255}},
      {0, 128, 128, {0, 0, 0}},
      {255, 255, 255, {255, 125, 255}},
  };
  for (const auto& c : cases) {
    uint8_t rgb[3];
    yuvToRgb(c.y, c.u, c.v, rgb);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(rgb[i], c.rgb[i], 2) << "Y=" << int(c.y) << " U=" << int(c.u) << " V=" << int(c.v) << " channel " << i;
    }
  }
}

// The planes of the part of a picture scaled to w x h as 4:4:4 by libswscale.
std::array<std::vector<uint8_t>, 3> ScaledPlanes(const I420Picture& p, const PictureRect& part, int w, int h) {
  SwsContext* sws = sws_getContext(part.right - part.left, part.bottom - part.top, AV_PIX_FMT_YUV420P, w, h,
                                   AV_PIX_FMT_YUV444P, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  std::array<std::vector<uint8_t>, 3> out;
  for (auto& plane : out) plane.resize(static_cast<size_t>(w) * h);
  const uint8_t* src[3] = {p.y + part.top * p.strideY + part.left, p.u + part.top / 2 * p.strideU + part.left / 2,
                           p.v + part.top / 2 * p.strideV + part.left / 2};
  const int srcStride[3] = {p.strideY, p.strideU, p.strideV};
  uint8_t* dst[3] = {out[0].data(), out[1].data(), out[2].data()};
  const int dstStride[3] = {w, w, w};
  sws_scale(sws, src, srcStride, 0, part.bottom - part.top, dst, dstStride);
  sws_freeContext(sws);
  return out;
}

struct Planes {
  std::vector<uint8_t> y, u, v;
  I420Picture picture;
  Planes(int w, int h, int stridePad) {
    const int sy = w + stridePad, sc = w / 2 + stridePad;
    y.assign(static_cast<size_t>(sy) * h, 16);
    u.assign(static_cast<size_t>(sc) * (h / 2), 128);
    v.assign(static_cast<size_t>(sc) * (h / 2), 128);
    picture = {y.data(), u.data(), v.data(), sy, sc, sc, w, h};
  }
};

TEST(VideoViewTest, ScalesPictureToViewAndHonoursStride) {
  Planes p(4, 4, 12);
  // Right half white: luma columns 2 and 3.
  for (int r = 0; r < 4; ++r) p.y[r * p.picture.strideY + 2] = p.y[r * p.picture.strideY + 3] = 235;
  VideoView view(8, 2);
  int notified = 0;
  view.onFrame = [&](uint64_t n) { notified = static_cast<int>(n); };
  ASSERT_TRUE(view.drawI420(p.picture));
  const auto fb = view.frameBuffer();
  ASSERT_EQ(fb.size(), 8u * 2 * 3);
  // Away from the edge the halves are pure; across it (bilinear) red rises.
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 8; ++col) {
      const uint8_t red = fb[(row * 8 + col) * 3];
      if (col < 3) {
        EXPECT_NEAR(red, 0, 2) << "row " << row << " col " << col;
      }
      if (col > 4) {
        EXPECT_NEAR(red, 255, 2) << "row " << row << " col " << col;
      }
      if (col > 0) {
        EXPECT_GE(red, fb[(row * 8 + col - 1) * 3]) << "row " << row << " col " << col;
      }
    }
  }
  EXPECT_EQ(view.frameCount(), 1u);
  EXPECT_EQ(notified, 1);
}

TEST(VideoViewTest, SourceRectangleSelectsPartOfPicture) {
  Planes p(4, 4, 0);
  for (int r = 0; r < 4; ++r) p.y[r * 4 + 2] = p.y[r * 4 + 3] = 235;
  VideoView view(2, 2);
  PictureRect right{2, 0, 4, 4};
  ASSERT_TRUE(view.drawI420(p.picture, &right));
  for (uint8_t b : view.frameBuffer()) EXPECT_GE(b, 253);
}

TEST(VideoViewTest, UnscaledDrawConvertsEveryPixel) {
  for (int width : {6, 7}) {
    Planes p(width + 1, 4, 3);
    p.picture.width = width;
    uint32_t seed = 12345;
    auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16); };
    for (auto& b : p.y) b = next();
    for (auto& b : p.u) b = next();
    for (auto& b : p.v) b = next();
    VideoView view(width, 4);
    ASSERT_TRUE(view.drawI420(p.picture));
    const auto fb = view.frameBuffer();
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < width; ++c) {
        uint8_t rgb[3];
        yuvToRgb(p.y[r * p.picture.strideY + c], p.u[(r / 2) * p.picture.strideU + c / 2],
                 p.v[(r / 2) * p.picture.strideV + c / 2], rgb);
        for (int k = 0; k < 3; ++k) {
          // libswscale's direct conversion is exact to 3 levels.
          ASSERT_NEAR(fb[(r * width + c) * 3 + k], rgb[k], 3) << "row " << r << " col " << c << " channel " << k;
        }
      }
    }
  }
}

// Scaling and crops against an independent path: libswscale scales the planes
// alone (bilinear, to 4:4:4 at the view's size) and each pixel is converted
// with the reference matrix. Odd sizes, crops, up- and down-scaling.
struct ScaleCase {
  int pictureW, pictureH;
  PictureRect crop;  // all zero: whole picture
  int viewW, viewH;
};

TEST(VideoViewTest, ScalesLikeLibswscaleForSizesAndCrops) {
  const ScaleCase cases[] = {
      {64, 48, {}, 64, 48},        {64, 48, {}, 32, 24},         {64, 48, {}, 160, 120},
      {33, 17, {}, 20, 11},        {33, 17, {}, 67, 35},         {64, 48, {8, 4, 40, 36}, 32, 32},
      {64, 48, {3, 5, 60, 41}, 19, 13}, {1280, 720, {}, 640, 360}, {1920, 1080, {}, 703, 395},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.pictureW) + "x" + std::to_string(c.pictureH) + " to " +
                             std::to_string(c.viewW) + "x" + std::to_string(c.viewH);
    const int cw = (c.pictureW + 1) / 2, ch = (c.pictureH + 1) / 2;
    std::vector<uint8_t> y(static_cast<size_t>(c.pictureW) * c.pictureH), u(static_cast<size_t>(cw) * ch), v(u.size());
    // Smooth gradients: bilinear paths agree on them up to rounding.
    for (int r = 0; r < c.pictureH; ++r)
      for (int k = 0; k < c.pictureW; ++k)
        y[r * c.pictureW + k] = static_cast<uint8_t>(16 + 219 * (r + k) / (c.pictureW + c.pictureH - 2));
    for (int r = 0; r < ch; ++r)
      for (int k = 0; k < cw; ++k) {
        u[r * cw + k] = static_cast<uint8_t>(96 + 24 * k / cw);
        v[r * cw + k] = static_cast<uint8_t>(176 - 24 * r / ch);
      }
    const I420Picture picture{y.data(), u.data(), v.data(), c.pictureW, cw, cw, c.pictureW, c.pictureH};
    const bool whole = c.crop.right == 0;
    VideoView view(c.viewW, c.viewH);
    ASSERT_TRUE(view.drawI420(picture, whole ? nullptr : &c.crop)) << name;
    const auto fb = view.frameBuffer();

    const PictureRect part = whole ? PictureRect{0, 0, c.pictureW, c.pictureH} : c.crop;
    const auto planes = ScaledPlanes(picture, part, c.viewW, c.viewH);
    int worst = 0;
    for (int i = 0; i < c.viewW * c.viewH; ++i) {
      uint8_t rgb[3];
      yuvToRgb(planes[0][i], planes[1][i], planes[2][i], rgb);
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(fb[i * 3 + k]) - int(rgb[k])));
    }
    // The paths place samples and round differently (a few levels); a wrong crop,
    // matrix or range would be off by tens.
    EXPECT_LE(worst, 8) << name;
  }
}

TEST(VideoViewTest, RefusesWithoutSizeOrPicture) {
  Planes p(4, 4, 0);
  VideoView empty;
  EXPECT_FALSE(empty.drawI420(p.picture));
  VideoView view(4, 4);
  EXPECT_FALSE(view.drawI420(I420Picture{}));
  PictureRect nothing{3, 3, 3, 3};
  EXPECT_FALSE(view.drawI420(p.picture, &nothing));
  EXPECT_EQ(view.frameCount(), 0u);
}

}  // namespace
}  // namespace kit::media
