// A double click on the desktop, through its input router: the cashier's
// "确认支付" opens the pay-password step at once (the gateway answers between
// the two clicks), and the step's keyboard comes up where the button was. The
// second click is no key press: no digit lands in the pay password.
#include <gtest/gtest.h>

#include "kit/render/InputRouter.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Window.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

class DesktopDoubleTapTest : public testing::PayTest {};

TEST_F(DesktopDoubleTapTest, TheSecondClickOfADoubleClickIsNotTakenByThePasswordKeyboard) {
  ASSERT_TRUE(initialise());
  auto* cashier = startPayment("30");
  ASSERT_TRUE(cashier) << tree();
  kit::render::InputRouter router(window.get());
  const kit::ui::Point at = cashier->sureButton->convertPointTo(cashier->sureButton->bounds().center(), nullptr);

  router.pointerDown(at);
  router.pointerUp(at);
  auto* step = waitTop<PayViewController>();
  ASSERT_TRUE(step) << tree();
  ASSERT_TRUE(step->passwordTextView->textField()->isFirstResponder());
  ASSERT_TRUE(kit::ui::Keyboard::isVisible());
  ASSERT_TRUE(kit::ui::Keyboard::frame().contains(at)) << "the keyboard lies where the button was";

  router.pointerDown(at);  // the second click of the double click, on the clock's same instant
  router.pointerUp(at);
  settle();
  EXPECT_EQ(step->passwordTextView->textField()->text(), "") << "no digit typed by the second click";
  EXPECT_EQ(step->passwordText, "");
  EXPECT_EQ(navi->topViewController(), step);

  // A later click on the keyboard types its key, as the desktop's keyboard does.
  driver.advance(1);
  router.pointerDown(at);
  router.pointerUp(at);
  EXPECT_EQ(step->passwordTextView->textField()->text().size(), 1u) << "a key press types";
}

}  // namespace
}  // namespace wallet
