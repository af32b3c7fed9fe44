// The image loader against a picture server on loopback: decoding, the memory
// and disk caches, failed addresses, shared downloads, and a loaded picture as
// drawn.
#include <gtest/gtest.h>

#include <QBuffer>
#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "kit/foundation/RunLoop.h"
#include "kit/render/CachingImageLoader.h"
#include "kit/render/tests/FileServer.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/ImageView.h"

namespace kit::render {
namespace {

using namespace kit::ui;
using namespace std::chrono_literals;

// Upper bound on a wait for the network in real time; a wait ends as soon as its condition holds.
constexpr auto kWait = 10s;

// Encodes a plain picture in memory. The buffer has no file name to take a type from, so the
// format must be passed to save().
std::string encoded(QColor color, int w, int h, const char* format) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, format);
  return bytes.toStdString();
}

// The pictures the tests load, by path.
testing::FileServer::Files pictureFiles() {
  // Opened as binary and copied through istreambuf_iterator, which skips no whitespace bytes. A
  // fixture that can't be opened gives an empty string here, and shows only later, when /mixed.gif
  // fails to load.
  std::ifstream gif(std::string(VT_FIXTURES_DIR) + "/red_blue.gif", std::ios::binary);
  std::string gifBytes((std::istreambuf_iterator<char>(gif)), {});
  // /text.png is served as image/png but holds plain text, so the transfer succeeds and decoding
  // fails. /missing.png, which a test also asks for, must stay out of this table.
  return {
      {"/red.png", {encoded(Qt::red, 30, 20, "PNG"), "image/png"}},
      {"/green.jpg", {encoded(Qt::green, 16, 8, "JPG"), "image/jpeg"}},
      {"/mixed.gif", {gifBytes, "image/gif"}},
      {"/blue@2x.png", {encoded(Qt::blue, 40, 40, "PNG"), "image/png"}},
      {"/text.png", {"this is no picture", "image/png"}},
  };
}

// googletest builds a new fixture for each test, so the server's hit counts start at zero and the
// disk cache starts empty. Pictures is shared by the whole process and has to be emptied by hand.
class ImageLoaderTest : public testing::RenderTest {
 protected:
  ImageLoaderTest() {
    // mkdtemp writes the directory's real name over the X's, so the pattern must be a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-images-XXXXXX").string();
    disk = mkdtemp(pattern.data());
    Pictures::shared().forgetAll();
    loader = CachingImageLoader::install(disk);
  }
  // The loader is uninstalled and released before its directory is removed.
  ~ImageLoaderTest() override {
    ImageLoader::install(nullptr);
    loader.reset();
    Pictures::shared().forgetAll();
    // With an error code remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(disk, ec);
  }

  struct Answer {
    bool done = false;
    std::shared_ptr<Image> image;
    bool onMain = false;
  };
  // Loads and waits (real time, bounded) for the completion on the main loop.
  Answer load(const std::string& url, ImageLoadOptions options = ImageLoadOptions::None) {
    // Shared with the completion, so an answer that comes after the wait has run out still writes
    // to live memory.
    auto answer = std::make_shared<Answer>();
    ImageLoader::shared().loadImage(url, options, [answer](std::shared_ptr<Image> img, const std::string&) {
      answer->done = true;
      answer->image = img;
      answer->onMain = RunLoop::main().isMainThread();
    });
    EXPECT_FALSE(answer->done) << "completions come through the main queue, not from inside the call";
    RunLoop::main().runUntil([answer] { return answer->done; }, kWait);
    // EXPECT, since ASSERT can't be used in a function that returns a value. After a timeout the
    // caller gets a null image, with the failure already recorded.
    EXPECT_TRUE(answer->done) << "no answer for " << url;
    return *answer;
  }

  testing::FileServer server{pictureFiles()};
  std::filesystem::path disk;
  std::shared_ptr<CachingImageLoader> loader;
};

TEST_F(ImageLoaderTest, DecodesPngJpegAndGifAtTheirSizes) {
  struct Case {
    const char* path;
    Size size;
    QColor firstPixel;
  } cases[] = {
      {"/red.png", {30, 20}, Qt::red},
      {"/green.jpg", {16, 8}, Qt::green},
      {"/mixed.gif", {2, 1}, Qt::red},
      {"/blue@2x.png", {20, 20}, Qt::blue},
  };
  for (const auto& c : cases) {
    auto a = load(server.url(c.path));
    ASSERT_TRUE(a.image) << c.path;
    EXPECT_TRUE(a.onMain);
    EXPECT_EQ(a.image->size(), c.size) << c.path;
    EXPECT_EQ(a.image->sourceURL, server.url(c.path));
    const QImage* px = Pictures::shared().loaded(server.url(c.path));
    ASSERT_TRUE(px);
    QColor got = px->pixelColor(0, 0);
    // The tolerance of 8 is for JPEG, which is lossy and may not give back the exact green.
    EXPECT_TRUE(same(got, c.firstPixel.red(), c.firstPixel.green(), c.firstPixel.blue(), 8))
        << c.path << " " << rgb(got);
  }
}

TEST_F(ImageLoaderTest, MemoryThenDiskAnswerBeforeTheNetwork) {
  std::string url = server.url("/red.png");
  ASSERT_TRUE(load(url).image);
  ASSERT_TRUE(load(url).image);
  EXPECT_EQ(server.hits("/red.png"), 1) << "the second load came from memory";
  EXPECT_TRUE(std::filesystem::exists(loader->diskPath(url)));

  Pictures::shared().forgetAll();  // as after a restart: only the disk remains
  // A new loader over the same directory, so nothing the old object held can answer; the hit count
  // staying at 1 then points to the disk.
  loader = CachingImageLoader::install(disk);
  auto fromDisk = load(url);
  ASSERT_TRUE(fromDisk.image);
  EXPECT_EQ(fromDisk.image->size(), (Size{30, 20}));
  EXPECT_EQ(server.hits("/red.png"), 1);

  // Memory and disk both hold the picture by now, so a second hit can only come from the option.
  ASSERT_TRUE(load(url, ImageLoadOptions::RefreshCached).image);
  EXPECT_EQ(server.hits("/red.png"), 2) << "refreshing asks the server again";

  std::string memoryOnly = server.url("/green.jpg");
  ASSERT_TRUE(load(memoryOnly, ImageLoadOptions::CacheMemoryOnly).image);
  EXPECT_FALSE(std::filesystem::exists(loader->diskPath(memoryOnly)));
}

TEST_F(ImageLoaderTest, FailedAddressesFailAtOnceUntilRetried) {
  struct Case {
    const char* path;
  } cases[] = {{"/missing.png"}, {"/text.png"}};
  // Hits for each path: the first load makes 1, the second adds none, RetryFailed makes 2. Nothing
  // may reach the disk, or a later launch could find bytes that are no picture.
  for (const auto& c : cases) {
    std::string url = server.url(c.path);
    EXPECT_FALSE(load(url).image) << c.path;
    EXPECT_FALSE(load(url).image) << c.path;
    EXPECT_EQ(server.hits(c.path), 1) << c.path << ": a failed address is not asked again";
    EXPECT_FALSE(load(url, ImageLoadOptions::RetryFailed).image);
    EXPECT_EQ(server.hits(c.path), 2) << c.path << ": unless the caller retries";
    EXPECT_FALSE(std::filesystem::exists(loader->diskPath(url)));
  }
  // Even an address that is never fetched must answer through the main queue, because load()
  // checks that nothing came from inside the call.
  EXPECT_FALSE(load("not an address").image);
  EXPECT_FALSE(load("file:///etc/passwd").image) << "only web addresses are loaded";
}

TEST_F(ImageLoaderTest, LoadsOfOneAddressShareOneDownload) {
  std::string url = server.url("/green.jpg");
  int answers = 0;
  // All three loads are issued before the main loop runs, so no completion has been delivered when
  // the second and third are made.
  for (int i = 0; i < 3; ++i)
    ImageLoader::shared().loadImage(url, ImageLoadOptions::None, [&answers](auto img, auto&) {
      // A failed load isn't counted, so the wait below would run to its limit and the test fail.
      if (img) ++answers;
    });
  RunLoop::main().runUntil([&] { return answers == 3; }, kWait);
  EXPECT_EQ(answers, 3);
  EXPECT_EQ(server.hits("/green.jpg"), 1);
}

TEST_F(ImageLoaderTest, MemoryKeepsTheRecentPicturesWithinItsLimit) {
  auto& pictures = Pictures::shared();
  QImage one(100, 100, QImage::Format_ARGB32_Premultiplied);  // 40,000 bytes each
  // Room for two pictures (80,000 bytes) but not three (120,000), so the third must push one out.
  pictures.setMemoryLimit(100'000);
  pictures.remember("http://a/1", one);
  pictures.remember("http://a/2", one);
  ASSERT_TRUE(pictures.loaded("http://a/1"));  // now the most recently used
  pictures.remember("http://a/3", one);
  EXPECT_TRUE(pictures.loaded("http://a/1"));
  EXPECT_FALSE(pictures.loaded("http://a/2")) << "the least recently used went first";
  EXPECT_TRUE(pictures.loaded("http://a/3"));
  EXPECT_LE(pictures.memoryBytes(), 100'000u);
  // The limit belongs to the shared Pictures and would otherwise carry over into later tests in
  // the process.
  pictures.setMemoryLimit(Pictures::kDefaultMemoryLimit);
}

TEST_F(ImageLoaderTest, ImageViewShowsPlaceholderThenThePicture) {
  auto root = make<View>(Rect(0, 0, 60, 40));
  // White is neither the placeholder's grey nor the picture's red, so an image view that drew
  // nothing would fail both colour checks.
  root->backgroundColor = Color::whiteColor();
  auto iv = make<ImageView>(Rect(0, 0, 60, 40));
  root->addSubview(iv);
  bool done = false;
  iv->setImageWithURL(server.url("/red.png"), Image::imageNamed("placeHolder"), ImageLoadOptions::None,
                      [&done](auto, auto&) { done = true; });
  // Drawn before the main loop runs: the completion can't have been delivered yet, however fast
  // the server is.
  QImage before = Renderer::render(*root);
  EXPECT_EQ(rgb(at(before, 2, 2)), "(243,243,243)") << "the placeholder picture's grey";
  RunLoop::main().runUntil([&] { return done; }, kWait);
  ASSERT_TRUE(done);
  QImage after = Renderer::render(*root);
  // (30, 20) is the middle of the 60 x 40 view.
  EXPECT_EQ(rgb(at(after, 30, 20)), "(255,0,0)");
}

}  // namespace
}  // namespace kit::render
