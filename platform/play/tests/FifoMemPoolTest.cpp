// The FIFO frame memory pools: a ring, and a pool of rings that grows.
#include <gtest/gtest.h>

#include "platform/play/NetSource/FIFOMemPool.h"

namespace playsdk {
namespace {

// The ring holds 100 bytes, so after 60 are taken the 40-byte tail cannot hold 50, and the request
// fails until the front is freed. Then 50 bytes wrap to offset 0 and the 5-byte block takes 50 to
// 55, below the oldest point at 60.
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
  // Two blocks are still out here, so Reset gives their memory away without waiting for a Free.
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
  // The first ring's write position stayed at 800, leaving 200 bytes of tail, enough for 150.
  EXPECT_EQ(pool.Alloc(150), a + 800) << "the first ring serves again; an empty ring is not rewound";
}

}  // namespace
}  // namespace playsdk
