// The microphone front of the play library (its back end swapped, opened twice,
// closed without opening, reopened), PLAY_OpenAudioRecord over the kit's WAV
// microphone on virtual time, and the callback manager's routing to an overlay.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "kit/foundation/Clock.h"
#include "kit/media/AudioCapture.h"
#include "platform/play/AudioRender/AudioRecorder.h"
#include "platform/play/CallBackManager.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::Bytes;

// A back end the test drives: Push() delivers a block as a capture thread would.
struct FakeBackEnd : ISFAudioRecorder {
  AudioBlockFunction block = nullptr;
  void* user = nullptr;
  int opens = 0;
  int closes = 0;
  int Open(AudioBlockFunction f, int, int, int, int, void* u) override {
    block = f;
    user = u;
    ++opens;
    return 1;
  }
  int Close() override {
    ++closes;
    return 1;
  }
  int SetValue(int) override { return 0; }
  void Push(uint8_t value) {
    const uint8_t data[4] = {value, value, value, value};
    block(data, 4, user);
  }
};

struct Heard {
  std::vector<uint8_t> first, second;
  static void First(const uint8_t* d, uint32_t n, void* user) {
    auto* h = static_cast<Heard*>(user);
    h->first.insert(h->first.end(), d, d + n);
  }
  static void Second(const uint8_t* d, uint32_t n, void* user) {
    auto* h = static_cast<Heard*>(user);
    h->second.insert(h->second.end(), d, d + n);
  }
};

TEST(AudioRecorderTest, OpenTwiceCloseAndReopen) {
  CAudioRecorder front;
  std::vector<FakeBackEnd*> made;
  front.SetBackEndFactory([&] {
    auto backEnd = std::make_unique<FakeBackEnd>();
    made.push_back(backEnd.get());
    return backEnd;
  });
  EXPECT_EQ(front.Close(), 1) << "close without open";
  Heard heard;
  ASSERT_EQ(front.Open(&Heard::First, 1, 16, 8000, 1024, &heard), 1);
  ASSERT_EQ(front.Open(&Heard::Second, 1, 16, 8000, 1024, &heard), 1);
  ASSERT_EQ(made.size(), 1u) << "a second open reuses the back end";
  EXPECT_EQ(made[0]->opens, 2);
  made[0]->Push(7);
  EXPECT_TRUE(heard.first.empty()) << "only the second callback receives blocks";
  EXPECT_EQ(heard.second, Bytes(4, 7));
  EXPECT_EQ(front.Close(), 1);
  EXPECT_FALSE(front.HasBackEnd());
  ASSERT_EQ(front.Open(&Heard::First, 1, 16, 8000, 1024, &heard), 1);
  ASSERT_EQ(made.size(), 2u) << "close then open makes a new back end";
  made[1]->Push(9);
  EXPECT_EQ(heard.first, Bytes(4, 9));
  // A null callback: blocks are captured and dropped.
  ASSERT_EQ(front.Open(nullptr, 1, 16, 8000, 1024, &heard), 1);
  made[1]->Push(1);
  EXPECT_EQ(heard.first, Bytes(4, 9));
  front.SetBackEndFactory([] { return nullptr; });
  front.Close();
  EXPECT_EQ(front.Open(&Heard::First, 1, 16, 8000, 1024, &heard), 0) << "no back end can be made";
}

struct Collected {
  std::mutex mutex;
  std::condition_variable arrived;
  Bytes bytes;
  static void Take(const uint8_t* d, uint32_t n, void* user) {
    auto* c = static_cast<Collected*>(user);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->bytes.insert(c->bytes.end(), d, d + n);
    c->arrived.notify_all();
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return bytes.size() >= n; });
  }
};

TEST(AudioRecorderTest, PlayOpenAudioRecordDeliversTheKitMicrophone) {
  playtest::TempDir dir;
  const std::string wav = dir.file("tone.wav");
  if (!playtest::Run("sox -n -r 8000 -c 1 -b 16 -e signed-integer " + wav + " synth 0.3 sine 440")) {
    GTEST_SKIP() << "sox missing";
  }
  ASSERT_TRUE(playtest::Run("sox " + wav + " -t raw " + dir.file("tone.raw")));
  const Bytes samples = playtest::ReadFile(dir.file("tone.raw"));
  kit::VirtualClockScope time;
  kit::media::setMicrophoneFactory([&] { return kit::media::makeWavFileCapture(wav); });
  Collected collected;
  ASSERT_EQ(PLAY_OpenAudioRecord(&Collected::Take, 16, 8000, 1024, 0, &collected), 1);
  for (size_t i = 0; i < samples.size() / 320 + 1; ++i) time.advance(std::chrono::milliseconds(20));
  ASSERT_TRUE(collected.WaitFor(samples.size()));
  EXPECT_EQ(PLAY_CloseAudioRecord(), 1);
  EXPECT_TRUE(collected.bytes == samples);
  EXPECT_EQ(PLAY_CloseAudioRecord(), 1);
  kit::media::setMicrophoneFactory(nullptr);
}

// ---------------------------------------------------------------- callback manager

struct Overlay : IIvsOverlay {
  struct Input {
    int kind, length, frameNumber;
  };
  std::vector<Input> inputs;
  int draws = 0;
  void Input(const uint8_t*, int kind, int length, int frameNumber, int) override {
    inputs.push_back({kind, length, frameNumber});
  }
  void Draw(void*) override { ++draws; }
};

TEST(CallBackManagerTest, AnalysisDataGoesToTheOverlayByItsSubtype) {
  CCallBackManager manager(42);
  EXPECT_EQ(manager.CurrentFrameNumber(), -1);
  EXPECT_EQ(manager.OnFrame(nullptr), 0);
  PlayFrameInfo frame{};
  EXPECT_EQ(manager.OnFrame(&frame), 1);
  const uint8_t payload[10] = {};
  frame.pBody = payload;
  frame.nBodyLength = sizeof(payload);
  frame.nSubType = 12;
  EXPECT_EQ(manager.OnAnalysisData(&frame), 1) << "no drawer: nothing, 1";
  EXPECT_EQ(manager.OnDraw(nullptr, nullptr, 0), 0);

  Overlay overlay;
  ASSERT_EQ(manager.SetOverlay(&overlay), 1);
  ASSERT_EQ(manager.SetCurrentFrameNumber(77), 1);
  struct Row {
    uint8_t subType;
    int kind;  // -1: nothing
  };
  for (const Row r : {Row{12, 9}, Row{15, 5}, Row{14, 4}, Row{3, -1}, Row{7, -1}}) {
    overlay.inputs.clear();
    frame.nSubType = r.subType;
    EXPECT_EQ(manager.OnAnalysisData(&frame), 1);
    if (r.kind < 0) {
      EXPECT_TRUE(overlay.inputs.empty()) << int(r.subType) << " (an object list of zero bytes converts to nothing)";
    } else {
      ASSERT_EQ(overlay.inputs.size(), 1u) << int(r.subType);
      EXPECT_EQ(overlay.inputs[0].kind, r.kind);
      EXPECT_EQ(overlay.inputs[0].length, 10);
      EXPECT_EQ(overlay.inputs[0].frameNumber, 77);
    }
  }
  EXPECT_EQ(manager.OnDraw(nullptr, nullptr, 0), 0);
  EXPECT_EQ(overlay.draws, 1);
}

}  // namespace
}  // namespace playsdk
