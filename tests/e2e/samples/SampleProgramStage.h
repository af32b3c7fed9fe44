#pragma once
// The stage of the sample program's end-to-end tests: a data folder of its
// own, the media stand-in streaming the suite's clip, the platform stand-ins
// told where the media stand-in listens, and the sample program's first
// screen in the window. A suite makes its clip in SetUpTestSuite and starts
// the stage in SetUp with what its media and platform stand-ins need beside
// that; TearDown stops everything in order (screens, the platform queue, the
// managers, the stand-ins). Main thread only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/samples/AlarmManager.h"
#include "app/samples/PlaybackManager.h"
#include "app/samples/PreviewScreen.h"
#include "app/samples/SampleScreens.h"
#include "app/samples/SampleStoryboard.h"
#include "app/samples/tests/SampleOverlays.h"
#include "app/samples/tests/SamplePlatform.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "platform/client/transit/tests/StandIn.h"

namespace app::samples::test {

class SampleProgramStage : public kit::render::testing::RenderTest {
 protected:
  static constexpr std::chrono::milliseconds kStepLimit{30000};
  static constexpr std::chrono::milliseconds kDrainLimit{20000};
  static void TearDownTestSuite() {
    if (!clip_.empty()) unlink(clip_.c_str());
    clip_.clear();
  }

  // Where the media stand-in listens, in the central stand-in's arguments:
  // "{media}/playback/1" is its playback mount.
  static constexpr const char* kMediaAddress = "{media}";

  // Starts the stage: the media stand-in streams the clip with this token
  // (and mediaArgs beside), and the central stand-in hands out its live
  // mount and the token before cmsArgs of options.
  void startStage(int mediaToken, const std::vector<std::string>& mediaArgs, SamplePlatform::Options options) {
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-samples-e2e-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root_);
    kit::Keychain::resetShared();
    AlarmManager::sharedInstance().reset();
    PlaybackManager::sharedInstance().reset();
    std::vector<std::string> args = {"--h264", clip_, "--token", std::to_string(mediaToken), "--loop"};
    args.insert(args.end(), mediaArgs.begin(), mediaArgs.end());
    media_ = std::make_unique<transit_test::StandIn>("tools/media_server/media_server.py", args);
    ASSERT_GT(media_->port(), 0);
    std::vector<std::string> cms = {"--media-url", mediaUrl("/live/1"), "--media-token", std::to_string(mediaToken)};
    for (const std::string& arg : options.cmsArgs)
      cms.push_back(arg.rfind(kMediaAddress, 0) == 0 ? mediaUrl(arg.substr(std::string(kMediaAddress).size())) : arg);
    options.cmsArgs = cms;
    platform_ = std::make_unique<SamplePlatform>(options);
    ASSERT_TRUE(platform_->started());
    nav_ = SampleStoryboard::instantiateInitialViewController();
    window->setRootViewController(nav_);
    driver.finishAnimations();
  }
  void TearDown() override {
    EXPECT_TRUE(kit::waitForGlobalWork(kStepLimit));
    if (window) window->setRootViewController(nullptr);
    nav_.reset();
    EXPECT_TRUE(liveview::LivePlatformQueue::drain(kDrainLimit));
    liveview::PreviewManager::sharedInstance().reset();
    PlaybackManager::sharedInstance().reset();
    platform_.reset();
    media_.reset();
    kit::Keychain::resetShared();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }

  // The media stand-in's address of a mount.
  std::string mediaUrl(const std::string& mount) const {
    return "rtsp://127.0.0.1:" + std::to_string(media_->port()) + mount;
  }
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = kStepLimit) {
    return RunMainUntil([&] {
      driver.runPending();
      return done();
    }, limit);
  }
  template <class T>
  T* top() {
    driver.finishAnimations();
    return dynamic_cast<T*>(nav_->topViewController());
  }
  bool overlayGone() { return OverlayGone(driver, window.get()); }

  // Types the stand-in's address and the account into the login form.
  void fillTheLoginForm() {
    auto* login = top<LoginViewController>();
    ASSERT_TRUE(login);
    for (auto [field, text] : {std::pair{login->textServer.get(), std::string("127.0.0.1")},
                               std::pair{login->textPort.get(), std::to_string(platform_->cms->port())},
                               std::pair{login->textUser.get(), std::string(kUser)},
                               std::pair{login->textPasscode.get(), std::string(kPassword)}}) {
      driver.clearText(field);
      ASSERT_TRUE(driver.type(field, text));
    }
  }
  // Logs in through the form and waits for the device list, its tree shown
  // and the login's overlay gone (it takes every tap while it is there).
  void loginThroughTheForm() {
    ASSERT_NO_FATAL_FAILURE(fillTheLoginForm());
    ASSERT_TRUE(driver.tap(top<LoginViewController>()->btnLogin));
    ASSERT_TRUE(until([&] {
      auto* home = top<HomeViewController>();
      return home && home->pCurrentGroup && overlayGone();
    })) << tree();
  }
  // From the device list, the function list of the first device's camera.
  void openFirstCamerasFunctions() {
    auto* home = top<HomeViewController>();
    ASSERT_TRUE(home);
    ASSERT_TRUE(driver.tapRow(home->tableView.get(), {0, 0}));
    ASSERT_TRUE(driver.tapRow(home->tableView.get(), {0, 0}));
    ASSERT_TRUE(top<FunctionViewController>()) << tree();
  }

  // From the function list, the preview and the test play screen it
  // presents (the live video not opened yet).
  void openTestPlay(PreviewViewController*& preview, testPlayViewController*& play) {
    ASSERT_TRUE(driver.tapText("实时预览"));
    preview = top<PreviewViewController>();
    ASSERT_TRUE(preview) << tree();
    ASSERT_TRUE(driver.tapText("Play"));
    driver.finishAnimations();
    play = dynamic_cast<testPlayViewController*>(preview->presentedViewController());
    ASSERT_TRUE(play) << tree();
  }

  static inline std::string clip_;  // the suite's, made by its SetUpTestSuite
  std::filesystem::path root_;
  std::unique_ptr<transit_test::StandIn> media_;
  std::unique_ptr<SamplePlatform> platform_;
  std::shared_ptr<kit::ui::NavigationController> nav_;
};

}  // namespace app::samples::test
