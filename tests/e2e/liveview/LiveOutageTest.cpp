// The live venue view around an outage of its central server, walked past the
// platform client's own reconnection tick (the platform's clock follows real
// time and jumps the reconnection's period at once): a user who left during
// the outage gets in again; a play tried during the outage and tried again
// once the server is back plays; and a view whose connection dropped plays
// again on the login the client renewed by itself, its tree loaded again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/VTCompanyDetailViewController.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "kit/ui/NavigationController.h"
#include "platform/client/cms/tests/PlatformOutage.h"
#include "platform/client/transit/tests/StandIn.h"
#include "tests/e2e/liveview/LiveVenueStage.h"

namespace app::liveview {
namespace {

using namespace liveview_test;
using cms_test::ConnectionReports;

// Logins the central stand-in accepted (answered 200).
size_t OutageAcceptedLogins(cms_test::CmsStandIn& cms) {
  size_t accepted = 0;
  for (const std::string& line : cms.linesOf("cuLogin"))
    if (line.find("\"status\": 200") != std::string::npos) ++accepted;
  return accepted;
}

class LiveOutageTest : public LiveVenueTest {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(2); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }
  std::string venueClip() const override { return clip_; }

  int handle() const { return ZUDezuVivozu::sharedInstance().nVPHandle_; }
  // Enters the venue and waits for its first pictures: the live view, or
  // nullptr with the failure reported.
  VTCompanyDetailViewController* enterAndWatch() {
    answerWithTheVenue();
    VTCompanyDetailViewController* live = enterWithPassword(kVideoPassword);
    if (live == nullptr) return nullptr;
    driver.finishAnimations();
    if (!until([&] { return frames(*live) >= 5; })) {
      ADD_FAILURE() << "no pictures: " << frames(*live) << "\n" << tree();
      return nullptr;
    }
    return live;
  }
  // Waits for the platform work the screen queued and its answers on the main queue.
  bool settle() {
    if (!LivePlatformQueue::drain(kGuard)) return false;
    driver.runPending();
    return true;
  }
  // Stops the view (when it still says it plays) and plays it again from the
  // centre button.
  bool stopAndPlay(VTCompanyDetailViewController& live) {
    if (!settle()) return false;
    if (live.playButton->selected() && !driver.tap(live.playButton)) return false;
    if (!settle() || live.windowPlayButton->hidden) return false;
    return driver.tap(live.windowPlayButton);
  }

  static inline std::string clip_;
  cms_test::TickingClock clock_;  // made before the handle, ended after it
};

TEST_F(LiveOutageTest, AUserWhoLeftDuringAnOutageGetsInAgain) {
  VTCompanyDetailViewController* live = enterAndWatch();
  ASSERT_NE(live, nullptr);
  ConnectionReports reports;
  ASSERT_TRUE(reports.Watch(handle()));
  ASSERT_TRUE(cms_->command("down"));
  ASSERT_TRUE(reports.WaitFor(ConnectionReports::kDown));
  ASSERT_TRUE(leave(*live));
  nav.reset();

  ASSERT_TRUE(cms_->command("up"));
  const size_t accepted = OutageAcceptedLogins(*cms_);
  ASSERT_TRUE(cms_test::PassTheReconnectionTick(clock_, handle()));
  EXPECT_EQ(accepted, OutageAcceptedLogins(*cms_)) << "no login behind the user's back";

  const size_t asked = cms_->linesOf("cuRequestVideo").size();
  live = enterAndWatch();
  ASSERT_NE(live, nullptr) << "entering again plays";
  EXPECT_EQ(asked + 1, cms_->linesOf("cuRequestVideo").size());
  EXPECT_FALSE(saysConnectError(*live));
  ASSERT_TRUE(leave(*live));
}

TEST_F(LiveOutageTest, APlayTriedDuringAnOutageIsTriedAgainOnceTheServerIsBack) {
  VTCompanyDetailViewController* live = enterAndWatch();
  ASSERT_NE(live, nullptr);
  ConnectionReports reports;
  ASSERT_TRUE(reports.Watch(handle()));
  ASSERT_TRUE(cms_->command("down"));
  ASSERT_TRUE(reports.WaitFor(ConnectionReports::kDown));
  ASSERT_TRUE(stopAndPlay(*live)) << tree();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(saysConnectError(*live)) << "the play said why nothing plays\n" << tree();
  EXPECT_FALSE(live->windowPlayButton->hidden) << "the centre button offers another try";
  driver.advance(2.0);  // the tip fades
  driver.finishAnimations();

  ASSERT_TRUE(cms_->command("up"));
  ASSERT_TRUE(cms_test::PassTheReconnectionTick(clock_, handle()));
  const size_t asked = cms_->linesOf("cuRequestVideo").size();
  const uint64_t before = frames(*live);
  ASSERT_TRUE(driver.tap(live->windowPlayButton)) << tree();
  ASSERT_TRUE(until([&] { return frames(*live) >= before + 5; }))
      << "pictures after the tap: " << frames(*live) - before << "\n" << tree();
  EXPECT_EQ(asked + 1, cms_->linesOf("cuRequestVideo").size()) << "the platform was asked for the stream";
  EXPECT_TRUE(live->playButton->selected());
  EXPECT_FALSE(saysConnectError(*live));
  ASSERT_TRUE(leave(*live));
}

TEST_F(LiveOutageTest, APlayAfterTheClientsOwnReconnectionUsesTheLoginItRenewed) {
  VTCompanyDetailViewController* live = enterAndWatch();
  ASSERT_NE(live, nullptr);
  ConnectionReports reports;
  ASSERT_TRUE(reports.Watch(handle()));
  const size_t accepted = OutageAcceptedLogins(*cms_);
  ASSERT_TRUE(cms_->command("drop"));
  ASSERT_TRUE(reports.WaitFor(ConnectionReports::kDown));
  clock_.jump(VPSdk::CMSClientMdl::kReconnectPeriodMs);
  ASSERT_TRUE(reports.WaitFor(ConnectionReports::kUp)) << "the client's own reconnection";
  EXPECT_EQ(accepted + 1, OutageAcceptedLogins(*cms_));

  const size_t asked = cms_->linesOf("cuRequestVideo").size();
  ASSERT_TRUE(stopAndPlay(*live)) << tree();
  const uint64_t before = frames(*live);
  ASSERT_TRUE(until([&] { return frames(*live) >= before + 5; }))
      << "pictures after the play: " << frames(*live) - before << "\n" << tree();
  EXPECT_EQ(asked + 1, cms_->linesOf("cuRequestVideo").size());
  EXPECT_EQ(accepted + 1, OutageAcceptedLogins(*cms_)) << "the play used the renewed login, its tree loaded again";
  EXPECT_FALSE(saysConnectError(*live));
  ASSERT_TRUE(leave(*live));
}

}  // namespace
}  // namespace app::liveview
