#pragma once
// The stage of the sample playback screen's tests: the media stand-in (the
// clip live, a recording on its playback mount), the sample platform whose
// central stand-in serves the hall camera's tree and points its video and
// playback answers at the media stand-in, the user logged in, the groups
// loaded and the hall camera chosen, and the playback screen in a navigation
// controller on the window. The peers run in real time on loopback; every
// wait has a time-out. Main thread only.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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
#include "kit/foundation/Dates.h"
#include "kit/foundation/Dispatch.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/NavigationController.h"
#include "platform/client/cms/tests/CmsTrees.h"
#include "platform/client/transit/tests/StandIn.h"

namespace app::samples::test {

// The camera the playback screen plays back.
inline const char* const kHallCamera = "1000001$1$0$1";

class PlaybackStage : public kit::render::testing::RenderTest {
 protected:
  // What the media stand-in plays.
  struct Media {
    std::string clip;    // the Annex B clip of the live mount
    std::string record;  // the file the playback mount sends as it is
    int token = 0;       // the media server's token, which the central stand-in hands out
    int pace = 0;        // the playback mount's packets a second; 0 sends the file at once
    bool loop = false;   // the playback mount sends the file again when it ends
  };

  // Starts the peers (the central stand-in with `cmsFaults` as its fault
  // rules), logs in and shows the playback screen of the hall camera.
  void openPlaybackScreen(const Media& m, const std::vector<std::string>& cmsFaults = {}) {
    std::vector<std::string> mediaArgs = {"--h264", m.clip, "--token", std::to_string(m.token), "--record", m.record,
                                          "--pace", std::to_string(m.pace)};
    if (m.loop) mediaArgs.push_back("--loop");
    mediaArgs.insert(mediaArgs.end(), {"--lifetime", "120"});
    media_ = std::make_unique<transit_test::StandIn>("tools/media_server/media_server.py", mediaArgs);
    ASSERT_GT(media_->port(), 0);
    const std::string media = "rtsp://127.0.0.1:" + std::to_string(media_->port());
    PlaybackManager::sharedInstance().reset();
    SamplePlatform::Options options;
    options.cmsArgs = {"--media-url", media + "/live/1", "--media-token", std::to_string(m.token)};
    for (const auto& rule : cmsFaults) options.cmsArgs.insert(options.cmsArgs.end(), {"--fault", rule});
    platform = std::make_unique<SamplePlatform>(options);
    ASSERT_TRUE(platform->started());
    ASSERT_TRUE(platform->cms->command("playback " + media + "/playback/1"));
    ASSERT_TRUE(platform->cms->layTree(cms_test::TreeDocument({"1000001"}, cms_test::kHallDevice)));
    ASSERT_EQ(0, platform->login());
    ASSERT_EQ(0, GroupManager::sharedInstance().loadGroupInfo());
    liveview::ZUDezuVivozu::sharedInstance().channelID = kHallCamera;
    screen = std::dynamic_pointer_cast<PlaybackViewController>(
        SampleStoryboard::instantiateViewControllerWithIdentifier("PlaybackViewController"));
    ASSERT_TRUE(screen);
    nav = std::make_shared<kit::ui::NavigationController>(screen);
    window->setRootViewController(nav);
    driver.finishAnimations();
  }

  void TearDown() override {
    leaveScreen();
    stopPeers();
  }
  // A test that stopped early may leave the overlay's worker blocked on the
  // platform and a playback running: the worker finishes and its results
  // reach the screen before the screen goes, and the screen's leaving stops
  // the playback before the platform goes.
  void leaveScreen() {
    EXPECT_TRUE(kit::waitForGlobalWork(std::chrono::seconds(30)));
    EXPECT_TRUE(until([&] { return overlayGone(); }));
    if (window) window->setRootViewController(nullptr);
  }
  void stopPeers() {
    nav.reset();
    screen.reset();
    EXPECT_TRUE(liveview::LivePlatformQueue::drain(std::chrono::seconds(20)));
    platform.reset();
    media_.reset();
    PlaybackManager::sharedInstance().reset();
  }

  bool until(const std::function<bool()>& done) {
    return RunMainUntil([&] {
      driver.runPending();
      return done();
    });
  }
  std::string overlayText() { return OverlayText(window.get()); }
  bool overlayGone() { return OverlayGone(driver, window.get()); }
  // The range the query asks for: yesterday, whole, as the date pickers
  // would set it. The central stand-in lists no recording of the future, so
  // a test that needs files asks for a day the site recorded whole, whatever
  // the hour it runs at.
  void rangeOfYesterday() {
    const std::string yesterday =
        kit::formatDate(kit::Dates::now() - std::chrono::hours(24), "yyyy-MM-dd").valueOr("?");
    screen->beginTimeLabel->setText(yesterday + " 00:00");
    screen->endTimeLabel->setText(yesterday + " 23:59");
  }

  std::unique_ptr<transit_test::StandIn> media_;
  std::unique_ptr<SamplePlatform> platform;
  std::shared_ptr<PlaybackViewController> screen;
  std::shared_ptr<kit::ui::NavigationController> nav;
};

}  // namespace app::samples::test
