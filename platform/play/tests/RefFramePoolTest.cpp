// The reference-frame pool: its geometry, growth and the frames it hands out.
#include <gtest/gtest.h>

#include "platform/play/PlayMethod/RefFramePool.h"

namespace playsdk {
namespace {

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

}  // namespace
}  // namespace playsdk
