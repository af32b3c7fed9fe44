// The tiled multi-decoder: three x264 tiles of 640 columns in one frame come
// out as one 1,920-wide picture equal byte for byte to ffmpeg's hstack of the
// three decodes; refused tables, a failing tile, a layout change and a stop
// during the wait. Also through a play graph.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>

#include "kit/media/VideoView.h"
#include "platform/play/ImageConvert.h"
#include "platform/play/VideoDecode/MultiDecode.h"
#include "platform/play/playgraph.h"
#include "platform/play/tests/PlayTestSupport.h"

namespace playsdk {
namespace {

using playtest::Bytes;

// The ffmpeg commands below repeat this size as the literal 640x360, so both places must change
// together. Three tiles side by side make the 1,920 columns the tests expect.
constexpr int kTileWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 3;

// Units are indexed by tile first and frame second. Each stacked picture is planar 4:2:0 and takes
// 1920 * 360 * 3 / 2 = 1,036,800 bytes, so picture k starts at k times that.
struct Tiles {
  std::vector<std::vector<Bytes>> units;  // per tile, per frame: one access unit
  Bytes stacked;                          // ffmpeg's hstack of the decodes, kFrames pictures
};

// The media is made once per process and shared by the tests. The pointer is set only after the
// last step succeeds, so a failure anywhere leaves it null for good and each test of the fixture
// is skipped.
const Tiles* MakeTiles() {
  static std::once_flag once;
  static Tiles* tiles = nullptr;
  std::call_once(once, [] {
    if (!playtest::HaveFfmpeg()) return;
    static playtest::TempDir dir;
    auto t = std::make_unique<Tiles>();
    const char* sources[3] = {"testsrc2", "testsrc", "smptebars"};
    std::string inputs;
    for (int i = 0; i < 3; ++i) {
      const std::string file = dir.file("tile" + std::to_string(i) + ".h264");
      // Every picture an IDR: a tile decoder reset after a failure starts again at once.
      if (!playtest::Run(std::string("ffmpeg -hide_banner -y -f lavfi -i ") + sources[i] + "=size=640x360:rate=25 -frames:v " +
                         std::to_string(kFrames) + " -pix_fmt yuv420p -c:v libx264 -preset veryfast -x264-params "
                         "aud=1:keyint=1 -f h264 " + file)) {
        return;
      }
      std::vector<Bytes> frames;
      for (const auto& unit : playtest::SplitAccessUnits(playtest::ReadFile(file), false)) frames.push_back(unit.bytes);
      // FrameTiles indexes each tile by frame number without a bounds check, so a tile with
      // another number of access units is refused here.
      if (frames.size() != kFrames) return;
      t->units.push_back(frames);
      // Inputs are listed in tile order, which is the order hstack places them from left to right
      // and the order of the left edges in the tile table.
      inputs += " -i " + file;
    }
    const std::string out = dir.file("stacked.yuv");
    if (!playtest::Run("ffmpeg -hide_banner -y -threads 1" + inputs +
                       " -filter_complex hstack=inputs=3 -f rawvideo -pix_fmt yuv420p " + out)) {
      return;
    }
    t->stacked = playtest::ReadFile(out);
    tiles = t.release();
  });
  return tiles;
}

// One tiled frame: the tile table, then the body with the tiles one after another.
struct TiledFrame {
  // The node's frame and body pointers lead into these bytes. Tests may patch the bytes in place
  // but must not resize them, and the object has to outlive the decode.
  Bytes bytes;
  FrameNode node{};
};

// A negative table length or column count means the true one. Given values change only what the
// frame's header fields claim: the table itself still gets one entry per tile, which is how the
// tests make headers that disagree with it.
std::unique_ptr<TiledFrame> MakeFrame(const std::vector<Bytes>& tiles, int width, int tableLength = -1, int rows = 1,
                                      int columns = -1) {
  auto f = std::make_unique<TiledFrame>();
  const int count = static_cast<int>(tiles.size());
  Bytes table;
  int32_t offset = 0;
  for (int i = 0; i < count; ++i) {
    // An entry holds left, top, right and bottom as 16-bit numbers, then a 32-bit offset at byte
    // 8; its last 4 bytes stay zero. Tile 1 gets 640, 0, 1280, 360 and the length of tile 0 as its
    // offset, since offsets count from the start of the body.
    uint8_t entry[16] = {};
    const uint16_t left = static_cast<uint16_t>(i * kTileWidth), right = static_cast<uint16_t>(left + kTileWidth),
                   top = 0, bottom = kHeight;
    std::memcpy(entry, &left, 2);
    std::memcpy(entry + 2, &top, 2);
    std::memcpy(entry + 4, &right, 2);
    std::memcpy(entry + 6, &bottom, 2);
    std::memcpy(entry + 8, &offset, 4);
    table.insert(table.end(), entry, entry + 16);
    offset += static_cast<int32_t>(tiles[i].size());
  }
  f->bytes = table;
  for (const Bytes& t : tiles) f->bytes.insert(f->bytes.end(), t.begin(), t.end());
  PlayFrameInfo& info = f->node.frame;
  info.nSize = kPlayFrameInfoSize;
  info.nType = kFrameTypeVideo;
  info.nEncodeType = kVideoH264;
  info.nWidth = static_cast<uint16_t>(width);
  info.nHeight = kHeight;
  info.nFrameRate = 25;
  // The pointers are taken after the last insert, because growing the vector could move its
  // memory. With three tiles the body starts 48 bytes into the frame.
  info.pFrame = f->bytes.data();
  info.nFrameLength = static_cast<uint32_t>(f->bytes.size());
  info.pBody = f->bytes.data() + table.size();
  info.nBodyLength = static_cast<uint32_t>(f->bytes.size() - table.size());
  info.nTileRows = static_cast<uint16_t>(rows);
  info.nTileColumns = static_cast<uint16_t>(columns < 0 ? count : columns);
  info.nTileDataOffset = 0;
  info.nTileDataLength = static_cast<uint16_t>(tableLength < 0 ? static_cast<int>(table.size()) : tableLength);
  return f;
}

std::vector<Bytes> FrameTiles(const Tiles& t, int frame) { return {t.units[0][frame], t.units[1][frame], t.units[2][frame]}; }

// Collects each picture it is given, packed.
struct Sink : IMultiVideoDecode {
  std::vector<Bytes> pictures;
  std::vector<DecodeOutParam> params;
  // The picture is copied during the call because the tests decode frame after frame into one
  // target buffer. The answer 7 is neither the 0 of a refusal nor a plain 1, so a test that gets 7
  // from DecodeFrame knows the sink was called and its answer passed through.
  int OnMultiDecodeOutput(int, FrameNode*, DecodeOutParam* picture) override {
    CYuvConvert packed;
    packed.Copy(picture);
    pictures.emplace_back(packed.GetBuffer(), packed.GetBuffer() + packed.GetSize());
    params.push_back(*picture);
    return 7;
  }
};

// A target picture buffer for the whole width.
struct Target {
  // The pool is a member beside the frame pointer because the frame comes from it and must not be
  // used after it is gone.
  CRefFramePool pool;
  RefFrame* frame = nullptr;
  explicit Target(int width) {
    pool.Init(2);
    pool.SetPictureSize(width, kHeight);
    frame = pool.GetFreeFrame(nullptr);
  }
};

// A skip in SetUp keeps the test body from running, so the bodies use tiles_ without testing it
// for null.
class MultiDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tiles_ = MakeTiles();
    if (!tiles_) GTEST_SKIP() << "ffmpeg program, its encoders or hstack missing";
  }
  const Tiles* tiles_ = nullptr;
};

// One decoder and one target serve all the frames, so this also covers workers that are kept from
// frame to frame. Comparing whole pictures catches a tile written at the wrong column as well as a
// wrong decode.
TEST_F(MultiDecodeTest, ThreeTilesMatchFfmpegsHstack) {
  Sink sink;
  CMultiDecode decoder(&sink);
  Target target(3 * kTileWidth);
  for (int k = 0; k < kFrames; ++k) {
    auto frame = MakeFrame(FrameTiles(*tiles_, k), 3 * kTileWidth);
    ASSERT_EQ(decoder.DecodeFrame(0, &frame->node, target.frame), 7) << "frame " << k;
  }
  EXPECT_EQ(decoder.WorkerCount(), 3);
  ASSERT_EQ(sink.pictures.size(), static_cast<size_t>(kFrames));
  const size_t size = 3 * kTileWidth * kHeight * 3 / 2;
  ASSERT_EQ(tiles_->stacked.size(), size * kFrames);
  for (int k = 0; k < kFrames; ++k) {
    EXPECT_TRUE(sink.pictures[k] == Bytes(tiles_->stacked.begin() + static_cast<std::ptrdiff_t>(k * size),
                                          tiles_->stacked.begin() + static_cast<std::ptrdiff_t>((k + 1) * size)))
        << "picture " << k << " differs from hstack";
    EXPECT_EQ(sink.params[k].nStride[0], 1920);
    // The chroma planes have half the luma stride, 1920 / 2 = 960, which shows that the output
    // describes the whole stitched picture and not a single tile.
    EXPECT_EQ(sink.params[k].nStride[1], 960);
    EXPECT_EQ(sink.params[k].nStride[2], 960);
    EXPECT_EQ(sink.params[k].index, target.frame->index);
  }
  EXPECT_EQ(decoder.Stop(), 1);
  EXPECT_EQ(decoder.WorkerCount(), 0);
}

TEST_F(MultiDecodeTest, RefusedTablesPostNoJob) {
  const std::vector<Bytes> three = FrameTiles(*tiles_, 0);
  // Each row breaks one rule and keeps the rest plausible: 144 is 9 entries of 16 bytes and 96 is
  // 2 * 3 entries, so those lengths match their counts and cannot be the reason for the refusal.
  // The true table is 48 bytes long, which makes 40 wrong for 3 tiles.
  struct Row {
    const char* name;
    int tableLength, rows, columns, width;
  };
  // Each on a fresh decoder: a refused first frame starts no worker either.
  for (const Row r : {Row{"table of 40 bytes", 40, 1, 3, 1920}, Row{"no rows", -1, 0, 3, 1920},
                      Row{"nine columns", 144, 1, 9, 1920}, Row{"two rows", 96, 2, 3, 1920},
                      Row{"tiles narrower than the picture", -1, 1, 3, 1936},
                      Row{"tiles wider than the picture", -1, 1, 3, 1904}}) {
    Sink sink;
    CMultiDecode decoder(&sink);
    // The target is as wide as the widest claim, 1936, so that row is refused because its tiles
    // add up to 1920 and not for want of room.
    Target target(1936);
    auto frame = MakeFrame(three, r.width, r.tableLength, r.rows, r.columns);
    EXPECT_EQ(decoder.DecodeFrame(0, &frame->node, target.frame), 0) << r.name;
    EXPECT_EQ(decoder.WorkerCount(), 0) << r.name;
    EXPECT_TRUE(sink.pictures.empty()) << r.name;
  }
  Sink sink;
  CMultiDecode decoder(&sink);
  Target target(3 * kTileWidth);
  // Offsets that do not increase, a table reaching past the frame, a target
  // too small for the picture.
  auto backwards = MakeFrame(three, 3 * kTileWidth);
  const int32_t zero = 0;
  // Byte 8 of the second entry is its offset. Zero makes it equal to the first tile's offset, so
  // equal offsets count as not increasing.
  std::memcpy(backwards->bytes.data() + 16 + 8, &zero, 4);
  EXPECT_EQ(decoder.DecodeFrame(0, &backwards->node, target.frame), 0);
  auto outside = MakeFrame(three, 3 * kTileWidth);
  outside->node.frame.nTileDataOffset = static_cast<uint16_t>(outside->node.frame.nFrameLength - 20);
  EXPECT_EQ(decoder.DecodeFrame(0, &outside->node, target.frame), 0);
  // This target has 1,280 columns for a picture of 1,920; the frame itself is well formed.
  Target small(2 * kTileWidth);
  auto fits = MakeFrame(three, 3 * kTileWidth);
  EXPECT_EQ(decoder.DecodeFrame(0, &fits->node, small.frame), 0);
  EXPECT_TRUE(sink.pictures.empty());
}

// A tile that fails must cost its own frame and nothing more: the frame answers 0 and the sink
// hears nothing, then the same decoder gives a correct picture for the next frame.
TEST_F(MultiDecodeTest, FailingTileLosesOnlyItsFrame) {
  // Sets a tile's width in the table (its right edge; the next tile's left edge).
  const auto setWidths = [](TiledFrame& f, int tile, int width) {
    // Moving the shared edge keeps the tiles adjoining and their sum at 1920: for tile 0 they
    // become 0 to 642 and 642 to 1280. The table is then still consistent, and the mismatch shows
    // only when the tile decodes to 640 columns. The tile needs a right neighbour, as the next
    // entry is written too.
    const uint16_t edge = static_cast<uint16_t>(tile * kTileWidth + width);
    std::memcpy(f.bytes.data() + 16 * tile + 4, &edge, 2);
    std::memcpy(f.bytes.data() + 16 * (tile + 1), &edge, 2);
  };
  struct Row {
    const char* name;
    int zeroedTile;    // -1: none
    int narrowedTile;  // -1: none; else its entry claims 2 columns more than it decodes to
  };
  for (const Row r : {Row{"the first tile undecodable", 0, -1},
                      Row{"another tile undecodable", 1, -1},
                      Row{"a tile narrower than its table entry", -1, 0},
                      Row{"another tile narrower than its table entry", -1, 1}}) {
    Sink sink;
    CMultiDecode decoder(&sink);
    Target target(3 * kTileWidth);
    std::vector<Bytes> tiles = FrameTiles(*tiles_, 0);
    // The zeros keep the tile's length, so the offsets of the later tiles stay right, but they
    // hold no start code and so nothing to decode.
    if (r.zeroedTile >= 0) tiles[r.zeroedTile] = Bytes(tiles[r.zeroedTile].size(), 0x00);
    auto bad = MakeFrame(tiles, 3 * kTileWidth);
    if (r.narrowedTile >= 0) setWidths(*bad, r.narrowedTile, kTileWidth + 2);
    EXPECT_EQ(decoder.DecodeFrame(0, &bad->node, target.frame), 0) << r.name;
    EXPECT_TRUE(sink.pictures.empty()) << r.name << ": the sink is not called";
    // The good frame is number 1, so the expected picture is the second in the stacked file, from
    // size to 2 * size.
    auto good = MakeFrame(FrameTiles(*tiles_, 1), 3 * kTileWidth);
    EXPECT_EQ(decoder.DecodeFrame(0, &good->node, target.frame), 7) << r.name;
    const size_t size = 3 * kTileWidth * kHeight * 3 / 2;
    ASSERT_EQ(sink.pictures.size(), 1u) << r.name;
    EXPECT_TRUE(sink.pictures[0] == Bytes(tiles_->stacked.begin() + static_cast<std::ptrdiff_t>(size),
                                          tiles_->stacked.begin() + static_cast<std::ptrdiff_t>(2 * size)))
        << r.name << ": the next frame differs from hstack";
  }
}

// The target is wide enough for four tiles from the start, so the only thing that changes between
// the two frames is the layout. The worker count has to follow it from 3 to 4 without losing the
// frame that brings the change.
TEST_F(MultiDecodeTest, LayoutChangeRestartsTheWorkers) {
  Sink sink;
  CMultiDecode decoder(&sink);
  Target wide(4 * kTileWidth);
  auto three = MakeFrame(FrameTiles(*tiles_, 0), 3 * kTileWidth);
  ASSERT_EQ(decoder.DecodeFrame(0, &three->node, wide.frame), 7);
  EXPECT_EQ(decoder.WorkerCount(), 3);
  std::vector<Bytes> four = FrameTiles(*tiles_, 1);
  four.push_back(tiles_->units[0][2]);
  auto frame = MakeFrame(four, 4 * kTileWidth);
  ASSERT_EQ(decoder.DecodeFrame(0, &frame->node, wide.frame), 7) << "the changed frame itself is decoded";
  EXPECT_EQ(decoder.WorkerCount(), 4);
  ASSERT_EQ(sink.params.size(), 2u);
  EXPECT_EQ(sink.params[1].nWidth[0], 4 * kTileWidth);
}

// A worker is held inside the tile hook so that DecodeFrame is surely waiting for it when Stop is
// called. The order is what counts: DecodeFrame has to return while the worker is still held, and
// the worker is released only afterwards.
TEST_F(MultiDecodeTest, StopDuringTheWaitAnswers0AndEndsTheWorkers) {
  Sink sink;
  CMultiDecode decoder(&sink);
  Target target(3 * kTileWidth);
  constexpr auto kLimit = std::chrono::seconds(30);
  std::mutex m;
  std::condition_variable changed;
  // These flags are shared by the test, decoding and worker threads and are read and written under
  // the mutex; each change that someone waits for is followed by a notify.
  bool hooked = false, finished = false, release = false;
  // The hook keeps its tile unfinished until release is set. Its wait has a limit too, so a failed
  // assertion does not leave a worker blocked for good.
  decoder.SetTileHook([&](int) {
    std::unique_lock<std::mutex> lock(m);
    hooked = true;
    changed.notify_all();
    changed.wait_for(lock, kLimit, [&] { return release; });
  });
  const auto decode = [&](TiledFrame* frame) {
    const int r = decoder.DecodeFrame(0, &frame->node, target.frame);
    std::lock_guard<std::mutex> lock(m);
    finished = true;
    changed.notify_all();
    return r;
  };
  // The frame thread takes the tiles no worker has taken yet: a frame may end
  // before any worker wakes. Frames follow until a worker holds a tile.
  std::future<int> result;
  // The frames are kept because a decode on another thread reads them by pointer. The completed
  // count gives the number of pictures the sink should have at the end.
  std::vector<std::unique_ptr<TiledFrame>> frames;
  size_t completed = 0;
  for (int k = 0; k < 10 * kFrames; ++k) {
    frames.push_back(MakeFrame(FrameTiles(*tiles_, k % kFrames), 3 * kTileWidth));
    {
      std::lock_guard<std::mutex> lock(m);
      // The flag is cleared before the next decode starts; left over from the last frame, it would
      // end the wait below at once.
      finished = false;
    }
    result = std::async(std::launch::async, decode, frames.back().get());
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(changed.wait_for(lock, kLimit, [&] { return hooked || finished; }));
    // Leaving here keeps the result unread, since its decode is the one stuck behind the held
    // worker.
    if (hooked) break;
    lock.unlock();
    ASSERT_EQ(result.get(), 7);
    ++completed;
  }
  // Reading a result makes the future invalid, so it is still valid only if the loop ended by the
  // break.
  ASSERT_TRUE(result.valid()) << "no worker ever took a tile";
  // Stop gets its own thread because it may have to wait for the held worker, which this thread
  // releases further down.
  auto stopped = std::async(std::launch::async, [&] { return decoder.Stop(); });
  ASSERT_EQ(result.wait_for(kLimit), std::future_status::ready) << "DecodeFrame woke";
  // The release flag is still false here, so the decode cannot have ended by finishing its tiles:
  // it was the stop that woke it, and it answers 0.
  EXPECT_EQ(result.get(), 0);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  changed.notify_all();
  ASSERT_EQ(stopped.wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(stopped.get(), 1);
  EXPECT_EQ(decoder.WorkerCount(), 0);
  EXPECT_EQ(sink.pictures.size(), completed) << "the stopped frame is not handed on";
}

// Here the tiled frames go in through the graph's own entry and the picture is read back from its
// display side, so the choice of the multi-decoder and the timing of play are covered as well.
TEST_F(MultiDecodeTest, PlayGraphShowsTheStitchedPicture) {
  // Two threads wait on the play clock: the timer thread and the stream's delivery thread.
  playtest::VirtualTime time;
  kit::media::VideoView view(3 * kTileWidth, kHeight);
  CPlayGraph graph(300);
  ASSERT_EQ(graph.OpenStream(2048000), 1);
  ASSERT_EQ(graph.Play(&view), 1);
  for (int k = 0; k < kFrames; ++k) {
    auto frame = MakeFrame(FrameTiles(*tiles_, k), 3 * kTileWidth);
    frame->node.frame.nSequence = static_cast<uint32_t>(k);
    ASSERT_EQ(graph.OnFrame(&frame->node.frame), 0);
    // Each turn moves the clock by 40,000 microseconds, one frame at 25 a second.
    ASSERT_TRUE(time.Run(40000, 2));
  }
  // Ten more frame times let the pictures still queued be shown, so the current picture is the
  // last one and is compared with the end of the stacked file.
  ASSERT_TRUE(time.Run(400000, 2));
  CYuvConvert shown;
  ASSERT_EQ(graph.PlayMethod().CopyCurrentPicture(&shown), 1);
  const size_t size = 3 * kTileWidth * kHeight * 3 / 2;
  EXPECT_TRUE(Bytes(shown.GetBuffer(), shown.GetBuffer() + shown.GetSize()) ==
              Bytes(tiles_->stacked.end() - static_cast<std::ptrdiff_t>(size), tiles_->stacked.end()));
  ASSERT_NE(graph.MultiDecode(), nullptr);
  graph.Stop();
  // The decoder object outlives Stop, but its worker threads must not; this is checked before the
  // stream is closed.
  EXPECT_EQ(graph.MultiDecode()->WorkerCount(), 0);
  graph.CloseStream();
}

}  // namespace
}  // namespace playsdk
