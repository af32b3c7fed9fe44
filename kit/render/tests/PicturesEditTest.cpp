// Pictures seen the way their orientation says, and new pictures cut and drawn
// from their pixels: what an edited photo is drawn and uploaded as.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/ImageEditor.h"

namespace kit::render {
namespace {

using namespace kit::ui;

// Four quadrants: red, green on top; blue, white below.
QImage quadrants(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool right = x >= w / 2, low = y >= h / 2;
      img.setPixelColor(x, y, low ? (right ? Qt::white : Qt::blue) : (right ? Qt::green : Qt::red));
    }
  return img;
}

class PicturesEditTest : public testing::RenderTest {
 protected:
  PicturesEditTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-edit-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    Pictures::shared().forgetAll();
  }
  ~PicturesEditTest() override {
    Pictures::shared().forgetAll();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The stored picture as a file, and the picture naming it, seen upright.
  std::shared_ptr<Image> stored(const QImage& pixels, ImageOrientation o) {
    const auto file = dir / ("stored" + std::to_string(++files) + ".png");
    EXPECT_TRUE(pixels.save(QString::fromStdString(file.string())));
    const bool sideways = isSideways(o);
    auto image = Image::withSize(sideways ? Size(pixels.height(), pixels.width()) : Size(pixels.width(), pixels.height()),
                                 "stored");
    image->sourceURL = file.string();
    image->orientation = o;
    return image;
  }
  std::filesystem::path dir;
  int files = 0;
};

TEST_F(PicturesEditTest, EveryOrientationIsSeenTheWayItSays) {
  // A 3 x 2 picture with four marked corners: red, green on top; blue, white below.
  QImage px(3, 2, QImage::Format_RGB32);
  px.fill(Qt::black);
  px.setPixelColor(0, 0, Qt::red);
  px.setPixelColor(2, 0, Qt::green);
  px.setPixelColor(0, 1, Qt::blue);
  px.setPixelColor(2, 1, Qt::white);
  using O = ImageOrientation;
  struct Case {
    O orientation;
    int width, height;
    QColor topLeft, topRight;
  } cases[] = {
      {O::Up, 3, 2, Qt::red, Qt::green},           {O::Down, 3, 2, Qt::white, Qt::blue},
      {O::Right, 2, 3, Qt::blue, Qt::red},         {O::Left, 2, 3, Qt::green, Qt::white},
      {O::UpMirrored, 3, 2, Qt::green, Qt::red},   {O::DownMirrored, 3, 2, Qt::blue, Qt::white},
      {O::LeftMirrored, 2, 3, Qt::red, Qt::blue},  {O::RightMirrored, 2, 3, Qt::white, Qt::green},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    auto image = stored(px, c.orientation);
    // What the renderer draws from.
    const QImage* seen = Pictures::shared().pixelsFor(*image, c.width, c.height);
    ASSERT_NE(seen, nullptr);
    ASSERT_EQ(seen->size(), QSize(c.width, c.height));
    EXPECT_EQ(seen->pixelColor(0, 0), c.topLeft);
    EXPECT_EQ(seen->pixelColor(c.width - 1, 0), c.topRight);
  }
}

TEST_F(PicturesEditTest, AnEditCutsTheUprightPictureAndDrawsItAtItsSize) {
  // Stored 200 x 100 and turned a quarter clockwise when seen: 100 x 200 upright,
  // blue and red on top, white and green below.
  auto photo = stored(quadrants(200, 100), ImageOrientation::Right);
  ASSERT_TRUE(ImageEditor::installed());
  auto square = ImageEditor::edit(*photo, {Rect(0, 50, 100, 100), Size(50, 50)});
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->size(), Size(50, 50));
  EXPECT_EQ(square->orientation, ImageOrientation::Up);
  const QImage* px = Pictures::shared().loaded(square->sourceURL);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(px->size(), QSize(50, 50));
  EXPECT_TRUE(same(px->pixelColor(3, 3), 0, 0, 255, 8)) << rgb(px->pixelColor(3, 3));
  EXPECT_TRUE(same(px->pixelColor(46, 3), 255, 0, 0, 8)) << rgb(px->pixelColor(46, 3));
  EXPECT_TRUE(same(px->pixelColor(3, 46), 255, 255, 255, 8)) << rgb(px->pixelColor(3, 46));
  EXPECT_TRUE(same(px->pixelColor(46, 46), 0, 255, 0, 8)) << rgb(px->pixelColor(46, 46));
  // Its bytes are those pixels.
  auto png = ImageEncoder::encode(*square, ImageEncoding::Png);
  ASSERT_TRUE(png);
  EXPECT_EQ(QImage::fromData(QByteArray(png->data(), static_cast<qsizetype>(png->size()))).size(), QSize(50, 50));

  // A crop outside the picture, a picture without pixels and an empty size make nothing.
  EXPECT_EQ(ImageEditor::edit(*photo, {Rect(300, 300, 10, 10), Size(10, 10)}), nullptr);
  EXPECT_EQ(ImageEditor::edit(*Image::withSize({10, 10}), {std::nullopt, Size(5, 5)}), nullptr);
  EXPECT_EQ(ImageEditor::edit(*photo, {std::nullopt, Size(0, 5)}), nullptr);
}

}  // namespace
}  // namespace kit::render
