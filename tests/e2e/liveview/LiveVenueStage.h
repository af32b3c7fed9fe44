#pragma once
// LiveVenueTest: the stage on which the live venue view is walked end to end,
// shared by the screen-level tests and benchmarks. Beside the application
// stage (virtual clock for the screens, the API stand-in of tools/api_server),
// it starts the media stand-in streaming the derived class's clip (VSAV around
// H.264 over RTSP, paced at 25 fps, looped) and the central management
// stand-in (digest login, a tree holding the camera) whose video answer points
// at it, and creates the platform handle. answerWithTheVenue() makes the
// application server hand out that venue for the next online-watch check.
//
// Peers run in real time on loopback; every wait has a time-out. Main thread
// only. A benchmark may run the stage outside a test: failures then reach
// whatever test-part reporter it installed.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/tests/ApiStandIn.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/transit/tests/StandIn.h"

namespace app::liveview {
class VTCompanyDetailViewController;
}

namespace liveview_test {

using app::liveview::VTCompanyDetailViewController;

constexpr int kMediaToken = 91;
constexpr std::chrono::seconds kGuard{20};
constexpr int kClipWidth = 352, kClipHeight = 288, kClipRate = 25;
inline const char* const kVenueUser = "venue";
inline const char* const kVenuePassword = "venue-pw-1";
inline const char* const kCamera = "1000001$1$0$1";
inline const char* const kVideoPassword = "52013";

class LiveVenueTest : public app::testing::ApiTest {
 protected:
  LiveVenueTest() = default;
  // apiArguments: further arguments of the API stand-in (the demo world's
  // fixture folder, "--accounts" and its users file).
  explicit LiveVenueTest(const std::vector<std::string>& apiArguments) : ApiTest(apiArguments) {}

  // The Annex B H.264 clip (kClipWidth x kClipHeight at kClipRate) the media
  // stand-in streams; empty when it could not be made.
  virtual std::string venueClip() const = 0;

  void SetUp() override;
  void TearDown() override;

  // The next online-watch check answers with the venue of the stand-ins.
  void answerWithTheVenue();
  // Runs the main loop (real time for the peers) until done holds, at most kGuard.
  bool until(const std::function<bool()>& done);
  // Waits for the live view to be on top of the stack; nullptr after kGuard.
  VTCompanyDetailViewController* waitForLiveView();
  // Pictures the live view's video window has drawn so far.
  static uint64_t frames(VTCompanyDetailViewController& live);

  // Starts the media stand-in (again) on the port it had first, as a restarted
  // media server keeps its address.
  void restartMedia();

  // How long the media stand-in serves before it ends itself: a guard for a
  // run that is killed, long enough for the longest run of the derived class.
  std::chrono::seconds mediaLifetime{300};
  // More options for the media stand-in (e.g. "--no-exact-rate": the stream of
  // a device that sends only its whole frame rate).
  std::vector<std::string> mediaOptions;
  std::unique_ptr<transit_test::StandIn> media_;
  int mediaPort_ = 0;  // the port the media stand-in took first
  std::unique_ptr<cms_test::CmsStandIn> cms_;
};

}  // namespace liveview_test
