// A booking that went stale while the confirmation stood: the server refuses
// the commit, the alert tells why, "重新预订" goes back to the screen that
// booked and "返回首页" to the root, and neither cancels the cart entry.
#include <gtest/gtest.h>

#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/tests/BookingTestSupport.h"
#include "app/discovery/NeighbourScreens.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::bookingtesting {
namespace {

using namespace kit::ui;

const std::string kStaleOrderPath = "/api_v6/order_api.php";

class StaleBookingTest : public BookingScreenTest {
 protected:
  StaleBookingTest() { logIn("88"); }
};

TEST_F(StaleBookingTest, TheAlertSaysWhyAndItsButtonsLeaveWithoutCancelling) {
  struct Case {
    const char* code;
    const char* message;
    const char* button;
    size_t stackLeft;  // root, booking form, confirmation
  } cases[] = {
      {"50027", "页面停留时间过长，当前时间离课室开始时间不足30分钟\n请重新预订", "重新预订", 2},
      {"50025", "页面停留时间过长，课室库存已被占用\n请重新预订", "返回首页", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    show(std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({})));
    auto form = NeighbourScreens::make("VTReserveViewController", kit::Value::object({}));
    nav->pushViewController(form, false);
    auto screen = std::make_shared<VTOrderConfirmationViewController>();
    screen->order2Id = "9001";
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    waitFor([&] { return !screen->orderDataArray.empty() && !ProgressOverlay::overlayFor(nav->view().get()); });

    ASSERT_TRUE(api.reply(kStaleOrderPath, "commit_cart", std::string(R"({"code":")") + c.code + R"(","msg":"x"})"));
    ASSERT_TRUE(driver.tapText("立即支付")) << tree();
    waitFor([&] { return !AlertView::visibleAlerts().empty(); });
    EXPECT_EQ(driver.alertTitle(), "提示");
    EXPECT_EQ(driver.alertMessage(), c.message);
    ASSERT_TRUE(driver.tapAlertButton(c.button));
    driver.finishAnimations();
    EXPECT_EQ(nav->viewControllers().size(), c.stackLeft) << tree();
    if (c.stackLeft == 2) EXPECT_EQ(nav->topViewController(), form.get());
  }
  EXPECT_TRUE(api.requests(kSchedulePath, "cart_cancel").empty());
  EXPECT_TRUE(api.requests("/api_v6/pay_api.php", "create_order").empty());
}

}  // namespace
}  // namespace app::bookingtesting
