// Registration and the forgotten password against the API stand-in: the
// get-code countdown and its end with the screen, the enabling rules, the
// fields sent (the verified code included), the stored user before and after
// the background login, and the refusals.
#include <gtest/gtest.h>

#include "app/account/AccountRequests.h"
#include "app/account/VTLoginViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "app/account/VTResetViewController.h"
#include "app/account/tests/AccountTestSupport.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Drives the registration and forgotten-password screens by typing and tapping, with canned
// replies to their requests and a test clock the tests move forward by hand. Tests open the first
// step through openStep; those about the password go on through passStepOne, which needs a
// verify_code reply set beforehand. Type "1" is registration and "2" the reset, and both share the
// same screens. The checks compare what the screens show, the fields of the recorded requests, and
// the uid that VTTools holds afterwards.
class RegistrationTest : public testing::AccountTest {
 protected:
  // The login gate over a shown screen, then its registration or reset link.
  std::shared_ptr<VTLoginViewController> openStep(const std::string& typeStr) {
    // A plain screen goes underneath first, so that the login flow has something to be presented
    // over and to reveal when it closes.
    show(std::make_shared<VTBaseViewController>());
    login = std::make_shared<VTRegisterViewController>();
    login->modalView = true;
    login->loginComeFromStr = "UserCenter";
    stack = std::make_shared<CustomNavigationController>(login);
    nav->presentViewController(stack, true);
    driver.finishAnimations();
    EXPECT_TRUE(driver.tap(typeStr == "1" ? login->registerLink : login->forgetLink));
    driver.finishAnimations();
    // EXPECT is used because the fatal ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    auto step = top<VTLoginViewController>(*stack);
    EXPECT_NE(step, nullptr);
    return step;
  }
  std::shared_ptr<VTResetViewController> passStepOne(const std::string& typeStr) {
    auto step = openStep(typeStr);
    EXPECT_TRUE(driver.type(step->phoneNumTextField.get(), "13911112222"));
    EXPECT_TRUE(driver.type(step->yanZhenTextField.get(), "1234"));
    EXPECT_TRUE(driver.tap(step->nextButton));
    // The reset screen is pushed only after the verify_code reply arrives, so the stack is polled
    // before the animation is finished.
    waitFor([&] { return top<VTResetViewController>(*stack) != nullptr; });
    driver.finishAnimations();
    return top<VTResetViewController>(*stack);
  }
  std::shared_ptr<VTRegisterViewController> login;
  std::shared_ptr<CustomNavigationController> stack;
};

TEST_F(RegistrationTest, TheCodeButtonCountsFiftyNineSecondsDownAndThenOffersAnotherCode) {
  replies({{"user_api.php", "sms_send", R"({"code":"1","msg":"发送成功"})"}});
  auto step = openStep("1");
  // The number is typed with spaces; the request checked below carries it as 13911112222.
  ASSERT_TRUE(driver.type(step->phoneNumTextField.get(), "139 1111 2222"));
  ASSERT_TRUE(driver.tap(step->getYanZenButton));
  waitFor([&] { return step->flag; });
  EXPECT_TRUE(testing::AccountTest::shows(*step->view(), VTLoginViewController::kSentTip));
  // The whole form is compared, so an extra or missing field fails as well as a wrong value. The
  // type is the one openStep was given.
  EXPECT_EQ(sent("sms_send")[0].toJson(),
            kit::Value::object({{"action", "sms_send"}, {"mobile", "13911112222"}, {"type", "1"}}).toJson());
  EXPECT_EQ(step->getYanZenButton->currentTitle(), "59秒");
  EXPECT_FALSE(step->getYanZenButton->enabled());
  // The direct call bypasses the disabled button, so the handler itself has to refuse. The count
  // of one sms_send at the end confirms that it did.
  step->getYanZenButtonClick();  // ignored while the countdown runs
  // From 59, 58 seconds leave 1, shown padded as 01. The next second restores the button's title
  // instead of showing a zero.
  clock.advance(58s);
  EXPECT_EQ(step->getYanZenButton->currentTitle(), "01秒");
  clock.advance(1s);
  EXPECT_EQ(step->getYanZenButton->currentTitle(), "获取验证码");
  EXPECT_TRUE(step->getYanZenButton->enabled());
  EXPECT_FALSE(step->flag);
  EXPECT_EQ(sent("sms_send").size(), 1u);
}

TEST_F(RegistrationTest, TheCountdownEndsWithItsScreen) {
  replies({{"user_api.php", "sms_send", R"({"code":"1","msg":"短信已发出"})"}});
  auto step = openStep("2");
  EXPECT_TRUE(step->tipsView->hidden) << "no agreement notice when resetting";
  ASSERT_TRUE(driver.type(step->phoneNumTextField.get(), "13911112222"));
  ASSERT_TRUE(driver.tap(step->getYanZenButton));
  waitFor([&] { return step->flag; });
  EXPECT_TRUE(testing::AccountTest::shows(*step->view(), "短信已发出")) << "another msg is shown as it is";
  std::weak_ptr<VTLoginViewController> gone = step;
  // Dropping the test's own reference leaves the stack as the expected last owner. After the pop,
  // the weak pointer expires unless something else, such as a running countdown, still holds the
  // screen.
  step.reset();
  stack->popViewControllerAnimated(false);
  driver.finishAnimations();
  EXPECT_TRUE(gone.expired());
  // 60 seconds is longer than the 59-second countdown, so a tick still scheduled would fall due
  // here.
  clock.advance(60s);  // no tick may reach the released screen
}

TEST_F(RegistrationTest, TheNextButtonNeedsAValidNumberAndFourCharactersOfCode) {
  auto step = openStep("1");
  ASSERT_TRUE(driver.type(step->phoneNumTextField.get(), "13911112222"));
  ASSERT_TRUE(driver.type(step->yanZhenTextField.get(), "123"));
  EXPECT_FALSE(step->nextButton->userInteractionEnabled);
  // Typing appends to the text: "123" becomes "1234", the fourth character that enables the
  // button. For the same reason the number is cleared below before a shorter one is typed.
  ASSERT_TRUE(driver.type(step->yanZhenTextField.get(), "4"));
  EXPECT_TRUE(step->nextButton->userInteractionEnabled);
  step->getYanZenButtonClick();
  driver.clearText(step->phoneNumTextField.get());
  ASSERT_TRUE(driver.type(step->phoneNumTextField.get(), "1391111"));
  step->getYanZenButtonClick();
  EXPECT_TRUE(testing::AccountTest::shows(*step->view(), VTLoginViewController::kBadPhoneTip));
  // The code field still holds four characters, so the seven-digit number alone makes the form
  // incomplete.
  step->nextButtnClick(step->nextButton.get());
  EXPECT_TRUE(testing::AccountTest::shows(*step->view(), VTLoginViewController::kIncompleteTip));
}

TEST_F(RegistrationTest, ARefusedCodeStaysOnStepOne) {
  replies({{"user_api.php", "verify_code", R"({"code":"0","msg":"验证码错误"})"}});
  auto step = openStep("1");
  ASSERT_TRUE(driver.type(step->phoneNumTextField.get(), "13911112222"));
  ASSERT_TRUE(driver.type(step->yanZhenTextField.get(), "9999"));
  ASSERT_TRUE(driver.tap(step->nextButton));
  // Waiting for the refusal text ensures the reply has been handled before the top screen is
  // checked; checked earlier, the test would pass without proving anything.
  waitFor([&] { return testing::AccountTest::shows(*step->view(), VTLoginViewController::kCodeRefusedTip); });
  EXPECT_EQ(stack->topViewController(), step.get());
}

TEST_F(RegistrationTest, PasswordsOfSixToEighteenCharactersAreAccepted) {
  replies({{"user_api.php", "verify_code", R"({"code":"1","msg":"验证成功"})"}});
  auto reset = passStepOne("1");
  ASSERT_NE(reset, nullptr);
  // The field takes no more than eighteen: the nineteenth is refused and the
  // eighteen typed stay acceptable.
  struct Case {
    size_t length;
    bool accepted;
    // Characters left in the field after typing length of them: typing 19 or 40 keeps 18.
    size_t kept;
  } cases[] = {{5, false, 5}, {6, true, 6}, {18, true, 18}, {19, true, 18}, {40, true, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    driver.clearText(reset->myPassTextField.get());
    // The driver reports success when the field took all the characters. For 5 it is true although
    // the password is too short; for 19 it is false although the 18 kept are acceptable.
    EXPECT_EQ(driver.type(reset->myPassTextField.get(), std::string(c.length, 'a')), c.length == c.kept);
    EXPECT_EQ(reset->myPassTextField->text(), std::string(c.kept, 'a'));
    EXPECT_EQ(reset->use, c.accepted);
    EXPECT_DOUBLE_EQ(reset->loginButton->titleColorForState(kit::ui::ControlState::Normal).alpha,
                     c.accepted ? 1.0 : account::kDimTitleAlpha)
        << "the title is dim until the password is acceptable";
  }
  // A tap on the dim button says why nothing is sent, and the button springs back.
  driver.clearText(reset->myPassTextField.get());
  ASSERT_TRUE(driver.type(reset->myPassTextField.get(), "abc"));
  ASSERT_TRUE(driver.tap(reset->loginButton)) << "the dim button takes the tap\n" << tree();
  EXPECT_TRUE(testing::AccountTest::shows(*reset->view(), VTResetViewController::kBadPasswordTip)) << tree();
  EXPECT_TRUE(reset->loginButton->isLoading());
  // 900 ms and then 100 ms bracket the 1.0 s limit: still loading just before it, sprung back once
  // it is reached.
  clock.advance(900ms);
  EXPECT_TRUE(reset->loginButton->isLoading());
  clock.advance(100ms);
  driver.finishAnimations();
  EXPECT_FALSE(reset->loginButton->isLoading()) << "sprung back after 1.0 s";
  EXPECT_TRUE(sent("register").empty());
}

TEST_F(RegistrationTest, ARegistrationStoresTheNewUserLogsInAndClosesTheFlow) {
  // The two uids differ on purpose: register answers 20001 at the top level, login answers
  // 20001-login inside data. Seeing the second one stored proves that the background login's reply
  // was handled too.
  replies({{"user_api.php", "verify_code", R"({"code":"1","msg":"验证成功"})"},
           {"user_api.php", "register", R"({"code":"1","msg":"注册成功","uid":20001})"},
           {"user_api.php", "login", R"({"code":"1","msg":"登录成功","data":{"id":"20001-login"}})"}});
  auto reset = passStepOne("1");
  ASSERT_NE(reset, nullptr);
  ASSERT_TRUE(driver.type(reset->myPassTextField.get(), "secret1"));
  ASSERT_TRUE(driver.tap(reset->loginButton));
  waitForRequests("login");
  const auto form = sent("register").at(0);
  EXPECT_EQ(form["username"].textOr(""), "13911112222");
  EXPECT_EQ(form["password"].textOr(""), "secret1");
  EXPECT_EQ(form["code"].textOr(""), "1234") << "the verified code goes along";
  EXPECT_EQ(sent("login").at(0)["password"].textOr(""), "secret1");
  waitFor([&] { return VTTools::uid() == "20001-login"; });
  // Moves the clock past the delayed steps that follow the login, so the closing can run and its
  // animation finish.
  clock.advance(1500ms);
  driver.finishAnimations();
  EXPECT_EQ(nav->presentedViewController(), nullptr) << "the whole login flow closed";
}

TEST_F(RegistrationTest, AResetSendsThePhoneAndStoresTheTopLevelUid) {
  // The login is refused here, so the uid found at the end can only come from the reset reply.
  replies({{"user_api.php", "verify_code", R"({"code":"1","msg":"验证成功"})"},
           {"user_api.php", "modify_phone_password", R"({"code":"1","msg":"密码已重置","uid":"30"})"},
           {"user_api.php", "login", R"({"code":"0","msg":"失败"})"}});
  auto reset = passStepOne("2");
  ASSERT_NE(reset, nullptr);
  ASSERT_TRUE(driver.type(reset->myPassTextField.get(), "secret1"));
  ASSERT_TRUE(driver.tap(reset->loginButton));
  waitForRequests("login");
  // The reset sends the number as phone, where registration sends it as username; comparing the
  // whole form also rules out a stray username.
  EXPECT_EQ(sent("modify_phone_password").at(0).toJson(),
            kit::Value::object({{"action", "modify_phone_password"},
                                {"phone", "13911112222"},
                                {"password", "secret1"},
                                {"code", "1234"}})
                .toJson());
  EXPECT_EQ(VTTools::uid(), "30");
}

}  // namespace
}  // namespace app
