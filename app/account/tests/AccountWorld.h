#pragma once
// The account screens against the API stand-in's accounts: the users of
// fixtures/users.json living in the stand-in (logins checked, bindings and
// reminder settings kept, so a later reply shows an earlier change), the
// foundation's replies for everything else, and the WeChat and Weibo open APIs
// answering per code and token from fixtures/openapi. The settings name the
// outside services with made-up ids; an application delegate (not launched)
// takes the outside applications' returns as the system hands them over.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/account/tests/AccountTestSupport.h"
#include "app/foundation/AppDelegate.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "kit/services/WeiboSDK.h"
#include "kit/ui/Application.h"

namespace app::testing {

inline const std::string kWorldSalt = "salt-of-the-account-world";
inline const std::string kWorldWechatId = "wx0123456789abcdef";
inline const std::string kWorldWeiboKey = "7654321";

class AccountWorldTest : public AccountTest {
 protected:
  AccountWorldTest()
      : AccountTest({"--fixtures", std::string(VT_FIXTURES_DIR) + "/openapi", "--accounts",
                     std::string(VT_FIXTURES_DIR) + "/users.json", "--union-login-salt", kWorldSalt}) {}

  void SetUp() override {
    AccountTest::SetUp();
    const std::string root = server.root();
    useSettings(15, kTestPermitCode,
                kit::Value::object(
                    {{"app", kit::Value::object({{"union_login_salt", kWorldSalt}})},
                     {"services",
                      kit::Value::object(
                          {{"wechat", kit::Value::object({{"app_id", kWorldWechatId},
                                                          {"app_secret", "fedcba9876543210fedcba9876543210"},
                                                          {"api_base", root + "wx/"}})},
                           {"weibo", kit::Value::object({{"app_key", kWorldWeiboKey},
                                                         {"redirect_url", "https://example.test/weibo/callback"},
                                                         {"api_base", root}})}})}}));
  }
  // The screens go before the delegate that holds the launch context.
  void TearDown() override {
    nav.reset();
    window->setRootViewController(nullptr);
    delegate.reset();
  }

  static void logIn(const std::string& uid) { VTTools::setSingletonObject(kit::Value(uid), keys::VTUID); }

  // The application delegate that takes the outside applications' returns
  // (made on first use, with the stage's launch context).
  AppDelegate& appDelegate() {
    if (!delegate) delegate = std::make_shared<AppDelegate>(std::move(context));
    return *delegate;
  }
  // The system hands the application a URL another application opened it with.
  void openURL(const std::string& url) { appDelegate().openURL(&kit::ui::Application::shared(), url, "", {}); }
  // The Weibo application authorises the account and returns.
  void weiboReturns(const std::string& token, const std::string& userId) {
    auto response = std::make_shared<kit::services::WBAuthorizeResponse>();
    response->accessToken = token;
    response->userID = userId;
    kit::services::WeiboSDK::shared().queueResponse(response);
    openURL("wb" + kWorldWeiboKey + "://response");
  }
  // Runs the main loop until done() holds, then ends the animations it started.
  template <class Done>
  void waitUntil(Done done) {
    waitFor(done);
    driver.finishAnimations();
  }

  std::shared_ptr<AppDelegate> delegate;
};

}  // namespace app::testing
