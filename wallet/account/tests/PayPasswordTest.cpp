// The first pay password and its change against the stand-in: six digits
// move on, two equal entries enable "完成", the password goes out enciphered,
// the stand-in's member follows, and every ending lands where it should.
#include <gtest/gtest.h>

#include "wallet/account/ChangePayPasswordViewController.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/account/tests/AccountTestSupport.h"

namespace wallet {
namespace {

// The screens come from waitTop and stay owned by the navigation stack, so the tests hold plain
// pointers to them.
class PayPasswordTest : public testing::AccountTest {
 protected:
  // Starts a member's flow and hands back the set-password screen it should lead to. A helper that
  // returns a value cannot use ASSERT, so the steps are only EXPECTed; the caller must assert the
  // pointer before using it.
  SetPasswordViewController* openSet(const std::string& member, const std::string& word) {
    EXPECT_TRUE(initialiseMember(member));
    EXPECT_TRUE(startFlow(word));
    return waitTop<SetPasswordViewController>();
  }
  // Typing goes to the text field inside the box and adds to what is there: "13579" followed by
  // "2" makes the six digits 135792.
  void typeBox(PasswordTextView& box, const std::string& digits) { driver.type(box.textField().get(), digits); }
};

TEST_F(PayPasswordTest, TwoEqualEntriesCreateThePasswordAndTheFlowGoesBack) {
  // The last flag says whether the member already has a pay password. With false, the change flow
  // opens the screen for a first password; with true, as in the tests further down, the same flow
  // opens the change screen.
  addMember("990200", true, false);
  auto* first = openSet("990200", QvoPaySDK::kChangePayPassword);
  ASSERT_TRUE(first) << tree();
  EXPECT_EQ(first->comFrom, "ChangePayPassword");
  typeBox(*first->passwordTextView, "13579");
  // Five digits must not move on. The wait gives a wrongly started push time to show before the
  // top screen is compared.
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(top<SetPasswordViewController>(), first);
  typeBox(*first->passwordTextView, "2");
  auto* second = waitTop<AffirmPasswordViewController>();
  ASSERT_TRUE(second);
  EXPECT_EQ(first->passwordTextView->textField()->text(), "");  // cleared once covered
  EXPECT_EQ(first->passwordText, "");

  // Differs from the first entry, 135792, in the last digit only, so the comparison has to cover
  // all six digits.
  typeBox(*second->passwordAgainTextView, "135790");
  EXPECT_TRUE(waitToast(second->view().get(), "两次密码输入不一致，请重新输入"));
  driver.advance(2);  // the toast goes
  EXPECT_EQ(second->passwordAgainTextView->textField()->text(), "");
  // The keyboard is back with the boxes: the next digits typed land there.
  EXPECT_TRUE(second->passwordAgainTextView->textField()->isFirstResponder());
  auto* done = dynamic_cast<kit::ui::Button*>(second->view()->viewWithTag(11).get());
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->enabled());
  typeBox(*second->passwordAgainTextView, "135792");
  EXPECT_TRUE(done->enabled());
  // Leaves five digits, so the button must go off again; typing "2" afterwards restores 135792.
  second->passwordAgainTextView->textField()->deleteBackward();
  EXPECT_FALSE(done->enabled());
  typeBox(*second->passwordAgainTextView, "2");
  ASSERT_TRUE(done->enabled());
  driver.tap(done);
  // The change flow began on the host screen, so success must take both password screens off the
  // stack, not just the top one.
  ASSERT_TRUE(waitFor([&] { return navi->topViewController() == host.get(); })) << tree();
  EXPECT_TRUE(carried(service::kCreatePayPassword, "payPassword", "135792"));
  // The raw field must differ from the typed digits, while carried() above is given the plain
  // ones. A missing field would read as "" and pass here too, so the two checks belong together.
  EXPECT_NE(gateway.lastBody(service::kCreatePayPassword)["payPassword"].textOr(""), "135792");
  EXPECT_TRUE(gateway.member("990200")["payPasswordSet"].boolOr(false));
}

TEST_F(PayPasswordTest, OriginsOfTheFirstPasswordAndARefusal) {
  addMember("990201", true, false);
  auto* first = openSet("990201", QvoPaySDK::kWithDraw);
  ASSERT_TRUE(first);
  typeBox(*first->passwordTextView, "000000");
  auto* second = waitTop<AffirmPasswordViewController>();
  ASSERT_TRUE(second);
  typeBox(*second->passwordAgainTextView, "000000");
  gateway.rule(service::kCreatePayPassword, "code",
               kit::Value::object({{"responseCode", "pwd09"}, {"responseMsg", "密码过于简单"}, {"times", 1}}));
  auto* done = dynamic_cast<kit::ui::Button*>(second->view()->viewWithTag(11).get());
  driver.tap(done);
  EXPECT_TRUE(waitToast(second->view().get(), "密码过于简单"));
  EXPECT_TRUE(done->enabled());  // the member may send again
  driver.advance(2);
  driver.tap(done);
  // The ending depends on where the flow began: withdrawing goes on to the withdrawal screen
  // instead of back to the host.
  auto* withdraw = waitTop<WithDrawViewController>();
  ASSERT_TRUE(withdraw) << tree();
  EXPECT_EQ(ExchangeHandle::twoDecimals(withdraw->amountBalance), "10.00");

  // "Recharge" pushes the recharge screen.
  addMember("990202", true, false);
  navi->popToRootViewControllerAnimated(false);
  ASSERT_TRUE(initialiseMember("990202"));  // another member: the flows are forgotten
  // No startFlow runs in this half, so the test sets the navigation controller and the screen's
  // origin itself before pushing.
  state().naviController = navi;
  auto set = std::make_shared<SetPasswordViewController>();
  set->comFrom = "Recharge";
  ASSERT_TRUE(WalletScreens::push(set));
  driver.finishAnimations();
  typeBox(*set->passwordTextView, "246810");
  auto* affirm = waitTop<AffirmPasswordViewController>();
  ASSERT_TRUE(affirm);
  typeBox(*affirm->passwordAgainTextView, "246810");
  driver.tap(affirm->view()->viewWithTag(11));
  EXPECT_TRUE(waitTop<RechargeViewController>()) << tree();
}

TEST_F(PayPasswordTest, ChangingThePasswordChecksTheOldOneFirst) {
  addMember("990203", true, true);  // pay password 123123
  ASSERT_TRUE(initialiseMember("990203"));
  ASSERT_TRUE(startFlow(QvoPaySDK::kChangePayPassword));
  auto* entry = waitTop<ChangePayPasswordViewController>();
  ASSERT_TRUE(entry) << tree();
  ASSERT_TRUE(driver.tapText("我记得原支付密码"));
  auto* check = waitTop<IdentityAuthInChangePayPasswordViewController>();
  ASSERT_TRUE(check);
  EXPECT_EQ(check->comeFrom, "remember");
  typeBox(*check->rememberPasswordTextView, "111111");
  ASSERT_TRUE(check->nextButton->enabled());
  driver.tap(check->nextButton);
  // One wrong entry leaves 4, so the count began at 5.
  EXPECT_TRUE(waitToast(check->view().get(), "支付密码错误，还可输入4次")) << "the tries left";
  driver.advance(2);
  EXPECT_EQ(check->rememberPasswordTextView->textField()->text(), "");
  EXPECT_FALSE(check->nextButton->enabled());
  typeBox(*check->rememberPasswordTextView, "123123");
  driver.tap(check->nextButton);
  auto* again = waitTop<PayPasswordAgainViewController>();
  ASSERT_TRUE(again);
  EXPECT_TRUE(carried(service::kCheckPayPassword, "payPassword", "123123"));

  // The sixth digit swaps the second box in on the same screen, without a tap. The first box
  // leaves the view but its member stays set, which is why its superview can still be asked for.
  typeBox(*again->passwordAgainTextView1, "654321");
  EXPECT_EQ(again->titleLabel->text(), "再次输入6位支付密码");
  ASSERT_TRUE(again->passwordAgainTextView2);
  EXPECT_FALSE(again->passwordAgainTextView1->superview());
  typeBox(*again->passwordAgainTextView2, "65432");
  EXPECT_FALSE(again->nextButton->enabled());
  typeBox(*again->passwordAgainTextView2, "1");
  ASSERT_TRUE(again->nextButton->enabled());
  driver.tap(again->nextButton);
  EXPECT_TRUE(waitToast(again->view().get(), "重置密码成功"));
  EXPECT_TRUE(carried(service::kChangePayPassword, "oldPayPassword", "123123"));
  EXPECT_TRUE(carried(service::kChangePayPassword, "newPayPassword", "654321"));
  // Brackets the moment of return: after 1.9 s the screen is still there, and 0.2 s later, at 2.1
  // s, it has gone.
  driver.advance(1.9);
  EXPECT_EQ(top<PayPasswordAgainViewController>(), again);
  driver.advance(0.2);
  driver.finishAnimations();
  // Comparing with the earlier pointer shows that the flow went back to the same entry screen and
  // did not push a new one.
  EXPECT_EQ(top<ChangePayPasswordViewController>(), entry) << tree();
  EXPECT_TRUE(gateway.payPasswordIs("990203", "654321"));
}

TEST_F(PayPasswordTest, MismatchedNewEntriesRestartFromTheEntryScreen) {
  addMember("990204", true, true);
  ASSERT_TRUE(initialiseMember("990204"));
  ASSERT_TRUE(startFlow(QvoPaySDK::kChangePayPassword));
  auto* entry = waitTop<ChangePayPasswordViewController>();
  ASSERT_TRUE(entry);
  auto again = std::make_shared<PayPasswordAgainViewController>();
  // The old password is filled in by hand, which skips the checking screen; the test is only about
  // what follows it.
  again->payPassword = "123123";
  WalletScreens::push(again);
  driver.finishAnimations();
  // The first box has to be filled first, since its sixth digit is what brings up the second.
  typeBox(*again->passwordAgainTextView1, "111111");
  typeBox(*again->passwordAgainTextView2, "222222");
  driver.tap(again->nextButton);
  EXPECT_TRUE(waitToast(again->view().get(), "两次密码输入不一致，请重新输入"));
  EXPECT_EQ(again->payPassword, "");  // wiped
  driver.advance(1.0);
  driver.finishAnimations();
  EXPECT_EQ(top<ChangePayPasswordViewController>(), entry);
  // The mismatch is settled on the phone: no change request may reach the gateway.
  EXPECT_TRUE(gateway.requests(service::kChangePayPassword).empty());
}

}  // namespace
}  // namespace wallet
