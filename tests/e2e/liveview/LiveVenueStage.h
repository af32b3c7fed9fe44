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
#include <cstdint>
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
// The demo world's classroom (tools/api_server/demo): its video password, and
// its room-date running from 0:00 to 23:00 on the world's first day, Shanghai time.
inline const char* const kDemoVideoPassword = "12345";
struct DemoBooking {
  const char* id;
  const char* date;
  const char* start;
  const char* end;
  const char* store;
  const char* room;
  const char* address;
  int64_t running;  // a moment it runs (seconds since 1970), the world's first day
};
inline constexpr DemoBooking kDemoBooking{"910902",       "2026-12-16", "000", "2300", "人民广场琴房", "钢琴房-1",
                                          "上海市黄浦区西藏中路268号", 1797386400 /* 2026-12-16 10:00 +08:00 */};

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

  // The next online-watch check answers with the venue of the stand-ins, as
  // the demo world answers its classroom while it runs (kDemoBooking).
  void answerWithTheVenue();
  // The demo world's own online watch (the stand-in started with the demo
  // world's fixtures) names the venue of the stand-ins, and the world's clock
  // stands while the demo classroom's booking runs: kDemoVideoPassword opens it.
  void answerFromTheWorld();
  // Runs the main loop (real time for the peers) until done holds, at most kGuard.
  bool until(const std::function<bool()>& done);
  // Waits for the live view to be on top of the stack; nullptr after kGuard.
  VTCompanyDetailViewController* waitForLiveView();
  // Shows the live venue's entry, types the video password, confirms it and
  // waits for the live view (waitForLiveView): the live view, or nullptr
  // with the failure reported.
  VTCompanyDetailViewController* enterWithPassword(const std::string& password);
  // Leaves the live view by its back button and waits until the platform
  // work its leaving queued is done; false when either failed.
  bool leave(VTCompanyDetailViewController& live);
  // Whether the live view says that its connection failed
  // (VTCompanyDetailViewController::kConnectError on a showing overlay).
  static bool saysConnectError(VTCompanyDetailViewController& live);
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
