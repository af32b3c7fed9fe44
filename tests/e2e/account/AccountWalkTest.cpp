// The demo user's way through the account screens: the application launched
// against the API stand-in with the demo replies and users; the fourth tab
// logged out, its header opening the login gate, a phone login, the demo
// profile with its unpaid orders, the message box from the home screen, and a
// logout back to the logged-out rows, with user defaults and keychain checked
// at each step. And the home screen's message button with nobody logged in:
// its gate, the phone login, and the message box once the gate has closed.
#include <gtest/gtest.h>

#include <string>

#include "app/account/VTMessageBoxViewController.h"
#include "app/account/VTMyselfViewController.h"
#include "app/account/VTPersonalCenterViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "app/discovery/VTHomeNavView.h"
#include "app/discovery/VTHomeViewController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/Keychain.h"
#include "kit/ui/AlertView.h"
#include "tests/e2e/app/AppStage.h"

namespace e2e {
namespace {

constexpr size_t kHomeTab = 0, kMineTab = 3;
const std::string kDemoPhone = "13800000000", kDemoPassword = "demo1234", kDemoUid = "10086";

class AccountWalkTest : public AppEndToEndTest {
 protected:
  void SetUp() override {
    AppEndToEndTest::SetUp();
    const std::string tools = std::string(VT_SOURCE_DIR) + "/tools/api_server";
    api = std::make_unique<ApiStandIn>(false, tools + "/demo",
                                       std::vector<std::string>{"--accounts", tools + "/account/users.json"});
    useSettings(*api, nullptr, api->root());
    guideSeenAtAnEarlierLaunch();
  }
  static bool walletKeyStored(const std::string& key) {
    return kit::Keychain::shared().get(app::VTTools::kWalletKeychainService, key).has_value();
  }
  std::unique_ptr<ApiStandIn> api;
};

TEST_F(AccountWalkTest, GateLoginProfileMessagesAndLogout) {
  launchToTabs();
  ASSERT_FALSE(HasFatalFailure());
  selectTab(kMineTab);
  auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
  ASSERT_TRUE(centre) << tree();
  EXPECT_EQ(centre->nameLabel->text(), app::VTPersonalCenterViewController::kLoggedOutName);

  // The header opens the gate; the demo user logs in by phone.
  ASSERT_TRUE(driver.tap(centre->selfBtn)) << tree();
  driver.finishAnimations();
  auto* presented = centre->presentedViewController();
  ASSERT_NE(presented, nullptr) << tree();
  auto gateStack = dynamic_cast<kit::ui::NavigationController*>(presented);
  ASSERT_NE(gateStack, nullptr);
  auto login = gateStack->topViewController()->sharedAs<app::VTRegisterViewController>();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->loginComeFromStr, "UserCenter");
  ASSERT_TRUE(driver.type(login->phoneField.get(), kDemoPhone));
  ASSERT_TRUE(driver.type(login->passFiled.get(), kDemoPassword));
  ASSERT_TRUE(driver.tap(login->loginButton));
  ASSERT_TRUE(waitFor([] { return app::VTTools::uid() == kDemoUid; }, "the phone login"));
  clock.advance(app::VTRegisterViewController::kCloseDelay);
  driver.finishAnimations();
  EXPECT_EQ(centre->presentedViewController(), nullptr) << "the gate closed";
  EXPECT_TRUE(waitFor([] { return walletKeyStored(app::keys::SecretKey); }, "the wallet set-up after the login"));

  // The demo profile: its name, its organisation, and the badge of its one
  // unpaid order (the order list's count).
  centre->viewWillAppear(false);
  ASSERT_TRUE(waitFor([&] { return centre->nameLabel->text() == "演示用户"; }, "the demo profile"));
  EXPECT_EQ(centre->countNumStr, "1");
  EXPECT_EQ(kit::UserDefaults::standard().string(app::keys::NICKNAME).value_or(""), "演示用户");

  // The message box from the home screen: every category has its messages.
  selectTab(kHomeTab);
  auto home = topOf<app::VTHomeViewController>(kHomeTab);
  ASSERT_TRUE(home);
  home->pushToMessageBoxViewController();
  driver.finishAnimations();
  auto box = topOf<app::VTMessageBoxViewController>(kHomeTab);
  ASSERT_TRUE(box) << tree();
  ASSERT_TRUE(waitFor([&] { return box->mainTableView != nullptr; }, "the message box"));
  ASSERT_EQ(box->dataArr.size(), 3u);
  for (const auto& category : box->dataArr) EXPECT_FALSE(category.empty());
  auto firstRow = std::dynamic_pointer_cast<app::VTMsgBoxTableViewCell>(
      box->mainTableView->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(firstRow);
  EXPECT_EQ(firstRow->timeLabel->text(), "刚刚") << "the newest order message is 45 s old";
  stack(kHomeTab)->popViewControllerAnimated(false);
  driver.finishAnimations();

  // Personal information, then logout: back to the logged-out rows.
  selectTab(kMineTab);
  ASSERT_TRUE(waitFor([&] { return centre->nameLabel->text() == "演示用户"; }, "the centre's profile again"));
  // The page starts the wallet set-up again; without a gateway it fetches the
  // keys anew. Its end shows as the key stored again.
  ASSERT_TRUE(kit::Keychain::shared().delete_(app::VTTools::kWalletKeychainService, app::keys::SecretKey));
  ASSERT_TRUE(driver.tap(centre->selfBtn)) << tree();
  driver.finishAnimations();
  auto myself = topOf<app::VTMyselfViewController>(kMineTab);
  ASSERT_TRUE(myself) << tree();
  ASSERT_TRUE(waitFor([&] { return myself->tableView != nullptr; }, "the personal information"));
  ASSERT_TRUE(waitFor([] { return walletKeyStored(app::keys::SecretKey); }, "the page's wallet set-up"));
  EXPECT_EQ(myself->personMsgModel.nickname, "演示用户");
  myself->outRegistBtnClick();
  ASSERT_TRUE(driver.tapAlertButton("确定"));
  ASSERT_TRUE(waitFor([] { return !app::VTTools::isLoggedIn(); }, "the logout"));
  for (const auto& key : {app::keys::SecretKey, app::keys::Partner, app::keys::MemberId, app::keys::SecretKeyForDES,
                          app::keys::currentTime})
    EXPECT_FALSE(walletKeyStored(key)) << key;
  for (const auto& key : {app::keys::VTUID, app::keys::ORG_AUTH, app::keys::AVATAR, app::keys::NICKNAME})
    EXPECT_FALSE(kit::UserDefaults::standard().contains(key)) << key;
  clock.advance(std::chrono::milliseconds(500));
  driver.finishAnimations();
  ASSERT_TRUE(waitFor([&] { return topOf<app::VTPersonalCenterViewController>(kMineTab) != nullptr; }, "the centre"));
  centre->viewWillAppear(false);
  EXPECT_EQ(centre->nameLabel->text(), app::VTPersonalCenterViewController::kLoggedOutName);
}

TEST_F(AccountWalkTest, TheMessageButtonsGateEndsInTheMessageBoxAfterThePhoneLogin) {
  ASSERT_NO_FATAL_FAILURE(launchToTabs());
  auto home = topOf<app::VTHomeViewController>(kHomeTab);
  ASSERT_TRUE(home && home->navView) << tree();
  // The user taps once the store list's progress overlay has gone.
  ASSERT_TRUE(waitFor([&] { return home->result.has_value() && !home->isRequestingStoreList(); }, "the store list"));
  ASSERT_TRUE(driver.tap(home->navView->messageBtn)) << tree();
  driver.finishAnimations();
  auto gate = dynamic_cast<kit::ui::NavigationController*>(home->presentedViewController());
  ASSERT_NE(gate, nullptr) << tree();
  auto login = gate->topViewController()->sharedAs<app::VTRegisterViewController>();
  ASSERT_TRUE(login) << tree();
  EXPECT_EQ(topOf<app::VTHomeViewController>(kHomeTab), home) << "nothing is pushed before the login";

  ASSERT_TRUE(driver.type(login->phoneField.get(), kDemoPhone));
  ASSERT_TRUE(driver.type(login->passFiled.get(), kDemoPassword));
  ASSERT_TRUE(driver.tap(login->loginButton)) << tree();
  ASSERT_TRUE(waitFor([] { return app::VTTools::uid() == kDemoUid; }, "the phone login"));
  EXPECT_EQ(topOf<app::VTHomeViewController>(kHomeTab), home) << "the box waits for the gate to close";
  clock.advance(app::VTRegisterViewController::kCloseDelay);
  driver.finishAnimations();

  EXPECT_EQ(home->presentedViewController(), nullptr) << "the gate closed";
  auto box = topOf<app::VTMessageBoxViewController>(kHomeTab);
  ASSERT_TRUE(box) << tree();
  ASSERT_TRUE(waitFor([&] { return box->mainTableView != nullptr; }, "the user's messages"));
  ASSERT_EQ(box->dataArr.size(), 3u);
  for (const auto& category : box->dataArr) EXPECT_FALSE(category.empty());
}

}  // namespace
}  // namespace e2e
