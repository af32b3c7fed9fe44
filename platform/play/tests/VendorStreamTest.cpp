// Header parsers on payloads made by ffmpeg's encoders, and the vendor's
// earlier stream formats (VSPT, old audio, new, HB) written by our own writer
// around ffmpeg's MPEG-4, H.264 and A-law, cut by the stream parser library and
// decoded through a play port.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "kit/media/VideoView.h"
#include "platform/play/stream/ESParsers.h"
#include "platform/play/stream/VendorStreams.h"
#include "platform/play/stream/testing/VendorWriter.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/stream/tests/StreamTestSupport.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"

namespace Daver::StreamParser {
namespace {

using playtest::Bytes;

// Runs one ffmpeg command writing `out` in a shared folder; empty on failure.
Bytes Ffmpeg(const std::string& arguments) {
  // The three statics live as long as the test program, so tests asking for the same command share
  // one result. The lock is held while ffmpeg runs, which keeps two callers from making the same
  // file or changing the map together.
  static playtest::TempDir dir;
  static std::mutex mutex;
  static std::map<std::string, Bytes> made;
  std::lock_guard<std::mutex> lock(mutex);
  // A failed command is remembered too, as empty bytes, so each later test that needs it skips at
  // once instead of running ffmpeg again.
  if (auto it = made.find(arguments); it != made.end()) return it->second;
  // The map grows by one with each new command, so the names run out0, out1 and so on without
  // clashing. They have no extension, so the arguments must name the format with -f.
  const std::string out = dir.file("out" + std::to_string(made.size()));
  Bytes bytes;
  if (playtest::Run("ffmpeg -hide_banner -y " + arguments + " " + out)) bytes = playtest::ReadFile(out);
  made[arguments] = bytes;
  return bytes;
}

// Gives the input half of a command: a generated test picture, cut to the given number of frames.
// The closing space lets callers append their encoder options directly.
std::string Source(const std::string& size, const std::string& rate, int frames) {
  return "-f lavfi -i testsrc2=size=" + size + ":rate=" + rate + " -frames:v " + std::to_string(frames) + " ";
}

// NAL units of an Annex B stream, each with its 00 00 00 01 start code.
std::vector<Bytes> Nals(const Bytes& s) {
  // Holds the offset just past each 00 00 01. Searching for the three-byte form also finds the
  // four-byte one, whose extra leading zero is trimmed from the end of the NAL before it.
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    // With the loop's own step, the added 2 moves the search to the first byte after the start
    // code.
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) starts.push_back(i + 3), i += 2;
  }
  std::vector<Bytes> nals;
  for (size_t k = 0; k < starts.size(); ++k) {
    // A NAL ends where the next 00 00 01 begins, three bytes before the next stored offset, or at
    // the end of the data. Zeros before that point are dropped: a NAL unit's last byte is not
    // zero, so they are padding or part of a longer start code.
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : s.size();
    while (end > starts[k] && s[end - 1] == 0) --end;
    Bytes nal = {0, 0, 0, 1};
    nal.insert(nal.end(), s.begin() + static_cast<std::ptrdiff_t>(starts[k]), s.begin() + static_cast<std::ptrdiff_t>(end));
    nals.push_back(nal);
  }
  return nals;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// GTEST_SKIP returns from the function it stands in, so this works in a test body but not in a
// helper that returns a value. An empty result is how Ffmpeg reports failure.
#define NEED(bytes) \
  if ((bytes).empty()) GTEST_SKIP() << "ffmpeg program or its encoders missing"

// ---------------------------------------------------------------- header parsers

TEST(ESParserTest, H264FrameTypesAndSizeFromX264) {
  // Two frames without B pictures give an IDR picture and then a P picture, the two slice types
  // collected below.
  const Bytes stream = Ffmpeg(Source("360x200", "25", 2) + "-c:v libx264 -preset veryfast -x264-params bframes=0 -f h264");
  NEED(stream);
  const std::vector<Bytes> nals = Nals(stream);
  Bytes sps, pps, idr, p;
  for (const Bytes& n : nals) {
    // Nals puts four start code bytes before each unit, so byte 4 is the NAL header and its low
    // five bits are the type: 0x67 & 0x1F is 7, an SPS.
    const int type = n[4] & 0x1F;
    if (type == 7) sps = n;
    if (type == 8) pps = n;
    if (type == 5) idr = n;
    if (type == 1) p = n;
  }
  ASSERT_FALSE(sps.empty() || pps.empty() || idr.empty() || p.empty());
  struct Row {
    const char* name;
    Bytes data;
    int32_t frameType;
    int32_t subType;
  };
  // The last row shows that the two results are separate: for an IDR slice with no SPS, FrameType
  // gives -1 while ParseHeader still succeeds and reports subtype 1.
  const Row rows[] = {
      {"SPS PPS IDR", Join({sps, pps, idr}), 0, 0},
      {"P only", p, 1, 1},
      {"IDR without SPS", idr, -1, 1},
  };
  for (const Row& r : rows) {
    // A fresh parser for each row keeps the first row's SPS from lending anything to the later
    // ones. Their rate of 25 therefore has to come without any SPS.
    CH264ESParser parser;
    ParsedFrameInfo record{};
    EXPECT_EQ(parser.FrameType(r.data.data(), static_cast<int32_t>(r.data.size())), r.frameType) << r.name;
    EXPECT_TRUE(parser.IsPicture(r.data.data(), static_cast<int32_t>(r.data.size()))) << r.name;
    EXPECT_EQ(parser.ParseHeader(r.data.data(), static_cast<int32_t>(r.data.size()), record), 0) << r.name;
    EXPECT_EQ(record.nSubType, r.subType) << r.name;
    EXPECT_EQ(record.nFrameRate, 25) << r.name;
    if (r.subType == 0) {
      EXPECT_EQ(record.nWidth, 360);
      // H.264 codes whole macroblocks of 16 lines, so 200 lines are stored as 13 rows, or 208, and
      // the SPS crops 8 of them. A parser that ignored the cropping would report 208.
      EXPECT_EQ(record.nHeight, 200) << "cropped from 208";
      EXPECT_EQ(record.nPictureStructure, 3);
    }
  }
  CH264ESParser parser;
  EXPECT_FALSE(parser.IsPicture(sps.data(), static_cast<int32_t>(sps.size())));
  EXPECT_EQ(parser.EncodeType(), 4);
}

TEST(ESParserTest, H265SizeAndSliceTypesFromX265) {
  const Bytes stream = Ffmpeg(Source("360x200", "25", 3) +
                              "-c:v libx265 -x265-params bframes=0:log-level=none -f hevc");
  NEED(stream);
  // The parameter sets with the first picture's slice, then one slice per later picture.
  Bytes first;
  std::vector<Bytes> later;
  bool haveSlice = false;
  for (const Bytes& n : Nals(stream)) {
    // An H.265 NAL header is two bytes, with the type in the six bits below the top bit of the
    // first: 0x42 >> 1 is 33, an SPS.
    const int type = (n[4] >> 1) & 0x3F;
    // Types 32 to 34 are the VPS, SPS and PPS. Slices have types up to 21, so SEI units, which are
    // numbered higher, fall through all the branches and are left out.
    if (type >= 32 && type <= 34) {
      first.insert(first.end(), n.begin(), n.end());
    } else if (type <= 21 && !haveSlice) {
      first.insert(first.end(), n.begin(), n.end());
      haveSlice = true;
    } else if (type <= 21) {
      later.push_back(n);
    }
  }
  ASSERT_TRUE(haveSlice);
  ASSERT_GE(later.size(), 2u);
  const std::vector<Bytes> units = {first, later[0]};
  CH265ESParser parser;
  ParsedFrameInfo key{};
  EXPECT_EQ(parser.ParseHeader(units[0].data(), static_cast<int32_t>(units[0].size()), key), 0);
  EXPECT_EQ(key.nWidth, 360);
  EXPECT_EQ(key.nHeight, 200) << "cropped by the conformance window";
  EXPECT_EQ(key.nSubType, 0);
  EXPECT_EQ(key.nFrameRate, 25);
  // FrameType and, below, IsPicture are called with no data at all and still have to answer, so
  // for this parser neither may depend on its arguments.
  EXPECT_EQ(parser.FrameType(nullptr, 0), 0);
  // The second unit holds a slice and no parameter sets, and this record starts zeroed, so a width
  // of 360 can come only from what the parser kept from the first call. Both calls must use the
  // same parser.
  ParsedFrameInfo next{};
  EXPECT_EQ(parser.ParseHeader(units[1].data(), static_cast<int32_t>(units[1].size()), next), 0);
  EXPECT_EQ(next.nSubType, 1);
  EXPECT_EQ(next.nWidth, 360) << "the last size seen";
  EXPECT_TRUE(parser.IsPicture(nullptr, 0));
}

TEST(ESParserTest, Mpeg2SequenceAndPictureTypes) {
  const Bytes stream = Ffmpeg(Source("352x288", "25", 2) + "-c:v mpeg2video -g 12 -bf 0 -f mpeg2video");
  NEED(stream);
  // The second picture start code begins the P picture.
  size_t second = 0;
  // Looks for 00 00 01 00 and notes where the second one starts. With fewer than two pictures the
  // offset stays 0, which the assertion below catches.
  for (size_t i = 0, seen = 0; i + 4 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0 && ++seen == 2) second = i;
  }
  ASSERT_GT(second, 0u);
  const Bytes first(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(second));
  const Bytes pPicture(stream.begin() + static_cast<std::ptrdiff_t>(second), stream.end());
  CMPEG2ESParser parser;
  ParsedFrameInfo record{};
  EXPECT_EQ(parser.ParseHeader(first.data(), static_cast<int32_t>(first.size()), record), 0);
  EXPECT_EQ(record.nWidth, 352);
  EXPECT_EQ(record.nHeight, 288);
  EXPECT_EQ(record.nFrameRate, 25);
  EXPECT_EQ(record.nSubType, 0);
  EXPECT_EQ(record.nPictureStructure, 3);
  EXPECT_EQ(parser.FrameType(first.data(), static_cast<int32_t>(first.size())), 0);
  EXPECT_EQ(parser.FrameType(pPicture.data(), static_cast<int32_t>(pPicture.size())), 1);
  EXPECT_TRUE(parser.IsPicture(pPicture.data(), static_cast<int32_t>(pPicture.size())));
  // Aspect ratio 0 in the sequence header: -2 and nothing set.
  Bytes badAspect = first;
  // After the four start code bytes, width and height take 12 bits each and fill bytes 4 to 6.
  // Byte 7 then has the aspect ratio in its high half and the frame rate code in its low half, so
  // the mask clears the ratio and leaves the rate.
  badAspect[7] &= 0x0F;
  ParsedFrameInfo untouched{};
  EXPECT_EQ(parser.ParseHeader(badAspect.data(), static_cast<int32_t>(badAspect.size()), untouched), -2);
  EXPECT_EQ(untouched.nWidth, 0);
  // A picture start code without its coding extension.
  const Bytes bare = {0, 0, 1, 0, 0x00, 0x0F, 0xFF, 0xF8, 0, 0, 1, 1};
  EXPECT_EQ(parser.FrameType(bare.data(), static_cast<int32_t>(bare.size())), 256);
}

// Bits written most significant first, for headers built from their layouts.
class BitWriter {
 public:
  // Appends the low `bits` bits of the value, at most 32, with no alignment between calls. Put(0,
  // 1) followed by Put(1, 8) gives 0x00 0x80, because the final 1 is the ninth bit written.
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      // A zeroed byte is added only when the last one is full, so an unfinished last byte is
      // already padded with zero bits when bytes() copies it out.
      if (used_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - used_ % 8));
      ++used_;
    }
  }
  // Writes an unsigned Exp-Golomb code: value + 1 in binary, preceded by one zero fewer than it
  // has digits. For 119, v is 120, or 1111000, so six zeros and those seven bits are written.
  // Value 0 becomes a single 1.
  void Ue(uint32_t value) {
    const uint32_t v = value + 1;
    int bits = 0;
    while ((v >> bits) > 1) ++bits;
    Put(0, bits);
    Put(v, bits + 1);
  }
  Bytes bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  int used_ = 0;
};

// A video object layer with a fixed VOP rate, as the layout gives it.
Bytes MpegVol(uint32_t resolution, uint32_t increment, int width, int height) {
  BitWriter w;
  w.Put(0x00000120, 32);
  w.Put(0, 1);
  w.Put(1, 8);  // object type
  w.Put(0, 1);  // no layer version
  w.Put(1, 4);  // aspect ratio
  w.Put(0, 1);  // no control parameters
  w.Put(0, 2);  // rectangular
  // This and the other single 1 bits around the resolution, width and height are the marker bits
  // of the MPEG-4 layout. Leaving one out would shift every field after it.
  w.Put(1, 1);
  w.Put(resolution, 16);
  w.Put(1, 1);
  w.Put(1, 1);  // fixed rate
  // The increment field is as wide as the largest value below the resolution needs, and at least
  // one bit. For 25 that value is 24, which takes 5 bits; for 30000 it is 29999, which takes 15. A
  // wrong width would shift the picture size after it.
  int bits = 1;
  while ((1u << bits) <= resolution - 1) ++bits;
  w.Put(increment, bits);
  w.Put(1, 1);
  w.Put(static_cast<uint32_t>(width), 13);
  w.Put(1, 1);
  w.Put(static_cast<uint32_t>(height), 13);
  w.Put(1, 1);
  w.Put(0, 7);
  return w.bytes();
}

TEST(ESParserTest, Mpeg4VolRatesAndSizes) {
  const Bytes stream = Ffmpeg(Source("352x288", "25", 2) + "-c:v mpeg4 -bf 0 -f m4v");
  NEED(stream);
  CMPEG4ESParser parser;
  ParsedFrameInfo fromFfmpeg{};
  EXPECT_EQ(parser.ParseHeader(stream.data(), static_cast<int32_t>(stream.size()), fromFfmpeg), 0);
  EXPECT_EQ(fromFfmpeg.nWidth, 352);
  EXPECT_EQ(fromFfmpeg.nHeight, 288);
  EXPECT_EQ(fromFfmpeg.nFrameRate, 25) << "ffmpeg's VOL has no fixed rate: 25";
  EXPECT_EQ(parser.FrameType(stream.data(), static_cast<int32_t>(stream.size())), 0);
  struct Row {
    uint32_t resolution, increment;
    int32_t rate;
  };
  // The rate is resolution divided by increment, cut to a whole number: 30000 / 1001 is 29.97 and
  // gives 29. An increment of 0 must give 0 rather than a division by zero. One parser serves all
  // rows, so a rate kept from an earlier VOL would show as a mismatch.
  for (const Row r : {Row{25, 1, 25}, Row{30000, 1001, 29}, Row{25, 0, 0}}) {
    const Bytes vol = MpegVol(r.resolution, r.increment, 640, 480);
    ParsedFrameInfo record{};
    EXPECT_EQ(parser.ParseHeader(vol.data(), static_cast<int32_t>(vol.size()), record), 0);
    EXPECT_EQ(record.nFrameRate, r.rate) << r.resolution << "/" << r.increment;
    EXPECT_EQ(record.nWidth, 640);
    EXPECT_EQ(record.nHeight, 480);
  }
  const Bytes vop = {0, 0, 1, 0xB6, 0x80, 0, 0, 1, 0xB6, 0x00};
  EXPECT_EQ(parser.FrameType(vop.data(), static_cast<int32_t>(vop.size())), 2);
  const Bytes none = {1, 2, 3};
  EXPECT_EQ(parser.FrameType(none.data(), 3), -1);
}

TEST(ESParserTest, SorensonSizeCodeFromFfmpegsFlv1) {
  const Bytes stream = Ffmpeg(Source("128x96", "25", 1) + "-c:v flv -f rawvideo");
  NEED(stream);
  CFLV1ESParser parser;
  ParsedFrameInfo record{};
  EXPECT_TRUE(parser.IsPicture(stream.data(), static_cast<int32_t>(stream.size())));
  // The return value is -1 even though the size, type and rate are filled in, so for this parser
  // the record has to be checked apart from the result.
  EXPECT_EQ(parser.ParseHeader(stream.data(), static_cast<int32_t>(stream.size()), record), -1);
  EXPECT_EQ(record.nWidth, 128);
  EXPECT_EQ(record.nHeight, 96);
  EXPECT_EQ(record.nSubType, 0);
  EXPECT_EQ(parser.FrameType(nullptr, 0), 0);
  EXPECT_EQ(record.nFrameRate, 25);
}

TEST(ESParserTest, SvacSizeFromItsSequenceParameterSet) {
  struct Row {
    uint32_t widthMbs, heightMbs;
    int32_t width, height;
  };
  // Sizes are coded in macroblocks of 16: 68 rows are 1088 lines but must be reported as 1080, and
  // 46 rows are 736 but must be reported as 720. The last row, 36 x 16 = 576, has to come through
  // unchanged.
  for (const Row r : {Row{120, 68, 1920, 1080}, Row{80, 46, 1280, 720}, Row{44, 36, 704, 576}}) {
    BitWriter w;
    w.Put(0x000001, 24);
    // The type sits two bits up in this header byte, so type 7 is written as 0x1C. The type 2 unit
    // appended below is built in the same way.
    w.Put(7 << 2, 8);  // NAL type 7, one header byte
    w.Put(0x42, 8);
    w.Put(0x10, 8);
    w.Ue(0);
    w.Put(1, 2);
    // The layout stores each dimension less one, so 120 macroblocks are written as 119.
    w.Ue(r.widthMbs - 1);
    w.Ue(r.heightMbs - 1);
    w.Put(0xFF, 8);
    Bytes data = w.bytes();
    data.insert(data.end(), {0, 0, 1, 2 << 2, 0x55, 0x55, 0x55});
    CSvacESParser parser;
    ParsedFrameInfo record{};
    EXPECT_EQ(parser.ParseHeader(data.data(), static_cast<int32_t>(data.size()), record), 0);
    EXPECT_EQ(record.nWidth, r.width);
    EXPECT_EQ(record.nHeight, r.height);
    EXPECT_EQ(record.nSubType, 0);
    // ParseHeader reports subtype 0 for these same bytes. The two methods differ here because the
    // picture's unit stands behind the SPS.
    EXPECT_EQ(parser.FrameType(data.data(), static_cast<int32_t>(data.size())), 1) << "first NAL is the SPS";
  }
}

TEST(ESParserTest, TruncatedHeadersNeverReadPastTheData) {
  const Bytes m2 = Ffmpeg(Source("352x288", "25", 1) + "-c:v mpeg2video -f mpeg2video");
  const Bytes m4 = Ffmpeg(Source("352x288", "25", 1) + "-c:v mpeg4 -f m4v");
  NEED(m2);
  NEED(m4);
  CMPEG2ESParser mpeg2;
  CMPEG4ESParser mpeg4;
  CH264ESParser h264;
  CFLV1ESParser flv;
  CSvacESParser svac;
  for (int32_t n = 0; n < 40; ++n) {
    // Each cut is a fresh heap copy so that a read past it shows under ASan.
    std::unique_ptr<uint8_t[]> a(new uint8_t[static_cast<size_t>(std::max(n, 1))]);
    std::memcpy(a.get(), m2.data(), static_cast<size_t>(n));
    ParsedFrameInfo r{};
    // Only MPEG-2 has its result checked: none of these cuts, up to 39 bytes, may pass as a whole
    // header. The calls below are made just to see that they stay inside the buffer.
    EXPECT_LT(mpeg2.ParseHeader(a.get(), n, r), 0);
    std::memcpy(a.get(), m4.data(), static_cast<size_t>(n));
    mpeg4.ParseHeader(a.get(), n, r);
    // From here on the buffer holds the start of the MPEG-4 stream, so these three parsers are
    // given data that is not in their own format.
    h264.ParseHeader(a.get(), n, r);
    flv.ParseHeader(a.get(), n, r);
    svac.ParseHeader(a.get(), n, r);
  }
}

// ---------------------------------------------------------------- vendor streams

const Bytes& AlawSecond() {
  // One second at 8000 samples, one byte each, is 8000 bytes, or 25 blocks of 320. Tests here take
  // at most the first 20. The static keeps the returned reference valid for the whole run.
  static const Bytes alaw = Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 -ac 1 -c:a pcm_alaw -f alaw");
  return alaw;
}

// Copies the frames of one type in the order they came out, so indexes into the result count
// frames of that type alone.
std::vector<CollectedFrame> OfType(const std::vector<CollectedFrame>& frames, int32_t type) {
  std::vector<CollectedFrame> out;
  for (const auto& f : frames) {
    if (f.info.nType == type) out.push_back(f);
  }
  return out;
}

TEST(VendorStreamTest, OldAudioStreamIsFoundAfterSixStartCodes) {
  const Bytes& alaw = AlawSecond();
  NEED(alaw);
  Bytes stream;
  // Twenty blocks of 320 use 6400 of the 8000 bytes, so the spans below stay inside the audio.
  const int frames = 20;
  for (int i = 0; i < frames; ++i) {
    const Bytes f = OldAudioFrame(30, 2, std::span<const uint8_t>(alaw.data() + i * 320, 320));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  const auto out = FeedInPieces(stream, RandomPieces(stream.size(), 7, 700));
  ASSERT_EQ(out.size(), static_cast<size_t>(frames - 1)) << Describe(out) << "the last waits for the next start";
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].info.nType, FRAME_TYPE_AUDIO);
    EXPECT_EQ(out[i].info.nSampleRate, 8000);
    EXPECT_EQ(out[i].info.nStreamType, 4);
    // Audio frames are numbered from 1 in the order delivered.
    EXPECT_EQ(out[i].info.nSequence, static_cast<int32_t>(i + 1));
    EXPECT_EQ(out[i].info.nCheckResult, 0);
    EXPECT_EQ(out[i].body, Bytes(alaw.begin() + static_cast<std::ptrdiff_t>(i * 320),
                                 alaw.begin() + static_cast<std::ptrdiff_t>(i * 320 + 320)));
  }
  // The 16-byte header form is told apart by what follows each frame.
  Bytes longForm;
  for (int i = 0; i < frames; ++i) {
    const Bytes f = OldAudioFrame(14, 2, std::span<const uint8_t>(alaw.data() + i * 320, 320), true);
    longForm.insert(longForm.end(), f.begin(), f.end());
  }
  const auto longOut = FeedWhole(longForm);
  ASSERT_EQ(longOut.size(), static_cast<size_t>(frames - 1));
  EXPECT_EQ(longOut[0].info.nStreamType, 5);
  // The length covers the header too: 16 bytes and 320 of audio.
  EXPECT_EQ(longOut[0].info.nFrameLength, 336);
}

TEST(VendorStreamTest, OldAudioFramesFollowedByGarbageAreDamagedAndTheWalkGoesOn) {
  const Bytes& alaw = AlawSecond();
  NEED(alaw);
  Bytes stream;
  for (int i = 0; i < 20; ++i) {
    const Bytes f = OldAudioFrame(30, 2, std::span<const uint8_t>(alaw.data() + i * 320, 320));
    stream.insert(stream.end(), f.begin(), f.end());
    // These five bytes stand where the next frame should start, so no frame is followed directly
    // by another one.
    stream.insert(stream.end(), {0x11, 0x22, 0x33, 0x44, 0x55});
  }
  const auto out = FeedWhole(stream);
  ASSERT_GE(out.size(), 19u) << Describe(out);
  for (const auto& f : out) {
    EXPECT_EQ(f.info.nCheckResult, FRAME_CHECK_DAMAGED) << Describe(f);
    // A damaged frame is reported as 4 bytes long, not as its header and 320 bytes of audio.
    EXPECT_EQ(f.info.nFrameLength, 4);
  }
}

const Bytes& Mpeg4Clip() {
  static const Bytes clip = Ffmpeg(Source("352x288", "25", 12) + "-c:v mpeg4 -g 4 -bf 0 -q:v 5 -f m4v");
  return clip;
}

TEST(VendorStreamTest, OldStreamHandsOverAtAVopStartCode) {
  const Bytes& alaw = AlawSecond();
  const Bytes& m4 = Mpeg4Clip();
  NEED(alaw);
  NEED(m4);
  Bytes first, second;
  for (int i = 0; i < 14; ++i) {
    const Bytes f = OldAudioFrame(30, 2, std::span<const uint8_t>(alaw.data() + i * 320, 320));
    first.insert(first.end(), f.begin(), f.end());
  }
  for (int i = 14; i < 17; ++i) {
    const Bytes f = OldAudioFrame(30, 2, std::span<const uint8_t>(alaw.data() + i * 320, 320));
    second.insert(second.end(), f.begin(), f.end());
  }
  // A bare VOP start code with no vendor header around it, placed between the old audio and the
  // first VSPT frame.
  second.insert(second.end(), {0, 0, 1, 0xB6});
  const auto frames = SplitMpeg4Frames(m4);
  for (const Bytes& f : frames) {
    const Bytes v = VsptFrame(f);
    second.insert(second.end(), v.begin(), v.end());
  }
  // A short closing frame gives the clip's last picture a start code after it. It has nothing
  // behind it and so is not among the video frames counted below.
  const Bytes end = VsptFrame(Bytes{0, 0, 1, 0xB6, 0x40});
  second.insert(second.end(), end.begin(), end.end());
  Bytes all = first;
  all.insert(all.end(), second.begin(), second.end());
  // Two inputs cut exactly at this point put the hand-over in the second one, while the 14th audio
  // frame is still waiting from the first.
  const auto out = FeedInPieces(all, {first.size(), second.size()});
  size_t oldForm = 0, vsptAudio = 0, video = 0;
  for (const auto& f : out) {
    // The stream type tells which form a frame was delivered in. The audio counts must add up to
    // what was fed: 13 old and 4 VSPT make 17, the 14 frames of the first input and 3 of the
    // second.
    if (f.info.nStreamType == 4) ++oldForm;
    if (f.info.nStreamType == 6) ++vsptAudio;
    if (f.info.nStreamType == 3) ++video;
  }
  // The last frame of the first input waits for the start code after it.
  EXPECT_EQ(oldForm, 13u) << "frames pending at the hand-over are not delivered by the old parser";
  EXPECT_EQ(vsptAudio, 4u) << "the VSPT parser delivers them again";
  EXPECT_EQ(video, frames.size());
}

TEST(VendorStreamTest, VsptVideoAndAudio) {
  const Bytes& alaw = AlawSecond();
  const Bytes& m4 = Mpeg4Clip();
  NEED(alaw);
  NEED(m4);
  const auto pictures = SplitMpeg4Frames(m4);
  Bytes stream;
  // A P picture before any I picture.
  const Bytes lead = VsptFrame(pictures[1]);
  stream.insert(stream.end(), lead.begin(), lead.end());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Bytes v = VsptFrame(pictures[i]);
    // One audio block goes between pictures, so the parser has to switch between the two kinds all
    // the way through, and each kind is expected to keep its own numbering.
    const Bytes a = OldAudioFrame(14, 2, std::span<const uint8_t>(alaw.data() + i * 320, 320));
    stream.insert(stream.end(), v.begin(), v.end());
    stream.insert(stream.end(), a.begin(), a.end());
  }
  const Bytes garbage = VsptFrame(pictures[1], -100);  // a negative length
  stream.insert(stream.end(), garbage.begin(), garbage.end());
  // Gives the frame with the negative length something valid after it, so that it can be judged
  // and the walk can go on.
  const Bytes tail = VsptFrame(Bytes{0, 0, 1, 0xB6, 0x40});
  stream.insert(stream.end(), tail.begin(), tail.end());
  const auto out = FeedInPieces(stream, RandomPieces(stream.size(), 3, 3000));
  const auto video = OfType(out, FRAME_TYPE_VIDEO);
  const auto audio = OfType(out, FRAME_TYPE_AUDIO);
  ASSERT_GE(video.size(), pictures.size() + 1) << Describe(out);
  EXPECT_EQ(video[0].info.nSubType, 1);
  EXPECT_EQ(video[0].info.nWidth, 0) << "taken from the empty remembered record";
  EXPECT_EQ(video[0].info.nFrameRate, 0);
  EXPECT_EQ(video[0].info.nScanMode, 0);
  EXPECT_EQ(video[0].info.nEncodeType, 0);
  EXPECT_EQ(video[1].info.nSubType, 0);
  EXPECT_EQ(video[1].info.nWidth, 352);
  EXPECT_EQ(video[1].info.nHeight, 288);
  EXPECT_EQ(video[1].info.nEncodeType, 1);
  EXPECT_EQ(video[1].info.nScanMode, 2);
  EXPECT_EQ(video[2].info.nWidth, 352) << "P pictures take the I picture's size";
  // The leading P picture is video[0] and took number 1, so clip picture i is found at index i + 1
  // with number i + 2.
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(video[i + 1].body, pictures[i]) << i;
    EXPECT_EQ(video[i + 1].info.nSequence, static_cast<int32_t>(i + 2));
  }
  ASSERT_EQ(audio.size(), pictures.size());
  EXPECT_EQ(audio[0].info.nStreamType, 6);
  EXPECT_EQ(audio[0].info.nSequence, 1);
  EXPECT_EQ(video[pictures.size() + 1].info.nCheckResult, FRAME_CHECK_DAMAGED) << "negative length refused";
}

TEST(VendorStreamTest, NewStreamKeyFramesDatesScanAndSequences) {
  const Bytes h264 = Ffmpeg(Source("352x288", "25", 1) + "-c:v libx264 -preset veryfast -f h264");
  NEED(h264);
  using playtest::Bytes;
  struct Row {
    int year;
    int width, height;
    uint8_t scanCode;
    int32_t reportedYear, scan;
  };
  // A year of 2051 or 2025 is expected back as 2009, while 2019 is kept. Scan code 0 is reported
  // by height, 0 for 576 lines and 2 for 480, and a code of 3 is passed on as it is.
  const Row rows[] = {
      {2051, 352, 576, 0, 2009, 0}, {2025, 640, 480, 0, 2009, 2}, {2019, 704, 576, 0, 2019, 0},
      {2019, 640, 480, 3, 2019, 3},
  };
  Bytes stream;
  // A frame with the 8-byte header before any key frame.
  const Bytes early = NewOtherFrame(0xFA, Bytes{0, 0, 0, 1, 0x41, 0x9A, 0x00, 0x10});
  stream.insert(stream.end(), early.begin(), early.end());
  for (const Row& r : rows) {
    NewKeyFields k;
    k.code = 0xFB;  // read without the H.264 parser: the payload starts with a start code
    k.width = r.width;
    k.height = r.height;
    k.scanCode = r.scanCode;
    // The H.264 payload was made at 25 pictures a second and 352x288, so a rate of 12 and the
    // sizes in the rows can come only from the vendor header.
    k.frameRate = 12;
    k.packedDate = PackVsavTime(r.year, 6, 7, 8, 9, 10);
    const Bytes f = NewKeyFrame(k, h264);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  const Bytes after = NewOtherFrame(0xFA, Bytes{0, 0, 0, 1, 0x41, 0x9A});
  stream.insert(stream.end(), after.begin(), after.end());
  NewKeyFields zero;
  zero.height = 0;
  const Bytes noHeight = NewKeyFrame(zero, h264);
  stream.insert(stream.end(), noHeight.begin(), noHeight.end());
  // A frame that is neither video nor audio, to show that it comes out under its own type and with
  // its own count, starting at 1.
  const Bytes data = NewDataFrame(5, 16, Bytes(40, 0x66));
  stream.insert(stream.end(), data.begin(), data.end());
  const Bytes tail = NewOtherFrame(0xFA, Bytes{0, 0, 0, 1});
  stream.insert(stream.end(), tail.begin(), tail.end());
  stream.insert(stream.end(), 4096, 0xFF);
  const auto out = FeedWhole(stream);
  const auto video = OfType(out, FRAME_TYPE_VIDEO);
  // The six are the early frame, the four rows and `after`. Neither the key frame of height 0 nor
  // the tail behind it is among them.
  ASSERT_EQ(video.size(), 6u) << Describe(out) << "frames of height 0 are never delivered";
  EXPECT_EQ(video[0].info.nWidth, 0);
  EXPECT_EQ(video[0].info.nSequence, 0) << "no sequence without a size";
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& f = video[i + 1].info;
    EXPECT_EQ(f.nYear, rows[i].reportedYear) << i;
    EXPECT_EQ(f.nScanMode, rows[i].scan) << i;
    EXPECT_EQ(f.nWidth, rows[i].width);
    EXPECT_EQ(f.nHeight, rows[i].height);
    EXPECT_EQ(f.nFrameRate, 12);
    EXPECT_EQ(f.nEncodeType, 1);
    EXPECT_EQ(f.nSequence, static_cast<int32_t>(i + 1)) << "the dropped frame takes no number";
    EXPECT_EQ(video[i + 1].body, h264);
  }
  EXPECT_EQ(video[5].info.nSequence, 5);
  EXPECT_EQ(video[5].info.nSubType, 1);
  EXPECT_EQ(video[5].info.nWidth, 640) << "from the last key frame";
  const auto side = OfType(out, FRAME_TYPE_DATA);
  ASSERT_EQ(side.size(), 1u);
  EXPECT_EQ(side[0].body, Bytes(40, 0x66));
  EXPECT_EQ(side[0].info.nSequence, 1);
}

// The last header byte of key and other frames is handed on as 0, whether the
// frame sits in the caller's input (which stays untouched) or in carried bytes.
TEST(VendorStreamTest, NewStreamHandsOnTheLastHeaderByteAsZero) {
  NewKeyFields k;
  k.code = 0xFB;
  Bytes key = NewKeyFrame(k, Bytes{0, 0, 0, 1, 0x65, 0x11, 0x22});
  Bytes other = NewOtherFrame(0xFA, Bytes{0, 0, 0, 1, 0x41, 0x9A});
  // Values other than 0 go into the last byte of each header, index 15 of the 16-byte key header
  // and index 7 of the 8-byte one. Otherwise a parser that changed nothing would pass as well.
  key[15] = 0x77;
  other[7] = 0x55;
  Bytes stream = Join({key, other, other, Bytes(4096, 0xFF)});
  const Bytes before = stream;
  const int32_t handle = StreamParser_Create(1048576);
  // The library is called directly here so that `stream` itself is the buffer the parser sees,
  // which the comparison with `before` depends on.
  ASSERT_EQ(StreamParser_InputData(handle, stream.data(), static_cast<int32_t>(stream.size())), SP_OK);
  std::vector<CollectedFrame> whole;
  // Frames are collected before the handle is destroyed.
  DrainFrames(handle, whole);
  StreamParser_Destroy(handle);
  EXPECT_EQ(stream, before) << "the caller's input is never written";
  for (const auto& out : {whole, FeedInPieces(stream, RandomPieces(stream.size(), 3, 7))}) {
    const auto video = OfType(out, FRAME_TYPE_VIDEO);
    ASSERT_EQ(video.size(), 3u) << Describe(out);
    Bytes expectKey = key, expectOther = other;
    expectKey[15] = 0;
    expectOther[7] = 0;
    EXPECT_EQ(video[0].frame, expectKey);
    EXPECT_EQ(video[1].frame, expectOther);
    EXPECT_EQ(video[2].frame, expectOther);
    EXPECT_EQ(video[0].body, Bytes({0, 0, 0, 1, 0x65, 0x11, 0x22}));
  }
}

// A key frame stating more bytes than the window can hold is damaged and cut at
// the next start code, which may arrive many inputs later. Wherever that start
// code falls against the inputs' edges (and the places looked at before), the
// frame is cut exactly there.
TEST(VendorStreamTest, AnOversizedKeyFrameIsCutAtTheNextStartCodeWhereverItFalls) {
  NewKeyFields k;
  k.code = 0xFB;
  Bytes payload = {0, 0, 0, 1, 0x65};
  // The filler has no zero bytes, so no start code can arise in it, and after the payload's first
  // bytes the next one is that of the following frame.
  payload.resize(100000, 0x5A);  // states 100,000 bytes; far more than the window holds
  const Bytes key = NewKeyFrame(k, payload);
  const Bytes lead = NewOtherFrame(0xFA, Bytes{0, 0, 0, 1, 0x41, 0x9A, 0x00, 0x10});
  const Bytes next = NewOtherFrame(0xFA, Bytes{0, 0, 0, 1, 0x41, 0x9B});
  Bytes nextAsHandedOn = next;
  nextAsHandedOn[7] = 0;
  // Each step moves the next start code by one byte against inputs of 1400. The 3200 steps are
  // more than two full inputs, so every position within an input is covered at least twice.
  for (size_t cut = 1200; cut < 4400; ++cut) {
    Bytes stream = lead;
    stream.insert(stream.end(), lead.begin(), lead.end());
    // Only the first `cut` bytes of the key frame go in, while its header still states the full
    // payload.
    stream.insert(stream.end(), key.begin(), key.begin() + static_cast<std::ptrdiff_t>(cut));
    stream.insert(stream.end(), next.begin(), next.end());
    stream.insert(stream.end(), 4096, 0xFF);
    const auto out = FeedInPieces(stream, std::vector<size_t>(stream.size() / 1400 + 1, 1400));
    // The four are the two leading frames, the damaged key frame and the one after it.
    ASSERT_EQ(out.size(), 4u) << "cut " << cut << "\n" << Describe(out);
    const auto& damaged = out[2];
    EXPECT_EQ(damaged.info.nCheckResult, 2) << "cut " << cut;
    ASSERT_EQ(damaged.frame.size(), cut) << "cut " << cut;
    EXPECT_EQ(out[3].frame, nextAsHandedOn) << "cut " << cut;
  }
}

TEST(VendorStreamTest, HbPacketLossResumesAtTheNextIFrame) {
  const Bytes& m4 = Mpeg4Clip();
  NEED(m4);
  HbPacketFields fields;
  fields.sequence = 7;
  fields.utcSeconds = 1700000000;
  const auto packets = HbPackets(fields, m4);
  ASSERT_GT(packets.size(), 8u);
  Bytes stream;
  for (size_t i = 0; i < packets.size(); ++i) {
    // The packets are numbered 7, 8, 9, so index 2 is number 9. Leaving it out makes a gap while
    // more than six packets still follow.
    if (i == 2) continue;  // sequence 9 is lost
    stream.insert(stream.end(), packets[i].begin(), packets[i].end());
  }
  // A packet has to be followed by another packet's start code to count as whole, as the garbage
  // case at the end of this test shows. This gives the last one its follower.
  stream.insert(stream.end(), {0, 0, 1, 0xF2});
  const auto out = FeedInPieces(stream, RandomPieces(stream.size(), 11, 2000));
  const auto video = OfType(out, FRAME_TYPE_VIDEO);
  const auto all = SplitMpeg4Frames(m4);
  ASSERT_FALSE(video.empty());
  // Before the loss, frames pass in order from the stream's start.
  size_t k = 0;
  while (k < video.size() && video[k].frame == all[k]) ++k;
  // Here k is the first delivered frame that differs from the clip's own order. If none differed,
  // nothing would have been dropped at the gap.
  ASSERT_LT(k, video.size()) << "frames after the loss must come from later in the stream";
  EXPECT_EQ(video[k].info.nSubType, 0) << "the first frame after the loss is an I frame";
  // Finds where in the clip the resumed frame belongs. From there on, the delivered frames must
  // match the clip one by one, with no second gap.
  size_t at = 0;
  while (at < all.size() && all[at] != video[k].frame) ++at;
  ASSERT_LT(at, all.size()) << "resumed frame is one of the stream's frames";
  for (size_t j = k; j < video.size(); ++j) EXPECT_EQ(video[j].frame, all[at + j - k]) << j;
  for (const auto& f : video) {
    EXPECT_EQ(f.info.nStreamType, 5);
    EXPECT_EQ(f.info.nFrameRate, 25);
  }
  // Packets followed by garbage are damaged and not handed on.
  Bytes damaged = packets[0];
  damaged.insert(damaged.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  damaged.insert(damaged.end(), 5000, 0xEE);
  EXPECT_TRUE(OfType(FeedWhole(damaged), FRAME_TYPE_VIDEO).empty());
}

// A VOP start code whose last byte ends one packet is read once: the next
// packet's look goes on after it, so no empty frame comes out.
TEST(VendorStreamTest, HbVopStartCodeEndingAPacketIsReadOnce) {
  const Bytes& m4 = Mpeg4Clip();
  NEED(m4);
  Bytes es = m4;
  std::vector<size_t> vops;
  for (size_t i = 0; i + 3 < es.size(); ++i) {
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0xB6) vops.push_back(i);
  }
  ASSERT_GE(vops.size(), 3u);
  // Zero stuffing before the second VOP puts its 0xB6 at the end of a payload.
  const size_t pad = (kHbPayloadLength - 4 - vops[1] % kHbPayloadLength + kHbPayloadLength) % kHbPayloadLength;
  // The zeros go into the copy: `m4` is shared by all tests that use the clip.
  es.insert(es.begin() + static_cast<std::ptrdiff_t>(vops[1]), pad, 0);
  ASSERT_EQ((vops[1] + pad + 4) % kHbPayloadLength, 0u);
  HbPacketFields fields;
  fields.sequence = 1;
  Bytes stream = Join(HbPackets(fields, es));
  stream.insert(stream.end(), {0, 0, 1, 0xF2});
  const auto video = OfType(FeedWhole(stream), FRAME_TYPE_VIDEO);
  // The expected frames are split from the stuffed stream, not from the clip, because the added
  // zeros are part of what the packets carry.
  const auto frames = SplitMpeg4Frames(es);
  ASSERT_GE(video.size() + 1, frames.size()) << "all but the unfinished last frame";
  for (size_t j = 0; j < video.size(); ++j) ASSERT_EQ(video[j].frame, frames[j]) << "frame " << j;
}

// HB packets are numbered by the source in 32 bits: wherever their numbers
// start (0 among them) and whether they step across 2^31 or wrap at 2^32, the
// packets reassemble into every frame of the stream, none reported lost.
TEST(VendorStreamTest, HbPacketsReassembleWhereverTheirNumbersStartAndWrap) {
  const Bytes& m4 = Mpeg4Clip();
  NEED(m4);
  const auto frames = SplitMpeg4Frames(m4);
  // From 0x7FFFFFFE the third packet is number 2^31, and from 0xFFFFFFFE the third is 0 again. The
  // check for more than three packets makes sure both steps are really crossed.
  for (const uint32_t first : {1u, 0u, 0x7FFFFFFEu, 0xFFFFFFFEu}) {
    HbPacketFields fields;
    fields.sequence = first;
    const auto packets = HbPackets(fields, m4);
    ASSERT_GT(packets.size(), 3u);
    Bytes stream = Join(packets);
    stream.insert(stream.end(), {0, 0, 1, 0xF2});
    const auto out = FeedWhole(stream);
    // Looks at every record and not just the video, so a loss reported under another type would
    // also fail.
    for (const auto& record : out) EXPECT_EQ(record.info.nCheckResult, 0) << "first number " << first;
    const auto video = OfType(out, FRAME_TYPE_VIDEO);
    ASSERT_GE(video.size() + 1, frames.size()) << "first number " << first << ": all but the unfinished last frame";
    for (size_t j = 0; j < video.size(); ++j) ASSERT_EQ(video[j].frame, frames[j]) << "first number " << first << ", frame " << j;
  }
}

// ---------------------------------------------------------------- through a port

size_t PicturesShown(const std::vector<Bytes>& pieces, int width, int height) {
  // Plays the pieces through a port on virtual time and returns how many pictures reached the
  // view. The port is set up with EXPECT, since gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  playtest::VirtualTime time;
  kit::media::VideoView view(width, height);
  long port = -1;
  EXPECT_EQ(PLAY_GetFreePort(&port), 1);
  EXPECT_EQ(PLAY_OpenStream(port, nullptr, 0, 4096000), 1);
  EXPECT_EQ(PLAY_Play(port, &view), 1);
  for (const Bytes& p : pieces) {
    EXPECT_EQ(PLAY_InputData(port, const_cast<uint8_t*>(p.data()), static_cast<int>(p.size())), 1);
    // Time moves on after each input so that the port can decode and show pictures as they arrive,
    // as with a live stream.
    EXPECT_TRUE(time.Run(40000, 2));
  }
  // A longer run after the last input lets pictures still waiting in the port be shown before it
  // is stopped.
  EXPECT_TRUE(time.Run(600000, 2));
  // The port is taken down in the reverse order of its setup, and before the view it draws on goes
  // out of scope.
  PLAY_Stop(port);
  PLAY_CloseStream(port);
  PLAY_ReleasePort(port);
  return view.frameCount();
}

TEST(VendorStreamPortTest, VsptAndNewStreamVideoDecodesThroughAPort) {
  const Bytes& m4 = Mpeg4Clip();
  const Bytes h264 = Ffmpeg(Source("352x288", "25", 12) + "-c:v libx264 -preset veryfast -x264-params bframes=0:keyint=4 -f h264");
  NEED(m4);
  NEED(h264);
  std::vector<Bytes> vspt;
  for (const Bytes& f : SplitMpeg4Frames(m4)) vspt.push_back(VsptFrame(f));
  vspt.push_back(VsptFrame(Bytes{0, 0, 1, 0xB6, 0x40}));
  // Detection needs 4 KiB: the first input holds several frames.
  const size_t vsptPictures = vspt.size() - 1;
  EXPECT_GE(PicturesShown(vspt, 352, 288), vsptPictures - 1);

  std::vector<Bytes> fresh;
  for (const auto& unit : playtest::SplitAccessUnits(h264, false)) {
    NewKeyFields k;
    k.code = 0xFD;
    k.frameRate = 25;
    k.packedDate = PackVsavTime(2019, 1, 2, 3, 4, 5);
    // Key units get the header that states size, rate and date; the others get the short one,
    // whose frames take their size from the last key frame.
    fresh.push_back(unit.key ? NewKeyFrame(k, unit.bytes) : NewOtherFrame(0xFC, unit.bytes));
  }
  fresh.push_back(NewOtherFrame(0xFC, Bytes{0, 0, 0, 1}));
  // The allowed 2 are the closing frame and one picture that may not be shown, the same margin as
  // for VSPT above.
  EXPECT_GE(PicturesShown(fresh, 352, 288), fresh.size() - 2);
}

// This file's macros end with it: a unit compiled after it in one batch must not see them.
#undef NEED

}  // namespace
}  // namespace Daver::StreamParser
