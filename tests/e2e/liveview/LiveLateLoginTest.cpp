// The venue's platform accepts a login only after the application's wait
// (5 s) has run out: the online-watch entry's test login, which then opens
// the status page, and the live view's own login, which then says the
// connection failed. Either way the next attempt of the user gets in and
// plays: the late acceptance opens no session that would refuse every later
// login as one already logged in. Beside them, a platform that takes its time
// within the wait meets the user's second tap on "确  定", and a login the
// platform refuses as one already logged in meets the session that holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LoginManager.h"
#include "app/liveview/LiveStatusPages.h"
#include "app/liveview/VTCompanyDetailViewController.h"
#include "app/liveview/VTCompanyViewController.h"
#include "kit/ui/NavigationController.h"
#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/transit/tests/StandIn.h"
#include "tests/e2e/liveview/LiveVenueStage.h"

namespace app::liveview {
namespace {

using namespace liveview_test;

// Past the application's wait for a login (ZUDezuVivozu's nTimeout, 5 s).
constexpr const char* kLate = "delay=6";

class LiveLateLoginTest : public LiveVenueTest {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(4); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }
  std::string venueClip() const override { return clip_; }

  size_t acceptedLogins() {
    size_t n = 0;
    for (const std::string& line : cms_->linesOf("cuLogin")) n += cms_test::JournalField(line, "status") == "200";
    return n;
  }
  // The entry's confirmation: the screen it opens (the live view or the
  // status page) once the test login has its answer.
  kit::ui::ViewController* confirm() {
    auto entry = show(std::make_shared<VTCompanyViewController>());
    if (!driver.type(entry->passFiled.get(), kVideoPassword) || !driver.tap(entry->sureBtn)) return nullptr;
    driver.advance(VTCompanyViewController::kCheckDelay);
    kit::ui::ViewController* opened = nullptr;
    until([&] {
      driver.runPending();
      opened = nav->topViewController();
      return opened != entry.get() && LivePlatformQueue::drain(std::chrono::milliseconds(10));
    });
    return opened;
  }

  static inline std::string clip_;
};

TEST_F(LiveLateLoginTest, ATestLoginAcceptedLateLetsTheNextEntryIntoTheLiveView) {
  answerWithTheVenue();
  // The test login's second step (its digest) is answered late.
  ASSERT_TRUE(cms_->command(std::string("fault cuLogin#2:") + kLate));
  auto* status = dynamic_cast<VTCompanyApproveViewController*>(confirm());
  ASSERT_NE(nullptr, status) << "the failed test login opens the status page\n" << tree();
  EXPECT_EQ(VTCompanyApproveViewController::kStarted, status->state);
  ASSERT_TRUE(cms_->waitFor([&] { return acceptedLogins() == 1; }, kGuard)) << "the platform accepted it late";
  EXPECT_TRUE(cms_->waitFor([&] { return cms_->sessionsUp() == 0; }, kGuard)) << "no session stays open behind the page";
  // The page asks for the store's Wi-Fi; the user declines and tries again.
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("取消")) << tree();

  auto* live = dynamic_cast<VTCompanyDetailViewController*>(confirm());
  ASSERT_NE(nullptr, live) << "the next confirmation's test login gets in\n" << tree();
  driver.finishAnimations();
  EXPECT_TRUE(until([&] { return frames(*live) >= 5; })) << "pictures: " << frames(*live) << "\n" << tree();
  ASSERT_TRUE(leave(*live));
}

TEST_F(LiveLateLoginTest, ALiveViewLoginAcceptedLateLetsThePlayIn) {
  answerWithTheVenue();
  // The test login (cuLogin #1 and #2) goes through; the live view's own
  // login's digest (#4) is answered late.
  ASSERT_TRUE(cms_->command(std::string("fault cuLogin#4:") + kLate));
  auto* live = dynamic_cast<VTCompanyDetailViewController*>(confirm());
  ASSERT_NE(nullptr, live) << tree();
  driver.finishAnimations();
  ASSERT_TRUE(until([&] { return LivePlatformQueue::drain(std::chrono::milliseconds(10)) && saysConnectError(*live); }))
      << "the failed login is said\n" << tree();
  EXPECT_EQ(0u, frames(*live));
  ASSERT_TRUE(cms_->waitFor([&] { return acceptedLogins() == 2; }, kGuard)) << "the platform accepted it late";
  EXPECT_TRUE(cms_->waitFor([&] { return cms_->sessionsUp() == 0; }, kGuard)) << "no session stays open behind the view";

  // Stop and play again: the play's login gets in and the camera plays.
  driver.advance(2.0);  // the tip fades
  driver.finishAnimations();
  if (live->playButton->selected()) ASSERT_TRUE(driver.tap(live->playButton)) << tree();
  ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
  driver.runPending();
  ASSERT_FALSE(live->windowPlayButton->hidden) << tree();
  ASSERT_TRUE(driver.tap(live->windowPlayButton)) << tree();
  EXPECT_TRUE(until([&] { return frames(*live) >= 5; })) << "pictures: " << frames(*live) << "\n" << tree();
  EXPECT_EQ(3u, acceptedLogins());
  EXPECT_FALSE(saysConnectError(*live));
  ASSERT_TRUE(leave(*live));
}

// The test login takes 3 s (within the wait): the confirm button comes back
// from its spinner at 1.5 s and takes a second tap while the first
// confirmation is under way. The second tap confirms nothing more: one live
// view opens and plays, on the one session the platform holds.
TEST_F(LiveLateLoginTest, ASecondTapWhileTheFirstConfirmationIsUnderWayOpensOneLiveView) {
  answerWithTheVenue();
  ASSERT_TRUE(cms_->command("fault cuLogin#2:delay=3"));
  auto entry = show(std::make_shared<VTCompanyViewController>());
  ASSERT_TRUE(driver.type(entry->passFiled.get(), kVideoPassword));
  ASSERT_TRUE(driver.tap(entry->sureBtn));
  driver.advance(VTCompanyViewController::kCheckDelay);
  // The check is answered and the test login is under way: its first step
  // has its challenge, its digest waits for the platform.
  const auto end = std::chrono::steady_clock::now() + kGuard;
  while (cms_->linesOf("cuLogin").size() < 2 && std::chrono::steady_clock::now() < end) {
    driver.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(2u, cms_->linesOf("cuLogin").size()) << tree();
  ASSERT_EQ(entry.get(), nav->topViewController()) << tree();
  driver.advance(VTCompanyViewController::kRevertDelay - VTCompanyViewController::kCheckDelay);
  driver.finishAnimations();
  ASSERT_TRUE(entry->sureBtn->userInteractionEnabled) << "the button is back from its spinner\n" << tree();
  ASSERT_TRUE(driver.tap(entry->sureBtn));
  driver.advance(VTCompanyViewController::kCheckDelay);

  auto* live = waitForLiveView();
  ASSERT_NE(nullptr, live) << tree();
  driver.finishAnimations();
  EXPECT_TRUE(until([&] { return frames(*live) >= 5; })) << "pictures: " << frames(*live) << "\n" << tree();
  // Whatever the second tap could have set going has had its turn.
  driver.advance(VTCompanyViewController::kCheckDelay);
  ASSERT_TRUE(until([&] { return LivePlatformQueue::drain(std::chrono::milliseconds(10)); }));
  driver.runPending();
  driver.finishAnimations();
  size_t liveViews = 0;
  for (const auto& screen : nav->viewControllers())
    liveViews += dynamic_cast<VTCompanyDetailViewController*>(screen.get()) != nullptr;
  EXPECT_EQ(1u, liveViews) << tree();
  EXPECT_EQ(live, nav->topViewController()) << tree();
  EXPECT_EQ(1, cms_->sessionsUp()) << "the live view's session, and only it";
  const uint64_t drawn = frames(*live);
  EXPECT_TRUE(until([&] { return frames(*live) >= drawn + 5; })) << "the live view plays on: " << frames(*live);
  ASSERT_TRUE(leave(*live));
}

// While the live view plays, another login of the same handle (a second
// screen's) is refused as one already logged in: that refusal opened
// nothing, and the live view's session, which it did not open, stays.
TEST_F(LiveLateLoginTest, ALoginRefusedAsAlreadyLoggedInLeavesTheSessionThatHolds) {
  answerWithTheVenue();
  auto* live = enterWithPassword(kVideoPassword);
  ASSERT_NE(nullptr, live) << tree();
  driver.finishAnimations();
  ASSERT_TRUE(until([&] { return frames(*live) >= 5; })) << "pictures: " << frames(*live);
  const auto info = LoginManager::loginInfo(live->IP, live->Port, live->Username, live->PassWord);
  ASSERT_TRUE(info);
  std::atomic<int32_t> result{-1};
  LivePlatformQueue::async([&result, info = *info] { result = LoginManager::sharedInstance().loginServer(&info); });
  ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
  EXPECT_EQ(VPSdk::VPSDK_RET_ALREADY_LOGGED_IN, result.load());
  EXPECT_EQ(1, cms_->sessionsUp()) << "the live view's session stands";
  const uint64_t drawn = frames(*live);
  EXPECT_TRUE(until([&] { return frames(*live) >= drawn + 5; })) << "the live view plays on: " << frames(*live);
  ASSERT_TRUE(leave(*live));
}

}  // namespace
}  // namespace app::liveview
