// Card binding and the card list against the stand-in: the list, a card bound
// end to end with its SMS code, credit cards refused three ways, the resend
// countdown, the withdrawal form and body, and the chooser.
#include <gtest/gtest.h>

#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "wallet/account/BankCardManageViewController.h"
#include "wallet/account/CardBinding.h"
#include "wallet/account/OpenAccountViewController.h"
#include "wallet/account/tests/AccountTestSupport.h"

namespace wallet {
namespace {

// Walks the card screens in the order a user would: card list, binding form, holder details, code
// entry, and back to wherever the binding began. The helpers each cover one leg and return the
// next screen, or null if it never came, so tests can chain them and stop where their case
// differs. Scripted gateway rules force refusals, and the last text message code is read from the
// gateway to finish a binding. Screens talk to the gateway asynchronously, so a step waits for a
// request, a text or a screen before it reads or types.
class CardBindingTest : public testing::AccountTest {
 protected:
  BankCardManageViewController* openCards() {
    EXPECT_TRUE(initialise());
    EXPECT_TRUE(startFlow(QvoPaySDK::kBankCardManage));
    auto* cards = waitTop<BankCardManageViewController>();
    // The null check inside the condition matters: if the screen never appeared, the wait runs out
    // and the caller gets null instead of a crash here.
    waitFor([&] { return cards && !cards->queryCardsArray.empty(); });
    return cards;
  }
  // From the card list to the holder details, with a card number.
  IdentityAuthViewController* toHolderDetails(const std::string& cardNumber) {
    EXPECT_TRUE(driver.tapText("添加新银行卡"));
    auto* bind = waitTop<BindCardViewController>();
    if (!bind) return nullptr;
    // The screen fills in the holder's name by itself after it opens. Typing starts once the name
    // is there, so the form is complete when the next button is tapped.
    waitFor([&] { return bind->nameContentTextField->text() == "王小明"; });
    driver.type(bind->idNumTextField.get(), "11010519900307451X");
    driver.type(bind->cardNumTextField.get(), cardNumber);
    return nextToHolderDetails(*bind);
  }
  // "下一步" on the binding form: the holder details once the card's brand
  // is known.
  IdentityAuthViewController* nextToHolderDetails(BindCardViewController& bind) {
    driver.tap(bind.nextButton);
    auto* details = waitTop<IdentityAuthViewController>();
    // The details screen shows the card's brand by name, which needs the brand list. Waiting for
    // that query, and then settling, keeps a test from reading the button before its title is set.
    if (details) waitRequests(service::kQueryBrands, 1);
    settle();
    return details;
  }
  // Needs a details screen whose brand is already set. The tap sends the code request, and the
  // code screen appears only if the gateway accepts it; otherwise the result is null.
  CodeIdentityViewController* toBindCode(IdentityAuthViewController* details) {
    driver.type(details->phoneNumTextField.get(), "13912345678");
    driver.tap(details->nextButton);
    return waitTop<CodeIdentityViewController>();
  }
};

TEST_F(CardBindingTest, TheListShowsEachCardOnce) {
  auto* cards = openCards();
  ASSERT_TRUE(cards) << tree();
  ASSERT_EQ(cards->queryCardsArray.size(), 2u);
  EXPECT_EQ(cards->queryCardsArray[0].bankId, 9001);
  EXPECT_TRUE(driver.findByText("工商银行"));
  EXPECT_TRUE(driver.findByText(ExchangeHandle::hideNumber(cards->queryCardsArray[0].cardNum).value_or("?")));
  // A masked number starts with sixteen asterisks, so nothing but the tail of the card number
  // shows in the list.
  EXPECT_EQ(ExchangeHandle::hideNumber(cards->queryCardsArray[0].cardNum)->substr(0, 16), std::string(16, '*'));
  EXPECT_EQ(driver.findAllByText("快捷／提现卡").size(), 2u);
  cards->reloadDataAndResetUI();
  waitRequests(service::kQueryCards, 2);
  settle();
  // After a reload there is still one row for the bank and one add button, which shows that the
  // old rows are removed before new ones are drawn. Appending to them would give two of each.
  EXPECT_EQ(driver.findAllByText("工商银行").size(), 1u);
  EXPECT_EQ(driver.findAllByText("添加新银行卡").size(), 1u);
  auto add = cards->view()->viewWithTag(BankCardManageViewController::kAddButtonTag);
  // The add button follows the list's height: its top is 10 points below the bottom of the scroll
  // view.
  EXPECT_EQ(add->frame().y(), cards->scrollView->frame().maxY() + 10);
}

TEST_F(CardBindingTest, ACardIsBoundEndToEndAndListed) {
  auto* cards = openCards();
  ASSERT_TRUE(cards);
  auto* details = toHolderDetails("6217001234567890123");
  ASSERT_TRUE(details) << tree();
  EXPECT_TRUE(carried(service::kSearchKabin, "cardNum", "6217001234567890123"));
  // The number is looked up without saying whose card it is.
  EXPECT_FALSE(gateway.lastBody(service::kSearchKabin).contains("memberId"));
  EXPECT_EQ(details->cardTypeButton->currentTitle(), "建设银行 借记卡");
  EXPECT_EQ(details->brandId, 2);
  auto* code = toBindCode(details);
  ASSERT_TRUE(code) << tree();
  const kit::Value sent = gateway.lastBody(service::kSendBindCode);
  // Eleven fields, against six for a withdrawal card, because this binding also carries the
  // holder's identity and the tool code.
  EXPECT_EQ(sent.size(), 11u);
  EXPECT_EQ(sent["certName"].textOr(""), "王小明");
  EXPECT_EQ(sent["mobile"].textOr(""), "13912345678");
  EXPECT_EQ(sent["toolCode"].textOr(""), "quickPay");
  EXPECT_TRUE(carried(service::kSendBindCode, "certNumber", "11010519900307451X"));
  // The phone number is shown with its first three and last four digits: 13912345678 becomes
  // 139****5678.
  EXPECT_TRUE(driver.findByText("验证码已发送到139****5678,请按提示操作"));
  EXPECT_EQ(code->timelLabel->text(), "59秒");

  driver.type(code->codeTextField.get(), "000000x");
  driver.tap(code->sureButton);
  EXPECT_TRUE(waitToast(code->view().get(), "验证码错误"));
  driver.advance(2);
  // The screen empties the field after a wrong code, so the right code can be typed next without
  // being joined to the old one.
  EXPECT_EQ(code->codeTextField->text(), "");
  driver.type(code->codeTextField.get(), gateway.lastSmsCode());
  driver.tap(code->sureButton);
  ASSERT_TRUE(waitFor([&] { return driver.findByText("我知道了") != nullptr; })) << tree();
  driver.tapText("我知道了");
  // Both conditions are awaited together, because the list comes back to the top before its
  // renewed query has brought the third card.
  ASSERT_TRUE(waitFor([&] { return navi->topViewController() == cards && cards->queryCardsArray.size() == 3; }))
      << tree();
  EXPECT_TRUE(driver.findByText("建设银行"));
  EXPECT_EQ(gateway.member(testing::DemoMember::kMemberId)["cards"].size(), 3u);
}

// A new card bound from the cashier is the channel the cashier comes back
// with, not its first row.
TEST_F(CardBindingTest, TheCashierKeepsTheCardJustBound) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  state().comeFromVC = host;
  auto cashier = std::make_shared<ChoosePayModeViewController>();
  cashier->comFrom = "Recharge";
  cashier->amount = "20.00";
  WalletScreens::push(cashier);
  ASSERT_TRUE(waitFor([&] { return cashier->sureButton != nullptr; }));
  driver.advance(2);
  // Gives the index of the first ticked row, or the number of rows if none is ticked. The result
  // must be compared with the row count before it is used as an index.
  const auto ticked = [&] {
    for (size_t i = 0; i < cashier->rowChecks.size(); ++i)
      if (auto& tick = cashier->rowChecks[i]->image; tick && tick->name() == "icon_OK") return i;
    return cashier->rowChecks.size();
  };
  ASSERT_EQ(ticked(), 0u) << "WeChat Pay, the first row, is ticked at first";
  // The last row is the one for paying with a new card; confirming it opens the binding form
  // instead of paying.
  ASSERT_TRUE(driver.tap(cashier->rowButtons.back())) << "新银行卡支付";
  ASSERT_TRUE(driver.tap(cashier->sureButton));
  auto* bind = waitTop<BindCardViewController>();
  ASSERT_TRUE(bind) << tree();
  waitFor([&] { return bind->nameContentTextField->text() == "王小明"; });
  driver.type(bind->idNumTextField.get(), "11010519900307451X");
  driver.type(bind->cardNumTextField.get(), "6217001234567894321");
  auto* details = nextToHolderDetails(*bind);
  ASSERT_TRUE(details) << tree();
  auto* code = toBindCode(details);
  ASSERT_TRUE(code) << tree();
  driver.type(code->codeTextField.get(), gateway.lastSmsCode());
  driver.tap(code->sureButton);
  ASSERT_TRUE(waitFor([&] { return driver.findByText("我知道了") != nullptr; })) << tree();
  driver.tapText("我知道了");
  ASSERT_TRUE(waitFor([&] { return navi->topViewController() == cashier.get() && cashier->sureButton; })) << tree();
  driver.finishAnimations();
  // Guards the lookup below: with no row ticked, the index would be one past the end.
  ASSERT_LT(ticked(), cashier->rowButtons.size()) << tree();
  // Rows and pay modes run in the same order, so the ticked index also picks the row's data. The
  // card is recognised by its last four digits, 4321, which were chosen for this test.
  const std::string chosen = cashier->payModeDataArray[ticked()]["data"]["cardNum"].textOr("");
  ASSERT_GE(chosen.size(), 4u);
  EXPECT_EQ(chosen.substr(chosen.size() - 4), "4321") << "the card just bound is ticked";
  // The tick is only what the user sees, while buttonTag is the cashier's own record of the
  // choice. The two have to name the same row.
  EXPECT_EQ(static_cast<size_t>(cashier->buttonTag), ticked());
}

// The identity number given on account opening is not asked again by the
// card binding that follows: it stands in its field, and the binding goes
// through with it.
TEST_F(CardBindingTest, TheIdentityGivenOnAccountOpeningIsNotAskedAgain) {
  // The member already has a pay password, so opening the account does not stop at the screen for
  // setting one.
  addMember("990120", false, true);
  ASSERT_TRUE(initialiseMember("990120"));
  state().naviController = navi;
  state().comeFromVC = host;
  auto opening = std::make_shared<OpenAccountViewController>();
  opening->comFrom = "Pay";
  WalletScreens::push(opening);
  driver.finishAnimations();
  driver.type(opening->nameTextField.get(), "李四");
  driver.type(opening->numTextField.get(), "440301198511202335");
  driver.tap(opening->nextButton);
  // With "Pay" as its origin, the opening returns to the host screen once the identity is
  // accepted. The binding below is then a fresh screen that can know the number only from what was
  // kept.
  ASSERT_TRUE(waitFor([&] { return navi->topViewController() == host.get(); })) << tree();

  WalletScreens::open(WalletScreen::BindCard, {.comFrom = "Pay"});
  auto* bind = waitTop<BindCardViewController>();
  ASSERT_TRUE(bind) << tree();
  waitFor([&] { return bind->nameContentTextField->text() == "李四"; });
  EXPECT_EQ(bind->idNumTextField->text(), "440301198511202335");
  EXPECT_TRUE(bind->cardNumTextField->isFirstResponder()) << "the card number is what is left to type";
  driver.type(bind->cardNumTextField.get(), "6217001234567890123");
  auto* details = nextToHolderDetails(*bind);
  ASSERT_TRUE(details) << tree();
  auto* code = toBindCode(details);
  ASSERT_TRUE(code) << tree();
  // The test never typed the identity number into the binding form, so the number sent can only be
  // the remembered one.
  EXPECT_TRUE(carried(service::kSendBindCode, "certNumber", "440301198511202335"));
  driver.type(code->codeTextField.get(), gateway.lastSmsCode());
  driver.tap(code->sureButton);
  ASSERT_TRUE(waitFor([&] { return driver.findByText("我知道了") != nullptr; })) << tree();
  EXPECT_EQ(gateway.member("990120")["cards"].size(), 1u);
}

TEST_F(CardBindingTest, CreditCardsAreRefusedThreeWays) {
  ASSERT_TRUE(openCards());
  // The number is a credit card's: refused on the spot, as the screen says.
  EXPECT_TRUE(driver.tapText("添加新银行卡"));
  auto* bind = waitTop<BindCardViewController>();
  ASSERT_TRUE(bind);
  waitFor([&] { return bind->nameContentTextField->text() == "王小明"; });
  driver.type(bind->idNumTextField.get(), "11010519900307451X");
  driver.type(bind->cardNumTextField.get(), "6225751234567890");
  driver.tap(bind->nextButton);
  EXPECT_TRUE(waitToast(bind->view().get(), "暂不支持信用卡"));
  settle();
  // The refusal leaves the user on the same form, where the number can be corrected.
  EXPECT_EQ(top<BindCardViewController>(), bind) << tree();
  navi->popViewControllerAnimated(false);
  driver.finishAnimations();
  driver.advance(3);

  // The lookup unavailable, the bank is chosen by hand: a credit brand is
  // refused by the screen, a debit brand of the bank by the gateway.
  gateway.rule(service::kSearchKabin, "code",
               kit::Value::object({{"responseCode", "kabin01"}, {"responseMsg", "卡号无法识别"}, {"times", 1}}));
  // The same number that was just refused now gets through, because without an answer from the
  // lookup the form cannot tell that it belongs to a credit card.
  auto* details = toHolderDetails("6225751234567890");
  ASSERT_TRUE(details) << tree();
  driver.type(details->phoneNumTextField.get(), "13912345678");
  driver.advance(3);
  // Tags count the brands from zero, so 5 is the sixth and 2 the third. The two messages differ in
  // their ending, which shows who refused: the shorter is the screen's own, the longer comes from
  // the gateway.
  for (const auto& [tag, said] : {std::pair<long, const char*>{5, "暂不支持信用卡"}, {2, "暂不支持信用卡的绑定!"}}) {
    SCOPED_TRACE(said);
    driver.tap(details->cardTypeButton);
    auto* chooser = waitTop<ChooseCardTypeViewController>();
    ASSERT_TRUE(chooser);
    waitFor([&] { return chooser->queryBrandsArray.size() == 6; });
    driver.finishAnimations();
    driver.tap(chooser->scrollArea->viewWithTag(tag));  // 招商银行 credit (sixth brand), debit (third)
    driver.finishAnimations();
    // Tapping a brand closes the chooser, and the same details screen, with the phone number still
    // filled in, is on top again.
    ASSERT_EQ(top<IdentityAuthViewController>(), details);
    driver.advance(3);
    driver.tap(details->nextButton);
    EXPECT_TRUE(waitToast(details->view().get(), said));
    settle();
    driver.advance(2);  // the toast goes
  }
  EXPECT_EQ(gateway.requests(service::kSendBindCode).size(), 1u) << "only the debit brand reached the gateway";
}

TEST_F(CardBindingTest, TheResendWaitsFiftyNineSecondsAndRenewsTheBinding) {
  ASSERT_TRUE(openCards());
  auto* details = toHolderDetails("6222021234567890000");
  ASSERT_TRUE(details);
  auto* code = toBindCode(details);
  ASSERT_TRUE(code);
  const auto firstId = code->cardId;
  // The countdown starts at 59, so 58 seconds later it reads 1, padded to two digits. One more
  // second swaps the label for the resend button.
  driver.advance(58);
  EXPECT_TRUE(code->getCodeButton->hidden);
  EXPECT_EQ(code->timelLabel->text(), "01秒");
  driver.advance(1);
  EXPECT_FALSE(code->getCodeButton->hidden);
  EXPECT_TRUE(code->timelLabel->hidden);
  driver.tap(code->getCodeButton);
  ASSERT_TRUE(waitRequests(service::kSendBindCode, 2));
  // A resend makes a new binding with its own id, and the id on the screen changes only when the
  // answer arrives.
  waitFor([&] { return code->cardId != firstId; });
  EXPECT_TRUE(code->getCodeButton->hidden);
  EXPECT_EQ(code->timelLabel->text(), "59秒");
  driver.type(code->codeTextField.get(), gateway.lastSmsCode());
  driver.tap(code->sureButton);
  ASSERT_TRUE(waitRequests(service::kCheckBindCode, 1));
  // The code belongs to the second message, so it has to go out with the second binding's id.
  // Keeping firstId would check the new code against the old binding.
  EXPECT_EQ(gateway.lastBody(service::kCheckBindCode)["cardId"], kit::Value(*code->cardId));
}

TEST_F(CardBindingTest, AnotherRefusalOffersToBindAgain) {
  ASSERT_TRUE(openCards());
  auto* details = toHolderDetails("6217001234567890123");
  ASSERT_TRUE(details);
  auto* code = toBindCode(details);
  ASSERT_TRUE(code);
  // The rule gives a code but no message, and a different one from the plain wrong-code case,
  // which only shows a toast and lets the user type again.
  gateway.rule(service::kCheckBindCode, "code", kit::Value::object({{"responseCode", "bind09"}}));
  driver.type(code->codeTextField.get(), "123456");
  driver.tap(code->sureButton);
  ASSERT_TRUE(waitFor([&] { return driver.findByText("重新绑卡") != nullptr; }));
  driver.tapText("重新绑卡");
  driver.finishAnimations();
  auto* bind = top<BindCardViewController>();
  ASSERT_TRUE(bind) << tree();
  // The user returns to the form with the card number still in place and does not have to type it
  // again.
  EXPECT_EQ(bind->cardNumTextField->text(), "6217001234567890123");
  EXPECT_FALSE(code->bgView);
}

TEST_F(CardBindingTest, AWithdrawalCardNeedsNoIdentityNumber) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  auto withdraw = std::make_shared<WithDrawViewController>();
  WalletScreens::push(withdraw);
  auto bind = std::make_shared<BindCardViewController>();
  bind->comFrom = "WithDraw";
  // The binding is pushed by hand, so the shared state must be told which form is open and which
  // screen it came from; the end of the binding returns to that screen.
  state().bindCard = bind;
  state().bindCardComesFromVC = withdraw;
  WalletScreens::push(bind);
  driver.finishAnimations();
  ASSERT_TRUE(waitFor([&] { return bind->nameContentTextField->text() == "王小明"; }));
  EXPECT_FALSE(bind->nameContentTextField->enabled());
  // The identity field holds a filler text meaning "not empty". It is never sent: the body checked
  // below has no certNumber. The card number is the only thing left to type before the next button
  // turns on.
  EXPECT_EQ(bind->idNumTextField->text(), "不为空");
  EXPECT_TRUE(bind->cardNumTextField->isFirstResponder());
  driver.type(bind->cardNumTextField.get(), "6222021234567890000");
  EXPECT_TRUE(bind->nextButton->enabled());
  driver.tap(bind->nextButton);
  auto* details = waitTop<IdentityAuthViewController>();
  ASSERT_TRUE(details);
  waitRequests(service::kQueryBrands, 1);
  settle();
  auto* code = toBindCode(details);
  ASSERT_TRUE(code);
  const kit::Value sent = gateway.lastBody(service::kSendBindCode);
  EXPECT_EQ(sent.size(), 6u);  // service, requestTime, memberId, brandId, cardNum, mobile
  EXPECT_FALSE(sent.contains("certName"));
  EXPECT_FALSE(sent.contains("certNumber"));
  driver.type(code->codeTextField.get(), gateway.lastSmsCode());
  driver.tap(code->sureButton);
  ASSERT_TRUE(waitFor([&] { return driver.findByText("我知道了") != nullptr; }));
  // Counted before the dialog is closed, so that the query awaited at the end is one made after
  // the return.
  const size_t cardQueries = gateway.requests(service::kQueryCards).size();
  driver.tapText("我知道了");
  driver.finishAnimations();
  // The way back skips the code, details and binding screens and lands directly on the withdrawal.
  EXPECT_EQ(navi->topViewController(), withdraw.get());
  // The withdrawal screen loads its cards again.
  EXPECT_TRUE(waitRequests(service::kQueryCards, cardQueries + 1));
}

TEST_F(CardBindingTest, TheChooserMarksTheLookedUpBrandAndReportsTheChosenOne) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  struct Recorder : ChooseCardTypeViewControllerDelegate {
    // Keeps the last choice reported, so the name and id can be compared after the tap.
    void sendBankName_BankId(const std::string& name, std::optional<int64_t> id) override { got = {name, id}; }
    std::pair<std::string, std::optional<int64_t>> got;
  } recorder;
  auto chooser = std::make_shared<ChooseCardTypeViewController>();
  chooser->bankId = 4;
  chooser->delegate = &recorder;  // outlives the chooser's use in this test
  WalletScreens::push(chooser);
  driver.finishAnimations();
  ASSERT_TRUE(waitFor([&] { return chooser->queryBrandsArray.size() == 6; }));
  // A row's tag is its place from zero, and its tick image has that tag plus 1000. Brand id 4
  // stands fourth, so its tick is at 3 + 1000 = 1003, while the first row's image at 1000 must
  // stay empty.
  auto* check = dynamic_cast<kit::ui::ImageView*>(chooser->scrollArea->viewWithTag(3 + 1000).get());
  ASSERT_TRUE(check && check->image);
  EXPECT_EQ(check->image->name(), "icon_OK");
  EXPECT_FALSE(dynamic_cast<kit::ui::ImageView*>(chooser->scrollArea->viewWithTag(1000).get())->image);
  driver.tap(chooser->scrollArea->viewWithTag(4));
  EXPECT_EQ(recorder.got.first, "中国银行");
  // Row tag 4 reports brand id 5: the delegate gets the brand's id from the list, not the tag that
  // was tapped.
  EXPECT_EQ(recorder.got.second, 5);
}

}  // namespace
}  // namespace wallet
