// The README's demo paragraph, walked as written, in the launched application
// against the demo stand-ins (the API server with the demo world and users, the
// wallet gateway with its demo member, the SMS stand-in playing the phone).
// A newcomer registers with the code the phone received and starts empty: no
// orders, their number for a name, the world's new-user coupon the only one,
// counted and listed on the coupon page. The demo user logs in on the login
// screen, books a room type of the home tab without touching the form (the
// defaults are a booking the world takes: tomorrow and the day after, whole
// hours from the opening), takes the coupon, pays from the balance with the pay
// password, meets the pay-result page, and "我的订单" shows the order paid.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "app/account/VTLoginViewController.h"
#include "app/account/VTPersonalCenterViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "app/account/VTResetViewController.h"
#include "app/booking/VTPayResultController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "app/orders/VTUserCenterCouponListController.h"
#include "kit/net/HttpSession.h"
#include "tests/e2e/app/DemoWorldStage.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/tests/GatewayProcess.h"
#include "wallet/pay/ChoosePayModeViewController.h"
#include "wallet/pay/PayViewController.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using wallet::testing::DemoMember;

constexpr size_t kHomeTab = 0, kMineTab = 3;
const std::string kDemoPhone = "13800000000", kDemoPassword = "demo1234";
const std::string kNewcomerPhone = "13922223333";
// The personal centre's coupon row ("我的优惠券", its count in personArr[3]).
constexpr long kCouponSection = 3, kCouponRow = 2;
constexpr size_t kCouponCount = 3;

class ReadmeWalkTest : public DemoWorldTest {
 protected:
  void TearDown() override {
    wallet::QvoPaySDK::defaultService().logout();
    DemoWorldTest::TearDown();
  }

  // As ./run.sh starts it: the API stand-in told where the gateway and the
  // phone are, the application's wallet pointed at the gateway.
  void launchTheDemo() {
    ASSERT_NE(api->port(), 0) << "the API stand-in did not start";
    ASSERT_NE(gateway.port(), 0) << "the gateway stand-in did not start";
    ASSERT_NE(phone.port(), 0) << "the SMS stand-in did not start";
    ASSERT_TRUE(api->control(kit::Value::object(
        {{"wallet_gateway", gateway.base()}, {"sms_url", phone.root() + "sms"}})));
    ASSERT_NO_FATAL_FAILURE(useSettings(*api, nullptr, api->root()));
    const auto overlay = dataRoot / "wallet-settings.json";
    std::ofstream(overlay) << kit::Value::object({{"wallet", kit::Value::object({{"gateway_base", gateway.base()}})}})
                                  .toJson();
    ASSERT_EQ(settings->overlay(overlay.string()), "");
    guideSeenAtAnEarlierLaunch();
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    ASSERT_NO_FATAL_FAILURE(dismissUpdatePrompt());
  }

  // The code in the next text the phone shows for the number ("" when none came).
  std::string textedCode(const std::string& mobile) {
    const auto text = phone.nextLine();
    EXPECT_TRUE(text.has_value()) << "no text on the phone";
    if (!text) return "";
    EXPECT_EQ(text->rfind("短信 " + mobile + ": ", 0), 0u) << *text;
    const auto at = text->find("验证码");
    if (at == std::string::npos) return "";
    std::string code;
    for (size_t i = at + std::string("验证码").size();
         i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])); ++i)
      code += (*text)[i];
    return code;
  }

  // The body of a page of the stand-in, as the web view would be given it.
  std::string page(const std::string& url) {
    const auto r = kit::net::HttpSession().getSync(url, {}, std::chrono::duration_cast<std::chrono::milliseconds>(kWait));
    return r.ok() ? r.response.body : std::string();
  }

  template <class T>
  T* top(size_t tab = kHomeTab) {
    auto* nav = stack(tab);
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }

  wallet::testing::GatewayProcess gateway;
  StandIn phone{"sms_standin/sms_standin.py", {"--quiet"}};
};

TEST_F(ReadmeWalkTest, ANewcomerRegistersWithTheTextedCodeAndStartsWithOnlyTheNewUserCoupon) {
  ASSERT_NO_FATAL_FAILURE(launchTheDemo());
  selectTab(kMineTab);
  auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
  ASSERT_TRUE(centre) << tree();

  // The header opens the login screen; its link leads to the registration.
  ASSERT_TRUE(driver.tap(centre->selfBtn)) << tree();
  driver.finishAnimations();
  auto* gate = dynamic_cast<kit::ui::NavigationController*>(centre->presentedViewController());
  ASSERT_NE(gate, nullptr) << tree();
  auto login = gate->topViewController()->sharedAs<app::VTRegisterViewController>();
  ASSERT_TRUE(login) << tree();
  ASSERT_TRUE(driver.tap(login->registerLink));
  driver.finishAnimations();
  auto step = gate->topViewController()->sharedAs<app::VTLoginViewController>();
  ASSERT_TRUE(step) << tree();

  // The code arrives on the phone, and only there.
  ASSERT_TRUE(driver.type(step->phoneNumTextField.get(), kNewcomerPhone));
  ASSERT_TRUE(driver.tap(step->getYanZenButton));
  ASSERT_TRUE(waitFor([&] { return step->flag; }, "the code sent"));
  const std::string code = textedCode(kNewcomerPhone);
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(driver.type(step->yanZhenTextField.get(), code));
  ASSERT_TRUE(driver.tap(step->nextButton));
  ASSERT_TRUE(waitFor([&] { return gate->topViewController()->sharedAs<app::VTResetViewController>() != nullptr; },
                      "the password step"));
  driver.finishAnimations();
  auto password = gate->topViewController()->sharedAs<app::VTResetViewController>();
  ASSERT_TRUE(driver.type(password->myPassTextField.get(), "secret1"));
  ASSERT_TRUE(driver.tap(password->loginButton));
  ASSERT_TRUE(waitFor([] { return app::VTTools::isLoggedIn() && app::VTTools::uid() != kDemoWorldUser; },
                      "the registration and its login"));
  const std::string uid = app::VTTools::uid();
  clock.advance(1500ms);
  driver.finishAnimations();

  // The centre: their number for a name and one coupon, the world's new-user one.
  centre->viewWillAppear(false);
  ASSERT_TRUE(waitFor([&] { return !centre->personArr[kCouponCount].empty(); }, "the newcomer's profile"));
  EXPECT_EQ(centre->nameLabel->text(), kNewcomerPhone);
  EXPECT_EQ(centre->personArr[kCouponCount], "1张");
  EXPECT_EQ(centre->countNumStr, "0") << "no unpaid orders";
  kit::net::HttpSession session;
  std::optional<kit::Value> offered;
  session.postForm(api->root() + "api_v6/order_api.php", {{"action", "user_coupon"}, {"uid", uid}},
                   [&](const kit::net::HttpResult& r) {
                     offered = kit::Value::parseJson(r.ok() ? r.response.body : "").valueOr(kit::Value());
                   });
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return offered.has_value(); }, kWait));
  ASSERT_EQ((*offered)["data"].size(), 1u) << offered->toJson();
  EXPECT_EQ((*offered)["data"][0]["batch_name"].textOr(""), "新用户立减券");

  // The coupon row opens the page of the user's own coupons.
  ASSERT_TRUE(driver.tapRow(centre->tableView.get(), kit::ui::IndexPath::indexPathForRow(kCouponRow, kCouponSection)))
      << tree();
  driver.finishAnimations();
  auto list = topOf<app::VTUserCenterCouponListController>(kMineTab);
  ASSERT_TRUE(list) << tree();
  ASSERT_TRUE(list->webView && !list->webView->loads().empty()) << tree();
  const std::string shown = page(list->webView->loads().back().url);
  EXPECT_NE(shown.find("新用户立减券"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("周末满送券"), std::string::npos) << "the demo user's coupons are not theirs\n" << shown;
  EXPECT_EQ(shown.find("满200减20"), std::string::npos) << shown;
}

TEST_F(ReadmeWalkTest, TheDemoUserBooksWithTheFormsDefaultsAndPaysFromTheBalance) {
  ASSERT_NO_FATAL_FAILURE(launchTheDemo());

  // "choose a room type on the home tab, book it": the form untouched.
  auto form = openFirstRoomType();
  ASSERT_TRUE(form && form->maxRoomNumber.has_value()) << tree();
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  driver.finishAnimations();
  auto* gate = dynamic_cast<kit::ui::NavigationController*>(form->presentedViewController());
  ASSERT_NE(gate, nullptr) << "the login screen\n" << tree();
  auto login = gate->topViewController()->sharedAs<app::VTRegisterViewController>();
  ASSERT_TRUE(login) << tree();
  ASSERT_TRUE(driver.type(login->phoneField.get(), kDemoPhone));
  ASSERT_TRUE(driver.type(login->passFiled.get(), kDemoPassword));
  ASSERT_TRUE(driver.tap(login->loginButton));
  ASSERT_TRUE(waitFor([] { return app::VTTools::uid() == kDemoWorldUser; }, "the phone login"));
  clock.advance(app::VTRegisterViewController::kCloseDelay);
  driver.finishAnimations();
  ASSERT_EQ(form->presentedViewController(), nullptr) << tree();

  // "立即支付" again: the world takes the defaults and the confirmation shows them.
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  ASSERT_TRUE(waitFor([&] { return topOf<app::VTOrderConfirmationViewController>(kHomeTab) != nullptr; },
                      "the confirmation (the booking accepted)"))
      << tree();
  const auto sent = api->requests("/api_v6/schedule_api.php", "schedule_step2").at(0)["form"];
  const auto zone = kit::TimeZone::device();
  const auto now = kit::Clock::wallClockNow();
  EXPECT_EQ(sent["start_date"].textOr(""), app::CalendarCommon::getDateStr(app::CalendarCommon::addDays(now, 1, zone), zone));
  EXPECT_EQ(sent["end_date"].textOr(""), app::CalendarCommon::getDateStr(app::CalendarCommon::addDays(now, 2, zone), zone));
  EXPECT_EQ(sent["start_time"].textOr(""), form->schoolDetail->start_time);
  auto confirmation = topOf<app::VTOrderConfirmationViewController>(kHomeTab);
  ASSERT_TRUE(waitFor([&] { return !confirmation->orderDataArray.empty(); }, "the cart entry"));
  const auto& entry = confirmation->orderDataArray.front();
  EXPECT_EQ(entry.start_time, sent["start_time"].textOr(""));
  EXPECT_EQ(entry.end_time, sent["end_time"].textOr(""));
  const double fee = kit::Value(entry.fee).doubleOr(0);
  ASSERT_GE(fee, 300) << "the new-user coupon's threshold";

  // The coupon takes 50 off; the cashier asks the gateway for the rest.
  ASSERT_TRUE(chooseFirstCoupon(confirmation)) << tree();
  ASSERT_DOUBLE_EQ(confirmation->orderTotalfee, fee - 50);
  const std::string total = twoDecimals(confirmation->orderTotalfee);
  ASSERT_TRUE(waitFor([&] { return !gateway.requests(wallet::service::kIdCertification).empty(); },
                      "the wallet's set-up"));
  kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  ASSERT_TRUE(waitFor(
      [&] {
        auto* cashier = top<wallet::ChoosePayModeViewController>();
        return cashier && cashier->sureButton;
      },
      "the cashier"))
      << tree();
  auto* cashier = top<wallet::ChoosePayModeViewController>();
  EXPECT_EQ(cashier->payAmount, total);
  EXPECT_TRUE(driver.findByText("余额支付")) << tree();

  // The pay password 147258 pays it; the pay-result page follows.
  ASSERT_TRUE(driver.tap(cashier->sureButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::PayViewController>() != nullptr; }, "the pay-password step"));
  driver.finishAnimations();
  auto* step = top<wallet::PayViewController>();
  ASSERT_TRUE(driver.type(step->passwordTextView->textField().get(), DemoMember::kPayPassword));
  ASSERT_TRUE(driver.tap(step->sureButton));
  ASSERT_TRUE(waitFor([&] { return !gateway.requests(wallet::service::kBalancePay).empty(); }, "balancePay"));
  clock.advance(2s);
  ASSERT_TRUE(waitFor([&] { return top<app::VTPayResultController>() != nullptr; }, "the pay-result page")) << tree();
  EXPECT_EQ(top<app::VTPayResultController>()->payResult, "success");

  // "我的订单" shows the order paid, at the total after the coupon.
  auto orders = std::make_shared<app::VTPersonMyOrderViewController>();
  orders->stateStr = "1";
  stack(kHomeTab)->pushViewController(orders, false);
  driver.finishAnimations();
  ASSERT_TRUE(waitFor([&] { return !orders->dataArr.empty(); }, "the ongoing orders"));
  std::optional<app::VTPesonOrder> listed;
  for (const auto& order : orders->dataArr)
    if (order.trade_id == confirmation->trade_Id) listed = order;
  ASSERT_TRUE(listed) << tree();
  EXPECT_EQ(listed->status, "1");
  EXPECT_EQ(listed->real_fee, total);
  EXPECT_EQ(listed->fee, twoDecimals(fee));
}

}  // namespace
}  // namespace e2e
