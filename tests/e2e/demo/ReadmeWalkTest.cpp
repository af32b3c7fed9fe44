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
// And the whole road for a newcomer: registered, the defaults booked, the
// coupon taken, a contact made on the picker, led from the cashier to opening
// a wallet account (real name, pay password), a debit card bound from the
// cashier's new-card row with the code the gateway texted, the booking paid by
// that card with the next texted code; the gateway charged the booked total
// and "我的订单" shows it paid.
// The demo user, logged in, opens "陪读" in the personal centre and types the
// demo classroom's password 12345: at any hour of the stand-in's first day and
// the next but their last, late in the evening and at night too, the classroom
// has started (its platform is out of reach here); before and after its
// booking the page says when it starts or when it ended, as the world's clock
// stands.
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
#include "app/booking/VTContacterListViewController.h"
#include "app/booking/VTPayResultController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/liveview/LiveStatusPages.h"
#include "app/liveview/VTCompanyViewController.h"
#include "app/orders/VTNewOrEditContacterViewController.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "app/orders/VTUserCenterCouponListController.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/AlertView.h"
#include "tests/e2e/app/DemoWorldStage.h"
#include "wallet/account/CardBinding.h"
#include "wallet/account/OpenAccountViewController.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/tests/GatewayProcess.h"
#include "wallet/pay/BankCardPayViewController.h"
#include "wallet/pay/ChoosePayModeViewController.h"
#include "wallet/pay/PayViewController.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using wallet::testing::DemoMember;

constexpr size_t kHomeTab = 0, kMineTab = 3;
const std::string kDemoPhone = "13800000000", kDemoPassword = "demo1234";
const std::string kNewcomerPhone = "13922223333";
// What the newcomer gives the wallet: a real name with a well-formed identity
// number, a pay password, a debit card of a bank the gateway knows (建设银行).
const std::string kNewcomerName = "新用户", kNewcomerIdNumber = "440301198511202335";
const std::string kNewcomerPayPassword = "135792", kNewcomerCard = "6217001234567890123";
constexpr size_t kFirstCardRow = 3;  // balance, WeChat Pay, Alipay, then the saved cards
// The personal centre's coupon row ("我的优惠券", its count in personArr[3]).
constexpr long kCouponSection = 3, kCouponRow = 2;
constexpr size_t kCouponCount = 3;
// The personal centre's "陪读" row.
constexpr long kLiveViewSection = 4, kLiveViewRow = 1;
const std::string kDemoClassroomPassword = "12345";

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
    ASSERT_NO_FATAL_FAILURE(pointWalletAt(gateway.base()));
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

  // The login screen `presenter` shows (in its navigation controller).
  void loginScreenOf(kit::ui::ViewController& presenter, std::shared_ptr<app::VTRegisterViewController>* login) {
    auto* gate = dynamic_cast<kit::ui::NavigationController*>(presenter.presentedViewController());
    ASSERT_NE(gate, nullptr) << "the login screen\n" << tree();
    *login = gate->topViewController()->sharedAs<app::VTRegisterViewController>();
    ASSERT_TRUE(*login) << tree();
  }

  // The personal centre's header opens the login screen.
  void loginFromTheCentre(std::shared_ptr<app::VTRegisterViewController>* login) {
    selectTab(kMineTab);
    auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
    ASSERT_TRUE(centre) << tree();
    ASSERT_TRUE(driver.tap(centre->selfBtn)) << tree();
    driver.finishAnimations();
    ASSERT_NO_FATAL_FAILURE(loginScreenOf(*centre, login));
  }

  // The demo user's phone and password on the login screen, until it closes.
  void logInAsTheDemoUser(app::VTRegisterViewController& login) {
    ASSERT_TRUE(driver.type(login.phoneField.get(), kDemoPhone));
    ASSERT_TRUE(driver.type(login.passFiled.get(), kDemoPassword));
    ASSERT_TRUE(driver.tap(login.loginButton));
    ASSERT_TRUE(waitFor([] { return app::VTTools::uid() == kDemoWorldUser; }, "the phone login"));
    clock.advance(app::VTRegisterViewController::kCloseDelay);
    driver.finishAnimations();
  }

  // From the personal centre's header, through the registration with the
  // code the phone received, to the newcomer logged in.
  void registerNewcomer() {
    // The header opens the login screen; its link leads to the registration.
    std::shared_ptr<app::VTRegisterViewController> login;
    ASSERT_NO_FATAL_FAILURE(loginFromTheCentre(&login));
    kit::ui::NavigationController* gate = login->navigationController();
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
    clock.advance(1500ms);
    driver.finishAnimations();
  }

  // The form's "立即支付", its defaults untouched, up to the confirmation
  // showing what the world booked; the new-user coupon taken (`fee` before it,
  // `total` after it); the wallet set up for the user.
  void confirmTheDefaults(const std::shared_ptr<app::VTReserveViewController>& form) {
    ASSERT_TRUE(driver.tapText("立即支付")) << tree();
    ASSERT_TRUE(waitFor([&] { return topOf<app::VTOrderConfirmationViewController>(kHomeTab) != nullptr; },
                        "the confirmation (the booking accepted)"))
        << tree();
    const auto sent = api->requests("/api_v6/schedule_api.php", "schedule_step2").at(0)["form"];
    const auto zone = kit::TimeZone::device();
    const auto now = kit::Clock::wallClockNow();
    EXPECT_EQ(sent["start_date"].textOr(""),
              app::CalendarCommon::getDateStr(app::CalendarCommon::addDays(now, 1, zone), zone));
    EXPECT_EQ(sent["end_date"].textOr(""),
              app::CalendarCommon::getDateStr(app::CalendarCommon::addDays(now, 2, zone), zone));
    EXPECT_EQ(sent["start_time"].textOr(""), form->schoolDetail->start_time);
    confirmation = topOf<app::VTOrderConfirmationViewController>(kHomeTab);
    ASSERT_TRUE(waitFor([&] { return !confirmation->orderDataArray.empty(); }, "the cart entry"));
    const auto& entry = confirmation->orderDataArray.front();
    EXPECT_EQ(entry.start_time, sent["start_time"].textOr(""));
    EXPECT_EQ(entry.end_time, sent["end_time"].textOr(""));
    fee = kit::Value(entry.fee).doubleOr(0);
    ASSERT_GE(fee, 300) << "the new-user coupon's threshold";

    // The coupon takes 50 off; the cashier will ask the gateway for the rest.
    ASSERT_TRUE(chooseFirstCoupon(confirmation)) << tree();
    ASSERT_DOUBLE_EQ(confirmation->orderTotalfee, fee - 50);
    total = twoDecimals(confirmation->orderTotalfee);
    ASSERT_TRUE(waitFor([&] { return !gateway.requests(wallet::service::kIdCertification).empty(); },
                        "the wallet's set-up"));
    kit::RunLoop::main().runUntil([] { return false; }, 300ms);
  }

  // The pay-result page after a payment, then "我的订单" showing the booking
  // paid at the total after the coupon.
  void paidAndListed() {
    ASSERT_TRUE(waitFor([&] { return top<app::VTPayResultController>() != nullptr; }, "the pay-result page"))
        << tree();
    EXPECT_EQ(top<app::VTPayResultController>()->payResult, "success");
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

  template <class T>
  T* top(size_t tab = kHomeTab) {
    auto* nav = stack(tab);
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }

  wallet::testing::GatewayProcess gateway;
  StandIn phone{"sms_standin/sms_standin.py", {"--quiet"}};
  std::shared_ptr<app::VTOrderConfirmationViewController> confirmation;
  double fee = 0;
  std::string total;
};

TEST_F(ReadmeWalkTest, ANewcomerRegistersWithTheTextedCodeAndStartsWithOnlyTheNewUserCoupon) {
  ASSERT_NO_FATAL_FAILURE(launchTheDemo());
  ASSERT_NO_FATAL_FAILURE(registerNewcomer());
  const std::string uid = app::VTTools::uid();
  auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
  ASSERT_TRUE(centre) << tree();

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
  std::shared_ptr<app::VTRegisterViewController> login;
  ASSERT_NO_FATAL_FAILURE(loginScreenOf(*form, &login));
  ASSERT_NO_FATAL_FAILURE(logInAsTheDemoUser(*login));
  ASSERT_EQ(form->presentedViewController(), nullptr) << tree();

  // "立即支付" again: the world takes the defaults and the confirmation shows them.
  ASSERT_NO_FATAL_FAILURE(confirmTheDefaults(form));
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
  ASSERT_TRUE(answered()) << tree();
  clock.advance(2s);
  // The pay-result page; "我的订单" shows the order paid, at the total after the coupon.
  ASSERT_NO_FATAL_FAILURE(paidAndListed());
}

TEST_F(ReadmeWalkTest, TheDemoClassroomRunsAtAnyHourOfItsDaysAndSaysWhenItStartsOrEnded) {
  ASSERT_NO_FATAL_FAILURE(launchTheDemo());
  // "log in": the header opens the login screen.
  std::shared_ptr<app::VTRegisterViewController> login;
  ASSERT_NO_FATAL_FAILURE(loginFromTheCentre(&login));
  ASSERT_NO_FATAL_FAILURE(logInAsTheDemoUser(*login));
  auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
  ASSERT_TRUE(centre) << tree();
  // The venue's platform out of reach (nothing listens on port 1): a running
  // classroom shows as started, without its picture.
  ASSERT_TRUE(api->control(kit::Value::object(
      {{"venue_platform", kit::Value::object({{"video_ip", "127.0.0.1"},
                                              {"video_port", "1"},
                                              {"video_username", "demo-venue"},
                                              {"video_password", "demo-venue-pw"},
                                              {"video_id", "1000001$1$0$1"}})}})));

  using app::liveview::VTCompanyApproveViewController;
  // The booking runs from 0:00 to 23:00, Shanghai time, on the day before the
  // world's first day, that day and the next.
  struct Case {
    int64_t start, now;  // the world's first moment and its time, seconds since 1970
    std::string state, message;
  } cases[] = {
      {1797431400, 1797431400 /* 2026-12-16 22:30 +08:00 */, VTCompanyApproveViewController::kStarted,
       "课程已于2026-12-16 0:00开始"},
      {1797350400, 1797350400 /* 2026-12-16 00:00 +08:00 */, VTCompanyApproveViewController::kStarted,
       "课程已于2026-12-16 0:00开始"},
      {1797386400 /* 2026-12-16 10:00 +08:00 */, 1797451200 /* 2026-12-17 04:00 +08:00 */,
       VTCompanyApproveViewController::kStarted, "课程已于2026-12-17 0:00开始"},
      {1797386400 /* 2026-12-16 10:00 +08:00 */, 1797433200 /* 2026-12-16 23:00 +08:00 */,
       VTCompanyApproveViewController::kNotStarted, "课程将于2026-12-17 0:00开始"},
      {1797386400 /* 2026-12-16 10:00 +08:00 */, 1797260400 /* 2026-12-14 23:00 +08:00 */,
       VTCompanyApproveViewController::kNotStarted, "课程将于2026-12-15 0:00开始"},
      {1797386400 /* 2026-12-16 10:00 +08:00 */, 1797525000 /* 2026-12-18 00:30 +08:00 */,
       VTCompanyApproveViewController::kEnded, "课程已于2026-12-17 23:00结束"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_TRUE(api->control(kit::Value::object({{"start", c.start}})));
    ASSERT_TRUE(api->control(kit::Value::object({{"now", c.now}})));
    kit::ui::AlertView::dismissAllWithoutReport();
    stack(kMineTab)->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    ASSERT_TRUE(driver.tapRow(centre->tableView.get(),
                              kit::ui::IndexPath::indexPathForRow(kLiveViewRow, kLiveViewSection)))
        << tree();
    driver.finishAnimations();
    auto entry = topOf<app::liveview::VTCompanyViewController>(kMineTab);
    ASSERT_TRUE(entry) << tree();
    ASSERT_TRUE(driver.type(entry->passFiled.get(), kDemoClassroomPassword));
    ASSERT_TRUE(driver.tap(entry->sureBtn)) << tree();
    clock.advance(std::chrono::milliseconds(
        static_cast<int64_t>(app::liveview::VTCompanyViewController::kCheckDelay * 1000)));
    ASSERT_TRUE(waitFor([&] { return topOf<VTCompanyApproveViewController>(kMineTab) != nullptr; },
                        "the live view's status page"));
    auto status = topOf<VTCompanyApproveViewController>(kMineTab);
    EXPECT_EQ(status->state, c.state);
    EXPECT_EQ(status->msgLabel->text(), c.message) << tree();
  }
  kit::ui::AlertView::dismissAllWithoutReport();
}

TEST_F(ReadmeWalkTest, ANewcomerOpensAWalletFromTheCashierAndPaysTheDefaultsByCardForTheTotal) {
  ASSERT_NO_FATAL_FAILURE(launchTheDemo());
  ASSERT_NO_FATAL_FAILURE(registerNewcomer());
  selectTab(kHomeTab);

  // The defaults booked, the new-user coupon taken.
  auto form = openFirstRoomType();
  ASSERT_TRUE(form && form->maxRoomNumber.has_value()) << tree();
  ASSERT_NO_FATAL_FAILURE(confirmTheDefaults(form));

  // No contact yet: one made on the picker's new-contact screen, then chosen.
  const auto contactRow = kit::ui::IndexPath::indexPathForRow(0, 1);
  ASSERT_TRUE(driver.tapRow(confirmation->orderConfirmationTableView.get(), contactRow)) << tree();
  driver.finishAnimations();
  auto contacts = topOf<app::VTContacterListViewController>(kHomeTab);
  ASSERT_TRUE(contacts) << tree();
  ASSERT_TRUE(driver.tapText("新建联系人")) << tree();
  driver.finishAnimations();
  auto editor = topOf<app::VTNewOrEditContacterViewController>(kHomeTab);
  ASSERT_TRUE(editor) << tree();
  ASSERT_TRUE(driver.type(editor->nameTextField.get(), kNewcomerName));
  ASSERT_TRUE(driver.type(editor->mobileTextField.get(), kNewcomerPhone));
  ASSERT_TRUE(driver.tap(editor->rightCustomButton));
  ASSERT_TRUE(waitFor([&] { return topOf<app::VTContacterListViewController>(kHomeTab) == contacts &&
                                   contacts->rows.size() == 1; },
                      "the new contact listed"));
  driver.finishAnimations();
  ASSERT_TRUE(driver.tap(contacts->rows[0])) << tree();
  driver.finishAnimations();
  ASSERT_EQ(topOf<app::VTOrderConfirmationViewController>(kHomeTab), confirmation) << tree();
  EXPECT_TRUE(driver.findByText(kNewcomerName + "    " + kNewcomerPhone)) << tree();
  ASSERT_DOUBLE_EQ(confirmation->orderTotalfee, fee - 50) << "the coupon stays taken";

  // No wallet account yet: the cashier leads to opening one, and says why.
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  ASSERT_TRUE(waitFor([&] { return top<wallet::OpenAccountViewController>() != nullptr; }, "the account opening"))
      << tree();
  driver.finishAnimations();
  EXPECT_TRUE(driver.findByText(wallet::ChoosePayModeViewController::kOpenAccountFirstText)) << tree();
  auto* nav = stack(kHomeTab);
  auto cashier = std::dynamic_pointer_cast<wallet::ChoosePayModeViewController>(
      nav->viewControllers()[nav->viewControllers().size() - 2]);
  ASSERT_TRUE(cashier) << tree();
  EXPECT_FALSE(cashier->sureButton) << "no channels without an account";
  clock.advance(2s);  // the notice goes

  // Real name and identity number, then the pay password twice.
  auto* opening = top<wallet::OpenAccountViewController>();
  ASSERT_TRUE(driver.type(opening->nameTextField.get(), kNewcomerName));
  ASSERT_TRUE(driver.type(opening->numTextField.get(), kNewcomerIdNumber));
  ASSERT_TRUE(driver.tap(opening->nextButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::SetPasswordViewController>() != nullptr; }, "the pay password"));
  driver.finishAnimations();
  ASSERT_TRUE(driver.type(top<wallet::SetPasswordViewController>()->passwordTextView->textField().get(),
                          kNewcomerPayPassword));
  ASSERT_TRUE(waitFor([&] { return top<wallet::AffirmPasswordViewController>() != nullptr; }, "the password again"));
  driver.finishAnimations();
  auto* again = top<wallet::AffirmPasswordViewController>();
  ASSERT_TRUE(driver.type(again->passwordAgainTextView->textField().get(), kNewcomerPayPassword));
  auto* done = dynamic_cast<kit::ui::Button*>(again->view()->viewWithTag(11).get());
  ASSERT_TRUE(done) << tree();
  ASSERT_TRUE(driver.tap(done));

  // Back on the cashier, which now lists the order for the total after the coupon.
  ASSERT_TRUE(waitFor(
      [&] { return top<wallet::ChoosePayModeViewController>() == cashier.get() && cashier->sureButton; },
      "the cashier with its channels"))
      << tree();
  driver.finishAnimations();
  EXPECT_EQ(cashier->payAmount, total);
  EXPECT_TRUE(driver.findByText("￥" + total)) << tree();
  const auto create = gateway.requests("createOrder");
  ASSERT_FALSE(create.empty());
  const auto asked = kit::Value::parseJson(create.back()["body"].textOr("")).valueOr(kit::Value());
  EXPECT_EQ(asked["orderAmount"].textOr(""), total) << "the gateway is asked for the total after the coupon";
  EXPECT_EQ(asked["merchantOrderNo"].textOr(""), confirmation->trade_Id);

  // The new-card row: a debit card bound with the code texted to its phone.
  ASSERT_TRUE(driver.tapText("新银行卡支付")) << tree();
  ASSERT_TRUE(driver.tap(cashier->sureButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::BindCardViewController>() != nullptr; }, "the card binding"));
  driver.finishAnimations();
  auto* bind = top<wallet::BindCardViewController>();
  ASSERT_TRUE(waitFor([&] { return bind->nameContentTextField->text() == kNewcomerName; }, "the certified name"));
  // The identity number given on account opening is not asked again.
  EXPECT_EQ(bind->idNumTextField->text(), kNewcomerIdNumber);
  ASSERT_TRUE(driver.type(bind->cardNumTextField.get(), kNewcomerCard));
  ASSERT_TRUE(driver.tap(bind->nextButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::IdentityAuthViewController>() != nullptr; }, "the card's details"));
  auto* details = top<wallet::IdentityAuthViewController>();
  ASSERT_TRUE(waitFor([&] { return details->brandId.has_value(); }, "the card's bank"));
  driver.finishAnimations();
  ASSERT_TRUE(driver.type(details->phoneNumTextField.get(), kNewcomerPhone));
  ASSERT_TRUE(driver.tap(details->nextButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::CodeIdentityViewController>() != nullptr; }, "the binding's code"));
  driver.finishAnimations();
  auto* bindCode = top<wallet::CodeIdentityViewController>();
  const std::string bindingCode = gateway.lastSmsCode();
  ASSERT_EQ(bindingCode.size(), 6u);
  ASSERT_TRUE(driver.type(bindCode->codeTextField.get(), bindingCode));
  ASSERT_TRUE(driver.tap(bindCode->sureButton));
  ASSERT_TRUE(waitFor([&] { return driver.findByText("我知道了") != nullptr; }, "the binding done")) << tree();
  ASSERT_TRUE(driver.tapText("我知道了"));
  driver.finishAnimations();

  // The cashier again, the bound card listed; the card pays with the pay password and the texted code.
  ASSERT_TRUE(waitFor(
      [&] {
        return top<wallet::ChoosePayModeViewController>() == cashier.get() &&
               cashier->rowButtons.size() > kFirstCardRow;
      },
      "the cashier listing the card"))
      << tree();
  driver.finishAnimations();
  EXPECT_TRUE(driver.findByText("建设银行（尾号0123）")) << tree();
  ASSERT_TRUE(driver.tap(cashier->rowButtons[kFirstCardRow]));
  ASSERT_TRUE(driver.tap(cashier->sureButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::BankCardPayViewController>() != nullptr; }, "the card step"));
  driver.finishAnimations();
  ASSERT_TRUE(driver.type(top<wallet::BankCardPayViewController>()->passwordTextView->textField().get(),
                          kNewcomerPayPassword));
  ASSERT_TRUE(waitFor([&] { return top<wallet::BankCardCodePayViewController>() != nullptr; }, "the SMS step"));
  driver.finishAnimations();
  auto* sms = top<wallet::BankCardCodePayViewController>();
  const std::string payCode = gateway.lastSmsCode();
  ASSERT_EQ(payCode.size(), 6u);
  ASSERT_TRUE(driver.type(sms->codeTextField.get(), payCode));
  ASSERT_TRUE(driver.tap(sms->sureButton));
  ASSERT_TRUE(waitFor([&] { return !gateway.requests(wallet::service::kCheckQuicklyCode).empty(); }, "the code"));
  ASSERT_TRUE(answered()) << tree();
  clock.advance(2s);
  ASSERT_NO_FATAL_FAILURE(paidAndListed());

  // The gateway charged the card the booked total, once, for this booking.
  const kit::Value state = gateway.state();
  int paid = 0;
  for (const auto& [id, order] : state["orders"].members()) {
    if (order["merchantOrderNo"].textOr("") != confirmation->trade_Id) continue;
    EXPECT_EQ(order["state"].textOr(""), "paid");
    EXPECT_EQ(order["cents"].intOr(0), static_cast<int64_t>(confirmation->orderTotalfee * 100 + 0.5));
    paid += order["state"].textOr("") == "paid";
  }
  EXPECT_EQ(paid, 1) << state.toJson();
}

}  // namespace
}  // namespace e2e
