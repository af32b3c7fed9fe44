// The published formats that detection hands a stream to (program and
// transport stream, AVI, WAVE, FLV, RealMedia, raw H.264, H.265, MPEG-4 and
// MPEG-2 video): files made by ffmpeg from a test source, fed through the stream
// parser adapter in random pieces of 1 byte to 64 KB, cut into frames and
// decoded by the decode stages. Every picture and every sound sample must equal
// ffmpeg's own decode of the same file, in order, none missing but those the
// stream still holds back (the last frame waits for the start of the next).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "kit/media/AudioOutput.h"
#include "kit/media/VideoView.h"
#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/PlayLog.h"
#include "platform/play/PlayLogFile.h"
#include "platform/play/PlayMethod/RefFramePool.h"
#include "platform/play/StreamAnalyzer/SFStreamParser.h"
#include "platform/play/VideoDecode/VideoDecode.h"
#include "platform/play/stream/FFDemuxStream.h"
#include "platform/play/stream/StreamParser.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::Bytes;
namespace sp = Daver::StreamParser;

constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr int kFrames = 50;  // five key pictures, every 10th
constexpr size_t kMaxPiece = 64 * 1024;

// The test source: kFrames pictures at 25 per second and as long a tone.
std::string Sources(int sampleRate, int channels) {
  return "-f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
         ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(sampleRate) +
         ":duration=" + std::to_string(kFrames / 25) + " -frames:v " + std::to_string(kFrames) + " -ac " +
         std::to_string(channels) + " -pix_fmt yuv420p ";
}

struct MadeStream {
  Bytes file;
  Bytes yuv;  // ffmpeg's decode of the pictures
  Bytes pcm;  // ffmpeg's decode of the sound, s16le interleaved
};

// Makes the file once per command line and decodes it with ffmpeg.
const MadeStream* Make(const std::string& encode, bool video, bool audio) {
  static playtest::TempDir dir;
  static std::mutex mutex;
  static std::map<std::string, MadeStream> made;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = made.find(encode); it != made.end()) return it->second.file.empty() ? nullptr : &it->second;
  MadeStream& m = made[encode];
  const std::string file = dir.file("stream" + std::to_string(made.size()));
  // One encoder thread: x264 left to choose sizes its threads by the
  // processors the test may use, and the stream (where a cut lands, what it
  // takes) would differ between a desktop and a CI job pinned to two cores.
  if (!playtest::Run("ffmpeg -hide_banner -y " + encode + " -threads 1 " + file)) return nullptr;
  // One decode run writes both references.
  std::string decode;
  if (video) decode += " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + file + ".yuv";
  if (audio) decode += " -map 0:a -f s16le " + file + ".pcm";
  if (!decode.empty() && !playtest::Run("ffmpeg -hide_banner -y -threads 1 -i " + file + decode)) return nullptr;
  m.file = playtest::ReadFile(file);
  if (video) m.yuv = playtest::ReadFile(file + ".yuv");
  if (audio) m.pcm = playtest::ReadFile(file + ".pcm");
  return m.file.empty() ? nullptr : &m;
}

// Collects what the adapter hands on, with copies of the payloads.
class Collector : public ISFParserCallback {
 public:
  struct Frame {
    PlayFrameInfo info;
    Bytes body;
  };
  int OnFrame(PlayFrameInfo* frame) override {
    const uint8_t* body = frame->pBody;
    frames.push_back({*frame, body ? Bytes(body, body + frame->nBodyLength) : Bytes{}});
    return 0;
  }
  int OnRawData(const uint8_t*, int, int) override { return 0; }
  std::vector<Frame> frames;
};

std::vector<size_t> RandomPieces(size_t total, uint32_t seed) {
  std::mt19937 rng(seed);
  // Sizes spread over every order of magnitude from 1 byte to 64 KB.
  std::uniform_real_distribution<double> exponent(0.0, std::log2(static_cast<double>(kMaxPiece)));
  std::vector<size_t> pieces;
  for (size_t sum = 0; sum < total;) {
    pieces.push_back(std::max<size_t>(1, static_cast<size_t>(std::exp2(exponent(rng)))));
    sum += pieces.back();
  }
  return pieces;
}

std::vector<Collector::Frame> ParseInPieces(const Bytes& stream, uint32_t seed, int* inputAnswers = nullptr) {
  Collector collector;
  CSFStreamParser parser;
  EXPECT_EQ(parser.Open(&collector), 0);
  size_t at = 0;
  for (const size_t piece : RandomPieces(stream.size(), seed)) {
    const size_t n = std::min(piece, stream.size() - at);
    if (n == 0) break;
    // A fresh copy per piece, freed after it was parsed: a record that points
    // into an old piece shows up under AddressSanitizer.
    const Bytes copy(stream.begin() + static_cast<ptrdiff_t>(at), stream.begin() + static_cast<ptrdiff_t>(at + n));
    const int answer = parser.InputData(copy.data(), static_cast<uint32_t>(n));
    if (inputAnswers && answer <= 0) ++*inputAnswers;
    at += n;
  }
  parser.Close();
  return std::move(collector.frames);
}

struct Played {
  std::vector<Bytes> pictures;  // packed yuv420p, in the order they came out
  int reports = 0;              // lost-frame records, damaged frames, refused pictures
};

// Decodes the video frames in order under the play graph's admission rules: a
// damaged frame, a failed decode or a gap in the picture numbers stops the
// pictures until the next key picture.
Played DecodeLikeTheGraph(const std::vector<Collector::Frame>& frames) {
  CRefFramePool pool;
  pool.Init(8);
  CVideoDecode stage;
  Played played;
  int64_t last = -1;
  for (const auto& f : frames) {
    if (f.info.nType == 0 && f.info.nCheckResult != 0) ++played.reports;
    if (f.info.nType != kFrameTypeVideo) continue;
    const bool key = IsKeySubType(f.info.nSubType);
    if (f.info.nCheckResult != 0 || (!key && f.info.nSequence != last + 1)) {
      ++played.reports;
      continue;
    }
    pool.SetPictureSize(f.info.nWidth, f.info.nHeight);
    stage.SetPictureSize(f.info.nWidth, f.info.nHeight);
    RefFrame* ref = pool.GetFreeFrame(nullptr);
    if (!ref) ref = pool.GetFreeFrame(nullptr);  // the pool grows by one
    if (!ref) break;
    DecodeInParam in{ref, f.body.data(), static_cast<int32_t>(f.body.size()), 1, 1, kDecodeSpeedNormal, f.info.nSubType};
    DecodeOutParam out{};
    DecodeExtraInfo extra{};
    if (stage.DecodeEx(f.info.nEncodeType, &in, &out, &extra) <= 0) {
      ++played.reports;
      continue;
    }
    last = f.info.nSequence;
    if (!out.nIsUseful) continue;
    Bytes yuv;
    const int w = out.nWidth[0], h = out.nHeight[0];
    for (int r = 0; r < h; ++r) yuv.insert(yuv.end(), out.pY + r * out.nStride[0], out.pY + r * out.nStride[0] + w);
    for (int r = 0; r < h / 2; ++r) yuv.insert(yuv.end(), out.pU + r * out.nStride[1], out.pU + r * out.nStride[1] + w / 2);
    for (int r = 0; r < h / 2; ++r) yuv.insert(yuv.end(), out.pV + r * out.nStride[2], out.pV + r * out.nStride[2] + w / 2);
    played.pictures.push_back(std::move(yuv));
  }
  return played;
}

Bytes DecodeSound(const std::vector<Collector::Frame>& frames) {
  CAudioDecode stage;
  Bytes pcm;
  for (auto f : frames) {
    if (f.info.nType != kFrameTypeAudio) continue;
    f.info.pBody = f.body.data();
    AudioOutParam out{};
    if (stage.Decode(&f.info, &out) == 0) pcm.insert(pcm.end(), out.pBuffer, out.pBuffer + out.nDataLen);
  }
  return pcm;
}

struct ContainerCase {
  const char* name;
  int streamType;
  std::string encode;        // ffmpeg's output options (codecs and muxer)
  int videoEncodeType;       // 0: no video
  int audioEncodeType;       // 0: no sound
  int sampleRate;
  int channels;
  size_t picturesHeldBack;   // pictures the end of the stream still holds back
  int soundTolerance;        // largest sample difference to ffmpeg's decode
  bool decodes = true;       // false: the decode stages have no decoder for its codecs
  // 0: pictures equal ffmpeg's; else the least PSNR in dB (the MPEG-4 decoder
  // is XviD's, whose inverse transform differs from ffmpeg's in the last bit).
  double minimumPsnr = 0;
};

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double squared = 0;
  for (size_t i = 0; i < n; ++i) squared += (a[i] - b[i]) * (a[i] - b[i]);
  return squared == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / squared);
}

std::string X264(const std::string& extra = "") {
  return "-c:v libx264 -preset veryfast -g 10 -bf 0 -x264-params aud=1" + extra + " ";
}

std::vector<ContainerCase> Cases() {
  return {
      {"ProgramStream", sp::STREAM_TYPE_PS, X264() + "-c:a mp2 -f vob", 4, 31, 48000, 2, 1, 1},
      // A PES of unstated length ends only when the next one starts.
      {"TransportStream", sp::STREAM_TYPE_TS, X264() + "-c:a aac -f mpegts", 4, 26, 16000, 1, 2, 1},
      {"Avi", sp::STREAM_TYPE_AVI, X264() + "-c:a pcm_s16le -f avi", 4, 12, 8000, 1, 0, 0},
      {"AviMpeg4", sp::STREAM_TYPE_AVI, "-c:v mpeg4 -bf 0 -g 10 -q:v 4 -c:a pcm_alaw -f avi", 1, 14, 8000, 1, 0, 0,
       true, 45},
      // The demuxer looks for S/PDIF data in the first 64 KiB of 16-bit stereo.
      {"WavePcm", sp::STREAM_TYPE_WAVE, "-vn -c:a pcm_s16le -f wav", 0, 12, 22050, 2, 0, 0},
      {"WaveAlaw", sp::STREAM_TYPE_WAVE, "-vn -c:a pcm_alaw -f wav", 0, 14, 8000, 1, 0, 0},
      {"WaveMulaw", sp::STREAM_TYPE_WAVE, "-vn -c:a pcm_mulaw -f wav", 0, 10, 8000, 1, 0, 0},
      // Length-prefixed H.264 and raw AAC frames, both made playable on the way.
      {"Flv", sp::STREAM_TYPE_FLV, X264() + "-c:a aac -f flv", 4, 26, 22050, 2, 0, 1},
      {"H264Elementary", sp::STREAM_TYPE_H264_ES, X264() + "-an -f h264", 4, 0, 8000, 1, 1, 0},
      {"H265Elementary", sp::STREAM_TYPE_H265_ES,
       "-c:v libx265 -preset veryfast -x265-params bframes=0:keyint=10:log-level=none -an -f hevc", 12, 0, 8000, 1, 1, 0},
      {"Mpeg4Elementary", sp::STREAM_TYPE_MPEG4_ES, "-c:v mpeg4 -bf 0 -g 10 -q:v 4 -an -f m4v", 1, 0, 8000, 1, 1, 0,
       true, 45},
      // Codecs the decode stages have no decoder for: cut into frames, refused there.
      {"Mpeg2Elementary", sp::STREAM_TYPE_MPEG2_ES, "-c:v mpeg2video -bf 0 -g 10 -an -f mpeg2video", 9, 0, 8000, 1, 1, 0,
       false},
      {"RealMedia", sp::STREAM_TYPE_REALMEDIA, "-c:v rv10 -c:a ac3 -f rm", 0, 0, 44100, 1, 0, 0, false},
  };
}

class ContainerStreamTest : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(ContainerStreamTest, FramesInRandomPiecesDecodeLikeFfmpeg) {
  const ContainerCase& c = GetParam();
  const MadeStream* made = Make(Sources(c.sampleRate, c.channels) + c.encode, c.videoEncodeType != 0, c.audioEncodeType != 0);
  if (!made) GTEST_SKIP() << "ffmpeg cannot write " << c.name;
  for (const uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE("pieces of seed " + std::to_string(seed));
    int refused = 0;
    const auto frames = ParseInPieces(made->file, seed, &refused);
    EXPECT_EQ(refused, 0) << "every input is taken";
    size_t video = 0, audio = 0;
    for (const auto& f : frames) {
      EXPECT_EQ(+f.info.nStreamType, c.streamType);
      EXPECT_EQ(+f.info.nCheckResult, 0u);
      if (f.info.nType == kFrameTypeVideo) {
        ++video;
        EXPECT_EQ(+f.info.nEncodeType, c.videoEncodeType);
        EXPECT_EQ(+f.info.nWidth, kWidth);
        EXPECT_EQ(+f.info.nHeight, kHeight);
        EXPECT_EQ(+f.info.nFrameRate, 25);
        EXPECT_EQ(+f.info.nSequence, video) << "consecutive picture numbers";
      } else if (f.info.nType == kFrameTypeAudio) {
        ++audio;
        EXPECT_EQ(+f.info.nEncodeType, c.audioEncodeType);
        EXPECT_EQ(+f.info.nSampleRate, static_cast<uint32_t>(c.sampleRate));
        EXPECT_EQ(+f.info.nChannels, c.channels);
      }
    }
    if (!c.decodes) {
      EXPECT_GE(video, kFrames - c.picturesHeldBack);
      EXPECT_TRUE(DecodeLikeTheGraph(frames).pictures.empty());
      EXPECT_TRUE(DecodeSound(frames).empty());
      continue;
    }
    if (c.videoEncodeType != 0) {
      const size_t frameSize = kWidth * kHeight * 3 / 2;
      ASSERT_EQ(made->yuv.size(), frameSize * kFrames);
      const auto played = DecodeLikeTheGraph(frames);
      const auto& pictures = played.pictures;
      EXPECT_EQ(played.reports, 0);
      EXPECT_EQ(pictures.size(), kFrames - c.picturesHeldBack);
      for (size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_EQ(pictures[i].size(), frameSize);
        const uint8_t* reference = made->yuv.data() + i * frameSize;
        if (c.minimumPsnr == 0) {
          ASSERT_TRUE(std::equal(pictures[i].begin(), pictures[i].end(), reference)) << "picture " << i << " differs";
        } else {
          ASSERT_GE(Psnr(pictures[i].data(), reference, frameSize), c.minimumPsnr) << "picture " << i;
        }
      }
    }
    if (c.audioEncodeType != 0) {
      const Bytes pcm = DecodeSound(frames);
      ASSERT_GT(pcm.size(), made->pcm.size() / 2) << "most of the sound came out";
      ASSERT_LE(pcm.size(), made->pcm.size());
      int worst = 0;
      for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const int a = static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8);
        const int b = static_cast<int16_t>(made->pcm[i] | made->pcm[i + 1] << 8);
        worst = std::max(worst, std::abs(a - b));
      }
      EXPECT_LE(worst, c.soundTolerance) << "samples differ from ffmpeg's decode";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ContainerStreamTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- damage

// A twentieth of the bytes cut out of the middle, bytes flipped there, a header cut short (its
// first 64 bytes followed by the second half of the stream), and the length of
// the third picture's chunk (AVI) or tag (FLV) stated far too large.
enum class Damage { Cut, Flip, TruncatedHeader, LyingLength };

// Where the length of the third picture's unit is, or -1.
ptrdiff_t ThirdPictureLength(const Bytes& file, int streamType) {
  int seen = 0;
  if (streamType == sp::STREAM_TYPE_AVI) {
    for (size_t i = 0; i + 8 <= file.size(); ++i) {
      if (std::memcmp(file.data() + i, "00dc", 4) == 0 && ++seen == 3) return static_cast<ptrdiff_t>(i + 4);
    }
  } else if (streamType == sp::STREAM_TYPE_FLV) {
    for (size_t at = 13; at + 11 <= file.size();) {
      const size_t size = static_cast<size_t>(file[at + 1]) << 16 | file[at + 2] << 8 | file[at + 3];
      if (file[at] == 9 && ++seen == 3) return static_cast<ptrdiff_t>(at + 1);
      at += 11 + size + 4;
    }
  }
  return -1;
}

struct DamageCase {
  const char* name;
  Damage damage;
};

constexpr size_t kDamageAt = 2;  // fifths into the stream
// A cut takes a twentieth of the stream: whole pictures, whatever the
// container interleaves with them, so that a loss the stream can tell is
// there to tell. A few kilobytes could fall inside one key picture or one
// pack of sound and take no picture whole.
constexpr size_t kCutParts = 20;

Bytes Damaged(const Bytes& file, Damage damage) {
  Bytes out = file;
  const auto middle = static_cast<ptrdiff_t>(file.size() * kDamageAt / 5);
  switch (damage) {
    case Damage::Cut:
      out.erase(out.begin() + middle, out.begin() + middle + static_cast<ptrdiff_t>(file.size() / kCutParts));
      break;
    case Damage::Flip:
      for (ptrdiff_t i = middle; i < middle + 64; ++i) out[static_cast<size_t>(i)] ^= 0xFF;
      break;
    case Damage::TruncatedHeader:
      out.erase(out.begin() + 64, out.begin() + static_cast<ptrdiff_t>(file.size() / 2));
      break;
    case Damage::LyingLength:
      break;  // by the format, below
  }
  return out;
}

// The stream with its third picture's length a lie, followed by as much more of
// the stream as the demuxer swallows before it gives the lie up.
Bytes WithLyingLength(const Bytes& file, int streamType) {
  const ptrdiff_t at = ThirdPictureLength(file, streamType);
  if (at < 0) return {};
  Bytes out = file;
  if (streamType == sp::STREAM_TYPE_AVI) {
    const uint32_t lie = 0x7FFFFFF0;
    std::memcpy(out.data() + at, &lie, 4);
  } else {
    out[static_cast<size_t>(at)] = out[static_cast<size_t>(at) + 1] = out[static_cast<size_t>(at) + 2] = 0xFF;
  }
  while (out.size() < static_cast<size_t>(sp::kStallBytes) + 2 * file.size()) {
    out.insert(out.end(), file.begin(), file.end());
  }
  return out;
}

bool SamePicture(const Bytes& picture, const uint8_t* reference, double minimumPsnr) {
  if (minimumPsnr == 0) return std::equal(picture.begin(), picture.end(), reference);
  return Psnr(picture.data(), reference, picture.size()) >= minimumPsnr;
}

class ContainerDamageTest : public ::testing::TestWithParam<std::tuple<ContainerCase, DamageCase>> {};

// Nothing crashes or hangs. A format whose header is gone says so (its input
// is refused); a cut shows in the records or in refused pictures; and after the
// next key picture every picture is ffmpeg's again, to the end of the stream.
// Flipped bytes inside a picture cannot be told from picture data: they may
// show until the next key picture, after which play is right again.
TEST_P(ContainerDamageTest, DamageIsReportedAndPlayResumesAtTheNextKeyPicture) {
  const auto& [c, d] = GetParam();
  if (!c.decodes) GTEST_SKIP() << "nothing of it decodes";
  const MadeStream* made = Make(Sources(c.sampleRate, c.channels) + c.encode, c.videoEncodeType != 0, c.audioEncodeType != 0);
  if (!made) GTEST_SKIP() << "ffmpeg cannot write " << c.name;
  const bool hasHeader = sp::FindDemuxFormat(c.streamType) && !sp::FindDemuxFormat(c.streamType)->joinsAnywhere;
  Bytes damaged = Damaged(made->file, d.damage);
  if (d.damage == Damage::LyingLength) {
    damaged = WithLyingLength(made->file, c.streamType);
    if (damaged.empty()) GTEST_SKIP() << "no lengths of pictures to lie about";
  }
  if (d.damage == Damage::TruncatedHeader) {
    // The stream goes on as a live one would: past the longest header a format
    // may have, or (one that can be joined anywhere) with more of itself, so
    // that its demuxer meets the codec's parameters again.
    if (hasHeader) {
      damaged.resize(damaged.size() + sp::kMaxHeaderBytes + 4096, 0);
    } else {
      damaged.insert(damaged.end(), made->file.begin(), made->file.end());
    }
  }
  int refused = 0;
  const auto frames = ParseInPieces(damaged, 3, &refused);
  if (d.damage == Damage::TruncatedHeader && hasHeader) {
    // Refused as unreadable, or (a demuxer that reads on past a broken
    // header) its pictures refused by the decoder.
    EXPECT_TRUE(refused > 0 || DecodeLikeTheGraph(frames).reports > 0) << "a broken header is reported";
    return;
  }
  if (c.videoEncodeType != 0) {
    const Played played = DecodeLikeTheGraph(frames);
    // Lost transport packets break a counter, lost H.264 pictures their
    // numbering; MPEG-4 and H.265 pictures carry no count a loss would break.
    const bool telling = c.streamType == sp::STREAM_TYPE_TS || c.videoEncodeType == 4;
    if (d.damage == Damage::Cut && telling) EXPECT_GT(played.reports, 0) << "the cut is reported";
    if (d.damage == Damage::LyingLength && telling) EXPECT_GT(played.reports, 0) << "the swallowed bytes are reported";
    // The pictures at the end are the stream's last ones, none missing since
    // the key picture play resumed at (at most 10 pictures after the damage).
    const size_t frameSize = kWidth * kHeight * 3 / 2;
    const size_t total = made->yuv.size() / frameSize;
    const size_t last = total - c.picturesHeldBack;
    size_t matching = 0;
    while (matching < played.pictures.size() && matching < last &&
           SamePicture(played.pictures[played.pictures.size() - 1 - matching],
                       made->yuv.data() + (last - 1 - matching) * frameSize, c.minimumPsnr)) {
      ++matching;
    }
    EXPECT_GE(matching, last - (total * (kDamageAt + 1) / 5 + 10)) << "pictures since play resumed";
  } else {
    // Sound has no key frames: the samples after the damage are the stream's.
    const Bytes pcm = DecodeSound(frames);
    constexpr size_t kTail = 4000;
    ASSERT_GE(pcm.size(), kTail);
    EXPECT_NE(std::search(made->pcm.begin(), made->pcm.end(), pcm.end() - kTail, pcm.end()), made->pcm.end())
        << "the last samples are the stream's";
  }
}

std::vector<ContainerCase> DamageCases() {
  std::vector<ContainerCase> out;
  for (const ContainerCase& c : Cases()) {
    if (c.decodes) out.push_back(c);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Formats, ContainerDamageTest,
                         ::testing::Combine(::testing::ValuesIn(DamageCases()),
                                            ::testing::Values(DamageCase{"Cut", Damage::Cut}, DamageCase{"Flip", Damage::Flip},
                                                              DamageCase{"TruncatedHeader", Damage::TruncatedHeader},
                                                              DamageCase{"LyingLength", Damage::LyingLength})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------- through a play port

// Threads that wait on the play clock while a port plays: one timer thread and
// the port's delivery thread.
constexpr int kSleepers = 2;
constexpr int kPoolSize = 2048000;
// The play timer's own period: finer steps only cost time.
constexpr uint64_t kTimerStepUs = 4000;

// Copies of the view after every picture drawn, and the log records.
struct PortProbe {
  kit::media::VideoView view{kWidth, kHeight};
  std::mutex mutex;
  std::vector<Bytes> screens;
  std::vector<std::string> log;
  PortProbe() {
    view.onFrame = [this](uint64_t) {
      std::vector<uint8_t> screen = view.frameBuffer();
      std::lock_guard<std::mutex> lock(mutex);
      // The picture on screen is drawn again when nothing new is due.
      if (screens.empty() || screens.back() != screen) screens.push_back(std::move(screen));
    };
    SetPlayLogSink([this](const PlayLogRecord& record) {
      std::lock_guard<std::mutex> lock(mutex);
      log.push_back(record.text);
    });
  }
  ~PortProbe() { SetPlayLogSink(nullptr); }
  size_t Logged(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }
};

// Feeds the stream to a playing port in random pieces; the number of inputs
// the port refused.
int FeedPort(long port, const Bytes& stream, uint32_t seed, playtest::VirtualTime& time) {
  int refused = 0;
  size_t at = 0;
  for (const size_t piece : RandomPieces(stream.size(), seed)) {
    const size_t n = std::min(piece, stream.size() - at);
    if (n == 0) break;
    Bytes copy(stream.begin() + static_cast<ptrdiff_t>(at), stream.begin() + static_cast<ptrdiff_t>(at + n));
    if (PLAY_InputData(port, copy.data(), static_cast<int>(n)) != 1) ++refused;
    at += n;
    EXPECT_TRUE(time.Run(kTimerStepUs, kSleepers, kTimerStepUs));
  }
  return refused;
}

long OpenPlayingPort(void* window) {
  long port = -1;
  EXPECT_EQ(PLAY_GetFreePort(&port), 1);
  EXPECT_EQ(PLAY_SetStreamOpenMode(port, 1), 1);  // recorded: nothing held back
  EXPECT_EQ(PLAY_OpenStream(port, nullptr, 0, kPoolSize), 1);
  EXPECT_EQ(PLAY_Play(port, window), 1);
  return port;
}

void ClosePort(long port) {
  PLAY_Stop(port);
  PLAY_StopSoundShare(port);
  PLAY_CloseStream(port);
  PLAY_ReleasePort(port);
}

class ContainerPortTest : public ::testing::TestWithParam<ContainerCase> {};

// The pictures the port draws are ffmpeg's pictures drawn by the same view, in
// order, none missing; its sound is ffmpeg's sound.
TEST_P(ContainerPortTest, PortDrawsFfmpegsPicturesAndPlaysItsSound) {
  const ContainerCase& c = GetParam();
  const MadeStream* made = Make(Sources(c.sampleRate, c.channels) + c.encode, c.videoEncodeType != 0, c.audioEncodeType != 0);
  if (!made) GTEST_SKIP() << "ffmpeg cannot write " << c.name;
  playtest::VirtualTime time;
  PortProbe probe;
  playtest::SoundProbe sound;
  const long port = OpenPlayingPort(&probe.view);
  ASSERT_EQ(PLAY_PlaySoundShare(port), 1);
  EXPECT_EQ(FeedPort(port, made->file, 4, time), 0);
  ASSERT_TRUE(time.Run(2500000, kSleepers, kTimerStepUs));
  ClosePort(port);
  if (c.videoEncodeType != 0) {
    const size_t frameSize = kWidth * kHeight * 3 / 2;
    std::lock_guard<std::mutex> lock(probe.mutex);
    ASSERT_EQ(probe.screens.size(), kFrames - c.picturesHeldBack);
    for (size_t i = 0; i < probe.screens.size(); ++i) {
      const uint8_t* yuv = made->yuv.data() + i * frameSize;
      kit::media::VideoView expected(kWidth, kHeight);
      expected.drawI420({yuv, yuv + kWidth * kHeight, yuv + kWidth * kHeight * 5 / 4, kWidth, kWidth / 2, kWidth / 2,
                         kWidth, kHeight});
      const Bytes reference = expected.frameBuffer();
      const double psnr = Psnr(probe.screens[i].data(), reference.data(), reference.size());
      ASSERT_GE(psnr, c.minimumPsnr == 0 ? 99.0 : c.minimumPsnr - 3) << "picture " << i;
    }
  }
  if (c.audioEncodeType != 0) {
    const Bytes heard = sound.Heard();
    ASSERT_GT(heard.size(), made->pcm.size() / 2);
    int worst = 0;
    for (size_t i = 0; i + 1 < heard.size() && i + 1 < made->pcm.size(); i += 2) {
      const int a = static_cast<int16_t>(heard[i] | heard[i + 1] << 8);
      const int b = static_cast<int16_t>(made->pcm[i] | made->pcm[i + 1] << 8);
      worst = std::max(worst, std::abs(a - b));
    }
    EXPECT_LE(worst, c.soundTolerance);
  }
}

std::vector<ContainerCase> PortCases() {
  std::vector<ContainerCase> out;
  for (const ContainerCase& c : Cases()) {
    const std::string name = c.name;
    if (name == "ProgramStream" || name == "TransportStream" || name == "Flv" || name == "Avi" ||
        name == "H264Elementary" || name == "WaveAlaw") {
      out.push_back(c);
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Formats, ContainerPortTest, ::testing::ValuesIn(PortCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// What a port cannot play it says so, once: a recognised format without a
// parser and a container whose header is broken make the port refuse the input
// (PLAY_InputData answers 0) with one log line; frames of a codec without a
// decoder are refused by the decode stage with one log line per codec, which
// names the codec when it has no encode type (a tag FFmpeg cannot name
// included), and the port shows no picture.
struct UnplayableCase {
  const char* name;
  std::string encode;
  bool refusesInput;
  std::vector<const char*> logged;
};

class UnplayableStreamTest : public ::testing::TestWithParam<UnplayableCase> {};

TEST_P(UnplayableStreamTest, PortReportsWhatItCannotPlayOnce) {
  const UnplayableCase& c = GetParam();
  const MadeStream* made = Make(Sources(8000, 1) + c.encode, false, false);
  if (!made) GTEST_SKIP() << "ffmpeg cannot write " << c.name;
  Bytes stream = made->file;
  if (std::string(c.name) == "BrokenAviHeader") {
    // The header's first chunk lengths are garbage; a live stream goes on.
    for (size_t i = 24; i < 64; ++i) stream[i] ^= 0x5A;
    stream.resize(stream.size() + sp::kMaxHeaderBytes + 4096, 0);
  }
  if (std::string(c.name) == "FlvCodecTwelve") {
    // The metadata and every video tag say codec id 12, which FFmpeg has no
    // codec for (the metadata's number is an AMF double: 12.0).
    const std::string key = "videocodecid";
    const auto found = std::search(stream.begin(), stream.end(), key.begin(), key.end());
    ASSERT_NE(found, stream.end());
    const size_t number = static_cast<size_t>(found - stream.begin()) + key.size() + 1;
    const uint8_t twelve[8] = {0x40, 0x28, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(twelve), std::end(twelve), stream.begin() + static_cast<ptrdiff_t>(number));
    for (size_t at = 13; at + 11 < stream.size();) {
      const size_t size = size_t{stream[at + 1]} << 16 | size_t{stream[at + 2]} << 8 | stream[at + 3];
      if (stream[at] == 9 && size > 0 && at + 11 < stream.size()) stream[at + 11] = (stream[at + 11] & 0xF0) | 12;
      at += 11 + size + 4;
    }
  }
  playtest::VirtualTime time;
  PortProbe probe;
  const long port = OpenPlayingPort(&probe.view);
  const int refused = FeedPort(port, stream, 5, time);
  ASSERT_TRUE(time.Run(1000000, kSleepers, kTimerStepUs));
  char info[24] = {};
  int length = 0;
  EXPECT_EQ(PLAY_QueryInfo(port, 1, info, sizeof(info), &length), 0) << "no picture on screen";
  ClosePort(port);
  EXPECT_EQ(refused > 0, c.refusesInput);
  for (const char* line : c.logged) EXPECT_EQ(probe.Logged(line), 1u) << "logged once: " << line;
  EXPECT_EQ(probe.Logged("video decode failed"), 0u) << "a codec without a decoder is told once, not with every frame";
  std::lock_guard<std::mutex> lock(probe.mutex);
  EXPECT_TRUE(probe.screens.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, UnplayableStreamTest,
    ::testing::Values(UnplayableCase{"IsoMedia", X264() + "-an -f mp4", true, {"stream format has no parser here"}},
                      UnplayableCase{"Matroska", X264() + "-an -f matroska", true, {"stream format has no parser here"}},
                      UnplayableCase{"BrokenAviHeader", X264() + "-an -f avi", true, {"stream container cannot be read"}},
                      UnplayableCase{"Mpeg2Video", "-c:v mpeg2video -an -f mpeg2video", false,
                                     {"no video decoder for encode type 9"}},
                      UnplayableCase{"RealVideo", "-c:v rv10 -an -f rm", false,
                                     {"no video decoder for encode type 0 (codec rv10), port:", "codec rv10"}},
                      UnplayableCase{"FlvCodecTwelve", X264() + "-an -f flv", false,
                                     {"no video decoder for encode type 0 (codec tag 12), port:", "codec tag 12"}},
                      // A FourCC FFmpeg does not know, and a sound codec without an encode type.
                      UnplayableCase{"AviUnknownFourCC", "-c:v mpeg4 -vtag ZZZZ -strict -1 -c:a libvorbis -f avi", false,
                                     {"no video decoder for encode type 0 (codec FourCC ZZZZ), port:",
                                      "codec FourCC ZZZZ",
                                      "no audio decoder for encode type 0 (codec vorbis), port:", "codec vorbis"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- streams FFmpeg cannot name

// The bytes of an MPEG stream made unreadable to any codec probe: a fixed
// pseudo-random fill, the same on every run.
void Scramble(uint8_t* from, uint8_t* to, std::mt19937& rng) {
  for (; from < to; ++from) *from = static_cast<uint8_t>(rng());
}

// A program stream without a stream map whose picture stream (id 0xE0) holds
// nothing a codec probe recognises: the payload of every picture PES scrambled.
Bytes UnknownProgramStreamVideo(Bytes ps) {
  std::mt19937 rng(7);
  for (size_t at = 0; at + 9 <= ps.size();) {
    const bool picture = ps[at] == 0 && ps[at + 1] == 0 && ps[at + 2] == 1 && (ps[at + 3] & 0xF0) == 0xE0;
    if (!picture) {
      ++at;
      continue;
    }
    ps[at + 3] = 0xE0;  // FFmpeg's muxer gives H.264 an id its demuxer knows it by
    const size_t end = std::min(ps.size(), at + 6 + (size_t{ps[at + 4]} << 8 | ps[at + 5]));
    const size_t payload = at + 9 + ps[at + 8];
    if (payload < end) Scramble(ps.data() + payload, ps.data() + end, rng);
    at = end;
  }
  return ps;
}

// CRC-32 of MPEG-2 sections: polynomial 0x04C11DB7, most significant bit first.
uint32_t SectionCrc(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

constexpr int kTsPacket = 188;
constexpr int kPmtPid = 0x1000;
constexpr int kVideoPid = 0x100;
constexpr uint8_t kUnknownStreamType = 0x99;

// A transport stream whose program table gives its picture stream a type no
// codec has (0x99) and whose picture payloads a probe cannot recognise either.
Bytes UnknownTransportStreamType(Bytes ts) {
  std::mt19937 rng(7);
  for (size_t at = 0; at + kTsPacket <= ts.size(); at += kTsPacket) {
    uint8_t* packet = ts.data() + at;
    const int pid = (packet[1] & 0x1F) << 8 | packet[2];
    const bool unitStart = (packet[1] & 0x40) != 0;
    const int adaptation = packet[3] >> 4 & 3;
    size_t payload = 4 + ((adaptation & 2) ? 1 + packet[4] : 0);
    if (!(adaptation & 1) || payload >= kTsPacket) continue;
    if (pid == kPmtPid && unitStart) {
      uint8_t* section = packet + payload + 1 + packet[payload];  // past the pointer field
      const size_t sectionLength = size_t{section[1] & 0x0Fu} << 8 | section[2];
      const size_t programInfo = size_t{section[10] & 0x0Fu} << 8 | section[11];
      section[12 + programInfo] = kUnknownStreamType;  // the first (only) stream's type
      const size_t crcAt = 3 + sectionLength - 4;
      const uint32_t crc = SectionCrc(section, crcAt);
      for (int i = 0; i < 4; ++i) section[crcAt + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    } else if (pid == kVideoPid) {
      if (unitStart) payload += 9 + packet[payload + 8];  // past the PES header
      if (payload < kTsPacket) Scramble(packet + payload, packet + kTsPacket, rng);
    }
  }
  return ts;
}

// The stream again and again, past the bytes a parser reads before it gives
// up on finding something to play.
Bytes LongerThanTheSearch(const Bytes& stream) {
  Bytes out;
  while (out.size() < static_cast<size_t>(sp::kNothingPlayableBytes) + 2 * 1024 * 1024) {
    out.insert(out.end(), stream.begin(), stream.end());
  }
  return out;
}

// Formats that can be joined at any byte name their streams only by what the
// bytes say. A picture stream whose codec FFmpeg cannot name (a program
// stream's picture id with bytes no probe recognises) gives records the decode
// stage refuses, its line naming the stream; a stream FFmpeg cannot even tell
// picture from sound (a transport stream type it does not know) leaves nothing
// to play, and the port refuses the input with one line. Either way the
// stream is heard, where it was read without a word for ever.
struct UnnamedStreamCase {
  const char* name;
  std::string encode;
  Bytes (*unname)(Bytes);
  bool refusesInput;
  std::vector<const char*> logged;
};

class UnnamedStreamPortTest : public ::testing::TestWithParam<UnnamedStreamCase> {};

TEST_P(UnnamedStreamPortTest, AStreamFfmpegCannotNameIsHeard) {
  const UnnamedStreamCase& c = GetParam();
  const MadeStream* made = Make(Sources(8000, 1) + c.encode, false, false);
  if (!made) GTEST_SKIP() << "ffmpeg cannot write " << c.name;
  const Bytes stream = LongerThanTheSearch(c.unname(made->file));
  playtest::VirtualTime time;
  PortProbe probe;
  const long port = OpenPlayingPort(&probe.view);
  const int refused = FeedPort(port, stream, 14, time);
  ASSERT_TRUE(time.Run(1000000, kSleepers, kTimerStepUs));
  ClosePort(port);
  EXPECT_EQ(refused > 0, c.refusesInput);
  for (const char* line : c.logged) EXPECT_EQ(probe.Logged(line), 1u) << "logged once: " << line;
  std::lock_guard<std::mutex> lock(probe.mutex);
  EXPECT_TRUE(probe.screens.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, UnnamedStreamPortTest,
    ::testing::Values(
        UnnamedStreamCase{"ProgramStreamPicture", X264() + "-an -f vob", &UnknownProgramStreamVideo, false,
                          {"no video decoder for encode type 0 (codec stream id 0xe0), port:",
                           "codec stream id 0xe0"}},
        UnnamedStreamCase{"TransportStreamType",
                          X264() + "-an -mpegts_pmt_start_pid 0x1000 -mpegts_start_pid 0x100 -f mpegts",
                          &UnknownTransportStreamType, true,
                          {"stream holds no picture or sound stream that can be told, input refused"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A container states the size of its pictures, and the port makes its
// picture frames that size: an AVI whose header claims 9000 x 9000 pictures
// would have it allocate and clear 120 MB per frame. The port refuses
// pictures larger than any decoder takes, says so once, and holds no more
// memory for them.
TEST(PictureSizePortTest, APictureLargerThanTheLargestIsRefusedWithItsLine) {
  const MadeStream* made = Make(Sources(8000, 1) + "-c:v mjpeg -q:v 5 -an -f avi", false, false);
  if (!made) GTEST_SKIP() << "ffmpeg cannot write the stream";
  Bytes stream = made->file;
  const std::string strf = "strf";
  const auto found = std::search(stream.begin(), stream.end(), strf.begin(), strf.end());
  ASSERT_NE(found, stream.end());
  const size_t header = static_cast<size_t>(found - stream.begin()) + 8;  // the picture's BITMAPINFOHEADER
  constexpr int32_t kClaimed = 9000;
  std::memcpy(stream.data() + header + 4, &kClaimed, 4);  // biWidth
  std::memcpy(stream.data() + header + 8, &kClaimed, 4);  // biHeight
  playtest::VirtualTime time;
  PortProbe probe;
  const long port = OpenPlayingPort(&probe.view);
  if (!playtest::ResetPeakResident()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
  const int64_t before = playtest::PeakResidentBytes();  // what is resident now
  EXPECT_EQ(FeedPort(port, stream, 16, time), 0);
  ASSERT_TRUE(time.Run(1000000, kSleepers, kTimerStepUs));
  const int64_t grown = playtest::PeakResidentBytes() - before;
  ClosePort(port);
  EXPECT_LT(grown, 64 << 20) << "resident memory grew by " << (grown >> 20) << " MB";
  EXPECT_EQ(probe.Logged("picture of 9000x9000 larger than the largest decoded, refused"), 1u);
  std::lock_guard<std::mutex> lock(probe.mutex);
  EXPECT_TRUE(probe.screens.empty()) << "a picture of the refused stream was shown";
}

// Encode type 0 stands for every codec without a type of its own, so two such
// codecs on one port are two refusals of the decode stage, each line naming
// its codec, and a codec that comes again is not told again. Stop and play
// again start the stream anew on the same port.
TEST(RefusedCodecPortTest, TwoCodecsWithoutAnEncodeTypeAreRefusedOnceEachByName) {
  const MadeStream* realVideo = Make(Sources(8000, 1) + "-c:v rv10 -an -f rm", false, false);
  const MadeStream* unknownFourCC = Make(Sources(8000, 1) + "-c:v mpeg4 -vtag ZZZZ -strict -1 -an -f avi", false, false);
  if (!realVideo || !unknownFourCC) GTEST_SKIP() << "ffmpeg cannot write the streams";
  playtest::VirtualTime time;
  PortProbe probe;
  const long port = OpenPlayingPort(&probe.view);
  int refused = 0;
  for (const MadeStream* made : {realVideo, unknownFourCC, realVideo}) {  // the last one again: no new line
    refused += FeedPort(port, made->file, 12, time);
    ASSERT_TRUE(time.Run(1000000, kSleepers, kTimerStepUs));
    ASSERT_EQ(PLAY_Stop(port), 1);
    ASSERT_EQ(PLAY_Play(port, &probe.view), 1);
  }
  ClosePort(port);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(probe.Logged("no video decoder for encode type 0 (codec rv10), port:"), 1u);
  EXPECT_EQ(probe.Logged("no video decoder for encode type 0 (codec FourCC ZZZZ), port:"), 1u);
  EXPECT_EQ(probe.Logged("no video decoder for encode type"), 2u) << "one line per codec, none other";
  EXPECT_EQ(probe.Logged("codec rv10"), 1u) << "no second line names the codec";
  EXPECT_EQ(probe.Logged("codec FourCC ZZZZ"), 1u) << "no second line names the codec";
}

// The programs' log: every error line of a port goes to standard error and to
// the log file, one line each, and the port that refused a stream says that it
// did (the screens that play it show it), where a port that plays, or one
// whose input waits for room, does not.
TEST(PlayLogFileTest, ARefusedStreamLeavesItsLineInTheLogFile) {
  const MadeStream* unparsable = Make(Sources(8000, 1) + X264() + "-an -f mp4", false, false);
  const MadeStream* playable = Make(Sources(8000, 1) + X264() + "-an -f vob", true, false);
  if (!unparsable || !playable) GTEST_SKIP() << "ffmpeg cannot write the streams";
  playtest::TempDir dir;
  const std::string file = dir.file("Logs/play.log");
  InstallPlayLogFile(file);
  playtest::VirtualTime time;
  kit::media::VideoView view{kWidth, kHeight};
  const long refusing = OpenPlayingPort(&view);
  EXPECT_GT(FeedPort(refusing, unparsable->file, 15, time), 0);
  EXPECT_TRUE(PlayPortStreamRefused(refusing));
  const long playing = OpenPlayingPort(&view);
  EXPECT_EQ(FeedPort(playing, playable->file, 15, time), 0);
  EXPECT_FALSE(PlayPortStreamRefused(playing));
  ClosePort(playing);
  ClosePort(refusing);
  EXPECT_FALSE(PlayPortStreamRefused(refusing)) << "a closed port refuses nothing";
  SetPlayLogSink(nullptr);
  const Bytes written = playtest::ReadFile(file);
  const std::string log(written.begin(), written.end());
  const std::string line = " [ERR] SFStreamParser.cpp:";
  const size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "told once: " << log;
  EXPECT_EQ(log.find("stream format has no parser here, input refused. code:"), log.find(' ', at + line.size()) + 1)
      << log;
  EXPECT_EQ(log.find("Enter PLAY_"), std::string::npos) << "the entry traces are no error lines";
}

// A line is one line whatever the text a peer put into it, and the file
// stays within its bound: past it the lines start a new file and the old one
// is kept beside it.
TEST(PlayLogFileTest, LinesStayLinesAndTheFileStaysBounded) {
  playtest::TempDir dir;
  const std::filesystem::path file = dir.file("play.log");
  CPlayLogFile writer(file, nullptr);
  writer.Write(PlayLogRecord{"FFDemuxStream.cpp", 12, kPlayLogError, "codec FourCC Z\nZ\rZ\x1b"});
  Bytes written = playtest::ReadFile(file.string());
  std::string log(written.begin(), written.end());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("FFDemuxStream.cpp:12 codec FourCC Z?Z?Z?\n"), std::string::npos) << log;
  const std::string text(200, 'x');
  for (uint64_t i = 0; i < 2 * CPlayLogFile::kMaxFileBytes / text.size() + 10; ++i) {
    writer.Write(PlayLogRecord{"playgraph.cpp", 1, kPlayLogError, text});
  }
  EXPECT_LE(std::filesystem::file_size(file), CPlayLogFile::kMaxFileBytes);
  EXPECT_LE(std::filesystem::file_size(file.string() + ".1"), CPlayLogFile::kMaxFileBytes);
  EXPECT_GT(std::filesystem::file_size(file.string() + ".1"), CPlayLogFile::kMaxFileBytes - 300);
}

// What the parser says of a stream it refuses it says once per open port: a
// stop and play again start the stream anew but are the same open, while
// closing the stream and opening it again is a new open that says it again.
TEST(RefusedStreamPortTest, ARefusalIsToldOncePerOpenNotOncePerPlay) {
  const MadeStream* unparsable = Make(Sources(8000, 1) + X264() + "-an -f mp4", false, false);
  if (!unparsable) GTEST_SKIP() << "ffmpeg cannot write the stream";
  constexpr const char* kLine = "stream format has no parser here, input refused";
  playtest::VirtualTime time;
  PortProbe probe;
  const long port = OpenPlayingPort(&probe.view);
  int refused = 0;
  for (int play = 0; play < 2; ++play) {
    refused += FeedPort(port, unparsable->file, 15, time);
    ASSERT_EQ(PLAY_Stop(port), 1);
    ASSERT_EQ(PLAY_Play(port, &probe.view), 1);
  }
  EXPECT_EQ(probe.Logged(kLine), 1u) << "a play after a stop is not a new open";
  ASSERT_EQ(PLAY_Stop(port), 1);
  ASSERT_EQ(PLAY_CloseStream(port), 1);
  ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, kPoolSize), 1);
  ASSERT_EQ(PLAY_Play(port, &probe.view), 1);
  refused += FeedPort(port, unparsable->file, 15, time);
  ClosePort(port);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(probe.Logged(kLine), 2u) << "a new open says it again";
}

// A nested stream (extension 0x92) that cannot be parsed loses only itself:
// its refusal is logged once for the open port, and a nested stream that
// follows plays, on a second analyzer made anew rather than one that refused
// for good.
TEST(NestedStreamPortTest, AnUnparsableNestedStreamIsLoggedOnceAndTheNextOnePlays) {
  const MadeStream* unparsable = Make(Sources(8000, 1) + X264() + "-an -f mp4", false, false);
  const MadeStream* playable = Make(Sources(8000, 1) + X264() + "-an -f vob", true, false);
  if (!unparsable || !playable) GTEST_SKIP() << "ffmpeg cannot write the streams";
  sp::VsavBytes stream;
  int32_t sequence = 0;
  const sp::VsavBytes nestedAtZero = {0x92, 0, 1, 0, 0, 0, 0, 0};
  auto nest = [&](const Bytes& inner, size_t piece) {
    for (size_t at = 0; at < inner.size(); at += piece) {
      sp::VsavFrameFields fields;
      fields.sequence = sequence++;
      fields.extensions = nestedAtZero;
      fields.payload = std::span<const uint8_t>(inner.data() + at, std::min(piece, inner.size() - at));
      sp::AppendVsavFrame(fields, stream);
    }
  };
  nest(unparsable->file, unparsable->file.size());  // refused at its first bytes
  nest(unparsable->file, unparsable->file.size());  // and again: logged once all the same
  nest(playable->file, 4096);
  playtest::VirtualTime time;
  PortProbe probe;
  const long port = OpenPlayingPort(&probe.view);
  const int refused = FeedPort(port, Bytes(stream.begin(), stream.end()), 9, time);
  ASSERT_TRUE(time.Run(1000000, kSleepers, kTimerStepUs));
  ClosePort(port);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(probe.Logged("nested stream format has no parser here, nested stream dropped"), 1u);
  std::lock_guard<std::mutex> lock(probe.mutex);
  EXPECT_FALSE(probe.screens.empty()) << "the playable nested stream showed nothing";
}

}  // namespace
}  // namespace playsdk
