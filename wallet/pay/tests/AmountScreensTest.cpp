// The recharge and withdrawal screens against the gateway stand-in: what the
// amount fields take while typing, how "下一步" trims and completes amounts,
// the zero and over-balance refusals in whole cents, the card choice, and the
// withdrawal's confirmation with its notification after the success page.
#include <gtest/gtest.h>

#include <functional>

#include "kit/ui/NavigationController.h"
#include "wallet/account/CheckAccountViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

// Opens each screen in its own way: recharge() sets the shared state by hand and goes straight to
// the screen, while withdrawal() walks in through the SDK's flow. Both hand back the screen on
// top, or null when it did not appear, so a test asserts the pointer before using it.
class AmountScreensTest : public testing::PayTest {
 protected:
  // The navigation controller and the screen to return to are set before open, since no startFlow
  // call does it here.
  RechargeViewController* recharge() {
    EXPECT_TRUE(initialise());
    state().naviController = navi;
    state().comeFromVC = host;
    WalletScreens::open(WalletScreen::Recharge);
    return waitTop<RechargeViewController>();
  }
  // A member with a balance of 1234.56 and one card that takes withdrawals.
  WithDrawViewController* withdrawal() {
    // The balance is given in cents: 123456 is what the screen later shows as 1234.56.
    kit::Value accounts = kit::Value::array({kit::Value::object({{"id", 801}, {"type", 1}, {"cents", 123456}}),
                                             kit::Value::object({{"id", 802}, {"type", 2}, {"cents", 0}})});
    // The order matters: the first card becomes the target, with tail 0123, and the second, with
    // tail 4321, is the one the card choice test switches to.
    kit::Value cards = kit::Value::array(
        {kit::Value::object({{"id", 9101}, {"cardNum", "6222021234567890123"}, {"brandId", 1}, {"mobile", "13800138000"}}),
         kit::Value::object({{"id", 9102}, {"cardNum", "6217001234567894321"}, {"brandId", 2}, {"mobile", "13800138000"}})});
    gateway.addMember("990300", kit::Value::object({{"signatureKey", "key-990300"}, {"cipherKey", "cipher-990300"},
                                                    {"certified", true}, {"certName", "李四"},
                                                    {"certNumber", "440301198511202335"}, {"payPassword", "123123"},
                                                    {"accounts", accounts}, {"cards", cards}}));
    EXPECT_TRUE(initialiseMember("990300"));
    EXPECT_TRUE(startFlow(QvoPaySDK::kWithDraw));
    auto* screen = waitTop<WithDrawViewController>();
    // nextButton exists only after the card answer has built the panels, so its presence tells
    // that the screen is ready. The second that follows outlasts the half-second keyboard delay,
    // so the field does not take focus in the middle of a test.
    if (screen) waitFor([&] { return screen->nextButton != nullptr; });
    driver.advance(1);
    return screen;
  }
  // Clearing first keeps the cases apart, as the typing rule judges new characters together with
  // the text already there.
  void retype(kit::ui::TextField* field, const std::string& text) {
    driver.clearText(field);
    driver.type(field, text);
  }
};

// Characters are judged one by one, so a refused one is dropped and the rest go in: "12,5" loses
// its comma and becomes "125". The tenth digit of "1234567890" exceeds the length, while "12.345"
// loses its last digit for being a third decimal.
TEST_F(AmountScreensTest, TheRechargeFieldTakesNineCharactersOfAnAmount) {
  auto* screen = recharge();
  ASSERT_TRUE(screen) << tree();
  struct Case {
    std::string typed, shown;
  } cases[] = {{"1234567890", "123456789"}, {"12.345", "12.34"}, {"12,5", "125"}, {"999999.999", "999999.99"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    retype(screen->priceTextField.get(), c.typed);
    EXPECT_EQ(screen->priceTextField->text(), c.shown);
  }
  // The last case left "999999.99" in the field, so the button is enabled here; emptying the field
  // must disable it again.
  EXPECT_TRUE(screen->nextButton->enabled());
  driver.clearText(screen->priceTextField.get());
  EXPECT_FALSE(screen->nextButton->enabled());
}

// Field and amount are checked apart, because leading zeros go from both but only the amount is
// completed. "12." keeps its dot in the field and travels as "12.00", "0010" becomes "10" and
// "10.00", and "12.5" is passed on without a second decimal. Zero in any of its three spellings is
// refused, and the field stays as typed.
TEST_F(AmountScreensTest, RechargeAmountsAreTrimmedAndCompleted) {
  auto* screen = recharge();
  ASSERT_TRUE(screen) << tree();
  struct Case {
    std::string typed, field, amount, toast;
  } cases[] = {
      {"12", "12", "12.00", ""},     {"12.", "12.", "12.00", ""},  {"12.5", "12.5", "12.5", ""},
      {"0.5", "0.5", "0.5", ""},     {"05", "5", "5.00", ""},      {"0001", "1", "1.00", ""},
      {"0010", "10", "10.00", ""},   {"0", "0", "", "充值金额不能为零"}, {"000", "000", "", "充值金额不能为零"},
      {"0.00", "0.00", "", "充值金额不能为零"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    retype(screen->priceTextField.get(), c.typed);
    driver.tap(screen->nextButton);
    driver.finishAnimations();
    EXPECT_EQ(screen->priceTextField->text(), c.field);
    auto* cashier = top<ChoosePayModeViewController>();
    if (c.toast.empty()) {
      ASSERT_TRUE(cashier) << tree();
      EXPECT_EQ(cashier->comFrom, "Recharge");
      EXPECT_EQ(cashier->amount, c.amount);
      // Going back to the same recharge screen lets the next case reuse the pointer taken at the
      // start.
      navi->popViewControllerAnimated(false);
      driver.finishAnimations();
    } else {
      EXPECT_FALSE(cashier);
      EXPECT_TRUE(waitToast(screen->view().get(), c.toast));
    }
    driver.advance(2);
  }
}

// Tries both sides of the limit: 1234.57 is 123457 cents, one more than the balance, and is
// refused; the exact balance, filled in by the button, goes through to the confirmation.
TEST_F(AmountScreensTest, AWithdrawalMayTakeTheWholeBalanceAndNoCentMore) {
  auto* screen = withdrawal();
  ASSERT_TRUE(screen) << tree();
  EXPECT_TRUE(driver.findByText("可用余额￥1234.56，")) << tree();
  EXPECT_EQ(screen->bankNameLabel->text(), "工商银行");
  EXPECT_EQ(screen->bankNumLabel->text(), "尾号0123");
  retype(screen->priceTextField.get(), "1234.57");
  driver.tap(screen->nextButton);
  EXPECT_TRUE(waitToast(screen->view().get(), "提现金额超限"));
  // The toast alone would not prove that the tap stopped there, so the absence of the confirmation
  // is checked too.
  EXPECT_FALSE(top<BalanceWithDrawViewController>());
  driver.advance(2);
  driver.tapText("全部提现");
  EXPECT_EQ(screen->priceTextField->text(), "1234.56");
  driver.tap(screen->nextButton);
  auto* confirm = waitTop<BalanceWithDrawViewController>();
  ASSERT_TRUE(confirm) << tree();
  EXPECT_EQ(confirm->amount, "1234.56");
  EXPECT_EQ(confirm->cardId, "9101");
  EXPECT_EQ(confirm->bankNum, "尾号0123");
  EXPECT_TRUE(driver.findByText("您将提现￥1234.56，请输入支付密码")) << tree();
}

TEST_F(AmountScreensTest, TheChosenCardReplacesTheTargetWithoutClearingTheAmount) {
  auto* screen = withdrawal();
  ASSERT_TRUE(screen) << tree();
  retype(screen->priceTextField.get(), "50");
  driver.tap(screen->topViewButton);
  auto* choose = waitTop<ChooseBankCardViewController>();
  ASSERT_TRUE(choose) << tree();
  // The chooser makes its own card query, so the rows can be tapped only after both cards have
  // arrived.
  ASSERT_TRUE(waitFor([&] { return choose->queryCardsArray.size() == 2; }));
  // A tick counts as shown only if the tagged view is an image view holding an image. A missing
  // view makes the cast null and the answer false, so the tags 1000 and 1001 stand for the first
  // and second row.
  auto check = [&](long tag) {
    auto* v = dynamic_cast<kit::ui::ImageView*>(choose->view()->viewWithTag(tag).get());
    return v && v->image != nullptr;
  };
  EXPECT_TRUE(check(1000));
  EXPECT_FALSE(check(1001));
  driver.tapText("建设银行");
  driver.finishAnimations();
  // Comparing pointers shows that the choice returned to the same withdrawal screen, which is why
  // the typed 50 can still be there.
  ASSERT_EQ(top<WithDrawViewController>(), screen);
  EXPECT_EQ(screen->bankNameLabel->text(), "建设银行");
  EXPECT_EQ(screen->bankNumLabel->text(), "尾号4321");
  EXPECT_EQ(screen->priceTextField->text(), "50");
  driver.tap(screen->nextButton);
  auto* confirm = waitTop<BalanceWithDrawViewController>();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->amount, "50.00");
  // The id must change along with the labels: a screen that updated only its texts would still
  // send 9101.
  EXPECT_EQ(confirm->cardId, "9102");
}

// One confirmation screen serves both halves: a wrong password is refused first, then the right
// one is accepted as in progress. The second half therefore also shows that a refusal leaves the
// screen usable.
TEST_F(AmountScreensTest, AWithdrawalInProgressIsASuccessAndARefusalSaysWhy) {
  auto* screen = withdrawal();
  ASSERT_TRUE(screen) << tree();
  retype(screen->priceTextField.get(), "100");
  driver.tap(screen->nextButton);
  auto* confirm = waitTop<BalanceWithDrawViewController>();
  ASSERT_TRUE(confirm) << tree();

  // The member was set up with "123123", so this password is the one thing wrong with the request.
  typeBox(*confirm->passwordTextView, "999999");
  driver.tap(confirm->sureButton);
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  EXPECT_EQ(results[0].name, QvoPaySDK::kQvoWithDrawResultNotification);
  EXPECT_EQ(results[0].userInfo["responseCode"].textOr(""), "pwd02");
  EXPECT_EQ(results[0].userInfo["amount"].textOr(""), "100.00");
  EXPECT_TRUE(waitToast(confirm->view().get(), "支付密码错误，还可输入4次")) << "the gateway's own message";
  // The box must be empty, or the digits of the second attempt would be added to those of the
  // first.
  EXPECT_EQ(confirm->passwordTextView->textField()->text(), "");
  driver.advance(CommonTool::refusalSeconds("支付密码错误，还可输入4次") + 1);  // read, then gone

  // Notes which screen is on top at the moment of posting. Looking afterwards would pass even if
  // the notification had come before the page. The observer is added after the refusal, so that
  // earlier post does not count.
  std::string topWhenPosted;
  auto token = kit::NotificationCenter::defaultCenter().observe(
      QvoPaySDK::kQvoWithDrawResultNotification, [&](const kit::Notification&) {
        topWhenPosted = dynamic_cast<PayResultViewController*>(navi->topViewController()) ? "page" : "other";
      });
  typeBox(*confirm->passwordTextView, "123123");
  driver.tap(confirm->sureButton);
  // The refusal's notification is still in the list, so the accepted one is the second, at index
  // 1.
  ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
  EXPECT_EQ(results[1].userInfo["responseCode"].textOr(""), "111");
  EXPECT_EQ(topWhenPosted, "page") << "the notification follows the success page";
  EXPECT_TRUE(carried(service::kWithdraw, "payPassword", "123123"));
  EXPECT_FALSE(gateway.lastBody(service::kWithdraw).contains("memberId"));
  auto* page = waitTop<PayResultViewController>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->payResultMode, "PayWithDraw");
  EXPECT_TRUE(driver.findByText("工商银行（尾号0123）")) << tree();
  EXPECT_TRUE(driver.findByText("￥100.00")) << tree();
  driver.tapText("完成");
  driver.finishAnimations();
  EXPECT_EQ(navi->topViewController(), host.get());
}

// A recharge or a withdrawal begun on 我的余额 ends there: "完成" on its
// success page goes back to the balance page, which shows what the member
// now has, not to the host screen the wallet was opened from.
TEST_F(AmountScreensTest, DoneAfterARechargeOrAWithdrawalReturnsToTheBalancePage) {
  struct Row {
    const char* name;
    const char* button;                            // on the balance page
    std::function<void()> walk;                    // from the button to the success page
    const char* balance;                           // what the balance page shows after
  };
  // Both balances follow from a start of 1234567.89: adding 88 gives 1234655.89, and taking 100
  // gives 1234467.89. A change to a typed amount must change its row's balance as well.
  const Row rows[] = {
      {"recharge", "充值",
       [&] {
         auto* entry = waitTop<RechargeViewController>();
         ASSERT_TRUE(entry) << tree();
         driver.type(entry->priceTextField.get(), "88");
         driver.tap(entry->nextButton);
         auto* cashier = waitCashier();
         ASSERT_TRUE(cashier) << tree();
         // The text with the card tail picks a bank card row, which leads on through the pay
         // password and then the SMS code.
         driver.tap(rowShowing(*cashier, "（尾号"));
         driver.tap(cashier->sureButton);
         auto* step = waitTop<BankCardPayViewController>();
         ASSERT_TRUE(step) << tree();
         typeBox(*step->passwordTextView, testing::DemoMember::kPayPassword);
         auto* sms = waitTop<BankCardCodePayViewController>();
         ASSERT_TRUE(sms) << tree();
         driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
         driver.tap(sms->sureButton);
       },
       "1234655.89"},
      {"withdrawal", "提现",
       [&] {
         auto* screen = waitTop<WithDrawViewController>();
         ASSERT_TRUE(screen && waitFor([&] { return screen->nextButton != nullptr; })) << tree();
         driver.advance(1);
         driver.type(screen->priceTextField.get(), "100");
         driver.tap(screen->nextButton);
         auto* confirm = waitTop<BalanceWithDrawViewController>();
         ASSERT_TRUE(confirm) << tree();
         typeBox(*confirm->passwordTextView, testing::DemoMember::kPayPassword);
         driver.tap(confirm->sureButton);
       },
       "1234467.89"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row needs the starting balance back. Without this the withdrawal would follow the
    // recharge and end at 1234555.89.
    ASSERT_TRUE(startAfresh());
    ASSERT_TRUE(startFlow(QvoPaySDK::kCheckAccount));
    auto* balancePage = waitTop<CheckAccountViewController>();
    ASSERT_TRUE(balancePage) << tree();
    ASSERT_TRUE(driver.tapText(row.button)) << tree();
    settle();
    driver.advance(2);
    row.walk();
    // A failed ASSERT inside walk leaves only the lambda, so the test has to stop here itself;
    // otherwise it would go on from the wrong screen.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitTop<PayResultViewController>()) << tree();
    driver.advance(2);
    ASSERT_TRUE(driver.tapText("完成")) << tree();
    driver.finishAnimations();
    // The pointer must be the page opened at the start of the row, not a new balance page pushed
    // on top.
    ASSERT_EQ(navi->topViewController(), balancePage) << "back on 我的余额" << tree();
    auto* shown = dynamic_cast<kit::ui::Label*>(balancePage->view()->viewWithTag(CheckAccountViewController::kBalanceTag).get());
    ASSERT_TRUE(shown);
    // The page may still show the old figure just after the return, so the test waits for the
    // label to change instead of reading it once.
    EXPECT_TRUE(waitFor([&] { return shown->text() == row.balance; })) << shown->text();
  }
}

}  // namespace
}  // namespace wallet
