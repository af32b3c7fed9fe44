// G.729 through the plug-in the audio decode stage loads from its program's
// folder (this program is built beside it): speech made by espeak-ng, encoded
// by bcg729's encoder, carried in a VSAV stream as audio encode type 8 and
// played through a play port. What the port plays is compared with libavcodec's
// G.729 decoder on the same frames: the two decoders are different (bcg729
// decodes Annex A, libavcodec the full recommendation with its own post-filter),
// so the samples are not bit-exact; the bound below is what the two differ by.
#include <gtest/gtest.h>

extern "C" {  // the library's header declares C functions without saying so
#include <bcg729/encoder.h>
}

#include <cmath>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "kit/media/AudioOutput.h"
#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/AudioDecode/PlugInAudio.h"
#include "platform/play/PlayUtil.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::Bytes;
namespace sp = Daver::StreamParser;

constexpr int kFramesPerBlock = 10;  // 100 ms of sound per VSAV frame
// Least signal-to-difference ratio between the two decoders' sound, in dB
// (measured: 21.2 dB on this speech).
constexpr double kMinimumAgreementDb = 15.0;

// Speech at 8 kHz, 16-bit mono.
std::vector<int16_t> Speech() {
  playtest::TempDir dir;
  if (!playtest::Run("espeak-ng -w " + dir.file("s.wav") + " \"one two three four five, the play port speaks\"") ||
      !playtest::Run("ffmpeg -hide_banner -y -i " + dir.file("s.wav") + " -ar 8000 -ac 1 -f s16le " + dir.file("s.pcm"))) {
    return {};
  }
  const Bytes pcm = playtest::ReadFile(dir.file("s.pcm"));
  std::vector<int16_t> samples(pcm.size() / 2);
  std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
  return samples;
}

// bcg729's G.729 Annex A frames of the speech, without voice-activity detection.
std::vector<Bytes> Encode(const std::vector<int16_t>& speech) {
  bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(0);
  std::vector<Bytes> frames;
  for (size_t at = 0; at + kG729FrameSamples <= speech.size(); at += kG729FrameSamples) {
    uint8_t bits[kG729FrameBytes];
    uint8_t length = 0;
    bcg729Encoder(encoder, speech.data() + at, bits, &length);
    frames.emplace_back(bits, bits + length);
  }
  closeBcg729EncoderChannel(encoder);
  return frames;
}

// libavcodec's G.729 decoder over the same frames.
std::vector<int16_t> OtherDecoder(const std::vector<Bytes>& frames) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_G729);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  std::vector<int16_t> out;
  if (!ctx) return out;
  ctx->sample_rate = 8000;
  ctx->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (avcodec_open2(ctx, codec, nullptr) == 0) {
    for (const Bytes& f : frames) {
      packet->data = const_cast<uint8_t*>(f.data());
      packet->size = static_cast<int>(f.size());
      if (avcodec_send_packet(ctx, packet) < 0) continue;
      while (avcodec_receive_frame(ctx, frame) == 0) {
        // Planar 16-bit mono.
        const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
        out.insert(out.end(), s, s + frame->nb_samples);
        av_frame_unref(frame);
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  return out;
}

double AgreementDb(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  double signal = 0, difference = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    signal += static_cast<double>(b[i]) * b[i];
    difference += static_cast<double>(a[i] - b[i]) * (a[i] - b[i]);
  }
  return difference == 0 ? 99.0 : 10 * std::log10(signal / difference);
}

TEST(G729PlugInTest, PortPlaysG729SpeechAsTheOtherDecoderHearsIt) {
  ASSERT_NE(LoadPlugInLibrary(kPlugInG729Decoder), nullptr) << "the plug-in is built beside this program";
  const std::vector<int16_t> speech = Speech();
  if (speech.empty()) GTEST_SKIP() << "espeak-ng or ffmpeg missing";
  const std::vector<Bytes> frames = Encode(speech);
  ASSERT_GT(frames.size(), 50u);
  const std::vector<int16_t> reference = OtherDecoder(frames);
  ASSERT_EQ(reference.size(), frames.size() * kG729FrameSamples);

  sp::VsavWriter writer(sp::VsavVideoFormat{}, sp::VsavAudioFormat{1, static_cast<uint8_t>(kAudioG729), 0});
  playtest::VirtualTime time;
  playtest::SoundProbe sound;
  long port = -1;
  ASSERT_EQ(PLAY_GetFreePort(&port), 1);
  ASSERT_EQ(PLAY_SetStreamOpenMode(port, 1), 1);
  ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, 2048000), 1);
  ASSERT_EQ(PLAY_Play(port, reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF})), 1);  // sound only, at speed 1
  ASSERT_EQ(PLAY_PlaySound(port), 1);
  for (size_t at = 0; at + kFramesPerBlock <= frames.size(); at += kFramesPerBlock) {
    Bytes payload;
    for (size_t i = at; i < at + kFramesPerBlock; ++i) payload.insert(payload.end(), frames[i].begin(), frames[i].end());
    Bytes block = writer.AudioFrame(payload);
    ASSERT_EQ(PLAY_InputData(port, block.data(), static_cast<int>(block.size())), 1);
    ASSERT_TRUE(time.Run(100000, 2, 4000));
  }
  // The first blocks wait for stream detection's 4,096 bytes; the sound they
  // hold plays after the last input.
  ASSERT_TRUE(time.Run(4000000, 2, 4000));
  PLAY_Stop(port);
  PLAY_StopSound();
  PLAY_CloseStream(port);
  PLAY_ReleasePort(port);

  const Bytes heard = sound.Heard();
  const size_t blocks = frames.size() / kFramesPerBlock;
  ASSERT_EQ(heard.size(), blocks * kFramesPerBlock * kG729FrameSamples * 2) << "every frame played";
  std::vector<int16_t> played(heard.size() / 2);
  std::memcpy(played.data(), heard.data(), heard.size());
  const double agreement = AgreementDb(played, reference);
  EXPECT_GE(agreement, kMinimumAgreementDb) << "the two decoders hear different speech";
  RecordProperty("agreement_db", std::to_string(agreement));
}

}  // namespace
}  // namespace playsdk
