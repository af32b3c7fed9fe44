// The account screens as drawn, with the stand-in's demo member: each screen
// is drawn once its data arrived, must show content under its bar, and is left
// as a screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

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
    // Time is moved on before the animations are finished, so that a toast's fading out is also
    // over when the picture is taken.
    driver.advance(2);  // toasts go
    driver.finishAnimations();
    return testing::shootWindow(*window, name);
  }

  // As a member, it is built after the AccountTest base and destroyed before it; its destructor
  // takes the real text measurer and the pictures away again for the tests that follow.
  testing::RenderStage render;
};

TEST_F(AccountScreenshotTest, AccountOpeningAndPayPassword) {
  // With neither an account nor a pay password, the withdrawal flow has to pass through both
  // screens drawn here.
  addMember("990900", false, false);
  ASSERT_TRUE(initialiseMember("990900"));
  ASSERT_TRUE(startFlow(QvoPaySDK::kWithDraw));
  auto* open = waitTop<OpenAccountViewController>();
  ASSERT_TRUE(open) << tree();
  driver.type(open->nameTextField.get(), "李四");
  // This number satisfies CommonTool::validateIdentityCard, check digit included.
  driver.type(open->numTextField.get(), "440301198511202335");
  EXPECT_GT(shoot("account-opening"), kMinimumInk);
  driver.tap(open->nextButton);
  auto* set = waitTop<SetPasswordViewController>();
  ASSERT_TRUE(set) << tree();
  // Three digits show a partly filled box; six would move on to the next screen before the
  // picture.
  driver.type(set->passwordTextView->textField().get(), "135");
  // This screen draws little under its bar, hence half the usual limit.
  EXPECT_GT(shoot("pay-password"), kMinimumInk / 2);
}

TEST_F(AccountScreenshotTest, CardsAndBinding) {
  ASSERT_TRUE(initialise());
  ASSERT_TRUE(startFlow(QvoPaySDK::kBankCardManage));
  auto* cards = waitTop<BankCardManageViewController>();
  ASSERT_TRUE(cards);
  // The list is drawn only once both cards have arrived; an earlier picture would show it empty.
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
  // A request that was counted may still be waiting for its reply, so settle() follows before the
  // form is filled and drawn.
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

  // The dialog's two lines are both drawn, the first whole: two bands of ink
  // in the text's frame, the first reaching across the frame it was measured for.
  auto text = driver.findByText("绑定银行卡使得充值、提现操作\n更加方便快捷");
  ASSERT_TRUE(text) << tree();
  // The text's own bounds are turned into window coordinates, in points; the picture has
  // kScreenshotScale (2) pixels to a point, and toAlignedRect rounds outwards so that no edge
  // pixel is lost.
  const kit::ui::Rect r = text->convertRectTo(text->bounds(), window.get());
  const QImage drawn = kit::render::Renderer::render(*window, testing::kScreenshotScale, Qt::white);
  const QRect px = QRectF(r.x() * testing::kScreenshotScale, r.y() * testing::kScreenshotScale,
                          r.width() * testing::kScreenshotScale, r.height() * testing::kScreenshotScale)
                       .toAlignedRect();
  // The frame's top left corner serves as the paper colour, so it has to be free of ink.
  const QColor paper = drawn.pixelColor(px.left(), px.top());
  auto inkAt = [&](int x, int y) {
    const QColor c = drawn.pixelColor(x, y);
    return std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue()) > 60;
  };
  // An empty band has left above right, so the first ink pixel sets both ends: x = 40 gives 40 and
  // 40, and a later x = 90 gives 40 and 90.
  struct Band {
    int left = INT_MAX, right = -1;
  };
  std::vector<Band> bands;
  bool inBand = false;
  // Goes down the frame row by row. A row without ink closes the current band and the next inked
  // row opens a new one, so blank, ink, ink, blank, ink counts as two bands. Each band keeps the
  // leftmost and rightmost ink of its rows.
  for (int y = px.top(); y <= px.bottom(); ++y) {
    Band row;
    for (int x = px.left(); x <= px.right(); ++x)
      if (inkAt(x, y)) row = {std::min(row.left, x), std::max(row.right, x)};
    if (row.right < 0) {
      inBand = false;
      continue;
    }
    if (!inBand) bands.push_back(row);
    inBand = true;
    bands.back() = {std::min(bands.back().left, row.left), std::max(bands.back().right, row.right)};
  }
  ASSERT_EQ(bands.size(), 2u) << "lines drawn in the text's frame";
  // A first line cut short or wrapped early would end well before the frame's right edge.
  EXPECT_GT(bands[0].right - bands[0].left, px.width() * 9 / 10) << "the first line is drawn whole";
  EXPECT_GT(bands[1].right - bands[1].left, px.width() / 3) << "the second line is drawn";
}

TEST_F(AccountScreenshotTest, BalanceAndStatement) {
  ASSERT_TRUE(initialise());
  ASSERT_TRUE(startFlow(QvoPaySDK::kCheckAccount));
  ASSERT_TRUE(waitTop<CheckAccountViewController>());
  EXPECT_GT(shoot("balance"), kMinimumInk * 10);
  driver.tapText("明细");
  auto* detail = waitTop<AccountDetailViewController>();
  ASSERT_TRUE(detail);
  // The picture waits for ten entries of the statement.
  waitFor([&] { return detail->dataArray.size() == 10; });
  EXPECT_GT(shoot("statement"), kMinimumInk * 5);
  // The filter opens over the same screen, so there is no new top screen to wait for; shoot()
  // finishes its animation before drawing.
  driver.tap(detail->naviView->viewWithTag(AccountDetailViewController::kTitleButtonTag));
  EXPECT_GT(shoot("statement-filter"), kMinimumInk * 5);
}

}  // namespace
}  // namespace wallet
