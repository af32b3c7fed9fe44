// Leaving the booking road's screens by the desktop's Escape, in the launched
// application against the demo world and the wallet gateway's stand-in: the
// key is a tap on the back the screen shows, so each screen's own back runs,
// judged by the API stand-in's journal and by what is on screen. The order
// confirmation asks "确定放弃该订单吗？" and cancels the cart only when the
// user says so (nothing while its question or its submission's overlay is
// up, and a double press asks once; once the cart is gone, nothing more);
// the pay-result page goes to the stack's
// root; the contact picker sends the confirmation its edited contact, which
// the order then carries.
#include "app/booking/VTContacterListViewController.h"
#include "app/booking/VTReserveViewController.h"
#include "app/orders/VTNewOrEditContacterViewController.h"
#include "kit/net/HttpSession.h"
#include "kit/render/InputRouter.h"
#include "tests/e2e/pay/PayWalkStage.h"

namespace e2e {
namespace {

const std::string kSchedule = "/api_v6/schedule_api.php", kOrder = "/api_v6/order_api.php",
                  kPay = "/api_v6/pay_api.php";

class LeavingTest : public PayWalkStage {
 protected:
  // Escape pressed as the desktop's window host passes it on.
  void escape(int times = 1) {
    kit::render::InputRouter router(delegate->window.get());
    for (int i = 0; i < times; ++i) router.escape();
    driver.runPending();
  }
  size_t alertsUp() const { return kit::ui::AlertView::visibleAlerts().size(); }
  // Escape pressed while the payment's request of the action is held at the
  // API stand-in, then the request let go (the rows above).
  void escapeWhileHeld(const std::string& path, const std::string& action) {
    ASSERT_NO_FATAL_FAILURE(launchWithWallet());
    ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
    ASSERT_TRUE(api->control(kit::Value::object(
        {{"rules", kit::Value::array({kit::Value::object(
                       {{"path", path}, {"action", action}, {"hold", true}, {"times", 1}})})}})));
    ASSERT_TRUE(driver.tapText("立即支付")) << tree();
    ASSERT_TRUE(waitFor([&] { return !api->requests(path, action).empty(); }, "the held request"));
    escape();
    driver.finishAnimations();
    escape(2);
    driver.finishAnimations();
    EXPECT_EQ(topOf<app::VTOrderConfirmationViewController>(0), confirmation)
        << "left while " << action << " was under way\n" << tree();
    EXPECT_EQ(alertsUp(), 0u) << "asked to give up the order while it is being paid\n" << tree();
    ASSERT_TRUE(api->control(kit::Value::object({{"release", true}})));
    ASSERT_TRUE(waitFor(
        [&] {
          auto* cashier = top<wallet::ChoosePayModeViewController>();
          return cashier && cashier->sureButton;
        },
        "the cashier"));
    const auto& screens = stack(0)->viewControllers();
    ASSERT_GE(screens.size(), 2u);
    EXPECT_EQ(screens[screens.size() - 2], confirmation) << "the cashier opened over another screen";
    EXPECT_EQ(alertsUp(), 0u);
    EXPECT_EQ(api->requests(kOrder, "commit_cart").size(), 1u);
    EXPECT_TRUE(api->requests(kSchedule, "cart_cancel").empty());
  }
};

TEST_F(LeavingTest, EscapeOnTheOrderConfirmationAsksAndTheCartGoesOnlyWhenTheUserSaysSo) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  const std::string oid = confirmation->order2Id, sid = confirmation->orderDataArray.front().sid;

  escape();
  driver.finishAnimations();
  ASSERT_EQ(topOf<app::VTOrderConfirmationViewController>(0), confirmation) << "left without asking\n" << tree();
  EXPECT_EQ(driver.alertMessage(), "确定放弃该订单吗？") << tree();
  escape();
  driver.finishAnimations();
  EXPECT_EQ(alertsUp(), 1u) << "Escape reached the screen under its question";
  EXPECT_EQ(topOf<app::VTOrderConfirmationViewController>(0), confirmation);
  ASSERT_TRUE(driver.tapAlertButton("我再想想"));
  driver.finishAnimations();
  EXPECT_EQ(topOf<app::VTOrderConfirmationViewController>(0), confirmation);

  // A double press asks once; "去意已决" cancels the cart, once, and the
  // screen closes a second after the world said so.
  escape(2);
  driver.finishAnimations();
  EXPECT_EQ(alertsUp(), 1u);
  EXPECT_TRUE(api->requests(kSchedule, "cart_cancel").empty()) << "the cart went before the question was answered";
  ASSERT_TRUE(driver.tapAlertButton("去意已决"));
  ASSERT_TRUE(waitFor([&] { return !api->requests(kSchedule, "cart_cancel").empty(); }, "cart_cancel sent"));
  ASSERT_TRUE(waitFor([] { return kit::net::HttpSession::outstanding() == 0; }, "the world's answer"));
  driver.runPending();
  // The cart is gone and the screen about to close: its back asks nothing
  // more, and 立即支付 commits nothing.
  escape();
  EXPECT_EQ(alertsUp(), 0u) << "asked again to give up an order already given up";
  driver.tapText("立即支付");
  driver.runPending();
  EXPECT_TRUE(api->requests(kOrder, "commit_cart").empty()) << "the cancelled cart was committed";
  clock.advance(std::chrono::milliseconds(1100));
  driver.finishAnimations();
  EXPECT_NE(topOf<app::VTReserveViewController>(0), nullptr) << "back on the form\n" << tree();
  const auto cancels = api->requests(kSchedule, "cart_cancel");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0]["form"]["oid"].textOr(""), oid);
  EXPECT_EQ(cancels[0]["form"]["sid"].textOr(""), sid);
}

// While "立即支付" waits for the peer (commit_cart, then the wallet's order
// body, create_order), its overlay covers the screen and its back: Escape,
// once and twice, leaves nothing and asks nothing, and the cashier opens over
// the confirmation with no question over it once the answer comes; the cart
// is committed once and not cancelled.
TEST_F(LeavingTest, EscapeWhileTheCartIsCommittedLeavesNothing) {
  ASSERT_NO_FATAL_FAILURE(escapeWhileHeld(kOrder, "commit_cart"));
}
TEST_F(LeavingTest, EscapeWhileTheWalletsOrderIsMadeLeavesNothing) {
  ASSERT_NO_FATAL_FAILURE(escapeWhileHeld(kPay, "create_order"));
}

// The paid booking's result page: Escape is its back, which goes to the
// stack's root (the confirmation of the paid order is not shown again),
// also pressed twice.
TEST_F(LeavingTest, EscapeOnThePayResultGoesToTheRootNotToThePaidConfirmation) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  ASSERT_TRUE(payWithTheBalance()) << tree();
  driver.finishAnimations();
  escape(2);
  driver.finishAnimations();
  EXPECT_EQ(stack(0)->viewControllers().size(), 1u) << "not back at the root\n" << tree();
  EXPECT_EQ(tabs()->selectedIndex(), 0u);
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "paid");
}

// The contact picker left by Escape sends the confirmation the chosen
// contact as it now stands: edited on the picker's editor, the order goes
// with the new name and number.
TEST_F(LeavingTest, EscapeOnTheContactPickerHandsBackTheEditedContact) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  const std::string chosen = confirmation->DataDic["contactId"];
  ASSERT_FALSE(chosen.empty()) << "the world's default contact";
  ASSERT_TRUE(driver.tapRow(confirmation->orderConfirmationTableView.get(), kit::ui::IndexPath::indexPathForRow(0, 1)));
  driver.finishAnimations();
  auto picker = topOf<app::VTContacterListViewController>(0);
  ASSERT_NE(picker, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return !picker->rows.empty(); }, "the contacts"));
  size_t row = 0;
  while (row < picker->contactList.size() && picker->contactList[row].contactId != chosen) ++row;
  ASSERT_LT(row, picker->contactList.size());
  ASSERT_TRUE(driver.tap(driver.findByTag(static_cast<int>(row) + 100, picker->rows[row].get()))) << tree();
  driver.finishAnimations();
  auto editor = topOf<app::VTNewOrEditContacterViewController>(0);
  ASSERT_NE(editor, nullptr) << tree();
  driver.clearText(editor->nameTextField.get());
  ASSERT_TRUE(driver.type(editor->nameTextField.get(), "王晓明"));
  driver.clearText(editor->mobileTextField.get());
  ASSERT_TRUE(driver.type(editor->mobileTextField.get(), "13900000001"));
  ASSERT_TRUE(driver.tap(editor->rightCustomButton)) << tree();
  ASSERT_TRUE(waitFor([&] { return topOf<app::VTContacterListViewController>(0) == picker; }, "the picker again"));
  ASSERT_TRUE(waitFor(
      [&] {
        for (const auto& c : picker->contactList)
          if (c.contactId == chosen && c.name == "王晓明") return true;
        return false;
      },
      "the edited contact listed"));
  driver.finishAnimations();

  escape();
  driver.finishAnimations();
  ASSERT_EQ(topOf<app::VTOrderConfirmationViewController>(0), confirmation) << tree();
  EXPECT_EQ(confirmation->DataDic["name"], "王晓明") << "the confirmation kept the contact as it was";
  EXPECT_EQ(confirmation->DataDic["mobile"], "13900000001");
  EXPECT_EQ(confirmation->DataDic["contactId"], chosen);
  ASSERT_TRUE(toTheCashier()) << tree();
  const auto commit = api->requests(kOrder, "commit_cart").at(0)["form"];
  EXPECT_EQ(commit["contact_name"].textOr(""), "王晓明");
  EXPECT_EQ(commit["contact_mobile"].textOr(""), "13900000001");
}

}  // namespace
}  // namespace e2e
