// The live venue view whose first open fails: the central stand-in refuses
// the stream (or the venue's platform refuses the login) as the view loads.
// The view says so and shows the stopped state with the centre play button
// offering another try; a tap on it logs in again, asks the platform for the
// stream anew and plays the media stand-in's pictures, without leaving the
// screen. Real time on loopback for the peers, the virtual clock for the
// screen's own delays; every wait has a time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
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

class LiveRetryTest : public LiveVenueTest {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(2); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }
  std::string venueClip() const override { return clip_; }

  // Types the video password on the entry and waits for the live view.
  VTCompanyDetailViewController* openTheLiveView() {
    answerWithTheVenue();
    VTCompanyDetailViewController* live = enterWithPassword(kVideoPassword);
    driver.finishAnimations();
    return live;
  }

  static inline std::string clip_;
};

TEST_F(LiveRetryTest, TheCentreButtonTriesAgainAfterARefusedFirstOpen) {
  // Each case refuses one request of the view's load and says which
  // operation, and how many of it the platform will have had once refused.
  const struct {
    const char* name;
    const char* operation;
    std::function<size_t()> refuse;
  } cases[] = {{"the stream refused", "cuRequestVideo",
                [this] {
                  EXPECT_TRUE(cms_->command("refuse cuRequestVideo 5521"));
                  return cms_->linesOf("cuRequestVideo").size() + 1;
                }},
               // The entry's test login (its challenge and its digest) comes
               // first; the view's own login is refused at its first step.
               {"the view's login refused", "cuLogin", [this] {
                  const size_t refused = cms_->linesOf("cuLogin").size() + 3;
                  EXPECT_TRUE(cms_->command("fault cuLogin#" + std::to_string(refused) + ":status=500"));
                  return refused;
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t refused = c.refuse();
    VTCompanyDetailViewController* live = openTheLiveView();
    ASSERT_NE(live, nullptr) << tree();
    ASSERT_TRUE(until([&] { return cms_->linesOf(c.operation).size() >= refused; }));
    ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
    driver.runPending();
    const size_t logins = cms_->linesOf("cuLogin").size();
    const size_t asked = cms_->linesOf("cuRequestVideo").size();
    EXPECT_EQ(0u, frames(*live)) << "nothing played";

    driver.advance(2.0);  // the tip fades
    driver.finishAnimations();
    // A refused login leaves the controls saying it plays: the user stops
    // it, and the centre button offers the try.
    if (live->playButton->selected()) ASSERT_TRUE(driver.tap(live->playButton)) << tree();
    ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
    ASSERT_FALSE(live->windowPlayButton->hidden) << "the centre play button offers another try";

    ASSERT_TRUE(driver.tap(live->windowPlayButton)) << tree();
    ASSERT_TRUE(until([&] { return frames(*live) >= 5; }))
        << "pictures after the retry: " << frames(*live) << "; " << tree();
    EXPECT_EQ(asked + 1, cms_->linesOf("cuRequestVideo").size()) << "the platform was asked for the stream again";
    EXPECT_GT(cms_->linesOf("cuLogin").size(), logins) << "the retry logged in again";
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
