// A money-moving answer lost on the way (the gateway stand-in did the work and
// dropped the connection, or answered only after the wallet gave up): the user
// taps again, the request goes with the id it had, and the gateway moves the
// money once. The same withdrawal with another pay password is the same
// intent under the same id; the gateway's refusal of that id with other fields
// is no answer of the first one, which the statement then tells. A new
// confirmation of the same withdrawal may be a second one the member means:
// the statement is asked first whether the earlier one went through, before
// its id is sent again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>

#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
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
  // Every answer of the service lost from now on, until forgiven: "lost" (the
  // work done, the connection closed), "late" (the work done, the answer held
  // until released) or "drop" (no work, the connection closed).
  void loseAnswers(const std::string& service, const std::string& mode = "lost") { gateway.rule(service, mode); }
  void forgive() { gateway.control(kit::Value::object({{"rules", kit::Value::array()}, {"release", true}})); }
  // The app's wall clock set to the real one, by which the gateway stamps its
  // statement lines, as outside tests: the virtual clock runs ahead of it by
  // what the test has moved it.
  void wallClockAsTheGateways() { clock.clock().setWallNow(std::chrono::system_clock::now()); }

  // The withdrawal's confirmation for an amount, from the facade's flow, to
  // the card of that row of the card choice (0: the one shown first).
  BalanceWithDrawViewController* withdrawalConfirmation(const std::string& amount, size_t cardRow = 0) {
    if (!startFlow(QvoPaySDK::kWithDraw)) return nullptr;
    auto* entry = waitTop<WithDrawViewController>();
    if (!entry || !waitFor([&] { return entry->nextButton != nullptr; })) return nullptr;
    if (cardRow > 0) {
      driver.tap(entry->topViewButton);
      auto* choice = waitTop<ChooseBankCardViewController>();
      if (!choice || !waitFor([&] { return choice->queryCardsArray.size() > cardRow; })) return nullptr;
      std::shared_ptr<kit::ui::Button> row;
      for (const auto& sub : choice->scrollView->subviews())
        if (auto b = std::dynamic_pointer_cast<kit::ui::Button>(sub); b && b->tag == static_cast<long>(cardRow)) row = b;
      if (!row) return nullptr;
      driver.tap(row);
      if (waitTop<WithDrawViewController>() != entry) return nullptr;
    }
    driver.type(entry->priceTextField.get(), amount);
    driver.tap(entry->nextButton);
    return waitTop<BalanceWithDrawViewController>();
  }  // A withdrawal of the amount confirmed with the right password, its answer
  // lost ("drop": the gateway did no work; "lost": it did the work) and the
  // withdrawal said unknown, the app's wall clock the gateway's: its
  // confirmation screen, or nullptr.
  BalanceWithDrawViewController* withdrawalLeftUnknown(const std::string& amount, const std::string& mode) {
    auto* screen = withdrawalConfirmation(amount);
    if (!screen) return nullptr;
    typeBox(*screen->passwordTextView, DemoMember::kPayPassword);
    loseAnswers(service::kWithdraw, mode);
    wallClockAsTheGateways();
    driver.tap(screen->sureButton);
    const bool told = waitToast(screen->view().get(), Settlement::kWithdrawNotYetKnownText);
    EXPECT_TRUE(told) << tree();
    forgive();
    driver.advance(4);
    return told ? screen : nullptr;
  }

  // A recharge of 50.00 whose order request is answered in that mode
  // ("lost", "code" for a busy gateway), then asked again from the amount
  // screen and paid with the saved card.
  void rechargeTwice(const std::string& mode) {
    if (!startFlow(QvoPaySDK::kRecharge)) FAIL() << tree();
    auto* entry = waitTop<RechargeViewController>();
    ASSERT_TRUE(entry) << tree();
    loseAnswers(service::kRecharge, mode);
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
      {"withdraw, its answer lost", service::kWithdraw,
       [&] {
         auto* confirm = withdrawalConfirmation("200");
         ASSERT_TRUE(confirm) << tree();
         typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
         const int64_t before = availableCents();
         loseAnswers(service::kWithdraw);
         driver.tap(confirm->sureButton);
         ASSERT_TRUE(waitToast(confirm->view().get(), Settlement::kWithdrawNotYetKnownText)) << tree();
         EXPECT_EQ(availableCents(), before - 20000) << "the gateway did the work";
         forgive();
         driver.advance(4);
         ASSERT_TRUE(confirm->sureButton->enabled()) << "the same digits may go again";
         driver.tap(confirm->sureButton);
         auto* page = waitTop<PayResultViewController>();
         ASSERT_TRUE(page) << tree();
         EXPECT_EQ(page->payResultMode, "PayWithDraw");
       },
       -20000},
      {"withdraw, answered after the wallet gave up", service::kWithdraw,
       [&] {
         auto* confirm = withdrawalConfirmation("200");
         ASSERT_TRUE(confirm) << tree();
         typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
         const int64_t before = availableCents();
         const size_t sent = gateway.requests(service::kWithdraw).size();
         loseAnswers(service::kWithdraw, "late");
         driver.tap(confirm->sureButton);
         // The gateway has done the work and holds its answer; the wallet's
         // time-out passes first.
         ASSERT_TRUE(waitFor([&] { return gateway.requests(service::kWithdraw).size() == sent + 1; }));
         EXPECT_EQ(availableCents(), before - 20000) << "the gateway did the work";
         driver.advance(static_cast<double>(QvoPayBaseRequest::kTimeout.count()) + 1);
         ASSERT_TRUE(waitToast(confirm->view().get(), Settlement::kWithdrawNotYetKnownText)) << tree();
         forgive();  // the answer comes now, to nobody
         driver.advance(4);
         driver.tap(confirm->sureButton);
         auto* page = waitTop<PayResultViewController>();
         ASSERT_TRUE(page) << tree();
         EXPECT_EQ(page->payResultMode, "PayWithDraw");
       },
       -20000},
      {"recharge", service::kRecharge, [&] { rechargeTwice("lost"); }, 5000},
      // A busy gateway's answer says nothing of the order: asked again, the
      // recharge keeps its id.
      {"recharge, answered busy", service::kRecharge, [&] { rechargeTwice("code"); }, 5000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(startAfresh());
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

// The same withdrawal confirmed again on a new screen after a lost answer:
// the statement is asked first. When the earlier one went through, the user
// is told so and nothing is sent; a tap again is a withdrawal of its own, and
// both move. When it did not, the earlier id goes now and the money moves once.
// The statement asked about an earlier withdrawal is read by the page count
// its replies give, not by how full a page is: a count that is no count is an
// unreadable reply (the earlier one stays unknown and nothing goes), a page
// that fails leaves it unknown too, and a reply that counts no pages is read
// until a page brings no line.
TEST_F(LostAnswerTest, TheStatementIsReadByThePageCountItsRepliesGive) {
  const kit::Value noLines = kit::Value::array();
  const struct Row {
    const char* name;
    kit::Value rules;   // the queryFlow answers
    bool resolved;      // the earlier withdrawal's outcome learnt (its id then goes)
  } rows[] = {
      {"a count that is no count",
       kit::Value::array({kit::Value::object({{"service", "queryFlow"}, {"mode", "code"}, {"responseCode", "000"},
                                              {"fields", kit::Value::object({{"flows", noLines}, {"pageCount", "两"}})},
                                              {"times", 1}})}),
       false},
      {"a count of part of a page",
       kit::Value::array({kit::Value::object({{"service", "queryFlow"}, {"mode", "code"}, {"responseCode", "000"},
                                              {"fields", kit::Value::object({{"flows", noLines}, {"pageCount", 2.5}})},
                                              {"times", 1}})}),
       false},
      {"a count that is a yes",
       kit::Value::array({kit::Value::object({{"service", "queryFlow"}, {"mode", "code"}, {"responseCode", "000"},
                                              {"fields", kit::Value::object({{"flows", noLines}, {"pageCount", true}})},
                                              {"times", 1}})}),
       false},
      {"a negative count",
       kit::Value::array({kit::Value::object({{"service", "queryFlow"}, {"mode", "code"}, {"responseCode", "000"},
                                              {"fields", kit::Value::object({{"flows", noLines}, {"pageCount", -1}})},
                                              {"times", 1}})}),
       false},
      {"three pages counted, the second unanswered",
       kit::Value::array({kit::Value::object({{"service", "queryFlow"}, {"mode", "code"}, {"responseCode", "000"},
                                              {"fields", kit::Value::object({{"flows", noLines}, {"pageCount", 3}})},
                                              {"times", 1}}),
                          kit::Value::object({{"service", "queryFlow"}, {"mode", "drop"}, {"times", 3}})}),
       false},
      {"no count, an empty page",
       kit::Value::array({kit::Value::object({{"service", "queryFlow"}, {"mode", "code"}, {"responseCode", "000"},
                                              {"fields", kit::Value::object({{"flows", noLines}})},
                                              {"times", 1}})}),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(startAfresh());
    auto* first = withdrawalLeftUnknown("200", "drop");
    ASSERT_TRUE(first) << tree();

    auto* second = withdrawalConfirmation("200");
    ASSERT_TRUE(second && second != first) << tree();
    typeBox(*second->passwordTextView, DemoMember::kPayPassword);
    gateway.control(kit::Value::object({{"rules", row.rules}}));
    const size_t withdrawals = gateway.requests(service::kWithdraw).size();
    driver.tap(second->sureButton);
    if (row.resolved) {
      ASSERT_TRUE(waitTop<PayResultViewController>()) << "the kept id went\n" << tree();
      EXPECT_EQ(gateway.requests(service::kWithdraw).size(), withdrawals + 1);
    } else {
      // (A page that is not answered is given up after the wallet's time-out.)
      EXPECT_TRUE(toastWithin(second->view().get(), BalanceWithDrawViewController::kEarlierUnresolvedText, 45))
          << tree();
      EXPECT_EQ(gateway.requests(service::kWithdraw).size(), withdrawals) << "nothing sent";
      EXPECT_FALSE(state().pendingRequestIds.empty()) << "still kept";
    }
    forgive();
  }
}

TEST_F(LostAnswerTest, ANewConfirmationOfTheSameWithdrawalAsksTheStatementBeforeItReusesTheId) {
  struct Row {
    const char* name;
    const char* mode;       // how the first answer is lost
    int64_t moved;          // cents the balance changes by, in the end
    size_t withdrawals;     // withdraw requests the gateway gets in all
  } rows[] = {{"the earlier one went through", "lost", -40000, 2},
              {"the earlier one never arrived", "drop", -20000, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(startAfresh());
    const int64_t before = availableCents();
    const size_t sentBefore = gateway.requests(service::kWithdraw).size();
    auto* first = withdrawalLeftUnknown("200", row.mode);
    ASSERT_TRUE(first) << tree();

    // A new confirmation of the same amount, card and password.
    auto* second = withdrawalConfirmation("200");
    ASSERT_TRUE(second && second != first) << tree();
    typeBox(*second->passwordTextView, DemoMember::kPayPassword);
    const size_t statements = gateway.requests(service::kQueryFlow).size();
    const size_t withdrawals = gateway.requests(service::kWithdraw).size();
    driver.tap(second->sureButton);
    ASSERT_TRUE(waitRequests(service::kQueryFlow, statements + 1)) << "the statement is asked first";
    if (std::string(row.mode) == "lost") {
      ASSERT_TRUE(waitToast(second->view().get(), BalanceWithDrawViewController::kEarlierWentThroughText)) << tree();
      EXPECT_EQ(top<BalanceWithDrawViewController>(), second) << "no success page for a withdrawal not made";
      EXPECT_EQ(gateway.requests(service::kWithdraw).size(), withdrawals) << "nothing sent";
      driver.advance(CommonTool::refusalSeconds(BalanceWithDrawViewController::kEarlierWentThroughText) + 1);
      driver.tap(second->sureButton);  // the member does mean a second one
    }
    auto* page = waitTop<PayResultViewController>();
    ASSERT_TRUE(page) << tree();
    settle();
    EXPECT_EQ(availableCents() - before, row.moved);
    // The last request's id: a new one after a withdrawal that went through,
    // the earlier one's after one that never arrived (a dropped connection may
    // have been tried once more by the transport itself, with the same id).
    const auto ids = requestIds(service::kWithdraw);
    ASSERT_GE(ids.size() - sentBefore, row.withdrawals);
    EXPECT_EQ(ids.back() == ids[sentBefore], std::string(row.mode) == "drop");
  }
}

// A withdrawal whose request never reached the gateway, confirmed again on a
// new screen: only a statement line that names it (its card, its amount, from
// the clock slack before it left on, not the line of a withdrawal learnt as
// made) counts as the earlier one gone through. A line that only looks like
// it (an earlier answered withdrawal of that amount, also one made before a
// restart, a balance payment of it, a withdrawal of it to another card) is
// not: the earlier id goes, the gateway applies it once, and nobody is told
// "已受理" of a withdrawal not made.
TEST_F(LostAnswerTest, OnlyALineThatNamesTheLostWithdrawalCountsAsItsOutcome) {
  struct Row {
    const char* name;
    bool before;                 // the look-alike comes before the lost request (else after it)
    std::function<void()> make;  // makes the look-alike, which moves 200.00 out
  };
  auto answeredWithdrawal = [&](size_t cardRow) {
    auto* other = withdrawalConfirmation("200", cardRow);
    ASSERT_TRUE(other) << tree();
    typeBox(*other->passwordTextView, DemoMember::kPayPassword);
    driver.tap(other->sureButton);
    ASSERT_TRUE(waitTop<PayResultViewController>()) << tree();
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
  };
  const Row rows[] = {
      {"an earlier withdrawal of the same amount to the same card", true, [&] { answeredWithdrawal(0); }},
      // The app started again since: this run never learnt that withdrawal's
      // outcome, the member's records on the device tell it.
      {"the same withdrawal made just before a restart", true,
       [&] {
         answeredWithdrawal(0);
         ASSERT_TRUE(restartApp());
       }},
      {"a balance payment of that amount", false,
       [&] {
         auto* cashier = startPayment("200");
         ASSERT_TRUE(cashier) << tree();
         driver.tap(cashier->sureButton);
         auto* step = waitTop<PayViewController>();
         ASSERT_TRUE(step) << tree();
         typeBox(*step->passwordTextView, DemoMember::kPayPassword);
         driver.tap(step->sureButton);
         // The settlement leaves two seconds after the answer came.
         for (int i = 0; i < 20 && resultsOf(QvoPaySDK::kQvoPayResultNotification).empty(); ++i) passSeconds(1);
         ASSERT_EQ(lastCode(QvoPaySDK::kQvoPayResultNotification), "000");
         navi->popToRootViewControllerAnimated(false);
         driver.finishAnimations();
       }},
      {"a withdrawal of that amount to another card", false, [&] { answeredWithdrawal(1); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(startAfresh());
    results.clear();
    const int64_t before = availableCents();
    if (row.before) row.make();
    if (HasFatalFailure()) return;

    auto* lost = withdrawalLeftUnknown("200", "drop");
    ASSERT_TRUE(lost) << tree();
    const size_t sentBefore = gateway.requests(service::kWithdraw).size();
    const std::string lostId = requestIds(service::kWithdraw).back();
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    if (!row.before) row.make();
    if (HasFatalFailure()) return;

    auto* again = withdrawalConfirmation("200");
    ASSERT_TRUE(again) << tree();
    typeBox(*again->passwordTextView, DemoMember::kPayPassword);
    const size_t statements = gateway.requests(service::kQueryFlow).size();
    driver.tap(again->sureButton);
    ASSERT_TRUE(waitRequests(service::kQueryFlow, statements + 1)) << "the statement is asked first";
    auto* page = waitTop<PayResultViewController>();
    ASSERT_TRUE(page) << tree() << ::testing::PrintToString(toastsOn(again->view().get()));
    EXPECT_EQ(page->payResultMode, "PayWithDraw");
    for (const auto& toast : toastsOn(again->view().get()))
      EXPECT_NE(toast, BalanceWithDrawViewController::kEarlierWentThroughText);
    settle();
    EXPECT_GT(gateway.requests(service::kWithdraw).size(), sentBefore);
    EXPECT_EQ(requestIds(service::kWithdraw).back(), lostId) << "the lost request's id went";
    EXPECT_EQ(availableCents() - before, -40000) << "the look-alike and the lost withdrawal, each once";
  }
}

// An order paid, then another order's cashier whose order request is never
// answered: leaving that cashier is no earlier order's payment, whose merged
// order the wallet still remembers: the host never hears the earlier order's
// "paid". Nor does it hear "left": nothing told that order's state (it may
// have been paid elsewhere), so it hears that it is not known.
TEST_F(LostAnswerTest, LeavingACashierWhoseOrderNeverCameIsNoEarlierOrdersPayment) {
  ASSERT_TRUE(startAfresh());
  auto* paid = startPayment("30", "T-EARLIER");
  ASSERT_TRUE(paid) << tree();
  driver.tap(paid->sureButton);
  auto* step = waitTop<PayViewController>();
  ASSERT_TRUE(step) << tree();
  typeBox(*step->passwordTextView, DemoMember::kPayPassword);
  driver.tap(step->sureButton);
  for (int i = 0; i < 20 && resultsOf(QvoPaySDK::kQvoPayResultNotification).empty(); ++i) passSeconds(1);
  ASSERT_EQ(lastCode(QvoPaySDK::kQvoPayResultNotification), "000");
  navi->popToRootViewControllerAnimated(false);
  driver.finishAnimations();
  results.clear();

  for (const char* mode : {"drop", "late"}) {
    SCOPED_TRACE(mode);
    loseAnswers("createOrder", mode);
    std::optional<bool> started;
    const std::string body = orderBody("40", DemoMember::kMemberId, std::string("T-LATER-") + mode);
    sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [&](bool ok) { started = ok; });
    ASSERT_TRUE(waitFor([&] { return started.has_value(); }));
    auto* cashier = waitTop<ChoosePayModeViewController>();
    ASSERT_TRUE(cashier) << tree();
    // The order request's time-out passes; the cashier lists nothing.
    passSeconds(static_cast<double>(QvoPayBaseRequest::kCreateOrderTimeout.count()) + 2);
    forgive();
    settle();
    ASSERT_EQ(cashier->sureButton, nullptr) << tree();
    driver.tap(cashier->backButton);
    ASSERT_TRUE(waitFor([&] { return !resultsOf(QvoPaySDK::kQvoPayResultNotification).empty(); })) << tree();
    passSeconds(3);
    EXPECT_EQ(lastCode(QvoPaySDK::kQvoPayResultNotification), Settlement::kUnknownCode);
    for (const auto& posted : resultsOf(QvoPaySDK::kQvoPayResultNotification))
      EXPECT_NE(posted.userInfo["responseCode"].textOr(""), "000") << "the earlier order's payment";
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    results.clear();
  }
}

// A withdrawal refused for a wrong password whose answer was lost, then the
// right password on the same screen: the kept id goes first and the gateway
// refuses it as taken with another password; the statement shows it moved
// nothing, so the confirmation goes under an id of its own. It is done, not
// answered with the first one's refusal, and the money moves once.
TEST_F(LostAnswerTest, AnotherPasswordAfterALostAnswerIsAnotherRequest) {
  ASSERT_TRUE(initialise());
  auto* confirm = withdrawalConfirmation("200");
  ASSERT_TRUE(confirm) << tree();
  const int64_t before = availableCents();
  typeBox(*confirm->passwordTextView, "000000");
  loseAnswers(service::kWithdraw);
  driver.tap(confirm->sureButton);
  ASSERT_TRUE(waitToast(confirm->view().get(), Settlement::kWithdrawNotYetKnownText)) << tree();
  forgive();
  driver.advance(4);
  driver.clearText(confirm->passwordTextView->textField().get());
  typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
  driver.tap(confirm->sureButton);
  auto* page = waitTop<PayResultViewController>();
  ASSERT_TRUE(page) << tree() << ::testing::PrintToString(toastsOn(confirm->view().get()));
  const auto ids = requestIds(service::kWithdraw);
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[ids.size() - 2], ids.front()) << "the kept id went again first";
  EXPECT_NE(ids.front(), ids.back()) << "then one of its own";
  EXPECT_EQ(availableCents(), before - 20000);
}

}  // namespace
}  // namespace wallet
