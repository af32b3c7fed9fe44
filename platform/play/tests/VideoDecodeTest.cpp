// Decoding of real encoder output: x264-made H.264 (and H.265, MJPEG) wrapped in
// VSAV is parsed and decoded into reference frames; every picture must equal
// ffmpeg's own decode of the same stream byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/play/PlayMethod/RefFramePool.h"
#include "platform/play/StreamAnalyzer/SFStreamParser.h"
#include "platform/play/VideoDecode/VideoDecode.h"
#include "platform/play/VideoDecode/VideoDecoders.h"
#include "platform/play/VideoDecode/h264api.h"
#include "platform/play/tests/PlayTestSupport.h"

namespace playsdk {
namespace {

using playtest::Bytes;

// Collects the frames the parser adapter hands on, with copies of their bytes.
class FrameCollector : public ISFParserCallback {
 public:
  // The body is an owned copy because info is copied as a plain record: its pBody still points
  // into the parser's memory, which Parse gives up on return. Tests therefore decode from body,
  // not from info.pBody.
  struct Frame {
    PlayFrameInfo info;
    Bytes body;
  };
  int OnFrame(PlayFrameInfo* frame) override {
    const uint8_t* body = frame->pBody;  // packed fields are read by value
    Frame f{*frame, Bytes(body, body + frame->nBodyLength)};
    frames.push_back(std::move(f));
    return 0;
  }
  int OnRawData(const uint8_t*, int, int) override { return 0; }
  std::vector<Frame> frames;
};

// The return value of InputData is not looked at, so callers must check the number of frames they
// get back before relying on them.
std::vector<FrameCollector::Frame> Parse(const Bytes& stream) {
  FrameCollector collector;
  CSFStreamParser parser;
  EXPECT_EQ(parser.Open(&collector), 0);
  // Fed in network-sized pieces.
  for (size_t at = 0; at < stream.size(); at += 1400) {
    // The last piece is whatever remains: 3000 bytes go in as 1400, 1400 and 200. A frame longer
    // than 1400 bytes reaches the parser over several calls and has to be joined there.
    const size_t n = std::min<size_t>(1400, stream.size() - at);
    parser.InputData(stream.data() + at, static_cast<uint32_t>(n));
  }
  // Close runs before the frames are taken, so a frame handed on during Close would still be
  // collected.
  parser.Close();
  // A member of a local object is not moved implicitly on return; without std::move every frame
  // body would be copied.
  return std::move(collector.frames);
}

// Copies the visible picture out of its planes as packed yuv420p.
Bytes Packed(const DecodeOutParam& out) {
  Bytes yuv;
  // Only the luma size is read; the chroma planes are taken as half of it both ways. 352 x 288
  // gives 101376 luma bytes and twice 25344 chroma bytes, 152064 in all. Stepping by the stride
  // and copying only the width leaves row padding out of the comparison.
  const int w = out.nWidth[0], h = out.nHeight[0];
  for (int r = 0; r < h; ++r) yuv.insert(yuv.end(), out.pY + r * out.nStride[0], out.pY + r * out.nStride[0] + w);
  for (int r = 0; r < h / 2; ++r) yuv.insert(yuv.end(), out.pU + r * out.nStride[1], out.pU + r * out.nStride[1] + w / 2);
  for (int r = 0; r < h / 2; ++r) yuv.insert(yuv.end(), out.pV + r * out.nStride[2], out.pV + r * out.nStride[2] + w / 2);
  return yuv;
}

// The assertions leave only this helper, so a caller's loop goes on to the next picture after a
// mismatch. The bound on the reference is checked before the pointer into it is formed.
void ExpectSamePicture(const Bytes& got, const Bytes& reference, size_t index, size_t frameSize) {
  ASSERT_EQ(got.size(), frameSize);
  ASSERT_LE((index + 1) * frameSize, reference.size()) << "more pictures than the reference";
  const auto* ref = reference.data() + index * frameSize;
  for (size_t i = 0; i < frameSize; ++i) {
    if (got[i] != ref[i]) {
      // Stopping at the first difference keeps the output short. The offset names the plane: in a
      // 352 x 288 picture, 0 to 101375 is Y, 101376 to 126719 is U, and the rest is V.
      FAIL() << "picture " << index << " differs at byte " << i << ": " << int(got[i]) << " != " << int(ref[i]);
    }
  }
}

// codecByte is written into the container and encodeType is what the parser must report for it.
// The two are separate numberings: the baseline case writes 8 and expects 4.
struct DecodeCase {
  const char* name;
  int codecByte;  // VSAV codec byte
  int encodeType;
  const char* encoder;  // ffmpeg output options
  const char* format;   // ffmpeg input format of the reference decode
  // Handed to SplitAccessUnits, since H.265 NAL headers differ from those of H.264.
  bool hevc;
  // Selects splitting at JPEG markers and a full-range yuvj420p reference.
  bool mjpeg;
};

class VideoDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// The reference is decoded from the elementary stream directly, so a fault in wrapping, parsing or
// decoding shows up as a difference. Outputs are numbered as they appear, which also checks that
// reordered pictures leave the decoder in display order.
TEST_P(VideoDecodeTest, DecodesBitExactlyLikeFfmpeg) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  const DecodeCase& c = GetParam();
  constexpr int kWidth = 352, kHeight = 288, kFrames = 30;
  playtest::TempDir dir;
  const std::string es = dir.file("video.es");
  // The size and frame count in this command repeat kWidth, kHeight and kFrames and must be
  // changed together with them.
  ASSERT_TRUE(playtest::Run("ffmpeg -hide_banner -y -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 30 "
                            "-pix_fmt yuv420p " + std::string(c.encoder) + " " + es));
  const Bytes elementary = playtest::ReadFile(es);
  std::vector<playtest::AccessUnit> units;
  if (c.mjpeg) {
    // One JPEG picture per frame: split at the start-of-image markers.
    size_t begin = 0;
    // The search starts at 2 to pass over the marker that opens the file, which would otherwise
    // yield an empty first unit. Thirty pictures give 29 splits here, and the last picture is
    // added after the loop.
    for (size_t i = 2; i + 1 < elementary.size(); ++i) {
      if (elementary[i] == 0xFF && elementary[i + 1] == 0xD8) {
        units.push_back({Bytes(elementary.begin() + begin, elementary.begin() + i), true});
        begin = i;
      }
    }
    units.push_back({Bytes(elementary.begin() + begin, elementary.end()), true});
  } else {
    units = playtest::SplitAccessUnits(elementary, c.hevc);
  }
  // One unit for each picture is what lets the later counts and reference offsets be compared with
  // kFrames.
  ASSERT_EQ(units.size(), size_t{kFrames});
  const auto reference = playtest::ReferenceYuv(dir, es, c.format, c.mjpeg ? "yuvj420p" : "yuv420p");
  ASSERT_TRUE(reference.has_value());
  const size_t frameSize = kWidth * kHeight * 3 / 2;
  ASSERT_EQ(reference->size(), frameSize * kFrames);

  const auto frames = Parse(playtest::WrapVideo(units, kWidth, kHeight, c.codecByte, 25));
  ASSERT_EQ(frames.size(), size_t{kFrames});

  CRefFramePool pool;
  // Four frames are few for a decoder that holds references, so the loop below has to cope with a
  // pool that has run out.
  pool.Init(4);
  CVideoDecode stage;
  size_t pictures = 0;
  for (const auto& f : frames) {
    ASSERT_EQ(f.info.nEncodeType, c.encodeType);
    // The unary plus makes a temporary value; the assertion takes its arguments by reference, and
    // a packed field cannot be bound to one.
    ASSERT_EQ(+f.info.nCheckResult, 0u);
    // Both are told the size before a frame is taken. Repeating it for each frame is harmless, as
    // an unchanged size keeps the live decoder.
    pool.SetPictureSize(f.info.nWidth, f.info.nHeight);
    stage.SetPictureSize(f.info.nWidth, f.info.nHeight);
    RefFrame* ref = pool.GetFreeFrame(nullptr);
    if (!ref) ref = pool.GetFreeFrame(nullptr);  // the pool grows by one
    ASSERT_NE(ref, nullptr);
    DecodeInParam in{ref, f.body.data(), static_cast<int32_t>(f.body.size()), 1, 1, kDecodeSpeedNormal, f.info.nSubType};
    DecodeOutParam out{};
    DecodeExtraInfo extra{};
    const int r = stage.DecodeEx(f.info.nEncodeType, &in, &out, &extra);
    // A positive result means that the packet was accepted, not that a picture came out; nIsUseful
    // tells that.
    ASSERT_GT(r, 0) << "frame " << f.info.nSequence;
    EXPECT_EQ(extra.nEncodeType, c.encodeType);
    // The counter stays put when no picture comes out, so the next output is still compared with
    // the next reference picture.
    if (!out.nIsUseful) continue;
    // The picture may lie in the frame of an earlier packet when decoding reorders, so the index
    // is checked against the pool and not against ref.
    ASSERT_GE(out.index, 0);
    ASSERT_LT(out.index, pool.Count());
    // A range is tested, not equality, so the visible picture may begin at an offset inside the
    // frame's luma plane.
    EXPECT_EQ(out.pY >= pool.Frame(out.index)->pY && out.pY < pool.Frame(out.index)->pU, true)
        << "the picture lies in the frame its index names";
    ExpectSamePicture(Packed(out), *reference, pictures++, frameSize);
  }
  // Reordering decoders keep their last pictures; everything that came out
  // matched, and nearly every frame came out.
  EXPECT_GE(pictures, size_t{kFrames - 4});
}

// aud=1 makes the encoder put an access unit delimiter before each picture, which marks the
// boundaries for splitting. The case name becomes part of the test name and so may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoDecodeTest,
    ::testing::Values(DecodeCase{"H264", 2, 2, "-c:v libx264 -preset veryfast -x264-params aud=1 -f h264", "h264", false, false},
                      DecodeCase{"H264Baseline", 8, 4, "-c:v libx264 -profile:v baseline -x264-params aud=1 -f h264", "h264", false, false},
                      DecodeCase{"H265", 12, 12, "-c:v libx265 -preset veryfast -x265-params aud=1:log-level=none -f hevc", "hevc", true, false},
                      DecodeCase{"Mjpeg", 5, 3, "-c:v mjpeg -q:v 3 -f mjpeg", "mjpeg", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Pictures the reference frames cannot hold as they are (4:2:2, 4:4:4, 10 bits)
// are converted to 8-bit 4:2:0 as they come out and play like any other: each
// is within 2 per sample of ffmpeg's own conversion of its own decode.
class ConvertedDecodeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertedDecodeTest, PlaysConvertedCloseToFfmpeg) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  constexpr int kWidth = 352, kHeight = 288, kFrames = 12;
  playtest::TempDir dir;
  const std::string es = dir.file("video.es");
  // A failed encode skips the test here instead of failing it, because an x264 build may lack a
  // chroma format or 10-bit support.
  if (!playtest::Run("ffmpeg -hide_banner -y -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 12 -pix_fmt " +
                     std::string(GetParam()) + " -c:v libx264 -preset veryfast -x264-params aud=1 -f h264 " + es)) {
    GTEST_SKIP() << "the encoder cannot write " << GetParam();
  }
  const auto units = playtest::SplitAccessUnits(playtest::ReadFile(es), false);
  ASSERT_EQ(units.size(), size_t{kFrames});
  // Asking for yuv420p makes ffmpeg do the conversion, so this reference has the same layout and
  // size as the stage's output.
  const auto reference = playtest::ReferenceYuv(dir, es, "h264", "yuv420p");
  ASSERT_TRUE(reference.has_value());
  const size_t frameSize = kWidth * kHeight * 3 / 2;
  ASSERT_EQ(reference->size(), frameSize * kFrames);

  CRefFramePool pool;
  pool.Init(4);
  CVideoDecode stage;
  size_t pictures = 0;
  for (const auto& f : Parse(playtest::WrapVideo(units, kWidth, kHeight, 2, 25))) {
    pool.SetPictureSize(f.info.nWidth, f.info.nHeight);
    stage.SetPictureSize(f.info.nWidth, f.info.nHeight);
    RefFrame* ref = pool.GetFreeFrame(nullptr);
    if (!ref) ref = pool.GetFreeFrame(nullptr);
    ASSERT_NE(ref, nullptr);
    DecodeInParam in{ref, f.body.data(), static_cast<int32_t>(f.body.size()), 1, 1, kDecodeSpeedNormal, f.info.nSubType};
    DecodeOutParam out{};
    DecodeExtraInfo extra{};
    ASSERT_GT(stage.DecodeEx(f.info.nEncodeType, &in, &out, &extra), 0) << "frame " << f.info.nSequence;
    if (!out.nIsUseful) continue;
    // Conversion writes into the frame given with the current packet, even when the picture itself
    // came from an earlier one.
    EXPECT_EQ(out.index, ref->index) << "a converted picture lies in its packet's frame";
    const Bytes got = Packed(out);
    ASSERT_EQ(got.size(), frameSize);
    // The counter advances here, before the comparison, which is why the message below subtracts
    // one.
    const auto* want = reference->data() + pictures++ * frameSize;
    int worst = 0;
    // The largest error over all three planes decides: 120 against 122 passes, 120 against 123
    // does not.
    for (size_t i = 0; i < frameSize; ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    EXPECT_LE(worst, 2) << "picture " << pictures - 1;
  }
  EXPECT_GE(pictures, size_t{kFrames - 4});
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertedDecodeTest, ::testing::Values("yuv444p", "yuv422p", "yuv420p10le"),
                         [](const auto& info) { return std::string(info.param); });

// The wrapper's own rules: decoding into the caller's frame, state words that
// follow the decoder's hold, the drain of held-back pictures.
TEST(H264ApiTest, DecodesIntoCallerFramesAndDrainsHeldPictures) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  playtest::TempDir dir;
  // bframes=2 forces reordering, so some pictures are still inside the decoder when the last
  // packet has gone in.
  const auto h264 = playtest::MakeH264(dir, 176, 144, 20, 25, "bframes=2");
  ASSERT_TRUE(h264.has_value());
  const auto units = playtest::SplitAccessUnits(*h264, false);
  ASSERT_EQ(units.size(), 20u);
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before ffmpeg reads it.
  std::ofstream(dir.file("in.h264"), std::ios::binary).write(reinterpret_cast<const char*>(h264->data()), h264->size());
  const auto reference = playtest::ReferenceYuv(dir, dir.file("in.h264"), "h264");
  ASSERT_TRUE(reference.has_value());
  const size_t frameSize = 176 * 144 * 3 / 2;

  // The request of 12 is above the wrapper's limit; the context must report 8.
  int threads = 12;
  H264ApiContext* ctx = h264api_create(&threads);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(h264api_thread_count(ctx), 8);
  CRefFramePool pool;
  // The pool is large enough for the frames the decoder holds, so the loop asks once for each
  // packet and a null is a failure.
  pool.Init(18);
  pool.SetPictureSize(176, 144);
  size_t pictures = 0;
  for (const auto& unit : units) {
    RefFrame* ref = pool.GetFreeFrame(nullptr);
    ASSERT_NE(ref, nullptr);
    DecodeInParam in{ref, unit.bytes.data(), static_cast<int32_t>(unit.bytes.size()), 1, 1, 0, 0};
    DecodeOutParam out{};
    // The result is the number of bytes consumed, and the whole packet must be taken even when no
    // picture comes out.
    ASSERT_EQ(h264api_decode(ctx, &in, &out), static_cast<int>(unit.bytes.size()));
    EXPECT_EQ(*ref->pState, kRefStateHeld) << "a picture started in the frame keeps it held";
    if (out.nIsUseful) ExpectSamePicture(Packed(out), *reference, pictures++, frameSize);
  }
  // If all 20 had come out already, the drain below would have nothing to prove.
  EXPECT_LT(pictures, 20u) << "B-frame reordering holds pictures back";
  EXPECT_GT(h264api_held_count(ctx), 0);
  // A zeroed input, with a null data pointer and no length, asks for a held picture. Each call
  // yields at most one, and the first call without one ends the drain. Numbering continues from
  // the packets, so the order is checked across the change.
  for (;;) {
    DecodeInParam drain{};
    DecodeOutParam out{};
    h264api_decode(ctx, &drain, &out);
    if (!out.nIsUseful) break;
    ExpectSamePicture(Packed(out), *reference, pictures++, frameSize);
  }
  EXPECT_EQ(pictures, 20u);
  // An empty packet with a data pointer makes no decoder call.
  DecodeInParam empty{pool.GetFreeFrame(nullptr), units[0].bytes.data(), 0, 1, 1, 0, 0};
  DecodeOutParam out{};
  // The data pointer is what sets this apart from a drain request, which has none.
  EXPECT_EQ(h264api_decode(ctx, &empty, &out), 0);
  // The pool is declared after the context but outlives it through this explicit close, and the
  // states are read only afterwards: no frame may stay held once its decoder is gone.
  h264api_close(ctx);
  for (int i = 0; i < pool.Count(); ++i) EXPECT_NE(*pool.Frame(i)->pState, kRefStateHeld) << "frame " << i;
}

TEST(H264ApiTest, RefusesPictureLargerThanItsFrame) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  playtest::TempDir dir;
  const auto h264 = playtest::MakeH264(dir, 640, 480, 2, 25);
  ASSERT_TRUE(h264.has_value());
  const auto units = playtest::SplitAccessUnits(*h264, false);
  int threads = 1;
  H264ApiContext* ctx = h264api_create(&threads);
  CRefFramePool pool;
  pool.Init(4);
  pool.SetPictureSize(176, 144);  // the header lies about the size
  RefFrame* ref = pool.GetFreeFrame(nullptr);
  DecodeInParam in{ref, units[0].bytes.data(), static_cast<int32_t>(units[0].bytes.size()), 1, 1, 0, 0};
  DecodeOutParam out{};
  // A 640 x 480 picture has 307200 luma bytes, while the frame was sized for 176 x 144, or 25344.
  // The refusal must be an error with no useful picture, so a caller has nothing to show.
  EXPECT_LT(h264api_decode(ctx, &in, &out), 0);
  EXPECT_EQ(out.nIsUseful, 0);
  h264api_close(ctx);
}

// MPEG-4 Part 2 from the Xvid encoder, decoded by xvidcore: its IDCT is not
// FFmpeg's, so the pictures are compared by their error, not byte for byte.
TEST(Mpeg4DecodeTest, XvidStreamDecodesCloseToFfmpeg) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  constexpr int kWidth = 352, kHeight = 288, kFrames = 20;
  playtest::TempDir dir;
  const std::string es = dir.file("video.m4v");
  // -bf 0 turns B pictures off, so output follows packet order and can be matched to the reference
  // by count alone.
  if (!playtest::Run("ffmpeg -hide_banner -y -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 20 -pix_fmt yuv420p "
                     "-c:v libxvid -bf 0 -g 10 -f m4v " + es)) {
    GTEST_SKIP() << "no Xvid encoder";
  }
  const Bytes data = playtest::ReadFile(es);
  const auto reference = playtest::ReferenceYuv(dir, es, "m4v");
  ASSERT_TRUE(reference.has_value());
  // Frames start at each VOP start code; the headers before the first belong to it.
  std::vector<size_t> vops;
  // The bound leaves one byte after the start code, which is read below to find the picture type.
  for (size_t i = 0; i + 4 < data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) vops.push_back(i);
  }
  ASSERT_EQ(vops.size(), size_t{kFrames});
  std::vector<playtest::AccessUnit> units;
  for (size_t n = 0; n < vops.size(); ++n) {
    // Bytes between two VOPs stay with the earlier one; only the first unit is stretched back, to
    // offset 0.
    const size_t begin = n == 0 ? 0 : vops[n];
    const size_t end = n + 1 < vops.size() ? vops[n + 1] : data.size();
    // The top two bits after the start code are the VOP coding type, and 0 means intra. A byte of
    // 0x10 gives 0 and marks the unit as a key picture; 0x50 gives 1, a predicted one.
    units.push_back({Bytes(data.begin() + begin, data.begin() + end), (data[vops[n] + 4] >> 6) == 0});
  }
  const auto frames = Parse(playtest::WrapVideo(units, kWidth, kHeight, 1, 25));
  ASSERT_EQ(frames.size(), size_t{kFrames});
  CRefFramePool pool;
  pool.Init(4);
  CVideoDecode stage;
  const size_t frameSize = kWidth * kHeight * 3 / 2;
  size_t pictures = 0;
  for (const auto& f : frames) {
    ASSERT_EQ(f.info.nEncodeType, 1);
    pool.SetPictureSize(kWidth, kHeight);
    stage.SetPictureSize(kWidth, kHeight);
    RefFrame* ref = pool.GetFreeFrame(nullptr);
    ASSERT_NE(ref, nullptr);
    DecodeInParam in{ref, f.body.data(), static_cast<int32_t>(f.body.size()), 1, 1, kDecodeSpeedNormal, 0};
    DecodeOutParam out{};
    DecodeExtraInfo extra{};
    ASSERT_GT(stage.DecodeEx(1, &in, &out, &extra), 0);
    if (!out.nIsUseful) continue;
    EXPECT_EQ(out.nWidth[0], kWidth);
    const Bytes got = Packed(out);
    ASSERT_EQ(got.size(), frameSize);
    double squared = 0;
    for (size_t i = 0; i < frameSize; ++i) {
      const double d = static_cast<double>(got[i]) - (*reference)[pictures * frameSize + i];
      squared += d * d;
    }
    // The floor of 1e-9 avoids a division by zero for identical pictures, which then score about
    // 138 dB. The 40 dB limit allows a mean squared error of about 6.5.
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / frameSize, 1e-9));
    EXPECT_GT(psnr, 40.0) << "picture " << pictures;
    ++pictures;
  }
  EXPECT_GE(pictures, size_t{kFrames - 1});
}

// The calls form one sequence on one stage: each expectation depends on the type, size and decoder
// left by the calls before it.
TEST(VideoDecodeStageTest, AdapterFollowsEncodeTypeAndSize) {
  CVideoDecode stage;
  DecodeInParam in{};
  DecodeOutParam out{};
  DecodeExtraInfo extra{};
  // Types without a decoder on this platform: unknown ones and SVAC.
  for (int type : {7, 11, 0, 200}) {
    // An unsupported type must leave no adapter behind, not merely return an error.
    EXPECT_EQ(stage.DecodeEx(type, &in, &out, &extra), -1) << type;
    EXPECT_FALSE(stage.HasDecoder());
  }
  EXPECT_EQ(stage.SetPictureSize(0, 576), -1);
  EXPECT_EQ(stage.SetPictureSize(704, 576), -1) << "a first size with no live decoder answers Reset's -1";
  // The call fails for want of the extra record, yet the adapter for type 2 has been created by
  // then, as the next two checks show.
  EXPECT_EQ(stage.DecodeEx(2, &in, &out, nullptr), -1) << "no extra record";
  EXPECT_TRUE(stage.HasDecoder());
  EXPECT_EQ(stage.CurrentEncodeType(), 2);
  // The size is compared with the one given before any decoder existed; it was remembered although
  // that call answered -1.
  EXPECT_EQ(stage.SetPictureSize(704, 576), 1) << "same size keeps the decoder";
  EXPECT_TRUE(stage.HasDecoder());
  EXPECT_EQ(stage.DecodeEx(4, &in, &out, nullptr), -1);
  EXPECT_EQ(stage.CurrentEncodeType(), 4) << "2 and 4 are different numbers: a new adapter";
  // The answer is 1 both for a kept and for a closed decoder, so only HasDecoder tells the two
  // apart.
  EXPECT_EQ(stage.SetPictureSize(352, 288), 1) << "a new size closes the live decoder";
  EXPECT_FALSE(stage.HasDecoder());
  const uint8_t key[] = {1, 2, 3, 4};
  // A new key answers 1; the same bytes again, or a null key, answer 0.
  EXPECT_EQ(stage.SetDecryptKey(key, 4), 1);
  EXPECT_EQ(stage.SetDecryptKey(key, 4), 0);
  EXPECT_EQ(stage.SetDecryptKey(nullptr, 4), 0);
}

// H.264 announced as type 129 (the H26L road) plays the same pictures as the
// type-2 road, B pictures and their reordering included, each copied out as one
// block: luma, then Cr at width x height, then Cb at width x height x 5 / 4.
TEST(VideoDecodeStageTest, H26LPlaysBitExactWithTheH264Road) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  constexpr int kWidth = 352, kHeight = 288, kFrames = 20;
  playtest::TempDir dir;
  const auto h264 = playtest::MakeH264(dir, kWidth, kHeight, kFrames, 25, "bframes=2:keyint=10");
  ASSERT_TRUE(h264.has_value());
  std::ofstream(dir.file("in.h264"), std::ios::binary).write(reinterpret_cast<const char*>(h264->data()), h264->size());
  const auto reference = playtest::ReferenceYuv(dir, dir.file("in.h264"), "h264");
  ASSERT_TRUE(reference.has_value());
  const auto frames = Parse(playtest::WrapVideo(playtest::SplitAccessUnits(*h264, false), kWidth, kHeight, 2, 25));
  ASSERT_EQ(frames.size(), size_t{kFrames});
  const size_t frameSize = kWidth * kHeight * 3 / 2;
  // Index 0 collects the type-2 pictures and index 1 those of type 129.
  std::vector<Bytes> roads[2];
  const int types[2] = {kVideoH264, kVideoH26L};
  // Each road gets its own pool and stage, so no decoder state or held frame crosses over.
  for (int road = 0; road < 2; ++road) {
    CRefFramePool pool;
    pool.Init(8);
    pool.SetPictureSize(kWidth, kHeight);
    CVideoDecode stage;
    stage.SetPictureSize(kWidth, kHeight);
    for (const auto& f : frames) {
      RefFrame* ref = pool.GetFreeFrame(nullptr);
      if (!ref) ref = pool.GetFreeFrame(nullptr);
      ASSERT_NE(ref, nullptr);
      DecodeInParam in{ref, f.body.data(), static_cast<int32_t>(f.body.size()), 1, 1, kDecodeSpeedNormal, f.info.nSubType};
      DecodeOutParam out{};
      DecodeExtraInfo extra{};
      // The type comes from the table and not from the parsed frame, so identical bytes go down
      // both roads.
      ASSERT_GT(stage.DecodeEx(types[road], &in, &out, &extra), 0) << "frame " << f.info.nSequence;
      if (!out.nIsUseful) continue;
      // For 352 x 288 the block holds Cr at offset 101376 and Cb at 126720, all within the current
      // packet's frame.
      if (types[road] == kVideoH26L) {
        EXPECT_EQ(out.pY, ref->pY);
        EXPECT_EQ(out.pV, ref->pY + kWidth * kHeight);
        EXPECT_EQ(out.pU, ref->pY + kWidth * kHeight * 5 / 4);
        EXPECT_EQ(out.nStride[0], kWidth);
        EXPECT_EQ(out.nStride[1], kWidth / 2);
        EXPECT_EQ(out.index, ref->index);
      }
      // Packed follows the plane pointers and writes Y, U, V, so the swapped chroma order of the
      // copied block does not disturb the comparison.
      roads[road].push_back(Packed(out));
    }
  }
  ASSERT_GE(roads[1].size(), size_t{kFrames - 2}) << "only the reordering delay is held back";
  // The loop below indexes both lists by the length of one, so equal lengths must be settled
  // first.
  ASSERT_EQ(roads[0].size(), roads[1].size());
  for (size_t i = 0; i < roads[1].size(); ++i) {
    // Comparing the roads with each other alone would miss an error common to both; the reference
    // catches it.
    EXPECT_EQ(roads[1][i], roads[0][i]) << "picture " << i;
    ExpectSamePicture(roads[1][i], *reference, i, frameSize);
  }
}

TEST(VideoDecodeStageTest, FailedDecodeResetsAndNamesNoEncodeType) {
  CRefFramePool pool;
  pool.Init(4);
  pool.SetPictureSize(176, 144);
  CVideoDecode stage;
  stage.SetPictureSize(176, 144);
  Bytes garbage(4000, 0x00);
  garbage[2] = 1;
  garbage[3] = 0x65;  // an IDR slice header of nonsense without parameter sets
  // A fixed pattern keeps the test repeatable. As 37 is odd, all 256 byte values occur before it
  // repeats: index 4 gives 148, index 7 gives 3.
  for (size_t i = 4; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37);
  DecodeInParam in{pool.GetFreeFrame(nullptr), garbage.data(), static_cast<int32_t>(garbage.size()), 1, 1, 0, 0};
  DecodeOutParam out{};
  DecodeExtraInfo extra{};
  const int r = stage.DecodeEx(2, &in, &out, &extra);
  // The decoder may reject the packet or swallow it. A rejection must drop the adapter and report
  // type -1; otherwise no picture may come out.
  if (r < 0) {
    EXPECT_EQ(extra.nEncodeType, -1);
    EXPECT_FALSE(stage.HasDecoder());
  } else {
    EXPECT_EQ(out.nIsUseful, 0);
  }
}

// A picture's size comes from the stream's own headers: a JPEG frame header
// stating 16000 x 16000 would have the decoder allocate (and clear) 384 MB for
// one picture before it found that the data does not fill it. The decode
// stage refuses a picture beyond the largest it decodes without allocating
// for it, and decodes the honest pictures that follow.
TEST(VideoDecodeStageTest, APictureLargerThanTheLargestIsRefusedUnallocated) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  playtest::TempDir dir;
  const std::string file = dir.file("picture.jpg");
  ASSERT_TRUE(playtest::Run("ffmpeg -hide_banner -y -f lavfi -i testsrc2=size=176x144 -frames:v 1 -pix_fmt yuvj420p "
                            "-c:v mjpeg -f mjpeg " + file));
  const Bytes honest = playtest::ReadFile(file);
  Bytes huge = honest;
  // Only the stated size changes. The padding added next brings the packet to 256000000 / 256 +
  // 4096 = 1004096 bytes.
  playtest::RestateJpegSize(huge, 16000, 16000);
  // FFmpeg believes a size only from a packet of a sixteenth of a byte per pixel.
  huge.resize(16000 * 16000 / 16 / 16 + 4096, 0);
  ASSERT_NE(huge, honest);
  CRefFramePool pool;
  pool.Init(4);
  pool.SetPictureSize(176, 144);
  CVideoDecode stage;
  stage.SetPictureSize(176, 144);
  // Clearing the output first keeps nIsUseful from an earlier picture from passing for a result of
  // this call.
  auto decode = [&](const Bytes& picture, DecodeOutParam* out) {
    DecodeInParam in{pool.GetFreeFrame(nullptr), picture.data(), static_cast<int32_t>(picture.size()), 1, 1,
                     kDecodeSpeedNormal, 0};
    DecodeExtraInfo extra{};
    *out = DecodeOutParam{};
    return stage.DecodeEx(kVideoMjpeg, &in, out, &extra);
  };
  DecodeOutParam out{};
  ASSERT_GT(decode(honest, &out), 0);  // the decoder is open: what follows is the huge picture alone
  // The peak only rises, so without a reset an earlier high mark could hide what the huge picture
  // allocates.
  if (!playtest::ResetPeakResident()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
  const int64_t before = playtest::PeakResidentBytes();  // what is resident now
  const int refused = decode(huge, &out);
  const int64_t grown = playtest::PeakResidentBytes() - before;
  // An error and an accepted packet without a picture are both good answers.
  EXPECT_FALSE(refused > 0 && out.nIsUseful) << "a 16000 x 16000 picture came out";
  // The limit of 64 MB leaves room for incidental growth but lies far below the 384 MB of such a
  // picture.
  EXPECT_LT(grown, 64 << 20) << "resident memory grew by " << (grown >> 20) << " MB for one picture";
  // The same stage must decode again after the refusal, whether it kept its decoder or opened a
  // new one.
  ASSERT_GT(decode(honest, &out), 0);
  EXPECT_EQ(out.nIsUseful, 1);
  EXPECT_EQ(out.nWidth[0], 176);
}

TEST(VideoDecoderAdapterTest, H264ThreadNumberRules) {
  H264VideoDecoder decoder;
  EXPECT_EQ(decoder.SetThreadNum(0), -1);
  // Too large a number is lowered to 8 and still answers 1, whereas 0 is refused outright.
  EXPECT_EQ(decoder.SetThreadNum(12), 1);
  EXPECT_EQ(decoder.ThreadNum(), 8);
  DecodeOpenParam open{352, 288, 2};
  ASSERT_EQ(decoder.Open(&open), 1);
  EXPECT_EQ(decoder.SetThreadNum(2), -1) << "refused while open";
  EXPECT_EQ(decoder.ThreadNum(), 8);
  EXPECT_EQ(decoder.Close(), 1);
  // Closing twice is reported by -1, not ignored.
  EXPECT_EQ(decoder.Close(), -1);
  std::unique_ptr<IVideoDecode> viaBase = std::make_unique<Mpeg4Decoder>();
  EXPECT_EQ(viaBase->SetDecryptKey(nullptr, 0), -1);
  // Deleted through the interface: its destructor is virtual.
}

}  // namespace
}  // namespace playsdk
