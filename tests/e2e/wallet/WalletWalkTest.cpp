// The logged-in demo user's wallet, end to end: the application launched with
// its tab bar, the wallet set up with the keys the API stand-in hands out, the
// personal centre's "我的余额" showing the balance from the gateway stand-in and
// paging through the statement, then its "我的银行卡" binding a card with the
// SMS code the stand-in sent, and the card list showing it. Both are reached by
// tapping the personal centre's rows, which start the facade's flows on the
// fourth tab's navigation stack.
#include <gtest/gtest.h>

#include "app/account/VTPersonalCenterViewController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "tests/e2e/app/AppStage.h"
#include "wallet/account/BankCardManageViewController.h"
#include "wallet/account/CardBinding.h"
#include "wallet/account/CheckAccountViewController.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/tests/GatewayProcess.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using wallet::testing::DemoMember;

constexpr size_t kPersonalCentreTab = 3;
constexpr long kWalletSection = 3;  // "我的余额", "我的银行卡", ...

class WalletWalkTest : public AppEndToEndTest {
 protected:
  void TearDown() override {
    wallet::QvoPaySDK::defaultService().logout();
    AppEndToEndTest::TearDown();
  }

  // Settings naming both stand-ins; the guide seen before; the tab bar up and
  // the version prompt declined.
  void launchWithWallet() {
    ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
    ASSERT_NO_FATAL_FAILURE(pointWalletAt(gateway.base()));
    guideSeenAtAnEarlierLaunch();
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    if (waitFor([&] { return driver.findByText("取消") != nullptr; }, "the update prompt")) {
      ASSERT_TRUE(driver.tapText("取消")) << tree();
      clock.advance(100ms);
      driver.finishAnimations();
    }
  }

  // The user logs in (the login screen stores the id) and the wallet is set up.
  void logInAndSetUpTheWallet() {
    app::VTTools::setSingletonObject(kit::Value("10086"), app::keys::VTUID);
    app::VTInitializeQvoPay().initQvoPayWithNetWorking();
    ASSERT_TRUE(waitFor([&] { return gateway.requests("idCertification").size() == 1; }, "the wallet's check"));
    kit::RunLoop::main().runUntil([] { return false; }, 300ms);
    ASSERT_EQ(wallet::QvoPaySingleton::sharedQvoPaySingleton().memberId, DemoMember::kMemberId);
  }

  // The user taps a wallet row of the personal centre ("我的余额" or
  // "我的银行卡"): the centre starts the facade's flow on the tab's stack and
  // hides the tab bar once the flow's screen is pushed.
  void tapThePersonalCentreRow(long row, const std::string& title) {
    auto* nav = stack(kPersonalCentreTab);
    ASSERT_NE(nav, nullptr);
    nav->popToRootViewControllerAnimated(false);  // back to the personal centre, its bar again
    driver.finishAnimations();
    ASSERT_NO_FATAL_FAILURE(selectTab(kPersonalCentreTab));
    auto centre = topOf<app::VTPersonalCenterViewController>(kPersonalCentreTab);
    ASSERT_TRUE(centre) << tree();
    const auto at = kit::ui::IndexPath::indexPathForRow(row, kWalletSection);
    centre->tableView->scrollToRowAtIndexPath(at, kit::ui::TableViewScrollPosition::None, false);
    auto cell = centre->tableView->cellForRowAtIndexPath(at);
    ASSERT_TRUE(cell && cell->textLabel()->text() == title) << tree();
    const size_t depth = nav->viewControllers().size();
    ASSERT_TRUE(driver.tapRow(centre->tableView.get(), at)) << tree();
    ASSERT_TRUE(waitFor([&] { return nav->viewControllers().size() > depth; }, "the wallet's screen"));
    driver.finishAnimations();
    EXPECT_TRUE(app::MainViewController::of(centre.get())->tabbarView->hidden);
  }

  template <class T>
  T* top() {
    auto* nav = stack(kPersonalCentreTab);
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }
  template <class T>
  T* waitTop(const char* what) {
    waitFor([&] { return top<T>() != nullptr; }, what);
    driver.finishAnimations();
    return top<T>();
  }
  bool idle(kit::ui::View* view, const char* what) {
    return waitFor(
        [&] {
          for (auto& o : kit::ui::ProgressOverlay::overlaysOn(view))
            if (o->mode == kit::ui::ProgressOverlayMode::Indeterminate) return false;
          return true;
        },
        what);
  }

  ApiStandIn api;
  wallet::testing::GatewayProcess gateway;
};

TEST_F(WalletWalkTest, BalanceStatementAndACardBoundFromThePersonalCentre) {
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NE(gateway.port(), 0) << "the gateway stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(logInAndSetUpTheWallet());

  // "我的余额": the balance page with the stand-in's balance, exactly.
  ASSERT_NO_FATAL_FAILURE(tapThePersonalCentreRow(0, "我的余额"));
  auto* page = waitTop<wallet::CheckAccountViewController>("the balance page");
  ASSERT_TRUE(page) << tree();
  auto* balance = dynamic_cast<kit::ui::Label*>(
      page->view()->viewWithTag(wallet::CheckAccountViewController::kBalanceTag).get());
  ASSERT_TRUE(balance);
  EXPECT_EQ(balance->text(), "1234567.89");

  // The statement of the available funds: 25 lines in pages of ten.
  ASSERT_TRUE(driver.tapText("明细")) << tree();
  auto* detail = waitTop<wallet::AccountDetailViewController>("the statement");
  ASSERT_TRUE(detail) << tree();
  ASSERT_TRUE(waitFor([&] { return gateway.requests(wallet::service::kQueryFlow).size() == 1; }, "page 1"));
  ASSERT_TRUE(idle(detail->view().get(), "page 1's answer"));
  EXPECT_EQ(detail->dataArray.size(), 10u);
  const size_t shownAfter[] = {20, 25};  // pages 2 and 3
  for (int page = 2; page <= 3; ++page) {
    detail->footer()->beginRefreshing();
    ASSERT_TRUE(waitFor([&] { return gateway.requests(wallet::service::kQueryFlow).size() == size_t(page); }, "a page"));
    ASSERT_TRUE(idle(detail->view().get(), "a page's answer"));
    kit::RunLoop::main().runUntil([] { return false; }, 100ms);
    EXPECT_EQ(detail->dataArray.size(), shownAfter[page - 2]) << "page " << page;
    EXPECT_EQ(gateway.lastBody(wallet::service::kQueryFlow)["pageNum"], kit::Value(page));
  }
  EXPECT_TRUE(detail->footer()->hidden);

  // "银行卡": the card list, a new card bound with the SMS code, listed.
  ASSERT_NO_FATAL_FAILURE(tapThePersonalCentreRow(1, "我的银行卡"));
  auto* cards = waitTop<wallet::BankCardManageViewController>("the card list");
  ASSERT_TRUE(cards) << tree();
  ASSERT_TRUE(waitFor([&] { return cards->queryCardsArray.size() == 2; }, "the cards"));
  ASSERT_TRUE(driver.tapText("添加新银行卡")) << tree();
  auto* bind = waitTop<wallet::BindCardViewController>("the card-number entry");
  ASSERT_TRUE(bind) << tree();
  ASSERT_TRUE(waitFor([&] { return bind->nameContentTextField->text() == "王小明"; }, "the holder's name"));
  ASSERT_TRUE(driver.type(bind->idNumTextField.get(), "11010519900307451X"));
  ASSERT_TRUE(driver.type(bind->cardNumTextField.get(), "6217001234567890123"));
  ASSERT_TRUE(driver.tap(bind->nextButton));
  auto* details = waitTop<wallet::IdentityAuthViewController>("the holder details");
  ASSERT_TRUE(details) << tree();
  ASSERT_TRUE(waitFor([&] { return details->cardTypeButton->currentTitle() == "建设银行 借记卡"; }, "the brand"));
  ASSERT_TRUE(idle(details->view().get(), "the brands' answer"));
  ASSERT_TRUE(driver.type(details->phoneNumTextField.get(), "13912345678"));
  ASSERT_TRUE(driver.tap(details->nextButton)) << tree();
  auto* code = waitTop<wallet::CodeIdentityViewController>("the bind code");
  ASSERT_TRUE(code) << tree();
  ASSERT_TRUE(waitFor([&] { return !gateway.lastSmsCode().empty(); }, "the SMS code"));
  ASSERT_TRUE(driver.type(code->codeTextField.get(), gateway.lastSmsCode()));
  ASSERT_TRUE(driver.tap(code->sureButton));
  ASSERT_TRUE(waitFor([&] { return driver.findByText("我知道了") != nullptr; }, "the bound card's notice"));
  ASSERT_TRUE(driver.tapText("我知道了"));
  ASSERT_TRUE(waitFor([&] { return top<wallet::BankCardManageViewController>() == cards && cards->queryCardsArray.size() == 3; },
                      "the card list with the new card"));
  EXPECT_TRUE(driver.findByText("建设银行")) << tree();
  EXPECT_EQ(gateway.member(DemoMember::kMemberId)["cards"].size(), 3u);
}

}  // namespace
}  // namespace e2e
