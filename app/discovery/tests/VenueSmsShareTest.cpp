// Sharing the venue by SMS as the user does it: the share button, the panel's
// SMS choice, the venue's share text for SMS from the server, the composer
// with its bar tinted red, and the result once the user has sent it.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTClassRoomViewController.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "app/foundation/VTShareView.h"
#include "kit/device/MessageComposer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::hometesting {
namespace {

using namespace kit::ui;
using kit::device::ComposeService;
using kit::device::MessageComposeViewController;

class VenueSmsShareTest : public HomeScreenTest {
 protected:
  VenueSmsShareTest() {
    ComposeService::shared().reset();
    ComposeService::shared().canSendText = true;
  }
  ~VenueSmsShareTest() override { ComposeService::shared().reset(); }

  // The venue's screen, pushed over a root screen.
  std::shared_ptr<VTClassRoomViewController> pushVenue() {
    show(std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({})));
    auto venue = std::make_shared<VTClassRoomViewController>();
    venue->SchoolId = "12";
    venue->ComeFromStr = "MainView";
    venue->schoolDetail = std::make_shared<VTSchoolDetail>();
    venue->schoolDetail->sid = "12";
    venue->schoolDetail->name = "近店";
    nav->pushViewController(venue, false);
    driver.finishAnimations();
    return venue;
  }
};

TEST_F(VenueSmsShareTest, TheComposerOpensWithARedBarAndSendingIsReportedAsShared) {
  auto venue = pushVenue();
  ASSERT_TRUE(api.reply("/api_v6/common_api.php", "getShare",
                        R"({"code":"1","msg":"","data":{"title":"近店","content":"来近店练琴 http://v.test/s/12","url":"http://v.test/s/12","picurl":""}})"));

  ASSERT_TRUE(driver.tap(venue->rightCustomButton)) << tree();
  driver.finishAnimations();
  auto panel = driver.find<VTShareView>(venue->view().get());
  ASSERT_TRUE(panel) << tree();
  ASSERT_TRUE(driver.tap(driver.findByTag(VTShareView::kSms, panel.get()))) << tree();
  waitFor([&] { return venue->presentedViewController() != nullptr; });
  auto* composer = dynamic_cast<MessageComposeViewController*>(venue->presentedViewController());
  ASSERT_TRUE(composer) << tree();
  const auto asked = api.requests("/api_v6/common_api.php", "getShare").at(0)["query"];
  EXPECT_EQ(asked["type"].textOr(""), "1");
  EXPECT_EQ(asked["way"].textOr(""), "1");
  EXPECT_EQ(asked["sid"].textOr(""), "12");
  EXPECT_EQ(composer->navigationBarTintColor(), Color::redColor());
  EXPECT_EQ(composer->cancelButton->currentTitleColor(), Color::redColor());
  EXPECT_NE(driver.findByText("来近店练琴 http://v.test/s/12"), nullptr) << tree();

  ASSERT_TRUE(driver.tapText(MessageComposeViewController::kSendTitle)) << tree();
  auto hud = ProgressOverlay::overlayFor(venue->view().get());
  ASSERT_TRUE(hud) << tree();
  EXPECT_EQ(hud->labelText, "分享成功");
  driver.finishAnimations();
  EXPECT_EQ(venue->presentedViewController(), nullptr);
  EXPECT_EQ(driver.find<VTShareView>(venue->view().get()), nullptr) << "the panel closed";
  ASSERT_EQ(ComposeService::shared().outbox.size(), 1u);
  EXPECT_EQ(ComposeService::shared().outbox[0].body, "来近店练琴 http://v.test/s/12");
}

// A double click on the SMS choice asks for the share text once, whatever
// the answer's speed: both clicks come before a late answer, or a refusal
// (or a failure at once) lands between them.
TEST_F(VenueSmsShareTest, ADoubleClickOnTheSmsChoiceAsksForTheShareTextOnce) {
  struct Row {
    const char* name;
    int status;          // the stand-in's answer to the share text's request
    bool answerBetween;  // it lands between the clicks (else after both)
  };
  const Row rows[] = {
      {"a late answer, both clicks before it", 200, false},
      {"a refusal landing between the clicks", 500, true},
      {"an answer landing between the clicks", 200, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto venue = pushVenue();
    const auto asked = [&] { return api.requests("/api_v6/common_api.php", "getShare").size(); };
    const size_t before = asked();
    ASSERT_TRUE(api.rule("/api_v6/common_api.php", "getShare",
                         kit::Value::object({{"mode", "status"},
                                             {"status", row.status},
                                             {"delay_ms", row.answerBetween ? 0 : 1500},
                                             {"times", 2},
                                             {"body", R"({"code":"1","msg":"","data":{"content":"来近店练琴"}})"}})));
    ASSERT_TRUE(driver.tap(venue->rightCustomButton)) << tree();
    driver.finishAnimations();
    auto panel = driver.find<VTShareView>(venue->view().get());
    ASSERT_TRUE(panel) << tree();
    auto sms = driver.findByTag(VTShareView::kSms, panel.get());
    ASSERT_TRUE(sms) << tree();
    const auto settled = [&] {
      auto busy = ProgressOverlay::overlayFor(venue->view().get());
      return !busy || busy->mode == ProgressOverlayMode::Text;
    };
    if (row.answerBetween) {
      const Point at = sms->convertPointTo(sms->bounds().center(), nullptr);
      Window* window = sms->window();
      ASSERT_TRUE(driver.tap(sms)) << tree();
      waitFor([&] { return asked() == before + 1 && settled(); });
      // The second click of the double click, on the choice if it is still
      // there (an alert or the composer may cover it by now).
      window->sendTap(at, 2);
    } else {
      ASSERT_TRUE(driver.doubleTap(sms.get())) << tree();
    }
    driver.finishAnimations();
    waitFor(settled);
    EXPECT_EQ(asked(), before + 1);
    if (venue->presentedViewController()) venue->dismissViewControllerAnimated(false);
    driver.finishAnimations();
    ASSERT_TRUE(api.control(kit::Value::object({{"rules", kit::Value::array()}})));
  }
}

}  // namespace
}  // namespace app::hometesting
