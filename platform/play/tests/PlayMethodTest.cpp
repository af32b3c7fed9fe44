// The play method: its delays, catching up, dropping and waking.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/PlayMethod/PlayMethod.h"
#include "platform/play/PlayMethod/PlayTimer.h"
#include "platform/play/PlayMethod/RefFramePool.h"
#include "platform/play/tests/PlayTestSupport.h"

namespace playsdk {
namespace {

class RecordingSink : public IPlayMethod {
 public:
  struct Call {
    char kind;  // 'v' video, 'r' refresh, 'a' audio
    int skip;
    uint32_t length;
  };
  int OnPlayVideo(DecodeOutParam* p, PlayFrameInfo*, int skip) override {
    calls.push_back({'v', skip, 0});
    return 1;
  }
  int OnRefreshVideo(DecodeOutParam*, PlayFrameInfo*, int) override {
    calls.push_back({'r', 0, 0});
    return 1;
  }
  int OnPlayAudio(AudioOutParam* a, PlayFrameInfo*, int skip) override {
    calls.push_back({'a', skip, a->nDataLen});
    return 1;
  }
  int OnPlayEnd(int) override { return 1; }
  std::vector<Call> calls;
};

class PlayMethodTest : public ::testing::Test {
 protected:
  // Timer threads wait on a virtual clock that never moves: the test makes
  // the timer calls itself.
  playtest::VirtualTime time_{1};
  RecordingSink sink_;
  CPlayMethod method_{101};
  uint8_t plane_[16] = {};

  void SetUp() override { ASSERT_EQ(method_.Start(&sink_), 1); }
  void TearDown() override { method_.Stop(); }

  void AddVideo(int subType, int interval, float exactRate = 0.0f) {
    FrameNode node{};
    node.frame.nType = kFrameTypeVideo;
    node.frame.nSubType = static_cast<uint8_t>(subType);
    node.frame.fFrameRate = exactRate;
    DecodeOutParam picture{};
    picture.pY = plane_;
    picture.index = -1;
    ASSERT_EQ(method_.AddVideoFrame(&picture, &node, interval), 1);
  }
  void AddAudio(uint32_t bytes) {
    PlayFrameInfo frame{};
    frame.nType = kFrameTypeAudio;
    std::vector<uint8_t> pcm(bytes, 1);
    AudioOutParam audio{pcm.data(), 65536, bytes, 8000, 16, 1, 0, 0};
    ASSERT_EQ(method_.AddAudioFrame(&frame, &audio), 1);
  }
  int Tick(int late = 0) {
    int delay = CPlayTimer::kDefaultDelayUs;
    method_.OnTimer(late, &delay);
    return delay;
  }
};

TEST_F(PlayMethodTest, DelayIsIntervalOverSpeed) {
  method_.SetStreamMode(1);
  method_.SetSpeed(2.0f);
  AddVideo(0, 40000);
  EXPECT_EQ(method_.GetBufferedVideoTime(), 40000);
  EXPECT_EQ(Tick(), 20000);
  EXPECT_EQ(method_.GetBufferedVideoTime(), 0);
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].kind, 'v');
  EXPECT_EQ(sink_.calls[0].skip, 0);
}

TEST_F(PlayMethodTest, CatchUpInRealTimeCutsAudioByAnEighth) {
  method_.SetStreamMode(0);
  method_.SetSpeed(1.2f);
  AddVideo(0, 40000);
  AddAudio(640);  // 40 ms at 8 kHz, 16 bits
  EXPECT_EQ(Tick(), 33333);
  ASSERT_EQ(sink_.calls.size(), 2u);
  EXPECT_EQ(sink_.calls[1].kind, 'a');
  EXPECT_EQ(sink_.calls[1].length, 560u) << "a lag of 6 ms cuts one eighth";
}

TEST_F(PlayMethodTest, ExactFrameRateInRealTimeGivesNoDelay) {
  method_.SetStreamMode(0);
  AddVideo(0, 40000, 25.0f);
  EXPECT_EQ(Tick(), 0);
}

TEST_F(PlayMethodTest, AudioOnlyStreamPacesByBlockDuration) {
  method_.SetStreamMode(1);
  AddAudio(640);
  AddAudio(640);
  EXPECT_EQ(Tick(), 40000);
  EXPECT_EQ(sink_.calls.size(), 1u) << "one block per call while no picture is shown";
}

TEST_F(PlayMethodTest, RealTimeAudioBeyond600MsIsDroppedOldestFirst) {
  method_.SetStreamMode(0);
  AddAudio(640);
  Tick();  // last audio duration becomes 40 ms
  for (int i = 0; i < 20; ++i) AddAudio(640);
  EXPECT_EQ(method_.QueuedAudioCount(), 20);
  Tick();
  EXPECT_EQ(method_.QueuedAudioCount(), 14) << "cut to 600 / 40 = 15, then one played";
}

// With nothing to play the method asks to be called when the next refresh is
// due, not every few milliseconds: a whole period while no picture is shown.
TEST_F(PlayMethodTest, IdleMethodSleepsUntilItsNextRefresh) {
  method_.SetStreamMode(1);
  EXPECT_EQ(Tick(), 500000) << "nothing shown yet";
  AddVideo(0, 40000);
  EXPECT_EQ(Tick(), 40000);
  time_.clock().Advance(120000);
  EXPECT_EQ(Tick(), 380000) << "500 ms after the picture was shown";
  method_.Pause(1);
  EXPECT_EQ(Tick(), 100000) << "paused: refreshed now, again in 100 ms";
  ASSERT_EQ(sink_.calls.size(), 2u);
  EXPECT_EQ(sink_.calls[1].kind, 'r');
  time_.clock().Advance(30000);
  EXPECT_EQ(Tick(), 70000);
}

// The timer calls a started method on its own; a frame queued while it sleeps
// through its idle period is played within a timer cycle.
TEST_F(PlayMethodTest, QueuedFrameWakesAnIdleMethodAtOnce) {
  method_.SetStreamMode(1);
  ASSERT_TRUE(time_.Run(20000, 1));
  ASSERT_TRUE(sink_.calls.empty());
  AddVideo(0, 40000);
  ASSERT_TRUE(time_.Run(CPlayTimer::kCycleUs + 1000, 1));
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].kind, 'v');
}

// A late call hands a picture over undrawn when another queued picture
// replaces it at once, but draws the last one queued (nothing replaces it at
// the end of a playback). A pause after a late call shows the picture handed
// over at once, then again every 100 ms.
TEST_F(PlayMethodTest, LateCallSkipsRenderingButNotOfTheLastPictureAndAPauseShowsTheSkippedOne) {
  method_.SetStreamMode(1);
  AddVideo(0, 40000);
  AddVideo(1, 40000);
  AddVideo(1, 40000);
  Tick(1);
  Tick(1);
  ASSERT_EQ(sink_.calls.size(), 2u);
  EXPECT_EQ(sink_.calls[0].skip, 1);
  EXPECT_EQ(sink_.calls[1].skip, 1);
  method_.Pause(1);
  Tick();
  ASSERT_EQ(sink_.calls.size(), 3u);
  EXPECT_EQ(sink_.calls[2].kind, 'r') << "the paused picture is not the one the playback stands at";
  Tick();
  EXPECT_EQ(sink_.calls.size(), 3u) << "not again before another 100 ms";
  time_.clock().Advance(100000);
  Tick();
  ASSERT_EQ(sink_.calls.size(), 4u);
  EXPECT_EQ(sink_.calls[3].kind, 'r');
  method_.Pause(0);
  Tick(1);
  ASSERT_EQ(sink_.calls.size(), 5u);
  EXPECT_EQ(sink_.calls[4].kind, 'v');
  EXPECT_EQ(sink_.calls[4].skip, 0) << "the last picture queued was not drawn";
}

// A decoder waiting for a reference frame of a recorded stream is woken when
// two frames can be handed out, or when the queue is down to its last picture
// and one can: not for every picture that leaves the screen. Of a live stream
// it is woken as soon as one can. A pool that grows hands its new frame out
// without waiting.
TEST_F(PlayMethodTest, WaitingDecoderIsWokenForTwoFramesOrALowQueue) {
  struct Case {
    const char* name;
    int streamMode;
    int queued;  // of the pool's first four frames, in order
    int held;    // held by the decoder, after the queued ones
    int ticksBeforeHandOut;
  };
  const Case cases[] = {
      {"two frames free", 1, 4, 0, 3},
      {"last picture left", 1, 2, 2, 2},
      {"pool grows", 1, 1, 3, 0},
      {"live stream, one frame free", 0, 4, 0, 2},
  };
  for (const Case& c : cases) {
    CPlayMethod method(102);
    RecordingSink sink;
    ASSERT_EQ(method.Start(&sink), 1);
    method.SetStreamMode(c.streamMode);
    method.SetPictureSize(64, 64);
    for (int i = 0; i < c.queued + c.held; ++i) {
      RefFrame* ref = method.GetRefFrame(nullptr);
      ASSERT_NE(ref, nullptr) << c.name;
      if (i >= c.queued) {
        *ref->pState = kRefStateHeld;
        continue;
      }
      FrameNode node{};
      node.frame.nType = kFrameTypeVideo;
      DecodeOutParam picture{};
      picture.pY = ref->pY;
      picture.index = ref->index;
      ASSERT_EQ(method.AddVideoFrame(&picture, &node, 40000), 1) << c.name;
    }
    std::promise<RefFrame*> handedOut;
    std::future<RefFrame*> result = handedOut.get_future();
    std::thread decoder([&] { handedOut.set_value(method.GetRefFrame(nullptr)); });
    for (int tick = 0; tick < c.ticksBeforeHandOut; ++tick) {
      ASSERT_TRUE(time_.clock().Settle(2)) << c.name;  // the timer thread and the waiting decoder
      EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
          << c.name << ": handed out before tick " << tick + 1;
      int delay = CPlayTimer::kDefaultDelayUs;
      method.OnTimer(0, &delay);
    }
    const bool ready = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    method.Stop();  // gives up a wait that was never woken
    decoder.join();
    ASSERT_TRUE(ready) << c.name;
    EXPECT_NE(result.get(), nullptr) << c.name;
  }
}

// A decoder that gets no reference frame learns whether a stop took the
// frames back (the frame it decodes goes with the queue, no fault) or none
// can be had at all (no picture size: a fault): waiting for a frame when the
// stop comes, or asking after it; a frame handed out is no refusal.
TEST_F(PlayMethodTest, ARefusedReferenceFrameSaysWhetherAStopWithdrewIt) {
  struct Case {
    const char* name;
    bool sized;  // the picture size is set
    bool waits;  // the decoder waits for a frame when the stop comes, else asks after it
    bool withdrawn;
  };
  const Case cases[] = {
      {"stop while waiting", true, true, true},
      {"asked after a stop", true, false, true},
      {"no picture size", false, false, false},
  };
  for (const Case& c : cases) {
    CPlayMethod method(103);
    RecordingSink sink;
    ASSERT_EQ(method.Start(&sink), 1);
    if (c.sized) method.SetPictureSize(64, 64);
    std::atomic<int> held{0};
    std::promise<bool> refused;
    auto answer = refused.get_future();
    auto decode = [&] {
      for (;;) {
        bool withdrawn = !c.withdrawn;  // overwritten by every answer
        RefFrame* frame = method.GetRefFrame(nullptr, &withdrawn);
        if (frame == nullptr) return refused.set_value(withdrawn);
        EXPECT_FALSE(withdrawn) << c.name << ": a frame handed out";
        *frame->pState = kRefStateHeld;  // the decoder keeps every frame it gets
        ++held;
      }
    };
    if (c.waits) {
      std::thread decoder(decode);
      // Every frame the pool can have is held: the decoder waits for one.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (held.load() < CRefFramePool::kMaxFrames && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const bool waiting = answer.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout;
      method.Stop();
      decoder.join();
      EXPECT_TRUE(waiting) << c.name;
      EXPECT_EQ(CRefFramePool::kMaxFrames, held.load()) << c.name;
    } else {
      if (c.sized) method.Stop();
      decode();
    }
    EXPECT_EQ(c.withdrawn, answer.get()) << c.name;
    method.Stop();
  }
}

}  // namespace
}  // namespace playsdk
