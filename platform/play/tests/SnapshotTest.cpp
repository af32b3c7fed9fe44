// Snapshots and play information of a port showing x264 pictures, checked with
// independent readers (ImageMagick's identify, ffmpeg, djpeg); the BMP
// converter's pixels and layout; the snapshot's file checks.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "kit/media/VideoView.h"
#include "platform/play/ImageConvert.h"
#include "platform/play/PlayUtil.h"
#include "platform/play/SnapshotFiles.h"
#include "platform/play/VideoDecode/YuvRows.h"
#include "platform/play/VideoDecode/YuvToBmp.h"
#include "platform/play/playgraph.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::Bytes;
namespace fs = std::filesystem;

// The three values drive each clip run through a port: the buffer size given to PLAY_OpenStream,
// the number of pictures encoded per clip, and the sleeper count handed to every VirtualTime::Run
// call.
constexpr int kPoolSize = 4096000;
constexpr int kFrames = 4;
constexpr int kSleepers = 2;

// ---------------------------------------------------------------- the converter

Bytes FlatPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  Bytes p(static_cast<size_t>(width) * height, y);
  // The halves are integer divisions, so an odd size drops the last chroma column and row: 3x3
  // gives 9 luma bytes, then 1 U and 1 V byte, 11 in all.
  p.resize(p.size() + static_cast<size_t>(width / 2) * (height / 2), u);
  p.resize(p.size() + static_cast<size_t>(width / 2) * (height / 2), v);
  return p;
}

// The top byte is cast to unsigned before the shift, because a uint8_t promotes to int and a value
// of 128 or more shifted by 24 would run into the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// With U and V at 128 the chroma terms vanish, so all three colours equal 1.16438355 * (Y - 16). Y
// 16 gives 0, Y 235 gives 254.999997, expected cut down to 254 rather than rounded to 255, and Y
// 255 gives 278, which is clamped to 255.
TEST(YuvToBmpTest, GreyLevelsGiveTheBt601Values) {
  struct Row {
    uint8_t y;
    uint8_t expected;
  };
  for (const Row row : {Row{16, 0}, Row{235, 254}, Row{255, 255}}) {
    for (const int type : {1, 2}) {
      const Bytes src = FlatPicture(4, 2, row.y, 128, 128);
      // The 0xAA fill makes a byte the converter leaves out show up as a wrong value instead of
      // passing as zero.
      Bytes dst(static_cast<size_t>(BmpFileSize(4, 2, type)), 0xAA);
      int32_t length = 0;
      ASSERT_TRUE(YuvToBmp(dst.data(), &length, src.data(), 4, 2, type));
      const int bpp = type == 1 ? 3 : 4;
      EXPECT_EQ(length, 54 + 4 * 2 * bpp);
      // In a BMP header the file size is a little-endian 32-bit value at offset 2 and the bits per
      // pixel are at offset 28. The pixels follow the 14 + 40 header bytes, at offset 54.
      EXPECT_EQ(Le32(&dst[2]), static_cast<uint32_t>(length));
      EXPECT_EQ(dst[28], bpp * 8);
      // A row of 4 pixels takes 12 or 16 bytes, both multiples of 4, so no padding separates the
      // two rows and pixel i can be found at 54 + i * bpp straight across them.
      for (int i = 0; i < 8; ++i) {
        const uint8_t* px = &dst[54 + i * bpp];
        EXPECT_EQ(px[0], row.expected) << "Y " << int(row.y) << " type " << type << " pixel " << i;
        EXPECT_EQ(px[1], row.expected);
        EXPECT_EQ(px[2], row.expected);
        if (bpp == 4) {
          EXPECT_EQ(px[3], 0);
        }
      }
    }
  }
}

// The vector kernels must give the plain kernels' bytes for every sample value,
// including the clamped ends, at widths that leave a tail for the plain code.
template <int BytesPerPixel>
void ExpectVectorRowsEqualPlainRows() {
  // The fixed seed repeats the same samples in every run, so the width and round printed by a
  // failure can be reproduced.
  std::mt19937 rng(7);
  // The widths sit on and around multiples of 32: 1920 is 60 * 32 exactly, 354 is 11 * 32 + 2, and
  // 2 is the smallest even width. They stay even because the chroma rows hold width / 2 samples.
  for (const int width : {2, 30, 32, 34, 64, 66, 354, 1920}) {
    Bytes y0(width), y1(width), cb(width / 2), cr(width / 2);
    const size_t rowBytes = static_cast<size_t>(width) * BytesPerPixel + 8;  // 8 guard bytes
    for (int round = 0; round < 20; ++round) {
      for (Bytes* plane : {&y0, &y1, &cb, &cr}) {
        // Every third round draws only extremes, which drive the clamps.
        for (auto& b : *plane) b = static_cast<uint8_t>(round % 3 == 0 ? (rng() & 1) * 255 : rng() & 255);
      }
      // All four rows start with the same fill and are compared over their full length, guard
      // bytes included, so a kernel that writes beyond the row differs from the plain one even if
      // its pixels are right.
      Bytes plain0(rowBytes, 0xAA), plain1(rowBytes, 0xAA), best0(rowBytes, 0xAA), best1(rowBytes, 0xAA);
      yuvrows::PairPlain<BytesPerPixel>(y0.data(), y1.data(), cb.data(), cr.data(), plain0.data(), plain1.data(),
                                        width);
      // BestPairKernel returns the function to use, which is then called on the same two luma rows
      // and shared chroma rows as PairPlain.
      yuvrows::BestPairKernel<BytesPerPixel>()(y0.data(), y1.data(), cb.data(), cr.data(), best0.data(),
                                               best1.data(), width);
      ASSERT_EQ(best0, plain0) << BytesPerPixel << " bytes, width " << width << " round " << round;
      ASSERT_EQ(best1, plain1) << BytesPerPixel << " bytes, width " << width << " round " << round;
    }
  }
}

TEST(YuvToBmpTest, VectorRowsEqualThePlainRows) {
  ExpectVectorRowsEqualPlainRows<3>();
  ExpectVectorRowsEqualPlainRows<4>();
}

TEST(YuvToBmpTest, RowsArePaddedAndUncoveredBytesAreZero) {
  struct Row {
    int width, height, type;
    int64_t rowBytes, fileSize;
  };
  // A stored row is width * bytes per pixel rounded up to a multiple of 4, and the file is 54 +
  // rowBytes * height. For 704x576 at 24 bits that is 54 + 2112 * 576 = 1,216,566.
  const Row rows[] = {
      {3, 3, 1, 12, 54 + 36},            // 9 bytes padded to 12; odd last row and column
      {354, 288, 1, 1064, 54 + 1064 * 288},  // 1,062 bytes padded to 1,064
      {704, 576, 1, 2112, 1216566},
      {704, 576, 2, 2816, 1622070},
      {5, 2, 2, 20, 54 + 40},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(BmpFileSize(r.width, r.height, r.type), r.fileSize) << r.width << "x" << r.height;
    const Bytes src = FlatPicture(r.width, r.height, 235, 128, 128);
    Bytes dst(static_cast<size_t>(r.fileSize) + 16, 0xAA);
    int32_t length = 0;
    ASSERT_TRUE(YuvToBmp(dst.data(), &length, src.data(), r.width, r.height, r.type));
    ASSERT_EQ(length, r.fileSize);
    const int bpp = r.type == 1 ? 3 : 4;
    for (int row = 0; row < r.height; ++row) {
      const int pictureRow = r.height - 1 - row;  // stored bottom-up
      for (int64_t b = 0; b < r.rowBytes; ++b) {
        const uint8_t value = dst[static_cast<size_t>(54 + row * r.rowBytes + b)];
        const int col = static_cast<int>(b / bpp);
        // Pixels are converted in 2x2 blocks, so an odd last column or row stays zero, as do
        // padding and the fourth byte of a 32-bit pixel. In the 3x3 case stored row 0 is picture
        // row 2 and is all zero; in the other rows bytes 0 to 5 are 254, 6 to 8 belong to the
        // uncovered column and 9 to 11 are padding.
        const bool converted = col < (r.width & ~1) && pictureRow < (r.height & ~1) && b % bpp < 3;
        ASSERT_EQ(value, converted ? 254 : 0) << r.width << "x" << r.height << " row " << row << " byte " << b;
      }
    }
    EXPECT_EQ(dst[static_cast<size_t>(r.fileSize)], 0xAA) << "nothing written past the image";
  }
}

TEST(ImageConvertTest, PacksAndConvertsToTheStatedSizes) {
  // The strides (800 and 400) are wider than the picture rows (704 and 352), so the copy has to
  // drop the end of each source row to reach the packed size. Each plane has its own value, which
  // lets the checks below find the plane borders.
  Bytes planes[3] = {Bytes(800 * 576, 100), Bytes(400 * 288, 120), Bytes(400 * 288, 140)};
  DecodeOutParam picture{};
  picture.pY = planes[0].data();
  picture.pU = planes[1].data();
  picture.pV = planes[2].data();
  const int widths[3] = {704, 352, 352}, heights[3] = {576, 288, 288}, strides[3] = {800, 400, 400};
  for (int i = 0; i < 3; ++i) {
    picture.nWidth[i] = widths[i];
    picture.nHeight[i] = heights[i];
    picture.nStride[i] = strides[i];
  }
  CYuvConvert packed;
  ASSERT_EQ(packed.Copy(&picture), 1);
  // 704 * 576 = 405,504 luma bytes plus two chroma planes of 352 * 288 = 101,376 give 608,256.
  // Byte 405,503 is therefore the last Y, 405,504 the first U and 608,255 the last V.
  EXPECT_EQ(packed.GetSize(), 608256);
  const uint8_t* first = packed.GetBuffer();
  ASSERT_EQ(packed.Copy(&picture), 1);
  EXPECT_EQ(packed.GetBuffer(), first) << "same size reuses the buffer";
  EXPECT_EQ(packed.GetBuffer()[405504 - 1], 100);
  EXPECT_EQ(packed.GetBuffer()[405504], 120);
  EXPECT_EQ(packed.GetBuffer()[608256 - 1], 140);

  CImageConvert image;
  struct Row {
    int format;
    int ok;
    int length;
  };
  for (const Row r : {Row{kImageBmp24, 1, 1216566}, Row{kImageBmp32, 1, 1622070}, Row{4, 0, -1}, Row{-1, 0, -1},
                      Row{kImageTiff, 0, -1}}) {
    EXPECT_EQ(image.Convert(packed.GetBuffer(), 0, 704, 576, kYuvLayoutI420, r.format, 100), r.ok) << r.format;
    // The length is compared just for accepted formats; the -1 in the refused rows is never read.
    if (r.ok) {
      EXPECT_EQ(image.GetLength(), r.length);
    }
  }
  EXPECT_EQ(image.Convert(nullptr, 0, 704, 576, kYuvLayoutI420, kImageBmp24, 0), 0);
  ASSERT_EQ(image.Convert(packed.GetBuffer(), 0, 704, 576, kYuvLayoutI420, kImageJpeg, 50), 1);
  // A JPEG stream begins with the start-of-image marker FF D8, so these two bytes show that
  // encoded data, not the source picture, is in the buffer.
  EXPECT_EQ(image.GetBuffer()[0], 0xFF);
  EXPECT_EQ(image.GetBuffer()[1], 0xD8);
}

// The recorder answers -1 to state queries and writes, yet Close gives 1 although nothing was
// opened. Callers can thus close it without checking the state, and closing does not change that
// state.
TEST(RecorderTest, NeverRecords) {
  CRecorder recorder;
  EXPECT_EQ(recorder.GetState(), -1);
  EXPECT_EQ(recorder.Write(nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(recorder.WriteRaw(nullptr, 0), -1);
  EXPECT_EQ(recorder.Close(), 1);
  EXPECT_EQ(recorder.GetState(), -1);
}

// ---------------------------------------------------------------- file utilities

TEST(SnapshotFilesTest, ParentFoldersAreMadeOuterFirstAndNeverTheLast) {
  playtest::TempDir dir;
  const std::string absolute = dir.file("a/b/c");
  ASSERT_EQ(CreateParentDirectories(absolute.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b"));
  EXPECT_FALSE(fs::exists(dir.path() / "a" / "b" / "c"));
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process. It is switched so that relative paths land
  // in the temporary folder, and put back before the checks so that later tests do not inherit it.
  fs::current_path(dir.path());
  // A backslash separates folders just as a slash does: "x\\y" makes the folder x and takes y as
  // the file name.
  EXPECT_EQ(CreateParentDirectories("x\\y"), 1);
  EXPECT_EQ(CreateParentDirectories("rel/y"), 1);
  fs::current_path(before);
  EXPECT_TRUE(fs::is_directory(dir.path() / "x"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "rel"));
  EXPECT_FALSE(fs::exists(dir.path() / "rel" / "y"));
  const std::string tooLong = dir.file(std::string(1100, 'n') + "/f");
  EXPECT_EQ(CreateParentDirectories(tooLong.c_str()), 0);
  // Asking for 0 bytes rules out a lack of space as the reason, so the 0 here comes from the path
  // itself.
  EXPECT_EQ(HasFreeSpace(tooLong.c_str(), 0), 0);
}

TEST(SnapshotFilesTest, FreeSpaceIsAskedOfThePathsFolder) {
  playtest::TempDir dir;
  const std::string path = dir.file("snap.bmp");
  EXPECT_EQ(HasFreeSpace(path.c_str(), 0), 1) << "0 bytes fit on a queryable file system";
  EXPECT_EQ(HasFreeSpace("no-slash.bmp", 0), 0);
  EXPECT_EQ(HasFreeSpace((dir.file("missing") + "/f").c_str(), 1), 0) << "not queryable counts as full";
  std::string asked;
  // The replacement query records the folder it is given and reports a fixed amount. The limit is
  // inclusive: 10,368,000 bytes fit and one more does not.
  SetFreeSpaceQuery([&](const std::string& folder) -> std::optional<uint64_t> {
    asked = folder;
    return 10368000;
  });
  EXPECT_EQ(HasFreeSpace(path.c_str(), 10368000), 1);
  EXPECT_EQ(HasFreeSpace(path.c_str(), 10368001), 0);
  EXPECT_EQ(asked, dir.path().string());
  // The lambda holds a reference to the local string asked, so it has to be taken out before this
  // test returns; a later snapshot would otherwise write through a dangling reference.
  SetFreeSpaceQuery(nullptr);
}

// ---------------------------------------------------------------- through a port

struct Clip {
  int width = 0;
  int height = 0;
  std::vector<Bytes> frames;  // VSAV frames
  Bytes referenceYuv;         // ffmpeg's decode, all frames
  // Skips all pictures but the last, each width * height * 3 / 2 bytes. At 704x576 with four
  // frames the offset is 3 * 608,256 = 1,824,768. It needs at least one frame, and a reference
  // decode holding one picture for each.
  const uint8_t* LastPicture() const {
    return referenceYuv.data() + (frames.size() - 1) * static_cast<size_t>(width) * height * 3 / 2;
  }
};

// Encodes a clip once per size and keeps it for the life of the process, so the returned pointer
// stays valid across tests. The mutex covers the whole build, and nullptr tells the caller to
// skip.
const Clip* MakeClip(int width, int height) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<Clip>> clips;
  static playtest::TempDir dir;
  std::lock_guard<std::mutex> lock(mutex);
  // Heights below 10,000 keep the keys distinct: 704x576 becomes 7,040,576.
  const int key = width * 10000 + height;
  if (clips.count(key)) return clips[key].get();
  // The null entry goes in before any step that can fail, so a failed build is remembered and
  // later calls return nullptr at once instead of running the encoder again.
  clips[key] = nullptr;
  if (!playtest::HaveFfmpeg()) return nullptr;
  // Without B-frames the decoding order equals the display order, so the last frame fed to the
  // port is also the last picture of ffmpeg's decode.
  const auto h264 = playtest::MakeH264(dir, width, height, kFrames, 25, "bframes=0");
  if (!h264) return nullptr;
  const std::string in = dir.file("clip.h264");
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(h264->data()), h264->size());
  auto yuv = playtest::ReferenceYuv(dir, in, "h264");
  if (!yuv) return nullptr;
  auto clip = std::make_unique<Clip>();
  clip->width = width;
  clip->height = height;
  clip->referenceYuv = *yuv;
  clip->frames = playtest::WrapVideoFrames(playtest::SplitAccessUnits(*h264, false), width, height, 2, 25);
  clips[key] = std::move(clip);
  return clips[key].get();
}

// A port that has shown every picture of a clip.
class ShownPort {
 public:
  // EXPECT is used throughout because gtest's ASSERT macros return from the function, which a
  // constructor does not allow. Each frame is followed by a step of 40,000, the microseconds of
  // one picture at 25 per second, and a final step of ten such periods lets the remaining pictures
  // reach the view.
  explicit ShownPort(const Clip& clip) : view_(clip.width, clip.height) {
    EXPECT_EQ(PLAY_GetFreePort(&port_), 1);
    EXPECT_EQ(PLAY_OpenStream(port_, nullptr, 0, kPoolSize), 1);
    EXPECT_EQ(PLAY_Play(port_, &view_), 1);
    for (const Bytes& f : clip.frames) {
      EXPECT_EQ(PLAY_InputData(port_, const_cast<uint8_t*>(f.data()), static_cast<int>(f.size())), 1);
      EXPECT_TRUE(time_.Run(40000, kSleepers));
    }
    EXPECT_TRUE(time_.Run(400000, kSleepers));
  }
  // The body runs before the members are destroyed, so playback has been stopped and the port
  // released while view_, whose address was given to PLAY_Play, still exists.
  ~ShownPort() {
    PLAY_Stop(port_);
    PLAY_CloseStream(port_);
    PLAY_ReleasePort(port_);
  }
  long port() const { return port_; }

 private:
  // Members are built in declaration order, so virtual time is in place before the constructor
  // body opens the port, and it is destroyed after the view.
  playtest::VirtualTime time_;
  kit::media::VideoView view_;
  long port_ = -1;
};

// Returns what the command prints, with its error output dropped. A hanging program is stopped
// after 60 seconds and killed 5 seconds later. Failure to start gives an empty string, which then
// fails the caller's comparison.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(("timeout -k 5 60 " + command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  return out;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  // Identical data would divide by zero below, so it gets a fixed 99 dB. For scale, samples that
  // are all off by one have a mean square error of 1 and give about 48.1 dB.
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / n));
}

// The kit's BT.601 factors with chroma centred on 128, rounded: channel c of
// R, G, B. (The kit's own conversion centres chroma on 127.5, which moves blue
// and red by up to one more step.)
int Bt601(uint8_t y, uint8_t u, uint8_t v, int c) {
  // Because this reference rounds, Y 235 with neutral chroma gives 255 where the converter gives
  // 254. That one step is the tolerance the BMP test allows against it.
  const double luma = 1.16438355 * (y - 16);
  const double value = c == 0   ? luma + 1.596 * (v - 128)
                       : c == 1 ? luma - 0.391 * (u - 128) - 0.813 * (v - 128)
                                : luma + 2.018 * (u - 128);
  return static_cast<int>(std::clamp(std::lround(value), 0L, 255L));
}

class SnapshotPortTest : public ::testing::TestWithParam<std::pair<int, int>> {};

// BMPs of 24 and 32 bits (type 0, 6 and 9) read by identify and ffmpeg give the
// BT.601 RGB of the picture, also where rows need padding.
TEST_P(SnapshotPortTest, BmpSnapshotsReadBackAsTheKitsRgb) {
  const auto [width, height] = GetParam();
  const Clip* clip = MakeClip(width, height);
  if (!clip) GTEST_SKIP() << "ffmpeg program or its encoders missing";
  playtest::TempDir dir;
  ShownPort shown(*clip);
  const uint8_t* src = clip->LastPicture();
  const uint8_t* u = src + width * height;
  const uint8_t* v = u + (width / 2) * (height / 2);
  struct Row {
    int type;
    const char* depthAndBits;
    int64_t size;
  };
  // Types 0 and 9 must produce the 32-bit file and type 6 the 24-bit one; the size is worked out
  // with the converter's own type numbers, 2 and 1.
  for (const Row r : {Row{0, "32", BmpFileSize(width, height, 2)}, Row{9, "32", BmpFileSize(width, height, 2)},
                      Row{6, "24", BmpFileSize(width, height, 1)}}) {
    // Neither folder in this path exists yet, so the snapshot call also has to create them.
    const std::string path = dir.file("t" + std::to_string(r.type) + "/outer/snap.bmp");
    ASSERT_EQ(PLAY_SnapPicture(shown.port(), path.c_str(), r.type), 1) << "type " << r.type;
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)), r.size);
    EXPECT_EQ(Capture("identify -format '%w %h %z' " + path), std::to_string(width) + " " + std::to_string(height) + " 8");
    const std::string rgbPath = path + ".rgb";
    ASSERT_TRUE(playtest::Run("ffmpeg -hide_banner -y -i " + path + " -f rawvideo -pix_fmt rgb24 " + rgbPath));
    const Bytes rgb = playtest::ReadFile(rgbPath);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(width) * height * 3);
    int worstStandard = 0, worstKit = 0;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const uint8_t y = src[row * width + col];
        // One chroma sample serves a 2x2 block of pixels, hence both halved indexes. ffmpeg writes
        // its rows top-down, so row and col address the source directly although the BMP is stored
        // bottom-up.
        const uint8_t cb = u[(row / 2) * (width / 2) + col / 2];
        const uint8_t cr = v[(row / 2) * (width / 2) + col / 2];
        uint8_t kit[3];
        kit::media::yuvToRgb(y, cb, cr, kit);
        const uint8_t* got = &rgb[(static_cast<size_t>(row) * width + col) * 3];
        for (int c = 0; c < 3; ++c) {
          worstStandard = std::max(worstStandard, std::abs(int(got[c]) - Bt601(y, cb, cr, c)));
          worstKit = std::max(worstKit, std::abs(int(got[c]) - kit[c]));
        }
      }
    }
    EXPECT_LE(worstStandard, 1) << "type " << r.type << " at " << width << "x" << height;
    EXPECT_LE(worstKit, 2) << "type " << r.type << " at " << width << "x" << height;
  }
}

// At 24 bits a row of 704 pixels fills 2,112 bytes and needs no padding, while 354 pixels take
// 1,062 bytes and are padded to 1,064.
INSTANTIATE_TEST_SUITE_P(Sizes, SnapshotPortTest, ::testing::Values(std::make_pair(704, 576), std::make_pair(354, 288)));

TEST(SnapshotJpegTest, JpegSnapshotsDecodeCloseToTheSource) {
  const Clip* clip = MakeClip(704, 576);
  if (!clip) GTEST_SKIP() << "ffmpeg program or its encoders missing";
  playtest::TempDir dir;
  ShownPort shown(*clip);
  const size_t lumaSize = 704 * 576;
  struct Row {
    int type;
    double minimumPsnr;
  };
  for (const Row r : {Row{1, 40}, Row{5, 25}}) {
    const std::string path = dir.file("snap" + std::to_string(r.type) + ".jpg");
    ASSERT_EQ(PLAY_SnapPicture(shown.port(), path.c_str(), r.type), 1);
    // djpeg: the luma plane.
    ASSERT_TRUE(playtest::Run("djpeg -grayscale -pnm -outfile " + path + ".pgm " + path));
    const Bytes pgm = playtest::ReadFile(path + ".pgm");
    ASSERT_GT(pgm.size(), lumaSize);
    // The PGM header has a variable length, so the luma plane is taken as the last 405,504 bytes
    // of the file instead of being searched for from the front.
    const double lumaPsnr = Psnr(pgm.data() + pgm.size() - lumaSize, clip->LastPicture(), lumaSize);
    EXPECT_GE(lumaPsnr, r.minimumPsnr) << "djpeg, type " << r.type;
    // ffmpeg: all three planes, samples as stored.
    ASSERT_TRUE(playtest::Run("ffmpeg -hide_banner -y -i " + path + " -f rawvideo -pix_fmt yuvj420p " + path + ".yuv"));
    const Bytes yuv = playtest::ReadFile(path + ".yuv");
    ASSERT_EQ(yuv.size(), lumaSize * 3 / 2);
    EXPECT_GE(Psnr(yuv.data(), clip->LastPicture(), yuv.size()), r.minimumPsnr) << "ffmpeg, type " << r.type;
  }
  // Quality 100 is larger than quality 10.
  EXPECT_GT(fs::file_size(dir.file("snap1.jpg")), fs::file_size(dir.file("snap5.jpg")));
}

TEST(SnapshotFreeSpaceTest, TooLittleSpaceAnswers0AndWritesNothing) {
  const Clip* clip = MakeClip(1920, 1080);
  if (!clip) GTEST_SKIP() << "ffmpeg program or its encoders missing";
  playtest::TempDir dir;
  ShownPort shown(*clip);
  // The lambda reads room by reference, so raising it by one byte further down changes the answer
  // without installing a new query. The amount demanded is more than the 24-bit file itself, which
  // is 54 + 5,760 * 1,080 = 6,220,854 bytes.
  uint64_t room = 10367999;
  SetFreeSpaceQuery([&](const std::string&) -> std::optional<uint64_t> { return room; });
  const std::string path = dir.file("full/snap.bmp");
  EXPECT_EQ(PLAY_SnapPicture(shown.port(), path.c_str(), 6), 0);
  EXPECT_FALSE(fs::exists(path));
  room = 10368000;
  EXPECT_EQ(PLAY_SnapPicture(shown.port(), path.c_str(), 6), 1);
  EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(BmpFileSize(1920, 1080, 1)));
  SetFreeSpaceQuery(nullptr);
  EXPECT_EQ(PLAY_SnapPicture(shown.port(), nullptr, 6), 0);
}

// On a real 1 MiB file system: statvfs says it is too small; and when the space
// check is fooled, the failing write is reported and leaves no partial file.
// The mount lives in a namespace of one thread of ours only.
TEST(SnapshotFreeSpaceTest, SmallTmpfsRefusesAndShortWritesLeaveNoFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs in a mount namespace needs root";
  const Clip* clip = MakeClip(704, 576);
  if (!clip) GTEST_SKIP() << "ffmpeg program or its encoders missing";
  playtest::TempDir dir;
  ShownPort shown(*clip);
  const std::string mountPoint = dir.file("small");
  fs::create_directories(mountPoint);
  std::string skipped;
  // -1 is neither answer of the snapshot call, and the flags start at true, so a step that did not
  // run cannot satisfy the checks after the join.
  int refused = -1, fooled = -1;
  bool leftRefused = true, leftFooled = true;
  std::thread worker([&] {
    // unshare moves just the calling thread into a new mount namespace. Marking the whole tree
    // private next keeps the tmpfs from propagating back to the namespace the process started in.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
      // GTEST_SKIP would return from this lambda alone and leave the test running, so the reason
      // is carried out in a string and the skip is made after the join.
      skipped = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    const std::string path = mountPoint + "/snap.bmp";
    refused = PLAY_SnapPicture(shown.port(), path.c_str(), 0);
    // File existence has to be checked on this thread: outside its namespace the same path is the
    // empty folder under the mount point, and the answer would be false whatever happened.
    leftRefused = fs::exists(path);
    // Claiming 1 TiB gets the call past the space check, so the failure comes from writing
    // 1,622,070 bytes to a file system of 1,048,576.
    SetFreeSpaceQuery([](const std::string&) -> std::optional<uint64_t> { return uint64_t{1} << 40; });
    fooled = PLAY_SnapPicture(shown.port(), path.c_str(), 0);
    SetFreeSpaceQuery(nullptr);
    leftFooled = fs::exists(path);
    umount(mountPoint.c_str());
  });
  worker.join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  EXPECT_EQ(refused, 0);
  EXPECT_FALSE(leftRefused);
  EXPECT_EQ(fooled, 0) << "a 1,622,070-byte image cannot fit 1 MiB";
  EXPECT_FALSE(leftFooled) << "the partial file is removed";
}

// ---------------------------------------------------------------- play information

TEST(QueryInfoTest, AnswersBeforeAnyPicture) {
  CPlayGraph graph(7);
  char buf[64];
  std::memset(buf, 0x55, sizeof(buf));
  int retLen = -5;
  EXPECT_EQ(graph.QueryInfo(3, buf, 64, &retLen), 1);
  EXPECT_EQ(retLen, 24);
  // All 64 bytes are cleared, not just the 24 reported in retLen, as the 0x55 fill shows.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(buf[i], 0) << i;
  retLen = -5;
  EXPECT_EQ(graph.QueryInfo(1, buf, 64, &retLen), 0) << "no frame shown";
  // The needed length is reported even though the query itself is refused.
  EXPECT_EQ(retLen, 24);
  EXPECT_EQ(graph.QueryInfo(5, buf, -1, &retLen), 0);
  EXPECT_EQ(graph.SnapPicture("/tmp/never.bmp", 0), 0) << "no picture shown";
}

TEST(QueryInfoTest, LayoutsOfTheFrameOnScreen) {
  const Clip* clip = MakeClip(704, 576);
  if (!clip) GTEST_SKIP() << "ffmpeg program or its encoders missing";
  ShownPort shown(*clip);
  PlayFrameInfo frame{};
  ASSERT_EQ(PlayPortGraph(shown.port())->PlayMethod().GetCurrentFrameInfo(&frame), 1);
  // The expected date comes from the port's own frame information, since the table checks how each
  // command lays out the values rather than what they are.
  const int32_t date[6] = {frame.nYear, frame.nMonth, frame.nDay, frame.nHour, frame.nMinute, frame.nSecond};
  struct Row {
    int cmd, bufLen, initialRetLen, result, retLen;
    std::vector<int32_t> ints;  // expected leading integers
    int zeroFrom;               // bytes from here to bufLen are zero (-1: not checked)
  };
  // An initial retLen of -5 reveals which commands report a length. Commands 1 and 2 give theirs
  // even when the buffer is too short, while 4, 5 and 7 leave it untouched. Command 5 returns the
  // date of command 1 in reverse order, seconds first, and needs the full 56 bytes.
  const std::vector<Row> rows = {
      {1, 64, -5, 1, 24, {date[0], date[1], date[2], date[3], date[4], date[5]}, 24},
      {1, 20, -5, 0, 24, {}, -1},
      {2, 4, -5, 1, 4, {frame.nFrameRate}, -1},
      {2, 3, -5, 0, 4, {}, -1},
      {3, 24, -5, 1, 24, {704, 576, frame.nFrameRate, 0, 0, 0}, -1},
      {4, 8, -5, 1, -5, {static_cast<int32_t>(frame.nSequence)}, 4},
      {5, 56, -5, 1, 56, {date[5], date[4], date[3], date[2], date[1], date[0]}, 24},
      {5, 55, -5, 0, -5, {}, -1},
      {6, 4, -5, 1, 4,
       {static_cast<int32_t>(CFrameTime::ToSeconds(date[0], date[1], date[2], date[3], date[4], date[5]))}, -1},
      {7, 64, -5, 0, -5, {}, -1},
  };
  for (const Row& r : rows) {
    // The 8 extra bytes keep the 0x55 fill, so a write just past bufLen is caught by the check at
    // the end of the loop.
    std::vector<char> buf(static_cast<size_t>(r.bufLen) + 8, 0x55);
    int retLen = r.initialRetLen;
    EXPECT_EQ(PLAY_QueryInfo(shown.port(), r.cmd, buf.data(), r.bufLen, &retLen), r.result) << "cmd " << r.cmd;
    EXPECT_EQ(retLen, r.retLen) << "cmd " << r.cmd << " bufLen " << r.bufLen;
    for (size_t i = 0; i < r.ints.size(); ++i) {
      int32_t value;
      // memcpy reads the integer from a char buffer without breaking alignment or aliasing rules.
      std::memcpy(&value, buf.data() + i * 4, 4);
      EXPECT_EQ(value, r.ints[i]) << "cmd " << r.cmd << " integer " << i;
    }
    if (r.zeroFrom >= 0) {
      for (int i = r.zeroFrom; i < r.bufLen; ++i) ASSERT_EQ(buf[i], 0) << "cmd " << r.cmd << " byte " << i;
    }
    EXPECT_EQ(buf[r.bufLen], 0x55) << "nothing written past bufLen, cmd " << r.cmd;
  }
  // If the frame carried no date, all six values would be zero and the date rows could match a
  // merely cleared buffer; a real year rules that out.
  EXPECT_GT(date[0], 2000);
}

}  // namespace
}  // namespace playsdk
