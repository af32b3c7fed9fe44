// Audio frames made by ffmpeg's encoders, wrapped in VSAV and decoded by the
// audio decode stage: G.711 equals ffmpeg's own s16le decode sample for sample;
// the codecs of libraries give sound of the right length.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <fstream>

#include <cmath>

#include "kit/media/VideoView.h"
#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/PlayLog.h"
#include "platform/play/PlayLogFile.h"
#include "platform/play/StreamAnalyzer/SFStreamParser.h"
#include "platform/play/stream/testing/VendorWriter.h"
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

// A payload may end inside a frame (or inside the file header): its start is
// kept and completed by the next payload, so the sound is the same wherever
// the stream is cut, and no frame loses its 20 ms.
TEST(AmrTest, FrameSplitAcrossPayloadsAtEveryByteDecodesTheSame) {
  void* encoder = Encoder_Interface_init(0);
  ASSERT_NE(encoder, nullptr);
  Bytes stream = {'#', '!', 'A', 'M', 'R', '\n'};
  const Mode modes[] = {MR122, MR475, MR795, MR102};  // frames of 32, 13, 21 and 27 bytes
  for (int f = 0; f < 8; ++f) {
    short samples[160];
    for (int i = 0; i < 160; ++i) samples[i] = static_cast<short>(8000 * std::sin((f * 160 + i) * 0.2));
    unsigned char out[64];
    const int n = Encoder_Interface_Encode(encoder, modes[f % 4], samples, out, 0);
    ASSERT_GT(n, 0);
    stream.insert(stream.end(), out, out + n);
  }
  Encoder_Interface_exit(encoder);
  const Bytes whole = DecodeAll(kAudioAmr, {stream}, 8000);
  ASSERT_EQ(whole.size(), 320u * 8);
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    const Bytes first(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
    const Bytes second(stream.begin() + static_cast<ptrdiff_t>(cut), stream.end());
    EXPECT_EQ(DecodeAll(kAudioAmr, {first, second}, 8000), whole) << "cut at byte " << cut;
  }
  // Cut into 3-byte payloads: frames span several of them.
  std::vector<Bytes> pieces;
  for (size_t at = 0; at < stream.size(); at += 3) {
    pieces.emplace_back(stream.begin() + static_cast<ptrdiff_t>(at),
                        stream.begin() + static_cast<ptrdiff_t>(std::min(at + 3, stream.size())));
  }
  EXPECT_EQ(DecodeAll(kAudioAmr, pieces, 8000), whole);
}

// A frame cut by a payload's end is completed only from the payload that
// continues it: after a break (lost frames, a damaged record, a stop) the kept
// start is dropped, and the next payload decodes as if the cut frame had never
// come, instead of lending its first bytes to a stranger's frame.
TEST(AmrTest, ACutFrameIsDroppedWhenTheStreamBreaks) {
  void* encoder = Encoder_Interface_init(0);
  ASSERT_NE(encoder, nullptr);
  Bytes frames[3];
  for (int f = 0; f < 3; ++f) {
    short samples[160];
    for (int i = 0; i < 160; ++i) samples[i] = static_cast<short>(8000 * std::sin((f * 160 + i) * 0.25));
    unsigned char out[64];
    const int n = Encoder_Interface_Encode(encoder, MR122, samples, out, 0);
    ASSERT_GT(n, 0);
    frames[f].assign(out, out + n);
  }
  Encoder_Interface_exit(encoder);
  Bytes first = frames[0];
  first.insert(first.end(), frames[1].begin(), frames[1].begin() + 10);  // ends inside a frame
  const Bytes& unrelated = frames[2];
  auto decode = [](CAudioDecode& stage, const Bytes& body, Bytes* sound) {
    PlayFrameInfo frame{};
    frame.nType = kFrameTypeAudio;
    frame.nEncodeType = static_cast<uint8_t>(kAudioAmr);
    frame.pBody = body.data();
    frame.nBodyLength = static_cast<uint32_t>(body.size());
    frame.nSampleRate = 8000;
    frame.nBitsPerSample = 16;
    frame.nChannels = 1;
    AudioOutParam out{};
    if (stage.Decode(&frame, &out) == 0) sound->assign(out.pBuffer, out.pBuffer + out.nDataLen);
  };
  // The sound of the unrelated payload after the first frame, nothing between.
  Bytes alone;
  {
    CAudioDecode stage;
    decode(stage, frames[0], &alone);
    decode(stage, unrelated, &alone);
  }
  ASSERT_EQ(alone.size(), 320u);
  CAudioDecode stage;
  Bytes sound;
  decode(stage, first, &sound);
  EXPECT_EQ(sound.size(), 320u);  // the whole first frame; the cut one kept
  stage.Discontinue();
  decode(stage, unrelated, &sound);
  EXPECT_EQ(sound, alone);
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

// A record that ends inside a frame is continued by the next sound record of
// its numbering, whatever else comes: the format's own count decides. VSAV
// numbers sound and data records in one count, the new stream each kind from
// its own counter; in both a data record between the cut frame and its
// continuation is no gap. A sound record delivered twice is skipped whole; one
// overtaken by its successor (the gap already let the cut frame go) is dropped;
// neither touches what the decoder kept. Each row plays its records once with
// a frame cut between the first and second sound record and once with that
// frame whole in the second, in the same order: a port hears exactly the same.
enum class AmrFormat { Vsav, New };
enum class AmrDelivery { DataBetween, Repeated, Late };
struct AmrDeliveryRow {
  const char* name;
  AmrFormat format;
  AmrDelivery delivery;
  int framesHeard;  // after the lead-in
};

class AmrDeliveryTest : public ::testing::TestWithParam<AmrDeliveryRow> {};

TEST_P(AmrDeliveryTest, ACutFrameIsHeardAsTheUncutStream) {
  const AmrDeliveryRow row = GetParam();
  const AmrRecords amr = EncodeAmr(4);
  ASSERT_EQ(amr.frames.size(), 4u);
  const std::vector<Bytes>& f = amr.frames;
  constexpr size_t kCut = 10;
  const uint8_t picture[] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};  // no picture a decoder takes
  const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Sound records A, B, C (numbered in this order) and the order they come in.
  auto play = [&](const Bytes& a, const Bytes& b, const Bytes& c) {
    AmrPlayer player;
    std::vector<std::vector<uint8_t>> records;
    if (row.format == AmrFormat::Vsav) {
      sp::VsavWriter& writer = player.writer;
      records.push_back(writer.AudioFrame(amr.lead));
      records.push_back(writer.AudioFrame(a));
      if (row.delivery == AmrDelivery::DataBetween) {
        sp::VsavBytes between;
        writer.AppendData(0, data, between);
        records.push_back(between);
      }
      records.push_back(writer.AudioFrame(b));
      records.push_back(writer.AudioFrame(c));
    } else {
      // The stream opens with a key picture, which names the format.
      sp::NewKeyFields key;
      std::vector<uint8_t> lead = sp::NewKeyFrame(key, picture);
      const auto leadSound = sp::OldAudioFrame(kAudioAmr, 0, amr.lead);
      lead.insert(lead.end(), leadSound.begin(), leadSound.end());
      records.push_back(lead);
      records.push_back(sp::OldAudioFrame(kAudioAmr, 0, a));
      if (row.delivery == AmrDelivery::DataBetween) records.push_back(sp::NewDataFrame(5, 16, data));
      records.push_back(sp::OldAudioFrame(kAudioAmr, 0, b));
      records.push_back(sp::OldAudioFrame(kAudioAmr, 0, c));
    }
    const size_t last = records.size() - 1;  // C
    std::vector<std::vector<uint8_t>> order = records;
    if (row.delivery == AmrDelivery::Repeated) order.insert(order.begin() + static_cast<long>(last), records[last - 1]);
    if (row.delivery == AmrDelivery::Late) std::swap(order[last - 1], order[last]);
    // Each record is played out before the next comes. The new stream hands a
    // record on once the next start code is there: the input after a record
    // plays it, and a last start code ends the last.
    const bool handedOnLate = row.format == AmrFormat::New;
    if (handedOnLate) order.push_back(sp::NewOtherFrame(0xFC, Bytes{0, 0, 0, 1}));
    for (size_t r = 0; r < order.size(); ++r)
      player.Input(order[r], r == (handedOnLate ? 1 : 0) ? kAmrLeadFrames * 20000 : 60000);
    return player.Close();
  };
  Bytes cutA = f[0];
  cutA.insert(cutA.end(), f[1].begin(), f[1].begin() + kCut);
  Bytes cutB(f[1].begin() + kCut, f[1].end());
  cutB.insert(cutB.end(), f[2].begin(), f[2].end());
  Bytes wholeB = f[1];
  wholeB.insert(wholeB.end(), f[2].begin(), f[2].end());
  const Bytes uncut = play(f[0], wholeB, f[3]);
  EXPECT_EQ(uncut.size(), (kAmrLeadFrames + row.framesHeard) * 320u) << row.name << ": every frame played";
  const Bytes heard = play(cutA, cutB, f[3]);
  EXPECT_EQ(heard.size(), uncut.size()) << row.name;
  EXPECT_TRUE(heard == uncut) << row.name << ": the cut frame changed what was heard";
}

INSTANTIATE_TEST_SUITE_P(
    Deliveries, AmrDeliveryTest,
    ::testing::Values(AmrDeliveryRow{"VsavDataBetween", AmrFormat::Vsav, AmrDelivery::DataBetween, 4},
                      AmrDeliveryRow{"NewStreamDataBetween", AmrFormat::New, AmrDelivery::DataBetween, 4},
                      AmrDeliveryRow{"VsavRepeated", AmrFormat::Vsav, AmrDelivery::Repeated, 4},
                      AmrDeliveryRow{"VsavLate", AmrFormat::Vsav, AmrDelivery::Late, 2}),
    [](const auto& info) { return std::string(info.param.name); });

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
