// One rule for every outcome the wallet reads, fed through the real screens
// to the gateway stand-in: each reader (leaving the cashier after a payment
// went out, the balance step, the card's SMS step, Alipay's return to the
// cashier and to the facade, the withdrawal) meets each kind of answer. Only
// a refusal, a closed order, or an unpaid one that nothing may still pay is a
// failure; an error, a busy gateway, an empty or HTML body, a time-out or a
// dropped connection leaves the outcome not yet known: the host hears "not
// known" (never "10086"), the user reads that the result is being confirmed,
// and the pay steps ask the order's state, whose "unpaid" tells nothing of a
// paying request that got no answer of its own.
#include <gtest/gtest.h>

#include <functional>

#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/Settlement.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;

enum class Kind { Sys01, Gateway00, Empty, Html, TimeOut, Drop, Merge01, Pay06, Paid };

struct Answer {
  const char* name;
  Kind kind;
};
constexpr Answer kAnswers[] = {{"sys01", Kind::Sys01}, {"gateway00", Kind::Gateway00}, {"empty", Kind::Empty},
                               {"HTML", Kind::Html},   {"time-out", Kind::TimeOut},    {"drop", Kind::Drop},
                               {"merge01", Kind::Merge01}, {"pay06", Kind::Pay06},    {"paid", Kind::Paid}};

// Whether the answer says nothing of the money.
bool saysNothing(Kind k) {
  return k == Kind::Sys01 || k == Kind::Gateway00 || k == Kind::Empty || k == Kind::Html || k == Kind::TimeOut ||
         k == Kind::Drop;
}

// The cashier's rows for the demo member: balance, WeChat Pay, Alipay, cards.
constexpr size_t kOutcomeAlipayRow = 2;

class OutcomeRuleTest : public testing::PayTest {
 protected:
  ~OutcomeRuleTest() override { forgive(); }

  // The service answers this kind from now on ("paid": as it is).
  void answerWith(const std::string& service, Kind kind) {
    auto code = [&](const char* c, const char* msg) {
      gateway.rule(service, "code", kit::Value::object({{"responseCode", c}, {"responseMsg", msg}}));
    };
    switch (kind) {
      case Kind::Sys01: return code("sys01", "系统繁忙");
      case Kind::Gateway00: return code("gateway00", "签名验证失败");
      case Kind::Empty: return gateway.rule(service, "empty");
      case Kind::Html: return gateway.rule(service, "nonjson");
      // The work done, the answer held past the wallet's time-out.
      case Kind::TimeOut: return gateway.rule(service, "late");
      case Kind::Drop: return gateway.rule(service, "drop");
      case Kind::Merge01: return code("merge01", "订单未支付");
      case Kind::Pay06: return code("pay06", "订单已关闭");
      case Kind::Paid: return;
    }
  }
  // Held answers go, rules end.
  void forgive() { gateway.control(kit::Value::object({{"rules", kit::Value::array()}, {"release", true}})); }

  // Lets the virtual clock run, a second at a time, until `reported` holds:
  // every time-out (and the settlement's retries after it) passes, the
  // delayed queries leave, and what the reader shows is still there.
  bool runUntil(const std::function<bool()>& reported) {
    const double limit = 4.0 * (static_cast<double>(QvoPayBaseRequest::kTimeout.count()) + 5);
    for (double passed = 0; passed < limit && !reported(); ++passed) {
      driver.advance(1);
      runPolling([&] { return reported() || quiet(); }, std::chrono::milliseconds(500));
    }
    return waitFor(reported);
  }
  std::string lastPostedCode(const std::string& name) {
    const auto posted = resultsOf(name);
    return posted.empty() ? "(none)" : posted.back().userInfo["responseCode"].textOr("");
  }
  bool frontToast(const std::string& text) { return waitToast(CommonTool::frontWindow(), text); }

  // A payment handed to Alipay; the Alipay application answers `status`.
  ChoosePayModeViewController* alipayCashier(const std::string& status) {
    if (!startAfresh()) return nullptr;
    auto& alipay = kit::services::AlipaySDK::defaultService();
    alipay.reset();
    alipay.registerApp("alipay-test-app");
    auto* cashier = startPayment("30");
    if (!cashier) return nullptr;
    driver.tap(cashier->rowButtons.at(kOutcomeAlipayRow));
    kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", status}}));
    driver.tap(cashier->sureButton);
    waitFor([&] { return kit::services::AlipaySDK::defaultService().log.count("payOrder") == 1; });
    return cashier;
  }
};

// Leaving the cashier after the member came back from Alipay without paying:
// the order's state is asked, and only unpaid or closed makes it "10086".
TEST_F(OutcomeRuleTest, LeavingTheCashierCallsOnlyAnUnpaidOrClosedOrderFailed) {
  for (const Answer& a : kAnswers) {
    SCOPED_TRACE(a.name);
    auto* cashier = alipayCashier("6001");
    ASSERT_TRUE(cashier) << tree();
    ASSERT_TRUE(waitFor([&] { return !results.empty(); })) << "the left Alipay is asked about";
    ASSERT_TRUE(waitToast(cashier->view().get(), "支付失败"));
    passSeconds(4);
    if (a.kind == Kind::Paid) gateway.control(kit::Value::object({{"channelPaid", state().mergeId}}));
    answerWith(service::kQueryMerge, a.kind);
    results.clear();
    driver.tap(cashier->backButton);
    ASSERT_TRUE(runUntil([&] { return !results.empty(); })) << tree();
    settle();
    ASSERT_EQ(results.size(), 1u);
    const std::string posted = lastPostedCode(QvoPaySDK::kQvoPayResultNotification);
    if (saysNothing(a.kind)) {
      EXPECT_EQ(posted, Settlement::kUnknownCode);
      EXPECT_TRUE(frontToast(Settlement::kNotYetKnownText)) << tree();
      driver.finishAnimations();
      EXPECT_EQ(navi->topViewController(), host.get()) << "back at the host screen";
    } else {
      EXPECT_EQ(posted, a.kind == Kind::Paid ? "000" : code::kCancelled);
    }
    forgive();
  }
}

// Alipay said paid, to the cashier or (its return URL) to the facade: the
// order's state decides, and "not paid yet" is only not known, since Alipay's
// report may be on its way.
TEST_F(OutcomeRuleTest, AlipaysReturnCallsOnlyAClosedOrderFailed) {
  const struct {
    const char* name;
    bool facade;  // the return URL reaches the facade (else the kit's answer the cashier)
  } readers[] = {{"to the cashier", false}, {"to the facade", true}};
  for (const auto& r : readers) {
    for (const Answer& a : kAnswers) {
      SCOPED_TRACE(std::string(r.name) + ", " + a.name);
      // To the facade: the member left Alipay without paying first, and the
      // cashier has said so; then Alipay's return URL comes.
      auto* cashier = alipayCashier(r.facade ? "6001" : "9000");
      ASSERT_TRUE(cashier) << tree();
      if (r.facade) {
        ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
        passSeconds(2);
      }
      if (a.kind == Kind::Paid) gateway.control(kit::Value::object({{"channelPaid", state().mergeId}}));
      answerWith(service::kQueryMerge, a.kind);
      results.clear();
      if (r.facade) {
        kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", "9000"}}));
        sdk().handleOpenURL("vtclassroom://safepay/?ResultStatus=9000", "PayFail");
      }
      ASSERT_TRUE(runUntil([&] { return !results.empty(); })) << tree();
      settle();
      ASSERT_EQ(results.size(), 1u);
      const std::string posted = lastPostedCode(QvoPaySDK::kQvoPayResultNotification);
      kit::ui::View* where = r.facade ? CommonTool::frontWindow() : cashier->view().get();
      if (saysNothing(a.kind) || a.kind == Kind::Merge01) {
        EXPECT_EQ(posted, Settlement::kUnknownCode);
        EXPECT_TRUE(waitToast(where, Settlement::kNotYetKnownText)) << tree();
      } else if (a.kind == Kind::Pay06) {
        EXPECT_EQ(posted, "pay06");
        EXPECT_TRUE(waitToast(where, "支付失败")) << tree();
      } else {
        EXPECT_EQ(posted, "000");
      }
      forgive();
    }
  }
}

// The balance step and the card's SMS step: an answer that says nothing is no
// refusal; the order's state is asked and tells paid (the stand-in did the
// work only for the time-out, so only then is the order paid) or, unpaid, only
// that the payment is being confirmed. A refusal empties nothing but what it
// refused and asks nothing.
TEST_F(OutcomeRuleTest, APayStepsAnswerThatSaysNothingAsksTheOrdersState) {
  const struct {
    const char* name;
    std::string service;
  } readers[] = {{"balance", service::kBalancePay}, {"card", service::kCheckQuicklyCode}};
  for (const auto& r : readers) {
    for (const Answer& a : kAnswers) {
      SCOPED_TRACE(std::string(r.name) + ", " + a.name);
      ASSERT_TRUE(startAfresh());
      results.clear();
      auto* cashier = startPayment("20");
      ASSERT_TRUE(cashier) << tree();
      kit::ui::ViewController* step = nullptr;
      std::function<std::string()> digitsKept;
      if (r.service == service::kBalancePay) {
        driver.tap(cashier->sureButton);
        auto* balance = waitTop<PayViewController>();
        ASSERT_TRUE(balance) << tree();
        typeBox(*balance->passwordTextView, DemoMember::kPayPassword);
        answerWith(r.service, a.kind);
        driver.tap(balance->sureButton);
        step = balance;
        digitsKept = [balance] { return balance->passwordText; };
      } else {
        auto* sms = savedCardSmsStep(*cashier);
        ASSERT_TRUE(sms) << tree();
        driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
        answerWith(r.service, a.kind);
        driver.tap(sms->sureButton);
        step = sms;
        digitsKept = [sms] { return sms->codeTextField->text(); };
      }
      const size_t queried = gateway.requests(service::kQueryMerge).size();
      ASSERT_TRUE(runUntil([&] { return !results.empty(); })) << tree();
      settle();
      ASSERT_EQ(results.size(), 1u);
      const std::string posted = lastPostedCode(QvoPaySDK::kQvoPayResultNotification);
      const bool asked = gateway.requests(service::kQueryMerge).size() > queried;
      if (a.kind == Kind::Paid || a.kind == Kind::TimeOut) {
        EXPECT_EQ(posted, "000");
        EXPECT_TRUE(asked);
      } else if (saysNothing(a.kind)) {
        EXPECT_TRUE(asked) << "the order's state is asked";
        // Unpaid says nothing of a request whose own answer never told: the
        // gateway may still do its work.
        EXPECT_EQ(posted, Settlement::kUnknownCode) << "the state tells: not paid yet";
        EXPECT_TRUE(waitToast(step->view().get(), Settlement::kNotYetKnownText)) << tree();
        EXPECT_FALSE(digitsKept().empty()) << "nothing typed was refused";
      } else {
        EXPECT_FALSE(asked) << "a refusal is the outcome";
        EXPECT_EQ(posted, a.kind == Kind::Merge01 ? "merge01" : "pay06");
      }
      forgive();
    }
  }
}

// The withdrawal: an answer that says nothing is neither a wrong password nor
// a refusal: "提现结果确认中", the digits stay and the request keeps its id.
TEST_F(OutcomeRuleTest, AWithdrawalsAnswerThatSaysNothingIsNotYetKnown) {
  for (const Answer& a : kAnswers) {
    SCOPED_TRACE(a.name);
    ASSERT_TRUE(startAfresh());
    ASSERT_TRUE(startFlow(QvoPaySDK::kWithDraw));
    auto* entry = waitTop<WithDrawViewController>();
    ASSERT_TRUE(entry && waitFor([&] { return entry->nextButton != nullptr; })) << tree();
    driver.type(entry->priceTextField.get(), "200");
    driver.tap(entry->nextButton);
    auto* confirm = waitTop<BalanceWithDrawViewController>();
    ASSERT_TRUE(confirm) << tree();
    typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
    answerWith(service::kWithdraw, a.kind);
    results.clear();
    driver.tap(confirm->sureButton);
    ASSERT_TRUE(runUntil([&] { return !results.empty(); })) << tree();
    settle();
    const std::string posted = lastPostedCode(QvoPaySDK::kQvoWithDrawResultNotification);
    if (saysNothing(a.kind)) {
      EXPECT_EQ(posted, Settlement::kUnknownCode);
      EXPECT_TRUE(waitToast(confirm->view().get(), Settlement::kWithdrawNotYetKnownText)) << tree();
      EXPECT_EQ(confirm->passwordText, DemoMember::kPayPassword) << "the digits stay for a tap again";
      EXPECT_EQ(top<BalanceWithDrawViewController>(), confirm);
      EXPECT_FALSE(state().pendingRequestIds.empty()) << "the request keeps its id";
    } else if (a.kind == Kind::Paid) {
      EXPECT_EQ(posted, "111");
      EXPECT_TRUE(waitTop<PayResultViewController>()) << tree();
    } else {
      EXPECT_EQ(posted, a.kind == Kind::Merge01 ? "merge01" : "pay06");
      EXPECT_TRUE(waitToast(confirm->view().get(), a.kind == Kind::Merge01 ? "订单未支付" : "订单已关闭")) << tree();
      EXPECT_TRUE(confirm->passwordText.empty());
    }
    forgive();
  }
}

}  // namespace
}  // namespace wallet
