// Account opening against the stand-in: the next button's rule, the identity
// number going out only enciphered, refusals, and where each origin goes on.
#include <gtest/gtest.h>

#include "wallet/account/ChangePayPasswordViewController.h"
#include "wallet/account/OpenAccountViewController.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/account/tests/AccountTestSupport.h"

namespace wallet {
namespace {

// Fills in the account opening form and checks both where the user lands and what the gateway
// recorded. Two ways lead to the form: through a started flow, for a member not yet certified, or
// by pushing the screen with a chosen origin. After the tap, the screen sends the certification
// and, only if that succeeds, asks whether a pay password is set; the answer and the origin
// together decide the next screen. Checks on the gateway's member record show that a refusal
// changed nothing there.
class OpenAccountTest : public testing::AccountTest {
 protected:
  OpenAccountViewController* openFor(const std::string& member, const std::string& word) {
    EXPECT_TRUE(initialiseMember(member));
    EXPECT_TRUE(startFlow(word));
    return waitTop<OpenAccountViewController>();
  }
  void fill(OpenAccountViewController* screen, const std::string& name, const std::string& number) {
    driver.type(screen->nameTextField.get(), name);
    driver.type(screen->numTextField.get(), number);
  }
};

TEST_F(OpenAccountTest, BlanksKeepTheNextButtonGrey) {
  addMember("990100", false, false);
  auto* screen = openFor("990100", QvoPaySDK::kWithDraw);
  ASSERT_TRUE(screen);
  // A name of spaces alone counts as blank, even beside a complete number.
  fill(screen, "   ", "440301198511202335");
  EXPECT_FALSE(screen->nextButton->enabled());
  EXPECT_EQ(screen->nextButton->backgroundColor, CommonTool::colorWithHexString("0xc3c3c3"));
  driver.clearText(screen->nameTextField.get());
  driver.type(screen->nameTextField.get(), "李四");
  EXPECT_TRUE(screen->nextButton->enabled());
  EXPECT_EQ(screen->nextButton->backgroundColor, CommonTool::styleColor());
}

TEST_F(OpenAccountTest, CertifiesWithTheNumberEncipheredThenSetsThePayPassword) {
  addMember("990101", false, false);
  auto* screen = openFor("990101", QvoPaySDK::kWithDraw);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->comFrom, "WithDraw");
  // The balance is handed on to this screen from the flow: the member's 1000 cents appear as
  // 10.00.
  EXPECT_EQ(ExchangeHandle::twoDecimals(screen->amountBalance), "10.00");
  fill(screen, "李四", "440301198511202335");
  driver.tap(screen->nextButton);
  auto* next = waitTop<SetPasswordViewController>();
  ASSERT_TRUE(next) << tree();
  // The origin travels along, so the password screen still knows that the user was on the way to a
  // withdrawal.
  EXPECT_EQ(next->comFrom, "WithDraw");
  const kit::Value body = gateway.lastBody(service::kIdCertification);
  EXPECT_EQ(body["certName"].textOr(""), "李四");
  EXPECT_EQ(body["certType"].textOr(""), "1");
  // The pair works together: the body's text is not the number itself, yet the number is what it
  // carries. Either check alone would miss a plain number or a wrongly enciphered one.
  EXPECT_NE(body["certNumber"].textOr(""), "440301198511202335");
  EXPECT_TRUE(carried(service::kIdCertification, "certNumber", "440301198511202335"));
  EXPECT_TRUE(gateway.member("990101")["certified"].boolOr(false));
  EXPECT_EQ(gateway.member("990101")["certName"].textOr(""), "李四");
}

TEST_F(OpenAccountTest, ARefusalSaysOpeningFailedAndAsksNothingMore) {
  addMember("990102", false, false);
  auto* screen = openFor("990102", QvoPaySDK::kWithDraw);
  ASSERT_TRUE(screen);
  fill(screen, "李四", "440301198511202335");
  // The answer has the success code 000 but lacks the certification result. The screen must look
  // at that result as well, or it would go on with a member who is not certified.
  gateway.rule(service::kIdCertification, "code",
               kit::Value::object({{"responseCode", "000"}, {"responseMsg", "成功"}}));  // no idCertification 1
  // Starting the flow may already have asked about the pay password, so the test compares with
  // this count instead of zero.
  const size_t asked = gateway.requests(service::kIsSetPayPassword).size();
  driver.tap(screen->nextButton);
  EXPECT_TRUE(waitToast(screen->view().get(), "开户失败"));
  settle();
  EXPECT_EQ(gateway.requests(service::kIsSetPayPassword).size(), asked);
  EXPECT_EQ(top<OpenAccountViewController>(), screen);
  // With no answer at all the text is a different one, so a lost connection is not taken for a
  // refused identity.
  gateway.rule(service::kIdCertification, "drop");
  driver.advance(2);
  driver.tap(screen->nextButton);
  EXPECT_TRUE(waitToast(screen->view().get(), "请求失败"));
}

// The gateway refuses what no certification authority would take: a name of
// one character or with digits, a number that is no well-formed resident
// identity number; the screen shows its reason and stays for a correction.
TEST_F(OpenAccountTest, TheGatewaysRefusalOfANameOrNumberIsShown) {
  addMember("990103", false, false);
  auto* screen = openFor("990103", QvoPaySDK::kWithDraw);
  ASSERT_TRUE(screen);
  // The last two numbers show both ways to be malformed: wrong length and wrong check character.
  // For 44030119851120233 the weighted digit sum is 227, and 227 mod 11 = 7 calls for a final 5,
  // so the number ending in 5 is well formed and the one ending in 6 is not.
  struct Case {
    const char* name;
    const char* number;
    const char* said;
  } cases[] = {{"张", "440301198511202335", "开户失败：姓名格式错误"},
               {"李四", "12345X", "开户失败：身份证号码格式错误"},
               {"李四", "440301198511202336", "开户失败：身份证号码格式错误"}};  // check character
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.number);
    fill(screen, c.name, c.number);
    driver.tap(screen->nextButton);
    EXPECT_TRUE(waitToast(screen->view().get(), c.said));
    EXPECT_EQ(top<OpenAccountViewController>(), screen);
    // The default is true, so a missing field fails the check instead of passing as "not
    // certified".
    EXPECT_FALSE(gateway.member("990103")["certified"].boolOr(true));
    driver.advance(6);
  }
}

// Once certified, the member's identity stays: back on the account opening
// (it stays beneath the next screen), another name and number are refused and
// said; the same ones again go on as before.
TEST_F(OpenAccountTest, ACertifiedIdentityCannotBeReplaced) {
  addMember("990104", false, false);
  auto* screen = openFor("990104", QvoPaySDK::kWithDraw);
  ASSERT_TRUE(screen);
  fill(screen, "李四", "440301198511202335");
  driver.tap(screen->nextButton);
  ASSERT_TRUE(waitTop<SetPasswordViewController>()) << tree();
  navi->popViewControllerAnimated(false);
  driver.finishAnimations();
  // The pop uncovers the very same screen, still holding the first name and number, which is why
  // both fields are cleared before other values are typed.
  ASSERT_EQ(top<OpenAccountViewController>(), screen);

  driver.clearText(screen->nameTextField.get());
  driver.clearText(screen->numTextField.get());
  fill(screen, "王五", "11010519900307451X");
  driver.tap(screen->nextButton);
  EXPECT_TRUE(waitToast(screen->view().get(), "开户失败：该账户已实名认证，身份信息不可更改"))
      << ::testing::PrintToString(toastsOn(screen->view().get()));
  settle();
  EXPECT_EQ(top<OpenAccountViewController>(), screen);
  EXPECT_EQ(gateway.member("990104")["certName"].textOr(""), "李四");
  EXPECT_EQ(gateway.member("990104")["accounts"][0]["cents"].intOr(-1), 1000) << "the money stays with 李四";
  driver.advance(6);

  driver.clearText(screen->nameTextField.get());
  driver.clearText(screen->numTextField.get());
  // Repeating the certified name and number is no replacement, so the gateway accepts it and the
  // user can get back to the password screen.
  fill(screen, "李四", "440301198511202335");
  driver.tap(screen->nextButton);
  EXPECT_TRUE(waitTop<SetPasswordViewController>()) << tree();
}

TEST_F(OpenAccountTest, EachOriginGoesOnToItsScreen) {
  struct Case {
    std::string comFrom;
    bool payPassword;
    std::string expect;  // "withdraw", "change", "set", "pop", "stay"
  };
  // The pay password changes the outcome for one origin here: "ChangePayPassword" leads to
  // changing it if there is one and to setting it if not. An origin the screen does not know stays
  // where it is.
  const Case cases[] = {
      {"WithDraw", true, "withdraw"}, {"ChangePayPassword", true, "change"}, {"ChangePayPassword", false, "set"},
      {"Pay", true, "pop"},           {"Other", true, "stay"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comFrom + (c.payPassword ? " with" : " without"));
    const std::string id = "99011" + std::to_string(n++);
    addMember(id, false, c.payPassword);
    ASSERT_TRUE(initialiseMember(id));
    navi->popToRootViewControllerAnimated(false);
    state().naviController = navi;
    // The host is recorded as the screen the wallet was entered from; the "Pay" case has to end
    // there.
    state().comeFromVC = host;
    auto screen = std::make_shared<OpenAccountViewController>();
    screen->comFrom = c.comFrom;
    screen->amountBalance = kit::Value(12.5);
    WalletScreens::push(screen);
    driver.finishAnimations();
    fill(screen.get(), "李四", "440301198511202335");
    driver.tap(screen->nextButton);
    ASSERT_TRUE(waitRequests(service::kIsSetPayPassword, 1));
    settle();
    driver.finishAnimations();
    if (c.expect == "withdraw") {
      auto* w = top<WithDrawViewController>();
      ASSERT_TRUE(w);
      // The amount given to the opening screen is passed on to the withdrawal: 12.5 is shown as
      // 12.50.
      EXPECT_EQ(ExchangeHandle::twoDecimals(w->amountBalance), "12.50");
    } else if (c.expect == "change") {
      ASSERT_TRUE(top<ChangePayPasswordViewController>());
      // The shared state holds the change screen weakly, so it has to be locked to compare; it
      // must point to the screen now on top.
      EXPECT_EQ(state().changePayPassword.lock().get(), top<ChangePayPasswordViewController>());
    } else if (c.expect == "set") {
      ASSERT_TRUE(top<SetPasswordViewController>());
      EXPECT_EQ(top<SetPasswordViewController>()->comFrom, "ChangePayPassword");
    } else if (c.expect == "pop") {
      EXPECT_EQ(navi->topViewController(), host.get());
    } else {
      EXPECT_EQ(top<OpenAccountViewController>(), screen.get());
    }
    gateway.control(kit::Value::object({{"reset", true}}));
  }
}

}  // namespace
}  // namespace wallet
