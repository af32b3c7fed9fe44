// A restarted application pays with the login it kept, against the demo world
// and the wallet gateway stand-in. The demo user signs in on the login screen
// at a first launch; the process ends (its cookie store and its wallet go with
// its memory) and starts again with the login, the session cookie filed with
// it and wallet keys older than six days: nobody signs in at this launch, the
// keys are fetched within the kept session, and 立即支付 reaches the cashier
// and pays. The session is filed where only the user may read it; a stored
// login whose session the server ended leads to the login screen; a logout
// drops the session with the login.
#include <sys/stat.h>

#include "app/account/VTPersonalCenterViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "app/foundation/SessionKeeper.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/net/HttpSession.h"
#include "tests/e2e/pay/PayWalkStage.h"

namespace e2e {
namespace {

constexpr size_t kMineTab = 3;

class RestartedAppTest : public PayWalkStage {
 protected:
  // The first launch: the demo user signs in on the login screen (the
  // personal centre's header), which sets the wallet up.
  void firstLaunchSignedIn() {
    ASSERT_TRUE(api->control(kit::Value::object({{"wallet_gateway", gateway->base()}})));
    ASSERT_NO_FATAL_FAILURE(useSettings(*api, nullptr, api->root()));
    ASSERT_NO_FATAL_FAILURE(pointWalletAt(gateway->base()));
    guideSeenAtAnEarlierLaunch();
    kit::net::HttpSession::clearCookies();
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    ASSERT_NO_FATAL_FAILURE(dismissUpdatePrompt());
    selectTab(kMineTab);
    auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
    ASSERT_TRUE(centre) << tree();
    ASSERT_TRUE(driver.tap(centre->selfBtn)) << tree();
    driver.finishAnimations();
    auto* gate = dynamic_cast<kit::ui::NavigationController*>(centre->presentedViewController());
    ASSERT_TRUE(gate && gate->topViewController()) << tree();
    auto login = gate->topViewController()->sharedAs<app::VTRegisterViewController>();
    ASSERT_TRUE(login) << tree();
    ASSERT_TRUE(driver.type(login->phoneField.get(), kDemoWorldPhone));
    ASSERT_TRUE(driver.type(login->passFiled.get(), kDemoWorldPassword));
    ASSERT_TRUE(driver.tap(login->loginButton));
    ASSERT_TRUE(waitFor([] { return app::VTTools::uid() == kDemoWorldUser; }, "the login"));
    ASSERT_TRUE(waitFor([] { return walletKey(app::keys::SecretKey).has_value(); }, "the wallet's keys"));
    clock.advance(app::VTRegisterViewController::kCloseDelay);
    driver.finishAnimations();
  }

  // The process ends and a new one starts with what the first left on disk:
  // the cookie store and the wallet lived in its memory and are gone.
  void restart() {
    quit();
    kit::net::HttpSession::clearCookies();
    wallet::QvoPaySDK::defaultService().logout();
    signInsBefore = api->requests("/api_v6/user_api.php", "login").size();
  }

  // The wallet keys as filed, and their stamp moved seven days back.
  static std::optional<std::string> walletKey(const std::string& key) {
    return kit::Keychain::shared().get(app::VTTools::kWalletKeychainService, key);
  }
  static void keysSevenDaysOld() {
    const auto old = kit::Clock::wallClockNow() - std::chrono::hours(24 * 7);
    app::VTTools::setSingletonObject(
        kit::Value(kit::formatDate(old, app::VTInitializeQvoPay::kStampPattern).valueOr("")), app::keys::currentTime);
  }
  static bool sessionFiled() {
    return kit::Keychain::shared().get(app::SessionKeeper::kKeychainService, app::SessionKeeper::kCookiesAccount)
        .has_value();
  }

  size_t signInsBefore = 0;
};

TEST_F(RestartedAppTest, ARestartedAppWithItsLoginAndOldKeysReachesTheCashierAndPays) {
  ASSERT_NO_FATAL_FAILURE(firstLaunchSignedIn());
  // The session is filed with the login, in the keychain only the user may
  // read; the user defaults hold no cookie.
  ASSERT_TRUE(sessionFiled());
  const auto keychainFile = kit::Keychain::shared().file();
  struct stat st {};
  ASSERT_EQ(stat(keychainFile.c_str(), &st), 0) << keychainFile;
  EXPECT_EQ(st.st_mode & 0777, 0600);
  const std::string filed = *kit::Keychain::shared().get(app::SessionKeeper::kKeychainService,
                                                        app::SessionKeeper::kCookiesAccount);
  EXPECT_NE(filed.find("VTSESSION"), std::string::npos);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kit::Paths::preferences())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("VTSESSION"), std::string::npos) << entry.path();
  }

  ASSERT_NO_FATAL_FAILURE(restart());
  ASSERT_TRUE(kit::net::HttpSession::cookies().empty()) << "a new process knows no cookie";
  ASSERT_NO_FATAL_FAILURE(launchToTabs());
  ASSERT_NO_FATAL_FAILURE(dismissUpdatePrompt());
  keysSevenDaysOld();
  const size_t fetchesBefore = api->requests("/api_v6/pay_api.php", "getWorkingKey").size();

  // The booking: its confirmation sets the wallet up, fetching the keys anew.
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  EXPECT_GT(api->requests("/api_v6/pay_api.php", "getWorkingKey").size(), fetchesBefore) << "the old keys fetched anew";
  auto token = watchPayResults();
  const int64_t before = balanceCents();
  ASSERT_TRUE(payWithTheBalance()) << tree();
  EXPECT_TRUE(driver.findByText("支付成功！")) << tree();
  EXPECT_EQ(before - balanceCents(), static_cast<int64_t>(confirmation->orderTotalfee * 100 + 0.5));
  EXPECT_EQ(api->requests("/api_v6/user_api.php", "login").size(), signInsBefore) << "nobody signed in";

  // The logout drops the session with the login.
  app::VTTools::setSingletonObject(std::nullopt, app::keys::VTUID);
  EXPECT_FALSE(sessionFiled());
  EXPECT_TRUE(kit::net::HttpSession::cookies().empty());
}

// The stored login's session ended at the server (its logout came from
// elsewhere): the restarted app's key fetch is refused "请先登录". Loading the
// personal centre says nothing of it; a tap on 我的余额 leads to the login
// screen instead of a silent wallet.
TEST_F(RestartedAppTest, AStoredLoginWhoseSessionEndedLeadsToTheLoginScreen) {
  ASSERT_NO_FATAL_FAILURE(firstLaunchSignedIn());
  // The session ends at the server.
  kit::net::HttpSession session;
  std::optional<bool> ended;
  session.postForm(api->root() + "api_v6/user_api.php", {{"action", "logout"}, {"uid", kDemoWorldUser}},
                   [&](const kit::net::HttpResult& r) { ended = r.ok(); });
  ASSERT_TRUE(waitFor([&] { return ended.has_value(); }, "the logout at the server"));
  ASSERT_TRUE(*ended);

  ASSERT_NO_FATAL_FAILURE(restart());
  ASSERT_NO_FATAL_FAILURE(launchToTabs());
  ASSERT_NO_FATAL_FAILURE(dismissUpdatePrompt());
  keysSevenDaysOld();
  const size_t fetches = api->requests("/api_v6/pay_api.php", "getWorkingKey").size();
  selectTab(kMineTab);  // the centre sets the wallet up when it loads
  auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
  ASSERT_TRUE(centre) << tree();
  ASSERT_TRUE(waitFor([&] { return api->requests("/api_v6/pay_api.php", "getWorkingKey").size() > fetches; },
                      "the centre's set-up"));
  kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  EXPECT_EQ(centre->presentedViewController(), nullptr) << "loading the centre leads nowhere" << tree();
  ASSERT_TRUE(driver.tapRow(centre->tableView.get(), {3, 0})) << tree();  // 我的余额
  ASSERT_TRUE(waitFor(
      [&] {
        auto* gate = dynamic_cast<kit::ui::NavigationController*>(centre->presentedViewController());
        return gate && dynamic_cast<app::VTRegisterViewController*>(gate->topViewController());
      },
      "the login screen"));
  const auto refusals = api->requests("/api_v6/pay_api.php", "getWorkingKey");
  ASSERT_FALSE(refusals.empty());
  shot("session_ended_login");
}

}  // namespace
}  // namespace e2e
