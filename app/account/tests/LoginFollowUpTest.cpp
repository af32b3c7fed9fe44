// What the login gate does for its caller once the user is in: the teacher
// tags' RegistBackRefesh after a phone or an outside-account login (and the
// teacher list's also on leaving), nothing for the other tags; the Weibo
// authorisation leaving with its user information. Against the stand-in's
// accounts.
#include <gtest/gtest.h>

#include "app/account/VTRegisterViewController.h"
#include "app/account/tests/AccountWorld.h"
#include "app/foundation/CustomNavigationController.h"
#include "kit/services/WeiboSDK.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

// A teacher screen as the gate's delegate (no screen of the application is one yet).
struct TeacherScreen : VTRegisterViewControllerDelegate {
  int refreshed = 0;
  void RegistBackRefesh() override { ++refreshed; }
};

class LoginFollowUpTest : public testing::AccountWorldTest {
 protected:
  // The gate as a caller opens it: modal, in a new stack, tagged, with the
  // caller as its delegate.
  std::shared_ptr<VTRegisterViewController> openGate(const std::string& tag) {
    show(std::make_shared<VTBaseViewController>());
    auto login = std::make_shared<VTRegisterViewController>();
    login->modalView = true;
    login->loginComeFromStr = tag;
    login->delegate = teacher;
    nav->presentViewController(std::make_shared<CustomNavigationController>(login), true);
    driver.finishAnimations();
    return login;
  }
  void phoneLogin(VTRegisterViewController& login) {
    ASSERT_TRUE(driver.type(login.phoneField.get(), "13900000001"));
    ASSERT_TRUE(driver.type(login.passFiled.get(), "pass1234"));
    ASSERT_TRUE(driver.tap(login.loginButton)) << tree();
    waitUntil([] { return VTTools::uid() == "20001"; });
    clock.advance(VTRegisterViewController::kCloseDelay);
    driver.finishAnimations();
  }
  void weiboLogin(VTRegisterViewController& login) {
    ASSERT_TRUE(driver.tap(login.SinaLoginButton)) << tree();
    weiboReturns("WB-TOKEN-2", "5678900002");
    waitUntil([] { return VTTools::uid() == "20002"; });
  }

  std::shared_ptr<TeacherScreen> teacher = std::make_shared<TeacherScreen>();
};

TEST_F(LoginFollowUpTest, TeacherTagsAreToldAfterEitherLoginAndTheTeacherListAlsoOnLeaving) {
  enum class Way { Phone, Weibo, Leave };
  struct Case {
    const char* tag;
    Way way;
    int refreshed;
  } cases[] = {
      {"TeacherList", Way::Phone, 1},        {"CompanyTeacherList", Way::Phone, 1}, {"TeacherDetail", Way::Weibo, 1},
      {"UserCenter", Way::Phone, 0},         {"UserCenter", Way::Weibo, 0},         {"TeacherList", Way::Leave, 1},
      {"TeacherDetail", Way::Leave, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " way " + std::to_string(static_cast<int>(c.way)));
    logIn("");
    teacher->refreshed = 0;
    auto login = openGate(c.tag);
    if (c.way == Way::Phone) phoneLogin(*login);
    if (c.way == Way::Weibo) weiboLogin(*login);
    if (c.way == Way::Leave) login->goBack(nullptr);  // the screen's close button
    driver.finishAnimations();
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "the gate closed";
    EXPECT_EQ(teacher->refreshed, c.refreshed);
  }
}

TEST_F(LoginFollowUpTest, TheWeiboAuthorisationCarriesItsUserInformation) {
  auto login = openGate("UserCenter");
  ASSERT_TRUE(driver.tap(login->SinaLoginButton)) << tree();
  const auto asked = kit::services::WeiboSDK::shared().log.named("sendAuthorizeRequest");
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0].args.size(), 3u);
  EXPECT_EQ(asked[0].args[0], "https://example.test/weibo/callback");
  EXPECT_EQ(kit::Value::parseJson(asked[0].args[2]).valueOr(kit::Value()),
            kit::Value::object({{"SSO_From", "SendMessageToWeiboViewController"},
                                {"Other_Info_1", 123},
                                {"Other_Info_2", kit::Value::array({"obj1", "obj2"})},
                                {"Other_Info_3", kit::Value::object({{"key1", "obj1"}, {"key2", "obj2"}})}}));
  EXPECT_EQ(Singleton::shareSingleton().purpose, "gotoUnionLogin");
}

}  // namespace
}  // namespace app
