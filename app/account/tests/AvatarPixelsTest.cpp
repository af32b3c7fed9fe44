// A photo picked for the avatar is uploaded as the picker's cut square, upright:
// the photo is stored turned (EXIF orientation 6), the picker keeps the centred
// square of what the user sees, and the file server (PHP's own) keeps the bytes
// it received, which ffmpeg reads back at the square's size with its corner
// colours where the user saw them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/foundation/AFServer.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/foundation/tests/PhpFileServer.h"
#include "kit/device/ImagePicker.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/device/tests/ExifFixture.h"
#include "kit/foundation/Paths.h"
#include "kit/render/Gui.h"
#include "kit/render/Pictures.h"
#include "kit/ui/ImageEditor.h"

namespace app {
namespace {

// Stored 200 x 100: red, green on top; blue, white below. Seen a quarter turned
// clockwise (orientation 6) it is 100 x 200: blue, red on top; white, green below.
std::string turnedPhoto() {
  QImage img(200, 100, QImage::Format_RGB32);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      img.setPixelColor(x, y, y >= 50 ? (x >= 100 ? Qt::white : Qt::blue) : (x >= 100 ? Qt::green : Qt::red));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "JPG", 95);
  return kit::device::testing::withExifOrientation(bytes.toStdString(), 6);
}

// What a command prints, or nothing when it fails.
std::optional<std::string> output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

class AvatarPixelsTest : public testing::ApiTest {
 protected:
  AvatarPixelsTest() {
    kit::render::ensureGui();
    kit::render::Pictures::shared().installCatalog();  // pixels: the encoder and the editor
    AFServer::setJpegEncoder([](const kit::ui::Image& image, double quality) {
      return kit::render::Pictures::shared().encode(image, kit::ui::ImageEncoding::Jpeg, quality);
    });
  }
  ~AvatarPixelsTest() override {
    AFServer::setJpegEncoder(nullptr);
    kit::ui::ImageEncoder::install(nullptr);
    kit::ui::ImageEditor::install(nullptr);
    kit::ui::ImageCatalog::shared().reset();
    kit::render::Pictures::shared().forgetAll();
    kit::device::PhotoAlbum::shared().reset();
    unsetenv("VT_UPLOAD_STORE");
  }
};

TEST_F(AvatarPixelsTest, TheEditedPhotoIsUploadedCutAndUpright) {
  const auto photos = root / "photos", store = root / "store";
  std::filesystem::create_directories(photos);
  std::filesystem::create_directories(store);
  ASSERT_TRUE(kit::writeFileAtomically(photos / "photo.jpg", turnedPhoto()).ok());
  kit::device::PhotoAlbum::shared().picturesFolder = photos;

  struct Sink : kit::device::ImagePickerControllerDelegate {
    std::shared_ptr<kit::ui::Image> image;
    void didFinishPickingImage(kit::device::ImagePickerController*, const std::shared_ptr<kit::ui::Image>& i,
                               const kit::device::ImagePickerEditingInfo&) override {
      image = i;
    }
  } sink;
  kit::device::ImagePickerController picker;
  picker.allowsEditing = true;
  picker.delegate = &sink;
  ASSERT_TRUE(picker.pick(0));
  ASSERT_NE(sink.image, nullptr);
  EXPECT_EQ(sink.image->size(), kit::ui::Size(100, 100));

  setenv("VT_UPLOAD_STORE", store.c_str(), 1);
  testing::PhpFileServer php;
  ASSERT_NE(php.port(), 0) << "PHP's built-in server did not start";
  kit::Value s = kit::Value::object(
      {{"api", kit::Value::object({{"upload_base", php.root()}, {"upload_permit_code", testing::kTestPermitCode}})}});
  ASSERT_EQ(kit::Settings::shared().loadText(s.toJson()), "");
  std::optional<kit::Value> reply;
  AFServer::uploadImageWithImage(
      *sink.image, [&](const std::optional<kit::Value>& r) { reply = r.value_or(kit::Value::object()); },
      [&](const kit::net::HttpError& e) {
        ADD_FAILURE() << e.message;
        reply = kit::Value::object();
      });
  waitFor([&] { return reply.has_value(); });
  ASSERT_EQ((*reply)["flag"].textOr(""), "1");

  const std::string kept = (store / "pfile.jpg").string();
  ASSERT_TRUE(std::filesystem::exists(kept));
  auto size = output("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + kept + "'");
  ASSERT_TRUE(size) << "ffprobe could not read the stored picture";
  EXPECT_EQ(*size, "100,100\n");
  auto rgb = output("ffmpeg -v error -i '" + kept + "' -f rawvideo -pix_fmt rgb24 -");
  ASSERT_TRUE(rgb);
  ASSERT_EQ(rgb->size(), 100u * 100u * 3u);
  auto near = [&](int x, int y, int r, int g, int b) {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb->data()) + (y * 100 + x) * 3;
    return std::abs(p[0] - r) <= 40 && std::abs(p[1] - g) <= 40 && std::abs(p[2] - b) <= 40;
  };
  EXPECT_TRUE(near(6, 6, 0, 0, 255)) << "top left: blue";
  EXPECT_TRUE(near(93, 6, 255, 0, 0)) << "top right: red";
  EXPECT_TRUE(near(6, 93, 255, 255, 255)) << "bottom left: white";
  EXPECT_TRUE(near(93, 93, 0, 255, 0)) << "bottom right: green";
}

}  // namespace
}  // namespace app
