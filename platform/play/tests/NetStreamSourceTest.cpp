// The stream source: what counts as buffered and how frames are delivered.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/play/playgraph.h"
#include "platform/play/tests/PlayTestSupport.h"

namespace playsdk {
namespace {

// Checks which data a stream source counts as buffered and when it passes frames to its sink. Raw
// bytes go in through InputData, while ready-made frames go straight to OnFrame, which skips the
// parser. A delivery thread then hands the frames to the sink, and the tests step it on virtual
// time so that they can look at the source between deliveries. Sinks are called from that thread,
// so what they record or wait on is guarded by a mutex.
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
  // Hands out a copy made under the lock, so the caller can compare it while the delivery thread
  // goes on appending.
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
  // Declared before the source, so the virtual clock and the sink are built first and destroyed
  // last, after the source that uses them.
  playtest::VirtualTime time_{1};
  DeliveryLog sink_;
  CNetStreamSource source_;
  uint8_t bytes_[64] = {};

  void SetUp() override { ASSERT_EQ(source_.Open(&sink_, 1000000), 1); }
  void TearDown() override {
    source_.Reset();
    source_.Close();
  }
  // Builds a frame whose 32-byte payload lies at bytes 16 to 48 of the 64-byte frame. Subtype 0
  // makes a video frame a key frame, and a check of 2 marks damage.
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
  // Runs 20 ms of virtual time with one thread expected to wait on the clock, the delivery thread.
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
  // This frame is held, and the audio queued behind it has to wait too, or it would overtake the
  // picture.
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
      // The wait gives up the mutex, which lets the test see that delivery has begun. The 20
      // seconds are real time, so a failing test ends instead of hanging.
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
  // The queue is already empty, yet one interval, 1,000,000 / 25 = 40,000 us, still counts because
  // OnFrame has not returned.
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
  // Held back from here on, so the counts can be read without settling. 1,000,000 / 30 is cut to
  // 33,333 us.
  Queue(Frame(1, 0, 30));
  EXPECT_EQ(source_.GetBufferedVideoTime(), 33333);
  Queue(Frame(1, 0, 0));
  EXPECT_EQ(source_.GetBufferedVideoTime(), 2 * 33333) << "a key frame without rate keeps the interval";
  // Its own rate would give 20,000 us, but the total grows by another 33,333 to 99,999.
  Queue(Frame(1, 1, 50));
  EXPECT_EQ(source_.GetBufferedVideoTime(), 3 * 33333) << "only key frames set it";
  EXPECT_GT(source_.GetBufferSize(), 0);
  source_.Reset();
  EXPECT_EQ(source_.GetBufferedVideoTime(), 0);
  EXPECT_EQ(source_.GetBufferSize(), 0);
  EXPECT_EQ(source_.QueuedCount(), 0);
}

TEST_F(NetSourceDeliveryTest, PayloadOutsideItsFrameIsNotCopied) {
  // Lets every frame through, so the sink gets one entry for each of the three.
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
  // Both payloads outside their frames arrive marked 2 with length 0, so the frame itself is not
  // lost. The container payload lies in another buffer altogether and still arrives whole.
  EXPECT_EQ(sink_.Checks(), (std::vector<uint32_t>{2, 2, 0}));
  EXPECT_EQ(sink_.Lengths(), (std::vector<uint32_t>{0, 0, 100}));
}

}  // namespace
}  // namespace playsdk
