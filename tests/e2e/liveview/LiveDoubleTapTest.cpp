// The live venue view under an impatient user's double taps: every control
// of the screen, found in its own view tree, tapped twice at once while the
// venue plays (its backs aside). After each, the central stand-in's own
// record holds at most the one stream the view plays, and the view still
// stands on the stack; its back tapped twice leaves it once. Real time on
// loopback for the peers, the virtual clock for the screen's own delays;
// every wait has a time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/VTCompanyDetailViewController.h"
#include "kit/ui/Control.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "platform/client/transit/tests/StandIn.h"
#include "tests/e2e/liveview/LiveVenueStage.h"

namespace app::liveview {
namespace {

using namespace liveview_test;

class LiveDoubleTapTest : public LiveVenueTest {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(4); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }
  std::string venueClip() const override { return clip_; }

  // The streams the central stand-in holds open, by its own record.
  std::string openStreams() {
    if (!cms_->command("sessions")) return "?";
    return cms_test::JournalField(cms_->lastLineOfCommand("sessions"), "open");
  }
  // The number of ids in a text of ids apart by blanks.
  static size_t Count(const std::string& ids) {
    std::istringstream words(ids);
    size_t n = 0;
    for (std::string id; words >> id;) ++n;
    return n;
  }
  // The screen's controls in its view tree, in tree order.
  static void Controls(const std::shared_ptr<kit::ui::View>& view, std::vector<std::shared_ptr<kit::ui::View>>& out) {
    if (dynamic_cast<kit::ui::Control*>(view.get())) out.push_back(view);
    for (const auto& sub : view->subviews()) Controls(sub, out);
  }

  // Two taps on the view's centre, nothing run between them.
  bool tapTwice(kit::ui::View* view) {
    if (!view || !view->window() || !view->isVisibleInTree()) return false;
    kit::ui::Window* w = view->window();
    w->layoutIfNeeded();
    const kit::ui::Point at = view->convertPointTo(view->bounds().center(), nullptr);
    w->sendTap(at, 1);
    w->sendTap(at, 1);
    driver.runPending();
    return true;
  }

  static inline std::string clip_;
};

TEST_F(LiveDoubleTapTest, EveryControlTappedTwiceKeepsOneStream) {
  answerWithTheVenue();
  VTCompanyDetailViewController* live = enterWithPassword(kVideoPassword);
  ASSERT_NE(live, nullptr) << tree();
  ASSERT_TRUE(until([&] { return frames(*live) >= 2; })) << tree();
  const size_t depth = nav->viewControllers().size();
  std::vector<std::shared_ptr<kit::ui::View>> controls;
  Controls(live->view(), controls);
  ASSERT_FALSE(controls.empty());
  std::string found;
  for (size_t i = 0; i < controls.size(); ++i) {
    const auto& control = controls[i];
    if (control == live->backButton || control == live->topBackButton) continue;  // they leave the view
    if (!control->isVisibleInTree()) continue;
    const std::string name = "control " + std::to_string(i) + " (" + control->className() + ")";
    if (!tapTwice(control.get())) continue;
    ASSERT_TRUE(LivePlatformQueue::drain(kGuard)) << name;
    driver.advance(2.0);  // tips fade
    driver.finishAnimations();
    // What the double tap opened over the view (a sheet, a page) goes
    // again, as the user's way back would.
    if (auto* top = nav->topViewController(); top && top->presentedViewController())
      top->dismissViewControllerAnimated(false);
    if (nav->topViewController() != live) nav->popToViewController(live, false);
    driver.finishAnimations();
    if (nav->viewControllers().size() != depth)
      found += name + " left the live view's stack; ";
    if (const std::string open = openStreams(); Count(open) > 1)
      found += name + " left the streams " + open + " open; ";
  }
  EXPECT_EQ("", found) << tree();
}

// The view's back tapped twice at once while the venue plays: the view is
// left once (the screens below stay as they were, the one below it showing),
// its stream and its own platform session end with it (leaving asks for
// that), the session's logout sent once.
TEST_F(LiveDoubleTapTest, ItsBackTappedTwiceLeavesTheViewOnce) {
  answerWithTheVenue();
  VTCompanyDetailViewController* live = enterWithPassword(kVideoPassword);
  ASSERT_NE(live, nullptr) << tree();
  ASSERT_TRUE(until([&] { return frames(*live) >= 2; })) << tree();
  std::vector<std::shared_ptr<kit::ui::ViewController>> below = nav->viewControllers();
  below.pop_back();
  ASSERT_FALSE(below.empty());
  const size_t logouts = cms_->linesOf("cuLogout").size();
  // The bars, gone after their few seconds, come back with a tap on the
  // picture, as a user brings them back to reach the back.
  ASSERT_TRUE(driver.tap(live->windowButton)) << tree();
  driver.finishAnimations();
  ASSERT_TRUE(tapTwice(live->backButton.get())) << tree();
  ASSERT_TRUE(LivePlatformQueue::drain(kGuard));
  driver.advance(2.0);
  driver.finishAnimations();
  EXPECT_EQ(below, nav->viewControllers()) << "one leave\n" << tree();
  EXPECT_TRUE(nav->topViewController() && nav->topViewController()->view()->window()) << tree();
  EXPECT_TRUE(cms_->waitFor([&] { return cms_->sessionsUp() == 0; }, kGuard)) << "the view's session ends with it";
  EXPECT_EQ(logouts + 1, cms_->linesOf("cuLogout").size()) << "its logout, once";
  EXPECT_EQ("", openStreams()) << "its stream ends with it";
}

}  // namespace
}  // namespace app::liveview
