// Speeds of the play library's periphery, each beside a yardstick:
// - YuvToBmp (fixed-point tables, 24 and 32 bits) against the kit's I420-to-RGB
//   drawing (libswscale's vector code) over the same 1080p picture (goal: at
//   least 0.8 times its rate, in input bytes per second);
// - a tiled frame of three 640 x 360 x264 tiles decoded by CMultiDecode (its
//   three workers and the frame thread taking tiles at once) against the same tiles
//   decoded one after another on one thread, each side handing on the same
//   packed Y, U and V picture (goal: at least twice as fast on four cores);
// - the new-stream and HB-stream parsers fed in 1,400-byte pieces against
//   zlib's CRC-32 over the same bytes (goal: at least half its rate).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "kit/media/VideoView.h"
#include "platform/play/PlayMethod/RefFramePool.h"
#include "platform/play/VideoDecode/MultiDecode.h"
#include "platform/play/VideoDecode/YuvToBmp.h"
#include "platform/play/stream/StreamParser.h"
#include "platform/play/stream/testing/VendorWriter.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/tests/PlayTestSupport.h"

using namespace playsdk;
namespace sp = Daver::StreamParser;

namespace {

// Both sides are even, so the 4:2:0 chroma planes come out at exactly 960 x 540. An odd size would
// break the plane offsets and half-width strides worked out below.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Built on the first call and then shared, so both colour-conversion benchmarks read the same 1920
// * 1080 * 3 / 2 = 3,110,400 bytes. The fixed seed gives the same noise on each run, which keeps
// results comparable between runs.
const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> picture = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
    std::mt19937 rng(5);
    // rng() % 220 gives 0 to 219, so the samples run from 16 to 235, the nominal range of video
    // luma.
    for (auto& b : p) b = static_cast<uint8_t>(16 + rng() % 220);
    return p;
  }();
  return picture;
}

// The picture and the output buffer are made before the loop, so the timing covers the conversion
// alone. The Arg value arrives through range(0) and sizes dst as well as choosing the conversion;
// the two uses must agree, or the output would not fit its buffer.
void BM_YuvToBmp(benchmark::State& state) {
  const auto& src = Picture();
  const int type = static_cast<int>(state.range(0));
  std::vector<uint8_t> dst(static_cast<size_t>(BmpFileSize(kWidth, kHeight, type)));
  int32_t length = 0;
  for (auto _ : state) {
    YuvToBmp(dst.data(), &length, src.data(), kWidth, kHeight, type);
    benchmark::DoNotOptimize(dst.data());
  }
  // Counts input bytes, not output bytes: the rate then compares directly across both output types
  // and with the kit's drawing, although their outputs differ in size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_YuvToBmp)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_KitI420ToRgb(benchmark::State& state) {
  const auto& src = Picture();
  kit::media::VideoView view(kWidth, kHeight);
  // The planes lie back to back: Y at 0, U at 1920 * 1080 = 2,073,600, and V a quarter of that
  // further on, at 2,592,000. The strides equal the plane widths because Picture() has no row
  // padding.
  const kit::media::I420Picture picture{src.data(), src.data() + kWidth * kHeight,
                                        src.data() + kWidth * kHeight * 5 / 4, kWidth, kWidth / 2, kWidth / 2,
                                        kWidth, kHeight};
  for (auto _ : state) benchmark::DoNotOptimize(view.drawI420(picture));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_KitI420ToRgb)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- tiles

constexpr int kTileWidth = 640;
constexpr int kTileHeight = 360;
constexpr int kTileFrames = 25;

// Holds each access unit in two shapes, one per tile benchmark. frames[k] is a tile table followed
// by the body, with tableBytes[k] marking where the body starts; tiles[k][i] is the bare bitstream
// of tile i. Both carry the same encoded bytes, so the two sides decode equal work.
struct TiledClip {
  std::vector<std::vector<uint8_t>> frames;  // table then body, per frame
  std::vector<size_t> tableBytes;
  std::vector<std::vector<std::vector<uint8_t>>> tiles;  // per frame, per tile
};

// Encodes the clip on the first call and keeps the result for the rest of the program, so pointers
// into it stay valid across benchmarks. The result is null when no H.264 could be made, and
// callers must check for that before use.
const TiledClip* Clip() {
  static const TiledClip* clip = [] () -> const TiledClip* {
    static playtest::TempDir dir;
    // Without B-frames, decode order equals display order. The clip opens with a key frame, so a
    // decoder kept across iterations can go from the last unit back to the first.
    auto h264 = playtest::MakeH264(dir, kTileWidth, kTileHeight, kTileFrames, 25, "bframes=0:keyint=25");
    if (!h264) return nullptr;
    const auto units = playtest::SplitAccessUnits(*h264, false);
    auto* c = new TiledClip;
    for (const auto& unit : units) {
      std::vector<uint8_t> table, body;
      std::vector<std::vector<uint8_t>> tiles;
      // One encoded picture serves as all three tiles, side by side. Tile 1, for example, gets
      // left 640, right 1280, bottom 360 and an offset equal to the length of one unit. The offset
      // counts from the start of the body, so it must be read before this tile's bytes are
      // appended. Entry bytes not written here stay zero.
      for (int i = 0; i < 3; ++i) {
        uint8_t entry[16] = {};
        const uint16_t left = static_cast<uint16_t>(i * kTileWidth), right = static_cast<uint16_t>(left + kTileWidth),
                       bottom = kTileHeight;
        const int32_t offset = static_cast<int32_t>(body.size());
        std::memcpy(entry, &left, 2);
        std::memcpy(entry + 4, &right, 2);
        std::memcpy(entry + 6, &bottom, 2);
        std::memcpy(entry + 8, &offset, 4);
        table.insert(table.end(), entry, entry + 16);
        body.insert(body.end(), unit.bytes.begin(), unit.bytes.end());
        tiles.push_back(unit.bytes);
      }
      // Must come before the body is appended to table, while its size is still the bare 3 * 16 =
      // 48 bytes.
      c->tableBytes.push_back(table.size());
      table.insert(table.end(), body.begin(), body.end());
      c->frames.push_back(table);
      c->tiles.push_back(tiles);
    }
    return c;
  }();
  return clip;
}

// Receives the finished pictures and drops them, so no display or copying cost of its own enters
// the measurement.
struct Sink : IMultiVideoDecode {
  int OnMultiDecodeOutput(int, FrameNode*, DecodeOutParam*) override { return 1; }
};

// On a shared machine other work only ever slows a run down: beside the mean
// and median, the fastest repetition is the one least disturbed.
double FastestRun(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

// Decoder, pool and target frame are set up once outside the loop; an iteration then submits every
// frame of the clip in order. The rate adds up what DecodeFrame returns, so a call returning 0
// adds no picture.
void BM_TiledDecodeThreeWorkers(benchmark::State& state) {
  const TiledClip* clip = Clip();
  if (!clip) {
    state.SkipWithError("ffmpeg missing");
    return;
  }
  Sink sink;
  CMultiDecode decoder(&sink);
  CRefFramePool pool;
  pool.Init(2);
  pool.SetPictureSize(3 * kTileWidth, kTileHeight);
  RefFrame* target = pool.GetFreeFrame(nullptr);
  int64_t pictures = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < clip->frames.size(); ++k) {
      // Zeroed afresh for each frame, so fields not set below are zero and nothing carries over
      // from the previous one.
      FrameNode node{};
      PlayFrameInfo& f = node.frame;
      f.nType = kFrameTypeVideo;
      f.nEncodeType = kVideoH264;
      f.nWidth = 3 * kTileWidth;
      f.nHeight = kTileHeight;
      f.pFrame = clip->frames[k].data();
      f.nFrameLength = static_cast<uint32_t>(clip->frames[k].size());
      f.pBody = f.pFrame + clip->tableBytes[k];
      f.nBodyLength = static_cast<uint32_t>(clip->frames[k].size() - clip->tableBytes[k]);
      // The grid must match the table Clip() wrote: 1 row by 3 columns, at 16 bytes an entry,
      // makes 48 bytes.
      f.nTileRows = 1;
      f.nTileColumns = 3;
      f.nTileDataLength = 48;
      pictures += decoder.DecodeFrame(0, &node, target);
    }
  }
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}
// Wall-clock time is needed because the decoding is spread over worker threads, which the calling
// thread's CPU time would miss. The added statistic is computed over repetitions, so it needs a
// run with more than one.
BENCHMARK(BM_TiledDecodeThreeWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", FastestRun);

// Each tile position has its own decoder and pool, because inter-coded pictures refer back to
// earlier pictures of the same tile. The tiles are decoded in turn and then stitched, so the
// copying counts towards the time.
void BM_TiledDecodeOneThread(benchmark::State& state) {
  const TiledClip* clip = Clip();
  if (!clip) {
    state.SkipWithError("ffmpeg missing");
    return;
  }
  CVideoDecode decoders[3];
  CRefFramePool pools[3];
  for (int i = 0; i < 3; ++i) {
    pools[i].Init(4);
    pools[i].SetPictureSize(kTileWidth, kTileHeight);
    decoders[i].SetPictureSize(kTileWidth, kTileHeight);
  }
  std::vector<uint8_t> stitched(static_cast<size_t>(3 * kTileWidth) * kTileHeight * 3 / 2);
  int64_t pictures = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < clip->tiles.size(); ++k) {
      DecodeOutParam outs[3]{};
      bool ok = true;
      for (int i = 0; i < 3; ++i) {
        DecodeInParam in{};
        in.pRef = pools[i].GetFreeFrame(nullptr);
        in.pData = clip->tiles[k][i].data();
        in.nDataLen = static_cast<int32_t>(clip->tiles[k][i].size());
        in.nOption = 1;
        in.nOutputType = 1;
        in.nSpeedFlags = kDecodeSpeedNormal;
        // The chain stops at the first failure: a null frame is not passed to Decode, and after
        // one tile fails the later ones are not decoded. Such a picture is neither stitched nor
        // counted.
        ok = ok && in.pRef && decoders[i].Decode(kVideoH264, &in, &outs[i]) >= 1;
      }
      if (!ok) continue;
      // The same picture CMultiDecode hands on: Y, U and V, packed.
      uint8_t* dst = stitched.data();
      // Writes one row from each tile before moving to the next row, which joins the tiles into a
      // 1920-wide picture. Sources advance by their own stride, which may exceed the width, while
      // dst advances by the width alone. Y takes 691,200 bytes and the two chroma planes 345,600
      // together, filling stitched exactly.
      for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? kTileHeight : kTileHeight / 2;
        const int width = p == 0 ? kTileWidth : kTileWidth / 2;
        for (int row = 0; row < rows; ++row) {
          for (int i = 0; i < 3; ++i) {
            const uint8_t* plane = p == 0 ? outs[i].pY : p == 1 ? outs[i].pU : outs[i].pV;
            std::memcpy(dst, plane + static_cast<int64_t>(row) * outs[i].nStride[p], width);
            dst += width;
          }
        }
      }
      benchmark::DoNotOptimize(stitched.data());
      ++pictures;
    }
  }
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TiledDecodeOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", FastestRun);

// ---------------------------------------------------------------- new and HB streams

constexpr size_t kPiece = 1400;

// Makes a repeatable fake video frame from a size and a seed. n must be at least 5, since the head
// is copied over the first five bytes.
std::vector<uint8_t> Payload(size_t n, uint32_t seed, bool vop, int kind) {
  std::vector<uint8_t> p(n);
  std::mt19937 rng(seed);
  for (auto& b : p) b = static_cast<uint8_t>(1 + rng() % 255);  // no start codes inside
  // With vop set, this is an MPEG-4 VOP start code, 00 00 01 B6, and kind goes in the top two bits
  // of the next byte: 0 gives 0x00 (intra), 1 gives 0x40 (predicted). Otherwise it is a four-byte
  // H.264 start code followed by 0x65, an IDR slice.
  const uint8_t head[5] = {0, 0, static_cast<uint8_t>(vop ? 1 : 0), static_cast<uint8_t>(vop ? 0xB6 : 1),
                           static_cast<uint8_t>(vop ? kind << 6 : 0x65)};
  std::memcpy(p.data(), head, 5);
  return p;
}

// Eight groups of one 40,000-byte key frame and 24 frames of 6,000 bytes, about 1.47 MB of payload
// before headers. Seeds and date are fixed, so the bytes are the same on each run.
const std::vector<uint8_t>& NewStream() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    for (int gop = 0; gop < 8; ++gop) {
      sp::NewKeyFields key;
      key.code = 0xFD;
      key.width = 704;
      key.height = 576;
      key.packedDate = sp::PackVsavTime(2019, 5, 6, 7, 8, 9);
      const auto k = sp::NewKeyFrame(key, Payload(40000, static_cast<uint32_t>(gop), false, 0));
      out.insert(out.end(), k.begin(), k.end());
      for (int i = 0; i < 24; ++i) {
        auto p = Payload(6000, static_cast<uint32_t>(gop * 100 + i), false, 0);
        p[2] = 0;
        p[3] = 1;  // a four-byte start code: an 8-byte header frame
        const auto f = sp::NewOtherFrame(0xFC, p);
        out.insert(out.end(), f.begin(), f.end());
      }
    }
    return out;
  }();
  return bytes;
}

// Joins 200 VOPs into one elementary stream before HbPackets splits it. Every 25th is an intra VOP
// of 30,000 bytes and the rest are predicted ones of 5,000, which makes 1,200,000 bytes before
// packet headers.
const std::vector<uint8_t>& HbStream() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> es;
    for (int i = 0; i < 200; ++i) {
      const auto v = Payload(i % 25 == 0 ? 30000 : 5000, static_cast<uint32_t>(i), true, i % 25 == 0 ? 0 : 1);
      es.insert(es.end(), v.begin(), v.end());
    }
    std::vector<uint8_t> out;
    sp::HbPacketFields fields;
    fields.sequence = 1;
    for (const auto& packet : sp::HbPackets(fields, es)) out.insert(out.end(), packet.begin(), packet.end());
    return out;
  }();
  return bytes;
}

// Each iteration creates and destroys its own parser, so no state leaks from one pass to the next
// and the set-up cost is part of the time. After each piece the finished frames are drained until
// GetFrame stops returning SP_OK. The last piece may be short: 3,000 bytes would go in as 1,400,
// 1,400 and 200.
void Parse(benchmark::State& state, const std::vector<uint8_t>& stream) {
  int64_t frames = 0;
  for (auto _ : state) {
    const int32_t handle = sp::StreamParser_Create(1048576);
    for (size_t at = 0; at < stream.size(); at += kPiece) {
      const size_t n = std::min(kPiece, stream.size() - at);
      sp::StreamParser_InputData(handle, stream.data() + at, static_cast<int32_t>(n));
      sp::ParsedFrameInfo info{};
      while (sp::StreamParser_GetFrame(handle, &info) == sp::SP_OK) ++frames;
    }
    sp::StreamParser_Destroy(handle);
  }
  benchmark::DoNotOptimize(frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

// The stream is built while the argument is evaluated, before the timed loop in Parse starts.
void BM_ParseNewStream(benchmark::State& state) { Parse(state, NewStream()); }
BENCHMARK(BM_ParseNewStream)->Unit(benchmark::kMillisecond);

void BM_ParseHbStream(benchmark::State& state) { Parse(state, HbStream()); }
BENCHMARK(BM_ParseHbStream)->Unit(benchmark::kMillisecond);

// Runs over the whole stream in one call rather than in pieces, and reports the same byte count as
// Parse, so the two rates divide directly. The 0 is the starting value of a new CRC-32.
void Crc(benchmark::State& state, const std::vector<uint8_t>& stream) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(0L, stream.data(), static_cast<uInt>(stream.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
void BM_Crc32NewStream(benchmark::State& state) { Crc(state, NewStream()); }
BENCHMARK(BM_Crc32NewStream)->Unit(benchmark::kMillisecond);
void BM_Crc32HbStream(benchmark::State& state) { Crc(state, HbStream()); }
BENCHMARK(BM_Crc32HbStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
