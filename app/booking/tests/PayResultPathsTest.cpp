// Where the pay-result page leads, as the user taps it inside the root tab bar:
// "重新预订" does what "返回首页" does, a result that is neither success nor
// failure shows only the bar, and "布置课室" after paying an order from the
// order screens opens its one booking's arrangement (or refuses it on its last
// day) and the whole order's list when it holds two or more.
#include <gtest/gtest.h>

#include "app/booking/VTLayoutListViewController.h"
#include "app/booking/VTLayoutRoomViewController.h"
#include "app/booking/VTPayResultController.h"
#include "app/booking/tests/BookingTestSupport.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/MainViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"

namespace app::bookingtesting {
namespace {

using namespace kit::ui;

// Taps the result page's buttons inside a real MainViewController, then checks which tab is
// selected and what stands on the course tab's stack. showOnCourseTab builds the same starting
// stack for each case: the tab's root, an order screen, the result page. The cases of a test share
// one main controller, so each has to end with the course tab back at its root, either through the
// button under test or by an explicit pop. The two constants are positions in the main
// controller's list of tabs.
constexpr size_t kHomeTab = 0, kCourseTab = 1;

class PayResultPathsTest : public BookingScreenTest {
 protected:
  PayResultPathsTest() {
    logIn("88");
    // Fixes today as 9 March 2026, the day against which the bookings' end dates further down
    // count as today or tomorrow.
    setNow(2026, 3, 9, 10, 0);
    installBookingScreens();
    main = std::make_shared<MainViewController>();
    window->setRootViewController(main);
    driver.finishAnimations();
  }

  // The page pushed on the course tab's stack over the screen that paid.
  std::shared_ptr<VTPayResultController> showOnCourseTab(const std::string& payResult,
                                                         const std::string& comesFrom = "OrderDetail",
                                                         kit::Value bookings = kit::Value::array()) {
    // The course tab has to be selected again each time, since a case that went back to home
    // leaves the home tab in front.
    main->selectedTabByIndex(kCourseTab);
    auto page = std::make_shared<VTPayResultController>();
    page->payResult = payResult;
    page->comesFrom = comesFrom;
    page->order1Id = "7001";
    page->typeDesc = "钢琴房";
    page->roomCount = 2;
    page->order2DataArray = std::move(bookings);
    // With this screen in between, the stack is three deep. A return to the root leaves one
    // controller, while a plain step back would leave two, so the size check can tell them apart.
    courseStack()->pushViewController(
        NeighbourScreens::make("VTPersonPayOrderViewController", kit::Value::object({{"oid", "7001"}})), false);
    courseStack()->pushViewController(page, false);
    driver.finishAnimations();
    return page;
  }
  NavigationController* courseStack() {
    return dynamic_cast<NavigationController*>(main->viewControllers().at(kCourseTab).get());
  }
  // Finishes running animations first, so a push or pop just started has settled. The result is
  // null when the top screen is of another type, which the callers assert on.
  template <class Screen>
  std::shared_ptr<Screen> topOfCourseTab() {
    driver.finishAnimations();
    return std::dynamic_pointer_cast<Screen>(courseStack()->topViewController()->sharedAs<ViewController>());
  }
  // Only the id and the end date are filled in; the page's choice between arrangement, alert and
  // list is tested on these alone.
  static kit::Value booking(const std::string& id, const std::string& endDate) {
    return kit::Value::object({{"id", id}, {"end_date", endDate}});
  }

  std::shared_ptr<MainViewController> main;
};

TEST_F(PayResultPathsTest, BookAgainDoesWhatBackToHomeDoes) {
  const struct {
    const char* payResult;
    const char* button;
  } cases[] = {{"failed", "重新预订"}, {"success", "返回首页"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    showOnCourseTab(c.payResult);
    EXPECT_TRUE(main->tabbarView->hidden) << "a pushed page hides the tab bar";
    ASSERT_TRUE(driver.tapText(c.button)) << tree();
    driver.finishAnimations();
    EXPECT_EQ(main->selectedIndex(), kHomeTab);
    EXPECT_EQ(courseStack()->viewControllers().size(), 1u) << "the paying tab back at its root";
    EXPECT_FALSE(main->tabbarView->hidden);
  }
}

TEST_F(PayResultPathsTest, AResultThatIsNeitherSuccessNorFailureShowsOnlyTheBar) {
  auto page = showOnCourseTab("pending");
  // Finding the title first proves that the page is on screen, so the missing texts below are not
  // missing merely because nothing was shown. The page was also given "钢琴房" and 2 rooms, so those
  // stay away because of the result, not for want of data.
  EXPECT_NE(driver.findByText("支付结果"), nullptr) << tree();
  for (const char* text : {"支付成功！", "支付失败！", "发布课程", "布置课室", "返回首页", "重新预订", "查看订单", "钢琴房",
                           "等共 2 间"})
    EXPECT_EQ(driver.findByText(text), nullptr) << text << "\n" << tree();
  // Below the bar the page is empty.
  for (const auto& v : page->view()->subviews()) EXPECT_EQ(v.get(), page->naviView.get()) << tree();
}

TEST_F(PayResultPathsTest, ArrangingAfterAnOrderScreensPaymentGoesByItsNumberOfBookings) {
  struct Case {
    const char* name;
    kit::Value bookings;
    std::string opens;  // "arrangement", "list", "alert" or "" (nothing)
  } cases[] = {
      {"one booking ending tomorrow", kit::Value::array({booking("9001", "2026-03-10")}), "arrangement"},
      {"one booking ending today", kit::Value::array({booking("9001", "2026-03-09")}), "alert"},
      {"two bookings, one ending today", kit::Value::array({booking("9001", "2026-03-09"), booking("9002", "2026-03-10")}),
       "list"},
      {"no bookings", kit::Value::array(), ""},
  };
  // With today at 2026-03-09, a single booking ending on the 10th opens its arrangement and one
  // ending on the 9th raises the alert. Two bookings open the list even though one of them ends
  // today, as the date check applies only to a lone booking.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = showOnCourseTab("success", "OrderDetail", c.bookings);
    ASSERT_TRUE(driver.tapText("布置课室")) << tree();
    driver.finishAnimations();
    if (c.opens == "arrangement") {
      auto arrangement = topOfCourseTab<VTLayoutRoomViewController>();
      ASSERT_TRUE(arrangement) << tree();
      EXPECT_EQ(arrangement->order2_id, "9001");
      // Lets the pushed screen's load finish before the stack is popped for the next case.
      waitFor([&] { return !arrangement->classDataArr.empty(); });
    } else if (c.opens == "list") {
      auto list = topOfCourseTab<VTLayoutListViewController>();
      ASSERT_TRUE(list) << tree();
      EXPECT_EQ(list->oid, "7001");
      waitFor([&] { return list->allDataArr.size() == 2; });
      // These dates come from the server's reply to the list screen: neither booking handed to the
      // page ends on the 11th.
      EXPECT_NE(driver.findByText("2026/03/10 - 2026/03/11"), nullptr) << tree();
    } else {
      // The alert case and the case without bookings both stay on the very same page; an empty
      // alert message tells the second from the first.
      EXPECT_EQ(topOfCourseTab<VTPayResultController>(), page);
      EXPECT_EQ(driver.alertMessage(), c.opens == "alert" ? "需至少提前一天修改或设置课室布置" : "");
      // The alert is closed here so that it does not stand over the next case's page.
      if (c.opens == "alert") ASSERT_TRUE(driver.tapAlertButton("确定"));
    }
    courseStack()->popToRootViewControllerAnimated(false);
  }
}

}  // namespace
}  // namespace app::bookingtesting
