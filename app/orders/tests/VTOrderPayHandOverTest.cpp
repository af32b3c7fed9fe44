// The payment hand-over of an order screen, from a host screen shaped like the
// order list, against the API stand-in (create_order, getWorkingKey) and the
// wallet gateway stand-in: the time-out check, a refused create_order, the
// payment context per pay tap, one registration for results however often the
// screen shows, and one hand-over at a time.
#include "app/orders/VTOrderPayHandOver.h"

#include <gtest/gtest.h>

#include "app/booking/VTPayResultController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/tests/GatewayProcess.h"
#include "wallet/pay/PayScreens.h"

namespace app {
namespace {

using wallet::testing::DemoMember;

// A paying screen as the order list is one: it registers for results every
// time it shows and pushes a result page built from the last pay tap.
class HostOrdersScreen : public kit::ui::ViewController, public wallet::QvoPayResultObserver {
 public:
  VTOrderPayHandOver handOver;
  // Overwritten by each accepted pay tap and read only when a result arrives, so a result page
  // describes the order tapped last.
  VTOrderPaymentContext context;

  void viewWillAppear(bool animated) override {
    ViewController::viewWillAppear(animated);
    // Runs again on each return to this screen, so registerFor must not add a second registration;
    // two would push two pages for one result.
    handOver.registerFor(this);
  }
  void payOrder(const VTPesonOrder& order, std::optional<long> remainingSeconds) {
    // A hand-over still running makes begin() false. Returning before the next line also keeps the
    // context of the order already being paid.
    if (!handOver.begin()) return;
    context = VTOrderPaymentContext::fromOrder(order);
    // The time-out path has to release the hand-over itself; without end() it would stay busy and
    // the next pay tap would stop at begin().
    if (!VTOrderPayHandOver::checkPayTime(remainingSeconds)) return handOver.end();
    handOver.createOrderAndStart(order.trade_id, sharedController());
  }
  void getPayResult(const kit::Notification& n) override {
    const std::string code = VTOrderPayHandOver::resultCode(n);
    // Codes other than paid or left-the-cashier push no page, for example the "111" posted in the
    // registration test below.
    if (code != VTOrderPayHandOver::kPaid && code != VTOrderPayHandOver::kLeftCashier) return;
    auto page = std::make_shared<VTPayResultController>();
    page->comesFrom = "OrderDetail";
    page->useDesc = context.useDesc;
    page->typeDesc = context.typeDesc;
    page->roomCount = context.roomCount;
    page->order1Id = context.order1Id;
    page->sid = context.sid;
    page->sname = context.sname;
    page->payResult = code == VTOrderPayHandOver::kPaid ? "success" : "failed";
    // Only a paid order passes on its sub-orders; for a failed payment the page's array stays
    // empty.
    if (code == VTOrderPayHandOver::kPaid) page->order2DataArray = context.toSumbitArr;
    navigationController()->pushViewController(page, true);
  }
};

class VTOrderPayHandOverTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Checked first because the gateway's base address goes into the settings just below.
    ASSERT_NE(gateway.port(), 0) << "the gateway stand-in did not start";
    useSettings(15, testing::kTestPermitCode,
                kit::Value::object({{"wallet", kit::Value::object({{"gateway_base", gateway.base()}})}}));
    // The wallet service is shared by the whole process, so it is logged out before and after each
    // test to keep one test's payment state out of the next.
    wallet::QvoPaySDK::defaultService().logout();
    wallet::installScreens();
    host = show(std::make_shared<HostOrdersScreen>());
  }
  void TearDown() override { wallet::QvoPaySDK::defaultService().logout(); }

  // Builds one sub-order per entry of roomCounts. Id "43" with {"2", "1", "3"} gives trade_id
  // "T43" and sub-orders "43-0", "43-1" and "43-2"; the counts stay strings, as the context has to
  // add them up.
  static VTPesonOrder order(const std::string& id, std::vector<std::string> roomCounts) {
    kit::Value subs = kit::Value::array();
    for (size_t i = 0; i < roomCounts.size(); ++i)
      subs.append(kit::Value::object({{"id", id + "-" + std::to_string(i)}, {"room_count", roomCounts[i]},
                                      {"use_desc", "授课"}, {"type_desc", "大课室"}, {"sid", "31"},
                                      {"sname", "朝阳琴房"}, {"end_date", "2099-01-01"}}));
    VTPesonOrder o;
    o.id = id;
    o.trade_id = "T" + id;
    o.order2 = subs;
    return o;
  }
  // Filters the journal by action, since the wallet's key fetch goes to the same server and would
  // otherwise be counted as an order.
  std::vector<kit::Value> orderCreations() {
    std::vector<kit::Value> out;
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == "create_order") out.push_back(v);
    return out;
  }
  size_t orderRequests() { return orderCreations().size(); }
  void setUpTheWallet() {
    // The user id must be stored first, because the set-up fetches no keys when nobody is logged
    // in.
    VTTools::setSingletonObject(kit::Value("20001"), keys::VTUID);
    VTInitializeQvoPay().initQvoPayWithNetWorking();
    waitFor([&] { return wallet::QvoPaySingleton::sharedQvoPaySingleton().memberId == DemoMember::kMemberId; });
    // The condition is never true, so the loop runs the full 300 ms and gives the set-up's
    // remaining gateway traffic time to finish after memberId is set.
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(300));
  }
  template <class T>
  T* top() {
    // Finishing animations first lets a push or pop settle before the top screen is read. The
    // result is null when another type is on top, so it can be polled.
    driver.finishAnimations();
    return dynamic_cast<T*>(nav->topViewController());
  }
  // Pays the order until the cashier shows, then leaves it; the result page.
  VTPayResultController* payAndLeave(const VTPesonOrder& o) {
    host->payOrder(o, 600);
    waitFor([&] {
      // The cashier can be on top before its button exists, so both are awaited before it is used.
      auto* c = top<wallet::ChoosePayModeViewController>();
      return c && c->sureButton;
    });
    // Looked up again because the wait may have run out; the null then fails the caller's
    // ASSERT_TRUE.
    auto* cashier = top<wallet::ChoosePayModeViewController>();
    if (!cashier) return nullptr;
    // Leaving by the back button makes the wallet report a result, which getPayResult turns into a
    // "failed" page on top of the host. The navigation stack owns that page, so the returned
    // pointer is good only until it is popped.
    cashier->baseBackButtonClick();
    return top<VTPayResultController>();
  }

  wallet::testing::GatewayProcess gateway;
  std::shared_ptr<HostOrdersScreen> host;
};

TEST_F(VTOrderPayHandOverTest, AnOrderOutOfPayTimeShowsTheAlertAndSendsNothing) {
  // Zero seconds left already counts as out of time, not just negative values.
  for (long remaining : {0L, -30L}) {
    SCOPED_TRACE(remaining);
    host->payOrder(order("41", {"1"}), remaining);
    EXPECT_EQ(driver.alertTitle(), "提示");
    EXPECT_EQ(driver.alertMessage(), VTOrderPayHandOver::kTimeOutMessage);
    EXPECT_TRUE(driver.tapAlertButton("确定"));
    EXPECT_FALSE(host->handOver.busy());
  }
  // Gives a request sent by mistake time to reach the journal before the count is checked.
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(orderRequests(), 0u);
}

// A refused or failed create_order starts no wallet, and says why on the
// screen (the server's reason, else the network line), so that the pay tap is
// not met with silence; the next tap may try again.
TEST_F(VTOrderPayHandOverTest, ARefusedOrderCreationStartsNothingAndSaysWhy) {
  struct Case {
    const char* id;
    kit::Value rule;
    std::string said;
  } cases[] = {
      {"42", kit::Value::object({{"mode", "status"}, {"status", 200}, {"body", R"({"code":"0","msg":"订单已关闭"})"}}),
       "订单已关闭"},
      {"46", kit::Value::object({{"mode", "status"}, {"status", 200}, {"body", R"({"code":"0","msg":"请先开通钱包"})"}}),
       "请先开通钱包"},
      {"47", kit::Value::object({{"mode", "status"}, {"status", 200}, {"body", R"({"code":"0"})"}}),
       VTOrderPayHandOver::kRequestFailedText},
      {"48", kit::Value::object({{"mode", "drop"}}), VTOrderPayHandOver::kRequestFailedText},
  };
  size_t sent = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Path and action are the same for each case, so the table holds only the answer that differs.
    c.rule.set("path", "/api_v6/pay_api.php");
    c.rule.set("action", "create_order");
    server.rule(c.rule);
    host->payOrder(order(c.id, {"1"}), 600);
    // Both conditions matter: the request can be journalled before its answer has released the
    // hand-over.
    waitFor([&] { return orderRequests() > sent && !host->handOver.busy(); });
    sent = orderRequests();
    auto shown = [&] {
      driver.runPending();
      // Looks for an overlay that is showing and has the expected text, so a hidden one does not
      // count.
      for (auto& o : kit::ui::ProgressOverlay::overlaysOn(host->view().get()))
        if (o->isShowing() && o->labelText == c.said) return true;
      return false;
    };
    waitFor(shown);
    EXPECT_TRUE(shown());
    EXPECT_EQ(orderCreations().back()["form"]["terminalType"].textOr(""), "SDK");
    EXPECT_EQ(orderCreations().back()["form"]["trade_id"].textOr(""), std::string("T") + c.id);
    EXPECT_TRUE(wallet::QvoPaySDK::defaultService().dataBody.empty());
    // A refusal is told by the overlay alone; the alert belongs to the time-out check.
    EXPECT_TRUE(kit::ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(nav->topViewController(), host.get());
    EXPECT_FALSE(host->handOver.busy()) << "the next tap may try again";
    // Cases 47 and 48 expect the same text, so a notice left from 47 would pass for 48's.
    driver.advance(2);  // the notice goes
  }
}

TEST_F(VTOrderPayHandOverTest, EachPaymentPageHasItsOwnOrdersRoomCount) {
  setUpTheWallet();
  auto* first = payAndLeave(order("43", {"2", "1", "3"}));
  ASSERT_TRUE(first) << tree();
  EXPECT_EQ(first->payResult, "failed");
  // The sum over the sub-orders: 2 + 1 + 3 = 6.
  EXPECT_EQ(first->roomCount, 6);
  EXPECT_EQ(first->order1Id, "43");
  EXPECT_EQ(first->typeDesc, "大课室");
  EXPECT_EQ(first->sname, "朝阳琴房");
  EXPECT_EQ(first->order2DataArray.size(), 0u) << "a failure page gets no sub-orders";
  // Brings the host back on top, which also registers it again; the first page must not be used
  // after this.
  nav->popToRootViewControllerAnimated(false);
  driver.finishAnimations();

  auto* second = payAndLeave(order("44", {"4"}));
  ASSERT_TRUE(second) << tree();
  // 4 and not 10: the first order's 6 rooms are not carried over.
  EXPECT_EQ(second->roomCount, 4);
  EXPECT_EQ(second->order1Id, "44");
}

TEST_F(VTOrderPayHandOverTest, OneRegistrationHoweverOftenTheScreenShows) {
  // Shown three times: one page per result.
  for (int i = 0; i < 2; ++i) {
    nav->pushViewController(std::make_shared<kit::ui::ViewController>(), false);
    nav->popViewControllerAnimated(false);
    driver.finishAnimations();
  }
  // No pay tap happens here, so the context is set by hand for the posted result to use.
  host->context = VTOrderPaymentContext::fromOrder(order("45", {"1", "1"}));
  kit::NotificationCenter::defaultCenter().post(wallet::QvoPaySDK::kQvoPayResultNotification, {},
                                                kit::Value::object({{"responseCode", "000"}}));
  driver.finishAnimations();
  // The host plus one page; a doubled registration would make it three.
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  auto* page = top<VTPayResultController>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->payResult, "success");
  EXPECT_EQ(page->order2DataArray.size(), 2u);
  kit::NotificationCenter::defaultCenter().post(wallet::QvoPaySDK::kQvoPayResultNotification, {},
                                                kit::Value::object({{"responseCode", "111"}}));
  EXPECT_EQ(nav->viewControllers().size(), 2u) << "other codes push nothing";
}

TEST_F(VTOrderPayHandOverTest, ASecondTapWhileTheOrderIsHandedOverSendsNothing) {
  // The 400 ms delay, used once, holds the first request open while the second tap comes in.
  server.rule(kit::Value::object({{"path", "/api_v6/pay_api.php"}, {"action", "create_order"}, {"mode", "delay"},
                                  {"delay_ms", 400}, {"times", 1}}));
  host->payOrder(order("46", {"1"}), 600);
  host->payOrder(order("46", {"1"}), 600);
  waitFor([&] { return !host->handOver.busy(); });
  // Leaves time for a second request to show up, so the count of one is not merely early.
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(orderRequests(), 1u);
}

}  // namespace
}  // namespace app
