// A money-moving answer lost on the way (the gateway stand-in did the work and
// dropped the connection): the user taps again, the request goes with the id
// it had, and the gateway moves the money once. A confirmation that asks
// something else (another password) is another request with an id of its own:
// it is never answered with the first one's reply.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "wallet/core/GatewayServices.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;

class LostAnswerTest : public testing::PayTest {
 protected:
  int64_t availableCents() { return gateway.member(DemoMember::kMemberId)["accounts"][0]["cents"].intOr(-1); }

  // The request ids the gateway received for a service, in order.
  std::vector<std::string> requestIds(const std::string& service) {
    std::vector<std::string> out;
    for (const auto& entry : gateway.requests(service)) {
      const auto body = kit::Value::parseJson(entry["body"].textOr("")).valueOr(kit::Value());
      out.push_back(body["requestId"].textOr(""));
    }
    return out;
  }
  // Every answer of the service lost from now on, until forgiven.
  void loseAnswers(const std::string& service) { gateway.rule(service, "drop"); }
  void forgive() { gateway.control(kit::Value::object({{"rules", kit::Value::array()}})); }

  // The withdrawal's confirmation for an amount, from the facade's flow.
  BalanceWithDrawViewController* withdrawalConfirmation(const std::string& amount) {
    if (!startFlow(QvoPaySDK::kWithDraw)) return nullptr;
    auto* entry = waitTop<WithDrawViewController>();
    if (!entry || !waitFor([&] { return entry->nextButton != nullptr; })) return nullptr;
    driver.type(entry->priceTextField.get(), amount);
    driver.tap(entry->nextButton);
    return waitTop<BalanceWithDrawViewController>();
  }
  // The recharge entry with the amount typed, "下一步" tapped: the cashier on top.
  ChoosePayModeViewController* rechargeCashier(RechargeViewController& entry, const std::string& amount) {
    driver.clearText(entry.priceTextField.get());
    driver.type(entry.priceTextField.get(), amount);
    driver.tap(entry.nextButton);
    return waitTop<ChoosePayModeViewController>();
  }
};

// Drop the first answer, tap again: one withdrawal, one recharge order, the
// money moved once.
TEST_F(LostAnswerTest, ATapAgainAfterALostAnswerMovesTheMoneyOnce) {
  struct Row {
    const char* name;
    std::string service;
    std::function<void()> walk;  // from the first tap to the money moved
    int64_t moved;               // cents the member's balance changes by
  };
  const Row rows[] = {
      {"withdraw", service::kWithdraw,
       [&] {
         auto* confirm = withdrawalConfirmation("200");
         ASSERT_TRUE(confirm) << tree();
         typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
         loseAnswers(service::kWithdraw);
         driver.tap(confirm->sureButton);
         ASSERT_TRUE(waitToast(confirm->view().get(), gateway::kTransportFailedText)) << tree();
         forgive();
         driver.advance(4);
         ASSERT_TRUE(confirm->sureButton->enabled()) << "the same digits may go again";
         driver.tap(confirm->sureButton);
         auto* page = waitTop<PayResultViewController>();
         ASSERT_TRUE(page) << tree();
         EXPECT_EQ(page->payResultMode, "PayWithDraw");
       },
       -20000},
      {"recharge", service::kRecharge,
       [&] {
         if (!startFlow(QvoPaySDK::kRecharge)) FAIL() << tree();
         auto* entry = waitTop<RechargeViewController>();
         ASSERT_TRUE(entry) << tree();
         loseAnswers(service::kRecharge);
         auto* lost = rechargeCashier(*entry, "50");
         ASSERT_TRUE(lost) << tree();
         ASSERT_TRUE(waitRequests(service::kRecharge, 1));
         settle();
         EXPECT_FALSE(lost->sureButton) << "no order came: nothing to confirm";
         forgive();
         driver.advance(4);
         // Back to the amount and "下一步" again.
         lost->baseBackButtonClick();
         driver.finishAnimations();
         ASSERT_EQ(top<RechargeViewController>(), entry) << tree();
         auto* cashier = rechargeCashier(*entry, "50");
         ASSERT_TRUE(cashier && waitFor([&] { return cashier->sureButton != nullptr; })) << tree();
         driver.advance(2);
         auto* sms = savedCardSmsStep(*cashier);
         ASSERT_TRUE(sms) << tree();
         driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
         driver.tap(sms->sureButton);
         ASSERT_TRUE(waitTop<PayResultViewController>()) << tree();
       },
       5000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.control(kit::Value::object({{"reset", true}}));
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    ASSERT_TRUE(initialise());
    const int64_t before = availableCents();
    const size_t sentBefore = gateway.requests(row.service).size();
    row.walk();
    if (HasFatalFailure()) return;
    settle();
    // Both taps went with one id (a connection the transport itself tried
    // again counts too), and the gateway applied it once.
    const auto ids = requestIds(row.service);
    ASSERT_GE(ids.size() - sentBefore, 2u);
    EXPECT_EQ(std::set<std::string>(ids.begin() + static_cast<long>(sentBefore), ids.end()).size(), 1u)
        << "one request id";
    EXPECT_EQ(availableCents() - before, row.moved) << "the money moved once";
    size_t recharges = 0;
    const kit::Value held = gateway.state();
    for (const auto& [id, order] : held["orders"].members())
      recharges += order["kind"].textOr("") == "recharge" ? 1 : 0;
    EXPECT_EQ(recharges, row.service == service::kRecharge ? 1u : 0u) << "one recharge order";
  }
}

// A withdrawal refused for a wrong password whose answer was lost, then the
// right password: another confirmation, another id; it is done, not answered
// with the first one's refusal, and the money moves once.
TEST_F(LostAnswerTest, AnotherPasswordAfterALostAnswerIsAnotherRequest) {
  ASSERT_TRUE(initialise());
  auto* confirm = withdrawalConfirmation("200");
  ASSERT_TRUE(confirm) << tree();
  const int64_t before = availableCents();
  typeBox(*confirm->passwordTextView, "000000");
  loseAnswers(service::kWithdraw);
  driver.tap(confirm->sureButton);
  ASSERT_TRUE(waitToast(confirm->view().get(), gateway::kTransportFailedText)) << tree();
  forgive();
  driver.advance(4);
  driver.clearText(confirm->passwordTextView->textField().get());
  typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
  driver.tap(confirm->sureButton);
  auto* page = waitTop<PayResultViewController>();
  ASSERT_TRUE(page) << tree() << ::testing::PrintToString(toastsOn(confirm->view().get()));
  const auto ids = requestIds(service::kWithdraw);
  ASSERT_GE(ids.size(), 2u);
  EXPECT_NE(ids.front(), ids.back()) << "another password, another request id";
  EXPECT_EQ(availableCents(), before - 20000);
}

}  // namespace
}  // namespace wallet
