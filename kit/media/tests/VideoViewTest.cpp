#include "kit/media/VideoView.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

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
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 8; ++col) {
      const int expected = col < 4 ? 0 : 255;
      EXPECT_NEAR(fb[(row * 8 + col) * 3], expected, 2) << "row " << row << " col " << col;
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
        for (int k = 0; k < 3; ++k) ASSERT_EQ(fb[(r * width + c) * 3 + k], rgb[k]) << "row " << r << " col " << c;
      }
    }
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
