#include "platform/dsl/DMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dsl/tests/TestWait.h"

namespace {

using dsl::test::Eventually;

std::atomic<int> gMessagesAlive{0};

struct Msg : dsl::DMessage {
  explicit Msg(int id, int v = 0) : dsl::DMessage(id), value(v) { ++gMessagesAlive; }
  ~Msg() override { --gMessagesAlive; }
  int value;
};

class RecordingQueue : public dsl::DMessageQueue {
 public:
  using dsl::DMessageQueue::DMessageQueue;
  ~RecordingQueue() override { Stop(); }

  std::vector<int> Seen() {
    std::lock_guard<std::mutex> lk(m);
    return seen;
  }
  std::atomic<bool> block{false};

 protected:
  void OnMessage(dsl::DMessage* msg) override {
    while (block.load()) std::this_thread::yield();
    std::lock_guard<std::mutex> lk(m);
    seen.push_back(static_cast<Msg*>(msg)->value);
  }

 private:
  std::mutex m;
  std::vector<int> seen;
};

TEST(DMessageQueueTest, PostingAnswersNotRunningFullOrTaken) {
  dsl::DRef<RecordingQueue> q(new RecordingQueue(3, 1));
  dsl::DRef<Msg> m(new Msg(1, 1));
  EXPECT_EQ(q->PostMessage(m.get()), -1) << "never started";
  EXPECT_EQ(q->PostMessage(nullptr), -1);
  EXPECT_EQ(m->RefCount(), 1) << "a refused post keeps no reference";

  q->block = true;
  ASSERT_EQ(q->Start(), 0);
  ASSERT_EQ(q->Start(), 0) << "starting twice is harmless";
  EXPECT_EQ(q->PostMessage(m.get()), 0);
  ASSERT_TRUE(Eventually([&] { return q->GetQueueSize() == 0; })) << "worker took the first message";
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(q->PostMessage(dsl::MakeRef<Msg>(1, i).get()), 0);
  EXPECT_EQ(q->GetQueueSize(), 3);
  EXPECT_EQ(q->PostMessage(dsl::MakeRef<Msg>(1, 5).get()), -2) << "at its limit";
  q->block = false;
  ASSERT_TRUE(Eventually([&] { return q->Seen().size() == 4; }));
  EXPECT_EQ(q->Seen(), (std::vector<int>{1, 2, 3, 4})) << "posting order";
  EXPECT_TRUE(Eventually([&] { return m->RefCount() == 1; })) << "the queue released its reference";
}

TEST(DMessageQueueTest, StopJoinsWorkersAndRefusesLaterPosts) {
  dsl::DRef<RecordingQueue> q(new RecordingQueue(100, 4));
  q->SetName("transitMdl");
  ASSERT_EQ(q->Start(), 0);
  for (int i = 0; i < 50; ++i) q->PostMessage(dsl::MakeRef<Msg>(1, i).get());
  ASSERT_TRUE(Eventually([&] { return q->Seen().size() == 50; }));
  q->Stop();
  EXPECT_FALSE(q->IsRunning());
  EXPECT_EQ(q->PostMessage(dsl::MakeRef<Msg>(1, 99).get()), -1);
  ASSERT_EQ(q->Start(), 0) << "a stopped queue starts again";
  EXPECT_EQ(q->PostMessage(dsl::MakeRef<Msg>(1, 100).get()), 0);
  ASSERT_TRUE(Eventually([&] { return q->Seen().size() == 51; }));
}

// A queue started again while its stop still joins: the stopped run's
// worker, busy when the stop came, ends once its message is handled instead
// of waiting on beside the new run's worker (the stop would then never end),
// and the new run serves what is posted.
TEST(DMessageQueueTest, AStopEndsThoughTheQueueIsStartedAgainBeforeItsWorkerSawIt) {
  dsl::DRef<RecordingQueue> q(new RecordingQueue(100, 1));
  q->block = true;
  ASSERT_EQ(q->Start(), 0);
  ASSERT_EQ(q->PostMessage(dsl::MakeRef<Msg>(1, 1).get()), 0);
  ASSERT_TRUE(Eventually([&] { return q->GetQueueSize() == 0; })) << "the worker is in its handler";
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    q->Stop();
    stopped = true;
  });
  ASSERT_TRUE(Eventually([&] { return !q->IsRunning(); })) << "the stop was signalled";
  // The start returns at once when the stop has already taken the workers;
  // else it joins the stopped worker, which needs its handler released (the
  // guard lets it go then), and the stop must leave the new run's workers
  // alone. Either way the stop ends and the new run serves.
  std::atomic<bool> started{false};
  std::thread starter([&] {
    EXPECT_EQ(q->Start(), 0);
    started = true;
  });
  Eventually([&] { return started.load(); }, std::chrono::milliseconds(500));
  q->block = false;
  starter.join();
  EXPECT_TRUE(Eventually([&] { return stopped.load(); })) << "the stop ended";
  EXPECT_EQ(q->PostMessage(dsl::MakeRef<Msg>(1, 2).get()), 0);
  EXPECT_TRUE(Eventually([&] { return q->Seen().size() == 2; })) << "the new run serves";
  if (!stopped) q->Stop();  // frees the stuck stop, so that the failure ends
  stopper.join();
}

// A handler that starts its queue again while the queue is being stopped for
// its destruction: the destruction still ends, with no run going on.
class RestartingQueue : public dsl::DMessageQueue {
 public:
  RestartingQueue(std::atomic<bool>& release, std::atomic<int>& started)
      : dsl::DMessageQueue(10, 1), release_(release), started_(started) {}
  ~RestartingQueue() override { Stop(); }

 protected:
  void OnMessage(dsl::DMessage*) override {
    while (!release_.load()) std::this_thread::yield();
    started_ = Start();
  }

 private:
  std::atomic<bool>& release_;
  std::atomic<int>& started_;
};

TEST(DMessageQueueTest, AQueueStartedAgainFromAHandlerDuringItsDestructionStillEnds) {
  // Shared with the destroying thread, which a hung destruction leaves behind.
  struct State {
    std::atomic<bool> release{false};
    std::atomic<int> started{99};
    std::atomic<bool> destroyed{false};
  };
  auto state = std::make_shared<State>();
  dsl::DRef<RestartingQueue> q(new RestartingQueue(state->release, state->started));
  ASSERT_EQ(q->Start(), 0);
  ASSERT_EQ(q->PostMessage(dsl::MakeRef<Msg>(1, 1).get()), 0);
  ASSERT_TRUE(Eventually([&] { return q->GetQueueSize() == 0; })) << "the worker is in its handler";
  std::thread destroyer([state, q = std::move(q)]() mutable {
    q = nullptr;
    state->destroyed = true;
  });
  // The handler goes on once the destruction has begun (or the guard passed).
  Eventually([&] { return state->destroyed.load(); }, std::chrono::milliseconds(300));
  state->release = true;
  const bool ended = Eventually([&] { return state->destroyed.load(); });
  EXPECT_TRUE(ended) << "the destruction ended";
  if (ended) {
    destroyer.join();
  } else {
    destroyer.detach();  // the failure ends the test instead of hanging it
  }
  EXPECT_NE(state->started.load(), 99) << "the handler ran its start";
}

TEST(DMessageQueueTest, DestructionReleasesUnhandledMessages) {
  gMessagesAlive = 0;
  {
    dsl::DRef<RecordingQueue> q(new RecordingQueue(100, 1));
    q->block = true;
    q->Start();
    for (int i = 0; i < 5; ++i) q->PostMessage(dsl::MakeRef<Msg>(1, i).get());
    q->SignalStop();
    q->block = false;
  }
  EXPECT_EQ(gMessagesAlive, 0);
}

TEST(DMessageQueueTest, WorkersWaitOnTheVirtualClockWithoutMissingWork) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  dsl::DRef<RecordingQueue> q(new RecordingQueue(10, 1));
  q->Start();
  ASSERT_TRUE(dsl::test::WaitersAtLeast(clock, 1));
  clock.advance(5000);  // ten 500 ms wait steps pass
  q->PostMessage(dsl::MakeRef<Msg>(1, 7).get());
  ASSERT_TRUE(Eventually([&] { return q->Seen().size() == 1; }));
  q->Stop();
}

class Dispatcher : public dsl::DMessageQueueTpl<Dispatcher> {
 public:
  Dispatcher() : DMessageQueueTpl(16, 1) {
    RegisterHandler(1, &Dispatcher::OnOne);
    RegisterHandler(32, &Dispatcher::OnThirtyTwo);
  }
  ~Dispatcher() override { Stop(); }
  std::atomic<int> ones{0}, thirtyTwos{0}, others{0};

 protected:
  void OnDefaultMessage(dsl::DMessage*) override { ++others; }

 private:
  void OnOne(dsl::DMessage*) { ++ones; }
  void OnThirtyTwo(dsl::DMessage*) { ++thirtyTwos; }
};

TEST(DMessageQueueTest, TemplateQueueDispatchesById) {
  dsl::DRef<Dispatcher> d(new Dispatcher);
  d->Start();
  for (int id : {1, 32, 2, 1, 20}) d->PostMessage(dsl::MakeRef<Msg>(id).get());
  ASSERT_TRUE(Eventually([&] { return d->ones + d->thirtyTwos + d->others == 5; }));
  EXPECT_EQ(d->ones, 2);
  EXPECT_EQ(d->thirtyTwos, 1);
  EXPECT_EQ(d->others, 2);
}

class SelfReleasing : public dsl::DMessageQueue {
 public:
  SelfReleasing() : DMessageQueue(8, 1) {}
  ~SelfReleasing() override {
    Stop();
    destroyed = true;
  }
  static inline std::atomic<bool> destroyed{false};

 protected:
  void OnMessage(dsl::DMessage*) override { Release(); }  // drops the owner's last reference
};

TEST(DMessageQueueTest, QueueMayBeDestroyedFromItsOwnHandler) {
  SelfReleasing::destroyed = false;
  auto* q = new SelfReleasing;
  q->AddRef();
  q->Start();
  q->PostMessage(dsl::MakeRef<Msg>(1).get());
  EXPECT_TRUE(Eventually([] { return SelfReleasing::destroyed.load(); }));
}

// A stop that must lose none of the work already posted waits for it first:
// the wait ends once the last message posted before it is handled (also with
// several workers, where a later message may finish before an earlier one).
TEST(DMessageQueueTest, WaitingForThePostedEndsWhenTheyAreHandled) {
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    dsl::DRef<RecordingQueue> q(new RecordingQueue(100, workers));
    EXPECT_TRUE(q->WaitUntilPostedHandled(0)) << "nothing posted";
    q->block = true;
    ASSERT_EQ(q->Start(), 0);
    for (int i = 1; i <= 20; ++i) ASSERT_EQ(q->PostMessage(dsl::MakeRef<Msg>(1, i).get()), 0);
    std::atomic<bool> returned{false};
    bool handled = false;
    size_t seenAtReturn = 0;
    std::thread waiter([&] {
      handled = q->WaitUntilPostedHandled(60000);
      seenAtReturn = q->Seen().size();
      returned = true;
    });
    ASSERT_TRUE(Eventually([&] { return q->GetQueueSize() <= 20 - workers; })) << "the workers hold messages";
    EXPECT_FALSE(returned.load()) << "returned while every worker was still busy";
    q->block = false;
    waiter.join();
    EXPECT_TRUE(handled);
    EXPECT_EQ(20u, seenAtReturn);
    EXPECT_TRUE(q->WaitUntilPostedHandled(0)) << "nothing left";
    q->Stop();
  }
}

// The wait is bounded: a busy worker makes it give up at its time-out (on
// the dsl clock), and a queue stopped with work left says that work was not
// handled, without waiting.
TEST(DMessageQueueTest, WaitingForThePostedGivesUpAtItsTimeOutOrAStop) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  dsl::DRef<RecordingQueue> q(new RecordingQueue(100, 1));
  q->block = true;
  ASSERT_EQ(q->Start(), 0);
  q->PostMessage(dsl::MakeRef<Msg>(1, 1).get());
  q->PostMessage(dsl::MakeRef<Msg>(1, 2).get());
  ASSERT_TRUE(Eventually([&] { return q->GetQueueSize() == 1; }));
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = q->WaitUntilPostedHandled(1000) ? 1 : 0; });
  ASSERT_TRUE(dsl::test::WaitersAtLeast(clock, 1));
  clock.advance(999);
  EXPECT_EQ(-1, result.load()) << "before the time-out";
  clock.advance(1);
  waiter.join();
  EXPECT_EQ(0, result.load());

  q->SignalStop();
  q->block = false;
  q->Stop();
  EXPECT_EQ(1, q->GetQueueSize()) << "left queued by the stop";
  EXPECT_FALSE(q->WaitUntilPostedHandled(60000));
}

// A handler cannot wait for its own queue: it would wait for itself.
class SelfWaiting : public dsl::DMessageQueue {
 public:
  SelfWaiting() : DMessageQueue(8, 1) {}
  ~SelfWaiting() override { Stop(); }
  std::atomic<int> result{-1};

 protected:
  void OnMessage(dsl::DMessage*) override { result = WaitUntilPostedHandled(60000) ? 1 : 0; }
};

TEST(DMessageQueueTest, AHandlerWaitingForItsOwnQueueIsRefusedAtOnce) {
  dsl::DRef<SelfWaiting> q(new SelfWaiting);
  ASSERT_EQ(q->Start(), 0);
  q->PostMessage(dsl::MakeRef<Msg>(1).get());
  ASSERT_TRUE(Eventually([&] { return q->result.load() != -1; }));
  EXPECT_EQ(0, q->result.load());
}

}  // namespace
