// A live venue whose camera streams a format the play port cannot parse (an
// ISO media file, as a device of another make might send): the media stand-in
// sends the file's bytes on the live mount. The port refuses the stream, and
// the live view says so as it says a stream that is lost: "服务器连接异常，
// 请重试", the stopped state with the centre play button offering the retry,
// and the port given back; no picture is drawn. Real time on loopback for the
// peers, the virtual clock for the screens' own delays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/VTCompanyDetailViewController.h"
#include "platform/client/transit/tests/StandIn.h"
#include "tests/e2e/liveview/LiveVenueStage.h"

namespace app::liveview {
namespace {

using namespace liveview_test;

// Two seconds of pictures in an ISO media (MP4) file.
std::string MakeIsoMediaFile() {
  const std::string path = transit_test::TempPath("live_iso_media") + ".mp4";
  const int rc = transit_test::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                           "testsrc=size=352x288:rate=25", "-t", "2", "-c:v", "libx264", "-pix_fmt",
                                           "yuv420p", "-f", "mp4", "-y", path});
  return rc == 0 ? path : "";
}

class LiveRefusedStreamTest : public LiveVenueTest {
 protected:
  LiveRefusedStreamTest() { mediaOptions = {"--live-file", isoMedia_}; }
  static void SetUpTestSuite() {
    clip_ = transit_test::MakeClip(1);
    isoMedia_ = MakeIsoMediaFile();
  }
  static void TearDownTestSuite() {
    unlink(clip_.c_str());
    unlink(isoMedia_.c_str());
  }
  std::string venueClip() const override { return isoMedia_.empty() ? "" : clip_; }

  static inline std::string clip_, isoMedia_;
};

TEST_F(LiveRefusedStreamTest, AStreamThePortCannotParseIsSaidAndStopped) {
  answerWithTheVenue();
  VTCompanyDetailViewController* live = enterWithPassword(kVideoPassword);
  ASSERT_NE(live, nullptr) << tree();
  driver.finishAnimations();
  ASSERT_TRUE(until([&] { return saysConnectError(*live); })) << tree();
  EXPECT_FALSE(live->playButton->selected()) << "the control shows the stream stopped";
  EXPECT_FALSE(live->windowPlayButton->hidden) << "the centre play button offers the retry";
  ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
  EXPECT_LT(realPlayPort.load(), 0) << "the refused stream's port was given back";
  EXPECT_EQ(frames(*live), 0u) << "a picture of a stream the port cannot parse";
  driver.advance(2.0);  // the tip fades
  driver.finishAnimations();
  ASSERT_TRUE(leave(*live));
}

}  // namespace
}  // namespace app::liveview
