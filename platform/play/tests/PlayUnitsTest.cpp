// The play library's parts one by one: pools, reference frames, the timer on
// virtual time, the play method's delays, frame admission, the frame record
// conversion, the audio stages and the small utilities.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/AppState.h"
#include "kit/media/AudioOutput.h"
#include "kit/media/VideoView.h"
#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/AudioDecode/CutFrameJoin.h"
#include "platform/play/AudioRender/AudioRender.h"
#include "platform/play/NetSource/FIFOMemPool.h"
#include "platform/play/PlayLog.h"
#include "platform/play/PlayMethod/PlayMethod.h"
#include "platform/play/PlayMethod/PlayTimer.h"
#include "platform/play/PlayMethod/RefFramePool.h"
#include "platform/play/PlayUtil.h"
#include "platform/play/StreamAnalyzer/SFStreamParser.h"
#include "platform/play/playgraph.h"
#include "platform/play/stream/StreamParser.h"
#include "platform/play/tests/PlayTestSupport.h"

namespace playsdk {
namespace {

// What a sound payload's number tells of it and the last one of its track,
// over the numbers' domain: a counter once it has stepped by one for the
// records it takes, across 2^31 and the wrap at 2^32; from then on a record
// numbered one past continues the last, and records lost, delivered twice or
// overtaken are breaks that leave the counter known; never a continuation for
// numbers alike, behind or drawn, a counter that cycles through as many
// numbers as that run or fewer (a lap of it lost hides behind a step by one),
// numbers a parser counted or a counter that never steps by one for as long,
// and after a number behind or again that is no copy and no late record only
// once the counter has stepped by one again as long.
TEST(CutFrameJoinTest, OnlyOnePastAKnownCounterContinuesAndItsBreaksKeepItKnown) {
  // Steps by one in a row that show a counter: one more than the longest
  // lap shows of a counter cycling through as many numbers as a source does
  // (16), so that no lap of it lost in a row hides behind a step by one.
  // Not the join's own constant: a run shorter or longer fails the rows.
  constexpr uint32_t kIn = 16;
  constexpr uint8_t kVsav = 8, kVsavExt94 = 13, kNew = 4;
  // A record: its number and its bytes (records of one identity are copies).
  struct Record {
    uint32_t number;
    int identity;
  };
  struct Row {
    const char* name;
    uint8_t streamType;
    std::vector<Record> records;
    std::vector<size_t> continuing;  // the records that continue the one before
    std::vector<size_t> breaking;    // the records the counter shows as breaks
  };
  int identities = 0;
  auto from = [&](uint32_t first, uint32_t count) {
    std::vector<Record> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back({first + i, identities++});
    return out;
  };
  auto numbers = [&](const std::vector<uint32_t>& list) {
    std::vector<Record> out;
    for (const uint32_t n : list) out.push_back({n, identities++});
    return out;
  };
  auto join = [](std::vector<Record> a, const std::vector<Record>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto range = [](size_t first, size_t last) {
    std::vector<size_t> out;
    for (size_t i = first; i <= last; ++i) out.push_back(i);
    return out;
  };
  auto indexes = [](std::vector<size_t> a, const std::vector<size_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const uint32_t top = 0xFFFFFFFFu, half = 0x80000000u;
  std::vector<uint32_t> alike, cycling, lossy;
  for (uint32_t i = 0; i < 4 * kIn; ++i) alike.push_back(i / 2);
  // A counter that cycles through as many numbers as the run asked for: a
  // step by one in it may follow a whole lap lost.
  for (uint32_t i = 0; i < 4 * kIn; ++i) cycling.push_back(i % kIn);
  // A counter losing every third record never steps by one long enough.
  for (uint32_t i = 0; i < 4 * kIn; ++i)
    if (i % 3 != 2) lossy.push_back(i);
  // The counter shown, and 4 records more: c records numbered 5 on, `next`
  // the number after them.
  const uint32_t c = kIn + 4, next = 5 + c;
  const std::vector<Record> counted = from(5, c);
  // The last record again, byte for byte, then the counter going on.
  const std::vector<Record> copied = join(join(counted, {counted.back()}), from(next, 11));
  // The oldest record kept for telling a copy again, byte for byte.
  const std::vector<Record> copiedOld =
      join(join(counted, {counted[c - CutFrameJoin::kRecentPayloads]}), from(next, 11));
  // `next` overtaken by the one after it, which skips it; it comes late.
  const std::vector<Record> overtaken = join(counted, numbers({next + 1, next, next + 2, next + 3, next + 4}));
  const Row rows[] = {
      {"a counter", kVsav, from(5, c + 8), range(kIn, c + 7), {}},
      {"a counter in frames with extension 0x94", kVsavExt94, from(5, c + 8), range(kIn, c + 7), {}},
      {"across 2^31", kVsav, from(half - 10, c + 8), range(kIn, c + 7), {}},
      {"across the wrap", kVsav, from(top - 10, c + 8), range(kIn, c + 7), {}},
      {"records lost", kVsav, join(counted, from(next + 3, 12)), indexes(range(kIn, c - 1), range(c + 1, c + 11)), {c}},
      {"a record delivered twice", kVsav, copied, indexes(range(kIn, c - 1), range(c + 1, c + 11)), {c}},
      {"an old record delivered again", kVsav, copiedOld, indexes(range(kIn, c - 1), range(c + 2, c + 11)),
       {c, c + 1}},
      {"a record overtaken", kVsav, overtaken, indexes(range(kIn, c - 1), {c + 3, c + 4}), {c, c + 1, c + 2}},
      {"a number again, other bytes", kVsav, join(counted, from(next - 1, kIn + 4)),
       indexes(range(kIn, c - 1), range(c + kIn, c + kIn + 3)), {}},
      {"a number behind that no gap skipped", kVsav, join(counted, from(next - 2, kIn + 4)),
       indexes(range(kIn, c - 1), range(c + kIn, c + kIn + 3)), {}},
      {"a restart", kVsav, join(counted, from(0, kIn + 4)), indexes(range(kIn, c - 1), range(c + kIn, c + kIn + 3)),
       {}},
      {"a counter losing every third record", kVsav, numbers(lossy), {}, {}},
      {"numbers alike by two", kVsav, numbers(alike), {}, {}},
      {"a counter cycling through as many numbers as the run", kVsav, numbers(cycling), {}, {}},
      {"no numbers", kVsav, numbers(std::vector<uint32_t>(20, 0)), {}, {}},
      {"numbers a parser counted", kNew, from(1, c + 8), {}, {}},
  };
  for (const Row& row : rows) {
    CutFrameJoin joins;
    std::vector<size_t> continuing, breaking;
    for (size_t i = 0; i < row.records.size(); ++i) {
      const uint8_t body[4] = {static_cast<uint8_t>(row.records[i].identity), 0x3C, 0x55,
                               static_cast<uint8_t>(row.records[i].identity >> 8)};
      PlayFrameInfo frame{};
      frame.nType = kFrameTypeAudio;
      frame.nStreamType = row.streamType;
      frame.nSequence = row.records[i].number;
      frame.pBody = body;
      frame.nBodyLength = sizeof(body);
      const Join told = joins.Next(frame);
      if (told == Join::Continues) continuing.push_back(i);
      if (told == Join::Breaks) breaking.push_back(i);
    }
    EXPECT_EQ(continuing, row.continuing) << row.name;
    EXPECT_EQ(breaking, row.breaking) << row.name;
  }
}

namespace sp = Daver::StreamParser;

// ---------------------------------------------------------------- FIFO pools

TEST(FifoMemPoolTest, RingReusesMemoryInArrivalOrder) {
  CSignalFIFOMemPool ring;
  ASSERT_EQ(ring.Create(100), 1);
  uint8_t* a = ring.Alloc(60);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ring.Alloc(50), nullptr) << "the tail is too short and the start is in use";
  EXPECT_EQ(ring.Free(a, 60), 1);
  uint8_t* b = ring.Alloc(50);
  EXPECT_EQ(b, a) << "50 bytes fit before the new oldest point 60";
  uint8_t* c = ring.Alloc(5);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ring.Free(c, 5), 1) << "the newest block is undone";
  EXPECT_EQ(ring.Alloc(5), c);
  uint8_t outside[4];
  EXPECT_EQ(ring.Free(outside, 4), 0);
  EXPECT_EQ(ring.Reset(), 1);
  EXPECT_EQ(ring.Alloc(100), a) << "after Reset the whole ring is free";
  ring.Destroy();
}

TEST(FifoMemPoolTest, PoolGrowsByTwiceTheRequest) {
  CFIFOMemPool pool(1000);
  uint8_t* a = pool.Alloc(800);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pool.RingCount(), 1u);
  uint8_t* b = pool.Alloc(3000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool.RingCount(), 2u);
  EXPECT_EQ(pool.BlockSize(), 6000);
  pool.Free(a, 800);
  pool.Free(b, 3000);
  EXPECT_EQ(pool.Alloc(150), a + 800) << "the first ring serves again; an empty ring is not rewound";
}

// ---------------------------------------------------------------- reference frames

TEST(RefFramePoolTest, GeometryOf1080p) {
  CRefFramePool pool;
  ASSERT_EQ(pool.Init(4), 1);
  EXPECT_EQ(pool.Init(4), -1);
  EXPECT_EQ(pool.HasPictureSize(), 0);
  ASSERT_EQ(pool.SetPictureSize(1920, 1080), 1);
  EXPECT_EQ(pool.AlignedWidth(), 1920);
  EXPECT_EQ(pool.AlignedHeight(), 1120);
  EXPECT_EQ(CRefFramePool::BufferSize(1920, 1120), 3993728);
  RefFrame* f = pool.GetFreeFrame(nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->stride[0], 1952);
  EXPECT_EQ(f->rows[0], 1152);
  EXPECT_EQ(f->stride[1], 992);
  EXPECT_EQ(f->rows[2], 592);
  EXPECT_EQ(f->pU - f->pY, 2080 * 1280);
  EXPECT_EQ(f->pV - f->pU, 1040 * 640);
  EXPECT_EQ(pool.SetPictureSize(0, 10), -1);
}

TEST(RefFramePoolTest, GrowsWhenDecoderHoldsNearlyAllAndNeverHandsOutShownFrame) {
  CRefFramePool pool;
  pool.Init(4);
  pool.SetPictureSize(64, 64);
  for (int i = 0; i < 3; ++i) *pool.GetFreeFrame(nullptr)->pState = kRefStateHeld;
  RefFrame* fourth = pool.GetFreeFrame(nullptr);
  ASSERT_NE(fourth, nullptr);
  pool.SetInUse(fourth->index, 1);
  EXPECT_EQ(pool.GetFreeFrame(nullptr), nullptr);
  EXPECT_EQ(pool.Count(), 5) << "one frame more";
  RefFrame* fifth = pool.GetFreeFrame(nullptr);
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->index, 4);
  // The shown frame stays put even when free and not queued.
  pool.SetInUse(fourth->index, 0);
  ASSERT_EQ(pool.SetCurrent(fourth->index), 1);
  *fifth->pState = kRefStateHeld;
  EXPECT_EQ(pool.GetFreeFrame(nullptr), nullptr);
  EXPECT_EQ(pool.Count(), 6) << "only one frame is not held by the decoder: one more";
  EXPECT_EQ(pool.SetCurrent(6), -1);
  // A released frame (state 0) counts as free again.
  *pool.Frame(0)->pState = kRefStateReleased;
  EXPECT_EQ(pool.GetFreeFrame(nullptr), pool.Frame(0));
  // A new size remakes the buffer.
  uint8_t* old = pool.Frame(0)->pY;
  pool.SetPictureSize(640, 480);
  RefFrame* again = pool.GetFreeFrame(old);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->stride[0], 640 + 32);
}

// The wake test of a waiting decoder: a frame can be handed out exactly when
// GetFreeFrame would hand one out, for each reason a frame is kept back.
TEST(RefFramePoolTest, CanHandOutAgreesWithGetFreeFrame) {
  struct Case {
    const char* name;
    int32_t state;  // of frame 1; frame 0 is held by the decoder throughout
    bool queued, current, excluded;
    bool expected;
  };
  const Case cases[] = {
      {"free", kRefStateFree, false, false, false, true},
      {"released by the decoder", kRefStateReleased, false, false, false, true},
      {"held by the decoder", kRefStateHeld, false, false, false, false},
      {"queued for display", kRefStateFree, true, false, false, false},
      {"on screen", kRefStateFree, false, true, false, false},
      {"excluded by the caller", kRefStateFree, false, false, true, false},
  };
  for (const Case& c : cases) {
    CRefFramePool pool;
    pool.Init(2);
    pool.SetPictureSize(64, 64);
    RefFrame* held = pool.GetFreeFrame(nullptr);
    ASSERT_NE(held, nullptr);
    *held->pState = kRefStateHeld;
    RefFrame* frame = pool.GetFreeFrame(nullptr);
    ASSERT_NE(frame, nullptr);
    *frame->pState = c.state;
    pool.SetInUse(frame->index, c.queued ? 1 : 0);
    pool.SetCurrent(c.current ? frame->index : -1);
    const uint8_t* exclude = c.excluded ? frame->pY : nullptr;
    EXPECT_EQ(pool.HandOutCount(exclude), c.expected ? 1 : 0) << c.name;
    EXPECT_EQ(pool.GetFreeFrame(exclude) != nullptr, c.expected) << c.name;
  }
}

// ---------------------------------------------------------------- play timer

class CountingTimer : public IPlayTimer {
 public:
  explicit CountingTimer(PlayClock& clock, int delay) : clock_(clock), delay_(delay) {}
  int OnTimer(int late, int* next) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back({clock_.NowUs(), late});
    if (delay_ >= 0) *next = delay_;
    return 0;
  }
  struct Call {
    uint64_t at;
    int late;
  };
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls;
  }

 private:
  PlayClock& clock_;
  int delay_;
  std::mutex mutex_;
  std::vector<Call> calls;
};

TEST(PlayTimerTest, CallsOnEachObjectsDelayAndCatchesUp) {
  playtest::VirtualTime time(1);
  CountingTimer every40(time.clock(), 40000);
  const int slot = CPlayTimer::Instance().Register(&every40);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(CPlayTimer::Instance().ThreadCount(), 1);
  ASSERT_TRUE(time.Run(400000, 1));
  auto calls = every40.Calls();
  ASSERT_GE(calls.size(), 9u);
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].at - calls[i - 1].at, 40000u);
  // A stall of 120 ms: three calls in a row, the later two marked late.
  const size_t before = calls.size();
  time.clock().Advance(120000);
  ASSERT_TRUE(time.clock().Settle(1));
  calls = every40.Calls();
  ASSERT_EQ(calls.size(), before + 3);
  EXPECT_EQ(calls[before].late, 0);
  EXPECT_EQ(calls[before + 1].late, 1);
  EXPECT_EQ(calls[before + 2].late, 1);
  EXPECT_EQ(CPlayTimer::Instance().Unregister(slot), 1);
  EXPECT_EQ(CPlayTimer::Instance().ThreadCount(), 0) << "the last object stops the threads";
  EXPECT_EQ(CPlayTimer::Instance().Unregister(slot), -1);
  EXPECT_EQ(CPlayTimer::Instance().Unregister(512), -1);
  EXPECT_EQ(CPlayTimer::Instance().Register(nullptr), -1);
}

TEST(PlayTimerTest, UntouchedDelayMeans8MsAndThreadsFollowProcessors) {
  playtest::VirtualTime time(4);
  CountingTimer untouched(time.clock(), -1);
  const int slot = CPlayTimer::Instance().Register(&untouched);
  EXPECT_EQ(CPlayTimer::Instance().ThreadCount(), 4);
  ASSERT_TRUE(time.Run(200000, 4));
  // Four threads serve 128 slots each; slot 0's thread wakes when it is due.
  const auto calls = untouched.Calls();
  EXPECT_GE(calls.size(), 23u);
  EXPECT_LE(calls.size(), 26u);
  CPlayTimer::Instance().Unregister(slot);
  SetProcessorCountOverride(32);
  const int again = CPlayTimer::Instance().Register(&untouched);
  EXPECT_EQ(CPlayTimer::Instance().ThreadCount(), 16);
  CPlayTimer::Instance().Unregister(again);
}

// A wake that names a wakeup reaches the threads waiting on it, and one that
// names none reaches them too (stop events are set that way): a missed wake
// would leave the waiter asleep until its deadline.
TEST(PlayClockTest, WakesReachTheirWaitersLongBeforeTheDeadline) {
  SystemPlayClock clock;
  PlayWakeup own, other;
  struct Case {
    const char* name;
    PlayWakeup* waitOn;
    PlayWakeup* wake;
  };
  const Case cases[] = {{"named", &own, &own}, {"none named", &own, nullptr}, {"plain wait", nullptr, nullptr}};
  for (const Case& c : cases) {
    std::atomic<bool> ready{false};
    std::atomic<bool> waiting{false};
    std::atomic<int64_t> waitedUs{-1};
    std::thread waiter([&] {
      waiting.store(true);
      const uint64_t start = clock.NowUs();
      clock.WaitUntil(start + 20'000'000, [&] { return ready.load(); }, c.waitOn);
      waitedUs.store(static_cast<int64_t>(clock.NowUs() - start));
    });
    while (!waiting.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock.Wake(&other);  // someone else's wake leaves the waiter waiting
    ready.store(true);
    clock.Wake(c.wake);
    waiter.join();
    EXPECT_LT(waitedUs.load(), 10'000'000) << c.name;
  }
}

// ---------------------------------------------------------------- play method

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

// ---------------------------------------------------------------- frame admission

PlayFrameInfo Video(int seq, int subType, int width = 704, int height = 576, int rate = 25) {
  PlayFrameInfo f{};
  f.nType = kFrameTypeVideo;
  f.nSequence = static_cast<uint32_t>(seq);
  f.nSubType = static_cast<uint8_t>(subType);
  f.nWidth = static_cast<uint16_t>(width);
  f.nHeight = static_cast<uint16_t>(height);
  f.nFrameRate = static_cast<uint8_t>(rate);
  return f;
}

TEST(FrameAdmissionTest, FastPlaySkipsPredictedFramesBySizeAndSpeed) {
  struct Case {
    int width, height;
    float speed;
    int expectP;  // CheckFastPlaySkip answer for a P frame
  };
  const Case cases[] = {
      {1920, 1080, 4.0f, 1}, {1920, 1080, 2.0f, -1}, {704, 576, 8.0f, -1}, {704, 576, 16.0f, 1},
  };
  for (const auto& c : cases) {
    CPlayGraph graph(101);
    graph.SetFrameRates(25, 0.0f);
    ASSERT_EQ(graph.SetPlaySpeed(c.speed), 1);
    EXPECT_EQ(graph.CheckFastPlaySkip(Video(5, 1, c.width, c.height)), c.expectP)
        << c.width << "x" << c.height << " at " << c.speed;
    EXPECT_EQ(graph.CheckFastPlaySkip(Video(6, 0, c.width, c.height)), -1) << "key frames are always decoded";
  }
  CPlayGraph graph(101);
  EXPECT_EQ(graph.SetPlaySpeed(0.01f), 0);
  EXPECT_EQ(graph.SetPlaySpeed(64.0f), 1);
}

TEST(FrameAdmissionTest, LostFrameDropsPredictedFramesUntilKeyFrame) {
  CPlayGraph graph(101);
  graph.SetLastState(10, 1);
  EXPECT_EQ(graph.CheckFrameContinuity(Video(11, 1)), 1);
  EXPECT_EQ(graph.CheckFrameContinuity(Video(12, 1)), -1) << "sequence 11 never became the last";
  EXPECT_EQ(graph.CheckFrameContinuity(Video(13, 0)), 1);
  PlayFrameInfo damaged = Video(11, 1);
  damaged.nCheckResult = 2;
  EXPECT_EQ(graph.CheckFrameContinuity(damaged), -1);
}

TEST(FrameAdmissionTest, IntervalFollowsFrameRateAndKeyOnlyRecordings) {
  CPlayGraph graph(101);
  PlayFrameInfo f = Video(1, 1);
  f.fFrameRate = 12.5f;
  EXPECT_EQ(graph.GetFrameInterval(f), 80000);
  EXPECT_EQ(graph.GetFrameInterval(Video(2, 1)), 40000);
  PlayFrameInfo noRate = Video(3, 1, 704, 576, 0);
  EXPECT_EQ(graph.GetFrameInterval(noRate), 0);
  EXPECT_EQ(graph.LastSequence(), 2) << "a frame without rate records nothing";

  CPlayGraph recorded(102);
  ASSERT_EQ(recorded.SetStreamOpenMode(1), 1);
  EXPECT_EQ(recorded.GetFrameInterval(Video(0, 0)), 40000);
  EXPECT_EQ(recorded.GetFrameInterval(Video(25, 0)), 25 * 40000);
  EXPECT_EQ(recorded.GetFrameInterval(Video(50, 0)), 25 * 40000);
  EXPECT_EQ(recorded.GetFrameInterval(Video(150, 0)), 40000) << "a jump of 100 falls back to one interval";
}

TEST(FrameAdmissionTest, LayeredStreamDropsLateEnhancementFrames) {
  CPlayGraph graph(101);
  auto layered = [](int seq, int subType, int layer) {
    PlayFrameInfo f = Video(seq, subType);
    f.nStreamType = 13;
    f.byExt94[0] = 3;
    f.byExt94[1] = static_cast<uint8_t>(layer);
    return f;
  };
  EXPECT_EQ(graph.CheckFrameContinuity(layered(5, 1, 1)), -1) << "not synchronised before a key frame";
  EXPECT_EQ(graph.CheckFrameContinuity(layered(0, 0, 0)), 1);
  graph.SetLastState(0, 0);
  EXPECT_EQ(graph.CheckFrameContinuity(layered(3, 1, 1)), -1) << "3 above base, 2 above last";
  EXPECT_EQ(graph.LastSequence(), 3);
  EXPECT_EQ(graph.CheckFrameContinuity(layered(4, 1, 1)), -1) << "4 after base clears the synchronisation";
  EXPECT_EQ(graph.CheckFrameContinuity(layered(4, 1, 0)), -1);
}

// ---------------------------------------------------------------- frame record

TEST(FrameRecordTest, ConversionAdjustsTheFieldsItMust) {
  sp::ParsedFrameInfo in{};
  in.nType = 2;
  in.nChannels = 0;
  in.nEncryptType = 1;
  in.nCheckResult = 4;
  in.nRateNumerator = 30000;
  in.nRateDenominator = 1001;
  uint8_t big[300] = {};
  in.pExt9CData = big;
  in.nExt9CLength = 257;
  in.nExt9CValue = 9;
  uint8_t key[40];
  for (int i = 0; i < 40; ++i) key[i] = static_cast<uint8_t>(i);
  in.pExtB0Data = key;
  in.nExtB0Length = 40;
  in.nWidth = 1280;
  in.nHeight = 720;
  PlayFrameInfo out;
  CSFStreamParser::Convert(in, &out);
  EXPECT_EQ(+out.nSize, 423u);
  EXPECT_EQ(out.nChannels, 1);
  EXPECT_EQ(out.byExt96[0], 1);
  EXPECT_EQ(+out.nCheckResult, 0u);
  EXPECT_FLOAT_EQ(+out.fFrameRate, 29.97003f);
  EXPECT_EQ(+out.nExt9CLength, 0u);
  EXPECT_EQ(+out.nExt9CValue, 0u);
  EXPECT_EQ(out.extB0Data[31], 31);
  EXPECT_EQ(+out.nExt9B[0], 1280u);
  in.nRateDenominator = 0;
  CSFStreamParser::Convert(in, &out);
  EXPECT_EQ(+out.fFrameRate, 0.0f);
}

TEST(FrameRecordTest, TiledFrameRule) {
  PlayFrameInfo f{};
  f.nTileRows = 1;
  f.nTileColumns = 4;
  EXPECT_TRUE(IsTiledFrame(f));
  f.nTileColumns = 9;
  EXPECT_FALSE(IsTiledFrame(f));
  f.nTileRows = 0;
  f.nTileColumns = 4;
  EXPECT_FALSE(IsTiledFrame(f));
}

// ---------------------------------------------------------------- audio stages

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
  EXPECT_EQ(std::vector<uint8_t>(out.pBuffer, out.pBuffer + 4), (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x7F}));
  // predictor 100, step 20; nibbles 0x0 (unchanged) then 0x9 (100 - 1 x step').
  uint8_t adpcm[] = {100, 0, 20, 0, 0x90};
  frame.nEncodeType = 13;
  frame.pBody = adpcm;
  frame.nBodyLength = 5;
  ASSERT_EQ(stage.Decode(&frame, &out), 0);
  const auto* s = reinterpret_cast<const int16_t*>(out.pBuffer);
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
  audio.nRenderIndex = 10;
  EXPECT_EQ(render.Write(&audio), -1);
  audio.nRenderIndex = 3;
  EXPECT_EQ(render.Write(&audio), 0);
  EXPECT_TRUE(render.HasOutput(3));
  render.Close();
  EXPECT_EQ(render.Write(&audio), -1);
  EXPECT_FALSE(render.HasOutput(0));
  kit::media::AudioOutput::shared().setDrainAtOnce(false);
}

// ---------------------------------------------------------------- video render

TEST(VideoRenderTest, DrawsIntoViewOnlyInForegroundAndWithinSize) {
  std::vector<uint8_t> y(64 * 64, 235), u(32 * 32, 128), v(32 * 32, 128);
  DecodeOutParam picture{y.data(), u.data(), v.data(), {64, 32, 32}, {64, 32, 32}, {64, 32, 32}, 1, 0};
  kit::media::VideoView view(16, 16);
  CVideoRender render;
  EXPECT_EQ(render.Render(&picture, 0), -1) << "no window yet";
  ASSERT_EQ(render.AddWindow(&view, 0, nullptr), 0);
  EXPECT_EQ(render.Render(&picture, 0), 0);
  EXPECT_EQ(view.frameCount(), 1u);
  DecodeOutParam huge = picture;
  huge.nWidth[0] = 3841;
  EXPECT_EQ(render.Render(&huge, 0), -1) << "wider than 3,840 pixels";

  kit::AppState::setState(kit::ApplicationState::Background);
  EXPECT_EQ(render.Render(&picture, 0), -1);
  ASSERT_EQ(render.AddWindow(&view, 0, nullptr), 0);  // re-added while in the background
  kit::AppState::setState(kit::ApplicationState::Active);
  EXPECT_EQ(render.Render(&picture, 0), -1) << "no surface until the window is set again";
  ASSERT_EQ(render.AddWindow(&view, 0, nullptr), 0);
  EXPECT_EQ(render.Render(&picture, 0), 0);
  EXPECT_EQ(view.frameCount(), 2u);

  // After Close a picture for window 0 makes a fresh renderer on the kept view.
  render.Close();
  EXPECT_FALSE(render.HasRenderer(0));
  EXPECT_EQ(render.Render(&picture, 0), 0);
  EXPECT_TRUE(render.HasRenderer(0));
  EXPECT_EQ(render.Render(&picture, CVideoRender::kSecondPictureIndex), 0) << "window 16 never added: nothing";
  EXPECT_EQ(view.frameCount(), 3u);
}

TEST(VideoRenderTest, PortWithoutViewDrawsNothing) {
  std::vector<uint8_t> plane(64 * 64, 16);
  DecodeOutParam picture{plane.data(), plane.data(), plane.data(), {64, 32, 32}, {64, 32, 32}, {64, 32, 32}, 1, 0};
  CVideoRender render;
  EXPECT_EQ(render.AddWindow(nullptr, 0, nullptr), 0);
  EXPECT_EQ(render.Render(&picture, 0), -1);
}

// ---------------------------------------------------------------- utilities

TEST(PlayUtilTest, FrameTimeIsLocalTimeCappedAt2037) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(CFrameTime::ToSeconds(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(CFrameTime::ToSeconds(2040, 1, 1, 0, 0, 0), CFrameTime::ToSeconds(2037, 1, 1, 0, 0, 0));
  CFrameTime t;
  t.FromSeconds(86400 + 3661);
  EXPECT_EQ(t.GetYear(), 1970);
  EXPECT_EQ(t.GetDay(), 2);
  EXPECT_EQ(t.GetHour(), 1);
  EXPECT_EQ(t.GetMinute(), 1);
  EXPECT_EQ(t.GetSecond(), 1);
  EXPECT_EQ(t.ToSeconds(), 86400 + 3661);
}

// A stream's frames converted through the per-minute cache, in arrival order,
// give what the system's conversion gives for each, across offset changes of
// an hour and of half an hour, seconds that the system normalises, and years
// past the cap.
TEST(PlayUtilTest, FrameTimeCacheAnswersAsTheSystemConversion) {
  struct Zone {
    const char* tz;
    std::vector<std::array<int, 6>> frames;  // year, month, day, hour, minute, second
  };
  const Zone zones[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3",
       {{2026, 3, 29, 1, 59, 58}, {2026, 3, 29, 1, 59, 59}, {2026, 3, 29, 2, 0, 0}, {2026, 3, 29, 2, 30, 15},
        {2026, 3, 29, 3, 0, 1}, {2026, 3, 29, 3, 0, 59}, {2026, 10, 25, 2, 59, 59}, {2026, 10, 25, 3, 0, 0},
        {2026, 10, 25, 2, 0, 30}, {2026, 10, 25, 2, 0, 60}, {2026, 10, 25, 2, 0, -1}, {2026, 10, 25, 2, 0, 0},
        {2040, 6, 1, 12, 0, 5}, {2037, 6, 1, 12, 0, 6}, {2026, 2, 30, 0, 0, 1}}},
      {"LHST-10:30LHDT-11,M10.1.0,M4.1.0",
       {{2026, 10, 4, 1, 59, 59}, {2026, 10, 4, 2, 0, 0}, {2026, 10, 4, 2, 29, 59}, {2026, 10, 4, 2, 30, 0},
        {2026, 4, 5, 1, 30, 0}, {2026, 4, 5, 1, 59, 59}, {2026, 4, 5, 2, 0, 0}}},
  };
  const char* saved = getenv("TZ");
  const std::string previous = saved ? saved : "";
  for (const Zone& zone : zones) {
    setenv("TZ", zone.tz, 1);
    tzset();
    CFrameTimeCache cache;
    for (const auto& f : zone.frames) {
      EXPECT_EQ(cache.ToSeconds(f[0], f[1], f[2], f[3], f[4], f[5]),
                CFrameTime::ToSeconds(f[0], f[1], f[2], f[3], f[4], f[5]))
          << zone.tz << " " << f[0] << "-" << f[1] << "-" << f[2] << " " << f[3] << ":" << f[4] << ":" << f[5];
    }
  }
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(PlayUtilTest, PlugInsComeOnlyFromInstallFolderAndOnlyByKnownName) {
  EXPECT_EQ(LoadPlugInLibrary("libg729dec.dylib"), nullptr);
  EXPECT_EQ(LoadPlugInLibrary("libg729dec.so"), nullptr) << "absent from the install folder";
  EXPECT_EQ(LoadPlugInLibrary("libc.so.6"), nullptr) << "not a plug-in name";
  EXPECT_EQ(LoadPlugInLibrary("../libg729dec.so"), nullptr);
  EXPECT_EQ(LoadPlugInLibrary(nullptr), nullptr);
  const std::string folder = PlugInFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
}

TEST(PlayLogTest, ArgumentsAreWrittenByTheirOwnType) {
  EXPECT_EQ(PlayFormat("inputdata failed. buf:%p, size:%f, bstop:%d", static_cast<const void*>(nullptr), 16, 1),
            "inputdata failed. buf:0, size:16, bstop:1");
  EXPECT_EQ(PlayFormat("%d%% of %s, %u", 50, "port", 7u), "50% of port, 7");
  EXPECT_EQ(PlayFormat("missing %d and %d", 1), "missing 1 and ");
  EXPECT_EQ(PlayFormat("byte %d", uint8_t{200}), "byte 200");
}

// ---------------------------------------------------------------- stream source

TEST(NetStreamSourceTest, BytesHeldByParserAloneDoNotCount) {
  class NullSink : public INetFrame {
    int OnFrame(PlayFrameInfo*) override { return 0; }
    int OnRawData(const uint8_t*, int, int) override { return 0; }
  } sink;
  CNetStreamSource source;
  ASSERT_EQ(source.Open(&sink, 1000000), 1);
  std::vector<uint8_t> bytes(1000, 0x11);
  EXPECT_EQ(source.InputData(bytes.data(), static_cast<int>(bytes.size())), 1);
  EXPECT_EQ(source.GetBufferSize(), 0);
  EXPECT_EQ(source.GetMaxBufferSize(), 1000000);
  EXPECT_EQ(source.InputData(nullptr, 10), 0);
  source.Close();
  EXPECT_EQ(source.GetMaxBufferSize(), 0);
  EXPECT_EQ(source.InputData(bytes.data(), 10), 0) << "a closed source takes nothing";
}

// Frames handed straight to the source (as the parser adapter does) and the
// delivery thread on virtual time.
class DeliveryLog : public INetFrame {
 public:
  int OnFrame(PlayFrameInfo* frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    types_.push_back(frame->nType);
    // Packed fields are read by value.
    lengths_.push_back(+frame->nBodyLength);
    checks_.push_back(+frame->nCheckResult);
    return 0;
  }
  int OnRawData(const uint8_t*, int, int) override { return 0; }
  std::vector<int> Types() {
    std::lock_guard<std::mutex> lock(mutex_);
    return types_;
  }
  std::vector<uint32_t> Lengths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lengths_;
  }
  std::vector<uint32_t> Checks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return checks_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> types_;
  std::vector<uint32_t> lengths_;
  std::vector<uint32_t> checks_;
};

class NetSourceDeliveryTest : public ::testing::Test {
 protected:
  playtest::VirtualTime time_{1};
  DeliveryLog sink_;
  CNetStreamSource source_;
  uint8_t bytes_[64] = {};

  void SetUp() override { ASSERT_EQ(source_.Open(&sink_, 1000000), 1); }
  void TearDown() override {
    source_.Reset();
    source_.Close();
  }
  PlayFrameInfo Frame(int type, int subType, int rate = 25, float exact = 0.0f, uint32_t check = 0) {
    PlayFrameInfo f{};
    f.nType = static_cast<uint8_t>(type);
    f.nSubType = static_cast<uint8_t>(subType);
    f.nFrameRate = static_cast<uint8_t>(rate);
    f.fFrameRate = exact;
    f.nCheckResult = check;
    f.pFrame = bytes_;
    f.nFrameLength = sizeof(bytes_);
    f.pBody = bytes_ + 16;
    f.nBodyLength = 32;
    return f;
  }
  void Queue(PlayFrameInfo f) { ASSERT_EQ(source_.OnFrame(&f), 0); }
  void Settle() { ASSERT_TRUE(time_.Run(20000, 1)); }
};

TEST_F(NetSourceDeliveryTest, HoldsVideoAfterFirstKeyFrameUntilReleased) {
  Queue(Frame(1, 0, 25, 0.0f, 2));  // a damaged key frame does not end the first phase
  Queue(Frame(1, 1));
  Settle();
  EXPECT_EQ(sink_.Types().size(), 2u);
  Queue(Frame(1, 0, 25, 25.0f));  // the first intact key frame
  Settle();
  ASSERT_EQ(sink_.Types().size(), 3u);
  EXPECT_EQ(source_.GetBufferedVideoTime(), 0);
  Queue(Frame(2, 0));
  Settle();
  EXPECT_EQ(sink_.Types().size(), 4u) << "audio flows while no video is queued";
  Queue(Frame(1, 1));
  Queue(Frame(2, 0));
  Settle();
  EXPECT_EQ(sink_.Types().size(), 4u) << "with video queued everything waits";
  EXPECT_EQ(source_.GetBufferedVideoTime(), 40000) << "exact rate 25.0 gives 40,000 us";
  source_.SetReleaseFlag(1);
  Settle();
  EXPECT_EQ(sink_.Types(), (std::vector<int>{1, 1, 1, 2, 1, 2})) << "order is kept";
}

// A frame the delivery thread is handing on still counts as buffered, so that
// the graph's release decision right after an input does not take it for gone.
TEST(NetSourceInFlightTest, FrameBeingDeliveredCountsAsBuffered) {
  playtest::VirtualTime time(1);
  struct HoldingSink : INetFrame {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, release = false;
    int OnFrame(PlayFrameInfo*) override {
      std::unique_lock<std::mutex> lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
      return 0;
    }
    int OnRawData(const uint8_t*, int, int) override { return 0; }
  } sink;
  CNetStreamSource source;
  ASSERT_EQ(source.Open(&sink, 1000000), 1);
  uint8_t bytes[32] = {};
  PlayFrameInfo key{};
  key.nType = kFrameTypeVideo;
  key.nFrameRate = 25;
  key.pFrame = key.pBody = bytes;
  key.nFrameLength = key.nBodyLength = sizeof(bytes);
  ASSERT_EQ(source.OnFrame(&key), 0);
  {
    std::unique_lock<std::mutex> lock(sink.mutex);
    ASSERT_TRUE(sink.changed.wait_for(lock, std::chrono::seconds(20), [&] { return sink.entered; }));
  }
  EXPECT_EQ(source.QueuedCount(), 0);
  EXPECT_EQ(source.GetBufferedVideoTime(), 40000);
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.release = true;
    sink.changed.notify_all();
  }
  ASSERT_TRUE(time.Run(10000, 1));
  EXPECT_EQ(source.GetBufferedVideoTime(), 0) << "handed on";
  source.Reset();
  source.Close();
}

TEST_F(NetSourceDeliveryTest, IntervalComesFromKeyFramesWithRate) {
  source_.SetReleaseFlag(0);
  Queue(Frame(1, 0, 25, 0.0f));
  Settle();  // the first key frame passes
  Queue(Frame(1, 0, 30));
  EXPECT_EQ(source_.GetBufferedVideoTime(), 33333);
  Queue(Frame(1, 0, 0));
  EXPECT_EQ(source_.GetBufferedVideoTime(), 2 * 33333) << "a key frame without rate keeps the interval";
  Queue(Frame(1, 1, 50));
  EXPECT_EQ(source_.GetBufferedVideoTime(), 3 * 33333) << "only key frames set it";
  EXPECT_GT(source_.GetBufferSize(), 0);
  source_.Reset();
  EXPECT_EQ(source_.GetBufferedVideoTime(), 0);
  EXPECT_EQ(source_.GetBufferSize(), 0);
  EXPECT_EQ(source_.QueuedCount(), 0);
}

TEST_F(NetSourceDeliveryTest, PayloadOutsideItsFrameIsNotCopied) {
  source_.SetReleaseFlag(1);
  PlayFrameInfo outside = Frame(1, 0);
  outside.nBodyLength = 60;  // 16 + 60 runs past the 64-byte frame
  Queue(outside);
  PlayFrameInfo before = Frame(2, 0);
  before.pBody = bytes_ - 8;
  Queue(before);
  PlayFrameInfo container = Frame(2, 0);
  container.nStreamType = 7;
  container.nBodyLength = 100;  // a container payload longer than its frame gets a larger block
  std::vector<uint8_t> payload(100, 7);
  container.pBody = payload.data();
  Queue(container);
  Settle();
  EXPECT_EQ(sink_.Checks(), (std::vector<uint32_t>{2, 2, 0}));
  EXPECT_EQ(sink_.Lengths(), (std::vector<uint32_t>{0, 0, 100}));
}

}  // namespace
}  // namespace playsdk
