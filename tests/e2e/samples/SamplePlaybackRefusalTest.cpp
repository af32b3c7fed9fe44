// The sample playback of a recording the play port cannot parse (an ISO media
// file, which the media stand-in's playback mount sends as it is): the screen
// says "播放失败" as it says a playback the platform refuses, stops the
// playback as its stop button does (the bar back in its stopped state, the
// port given back) and draws no picture. The central management and media
// stand-ins run in real time on loopback; every wait has a time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/samples/PlaybackManager.h"
#include "app/samples/PlaybackScreen.h"
#include "app/samples/tests/SamplePlaybackStage.h"
#include "platform/client/transit/tests/StandIn.h"

namespace app::samples {
namespace {

constexpr int kRefusalMediaToken = 78;
// The playback mount's packets a second: the file's pieces keep coming for
// some seconds, as a recording does.
constexpr int kPace = 20;

class SamplePlaybackRefusalTest : public test::PlaybackStage {
 protected:
  static void SetUpTestSuite() {
    clip_ = transit_test::MakeClip(1);
    isoMedia_ = transit_test::TempPath("samples_iso_media") + ".mp4";
    if (transit_test::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc=size=352x288:rate=25", "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                  "-f", "mp4", "-y", isoMedia_}) != 0) {
      isoMedia_.clear();
    }
  }
  static void TearDownTestSuite() {
    unlink(clip_.c_str());
    unlink(isoMedia_.c_str());
  }

  void SetUp() override {
    ASSERT_FALSE(clip_.empty() || isoMedia_.empty()) << "ffmpeg could not make the files";
    openPlaybackScreen({.clip = clip_, .record = isoMedia_, .token = kRefusalMediaToken, .pace = kPace});
  }

  static inline std::string clip_, isoMedia_;
};

TEST_F(SamplePlaybackRefusalTest, ARecordingThePortCannotParseIsSaidAndStopped) {
  rangeOfYesterday();
  ASSERT_TRUE(platform->cms->command("records 3"));
  ASSERT_TRUE(driver.tapText("查询"));
  ASSERT_TRUE(until([&] {
    return PlaybackManager::sharedInstance().isFileExisted && overlayGone();
  }));
  auto& bar = *screen->controlBar_;
  ASSERT_TRUE(driver.tap(bar.btnPlay_));
  // The opening's waiting overlay fades out (the screens' clock moves), then the tip shows.
  ASSERT_TRUE(until([&] {
    driver.finishAnimations();
    driver.advance(0.05);
    return overlayText() == "播放失败";
  })) << "overlay: " << overlayText();
  EXPECT_FALSE(bar.isStarted_);
  EXPECT_FALSE(bar.btnStop->enabled()) << "the bar shows the playback stopped";
  EXPECT_FALSE(bar.btnPlay_->hidden) << "the play button offers another try";
  EXPECT_EQ(-1, playbackPort.load()) << "the refused playback's port was given back";
  EXPECT_FALSE(platform->cms->linesOf("cuStopPlayBack").empty()) << "the platform was told to stop";
  EXPECT_EQ(screen->playbackView_->videoWnd()->sink()->frameCount(), 0u);
  driver.advance(PlaybackViewController::kTipDelay + 0.5);  // the tip goes
}

}  // namespace
}  // namespace app::samples
