// The event queue on its own: reply waiters (reuse, shrinking, early replies,
// time-outs on the virtual clock, waits refused inside callbacks), the
// callback slots and the talk records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/client/vpsdk/PDLLMessageQueue.h"
#include "platform/dsl/DClock.h"

namespace VPSdk::pdll {
namespace {

constexpr auto kGuard = std::chrono::seconds(10);

// Waits (real time, at most kGuard) until pred holds.
template <class Pred>
bool Eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + kGuard;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

dsl::DRef<PDLLCallbackInfo> Reply(int32_t seq, int32_t result, int32_t cmd = 102) {
  auto e = dsl::MakeRef<PDLLCallbackInfo>();
  e->m_nSeq = seq;
  e->m_nResult = result;
  e->m_nCmd = cmd;
  return e;
}

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, queue_->Start()); }
  void TearDown() override { queue_->Stop(); }

  // Posts a reply and waits until the worker has handled it.
  void Deliver(dsl::DMessage* event) {
    ASSERT_EQ(0, queue_->PostMessage(event));
    ASSERT_TRUE(Eventually([&] { return queue_->GetQueueSize() == 0 && event->RefCount() == 1; }));
  }

  dsl::VirtualClock clock_;
  dsl::ScopedClock scope_{&clock_};
  dsl::DRef<CPDLLMessageQueue> queue_ = dsl::MakeRef<CPDLLMessageQueue>(7);
};

TEST_F(QueueTest, ReplyResultsBecomeCodes) {
  struct Case {
    int32_t result;
    int32_t expected;
  };
  const Case cases[] = {{0, 0}, {-1, VPSDK_RET_SEND_FAILED}, {-70, VPSDK_RET_SEND_FAILED}, {7, 7}, {9, 9},
                        {1000423, 1000423}, {70, 70}};
  int32_t seq = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    ++seq;
    std::atomic<int32_t> got{-99};
    std::thread caller([&] { got = queue_->WaitForReply(5000, seq); });
    ASSERT_TRUE(Eventually([&] { return queue_->WaiterCount() == 1; }));
    Deliver(Reply(seq, c.result).get());
    caller.join();
    EXPECT_EQ(c.expected, got.load());
  }
  EXPECT_EQ(1u, queue_->WaiterCount()) << "one record, reused by every wait";
}

TEST_F(QueueTest, AReplyThatOvertakesItsWaiterStillEndsTheWait) {
  // The facade posts and the reply is handled before the caller registers.
  Deliver(Reply(41, 0).get());
  EXPECT_EQ(0, queue_->WaitForReply(0, 41));
  Deliver(Reply(42, 9).get());
  EXPECT_EQ(9, queue_->WaitForReply(5000, 42));
  // Taken once: a second wait for it finds nothing.
  EXPECT_EQ(VPSDK_RET_TIMEOUT, queue_->WaitForReply(0, 41));
}

TEST_F(QueueTest, TimeOutsRunOnTheVirtualClock) {
  EXPECT_EQ(VPSDK_RET_TIMEOUT, queue_->WaitForReply(0, 5)) << "0 answers at once";
  std::atomic<int32_t> got{-99};
  std::thread caller([&] { got = queue_->WaitForReply(5000, 6); });
  ASSERT_TRUE(Eventually([&] { return queue_->WaiterCount() == 1 && clock_.waiterCount() >= 2; }));
  clock_.advance(4999);
  ASSERT_TRUE(clock_.settle(2));
  EXPECT_EQ(-99, got.load()) << "not yet: 1 ms is left";
  clock_.advance(1);
  caller.join();
  EXPECT_EQ(VPSDK_RET_TIMEOUT, got.load());
  // The late reply wakes nobody and the record stays free for reuse.
  Deliver(Reply(6, 0).get());
  EXPECT_EQ(1u, queue_->WaiterCount());
}

TEST_F(QueueTest, WithoutLimitTheWaitLastsUntilTheReply) {
  std::atomic<int32_t> got{-99};
  std::thread caller([&] { got = queue_->WaitForReply(kVPSDKWaitForever, 8); });
  ASSERT_TRUE(Eventually([&] { return queue_->WaiterCount() == 1 && clock_.waiterCount() >= 2; }));
  clock_.advance(24 * 3600 * 1000);
  ASSERT_TRUE(clock_.settle(2));
  EXPECT_EQ(-99, got.load());
  Deliver(Reply(8, 0).get());
  caller.join();
  EXPECT_EQ(0, got.load());
}

TEST_F(QueueTest, RecordsAboveAHundredAreDeletedOneByOne) {
  for (int32_t seq = 1; seq <= 101; ++seq) queue_->AcquireWaiter(seq);
  ASSERT_EQ(101u, queue_->WaiterCount());
  Deliver(Reply(50, 0).get());
  EXPECT_EQ(0, queue_->WaitTimeOut(0, 50));
  EXPECT_EQ(100u, queue_->WaiterCount());
  EXPECT_EQ(VPSDK_RET_TIMEOUT, queue_->WaitTimeOut(0, 51));
  EXPECT_EQ(100u, queue_->WaiterCount()) << "at 100 a served record is kept";
}

TEST_F(QueueTest, WaitTimeOutForAnUnknownOrServedSequenceAnswersAtOnce) {
  EXPECT_EQ(0, queue_->WaitTimeOut(kVPSDKWaitForever, 12345));
  queue_->AcquireWaiter(3);
  EXPECT_EQ(VPSDK_RET_TIMEOUT, queue_->WaitTimeOut(0, 3));
  EXPECT_EQ(0, queue_->WaitTimeOut(kVPSDKWaitForever, 3)) << "its record is free again";
}

TEST_F(QueueTest, KindsWithoutHandlerAreDroppedAndTheNextIsHandled) {
  for (int32_t kind : {2, 3, 4, 5, 20, 99}) {
    auto odd = dsl::MakeRef<dsl::DMessage>(kind);
    Deliver(odd.get());
  }
  Deliver(Reply(77, 0).get());
  EXPECT_EQ(0, queue_->WaitForReply(0, 77));
}

TEST_F(QueueTest, ARefusedEventDiesWithItsProducer) {
  queue_->Stop();
  auto e = Reply(1, 0);
  EXPECT_EQ(dsl::DMessageQueue::kPostNotRunning, queue_->PostMessage(e.get()));
  EXPECT_EQ(1, e->RefCount());
}

struct AlarmSeen {
  std::vector<std::pair<void*, std::string>> calls;  // (user, further text)
  std::vector<std::string> texts;
  int32_t waitResult = -99;
  CPDLLMessageQueue* queue = nullptr;
};

void OnAlarm(int handle, const char* further, int afterTime, const char* sourceId, const char* firstName,
             const char* secondName, const char* shortText, const char* description, int first, int second,
             int afterShortText, int64_t time, const void* b1, int l1, const void* b2, int l2, void* user) {
  auto* seen = static_cast<AlarmSeen*>(user);
  seen->calls.emplace_back(user, further);
  seen->texts = {std::to_string(handle), sourceId, firstName, secondName, shortText, description,
                 std::to_string(first) + "," + std::to_string(second) + "," + std::to_string(afterTime) + "," +
                     std::to_string(afterShortText) + "," + std::to_string(time),
                 std::string(static_cast<const char*>(b1), l1), b2 == nullptr ? "null" : "set", std::to_string(l2)};
}

void OnAlarmThatWaits(int, const char*, int, const char*, const char*, const char*, const char*, const char*, int,
                      int, int, int64_t, const void*, int, const void*, int, void* user) {
  auto* seen = static_cast<AlarmSeen*>(user);
  seen->waitResult = seen->queue->WaitForReply(5000, 4242);
}

dsl::DRef<PDLLReportAlarmInfo> Alarm(const char* further) {
  auto e = dsl::MakeRef<PDLLReportAlarmInfo>();
  snprintf(e->m_szFurther, sizeof e->m_szFurther, "%s", further);
  return e;
}

TEST_F(QueueTest, AlarmSlotDeliversToTheLatestCallbackOnly) {
  AlarmSeen first, second;
  Deliver(Alarm("before").get());
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, queue_->SetAlarmCallback(nullptr, &first));
  ASSERT_EQ(0, queue_->SetAlarmCallback(&OnAlarm, &first));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, queue_->SetAlarmCallback(nullptr, &second)) << "keeps the first";
  auto full = Alarm("f1");
  snprintf(full->m_szSourceId, 64, "dev01");
  snprintf(full->m_szShortText, 64, "short");
  full->m_nFirst = 3;
  full->m_llTime = 1700000000;
  full->m_buffer1 = {'a', 'b'};
  Deliver(full.get());
  ASSERT_EQ(0, queue_->SetAlarmCallback(&OnAlarm, &second));
  Deliver(Alarm("f2").get());
  ASSERT_EQ(1u, first.calls.size());
  EXPECT_EQ("f1", first.calls[0].second);
  EXPECT_EQ((std::vector<std::string>{"7", "dev01", "", "", "short", "", "3,1,0,0,1700000000", "ab", "null", "0"}),
            first.texts);
  ASSERT_EQ(1u, second.calls.size());
  EXPECT_EQ("f2", second.calls[0].second);
  EXPECT_EQ(&second, second.calls[0].first);
}

// Holds the worker in the alarm callback until released (or kGuard passed).
struct HeldAlarms {
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  std::atomic<bool> holding{false};
};

void OnAlarmThatHolds(int, const char*, int, const char*, const char*, const char*, const char*, const char*, int,
                      int, int, int64_t, const void*, int, const void*, int, void* user) {
  auto* held = static_cast<HeldAlarms*>(user);
  std::unique_lock<std::mutex> lock(held->mutex);
  held->holding = true;
  held->released.wait_for(lock, kGuard, [&] { return held->open; });
}

// A flood of alarms fills the queue while its worker is busy; the reply a
// caller waits for still gets in, and the caller hears its result rather
// than waiting out the time-out.
TEST_F(QueueTest, AReplyGetsInWhenAlarmsFilledTheQueue) {
  HeldAlarms held;
  ASSERT_EQ(0, queue_->SetAlarmCallback(&OnAlarmThatHolds, &held));
  IPDLLEventSink& sink = *queue_;
  sink.Post(Alarm("first").get());
  ASSERT_TRUE(Eventually([&] { return held.holding.load(); }));
  while (queue_->GetQueueSize() < CPDLLMessageQueue::kEventLimit) sink.Post(Alarm("flood").get());
  ASSERT_EQ(dsl::DMessageQueue::kPostFull, queue_->PostMessage(Alarm("one more").get()));

  std::atomic<int32_t> got{-99};
  std::thread caller([&] { got = queue_->WaitForReply(5000, 77); });
  ASSERT_TRUE(Eventually([&] { return queue_->WaiterCount() == 1; }));
  sink.Post(Reply(77, 9).get());
  {
    std::lock_guard<std::mutex> lock(held.mutex);
    held.open = true;
  }
  held.released.notify_all();
  const bool answered = Eventually([&] { return got.load() != -99; });
  if (!answered) clock_.advance(5000);  // the lost reply's time-out frees the caller
  caller.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(9, got.load());
}

TEST_F(QueueTest, AWaitFromInsideACallbackIsRefusedAtOnce) {
  AlarmSeen seen;
  seen.queue = queue_.get();
  ASSERT_EQ(0, queue_->SetAlarmCallback(&OnAlarmThatWaits, &seen));
  Deliver(Alarm("x").get());
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, seen.waitResult);
}

struct StatusSeen {
  std::vector<int> statuses;
};
void OnStatus(int handle, int status, void* user) { static_cast<StatusSeen*>(user)->statuses.push_back(status); }

TEST_F(QueueTest, ConnectionStatusForUnawaitedLoginsAndTheClosedConnection) {
  StatusSeen seen;
  ASSERT_EQ(0, queue_->SetConnectStatusCallback(&OnStatus, &seen));
  Deliver(Reply(1, 0, 6).get());   // a login nobody waits for
  Deliver(Reply(2, 0, 11).get());  // the central-management connection closed
  Deliver(Reply(3, 5, 6).get());   // a failed login: nothing
  std::thread caller([&] { EXPECT_EQ(0, queue_->WaitForReply(5000, 4)); });
  ASSERT_TRUE(Eventually([&] { return queue_->WaiterCount() == 1; }));
  Deliver(Reply(4, 0, 6).get());  // awaited: the caller hears it instead
  caller.join();
  EXPECT_EQ((std::vector<int>{1, 2}), seen.statuses);
}

struct DropSeen {
  std::vector<int> sequences;
};
void OnDrop(int handle, int sequence, void* user) { static_cast<DropSeen*>(user)->sequences.push_back(sequence); }

TEST_F(QueueTest, AStreamWhoseSessionEndedIsReportedUnlessItsOpenWaits) {
  DropSeen seen;
  ASSERT_EQ(0, queue_->SetStreamDropCallback(&OnDrop, &seen));
  Deliver(Reply(7, 70, 83).get());  // the media session of stream 7 ended
  Deliver(Reply(8, 0, 83).get());   // not an end: nothing
  Deliver(Reply(9, 70, 6).get());   // another command's result 70: nothing
  std::thread caller([&] { EXPECT_EQ(70, queue_->WaitForReply(5000, 10)); });
  ASSERT_TRUE(Eventually([&] { return queue_->WaiterCount() == 1; }));
  Deliver(Reply(10, 70, 83).get());  // ended while its open waits: the opener hears it instead
  caller.join();
  EXPECT_EQ(std::vector<int>{7}, seen.sequences);
}

// A talk's session ended in the client core (its media connection dropped:
// result 70 of the drop notice; or a talk exception) while the talk is still
// recorded as running: the talk-end callback hears it, the stream-drop one
// does not. Anything else is no talk's end.
TEST_F(QueueTest, ATalkThatEndedUnderItsCallerIsReportedAsATalksEnd) {
  DropSeen drops, ends;
  ASSERT_EQ(0, queue_->SetStreamDropCallback(&OnDrop, &drops));
  ASSERT_EQ(0, queue_->SetTalkEndCallback(&OnDrop, &ends));
  ASSERT_EQ(0, queue_->AddTalk(21, "cam$1", 1));
  ASSERT_EQ(0, queue_->AddTalk(22, "cam$1", 1));
  ASSERT_EQ(0, queue_->AddTalk(23, "cam$1", 1));
  ASSERT_EQ(0, queue_->RemoveTalk(23));  // stopped by its caller
  const struct {
    int32_t seq, result, cmd;
  } notices[] = {
      {21, 70, 83},   // talk 21's media connection dropped
      {22, 70, 406},  // talk 22 failed at the platform
      {23, 70, 406},  // talk 23 was stopped before: no end of a running talk
      {22, 0, 83},    // not an end
      {22, 70, 6},    // another command's result 70
      {24, 70, 406},  // no talk of that sequence
      {25, 70, 83},   // a stream's session: a stream's drop
  };
  for (const auto& n : notices) Deliver(Reply(n.seq, n.result, n.cmd).get());
  EXPECT_EQ((std::vector<int>{21, 22}), ends.sequences);
  EXPECT_EQ((std::vector<int>{25}), drops.sequences);
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, queue_->SetTalkEndCallback(nullptr, nullptr)) << "a null callback is refused";
}

TEST_F(QueueTest, TalkRecordsAreReusedAndAStoppedTalkIsNotFound) {
  EXPECT_EQ(0, queue_->AddTalk(11, "cam$1", 1));
  PDLLTalkRecord record;
  ASSERT_TRUE(queue_->FindTalk(11, &record));
  EXPECT_EQ("cam$1", record.strCameraId);
  EXPECT_EQ(0, queue_->RemoveTalk(11));
  EXPECT_FALSE(queue_->FindTalk(11, &record));
  EXPECT_EQ(0, queue_->AddTalk(12, "cam$2", 2));
  ASSERT_TRUE(queue_->FindTalk(12, &record));
  EXPECT_EQ(2, record.nTalkType);
}

}  // namespace
}  // namespace VPSdk::pdll
