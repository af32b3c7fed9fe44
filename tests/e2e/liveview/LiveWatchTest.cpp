// The live venue view as a user reaches it: the online-watch entry takes a
// video password, the application server (tools/api_server) answers with the
// access data of a venue whose platform is the stand-in central management
// server (digest login, a device tree holding the camera), and the media
// stand-in streams a picture of four solid quadrants (libx264 inside VSAV over
// RTSP). The live view draws it into its video window; stop and play reopen the
// stream on the same login; back closes the stream, logs out and gives the play
// port back; a media server that goes mid-view is said and can be retried.
// Real time on loopback for the peers, the virtual clock for the
// screens' own delays; every wait has a time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/VTCompanyDetailViewController.h"
#include "app/liveview/VSPubfun.h"
#include "app/liveview/VTCompanyViewController.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/foundation/Dates.h"
#include "kit/render/InputRouter.h"
#include "kit/render/Renderer.h"
#include "kit/ui/NavigationController.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/play/vurodi.h"
#include "tests/e2e/liveview/LiveVenueStage.h"

namespace app::liveview {
namespace {

using namespace std::chrono_literals;
using namespace liveview_test;

// Each channel of a sampled quadrant within this of what ffmpeg decodes.
constexpr int kTolerance = 16;
constexpr int kSampleAttempts = 20;
constexpr int kWidth = kClipWidth, kHeight = kClipHeight;

using Rgb = std::array<int, 3>;

// A clip of four solid quadrants, a key frame every five pictures.
std::string MakeQuadrantClip() {
  const std::string path = transit_test::TempPath("live_quadrants") + ".h264";
  const std::string half = "s=" + std::to_string(kWidth / 2) + "x" + std::to_string(kHeight / 2) + ":r=25";
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error"};
  for (const char* colour : {"red", "green", "blue", "yellow"})
    argv.insert(argv.end(), {"-f", "lavfi", "-i", std::string("color=c=") + colour + ":" + half});
  argv.insert(argv.end(), {"-filter_complex", "[0][1][2][3]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0", "-t", "4",
                           "-c:v", "libx264", "-bf", "0", "-g", "5", "-pix_fmt", "yuv420p", "-f", "h264", "-y", path});
  return transit_test::RunCommand(argv) == 0 ? path : "";
}

// The colour ffmpeg decodes at the centre of each quadrant (left to right, top to bottom).
std::vector<Rgb> DecodedQuadrants(const std::string& clip) {
  int status = -1;
  const std::string rgb = transit_test::RunCapture(
      "ffmpeg -hide_banner -loglevel error -i " + clip + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -", &status);
  std::vector<Rgb> out;
  if (status != 0 || rgb.size() < static_cast<size_t>(kWidth * kHeight * 3)) return out;
  for (int qy : {1, 3})
    for (int qx : {1, 3}) {
      const size_t at = (static_cast<size_t>(kHeight * qy / 4) * kWidth + kWidth * qx / 4) * 3;
      out.push_back({static_cast<uint8_t>(rgb[at]), static_cast<uint8_t>(rgb[at + 1]),
                     static_cast<uint8_t>(rgb[at + 2])});
    }
  return out;
}

// The colour at the centre of each quadrant of the video area in a drawn window.
std::vector<Rgb> SampleQuadrants(const QImage& picture, const kit::ui::Rect& video) {
  std::vector<Rgb> out;
  for (double qy : {0.25, 0.75})
    for (double qx : {0.25, 0.75}) {
      const QColor c = picture.pixelColor(static_cast<int>(video.x() + video.width() * qx),
                                          static_cast<int>(video.y() + video.height() * qy));
      out.push_back({c.red(), c.green(), c.blue()});
    }
  return out;
}

bool Near(const std::vector<Rgb>& seen, const std::vector<Rgb>& expected) {
  for (size_t i = 0; i < expected.size(); ++i)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(seen[i][c] - expected[i][c]) > kTolerance) return false;
  return true;
}

class LiveWatchTest : public LiveVenueTest {
 protected:
  static void SetUpTestSuite() { clip_ = MakeQuadrantClip(); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }
  std::string venueClip() const override { return clip_; }

  // The live view entered with the venue's password, once it has drawn its
  // first pictures; nullptr, with the failure reported, when it did not.
  VTCompanyDetailViewController* playing() {
    answerWithTheVenue();
    VTCompanyDetailViewController* live = enterWithPassword(kVideoPassword);
    if (!live) return nullptr;
    driver.finishAnimations();
    if (until([&] { return frames(*live) >= 5; })) return live;
    ADD_FAILURE() << "pictures: " << frames(*live) << "\n" << tree();
    return nullptr;
  }

  // Leaves the playing live view by `leave` (its back tapped, Escape) and
  // checks that it left as its back does: the platform stand-in hears the
  // stream stopped and the logout, the media stand-in its connection closed,
  // and the play port is given back.
  void leavesAsItsBackDoes(const std::function<void()>& leave) {
    const long port = realPlayPort.load();
    EXPECT_GE(port, 0) << "no port plays";
    const size_t logouts = cms_->linesOf("cuLogout").size(), stops = cms_->linesOf("cuStopVideo").size();
    // The media stand-in notes each connection it saw closed.
    auto closedAtMedia = [&] {
      size_t n = 0;
      for (const auto& line : media_->journal()) n += transit_test::Field(line, "note") == "closed" ? 1 : 0;
      return n;
    };
    const size_t closed = closedAtMedia();
    leave();
    driver.finishAnimations();
    ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
    EXPECT_TRUE(cms_->waitFor([&] { return cms_->linesOf("cuStopVideo").size() == stops + 1; }))
        << "the platform did not hear the stream stopped";
    EXPECT_TRUE(cms_->waitFor([&] { return cms_->linesOf("cuLogout").size() == logouts + 1; }))
        << "the platform did not hear the logout";
    EXPECT_TRUE(media_->waitFor([&] { return closedAtMedia() > closed; })) << "the media server still streams";
    long again = -1;
    ASSERT_NE(PLAY_GetFreePort(&again), 0);
    EXPECT_EQ(again, port) << "the live port was kept";
    PLAY_ReleasePort(again);
  }

  static inline std::string clip_;
};

TEST_F(LiveWatchTest, APasswordOpensTheLiveQuadrantsThatStopPlayAndLeaveAsTheySay) {
  const std::vector<Rgb> expected = DecodedQuadrants(clip_);
  ASSERT_EQ(expected.size(), 4u) << "ffmpeg could not decode the clip";
  answerWithTheVenue();
  auto entry = show(std::make_shared<VTCompanyViewController>());

  ASSERT_TRUE(driver.type(entry->passFiled.get(), std::string(kVideoPassword).substr(0, 4)));
  EXPECT_FALSE(entry->sureBtn->userInteractionEnabled) << "four characters keep it inert";
  ASSERT_TRUE(driver.type(entry->passFiled.get(), std::string(kVideoPassword).substr(4)));
  EXPECT_TRUE(entry->sureBtn->userInteractionEnabled);
  EXPECT_EQ(entry->sureBtn->currentTitle(), "确  定");
  ASSERT_TRUE(driver.tap(entry->sureBtn));
  driver.advance(VTCompanyViewController::kCheckDelay);

  VTCompanyDetailViewController* live = waitForLiveView();
  ASSERT_NE(live, nullptr) << tree();
  {
    // The live view's own requests may be journalled after the check: find it.
    const std::vector<kit::Value> journal = server.journal();
    const auto check = std::find_if(journal.rbegin(), journal.rend(),
                                    [](const kit::Value& r) { return r["action"].textOr("") == "online_watch"; });
    ASSERT_NE(check, journal.rend());
    EXPECT_EQ((*check)["form"]["vcode"].textOr(""), kVideoPassword);
  }
  EXPECT_EQ(live->startTime, "00:00");
  EXPECT_EQ(live->endTime, "23:00");
  driver.finishAnimations();

  ASSERT_TRUE(until([&] { return frames(*live) >= 10; })) << "pictures: " << frames(*live) << "\n" << tree();
  const long port = realPlayPort.load();
  EXPECT_GE(port, 0);
  kit::RunLoop::main().runOnce();
  const std::string shot = std::string(VT_BINARY_DIR) + "/screenshots/liveview.png";
  std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
  EXPECT_TRUE(kit::render::Renderer::saveScreenshot(*window, shot));
  // A picture drawn while the machine is busy may show a block lost on the
  // way until the next key frame: the colours must hold on a picture soon after.
  std::vector<Rgb> seen;
  for (int attempt = 0; attempt < kSampleAttempts; ++attempt) {
    seen = SampleQuadrants(kit::render::Renderer::render(*window), live->videoWndRect);
    if (Near(seen, expected)) break;
    const uint64_t drawn = frames(*live);
    ASSERT_TRUE(until([&] { return frames(*live) >= drawn + 3; }));
    kit::RunLoop::main().runOnce();
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("quadrant " + std::to_string(i + 1));
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(seen[i][c], expected[i][c], kTolerance);
  }
  const size_t logins = cms_->linesOf("cuLogin").size();
  EXPECT_GE(logins, 2u) << "the entry's test login and the live view's";

  // A snapshot of the playing picture: one JPEG in today's folder, showing the
  // same quadrants, and its copy in the photo album.
  ASSERT_TRUE(PreviewManager::sharedInstance().doSnap());
  const auto day = VSPubfun::documentFolder() / "Media" / kit::formatDate(kit::Dates::now(), "yyyyMMdd").valueOr("?");
  std::vector<std::filesystem::path> snaps;
  for (const auto& e : std::filesystem::directory_iterator(day)) snaps.push_back(e.path());
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].filename().string().size(), std::string("yyyyMMddHHmmssSSS.jpg").size());
  const QImage snap(QString::fromStdString(snaps[0].string()));
  ASSERT_EQ(snap.size(), QSize(kWidth, kHeight));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("snapshot quadrant " + std::to_string(i + 1));
    const QColor c = snap.pixelColor(static_cast<int>(i % 2) * kWidth / 2 + kWidth / 4,
                                     static_cast<int>(i / 2) * kHeight / 2 + kHeight / 4);
    // The picture's video-range levels go into the JPEG as they are (its raw
    // 4:2:0 input), so full-range colours read back as 16 + 219/255 of them.
    auto video = [](int v) { return 16 + v * 219 / 255; };
    EXPECT_NEAR(c.red(), video(expected[i][0]), kTolerance);
    EXPECT_NEAR(c.green(), video(expected[i][1]), kTolerance);
    EXPECT_NEAR(c.blue(), video(expected[i][2]), kTolerance);
  }
  EXPECT_TRUE(until([] { return kit::device::PhotoAlbum::shared().savedPictures().size() == 1; }));

  ASSERT_TRUE(driver.tap(live->playButton));
  EXPECT_TRUE(live->windowPlayButton->hidden == false);
  ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
  EXPECT_TRUE(cms_->waitFor([&] { return cms_->linesOf("cuStopVideo").size() == 1; }));
  kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  const uint64_t stopped = frames(*live);
  kit::RunLoop::main().runUntil([] { return false; }, 500ms);
  EXPECT_EQ(frames(*live), stopped) << "no new picture after the stop";

  ASSERT_TRUE(driver.tap(live->playButton));
  ASSERT_TRUE(until([&] { return frames(*live) >= stopped + 5; })) << "pictures again after play";
  EXPECT_EQ(cms_->linesOf("cuLogin").size(), logins) << "play reopens the stream on the same login";

  ASSERT_NO_FATAL_FAILURE(leavesAsItsBackDoes([&] { ASSERT_TRUE(driver.tap(live->backButton)); }));
  EXPECT_EQ(dynamic_cast<VTCompanyViewController*>(nav->topViewController()), entry.get());
}

// The desktop's Escape on the live view is a tap on the back it shows: the
// bar's back, which leaves as the back does, pressed twice as once: the
// platform stand-in hears the stream stopped and the logout, the media
// stand-in its connection closed, and the play port is given back.
TEST_F(LiveWatchTest, EscapeLeavesTheLiveViewAsItsBackDoesStoppingTheStreamAndLoggingOut) {
  VTCompanyDetailViewController* live = playing();
  ASSERT_NE(live, nullptr);
  kit::render::InputRouter router(window.get());
  ASSERT_NO_FATAL_FAILURE(leavesAsItsBackDoes([&] {
    router.escape();
    router.escape();
  }));
  EXPECT_NE(nav->topViewController(), live) << "Escape did not leave the live view\n" << tree();
}

// In full screen, with its bars up, the back the live view shows is the bars'
// back arrow: Escape returns to portrait, and the view plays on, logged in;
// with the bars gone nothing shows a back, and Escape does nothing.
TEST_F(LiveWatchTest, EscapeInFullScreenIsTheBarsBackArrowOrNothing) {
  VTCompanyDetailViewController* live = playing();
  ASSERT_NE(live, nullptr);
  const size_t logouts = cms_->linesOf("cuLogout").size();
  kit::render::InputRouter router(window.get());

  ASSERT_TRUE(driver.tap(live->fullscreenButton));
  driver.finishAnimations();
  ASSERT_TRUE(live->fullscreenButton->selected());
  router.escape();
  driver.finishAnimations();
  ASSERT_EQ(nav->topViewController(), live) << "Escape left the live view from full screen\n" << tree();
  EXPECT_FALSE(live->fullscreenButton->selected()) << "the bars' back arrow did not run\n" << tree();
  ASSERT_TRUE(driver.tap(live->fullscreenButton));
  driver.finishAnimations();
  driver.advance(3.5);  // the bars hide
  driver.finishAnimations();
  ASSERT_TRUE(live->topView->hidden);
  router.escape();
  driver.finishAnimations();
  ASSERT_EQ(nav->topViewController(), live) << "Escape acted where no back shows";
  EXPECT_TRUE(live->fullscreenButton->selected());
  const uint64_t drawn = frames(*live);
  EXPECT_TRUE(until([&] { return frames(*live) >= drawn + 3; })) << "the view stopped playing";
  ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
  EXPECT_EQ(cms_->linesOf("cuLogout").size(), logouts) << "full screen's back logged out";
  live->backButtonClick();  // portrait again, where the bar's back leaves
  driver.finishAnimations();
  ASSERT_TRUE(leave(*live));
}

// Holds the live platform queue's worker until opened (or kGuard passed), so
// that work posted behind it waits: a user's stop still queued when the media
// server goes.
class PlatformQueueGate {
 public:
  PlatformQueueGate() {
    LivePlatformQueue::async([state = state_] {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->changed.wait_for(lock, kGuard, [&] { return state->open; });
    });
  }
  ~PlatformQueueGate() { open(); }
  void open() {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->open = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The media server goes away under the live view (its stand-in killed). While
// the view plays, it says "服务器连接异常，请重试", shows the stopped state with
// the centre play button offering the retry, and the retry plays again once a
// media server answers on the address. When the user had stopped the view
// (the close still queued behind other platform work as the server went), the
// platform's report reaches the view and the view says nothing.
TEST_F(LiveWatchTest, AMediaServerThatGoesIsSaidAndTheRetryPlaysAgain) {
  const struct {
    const char* name;
    bool stoppedByTheUser;
  } cases[] = {{"while playing", false}, {"after the user stopped it", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!media_) restartMedia();
    VTCompanyDetailViewController* live = playing();
    ASSERT_NE(live, nullptr);

    // Every report of a drop that reaches the view, counted after the view heard it.
    auto& previews = PreviewManager::sharedInstance();
    const std::function<void()> viewHears = previews.dropHandler();
    ASSERT_TRUE(viewHears) << "the live view listens for drops";
    int reports = 0;
    previews.setDropHandler([&reports, viewHears] {
      viewHears();
      ++reports;
    });
    auto said = [&] { return saysConnectError(*live); };

    std::unique_ptr<PlatformQueueGate> gate;
    if (c.stoppedByTheUser) {
      gate = std::make_unique<PlatformQueueGate>();
      ASSERT_TRUE(driver.tap(live->playButton));
      ASSERT_FALSE(live->playButton->selected());
    }
    media_.reset();  // the media server goes
    ASSERT_TRUE(until([&] { return reports == 1; })) << "the platform reported the drop to the view";
    if (c.stoppedByTheUser) {
      EXPECT_FALSE(said()) << "a view the user stopped has nothing to say";
      gate->open();
      ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
      EXPECT_LT(realPlayPort.load(), 0) << "the user's stop gave the port back";
    } else {
      EXPECT_TRUE(said()) << tree();
      EXPECT_FALSE(live->playButton->selected()) << "the control shows the stream stopped";
      EXPECT_FALSE(live->windowPlayButton->hidden) << "the centre play button offers the retry";
      ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
      EXPECT_LT(realPlayPort.load(), 0) << "the dead stream's port was given back";

      restartMedia();
      driver.advance(2.0);  // the tip fades
      driver.finishAnimations();
      EXPECT_FALSE(said());
      const uint64_t before = frames(*live);
      ASSERT_TRUE(driver.tap(live->windowPlayButton)) << tree();
      ASSERT_TRUE(until([&] { return frames(*live) >= before + 5; })) << "pictures again after the retry";
      EXPECT_TRUE(live->playButton->selected());
      EXPECT_TRUE(live->windowPlayButton->hidden);
    }
    EXPECT_EQ(reports, 1);
    ASSERT_TRUE(leave(*live));
    previews.setDropHandler(nullptr);  // the count lives in this case only
    nav.reset();
  }
}

// A play the platform cannot open (the media server gone, or the central
// server refusing the stream) goes back to the stopped state, with the
// centre play button offering another try, and says why; no port stays
// taken. The pause button over a frozen picture would say it plays.
TEST_F(LiveWatchTest, APlayThatCannotOpenShowsTheStoppedStateAndSaysWhy) {
  const struct {
    const char* name;
    std::function<void()> breakIt;
  } cases[] = {{"the media server gone", [this] { media_.reset(); }},
               {"the stream refused", [this] { ASSERT_TRUE(cms_->command("refuse cuRequestVideo 5521")); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!media_) restartMedia();
    VTCompanyDetailViewController* live = playing();
    ASSERT_NE(live, nullptr);
    auto said = [&] { return saysConnectError(*live); };

    ASSERT_TRUE(driver.tap(live->playButton));  // stop
    ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
    c.breakIt();
    // The platform worker waits until the tap is judged: an open refused at
    // once would otherwise show the stopped state whenever it wins the race.
    std::promise<void> release;
    LivePlatformQueue::async([held = release.get_future().share()] { held.wait_for(kGuard); });
    ASSERT_TRUE(driver.tap(live->playButton));  // play again
    EXPECT_TRUE(live->playButton->selected()) << "playing is shown while the open is under way";
    release.set_value();
    ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
    ASSERT_TRUE(until([&] { return said(); })) << "the failed open is said; " << tree();
    EXPECT_FALSE(live->playButton->selected()) << "the control shows the stream stopped";
    EXPECT_FALSE(live->windowPlayButton->hidden) << "the centre play button offers another try";
    EXPECT_LT(realPlayPort.load(), 0) << "the failed open gave its port back";

    driver.advance(2.0);  // the tip fades
    driver.finishAnimations();
    ASSERT_TRUE(leave(*live));
    nav.reset();
  }
}

}  // namespace
}  // namespace app::liveview
