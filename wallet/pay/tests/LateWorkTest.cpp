// A paying request whose work the gateway does late: before the wallet's
// time-out (the answer comes), after it (the work done when the wallet had
// given up, its answer to nobody), or never. The gateway stand-in holds the
// request before its work ("stall") and does it when the row says. For each
// paying step (the balance, a saved card's SMS code, a card recharge, and
// leaving the cashier while the payment is unknown):
// - an unpaid order after a request that got no answer is no outcome: the step
//   says the payment is being confirmed (确认中), never 支付失败 or 充值失败,
//   the host hears it unknown (never "10086"), and the payment stays kept, in
//   the run and on disk;
// - it settles on a paid order or a closed one, asked again on leaving, on
//   reopening and after a restart: a payment the late work made is told paid,
//   one never made stays unknown, and paying the order again pays it, once.
// A paying request refused by its own answer settles its record at once.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "kit/foundation/Keychain.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/Unsettled.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;

enum class Step { Balance, CardSms, Recharge, Leaving };
enum class Late { BeforeTheTimeOut, AfterTheTimeOut, Never };

const char* name(Step s) {
  switch (s) {
    case Step::Balance: return "the balance";
    case Step::CardSms: return "a saved card's SMS code";
    case Step::Recharge: return "a card recharge";
    case Step::Leaving: return "leaving the cashier";
  }
  return "?";
}
const char* name(Late l) {
  switch (l) {
    case Late::BeforeTheTimeOut: return "work done before the time-out";
    case Late::AfterTheTimeOut: return "work done after the time-out";
    case Late::Never: return "work never done";
  }
  return "?";
}

class LateWorkTest : public testing::PayTest {
 protected:
  ~LateWorkTest() override {
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}, {"abandon", true}}));
  }

  int64_t availableCents() { return gateway.member(DemoMember::kMemberId)["accounts"][0]["cents"].intOr(-1); }
  std::string orderState(const std::string& mergeId) {
    return gateway.state()["orders"][mergeId]["state"].textOr("(none)");
  }
  // Every code the host heard for payments.
  std::vector<std::string> payCodes() {
    std::vector<std::string> out;
    for (const auto& n : resultsOf(QvoPaySDK::kQvoPayResultNotification))
      out.push_back(n.userInfo["responseCode"].textOr(""));
    return out;
  }
  // Every toast the screen showed, from now on (they go after 1.2 s).
  void watchToasts(std::shared_ptr<kit::ui::View> view) {
    toasts_.clear();
    watched_ = std::move(view);
  }
  void collectToasts() {
    if (!watched_) return;
    for (const auto& t : toastsOn(watched_.get())) toasts_.insert(t);
  }
  // The virtual clock a second at a time until `done` holds (two minutes at most).
  bool passUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 120 && !done(); ++i) {
      collectToasts();
      // A second of the wallet's clock, then what it sent is answered.
      driver.advance(1);
      runPolling([&] { return done() || quiet(); }, std::chrono::milliseconds(500));
    }
    collectToasts();
    return waitFor(done);
  }
  // The ids of the service's requests the stand-in held, oldest first.
  std::vector<int64_t> stalls(const std::string& service) {
    std::vector<int64_t> ids;
    for (const auto& line : gateway.requests(service))
      if (line["rule"].textOr("") == "stall") ids.push_back(line["stall"].intOr(-1));
    return ids;
  }
  // The request the stand-in holds after `earlier` ones, once it arrived: its id.
  int64_t stalled(const std::string& service, size_t earlier) {
    int64_t id = -1;
    waitFor([&] {
      const auto ids = stalls(service);
      if (ids.size() > earlier) id = ids[earlier];
      return id >= 0;
    });
    return id;
  }
  void resume(int64_t id) {
    const kit::Value told = gateway.control(kit::Value::object({{"resume", kit::Value::array({id})}}));
    EXPECT_EQ(told["resumed"], kit::Value::array({id})) << "the late work is done";
  }
  void abandon(int64_t id) { gateway.control(kit::Value::object({{"abandon", kit::Value::array({id})}})); }
  // Taps each back button from the top down to the screen.
  void backTo(kit::ui::ViewController* screen) {
    for (int i = 0; i < 4 && navi->topViewController() != screen; ++i) {
      auto* top = dynamic_cast<BaseViewController*>(navi->topViewController());
      if (!top || !top->backButton) break;
      driver.tap(top->backButton);
      driver.finishAnimations();
    }
    settle();
  }
  // The cashier of the host order opened again (paid or closed orders show no
  // channels); it on top once its order was answered.
  ChoosePayModeViewController* reopen(const std::string& amount, const std::string& merchantOrderNo) {
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    const size_t asked = gateway.requests("createOrder").size();
    const std::string body = orderBody(amount, DemoMember::kMemberId, merchantOrderNo);
    sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [](bool) {});
    auto* cashier = waitTop<ChoosePayModeViewController>();
    if (!cashier || !waitRequests("createOrder", asked + 1)) return nullptr;
    settle();
    driver.advance(2);
    return cashier;
  }
  // Leaves the cashier (its back button) and waits for what the host hears.
  std::string leave(ChoosePayModeViewController& cashier) {
    const size_t heard = resultsOf(QvoPaySDK::kQvoPayResultNotification).size();
    driver.tap(cashier.backButton);
    passUntil([&] { return resultsOf(QvoPaySDK::kQvoPayResultNotification).size() > heard; });
    return lastCode(QvoPaySDK::kQvoPayResultNotification);
  }
  // Pays the order from the balance in a cashier on top.
  void payFromTheBalance(ChoosePayModeViewController& cashier) {
    ASSERT_TRUE(cashier.sureButton) << tree();
    driver.tap(cashier.sureButton);
    auto* step = waitTop<PayViewController>();
    ASSERT_TRUE(step) << tree();
    typeBox(*step->passwordTextView, DemoMember::kPayPassword);
    const size_t heard = resultsOf(QvoPaySDK::kQvoPayResultNotification).size();
    driver.tap(step->sureButton);
    ASSERT_TRUE(passUntil([&] { return resultsOf(QvoPaySDK::kQvoPayResultNotification).size() > heard; }));
  }

  std::set<std::string> toasts_;
  std::shared_ptr<kit::ui::View> watched_;  // the step's view, held while watched (the step may go)
};

TEST_F(LateWorkTest, APaymentWhoseWorkComesLateIsNeverToldFailedAndSettlesOnThePaidOrClosedOrder) {
  const Step steps[] = {Step::Balance, Step::CardSms, Step::Recharge, Step::Leaving};
  const Late lates[] = {Late::BeforeTheTimeOut, Late::AfterTheTimeOut, Late::Never};
  for (Step step : steps) {
    for (Late late : lates) {
      SCOPED_TRACE(std::string(name(step)) + ", " + name(late));
      ASSERT_TRUE(startAfresh());
      results.clear();
      const bool recharge = step == Step::Recharge;
      const std::string amount = recharge ? "50" : "20";
      const std::string merchantOrderNo = "LW-" + std::to_string(static_cast<int>(step)) + "-" +
                                          std::to_string(static_cast<int>(late));
      const int64_t before = availableCents();
      // What the balance moves by once it is paid: a card pays from the card.
      const int64_t charged = recharge ? -5000 : step == Step::CardSms ? 0 : 2000;

      // The step, its confirmation typed.
      ChoosePayModeViewController* cashier = nullptr;
      if (recharge) {
        ASSERT_TRUE(startFlow(QvoPaySDK::kRecharge));
        auto* entry = waitTop<RechargeViewController>();
        ASSERT_TRUE(entry) << tree();
        driver.type(entry->priceTextField.get(), amount);
        driver.tap(entry->nextButton);
        cashier = waitCashier();
      } else {
        cashier = startPayment(amount, merchantOrderNo);
      }
      ASSERT_TRUE(cashier) << tree();
      const std::string mergeId = state().mergeId;
      kit::ui::ViewController* confirming = nullptr;
      std::function<void()> tapConfirm;
      std::string service;
      if (step == Step::Balance || step == Step::Leaving) {
        driver.tap(cashier->sureButton);
        auto* balance = waitTop<PayViewController>();
        ASSERT_TRUE(balance) << tree();
        typeBox(*balance->passwordTextView, DemoMember::kPayPassword);
        confirming = balance;
        tapConfirm = [&, balance] { driver.tap(balance->sureButton); };
        service = service::kBalancePay;
      } else {
        auto* sms = savedCardSmsStep(*cashier);
        ASSERT_TRUE(sms) << tree();
        driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
        confirming = sms;
        tapConfirm = [&, sms] { driver.tap(sms->sureButton); };
        service = service::kCheckQuicklyCode;
      }

      // Confirmed: the gateway holds the request before its work.
      gateway.rule(service, "stall", kit::Value::object({{"times", 1}}));
      const size_t earlier = stalls(service).size();
      watchToasts(confirming->view());
      tapConfirm();
      const int64_t id = stalled(service, earlier);
      ASSERT_GE(id, 0) << "the request reached the gateway";
      const std::string& notification =
          recharge ? QvoPaySDK::kQvoRechargeResultNotification : QvoPaySDK::kQvoPayResultNotification;

      if (late == Late::BeforeTheTimeOut) {
        resume(id);
        ASSERT_TRUE(passUntil([&] { return !resultsOf(notification).empty(); })) << tree();
        EXPECT_EQ(lastCode(notification), "000");
        EXPECT_EQ(orderState(mergeId), "paid");
        if (recharge) EXPECT_TRUE(waitTop<PayResultViewController>()) << tree();
        EXPECT_EQ(before - availableCents(), charged);
        EXPECT_TRUE(keptPayments().empty());
        continue;
      }

      // The wallet gives up; the order's state asked then says unpaid.
      driver.advance(static_cast<double>(QvoPayBaseRequest::kTimeout.count()) + 1);
      ASSERT_TRUE(passUntil([&] { return !resultsOf(notification).empty(); })) << tree();
      EXPECT_EQ(lastCode(notification), Settlement::kUnknownCode) << "unpaid is no outcome of a request in flight";
      const std::string unknownText = recharge ? Settlement::kRechargeNotYetKnownText : Settlement::kNotYetKnownText;
      EXPECT_TRUE(toasts_.count(unknownText)) << "said: " << ::testing::PrintToString(toasts_) << "\n" << tree();
      for (const char* failed : {"支付失败", "充值失败"}) EXPECT_FALSE(toasts_.count(failed)) << failed;
      EXPECT_FALSE(top<FailResultViewController>()) << tree();
      if (!recharge) EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId}) << "kept on disk";

      if (step == Step::Leaving) {
        // Left before the late work: the host hears it unknown, never "10086".
        backTo(cashier);
        ASSERT_EQ(top<ChoosePayModeViewController>(), cashier) << tree();
        EXPECT_EQ(leave(*cashier), Settlement::kUnknownCode);
        driver.finishAnimations();
        EXPECT_EQ(navi->topViewController(), host.get()) << "back at the host\n" << tree();
        EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId}) << "still kept";
      }

      if (late == Late::AfterTheTimeOut) resume(id);
      else abandon(id);
      const bool paid = late == Late::AfterTheTimeOut;
      EXPECT_EQ(orderState(mergeId), paid ? "paid" : "open");
      EXPECT_EQ(before - availableCents(), paid ? charged : 0);
      if (recharge) continue;  // the balance shows a credit; nothing else to ask

      // Asked again: on leaving (the step's own cashier), or after a restart
      // on reopening the host order's cashier and leaving it.
      if (step == Step::Leaving) ASSERT_TRUE(restartApp());
      if (step == Step::Leaving) EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId}) << "kept over the restart";
      auto* again = step == Step::Leaving ? reopen(amount, merchantOrderNo) : cashier;
      ASSERT_TRUE(again) << tree();
      if (step != Step::Leaving) backTo(again);
      ASSERT_EQ(top<ChoosePayModeViewController>(), again) << tree();
      if (paid) {
        EXPECT_EQ(leave(*again), "000") << "the late work paid it";
        EXPECT_TRUE(keptPayments().empty()) << "settled on the paid order";
      } else {
        // Never done: still unknown. The payment may still be done (the
        // wallet cannot tell a request never done from one done late): a
        // confirmation of the order again asks the gateway first, says the
        // payment is being confirmed and starts no second one.
        EXPECT_EQ(leave(*again), Settlement::kUnknownCode);
        auto* third = reopen(amount, merchantOrderNo);
        ASSERT_TRUE(third && third->sureButton) << tree();
        const size_t paying = gateway.requests(service).size();
        driver.tap(third->sureButton);
        EXPECT_TRUE(toastWithin(third->view().get(), Settlement::kPaymentBeingConfirmedText, 8)) << tree();
        EXPECT_EQ(top<ChoosePayModeViewController>(), third) << "no pay step" << tree();
        EXPECT_EQ(gateway.requests(service).size(), paying) << "no second payment";
        EXPECT_EQ(before - availableCents(), 0) << "charged nothing";
        EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId}) << "still kept";
      }
      const auto heard = payCodes();
      EXPECT_EQ(std::count(heard.begin(), heard.end(), code::kCancelled), 0) << ::testing::PrintToString(heard);
    }
  }
}

// A balance payment or a card's SMS confirmation refused by its own answer
// (a wrong pay password, a wrong code) moved nothing: its record is settled at
// once, kept nowhere and counted toward no bound, while the cashier stays.
TEST_F(LateWorkTest, APayingRequestsOwnRefusalSettlesItsRecord) {
  for (const bool card : {false, true}) {
    SCOPED_TRACE(card ? "card" : "balance");
    ASSERT_TRUE(startAfresh());
    results.clear();
    auto* cashier = startPayment("20", card ? "LW-REFUSED-CARD" : "LW-REFUSED");
    ASSERT_TRUE(cashier) << tree();
    const std::string mergeId = state().mergeId;
    if (card) {
      auto* sms = savedCardSmsStep(*cashier);
      ASSERT_TRUE(sms) << tree();
      driver.type(sms->codeTextField.get(), "000000");
      driver.tap(sms->sureButton);
      ASSERT_TRUE(waitToast(sms->view().get(), "验证码错误")) << tree();
    } else {
      driver.tap(cashier->sureButton);
      auto* step = waitTop<PayViewController>();
      ASSERT_TRUE(step) << tree();
      typeBox(*step->passwordTextView, "000000");
      driver.tap(step->sureButton);
      ASSERT_TRUE(passUntil([&] { return !results.empty(); })) << tree();
      EXPECT_EQ(lastCode(QvoPaySDK::kQvoPayResultNotification), "pwd02");
    }
    settle();
    EXPECT_TRUE(keptPayments().empty()) << "nothing unknown is kept";
    EXPECT_FALSE(state().paymentsOut.count(mergeId) && !state().paymentsOut.at(mergeId).settled);
    EXPECT_EQ(top<ChoosePayModeViewController>(), nullptr) << "the step stays";
    EXPECT_EQ(orderState(mergeId), "open");
  }
}

// A balance payment accepted, its settlement due when the member has moved
// on (signed out and in, another order's cashier open): its question ended
// with the session, and that other order's host hears nothing of it, which it
// would take for its own order's outcome.
// The payment stays kept; the first order's cashier opened again (after a
// restart too) asks, and tells it paid.
TEST_F(LateWorkTest, ASettlementDueAfterTheFlowMovedOnTellsNoOtherOrdersHost) {
  ASSERT_TRUE(startAfresh());
  results.clear();
  auto* cashier = startPayment("20", "LW-FIRST");
  ASSERT_TRUE(cashier) << tree();
  const std::string first = state().mergeId;
  driver.tap(cashier->sureButton);
  auto* step = waitTop<PayViewController>();
  ASSERT_TRUE(step) << tree();
  typeBox(*step->passwordTextView, DemoMember::kPayPassword);
  const size_t paid = gateway.requests(service::kBalancePay).size();
  driver.tap(step->sureButton);
  ASSERT_TRUE(waitRequests(service::kBalancePay, paid + 1));
  settle();
  ASSERT_EQ(orderState(first), "paid");
  ASSERT_TRUE(results.empty()) << "the settlement is two seconds away";

  navi->popToRootViewControllerAnimated(false);
  driver.finishAnimations();
  sdk().logout();
  ASSERT_TRUE(initialise());
  auto* other = startPayment("30", "LW-SECOND");  // the first one's settlement comes meanwhile
  ASSERT_TRUE(other) << tree();
  passSeconds(3);
  // Asked under the next session the gateway would answer for that member:
  // the question ended with the session that asked it.
  EXPECT_EQ(gateway.requests(service::kQueryMerge).size(), 0u) << "the settlement was asked under another session";
  EXPECT_TRUE(results.empty()) << "the second order's host heard " << lastCode(QvoPaySDK::kQvoPayResultNotification);
  EXPECT_EQ(keptPayments(), std::set<std::string>{first}) << "kept until a host of its order hears it";

  ASSERT_TRUE(restartApp());
  auto* again = reopen("20", "LW-FIRST");
  ASSERT_TRUE(again) << tree();
  EXPECT_EQ(leave(*again), "000");
  EXPECT_TRUE(keptPayments().empty());
}

}  // namespace
}  // namespace wallet
