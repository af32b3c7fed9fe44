// The live venue view after its central connection drops under a playing
// stream. The platform client logs in again by itself, every 10 s until the
// server takes it, but with its device tree cleared; or the server is still
// away when the user plays. Either way the user stops, plays again, and the
// media stand-in's pictures are drawn once the central server is back: the
// play gives up the login the screen holds when its open fails on it, and
// plays on a fresh one.
//
// The platform client's reconnection runs on its own period, in real time
// (the peers are real, on loopback): the wait for it has a time-out. The
// screen's own delays run on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/VTCompanyDetailViewController.h"
#include "kit/ui/NavigationController.h"
#include "platform/client/transit/tests/StandIn.h"
#include "tests/e2e/liveview/LiveVenueStage.h"

namespace app::liveview {
namespace {

using namespace liveview_test;

// Logins the central stand-in accepted (answered 200).
size_t AcceptedLogins(cms_test::CmsStandIn& cms) {
  size_t accepted = 0;
  for (const std::string& line : cms.linesOf("cuLogin"))
    if (line.find("\"status\": 200") != std::string::npos) ++accepted;
  return accepted;
}

// The last requests the central stand-in saw, for a failure's message.
std::string JournalTail(cms_test::CmsStandIn& cms) {
  constexpr size_t kShown = 25;
  const auto lines = cms.journalLines();
  std::string tail;
  for (size_t i = lines.size() > kShown ? lines.size() - kShown : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
  return tail;
}

class LiveReconnectTest : public LiveVenueTest {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(2); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }
  std::string venueClip() const override { return clip_; }

  static inline std::string clip_;
};

TEST_F(LiveReconnectTest, PlayDrawsPicturesOnceTheCentralConnectionIsBack) {
  const struct {
    const char* name;
    // Drops the central connection under the playing view; true once the
    // server is back.
    std::function<bool(VTCompanyDetailViewController&)> dropAndReturn;
  } cases[] = {
      {"the platform client logged in again by itself",
       [this](VTCompanyDetailViewController&) {
         const size_t accepted = AcceptedLogins(*cms_);
         if (!cms_->command("drop")) return false;
         // The client's own reconnection: its first tick comes one period
         // after the loss, and is taken.
         return until([&] { return AcceptedLogins(*cms_) > accepted; });
       }},
      {"the server was away when the user played",
       [this](VTCompanyDetailViewController& live) {
         if (!cms_->command("down")) return false;
         if (live.playButton->selected() && !driver.tap(live.playButton)) return false;
         if (!LivePlatformQueue::drain(kGuard)) return false;
         driver.runPending();
         if (!driver.tap(live.windowPlayButton) || !LivePlatformQueue::drain(kGuard)) return false;
         driver.runPending();
         EXPECT_TRUE(saysConnectError(live)) << "the play said why nothing plays";
         EXPECT_FALSE(live.windowPlayButton->hidden) << "the centre button offers another try";
         driver.advance(2.0);  // the tip fades
         driver.finishAnimations();
         return cms_->command("up");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerWithTheVenue();
    VTCompanyDetailViewController* live = enterWithPassword(kVideoPassword);
    ASSERT_NE(live, nullptr) << tree();
    driver.finishAnimations();
    ASSERT_TRUE(until([&] { return frames(*live) >= 5; })) << "pictures before the drop: " << frames(*live);

    ASSERT_TRUE(c.dropAndReturn(*live)) << tree();
    const size_t asked = cms_->linesOf("cuRequestVideo").size();

    // Stopped (by the user, or by a stream that went with the connection),
    // then played from the centre button.
    ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
    driver.runPending();
    if (live->playButton->selected()) ASSERT_TRUE(driver.tap(live->playButton)) << tree();
    ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
    driver.runPending();
    ASSERT_FALSE(live->windowPlayButton->hidden) << tree();
    const uint64_t before = frames(*live);
    ASSERT_TRUE(driver.tap(live->windowPlayButton)) << tree();
    ASSERT_TRUE(until([&] { return frames(*live) >= before + 5; }))
        << "pictures after the play: " << frames(*live) - before << "; " << tree() << JournalTail(*cms_);
    EXPECT_EQ(asked + 1, cms_->linesOf("cuRequestVideo").size()) << "the platform was asked for the stream";
    EXPECT_TRUE(live->playButton->selected());
    EXPECT_TRUE(live->windowPlayButton->hidden);
    EXPECT_FALSE(saysConnectError(*live));

    ASSERT_TRUE(leave(*live));
    EXPECT_LT(realPlayPort.load(), 0) << "leaving gave the port back";
    nav.reset();
  }
}

}  // namespace
}  // namespace app::liveview
