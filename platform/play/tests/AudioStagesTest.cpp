// The audio decode stage's adapters and the audio render stage.
#include <gtest/gtest.h>

#include <vector>

#include "kit/media/AudioOutput.h"
#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/AudioRender/AudioRender.h"

namespace playsdk {
namespace {

// Runs the audio decode stage and the audio render stage on small hand-made buffers. The decode
// tests fill a frame record, pass it to a stage and check the answer and the sound that comes
// back: 0 for decoded, -1 for a type the stage has no adapter for, -2 for a payload it refuses. A
// stage keeps its adapter between calls, so a change of type is tested on one stage and the
// payload table on fresh ones. The render test needs its order of calls, since writes are taken
// only between Open and Close.
struct AudioCase {
  const char* name;
  int encodeType;
  uint32_t payload;
  int result;
  uint32_t length;
};

TEST(AudioDecodeTest, AdaptersCheckTheirPayloads) {
  const AudioCase cases[] = {
      {"pcm8 full", 7, 65536, 0, 65536},        {"pcm16 empty", 12, 0, 0, 0},
      {"pcm16 full", 12, 65536, -2, 0},         {"pcm16b full", 16, 65536, -2, 0},
      {"talk full", 48, 65536, -2, 0},          {"talk b full", 49, 65536, -2, 0},
      {"alaw max", 14, 32767, 0, 65534},        {"alaw too long", 14, 32768, -2, 0},
      {"ulaw", 10, 320, 0, 640},                {"ulaw b", 22, 320, 0, 640},
      {"adpcm 5", 13, 5, 0, 4},                 {"adpcm header only", 13, 4, -2, 0},
      {"talk port type", 30, 100, -1, 0},       {"mpeg audio", 21, 100, -1, 0},
      {"g729 plug-in absent", 8, 10, -1, 0},    {"g7221 plug-in absent", 34, 10, -1, 0},
  };
  // As large as the longest case, so no row states a length past the end of the buffer.
  std::vector<uint8_t> payload(65536, 0x55);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioDecode stage;
    PlayFrameInfo frame{};
    frame.nType = kFrameTypeAudio;
    frame.nEncodeType = static_cast<uint8_t>(c.encodeType);
    frame.pBody = payload.data();
    frame.nBodyLength = c.payload;
    frame.nSampleRate = 8000;
    frame.nBitsPerSample = 16;
    frame.nChannels = 1;
    AudioOutParam out{};
    EXPECT_EQ(stage.Decode(&frame, &out), c.result);
    if (c.result == 0) {
      EXPECT_EQ(out.nDataLen, c.length);
      EXPECT_EQ(out.nSampleRate, 8000);
      EXPECT_EQ(out.nBufferSize, AUDIO_WORK_BUFFER_SIZE);
    }
  }
}

TEST(AudioDecodeTest, Pcm8AndAdpcmValues) {
  CAudioDecode stage;
  uint8_t pcm8[] = {0x00, 0x7F, 0x80, 0xFF};
  PlayFrameInfo frame{};
  frame.nEncodeType = 7;
  frame.pBody = pcm8;
  frame.nBodyLength = 4;
  AudioOutParam out{};
  ASSERT_EQ(stage.Decode(&frame, &out), 0);
  // Each byte has its top bit flipped: 0x00 becomes 0x80 and 0xFF becomes 0x7F.
  EXPECT_EQ(std::vector<uint8_t>(out.pBuffer, out.pBuffer + 4), (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x7F}));
  // predictor 100, step 20; nibbles 0x0 (unchanged) then 0x9 (100 - 1 x step').
  uint8_t adpcm[] = {100, 0, 20, 0, 0x90};
  frame.nEncodeType = 13;
  frame.pBody = adpcm;
  frame.nBodyLength = 5;
  ASSERT_EQ(stage.Decode(&frame, &out), 0);
  const auto* s = reinterpret_cast<const int16_t*>(out.pBuffer);
  // The low nibble of 0x90 comes first: 0x0 leaves 100, then 0x9 gives 83.
  EXPECT_EQ(s[0], 100);
  EXPECT_EQ(s[1], 100 - 17) << "the step fell to (230 x 20) >> 8 = 17";
}

TEST(AudioDecodeTest, TypeChangeReplacesAdapter) {
  CAudioDecode stage;
  uint8_t data[8] = {};
  PlayFrameInfo frame{};
  frame.pBody = data;
  frame.nBodyLength = 8;
  AudioOutParam out{};
  frame.nEncodeType = 14;
  ASSERT_EQ(stage.Decode(&frame, &out), 0);
  frame.nEncodeType = 30;
  EXPECT_EQ(stage.Decode(&frame, &out), -1);
  // The failed change also drops the old adapter, so the return to type 14 has to make a new one.
  EXPECT_EQ(stage.CurrentEncodeType(), -1);
  frame.nEncodeType = 14;
  EXPECT_EQ(stage.Decode(&frame, &out), 0);
  EXPECT_EQ(stage.CurrentEncodeType(), 14);
}

TEST(AudioRenderTest, WritesOnlyWhileOpenAndPerTrackSlot) {
  kit::media::AudioOutput::shared().setDrainAtOnce(true);
  CAudioRender render;
  uint8_t pcm[64] = {};
  AudioOutParam audio{pcm, 65536, 64, 8000, 16, 1, 0, 0};
  EXPECT_EQ(render.Write(&audio), -1);
  EXPECT_EQ(render.Clear(), 1);
  EXPECT_EQ(render.Pause(1), 1);
  ASSERT_EQ(render.Open(), 0);
  EXPECT_EQ(render.Open(), 0);
  EXPECT_EQ(render.Write(&audio), 0);
  // A track index out of range is refused even while the stage is open.
  audio.nRenderIndex = 10;
  EXPECT_EQ(render.Write(&audio), -1);
  audio.nRenderIndex = 3;
  EXPECT_EQ(render.Write(&audio), 0);
  EXPECT_TRUE(render.HasOutput(3));
  render.Close();
  EXPECT_EQ(render.Write(&audio), -1);
  EXPECT_FALSE(render.HasOutput(0));
  // The output is shared by the process, so the setting is put back for the tests that follow.
  kit::media::AudioOutput::shared().setDrainAtOnce(false);
}

}  // namespace
}  // namespace playsdk
