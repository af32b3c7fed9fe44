// The account screens as drawn, with the stand-in's demo member: each screen
// is drawn once its data arrived, must show content under its bar, and is left
// as a screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include "wallet/account/BankCardManageViewController.h"
#include "wallet/account/CardBinding.h"
#include "wallet/account/CheckAccountViewController.h"
#include "wallet/account/OpenAccountViewController.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/account/tests/AccountTestSupport.h"
#include "wallet/account/tests/ScreenshotSupport.h"

namespace wallet {
namespace {

using testing::kMinimumInk;

class AccountScreenshotTest : public testing::AccountTest {
 protected:
  // Draws the window, keeps the picture, and answers the ink under the bar.
  int shoot(const std::string& name) {
    driver.advance(2);  // toasts go
    driver.finishAnimations();
    return testing::shootWindow(*window, name);
  }

  testing::RenderStage render;
};

TEST_F(AccountScreenshotTest, AccountOpeningAndPayPassword) {
  addMember("990900", false, false);
  ASSERT_TRUE(initialiseMember("990900"));
  ASSERT_TRUE(startFlow(QvoPaySDK::kWithDraw));
  auto* open = waitTop<OpenAccountViewController>();
  ASSERT_TRUE(open) << tree();
  driver.type(open->nameTextField.get(), "李四");
  driver.type(open->numTextField.get(), "440301198511202335");
  EXPECT_GT(shoot("account-opening"), kMinimumInk);
  driver.tap(open->nextButton);
  auto* set = waitTop<SetPasswordViewController>();
  ASSERT_TRUE(set) << tree();
  driver.type(set->passwordTextView->textField().get(), "135");
  EXPECT_GT(shoot("pay-password"), kMinimumInk / 2);
}

TEST_F(AccountScreenshotTest, CardsAndBinding) {
  ASSERT_TRUE(initialise());
  ASSERT_TRUE(startFlow(QvoPaySDK::kBankCardManage));
  auto* cards = waitTop<BankCardManageViewController>();
  ASSERT_TRUE(cards);
  waitFor([&] { return cards->queryCardsArray.size() == 2; });
  EXPECT_GT(shoot("cards"), kMinimumInk * 10);

  driver.tapText("添加新银行卡");
  auto* bind = waitTop<BindCardViewController>();
  ASSERT_TRUE(bind);
  waitFor([&] { return !bind->nameContentTextField->text().empty(); });
  driver.type(bind->idNumTextField.get(), "11010519900307451X");
  driver.type(bind->cardNumTextField.get(), "6217001234567890123");
  EXPECT_GT(shoot("card-entry"), kMinimumInk);

  driver.tap(bind->nextButton);
  auto* details = waitTop<IdentityAuthViewController>();
  ASSERT_TRUE(details);
  waitRequests(service::kQueryBrands, 1);
  settle();
  driver.type(details->phoneNumTextField.get(), "13912345678");
  EXPECT_GT(shoot("holder-details"), kMinimumInk);

  driver.tap(details->cardTypeButton);
  auto* chooser = waitTop<ChooseCardTypeViewController>();
  ASSERT_TRUE(chooser);
  waitFor([&] { return chooser->queryBrandsArray.size() == 6; });
  EXPECT_GT(shoot("bank-chooser"), kMinimumInk);
  driver.tap(chooser->scrollArea->viewWithTag(1));  // 建设银行
  driver.finishAnimations();

  driver.tap(details->nextButton);
  auto* code = waitTop<CodeIdentityViewController>();
  ASSERT_TRUE(code) << tree();
  driver.advance(12);
  EXPECT_GT(shoot("bind-code"), kMinimumInk);
  driver.type(code->codeTextField.get(), gateway.lastSmsCode());
  driver.tap(code->sureButton);
  ASSERT_TRUE(waitFor([&] { return driver.findByText("我知道了") != nullptr; }));
  EXPECT_GT(shoot("bind-done"), kMinimumInk);
}

TEST_F(AccountScreenshotTest, BalanceAndStatement) {
  ASSERT_TRUE(initialise());
  ASSERT_TRUE(startFlow(QvoPaySDK::kCheckAccount));
  ASSERT_TRUE(waitTop<CheckAccountViewController>());
  EXPECT_GT(shoot("balance"), kMinimumInk * 10);
  driver.tapText("明细");
  auto* detail = waitTop<AccountDetailViewController>();
  ASSERT_TRUE(detail);
  waitFor([&] { return detail->dataArray.size() == 10; });
  EXPECT_GT(shoot("statement"), kMinimumInk * 5);
  driver.tap(detail->naviView->viewWithTag(AccountDetailViewController::kTitleButtonTag));
  EXPECT_GT(shoot("statement-filter"), kMinimumInk * 5);
}

}  // namespace
}  // namespace wallet
