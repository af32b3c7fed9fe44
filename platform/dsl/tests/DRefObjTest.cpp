/*
 * Checks the reference counts kept by dsl::DRefObj and AX_IAddRefAble, first by hand and then
 * through dsl::DRef. The test objects raise one global counter in their destructors, so a test can
 * tell when and how often destruction happened. Tests that read this counter set it to zero first.
 * The last test holds the mutex classes in the same pointer type and locks them twice from one
 * thread.
 */
#include "platform/dsl/DRefObj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dsl/DMutex.h"

namespace {

std::atomic<int> gDestroyed{0};

struct Body : dsl::DRefObj {
  ~Body() override { ++gDestroyed; }
};

struct Pdu : virtual AX_IAddRefAble {
  ~Pdu() override { ++gDestroyed; }
};

// Both inheritance paths are virtual, so there is a single AX_IAddRefAble subobject; otherwise
// addRef() on a Both would be ambiguous.
struct Both : Pdu, virtual AX_IAddRefAble {};

TEST(DRefObjTest, CountStartsAtZeroAndLastReleaseDestroys) {
  gDestroyed = 0;
  auto* b = new Body;
  EXPECT_EQ(b->RefCount(), 0);
  EXPECT_EQ(b->AddRef(), 1);
  EXPECT_EQ(b->AddRef(), 2);
  EXPECT_EQ(b->Release(), 1);
  EXPECT_EQ(gDestroyed, 0);
  EXPECT_EQ(b->Release(), 0);
  EXPECT_EQ(gDestroyed, 1);

  // A lone release of a fresh object destroys it.
  (new Pdu)->release();
  EXPECT_EQ(gDestroyed, 2);
  auto* p = new Both;
  EXPECT_EQ(p->addRef(), 1);
  EXPECT_EQ(p->release(), 0);
  EXPECT_EQ(gDestroyed, 3);
}

TEST(DRefObjTest, CountedPointerHoldsExactlyOneCount) {
  gDestroyed = 0;
  {
    dsl::DRef<Body> a = dsl::MakeRef<Body>();
    EXPECT_EQ(a->RefCount(), 1);
    dsl::DRef<Body> b = a;
    EXPECT_EQ(a->RefCount(), 2);
    // Moving into a base pointer hands over b's count instead of adding one: the total stays 2 and
    // b is left empty.
    dsl::DRef<dsl::DRefObj> base = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(a->RefCount(), 2);
    base = nullptr;
    EXPECT_EQ(a->RefCount(), 1);

    // detach() gives up the pointer without releasing and adopt() takes it without adding, so the
    // count stays 1 throughout.
    Body* raw = a.detach();
    EXPECT_EQ(raw->RefCount(), 1);
    auto again = dsl::DRef<Body>::adopt(raw);
    EXPECT_EQ(again->RefCount(), 1);

    dsl::DRef<Pdu> pdu(new Pdu);
    dsl::DRef<AX_IAddRefAble> any = pdu;
    EXPECT_EQ(pdu->refCount(), 2);
  }
  EXPECT_EQ(gDestroyed, 2);
}

TEST(DRefObjTest, ReleaseFromManyThreadsDestroysOnceAtTheEnd) {
  gDestroyed = 0;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  for (int round = 0; round < 20; ++round) {
    dsl::DRef<Body> shared = dsl::MakeRef<Body>();
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int t = 0; t < kThreads; ++t) {
      // The copy is captured before its thread starts, so shared can be reset while the threads
      // still wait for go. Each thread then adds and drops 1000 extra counts per round.
      threads.emplace_back([copy = shared, &go]() mutable {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kRounds / 20; ++i) {
          dsl::DRef<Body> extra = copy;
          extra.reset();
        }
        copy.reset();
      });
    }
    shared.reset();  // the threads now hold the only counts
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(gDestroyed, round + 1);
  }
}

TEST(DRefObjTest, KitMutexesAreCountedAndRecursive) {
  dsl::DRef<CNewMutex> m(new CThreadMutex);
  m->lock();
  EXPECT_TRUE(m->try_lock()) << "recursive";
  m->unlock();
  m->unlock();
  dsl::DRef<CNewMutex> none(new CNullMutex);
  dsl::DAutoLock<CNewMutex> lock(none.get());

  dsl::DMutex rm;
  dsl::DAutoLock<dsl::DMutex> outer(rm);
  dsl::DAutoLock<dsl::DMutex> inner(rm);
}

}  // namespace
