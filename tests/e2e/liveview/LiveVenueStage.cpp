#include "tests/e2e/liveview/LiveVenueStage.h"

#include <gtest/gtest.h>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/VTCompanyDetailViewController.h"
#include "app/liveview/VTCompanyViewController.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace liveview_test {

using namespace app::liveview;

void LiveVenueTest::SetUp() {
  ApiTest::SetUp();
  // A fatal failure in the base only returns from the base's own SetUp, so it has to be asked for
  // here before going on.
  if (HasFatalFailure()) return;
  ASSERT_FALSE(venueClip().empty()) << "ffmpeg could not make the clip";
  restartMedia();
  // The assertion inside restartMedia leaves only that method. This check stops the set-up before
  // a port of 0 gets into the stream URL below.
  ASSERT_GT(mediaPort_, 0);
  cms_ = std::make_unique<cms_test::CmsStandIn>(std::vector<std::string>{
      "--user", kVenueUser, "--password", kVenuePassword, "--media-url",
      "rtsp://127.0.0.1:" + std::to_string(mediaPort_) + "/live/1", "--media-token",
      std::to_string(kMediaToken)});
  ASSERT_TRUE(cms_->started());
  auto& store = ZUDezuVivozu::sharedInstance();
  store.reset();
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &store.nVPHandle_));
}

void LiveVenueTest::restartMedia() {
  std::vector<std::string> args{"--h264", venueClip(), "--token", std::to_string(kMediaToken), "--pace",
                                std::to_string(kClipRate), "--loop", "--lifetime",
                                std::to_string(mediaLifetime.count())};
  if (mediaPort_ > 0) args.insert(args.end(), {"--port", std::to_string(mediaPort_)});
  args.insert(args.end(), mediaOptions.begin(), mediaOptions.end());
  media_.reset();
  media_ = std::make_unique<transit_test::StandIn>("tools/media_server/media_server.py", args);
  ASSERT_GT(media_->port(), 0);
  if (mediaPort_ == 0) mediaPort_ = media_->port();
}

void LiveVenueTest::TearDown() {
  // The screens go before the drain, so that platform work queued as they close is done before the
  // handle it may use is destroyed. The checks here are non-fatal, so a failed one does not skip
  // the remaining clean-up.
  nav.reset();
  window->setRootViewController(nullptr);
  EXPECT_TRUE(LivePlatformQueue::drain(kGuard));
  PreviewManager::sharedInstance().reset();
  auto& store = ZUDezuVivozu::sharedInstance();
  // TearDown also runs after a SetUp that failed before creating a handle.
  if (store.nVPHandle_ > 0) {
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(store.nVPHandle_));
  }
  store.reset();
}

void LiveVenueTest::answerWithTheVenue() {
  server.reply("/api_v6/classroom_api.php", "online_watch",
               kit::Value::object({{"code", "1"},
                                   {"msg", "ok"},
                                   {"data", kit::Value::array({kit::Value::object(
                                                {{"video_ip", "127.0.0.1"},
                                                 {"video_port", std::to_string(cms_->port())},
                                                 {"video_username", kVenueUser},
                                                 {"video_password", kVenuePassword},
                                                 {"video_id", kCamera},
                                                 {"start_time", kDemoBooking.start},
                                                 {"end_time", kDemoBooking.end},
                                                 {"date", kDemoBooking.date},
                                                 {"id", kDemoBooking.id},
                                                 {"name", kDemoBooking.store},
                                                 {"room_no", kDemoBooking.room},
                                                 {"address", kDemoBooking.address}})})}})
                   .toJson());
}

void LiveVenueTest::answerFromTheWorld() {
  server.control(kit::Value::object(
      {{"start", kDemoBooking.running},
       {"venue_platform", kit::Value::object({{"video_ip", "127.0.0.1"},
                                              {"video_port", std::to_string(cms_->port())},
                                              {"video_username", kVenueUser},
                                              {"video_password", kVenuePassword},
                                              {"video_id", kCamera}})}}));
}

bool LiveVenueTest::until(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, kGuard); }

VTCompanyDetailViewController* LiveVenueTest::waitForLiveView() {
  VTCompanyDetailViewController* live = nullptr;
  // The result can be ignored: the cast leaves live null while another screen is on top, so a
  // time-out returns nullptr.
  until([&] {
    live = dynamic_cast<VTCompanyDetailViewController*>(nav->topViewController());
    return live != nullptr;
  });
  return live;
}

VTCompanyDetailViewController* LiveVenueTest::enterWithPassword(const std::string& password) {
  auto entry = show(std::make_shared<app::liveview::VTCompanyViewController>());
  if (!driver.type(entry->passFiled.get(), password)) {
    ADD_FAILURE() << "the password field took no text\n" << tree();
    return nullptr;
  }
  if (!driver.tap(entry->sureBtn)) {
    ADD_FAILURE() << "the confirm button took no tap\n" << tree();
    return nullptr;
  }
  // The entry's delay runs on the virtual clock, which real waiting does not move, so it is
  // advanced before the wait for the peers.
  driver.advance(app::liveview::VTCompanyViewController::kCheckDelay);
  return waitForLiveView();
}

bool LiveVenueTest::leave(VTCompanyDetailViewController& live) {
  if (!driver.tap(live.backButton)) return false;
  driver.finishAnimations();
  return LivePlatformQueue::drain(kGuard);
}

bool LiveVenueTest::saysConnectError(VTCompanyDetailViewController& live) {
  for (const auto& o : kit::ui::ProgressOverlay::overlaysOn(live.view().get()))
    if (o->isShowing() && o->labelText == VTCompanyDetailViewController::kConnectError) return true;
  return false;
}

// The count is a running total, so after a stop or retry tests compare it with a value taken
// earlier, such as before + 5.
uint64_t LiveVenueTest::frames(VTCompanyDetailViewController& live) { return live.VideoWnd->sink()->frameCount(); }

}  // namespace liveview_test
