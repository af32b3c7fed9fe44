// The login screen's phone-and-password login against the API stand-in: the
// button's enabling rule, the fields sent, the stored user and the closing, a
// refusal and a lost connection.
#include <gtest/gtest.h>

#include "app/account/VTRegisterViewController.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/PushService.h"
#include "kit/ui/Label.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Works the phone-and-password form by typing and tapping, then checks the requests in the
// server's journal, the stored user and the state of the screen. Two kinds of time are involved:
// server replies arrive in real time and are awaited with waitFor, while tips and the delayed
// closing follow the test clock and need clock.advance. A step that expects a delayed tip
// therefore has to get the reply first and advance the clock afterwards.
class VTRegisterViewControllerTest : public testing::ApiTest {
 protected:
  // The gate as a caller opens it: modal, inside a new stack, over a shown screen.
  std::shared_ptr<VTRegisterViewController> openGate(const std::string& tag = "UserCenter") {
    show(std::make_shared<VTBaseViewController>());
    auto login = std::make_shared<VTRegisterViewController>();
    login->modalView = true;
    login->loginComeFromStr = tag;
    auto stack = std::make_shared<CustomNavigationController>(login);
    nav->presentViewController(stack, true);
    driver.finishAnimations();
    return login;
  }
  // The phone goes in before the password because the button is re-evaluated when the password is
  // edited. Typing adds to what a field already holds, so this suits empty fields.
  void fill(VTRegisterViewController& login, const std::string& phone, const std::string& password) {
    ASSERT_TRUE(driver.type(login.phoneField.get(), phone));
    ASSERT_TRUE(driver.type(login.passFiled.get(), password));
  }
  // Returns only the form of each request with this action, in journal order, and an empty list
  // when none was sent.
  std::vector<kit::Value> requestsOf(const std::string& action) {
    std::vector<kit::Value> out;
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == action) out.push_back(v["form"]);
    return out;
  }
  std::vector<kit::Value> loginRequests() { return requestsOf("login"); }
  // A tip on the screen's view (it may be fading: its alpha is already on the way to 0).
  static bool tipShows(VTRegisterViewController& login, const std::string& text) {
    // Looks only at direct subviews and compares the whole text, without regard to alpha, so a tip
    // that is fading still counts.
    for (const auto& v : login.view()->subviews())
      if (auto label = std::dynamic_pointer_cast<kit::ui::Label>(v); label && label->text() == text) return true;
    return false;
  }
};

// The cases sit on the limits: two characters against three, ten digits against eleven, and an
// eleven-digit number with a prefix that is not accepted.
TEST_F(VTRegisterViewControllerTest, TheButtonTakesTouchesOnlyForAValidPhoneAndThreeCharacters) {
  struct Case {
    const char* phone;
    const char* password;
    bool enabled;
  } cases[] = {
      {"13812345678", "12", false},
      {"13812345678", "123", true},
      {"12812345678", "123", false},  // not a mobile number
      {"1381234567", "1234", false},  // ten digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + " / " + c.password);
    auto login = openGate();
    fill(*login, c.phone, c.password);
    EXPECT_EQ(login->loginButton->userInteractionEnabled, c.enabled);
    // Each case starts from a new launch, after which the server address is set again for the next
    // screen.
    newLaunch();
    Singleton::shareSingleton().requestHttpURL = server.root();
  }
}

// Editing the phone updates the use flag but not the button, so the two disagree until the
// password changes. The added "!" makes the password "secret!" and brings the button up to date.
TEST_F(VTRegisterViewControllerTest, APhoneTypedAfterThePasswordLeavesTheButtonDimUntilTheNextPasswordEdit) {
  auto login = openGate();
  ASSERT_TRUE(driver.type(login->passFiled.get(), "secret"));
  ASSERT_TRUE(driver.type(login->phoneField.get(), "13812345678"));
  EXPECT_TRUE(login->use);
  EXPECT_FALSE(login->loginButton->userInteractionEnabled);
  ASSERT_TRUE(driver.type(login->passFiled.get(), "!"));
  EXPECT_TRUE(login->loginButton->userInteractionEnabled);
}

TEST_F(VTRegisterViewControllerTest, PhoneLoginSendsItsFieldsStoresTheUserAndClosesAfterASecondAndAHalf) {
  kit::UserDefaults::standard().setString(keys::DeviceToken, "0abc");
  kit::services::PushService::shared().clientId = "cid-7";
  server.reply("/api_v6/user_api.php", "login", R"({"code":"1","msg":"登录成功","data":{"id":"1001"}})");
  auto login = openGate();
  // The spaces are there on purpose: those in the phone number are removed before sending, while
  // the one in the password must arrive unchanged.
  fill(*login, "138 1234 5678", "pa ss");
  ASSERT_TRUE(driver.tap(login->loginButton));
  waitFor([&] { return VTTools::isLoggedIn(); });

  auto sent = loginRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].toJson(),
            kit::Value::object({{"action", "login"},
                                {"username", "13812345678"},
                                {"password", "pa ss"},
                                {"device_token", "0abc"},
                                {"cid", "cid-7"}})
                .toJson());
  // The id is read from inside data here, whereas the outside logins take it from the top level of
  // the reply.
  EXPECT_EQ(VTTools::uid(), "1001");
  // This request follows the login, so it gets its own wait; the user can be stored before it
  // reaches the server.
  waitFor([&] { return !requestsOf("getWorkingKey").empty(); });
  EXPECT_EQ(requestsOf("getWorkingKey").size(), 1u) << "the wallet set-up is asked once";

  // The steps from here follow the order a user sees: the tip appears, the screen is still open a
  // second later, and then it closes.
  clock.advance(VTRegisterViewController::kTipDelay);
  EXPECT_TRUE(tipShows(*login, "登录成功")) << tree();
  clock.advance(1s);
  EXPECT_NE(nav->presentedViewController(), nullptr) << "still open before 1.5 s";
  // A full closing delay on top of the time already passed is certain to go beyond the deadline.
  clock.advance(VTRegisterViewController::kCloseDelay);
  driver.finishAnimations();
  EXPECT_EQ(nav->presentedViewController(), nullptr) << "closed 1.5 s after the reply";
}

TEST_F(VTRegisterViewControllerTest, ARefusalShowsTheServersMessageAndTheButtonSpringsBack) {
  server.reply("/api_v6/user_api.php", "login", R"({"code":"0","msg":"密码错误"})");
  auto login = openGate();
  fill(*login, "13812345678", "wrong");
  ASSERT_TRUE(driver.tap(login->loginButton));
  // The button starts loading with the tap, before any reply has come.
  EXPECT_TRUE(login->loginButton->isLoading());
  // The reply comes in real time; its tip and the spring-back follow half a second on.
  waitFor([&] {
    // The tip is scheduled only when the reply arrives, at an unknown moment, so the clock is
    // moved on at every poll instead of once beforehand.
    clock.advance(VTRegisterViewController::kTipDelay);
    return tipShows(*login, "密码错误");
  });
  // The spring-back is an animation and has to finish before the loading state is read.
  driver.finishAnimations();
  EXPECT_FALSE(login->loginButton->isLoading());
  EXPECT_FALSE(VTTools::isLoggedIn());
  EXPECT_NE(nav->presentedViewController(), nullptr);
}

// Calls the login action directly in both halves, so its own check of the phone number is tested
// apart from the button's state.
TEST_F(VTRegisterViewControllerTest, AnInvalidPhoneIsNotSentAndNoAnswerShowsTheNetworkTip) {
  auto login = openGate();
  ASSERT_TRUE(driver.type(login->phoneField.get(), "1234"));
  ASSERT_TRUE(driver.type(login->passFiled.get(), "secret"));
  login->LoginButtnClick(login->loginButton.get());  // the button is dim; the action still guards
  clock.advance(VTRegisterViewController::kTipDelay);
  EXPECT_TRUE(tipShows(*login, VTRegisterViewController::kBadPhoneTip)) << tree();
  EXPECT_TRUE(loginRequests().empty());

  // The rule names no action, so it drops every request to this path and the login gets no answer
  // at all.
  server.rule(kit::Value::object({{"path", "/api_v6/user_api.php"}, {"mode", "drop"}}));
  ASSERT_TRUE(driver.type(login->phoneField.get(), "13812345678"));
  // The field still holds the earlier input, and typing would only add to it, so it is emptied to
  // leave the valid number alone.
  driver.clearText(login->phoneField.get());
  ASSERT_TRUE(driver.type(login->phoneField.get(), "13812345678"));
  login->LoginButtnClick(login->loginButton.get());
  // This wait does not move the clock itself, unlike the one for the server's refusal above.
  waitFor([&] { return tipShows(*login, VTRegisterViewController::kNetworkErrorTip); });
  EXPECT_FALSE(VTTools::isLoggedIn());
}

}  // namespace
}  // namespace app
