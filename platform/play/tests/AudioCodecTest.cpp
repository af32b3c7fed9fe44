// Audio frames made by ffmpeg's encoders, wrapped in VSAV and decoded by the
// audio decode stage: G.711 equals ffmpeg's own s16le decode sample for sample;
// the codecs of libraries give sound of the right length.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>

#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/StreamAnalyzer/SFStreamParser.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/tests/PlayTestSupport.h"

namespace playsdk {
namespace {

using playtest::Bytes;
namespace sp = Daver::StreamParser;

class AudioCollector : public ISFParserCallback {
 public:
  int OnFrame(PlayFrameInfo* frame) override {
    if (frame->nType != kFrameTypeAudio) return 0;
    bodies.emplace_back(frame->pBody, frame->pBody + frame->nBodyLength);
    frames.push_back(*frame);
    return 0;
  }
  int OnRawData(const uint8_t*, int, int) override { return 0; }
  std::vector<PlayFrameInfo> frames;
  std::vector<Bytes> bodies;
};

struct G711Case {
  const char* name;
  const char* format;  // ffmpeg's raw format name
  uint8_t vsavCodec;
  int encodeType;
};

class G711Test : public ::testing::TestWithParam<G711Case> {};

TEST_P(G711Test, DecodesLikeFfmpeg) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  const G711Case& c = GetParam();
  playtest::TempDir dir;
  const std::string coded = dir.file("a.g711");
  const std::string pcm = dir.file("a.pcm");
  ASSERT_TRUE(playtest::Run("ffmpeg -hide_banner -y -f lavfi -i sine=frequency=1000:sample_rate=8000:duration=1 "
                            "-af volume=0.9 -ac 1 -f " + std::string(c.format) + " " + coded));
  ASSERT_TRUE(playtest::Run("ffmpeg -hide_banner -y -f " + std::string(c.format) + " -ar 8000 -ac 1 -i " + coded +
                            " -f s16le " + pcm));
  const Bytes g711 = playtest::ReadFile(coded);
  const Bytes reference = playtest::ReadFile(pcm);
  ASSERT_EQ(reference.size(), g711.size() * 2);

  sp::VsavWriter writer(sp::VsavVideoFormat{}, sp::VsavAudioFormat{1, c.vsavCodec, 0});
  Bytes stream;
  for (size_t at = 0; at < g711.size(); at += 160) {
    const size_t n = std::min<size_t>(160, g711.size() - at);
    writer.AppendAudio(std::span<const uint8_t>(g711.data() + at, n), stream);
  }
  AudioCollector collector;
  CSFStreamParser parser;
  ASSERT_EQ(parser.Open(&collector), 0);
  parser.InputData(stream.data(), static_cast<uint32_t>(stream.size()));
  parser.Close();
  ASSERT_EQ(collector.frames.size(), (g711.size() + 159) / 160);

  CAudioDecode stage;
  Bytes decoded;
  for (size_t i = 0; i < collector.frames.size(); ++i) {
    PlayFrameInfo frame = collector.frames[i];
    frame.pBody = collector.bodies[i].data();
    ASSERT_EQ(frame.nEncodeType, c.encodeType);
    ASSERT_EQ(frame.nSampleRate, 8000u);
    AudioOutParam out{};
    ASSERT_EQ(stage.Decode(&frame, &out), 0);
    decoded.insert(decoded.end(), out.pBuffer, out.pBuffer + out.nDataLen);
  }
  ASSERT_EQ(decoded.size(), reference.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    ASSERT_EQ(decoded[i], reference[i]) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Laws, G711Test,
                         ::testing::Values(G711Case{"Alaw", "alaw", 14, 14}, G711Case{"Mulaw", "mulaw", 10, 22}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CodecCase {
  const char* name;
  const char* encode;  // ffmpeg output options
  int encodeType;
  int sampleRate;
  // How the coded file splits into the frames the stage takes.
  enum Split { kAdts, kMpegAudio, kWhole } split;
};

// Splits ADTS or MPEG audio frames by their headers.
std::vector<Bytes> SplitFrames(const Bytes& data, CodecCase::Split split) {
  std::vector<Bytes> frames;
  size_t at = 0;
  while (at + 7 < data.size()) {
    size_t length = 0;
    if (split == CodecCase::kAdts) {
      if (data[at] != 0xFF || (data[at + 1] & 0xF0) != 0xF0) break;
      length = ((data[at + 3] & 0x03) << 11) | (data[at + 4] << 3) | (data[at + 5] >> 5);
    } else {
      if (data[at] != 0xFF || (data[at + 1] & 0xE0) != 0xE0) break;
      // MPEG-1 Layer II at 48 kHz, 128 kbit/s or Layer III: from the header.
      static const int kBitrates[2][16] = {{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
                                           {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
      static const int kRates[4] = {44100, 48000, 32000, 0};
      const int layer = 4 - ((data[at + 1] >> 1) & 3);
      const int bitrate = kBitrates[layer == 3 ? 1 : 0][data[at + 2] >> 4] * 1000;
      const int rate = kRates[(data[at + 2] >> 2) & 3];
      const int padding = (data[at + 2] >> 1) & 1;
      if (!bitrate || !rate) break;
      length = static_cast<size_t>(144 * bitrate / rate + padding);
    }
    if (length == 0 || at + length > data.size()) break;
    frames.emplace_back(data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
  }
  return frames;
}

class AudioCodecTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(AudioCodecTest, DecodesFramesOfRealEncoder) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  const CodecCase& c = GetParam();
  playtest::TempDir dir;
  const std::string coded = dir.file("a.coded");
  if (!playtest::Run("ffmpeg -hide_banner -y -f lavfi -i sine=frequency=440:sample_rate=" +
                     std::to_string(c.sampleRate) + ":duration=1 -ac 1 " + c.encode + " " + coded)) {
    GTEST_SKIP() << "encoder not available: " << c.encode;
  }
  const Bytes data = playtest::ReadFile(coded);
  std::vector<Bytes> frames;
  if (c.split == CodecCase::kWhole) {
    frames.push_back(data);
  } else {
    frames = SplitFrames(data, c.split);
  }
  ASSERT_GT(frames.size(), 3u);
  CAudioDecode stage;
  size_t total = 0;
  for (const Bytes& body : frames) {
    PlayFrameInfo frame{};
    frame.nType = kFrameTypeAudio;
    frame.nEncodeType = static_cast<uint8_t>(c.encodeType);
    frame.pBody = body.data();
    frame.nBodyLength = static_cast<uint32_t>(body.size());
    frame.nSampleRate = static_cast<uint32_t>(c.sampleRate);
    frame.nBitsPerSample = 16;
    frame.nChannels = 1;
    AudioOutParam out{};
    if (stage.Decode(&frame, &out) == 0) total += out.nDataLen;
  }
  // One second of mono 16-bit sound, less what the codec's start-up delay holds.
  const size_t second = static_cast<size_t>(c.sampleRate) * 2;
  EXPECT_GT(total, second * 8 / 10);
  EXPECT_LE(total, second * 12 / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, AudioCodecTest,
    ::testing::Values(CodecCase{"Aac", "-c:a aac -b:a 64k -f adts", kAudioAac, 16000, CodecCase::kAdts},
                      CodecCase{"Mp2", "-c:a mp2 -b:a 128k -f mp2", kAudioMp2, 48000, CodecCase::kMpegAudio},
                      CodecCase{"Mp3", "-c:a libmp3lame -b:a 64k -f mp3 -write_xing 0 -id3v2_version 0", kAudioMp3,
                                44100, CodecCase::kMpegAudio}),
    [](const auto& info) { return std::string(info.param.name); });

// AMR-NB in the storage format (file header, then frames), made by the
// opencore encoder: every frame gives 160 samples, the header none.
TEST(AmrTest, DecodesStorageFormatFrameByFrame) {
  void* encoder = Encoder_Interface_init(0);
  ASSERT_NE(encoder, nullptr);
  Bytes payload = {'#', '!', 'A', 'M', 'R', '\n'};
  constexpr int kFrames = 10;
  for (int f = 0; f < kFrames; ++f) {
    short samples[160];
    for (int i = 0; i < 160; ++i) samples[i] = static_cast<short>(8000 * std::sin((f * 160 + i) * 0.3));
    unsigned char out[64];
    const int n = Encoder_Interface_Encode(encoder, MR122, samples, out, 0);
    ASSERT_GT(n, 0);
    payload.insert(payload.end(), out, out + n);
  }
  Encoder_Interface_exit(encoder);
  CAudioDecode stage;
  PlayFrameInfo frame{};
  frame.nType = kFrameTypeAudio;
  frame.nEncodeType = static_cast<uint8_t>(kAudioAmr);
  frame.pBody = payload.data();
  frame.nBodyLength = static_cast<uint32_t>(payload.size());
  frame.nSampleRate = 8000;
  frame.nBitsPerSample = 16;
  frame.nChannels = 1;
  AudioOutParam out{};
  ASSERT_EQ(stage.Decode(&frame, &out), 0);
  EXPECT_EQ(out.nDataLen, 320u * kFrames);
  // Sound, not silence: the later frames carry the sine.
  const auto* pcm = reinterpret_cast<const int16_t*>(out.pBuffer);
  int peak = 0;
  for (uint32_t i = 160 * 5; i < out.nDataLen / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
  EXPECT_GT(peak, 2000);
}

}  // namespace
}  // namespace playsdk
