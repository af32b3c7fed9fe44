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
#include <vector>

#include "app/account/tests/AccountTestSupport.h"
#include "app/foundation/AppDelegate.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/services/WeiboSDK.h"
#include "kit/ui/Application.h"

namespace app::testing {

inline const std::string kWorldSalt = "salt-of-the-account-world";
inline const std::string kWorldWechatId = "wx0123456789abcdef";
inline const std::string kWorldWeiboKey = "7654321";

class AccountWorldTest : public AppTest {
 protected:
  AccountWorldTest()
      : server("vt-accounts",
               {std::string(VT_FIXTURES_DIR) + "/openapi", std::string(VT_SOURCE_DIR) + "/app/foundation/tests/fixtures/replies"},
               {"--accounts", std::string(VT_FIXTURES_DIR) + "/users.json", "--union-login-salt", kWorldSalt}) {}

  void SetUp() override {
    ASSERT_NE(server.port(), 0) << "the API stand-in did not start";
    const std::string root = server.root();
    kit::Value s = kit::Value::object(
        {{"api", kit::Value::object({{"timeout_s", 15}, {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})},
         {"app", kit::Value::object({{"union_login_salt", kWorldSalt}})},
         {"services",
          kit::Value::object(
              {{"wechat", kit::Value::object({{"app_id", kWorldWechatId},
                                              {"app_secret", "fedcba9876543210fedcba9876543210"},
                                              {"api_base", root + "wx/"}})},
               {"weibo", kit::Value::object({{"app_key", kWorldWeiboKey},
                                             {"redirect_url", "https://example.test/weibo/callback"},
                                             {"api_base", root}})}})}});
    ASSERT_EQ(kit::Settings::shared().loadText(s.toJson()), "");
    Singleton::shareSingleton().requestHttpURL = root;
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

  // The form fields of every request with the action, in arrival order.
  std::vector<kit::Value> sent(const std::string& action) const {
    std::vector<kit::Value> out;
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == action) out.push_back(v["form"]);
    return out;
  }
  template <class Done>
  void waitFor(Done done) {
    EXPECT_TRUE(kit::RunLoop::main().runUntil(done, std::chrono::seconds(20))) << "waited in vain\n" << tree();
    driver.finishAnimations();
  }
  // The screen pushed, without animation, over a plain root screen.
  template <class Screen>
  std::shared_ptr<Screen> pushed(std::shared_ptr<Screen> screen) {
    show(std::make_shared<VTBaseViewController>());
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    return screen;
  }

  ApiServerProcess server;
  std::shared_ptr<AppDelegate> delegate;
};

}  // namespace app::testing
