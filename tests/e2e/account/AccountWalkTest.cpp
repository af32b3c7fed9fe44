// The demo user's way through the account screens: the application launched
// against the API stand-in with the demo replies and users; the fourth tab
// logged out, its header opening the login gate, a phone login, the demo
// profile with its unpaid orders, the message box from the home screen, and a
// logout back to the logged-out rows, with user defaults and keychain checked
// at each step. And the home screen's message button with nobody logged in:
// its gate, the phone login, and the message box once the gate has closed.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/account/VTMessageBoxViewController.h"
#include "app/account/VTMyselfViewController.h"
#include "app/account/VTPersonMoreAboutViewController.h"
#include "app/account/VTPersonalCenterViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "app/discovery/VTHomeNavView.h"
#include "app/discovery/VTHomeViewController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/Keychain.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ProgressOverlay.h"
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

// A walk through the personal centre of the demo user: every row, every part of
// the order strip and every entry of the "更多" page and the about page opens a
// screen that a finger leaves by the back control at the top left, or says
// what it did; the centre is on top again after each.
class CentreWalkTest : public AccountWalkTest {
 protected:
  void SetUp() override {
    AccountWalkTest::SetUp();
    // The customer-service hotline of the deployment.
    const auto extra = dataRoot / "hotline.json";
    std::ofstream(extra) << R"({"app": {"hotline": "400-000-0000"}})";
    ASSERT_EQ(settings->overlay(extra.string()), "");
    // Web pages load as in the running application.
    pages = kit::render::HtmlPageLoader::install();
  }
  void TearDown() override {
    kit::ui::WebPageLoader::install(nullptr);
    AccountWalkTest::TearDown();
  }
  std::shared_ptr<kit::render::HtmlPageLoader> pages;
  // The application window's topmost button under the top-left corner of the bar.
  std::shared_ptr<kit::ui::Button> backControl() {
    auto* w = delegate ? delegate->window.get() : nullptr;
    if (!w) return nullptr;
    w->layoutIfNeeded();
    for (auto v = w->hitTest({22, 42}); v; v = v->superview() ? v->superview()->sharedView() : nullptr)
      if (auto b = std::dynamic_pointer_cast<kit::ui::Button>(v)) return b;
    return nullptr;
  }
  // What the tap opened, left again by its back control: true when a screen
  // came (pushed on the tab or presented over it) and went.
  bool leaveByBackControl(kit::ui::ViewController& home, const std::string& what) {
    driver.finishAnimations();
    const bool pushed = stack(kMineTab)->topViewController() != &home;
    const bool presented = home.presentedViewController() != nullptr;
    if (!pushed && !presented) return false;
    // A user waits until the screen has loaded (its busy overlay takes the touches).
    waitFor([&] { return !busy(); }, "the screen's load");
    auto back = backControl();
    EXPECT_TRUE(back) << what << ": no back control at the top left\n" << tree();
    if (!back) return false;
    EXPECT_TRUE(driver.tap(back)) << what;
    driver.finishAnimations();
    clock.advance(std::chrono::seconds(2));  // a screen that closes after a tip
    driver.finishAnimations();
    EXPECT_EQ(stack(kMineTab)->topViewController(), &home) << what << ": not back\n" << tree();
    EXPECT_EQ(home.presentedViewController(), nullptr) << what << ": still presenting\n" << tree();
    return true;
  }
  // The overlays showing in the application's window now.
  std::vector<kit::ui::ProgressOverlay*> overlays() {
    std::vector<kit::ui::ProgressOverlay*> out;
    std::vector<kit::ui::View*> views{delegate->window.get()};
    for (size_t i = 0; i < views.size(); ++i) {
      if (auto* o = dynamic_cast<kit::ui::ProgressOverlay*>(views[i]); o && o->isShowing() && o->isVisibleInTree())
        out.push_back(o);
      for (const auto& v : views[i]->subviews()) views.push_back(v.get());
    }
    return out;
  }
  // Whether a busy overlay covers the screen (it takes the touches).
  bool busy() {
    for (auto* o : overlays())
      if (o->mode != kit::ui::ProgressOverlayMode::Text) return true;
    return false;
  }
  // The text of a message the window shows now (an alert or a text overlay).
  std::string messageShown() {
    if (!driver.alertMessage().empty()) return driver.alertMessage();
    for (auto* o : overlays())
      if (!o->labelText.empty()) return o->labelText;
    return {};
  }
};

TEST_F(CentreWalkTest, TheLoginGateClosesByItsBackControl) {
  launchToTabs();
  ASSERT_FALSE(HasFatalFailure());
  selectTab(kMineTab);
  auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
  ASSERT_TRUE(centre);
  // The header, then "我的优惠券", while logged out.
  const std::function<bool()> openers[] = {[&] { return driver.tap(centre->selfBtn); },
                                           [&] { return driver.tapRow(centre->tableView.get(), {3, 2}); }};
  for (const auto& open : openers) {
    ASSERT_TRUE(open()) << tree();
    driver.finishAnimations();
    ASSERT_NE(centre->presentedViewController(), nullptr) << "the login gate\n" << tree();
    EXPECT_TRUE(leaveByBackControl(*centre, "the login gate"));
    EXPECT_FALSE(app::VTTools::isLoggedIn());
  }
}

TEST_F(CentreWalkTest, EveryRowAndEveryMoreEntryLeadsSomewhereAndBack) {
  app::VTTools::setSingletonObject(kit::Value(kDemoUid), app::keys::VTUID);
  launchToTabs();
  ASSERT_FALSE(HasFatalFailure());
  selectTab(kMineTab);
  auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
  ASSERT_TRUE(centre);
  ASSERT_TRUE(waitFor([&] { return centre->nameLabel->text() == "演示用户"; }, "the demo profile"));

  // The wallet rows open the wallet's own screens, which need its gateway:
  // tests/e2e/wallet walks them with the gateway's stand-in.
  const std::set<std::pair<int, int>> walletRows{{3, 0}, {3, 1}};
  auto* table = centre->tableView.get();
  for (int s = 0; s < static_cast<int>(table->numberOfSections()); ++s) {
    for (int r = 0; r < static_cast<int>(table->numberOfRowsInSection(s)); ++r) {
      if (s == 2 && r == 1) continue;  // the order strip: its three parts act (below)
      const std::string what = "row " + std::to_string(s) + "/" + std::to_string(r);
      SCOPED_TRACE(what);
      if (walletRows.count({s, r}) || s == 5) continue;  // "更多": walked below
      ASSERT_TRUE(driver.tapRow(table, {s, r})) << tree();
      EXPECT_TRUE(leaveByBackControl(*centre, what)) << what << " opened nothing\n" << tree();
    }
  }
  for (int part = 0; part < 3; ++part) {
    table->scrollToRowAtIndexPath({2, 1}, kit::ui::TableViewScrollPosition::Middle, false);
    auto strip = std::dynamic_pointer_cast<app::VTPersonOrderStateTableViewCell>(table->cellForRowAtIndexPath({2, 1}));
    ASSERT_TRUE(strip) << tree();
    ASSERT_TRUE(driver.tap(part == 0 ? strip->onPayButton : part == 1 ? strip->onUseButton : strip->theEndButton));
    EXPECT_TRUE(leaveByBackControl(*centre, "the order strip")) << tree();
  }

  // The "更多" page (row 5/0) and its entries.
  auto* nav = stack(kMineTab);
  ASSERT_TRUE(driver.tapRow(table, {5, 0}));
  driver.finishAnimations();
  auto more = topOf<app::VTPersonMoreAboutViewController>(kMineTab);
  ASSERT_TRUE(more) << tree();
  auto backToMore = [&](const std::string& what) {
    driver.finishAnimations();
    if (nav->topViewController() == more.get() && !more->presentedViewController()) return false;
    auto back = backControl();
    EXPECT_TRUE(back && driver.tap(back)) << what << "\n" << tree();
    driver.finishAnimations();
    EXPECT_EQ(nav->topViewController(), more.get()) << what << "\n" << tree();
    return true;
  };
  const auto& opened = kit::ui::Application::shared().openedURLs();
  const size_t openedBefore = opened.size();
  ASSERT_TRUE(driver.tapText("联系客服"));
  ASSERT_EQ(opened.size(), openedBefore + 1) << "the hotline goes to the application's open-URL path";
  EXPECT_EQ(opened.back(), "tel:400-000-0000");
  ASSERT_TRUE(driver.tapText("意见反馈"));
  // The desktop is asked for its mail program while the page goes on.
  EXPECT_TRUE(waitFor([&] { return more->presentedViewController() || !driver.alertMessage().empty(); },
                      "the mail composer or its refusal"));
  if (more->presentedViewController()) more->dismissViewControllerAnimated(false);
  kit::ui::AlertView::dismissAllWithoutReport();
  for (const char* entry : {"发票信息", "用户协议"}) {
    ASSERT_TRUE(driver.tapText(entry)) << entry;
    EXPECT_TRUE(backToMore(entry)) << entry << " opened nothing";
  }
  ASSERT_TRUE(driver.tapText("关于Vantiro"));
  driver.finishAnimations();
  auto about = topOf<app::VTPersonAboutMyselfViewController>(kMineTab);
  ASSERT_TRUE(about) << tree();
  ASSERT_TRUE(driver.tapText("检查新版本"));
  ASSERT_TRUE(waitFor([&] { return messageShown() == app::VTPersonAboutMyselfViewController::kUpToDate; },
                      "the version check's answer"));
  clock.advance(std::chrono::seconds(3));  // the answer fades
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("去微博吐槽")) << tree();
  driver.finishAnimations();
  EXPECT_NE(nav->topViewController(), about.get()) << "the Weibo editor";
  ASSERT_TRUE(backControl() && driver.tap(backControl()));
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), about.get());
  EXPECT_TRUE(backToMore("the about page"));
  ASSERT_TRUE(driver.tap(backControl()));
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), centre.get());
}

}  // namespace
}  // namespace e2e
