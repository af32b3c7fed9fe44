// The media stand-in's clip as the play pipeline's stream parser reads it: every
// video frame intact, with the whole frame rate and, unless the stand-in is told
// to leave it out, the exact rate a device that knows its rate sends. A live
// port hands pictures on as they come only when the exact rate is there, so a
// stand-in whose bytes lost it would slow the live view's figures silently.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/transit/tests/StandIn.h"
#include "platform/play/stream/StreamParser.h"

namespace {

using namespace Daver::StreamParser;

struct RateCase {
  const char* name;
  std::vector<std::string> options;
  int32_t frameRate;
  uint16_t numerator, denominator;
};

class StandInStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(1); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }

  // The clip's VSAV frames as the stand-in writes them with the given options.
  static std::string Written(const std::vector<std::string>& options) {
    const std::string out = transit_test::TempPath("standin_stream");
    std::vector<std::string> command{"/usr/bin/python3", transit_test::SourcePath("tools/media_server/media_server.py"),
                                     "--h264", clip_, "--write-vsav", out};
    command.insert(command.end(), options.begin(), options.end());
    const std::string bytes = transit_test::RunCommand(command) == 0 ? transit_test::ReadFile(out) : std::string();
    unlink(out.c_str());
    return bytes;
  }

  static inline std::string clip_;
};

TEST_F(StandInStream, VideoFramesCarryTheExactRateUnlessToldNot) {
  ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
  const RateCase cases[] = {
      {"default", {}, 25, 25, 1},
      {"another rate", {"--fps", "30"}, 30, 30, 1},
      {"whole rate only", {"--no-exact-rate"}, 25, 0, 0},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Written(c.options);
    ASSERT_FALSE(bytes.empty()) << "the stand-in wrote nothing";
    const int32_t parser = StreamParser_Create(1048576);
    ASSERT_NE(parser, 0);
    StreamParser_InputData(parser, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    int video = 0;
    ParsedFrameInfo frame{};
    while (StreamParser_GetFrame(parser, &frame) == 0) {
      ASSERT_EQ(frame.nCheckResult, FRAME_CHECK_OK) << "frame " << frame.nSequence;
      if (frame.nType == FRAME_TYPE_VIDEO) {
        ++video;
        EXPECT_EQ(frame.nFrameRate, c.frameRate) << "frame " << frame.nSequence;
        EXPECT_EQ(frame.nRateNumerator, c.numerator) << "frame " << frame.nSequence;
        EXPECT_EQ(frame.nRateDenominator, c.denominator) << "frame " << frame.nSequence;
      }
      frame = ParsedFrameInfo{};
    }
    StreamParser_Destroy(parser);
    EXPECT_GT(video, 0) << "no video frame came out";
  }
}

}  // namespace
