// The payment, recharge and withdrawal screens as drawn, with the stand-in's
// demo member: each is drawn once its data arrived, must show content under
// its bar, and is left as a screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include "kit/ui/NavigationController.h"
#include "wallet/account/tests/ScreenshotSupport.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;
using testing::kMinimumInk;

// Walks through the wallet's screens on one navigation stack per test, mostly by typing and
// tapping as a member would, and shoots them on the way. Each shot's ink is held against a
// multiple or fraction of kMinimumInk, according to how much the screen should show. Steps depend
// on their order, since later screens are reached from what earlier ones left on the stack.
class PayScreenshotTest : public testing::PayTest {
 protected:
  int shoot(const std::string& name) {
    driver.advance(2);  // toasts go
    // Comes after the clock has moved, so that animations started by that advance are finished too
    // before the window is drawn.
    driver.finishAnimations();
    return testing::shootWindow(*window, name);
  }
  void back() {
    navi->popViewControllerAnimated(false);
    driver.finishAnimations();
  }
  testing::RenderStage render;
};

TEST_F(PayScreenshotTest, PaymentScreens) {
  ASSERT_TRUE(initialise());
  auto* cashier = startPayment("128.5");
  ASSERT_TRUE(cashier) << tree();
  EXPECT_GT(shoot("cashier-pay"), kMinimumInk * 5);

  driver.tap(cashier->sureButton);
  auto* step = waitTop<PayViewController>();
  ASSERT_TRUE(step) << tree();
  // Three of the six digits, so that the box is drawn partly filled.
  typeBox(*step->passwordTextView, "147");
  EXPECT_GT(shoot("pay-password-step"), kMinimumInk);
  back();

  // The cashier requests its order again when it is returned to, so its rows are waited for and
  // looked up anew.
  auto* again = waitCashier();
  ASSERT_TRUE(again);
  driver.tap(again->rowButtons.at(3));
  driver.tap(again->sureButton);
  auto* card = waitTop<BankCardPayViewController>();
  ASSERT_TRUE(card) << tree();
  EXPECT_GT(shoot("card-pay"), kMinimumInk);
  // The sixth digit alone carries this step on to the SMS code; no button is tapped.
  typeBox(*card->passwordTextView, DemoMember::kPayPassword);
  auto* sms = waitTop<BankCardCodePayViewController>();
  ASSERT_TRUE(sms) << tree();
  driver.type(sms->codeTextField.get(), "12");
  EXPECT_GT(shoot("sms-step"), kMinimumInk);

  // Both result pages are filled by hand and pushed over the SMS step, so no payment has to fail
  // or succeed for them.
  auto fail = std::make_shared<FailResultViewController>();
  fail->comFrom = "RechargeFail";
  fail->failMsg = "银行卡余额不足";
  fail->failCode = "channel1005";
  WalletScreens::push(fail);
  EXPECT_GT(shoot("failure"), kMinimumInk);
  auto done = std::make_shared<PayResultViewController>();
  done->payResultMode = "PayWithRecharge";
  done->amount = "100";
  WalletScreens::push(done);
  EXPECT_GT(shoot("success-recharge"), kMinimumInk * 3);
}

TEST_F(PayScreenshotTest, RechargeAndWithdrawalScreens) {
  ASSERT_TRUE(initialise());
  // startPayment hands navi and host to the SDK; here the screens are opened directly, so both are
  // set first.
  state().naviController = navi;
  state().comeFromVC = host;
  WalletScreens::open(WalletScreen::Recharge);
  auto* recharge = waitTop<RechargeViewController>();
  ASSERT_TRUE(recharge) << tree();
  driver.type(recharge->priceTextField.get(), "200");
  EXPECT_GT(shoot("recharge"), kMinimumInk / 2);
  driver.tap(recharge->nextButton);
  ASSERT_TRUE(waitCashier()) << tree();
  EXPECT_GT(shoot("cashier-recharge"), kMinimumInk * 5);
  navi->popToRootViewControllerAnimated(false);
  driver.finishAnimations();

  WalletScreens::open(WalletScreen::WithDraw, {.amountBalance = kit::Value(1234567.89)});
  auto* withdraw = waitTop<WithDrawViewController>();
  ASSERT_TRUE(withdraw) << tree();
  // The screen can be on top before its button exists, and the button is tapped further down.
  ASSERT_TRUE(waitFor([&] { return withdraw->nextButton != nullptr; }));
  driver.type(withdraw->priceTextField.get(), "500");
  EXPECT_GT(shoot("withdrawal"), kMinimumInk * 2);
  driver.tap(withdraw->topViewButton);
  auto* choose = waitTop<ChooseBankCardViewController>();
  ASSERT_TRUE(choose) << tree();
  ASSERT_TRUE(waitFor([&] { return !choose->queryCardsArray.empty(); }));
  EXPECT_GT(shoot("card-choice"), kMinimumInk);
  back();
  driver.tap(withdraw->nextButton);
  auto* confirm = waitTop<BalanceWithDrawViewController>();
  ASSERT_TRUE(confirm) << tree();
  typeBox(*confirm->passwordTextView, "1472");
  EXPECT_GT(shoot("withdrawal-confirmation"), kMinimumInk);
  // Completes the password begun above: "1472" and "58" make "147258", which the withdrawal needs
  // to reach its success page.
  typeBox(*confirm->passwordTextView, "58");
  driver.tap(confirm->sureButton);
  ASSERT_TRUE(waitTop<PayResultViewController>()) << tree();
  EXPECT_GT(shoot("success-withdrawal"), kMinimumInk * 3);
}

TEST_F(PayScreenshotTest, TheDepositPageIsDrawnThoughNothingOpensIt) {
  // Pushed without initialise, so the page has to draw with no member set up.
  navi->pushViewController(std::make_shared<DonateDepositViewController>(), false);
  EXPECT_GT(shoot("deposit"), kMinimumInk * 2);
}

}  // namespace
}  // namespace wallet
