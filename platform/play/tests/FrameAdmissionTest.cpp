// Video frame admission: fast play, lost frames, intervals and layers.
#include <gtest/gtest.h>

#include "platform/play/playgraph.h"

namespace playsdk {
namespace {

// Subtype 0 stands for a key frame and 1 for a P frame in these tests. The defaults give a frame
// that lasts 40,000 microseconds at 25 frames a second.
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
  // An answer of 1 skips the frame and -1 decodes it. The larger picture starts skipping at a
  // lower speed: 1920x1080 skips at 4 but not at 2, while 704x576 still decodes at 8 and skips at
  // 16.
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

// The continuity check compares with the stored last sequence, and accepting 11 does not store it.
// So 12 is still measured against 10, a gap of 2, and is dropped; key frame 13 passes in spite of
// its gap.
TEST(FrameAdmissionTest, LostFrameDropsPredictedFramesUntilKeyFrame) {
  CPlayGraph graph(101);
  graph.SetLastState(10, 1);
  EXPECT_EQ(graph.CheckFrameContinuity(Video(11, 1)), 1);
  EXPECT_EQ(graph.CheckFrameContinuity(Video(12, 1)), -1) << "sequence 11 never became the last";
  EXPECT_EQ(graph.CheckFrameContinuity(Video(13, 0)), 1);
  PlayFrameInfo damaged = Video(11, 1);
  // A frame whose check result is 2 is refused, although number 11 was accepted above.
  damaged.nCheckResult = 2;
  EXPECT_EQ(graph.CheckFrameContinuity(damaged), -1);
}

TEST(FrameAdmissionTest, IntervalFollowsFrameRateAndKeyOnlyRecordings) {
  CPlayGraph graph(101);
  PlayFrameInfo f = Video(1, 1);
  // The fractional rate wins over the whole rate of 25: 1,000,000 / 12.5 = 80,000 microseconds.
  f.fFrameRate = 12.5f;
  EXPECT_EQ(graph.GetFrameInterval(f), 80000);
  EXPECT_EQ(graph.GetFrameInterval(Video(2, 1)), 40000);
  PlayFrameInfo noRate = Video(3, 1, 704, 576, 0);
  EXPECT_EQ(graph.GetFrameInterval(noRate), 0);
  EXPECT_EQ(graph.LastSequence(), 2) << "a frame without rate records nothing";

  CPlayGraph recorded(102);
  // In this open mode the gap between key frames stretches the interval: from 0 to 25 it is 25
  // steps of 40,000, one second in all. The call also stores each number, so the next gap is
  // counted from it.
  ASSERT_EQ(recorded.SetStreamOpenMode(1), 1);
  EXPECT_EQ(recorded.GetFrameInterval(Video(0, 0)), 40000);
  EXPECT_EQ(recorded.GetFrameInterval(Video(25, 0)), 25 * 40000);
  EXPECT_EQ(recorded.GetFrameInterval(Video(50, 0)), 25 * 40000);
  EXPECT_EQ(recorded.GetFrameInterval(Video(150, 0)), 40000) << "a jump of 100 falls back to one interval";
}

TEST(FrameAdmissionTest, LayeredStreamDropsLateEnhancementFrames) {
  CPlayGraph graph(101);
  // The two extension bytes mark the frame as layered: the second is its layer, 0 for the base and
  // 1 for the enhancement.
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
  // A dropped enhancement frame still becomes the last sequence. Frame 4 then follows 3 directly
  // and is refused all the same, because its distance is also taken from the base frame at 0.
  EXPECT_EQ(graph.LastSequence(), 3);
  EXPECT_EQ(graph.CheckFrameContinuity(layered(4, 1, 1)), -1) << "4 after base clears the synchronisation";
  EXPECT_EQ(graph.CheckFrameContinuity(layered(4, 1, 0)), -1);
}

}  // namespace
}  // namespace playsdk
