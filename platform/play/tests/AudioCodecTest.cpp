// Audio frames made by ffmpeg's encoders, wrapped in VSAV and decoded by the
// audio decode stage: G.711 equals ffmpeg's own s16le decode sample for sample;
// the codecs of libraries give sound of the right length.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <fstream>
#include <optional>

#include <cmath>

#include "kit/media/VideoView.h"
#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/AudioDecode/AmrStorage.h"
#include "platform/play/AudioDecode/CutFrameJoin.h"
#include "platform/play/PlayLog.h"
#include "platform/play/PlayLogFile.h"
#include "platform/play/StreamAnalyzer/SFStreamParser.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/tests/AmrPort.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::AmrPlayer;
using playtest::AmrRecords;
using playtest::Bytes;
using playtest::EncodeAmr;
using playtest::kAmrLeadFrames;
namespace sp = Daver::StreamParser;

class AudioCollector : public ISFParserCallback {
 public:
  int OnFrame(PlayFrameInfo* frame) override {
    if (frame->nType != kFrameTypeAudio) return 0;
    const uint8_t* body = frame->pBody;  // packed fields are read by value
    bodies.emplace_back(body, body + frame->nBodyLength);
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
    ASSERT_EQ(+frame.nSampleRate, 8000u);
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

// Decodes frame payloads with the stage; the concatenated output.
Bytes DecodeAll(int encodeType, const std::vector<Bytes>& payloads, int sampleRate, int channels = 1) {
  CAudioDecode stage;
  Bytes decoded;
  for (const Bytes& body : payloads) {
    PlayFrameInfo frame{};
    frame.nType = kFrameTypeAudio;
    frame.nEncodeType = static_cast<uint8_t>(encodeType);
    frame.pBody = body.data();
    frame.nBodyLength = static_cast<uint32_t>(body.size());
    frame.nSampleRate = static_cast<uint32_t>(sampleRate);
    frame.nBitsPerSample = 16;
    frame.nChannels = static_cast<uint8_t>(channels);
    AudioOutParam out{};
    if (stage.Decode(&frame, &out) == 0) decoded.insert(decoded.end(), out.pBuffer, out.pBuffer + out.nDataLen);
  }
  return decoded;
}

// AMR payloads as a VSAV port hands them to the stage: numbered by their
// source, or by a parser (the new stream), a stop between two of them.
struct AmrPayload {
  Bytes body;
  uint32_t number;
  uint8_t streamType = 8;  // VSAV
  bool stopBefore = false;
  uint8_t encodeType = kAudioAmr;
};

Bytes DecodeAmrPayloads(const std::vector<AmrPayload>& payloads) {
  CAudioDecode stage;
  Bytes decoded;
  for (const AmrPayload& payload : payloads) {
    if (payload.stopBefore) stage.Restart();
    PlayFrameInfo frame{};
    frame.nType = kFrameTypeAudio;
    frame.nStreamType = payload.streamType;
    frame.nSequence = payload.number;
    frame.nEncodeType = payload.encodeType;
    frame.pBody = payload.body.data();
    frame.nBodyLength = static_cast<uint32_t>(payload.body.size());
    frame.nSampleRate = 8000;
    frame.nBitsPerSample = 16;
    frame.nChannels = 1;
    AudioOutParam out{};
    if (stage.Decode(&frame, &out) == 0) decoded.insert(decoded.end(), out.pBuffer, out.pBuffer + out.nDataLen);
  }
  return decoded;
}

// The file header and eight frames of four modes (32, 13, 21 and 27 bytes),
// unit by unit, after as many whole frames in payloads of their own, numbered
// one by one, as a track needs before its numbers are taken for a counter.
struct AmrUnits {
  std::vector<AmrPayload> lead;
  std::vector<Bytes> units;
  // The units joined, without those from `without` to `through`.
  Bytes Joined(size_t without = SIZE_MAX, size_t through = 0) const {
    Bytes out;
    for (size_t u = 0; u < units.size(); ++u)
      if (u < without || u > std::max(without, through)) out.insert(out.end(), units[u].begin(), units[u].end());
    return out;
  }
};

AmrUnits EncodeAmrUnits() {
  AmrUnits out;
  // The lead and the units from encoders of their own: the units' bytes do
  // not change with the lead's length.
  void* lead = Encoder_Interface_init(0);
  void* encoder = Encoder_Interface_init(0);
  if (!lead || !encoder) return out;
  out.units.push_back({'#', '!', 'A', 'M', 'R', '\n'});
  const Mode modes[] = {MR122, MR475, MR795, MR102};
  constexpr int kWarmUp = 16;  // frames the units' encoder takes first
  const int leadFrames = static_cast<int>(CutFrameJoin::kRecordsInOrder);
  auto tone = [](int f, short* samples) {
    for (int i = 0; i < 160; ++i) samples[i] = static_cast<short>(8000 * std::sin((f * 160 + i) * 0.2));
  };
  for (int f = 0; f < leadFrames; ++f) {
    short samples[160];
    tone(f, samples);
    unsigned char bytes[64];
    const int n = Encoder_Interface_Encode(lead, MR122, samples, bytes, 0);
    if (n <= 0) break;
    out.lead.push_back({Bytes(bytes, bytes + n), static_cast<uint32_t>(f)});
  }
  for (int f = 0; f < kWarmUp + 8; ++f) {
    short samples[160];
    tone(f, samples);
    unsigned char bytes[64];
    const int n = Encoder_Interface_Encode(encoder, f < kWarmUp ? MR122 : modes[f % 4], samples, bytes, 0);
    if (n <= 0) break;
    if (f >= kWarmUp) out.units.emplace_back(bytes, bytes + n);
  }
  Encoder_Interface_exit(lead);
  Encoder_Interface_exit(encoder);
  return out;
}

// A payload may end inside a frame (or inside the file header): where the
// next payload's number goes on by one from a counter, its start is kept and
// completed by that payload, so the sound is the same wherever the stream is
// cut, and no frame loses its 20 ms.
TEST(AmrTest, FrameSplitAcrossPayloadsAtEveryByteDecodesTheSame) {
  const AmrUnits amr = EncodeAmrUnits();
  ASSERT_EQ(amr.units.size(), 9u);
  const Bytes stream = amr.Joined();
  const uint32_t next = CutFrameJoin::kRecordsInOrder;
  std::vector<AmrPayload> whole = amr.lead;
  whole.push_back({stream, next});
  const Bytes expected = DecodeAmrPayloads(whole);
  ASSERT_EQ(expected.size(), 320u * (amr.lead.size() + 8));
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    std::vector<AmrPayload> payloads = amr.lead;
    payloads.push_back({Bytes(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut)), next});
    payloads.push_back({Bytes(stream.begin() + static_cast<ptrdiff_t>(cut), stream.end()), next + 1});
    EXPECT_EQ(DecodeAmrPayloads(payloads), expected) << "cut at byte " << cut;
  }
  // Cut into 3-byte payloads: frames span several of them.
  std::vector<AmrPayload> pieces = amr.lead;
  for (size_t at = 0; at < stream.size(); at += 3) {
    pieces.push_back({Bytes(stream.begin() + static_cast<ptrdiff_t>(at),
                            stream.begin() + static_cast<ptrdiff_t>(std::min(at + 3, stream.size()))),
                      static_cast<uint32_t>(next + at / 3)});
  }
  EXPECT_EQ(DecodeAmrPayloads(pieces), expected);
}

// Where the next payload may not continue the one that ended inside a unit
// (its number two past, the same again, counted by a parser, or no counter
// seen yet), the cut unit is let go whole: its kept start is never completed
// with bytes that may belong to another frame, and where the next payload's
// frames begin is read from the format, so the frames after it are read in
// step. Cut at every byte, the sound is the stream's without the one cut
// unit; only where the format allows another reading of the frames that begin
// in the next payload's first 32 bytes (this stream changes its speech mode
// at every frame) are those let go with it. No frame is ever misread.
TEST(AmrTest, ACutUnitIsLetGoWholeWhereTheNextPayloadMayNotContinueIt) {
  const AmrUnits amr = EncodeAmrUnits();
  ASSERT_EQ(amr.units.size(), 9u);
  const Bytes stream = amr.Joined();
  const uint32_t next = CutFrameJoin::kRecordsInOrder;
  struct Doubt {
    const char* name;
    uint32_t secondNumber;
    uint8_t streamType;
    bool withLead;
  };
  const Doubt doubts[] = {
      {"a record lost between", next + 2, 8, true},
      {"numbered alike", next, 8, true},
      {"counted by a parser", next + 1, 4, true},
      {"no counter seen yet", next + 1, 8, false},
  };
  for (const Doubt& doubt : doubts) {
    // What a fresh decoder makes of the stream without units `unit` to
    // `through`.
    auto without = [&](size_t unit, size_t through) {
      std::vector<const Bytes*> frames;
      if (doubt.withLead)
        for (const AmrPayload& lead : amr.lead) frames.push_back(&lead.body);
      for (size_t u = 0; u < amr.units.size(); ++u)
        if (u < unit || u > through) frames.push_back(&amr.units[u]);
      return playtest::DecodeAmrFrames(frames);
    };
    size_t unit = 0, unitEnd = amr.units[0].size();
    int lettingGoMore = 0;
    for (size_t cut = 1; cut < stream.size(); ++cut) {
      if (cut == unitEnd) {
        unitEnd += amr.units[++unit].size();
        continue;  // nothing cut
      }
      std::vector<AmrPayload> payloads = doubt.withLead ? amr.lead : std::vector<AmrPayload>{};
      payloads.push_back({Bytes(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut)), next, doubt.streamType});
      payloads.push_back(
          {Bytes(stream.begin() + static_cast<ptrdiff_t>(cut), stream.end()), doubt.secondNumber, doubt.streamType});
      const Bytes heard = DecodeAmrPayloads(payloads);
      bool matched = heard == without(unit, unit);
      // The units after the cut one that begin in the next payload's first
      // 32 bytes.
      size_t through = unit, begins = unitEnd;
      while (!matched && through + 1 < amr.units.size() && begins < cut + amr::kLongestUnit) {
        begins += amr.units[++through].size();
        matched = heard == without(unit, through);
        lettingGoMore += matched ? 1 : 0;
      }
      EXPECT_TRUE(matched) << doubt.name << ", cut at byte " << cut << " in unit " << unit << ": heard "
                           << heard.size() / 320 << " frames, not the stream's without the cut unit";
    }
    std::printf("[ measured ] %s: frames after the cut one let go at %d of the cuts\n", doubt.name, lettingGoMore);
  }
}

// A payload with more frames than the work buffer holds: the frames past its
// room are not heard, but the walk goes on over them, so a frame cut by the
// payload's end is still completed from the next payload and the frames after
// it are heard in step.
TEST(AmrTest, FramesPastTheWorkBufferAreWalkedOverInStep) {
  const AmrUnits amr = EncodeAmrUnits();
  ASSERT_EQ(amr.lead.size(), CutFrameJoin::kRecordsInOrder);
  constexpr size_t kRoom = AUDIO_WORK_BUFFER_SIZE / 320;  // frames a payload's sound can hold
  constexpr size_t kFrames = kRoom + 8;
  void* encoder = Encoder_Interface_init(0);
  ASSERT_NE(encoder, nullptr);
  std::vector<Bytes> frames;
  for (size_t f = 0; f < kFrames; ++f) {
    short samples[160];
    for (int i = 0; i < 160; ++i) samples[i] = static_cast<short>(6000 * std::sin((f * 160 + i) * 0.13));
    unsigned char bytes[64];
    const int n = Encoder_Interface_Encode(encoder, MR122, samples, bytes, 0);
    ASSERT_EQ(n, 32);
    frames.emplace_back(bytes, bytes + n);
  }
  Encoder_Interface_exit(encoder);
  const size_t cutFrame = kFrames - 4;  // the first payload ends 10 bytes into it
  Bytes first, second;
  for (size_t f = 0; f < kFrames; ++f) {
    Bytes& to = f < cutFrame ? first : second;
    to.insert(to.end(), frames[f].begin(), frames[f].end());
  }
  first.insert(first.end(), second.begin(), second.begin() + 10);
  second.erase(second.begin(), second.begin() + 10);
  const uint32_t next = CutFrameJoin::kRecordsInOrder;
  std::vector<AmrPayload> payloads = amr.lead;
  payloads.push_back({first, next});
  payloads.push_back({second, next + 1});
  // What is heard: the lead, the frames the first payload's room holds, then
  // the cut frame and the ones after it.
  std::vector<AmrPayload> expected = amr.lead;
  Bytes held, after;
  for (size_t f = 0; f < kFrames; ++f) {
    Bytes& to = f < kRoom ? held : after;
    if (f < kRoom || f >= cutFrame) to.insert(to.end(), frames[f].begin(), frames[f].end());
  }
  expected.push_back({held, next});
  expected.push_back({after, next + 1});
  const Bytes sound = DecodeAmrPayloads(payloads);
  EXPECT_EQ(sound.size(), 320 * (amr.lead.size() + kRoom + (kFrames - cutFrame)));
  EXPECT_TRUE(sound == DecodeAmrPayloads(expected)) << "the frames after the full payload were not heard in step";
}

// After a stop, the next payload is read from its start: the unit the last
// payload cut is dropped, and a payload that begins with whole frames (more
// than one frame's bytes: fewer may lie inside a frame) is heard as if the
// cut unit had never come. So too where a record of another codec came
// between, and the AMR adapter was not the stage's at the stop.
TEST(AmrTest, AStopDropsTheCutUnitAndReadsTheNextPayloadFromItsStart) {
  const AmrUnits amr = EncodeAmrUnits();
  ASSERT_EQ(amr.units.size(), 9u);
  const uint32_t next = CutFrameJoin::kRecordsInOrder;
  Bytes cut = amr.units[1];
  cut.insert(cut.end(), amr.units[2].begin(), amr.units[2].begin() + 10);
  for (const bool g711Between : {false, true}) {
    std::vector<AmrPayload> payloads = amr.lead;
    std::vector<AmrPayload> expected = amr.lead;
    payloads.push_back({cut, next});
    expected.push_back({amr.units[1], next});
    if (g711Between) {
      const AmrPayload g711{Bytes(160, 0xD5), 0, 8, false, kAudioG711a};
      payloads.push_back(g711);
      expected.push_back(g711);
    }
    const Bytes afterStop = amr.Joined(0, 2);  // units 3 to 8
    payloads.push_back({afterStop, next + 1, 8, true});
    expected.push_back({afterStop, next + 1});
    EXPECT_EQ(DecodeAmrPayloads(payloads), DecodeAmrPayloads(expected)) << (g711Between ? "G.711 between" : "");
  }
}

// The same through a play port: the first AMR record ends inside a frame, then
// the stream breaks (the record that continued it arrives damaged, frames are
// lost, which the gap in the picture numbers tells, play stops and starts
// again, the sound record that continued it never arrives, which the gap in
// the sound records' numbers tells, the sound record that continued it never
// arrives and a data record comes next, whose number (sound and data share one
// count) tells the gap, or a damaged picture record's stated length runs over
// it), then a record of another frame comes. The port plays
// exactly what it plays when the first record holds no cut frame at all: the
// kept start is never completed with the other record's bytes.
enum class AmrBreak { DamagedRecord, LostFrames, Stop, LostSoundRecord, LostSoundRecordThenData, DamagedPictureOverSound };

class AmrPortTest : public ::testing::TestWithParam<AmrBreak> {};

TEST_P(AmrPortTest, ACutFrameIsNotCompletedAcrossABreak) {
  const AmrRecords amr = EncodeAmr(3);
  ASSERT_EQ(amr.frames.size(), 3u);
  constexpr int kLeadFrames = kAmrLeadFrames;
  const Bytes& lead = amr.lead;
  const std::vector<Bytes>& frames = amr.frames;
  constexpr size_t kCut = 10;
  // What a port plays of the lead-in, `first`, the break, then a record that
  // begins with the third frame.
  auto play = [&](const Bytes& first) {
    AmrPlayer player;
    sp::VsavWriter& writer = player.writer;
    // Each record is played out before the next comes (a record's frames are
    // 20 ms each).
    auto input = [&](sp::VsavBytes record, uint64_t playUs) { player.Input(std::move(record), playUs); };
    input(writer.AudioFrame(lead), kLeadFrames * 20000);
    const uint8_t picture[] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};  // no picture a decoder takes
    if (GetParam() == AmrBreak::LostFrames || GetParam() == AmrBreak::DamagedPictureOverSound) {
      input(writer.VideoFrame(0xFD, picture), 40000);
    }
    if (GetParam() == AmrBreak::DamagedPictureOverSound) writer.otherSequence = 0;
    input(writer.AudioFrame(first), 40000);
    if (GetParam() == AmrBreak::DamagedRecord) {
      sp::VsavBytes damaged = writer.AudioFrame(std::span<const uint8_t>(frames[1]).subspan(kCut));
      damaged[damaged.size() - 9] ^= 0x55;  // the payload's last byte: its check fails
      input(damaged, 20000);
    } else if (GetParam() == AmrBreak::LostFrames) {
      writer.videoSequence += 3;  // three pictures, and the sound between them, lost
      input(writer.VideoFrame(0xFD, picture), 40000);
    } else if (GetParam() == AmrBreak::LostSoundRecord) {
      (void)writer.AudioFrame(std::span<const uint8_t>(frames[1]).subspan(kCut));  // made, never sent
    } else if (GetParam() == AmrBreak::LostSoundRecordThenData) {
      (void)writer.AudioFrame(std::span<const uint8_t>(frames[1]).subspan(kCut));  // made, never sent
      const uint8_t data[] = {1, 2, 3, 4};
      sp::VsavBytes record;
      writer.AppendData(0, data, record);
      input(record, 0);
    } else if (GetParam() == AmrBreak::DamagedPictureOverSound) {
      // The picture record's length field (its header sum made to match)
      // says it ends where the sound record behind it ends: its trailer
      // check fails and the parser skips both. The sound records of this
      // stream carry no numbers, so only the damage tells that sound went
      // missing.
      sp::VsavBytes damaged = writer.VideoFrame(0xFD, picture);
      writer.otherSequence = 0;
      const sp::VsavBytes swallowed = writer.AudioFrame(std::span<const uint8_t>(frames[1]).subspan(kCut));
      const uint32_t length = static_cast<uint32_t>(damaged.size() + swallowed.size());
      for (int i = 0; i < 4; ++i) damaged[12 + i] = static_cast<uint8_t>(length >> (8 * i));
      uint8_t sum = 0;
      for (int i = 0; i < 23; ++i) sum = static_cast<uint8_t>(sum + damaged[i]);
      damaged[23] = sum;
      damaged.insert(damaged.end(), swallowed.begin(), swallowed.end());
      input(damaged, 40000);
    } else {
      EXPECT_EQ(PLAY_Stop(player.port), 1);
      EXPECT_EQ(PLAY_Play(player.port, &player.view), 1);
    }
    if (GetParam() == AmrBreak::DamagedPictureOverSound) writer.otherSequence = 0;
    // A stop resets stream detection: the next record is long enough for it.
    Bytes next = frames[2];
    next.insert(next.end(), lead.begin(), lead.end());
    input(writer.AudioFrame(next), (kLeadFrames + 1) * 20000);
    return player.Close();
  };
  Bytes cut = frames[0];
  cut.insert(cut.end(), frames[1].begin(), frames[1].begin() + kCut);
  const Bytes whole = play(frames[0]);
  EXPECT_EQ(whole.size(), (2u * kLeadFrames + 2) * 320) << "every whole frame played";
  const Bytes heard = play(cut);
  EXPECT_EQ(heard.size(), whole.size());
  EXPECT_TRUE(heard == whole) << "the cut frame's start changed what was heard after the break";
}

INSTANTIATE_TEST_SUITE_P(Breaks, AmrPortTest,
                         ::testing::Values(AmrBreak::DamagedRecord, AmrBreak::LostFrames, AmrBreak::Stop,
                                           AmrBreak::LostSoundRecord, AmrBreak::LostSoundRecordThenData,
                                           AmrBreak::DamagedPictureOverSound),
                         [](const auto& info) {
                           switch (info.param) {
                             case AmrBreak::DamagedRecord: return "DamagedRecord";
                             case AmrBreak::LostFrames: return "LostFrames";
                             case AmrBreak::Stop: return "Stop";
                             case AmrBreak::LostSoundRecord: return "LostSoundRecord";
                             case AmrBreak::LostSoundRecordThenData: return "LostSoundRecordThenData";
                             case AmrBreak::DamagedPictureOverSound: return "DamagedPictureOverSound";
                           }
                           return "";
                         });

// A VSAV stream of two sound tracks: AMR on the first, each record cut 10
// bytes into a frame its successor goes on with, and between two of its
// records one of the second track in another encode type: G.711, a codec
// without a decoder, or AMR of the other number with cuts of its own. Each
// such record makes the stage replace its adapter, and with it the AMR codec,
// but not where each track's frames begin: through a port, every AMR record's
// frames are heard whole and in step, byte for byte what a fresh decoder
// makes of them, and a cut frame is completed from the next record of its
// track once the track's counter is proven.
TEST(AmrTest, ARecordOfAnotherCodecBetweenTwoAmrRecordsLeavesEachTrackInStep) {
  // Of each track: enough that the counter is shown (31 steps by one: a lap
  // of a counter that shows them is more records than an AMR frame has
  // bytes) and cut frames are completed after it.
  constexpr int kCounterShownAt = 31;
  constexpr int kRecords = kCounterShownAt + 6;
  constexpr int kFramesPerRecord = 8;  // frames a record's span holds
  constexpr size_t kCutAt = 10;
  constexpr uint8_t kRefused = 30;
  const playtest::AmrRecords amr = playtest::EncodeAmr(2 * (kRecords * kFramesPerRecord + 1));
  ASSERT_EQ(amr.frames.size(), 2u * (kRecords * kFramesPerRecord + 1));
  const uint32_t packedTime = sp::PackVsavTime(2026, 12, 17, 9, 0, 0);
  auto record = [&](uint8_t track, uint8_t codec, uint32_t number, const Bytes& payload, sp::VsavBytes& out) {
    sp::VsavFrameFields fields;
    fields.frameType = 0xF0;
    fields.sequence = number;
    fields.packedTime = packedTime;
    fields.timeStamp = static_cast<uint16_t>(number * kFramesPerRecord * 20);
    sp::AddExtAudio(fields.extensions, 1, codec, 0);
    fields.extensions.insert(fields.extensions.end(), {0x96, 2, track, 0});
    sp::AddExtCrc(fields.extensions, payload);
    fields.payload = payload;
    sp::AppendVsavFrame(fields, out);
  };
  // Record k of a track: the track's stream of frames cut into records that
  // each end kCutAt bytes into a frame.
  auto frameOf = [&](int track, int f) -> const Bytes& {
    return amr.frames[track * (kRecords * kFramesPerRecord + 1) + f];
  };
  auto amrPayload = [&](int track, int k) {
    Bytes stream;
    for (int f = 0; f <= kRecords * kFramesPerRecord; ++f)
      stream.insert(stream.end(), frameOf(track, f).begin(), frameOf(track, f).end());
    const size_t span = kFramesPerRecord * playtest::kAmrFrameBytes;
    const size_t from = k == 0 ? 0 : k * span + kCutAt, to = (k + 1) * span + kCutAt;
    return Bytes(stream.begin() + static_cast<ptrdiff_t>(from), stream.begin() + static_cast<ptrdiff_t>(to));
  };
  // What a fresh decoder makes of record k of a track: the frame cut before
  // it where the track's counter has been shown, then its whole frames.
  auto amrSound = [&](int track, int k) {
    std::vector<const Bytes*> frames;
    if (k >= kCounterShownAt) frames.push_back(&frameOf(track, k * kFramesPerRecord));
    for (int f = k * kFramesPerRecord + (k > 0 ? 1 : 0); f < (k + 1) * kFramesPerRecord; ++f)
      frames.push_back(&frameOf(track, f));
    return playtest::DecodeAmrFrames(frames);
  };
  Bytes g711(160);
  for (size_t i = 0; i < g711.size(); ++i) g711[i] = static_cast<uint8_t>(0x55 ^ (i * 13));
  const Bytes g711Sound = DecodeAll(kAudioG711a, {g711}, 8000);
  ASSERT_EQ(g711Sound.size(), 320u);
  struct Between {
    const char* name;
    uint8_t codec;
  };
  for (const Between& between : {Between{"G.711", kAudioG711a}, Between{"a codec without a decoder", kRefused},
                                 Between{"AMR of the other number", kAudioAmrB}}) {
    sp::VsavBytes input;
    Bytes lead(4200);
    for (size_t i = 0; i < lead.size(); ++i) lead[i] = static_cast<uint8_t>(i * 7);
    sp::VsavFrameFields leadFields;  // a data record as long as stream detection needs
    leadFields.frameType = 0xF1;
    leadFields.subType = 9;
    leadFields.packedTime = packedTime;
    sp::AddExtCrc(leadFields.extensions, lead);
    leadFields.payload = lead;
    sp::AppendVsavFrame(leadFields, input);
    Bytes expected;
    for (int k = 0; k < kRecords; ++k) {
      record(0, kAudioAmr, static_cast<uint32_t>(k), amrPayload(0, k), input);
      const Bytes first = amrSound(0, k);
      expected.insert(expected.end(), first.begin(), first.end());
      if (between.codec == kAudioAmrB) {
        record(1, kAudioAmrB, static_cast<uint32_t>(k), amrPayload(1, k), input);
        const Bytes second = amrSound(1, k);
        expected.insert(expected.end(), second.begin(), second.end());
      } else {
        record(1, between.codec, static_cast<uint32_t>(k), g711, input);
        if (between.codec == kAudioG711a) expected.insert(expected.end(), g711Sound.begin(), g711Sound.end());
      }
    }
    AmrPlayer player;
    player.Input(std::move(input), 2ull * kRecords * kFramesPerRecord * 20000);
    const Bytes heard = player.Close();
    EXPECT_EQ(heard.size(), expected.size()) << between.name;
    EXPECT_TRUE(heard == expected) << between.name << ": the AMR records were not heard in step";
  }
}

// What a port cannot decode reaches the programs' log file once per open of
// its stream, however many records of it come: a missing sound plug-in
// (G.722.1 and G.729; this program has none beside it) by its loading line
// and the refusal of its encode type, each sound codec number without a
// decoder by its number, and each video codec byte of the vendor's format
// that names no codec by its byte. Nothing else is written.
TEST(MissingCodecTest, EachMissingCodecIsToldOncePerOpenInTheLogFile) {
  playtest::TempDir dir;
  const std::string file = dir.file("Logs/play.log");
  InstallPlayLogFile(file);
  // Enough records to tell once from every record; a missing plug-in is
  // looked for again at each of them, which under ThreadSanitizer costs
  // milliseconds a record.
  constexpr int kRecords = 40;
  constexpr int kOpens = 2;
  const uint8_t sound[20] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                             0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
  const uint8_t picture[] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};
  for (int open = 0; open < kOpens; ++open) {
    AmrPlayer player;
    sp::VsavBytes input;
    for (const uint8_t codec : {uint8_t{kAudioG7221}, uint8_t{kAudioG729}, uint8_t{99}, uint8_t{98}}) {
      sp::VsavWriter writer{sp::VsavVideoFormat{}, sp::VsavAudioFormat{1, codec, 0}};
      for (int i = 0; i < kRecords; ++i) writer.AppendAudio(sound, input);
    }
    for (const uint8_t codec : {uint8_t{99}, uint8_t{98}, uint8_t{7}}) {
      sp::VsavWriter writer{sp::VsavVideoFormat{176, 144, codec, 25, 1}};
      for (int i = 0; i < 3; ++i) writer.AppendVideo(0xFD, picture, input);
    }
    player.Input(std::move(input), 1'000'000);
    player.Close();
  }
  SetPlayLogSink(nullptr);
  const Bytes written = playtest::ReadFile(file);
  const std::string log(written.begin(), written.end());
  const std::vector<std::string> told = {
      "load G7221 dll failed.",
      "no audio decoder for encode type 34, port:",
      "load g729dec dll failed.",
      "no audio decoder for encode type 8, port:",
      "no audio decoder for encode type 99, port:",
      "no audio decoder for encode type 98, port:",
      "no video decoder for encode type 0 (codec byte 99), port:",
      "no video decoder for encode type 0 (codec byte 98), port:",
      "no video decoder for encode type 0 (codec byte 7), port:",
  };
  size_t lines = 0;
  for (size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, told.size() * kOpens) << log;
  for (const std::string& line : told) {
    size_t count = 0;
    for (size_t at = 0; (at = log.find(line, at)) != std::string::npos; at += line.size()) ++count;
    EXPECT_EQ(count, static_cast<size_t>(kOpens)) << line << "\n" << log;
  }
}

// The codecs the stage runs through libavcodec decode as ffmpeg itself does.
TEST(LibraryCodecTest, G7231AndImaAdpcmEqualFfmpegDecode) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  playtest::TempDir dir;
  const std::string source = "-f lavfi -i sine=frequency=500:sample_rate=8000:duration=1 -ac 1";
  // G.723.1 at 6.3 kbit/s: 24-byte frames.
  ASSERT_TRUE(playtest::Run("ffmpeg -hide_banner -y " + source + " -c:a g723_1 -b:a 6300 -f g723_1 " + dir.file("a.g723")));
  ASSERT_TRUE(playtest::Run("ffmpeg -hide_banner -y -f g723_1 -i " + dir.file("a.g723") + " -f s16le " + dir.file("g723.pcm")));
  const Bytes g723 = playtest::ReadFile(dir.file("a.g723"));
  std::vector<Bytes> frames;
  for (size_t at = 0; at + 24 <= g723.size(); at += 24) frames.emplace_back(g723.begin() + at, g723.begin() + at + 24);
  ASSERT_GT(frames.size(), 10u);
  EXPECT_EQ(DecodeAll(kAudioG7231, frames, 8000), playtest::ReadFile(dir.file("g723.pcm")));

  // IMA ADPCM: each WAV block is one payload.
  ASSERT_TRUE(playtest::Run("ffmpeg -hide_banner -y " + source + " -c:a adpcm_ima_wav -f wav " + dir.file("a.wav")));
  ASSERT_TRUE(playtest::Run("ffmpeg -hide_banner -y -i " + dir.file("a.wav") + " -f s16le " + dir.file("ima.pcm")));
  const Bytes wav = playtest::ReadFile(dir.file("a.wav"));
  size_t fmt = 12, data = 0, dataLength = 0, blockAlign = 0;
  while (fmt + 8 <= wav.size()) {
    const size_t size = wav[fmt + 4] | wav[fmt + 5] << 8 | wav[fmt + 6] << 16 | wav[fmt + 7] << 24;
    if (std::memcmp(&wav[fmt], "fmt ", 4) == 0) blockAlign = wav[fmt + 20] | wav[fmt + 21] << 8;
    if (std::memcmp(&wav[fmt], "data", 4) == 0) {
      data = fmt + 8;
      dataLength = std::min(size, wav.size() - data);
      break;
    }
    fmt += 8 + size + (size & 1);
  }
  ASSERT_GT(blockAlign, 4u);
  ASSERT_GT(data, 0u);
  std::vector<Bytes> blocks;
  for (size_t at = 0; at + blockAlign <= dataLength; at += blockAlign) {
    blocks.emplace_back(wav.begin() + data + at, wav.begin() + data + at + blockAlign);
  }
  ASSERT_GT(blocks.size(), 2u);
  const Bytes decoded = DecodeAll(kAudioIma, blocks, 8000);
  const Bytes reference = playtest::ReadFile(dir.file("ima.pcm"));
  ASSERT_LE(decoded.size(), reference.size());
  EXPECT_GE(decoded.size(), blocks.size() * (blockAlign - 4) * 4);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), reference.begin()));
}

// Ogg Vorbis: the packets of an Ogg file, headers first, through Tremor.
TEST(LibraryCodecTest, VorbisPacketsDecodeToSound) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  playtest::TempDir dir;
  if (!playtest::Run("ffmpeg -hide_banner -y -f lavfi -i sine=frequency=440:sample_rate=16000:duration=1 -ac 1 "
                     "-c:a libvorbis -f ogg " + dir.file("a.ogg"))) {
    GTEST_SKIP() << "no Vorbis encoder";
  }
  const Bytes ogg = playtest::ReadFile(dir.file("a.ogg"));
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
  std::memcpy(buffer, ogg.data(), ogg.size());
  ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
  ogg_stream_state stream;
  bool started = false;
  std::vector<Bytes> packets;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (!started) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      started = true;
    }
    ogg_stream_pagein(&stream, &page);
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1) packets.emplace_back(packet.packet, packet.packet + packet.bytes);
  }
  if (started) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  ASSERT_GT(packets.size(), 5u);
  const Bytes decoded = DecodeAll(kAudioOgg, packets, 16000);
  EXPECT_GT(decoded.size(), 16000u * 2 * 8 / 10);
  EXPECT_LE(decoded.size(), 16000u * 2 * 12 / 10);
}

}  // namespace
}  // namespace playsdk
