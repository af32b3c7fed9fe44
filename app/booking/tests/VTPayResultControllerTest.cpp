// The pay-result page: an arrangement saved from it is offered again on the
// next "布置课室"; the failure state's hotline line.
#include "app/booking/VTPayResultController.h"

#include <gtest/gtest.h>

#include "app/booking/VTLayoutRoomViewController.h"
#include "app/booking/tests/BookingTestSupport.h"
#include "app/discovery/NeighbourScreens.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"

namespace app::bookingtesting {
namespace {

using namespace kit::ui;

class PayResultTest : public BookingScreenTest {
 protected:
  PayResultTest() {
    logIn("88");
    setNow(2026, 3, 9, 10, 0);
    show(std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({})));
  }

  // The fields are filled in before the push, so they are in place when the page is first shown.
  // The caller picks the state with "success" or "failed"; everything else stays the same between
  // tests.
  std::shared_ptr<VTPayResultController> showResult(const std::string& payResult) {
    auto page = std::make_shared<VTPayResultController>();
    page->payResult = payResult;
    page->comesFrom = "OrderConfirmation";
    VTOrder_Model booking;
    booking.order2Id = "9001";
    booking.end_date = "2099-01-01";
    // One booking is enough: its id "9001" is what the reopened arrangement is later expected to
    // carry as order2_id.
    page->dateArray = {booking};
    page->order1Id = "5001";
    nav->pushViewController(page, false);
    driver.finishAnimations();
    return page;
  }
  // Pending transitions are finished first, otherwise the top controller could still be the
  // previous one. The result is null when the top screen is of another type, so callers assert on
  // it.
  template <class Screen>
  std::shared_ptr<Screen> top() {
    driver.finishAnimations();
    return std::dynamic_pointer_cast<Screen>(nav->topViewController()->sharedAs<ViewController>());
  }
  // Returns null if the tap led elsewhere. Otherwise it waits until classDataArr has been filled,
  // so a test does not edit the screen before its data is there.
  std::shared_ptr<VTLayoutRoomViewController> openArrangement() {
    EXPECT_TRUE(driver.tapText("布置课室")) << tree();
    auto arrangement = top<VTLayoutRoomViewController>();
    if (arrangement) waitFor([&] { return !arrangement->classDataArr.empty(); });
    return arrangement;
  }
};

TEST_F(PayResultTest, ASavedArrangementIsOfferedAgainFromThePage) {
  installBookingScreens();
  auto page = showResult("success");
  auto arrangement = openArrangement();
  ASSERT_TRUE(arrangement) << tree();
  // Nothing has been saved yet, so the first opening starts blank.
  EXPECT_EQ(arrangement->use_id, "");
  EXPECT_EQ(arrangement->deviceFree.size(), 0u);
  EXPECT_EQ(arrangement->delegate.get(), static_cast<VTLayoutRoomViewControllerDelegate*>(page.get()));

  // The choice is written straight into the fields instead of being picked on screen;
  // saveContentClick then takes the same values a user's choice would leave there.
  arrangement->use_id = "21";
  arrangement->use_desc = "芭蕾";
  arrangement->student_type = "2";
  arrangement->student_desc = "少儿";
  arrangement->saveContentClick();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !page->layOutBackArr.empty(); }, kWaitLimit));
  EXPECT_EQ(page->layOutBackArr, (std::vector<std::string>{"21", "2", "芭蕾", "少儿"}));
  // Moves time on so that the arrangement screen has left and the result page is on top again
  // before the second opening.
  driver.advance(1.5);
  ASSERT_EQ(top<VTPayResultController>(), page);

  auto again = openArrangement();
  ASSERT_TRUE(again) << tree();
  EXPECT_EQ(again->order2_id, "9001");
  EXPECT_EQ(again->use_id, "21");
  EXPECT_EQ(again->student_type, "2");
  EXPECT_EQ(again->use_desc, "芭蕾");
  EXPECT_EQ(again->student_desc, "少儿");
  EXPECT_EQ(again->deviceFree.size(), 4u);  // the saved list: counts start from the booking's own
}

TEST_F(PayResultTest, ASecondSaveReplacesTheFirst) {
  auto page = showResult("success");
  // The arguments come as student type, student text, use id, use text and a number, while
  // layOutBackArr keeps them as use id, student type, use text, student text. The second call
  // therefore gives {"21", "2", "芭蕾", "少儿"}, with nothing appended to the first save and the last
  // number left out.
  page->setNewValue("1", "成人", "20", "舞蹈", 1);
  page->setNewValue("2", "少儿", "21", "芭蕾", 7);
  EXPECT_EQ(page->layOutBackArr, (std::vector<std::string>{"21", "2", "芭蕾", "少儿"}));
}

TEST_F(PayResultTest, TheHotlineIsShownInDigitGroupsAndDialledAsDigits) {
  // Separators in the setting are ignored and the digits regrouped 3-3-4, so "4001234567" is shown
  // as "400 123 4567". An empty setting leaves the label without a number.
  struct Case {
    const char* setting;
    const char* shown;
  } cases[] = {{"400-000-0000", "客服电话：400 000 0000"}, {"4001234567", "客服电话：400 123 4567"}, {"", "客服电话："}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    kit::Value s = kit::Value::object({{"app", kit::Value::object({{"hotline", c.setting}})}});
    // The setting is loaded before the page is created, since the label is checked as soon as the
    // page is up.
    kit::Settings::shared().loadText(s.toJson());
    auto page = showResult("failed");
    EXPECT_TRUE(driver.findByText(c.shown)) << tree();
    // Attempted URLs add up over the loop, so each case compares with the count taken just before
    // its own tap.
    const size_t before = Application::shared().attemptedURLs().size();
    page->telephoneButtonClick();
    const auto& attempted = Application::shared().attemptedURLs();
    if (*c.setting) {
      ASSERT_EQ(attempted.size(), before + 1);
      EXPECT_EQ(attempted.back().substr(0, 9), "tel://400");
      EXPECT_EQ(attempted.back().size(), std::string("tel://").size() + 10);
    } else {
      EXPECT_EQ(attempted.size(), before);  // not configured: nothing to dial
    }
    // The page is removed so that the next case's text search cannot find this one's label.
    nav->popViewControllerAnimated(false);
    driver.finishAnimations();
  }
}

}  // namespace
}  // namespace app::bookingtesting
