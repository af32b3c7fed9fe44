// The sample playback of a recording the play port cannot parse (an ISO media
// file, which the media stand-in's playback mount sends as it is): the screen
// says "播放失败" as it says a playback the platform refuses, stops the
// playback as its stop button does (the bar back in its stopped state, the
// port given back) and draws no picture. The central management and media
// stand-ins run in real time on loopback; every wait has a time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "app/samples/GroupManager.h"
#include "app/samples/PlaybackManager.h"
#include "app/samples/PlaybackScreen.h"
#include "app/samples/SampleStoryboard.h"
#include "app/samples/tests/SampleOverlays.h"
#include "app/samples/tests/SamplePlatform.h"
#include "kit/foundation/Dispatch.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/NavigationController.h"
#include "platform/client/transit/tests/StandIn.h"

namespace app::samples {
namespace {

using namespace std::chrono_literals;

constexpr int kMediaToken = 78;
// The playback mount's packets a second: the file's pieces keep coming for
// some seconds, as a recording does.
constexpr int kPace = 20;

// The tree the central stand-in serves: one camera the user may play back.
constexpr const char* kTree =
    R"({"org": "<?xml version=\"1.0\" encoding=\"utf-8\"?><Organization><Department coding=\"001\" name=\"HQ\">)"
    R"(<Device id=\"1000001\" /></Department></Organization>",)"
    R"( "devices": "<?xml version=\"1.0\" encoding=\"utf-8\"?><Organization><Devices>)"
    R"(<Device id=\"1000001\" type=\"65537\" name=\"Hall\" status=\"1\">)"
    R"(<UnitNodes type=\"1\" index=\"0\" channelnum=\"1\">)"
    R"(<Channel id=\"1000001$1$0$1\" name=\"Hall 1\" status=\"1\" rights=\"111\" />)"
    R"(</UnitNodes></Device></Devices></Organization>"})";

class SamplePlaybackRefusalTest : public kit::render::testing::RenderTest {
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
    media_ = std::make_unique<transit_test::StandIn>(
        "tools/media_server/media_server.py",
        std::vector<std::string>{"--h264", clip_, "--token", std::to_string(kMediaToken), "--record", isoMedia_,
                                 "--pace", std::to_string(kPace), "--lifetime", "120"});
    ASSERT_GT(media_->port(), 0);
    const std::string media = "rtsp://127.0.0.1:" + std::to_string(media_->port());
    PlaybackManager::sharedInstance().reset();
    test::SamplePlatform::Options options;
    options.cmsArgs = {"--media-url", media + "/live/1", "--media-token", std::to_string(kMediaToken)};
    platform_ = std::make_unique<test::SamplePlatform>(options);
    ASSERT_TRUE(platform_->started());
    ASSERT_TRUE(platform_->cms->command("playback " + media + "/playback/1"));
    treeFile_ = std::filesystem::temp_directory_path() / ("vt-samples-refusal-tree-" + std::to_string(getpid()) + ".json");
    std::ofstream(treeFile_) << kTree;
    ASSERT_TRUE(platform_->cms->command("tree " + treeFile_.string()));
    ASSERT_EQ(0, platform_->login());
    ASSERT_EQ(0, GroupManager::sharedInstance().loadGroupInfo());
    liveview::ZUDezuVivozu::sharedInstance().channelID = "1000001$1$0$1";
    screen_ = std::dynamic_pointer_cast<PlaybackViewController>(
        SampleStoryboard::instantiateViewControllerWithIdentifier("PlaybackViewController"));
    ASSERT_TRUE(screen_);
    nav_ = std::make_shared<kit::ui::NavigationController>(screen_);
    window->setRootViewController(nav_);
    driver.finishAnimations();
  }
  void TearDown() override {
    EXPECT_TRUE(kit::waitForGlobalWork(30s));
    EXPECT_TRUE(until([&] { return test::OverlayGone(driver, window.get()); }));
    if (window) window->setRootViewController(nullptr);
    nav_.reset();
    screen_.reset();
    EXPECT_TRUE(liveview::LivePlatformQueue::drain(20s));
    platform_.reset();
    media_.reset();
    PlaybackManager::sharedInstance().reset();
    std::error_code ec;
    std::filesystem::remove(treeFile_, ec);
  }
  bool until(const std::function<bool()>& done) {
    return test::RunMainUntil([&] {
      driver.runPending();
      return done();
    });
  }

  static inline std::string clip_, isoMedia_;
  std::unique_ptr<transit_test::StandIn> media_;
  std::unique_ptr<test::SamplePlatform> platform_;
  std::filesystem::path treeFile_;
  std::shared_ptr<PlaybackViewController> screen_;
  std::shared_ptr<kit::ui::NavigationController> nav_;
};

TEST_F(SamplePlaybackRefusalTest, ARecordingThePortCannotParseIsSaidAndStopped) {
  ASSERT_TRUE(platform_->cms->command("records 3"));
  ASSERT_TRUE(driver.tapText("查询"));
  ASSERT_TRUE(until([&] {
    return PlaybackManager::sharedInstance().isFileExisted && test::OverlayGone(driver, window.get());
  }));
  auto& bar = *screen_->controlBar_;
  ASSERT_TRUE(driver.tap(bar.btnPlay_));
  // The opening's waiting overlay fades out (the screens' clock moves), then the tip shows.
  ASSERT_TRUE(until([&] {
    driver.finishAnimations();
    driver.advance(0.05);
    return test::OverlayText(window.get()) == "播放失败";
  })) << "overlay: " << test::OverlayText(window.get());
  EXPECT_FALSE(bar.isStarted_);
  EXPECT_FALSE(bar.btnStop->enabled()) << "the bar shows the playback stopped";
  EXPECT_FALSE(bar.btnPlay_->hidden) << "the play button offers another try";
  EXPECT_EQ(-1, playbackPort.load()) << "the refused playback's port was given back";
  EXPECT_FALSE(platform_->cms->linesOf("cuStopPlayBack").empty()) << "the platform was told to stop";
  EXPECT_EQ(screen_->playbackView_->videoWnd()->sink()->frameCount(), 0u);
  driver.advance(PlaybackViewController::kTipDelay + 0.5);  // the tip goes
}

}  // namespace
}  // namespace app::samples
