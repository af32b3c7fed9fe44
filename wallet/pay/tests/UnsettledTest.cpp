// What the wallet does not know stays known as unknown: a payment the gateway
// charged while its answers went missing, and a withdrawal whose answer was
// lost, through everything a member does next, against the gateway stand-in.
// - A cashier never tells its host "10086" (left, unpaid) for an order whose
//   payment may be out: not when the answer to its own order request says
//   nothing (a busy gateway, HTML, an empty body, a refusal that names no
//   order, none in time), not in a cashier opened again for the same host
//   order, not after a restart. It asks the order's state, and the host hears
//   it paid.
// - A withdrawal left unknown is kept with the member across a restart, a
//   sign-out and another member's session: confirmed again, whatever pay
//   password is typed (a mistyped one, a changed one) and however far the
//   gateway's clock is from the app's, the statement is asked first and the
//   same request id goes, so that the money moves once.
// - Nothing unknown is forgotten to make room: a new withdrawal, or another
//   order's payment, waits with a word while as many are kept as may be.
// - What is kept holds no secret.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "kit/foundation/Keychain.h"
#include "kit/net/HttpSession.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVCrypto.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/Unsettled.h"
#include "wallet/account/ChangePayPasswordViewController.h"
#include "wallet/pay/PaySupport.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;
using testing::SecondMember;

class UnsettledTest : public testing::PayTest {
 protected:
  ~UnsettledTest() override { forgive(); }

  int64_t availableCents(const std::string& member = DemoMember::kMemberId) {
    return gateway.member(member)["accounts"][0]["cents"].intOr(-1);
  }
  void forgive() { gateway.control(kit::Value::object({{"rules", kit::Value::array()}, {"release", true}})); }
  // The virtual clock a second at a time until `done` holds (a minute at most).
  bool passUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 60 && !done(); ++i) passSeconds(1);
    return waitFor(done);
  }
  std::vector<std::string> requestIds(const std::string& service) {
    std::vector<std::string> out;
    for (const auto& entry : gateway.requests(service))
      out.push_back(kit::Value::parseJson(entry["body"].textOr("")).valueOr(kit::Value())["requestId"].textOr(""));
    return out;
  }
  std::string lastPayCode() {
    const auto posted = resultsOf(QvoPaySDK::kQvoPayResultNotification);
    return posted.empty() ? "(none)" : posted.back().userInfo["responseCode"].textOr("");
  }

  // The order of the host's number paid from the balance, every answer about
  // its state lost: the gateway charged it, the wallet said 确认中. Answers
  // the cashier, under the pay-password step.
  ChoosePayModeViewController* chargedWithoutAWord(const std::string& merchantOrderNo) {
    results.clear();
    auto* cashier = startPayment("310", merchantOrderNo);
    if (!cashier) return nullptr;
    driver.tap(cashier->sureButton);
    auto* step = waitTop<PayViewController>();
    if (!step) return nullptr;
    typeBox(*step->passwordTextView, DemoMember::kPayPassword);
    gateway.rule(service::kQueryMerge, "drop");
    driver.tap(step->sureButton);
    passUntil([&] { return !results.empty(); });
    EXPECT_EQ(lastPayCode(), Settlement::kUnknownCode);
    EXPECT_TRUE(waitToast(step->view().get(), Settlement::kNotYetKnownText)) << tree();
    forgive();
    passSeconds(4);
    return cashier;
  }

  // The withdrawal's confirmation for an amount, from the facade's flow.
  BalanceWithDrawViewController* withdrawalConfirmation(const std::string& amount) {
    if (!startFlow(QvoPaySDK::kWithDraw)) return nullptr;
    auto* entry = waitTop<WithDrawViewController>();
    if (!entry || !waitFor([&] { return entry->nextButton != nullptr; })) return nullptr;
    driver.type(entry->priceTextField.get(), amount);
    driver.tap(entry->nextButton);
    return waitTop<BalanceWithDrawViewController>();
  }
  // The pay password changed as the member changes it: the old one checked,
  // the new one typed twice; back on the entry screen.
  void changePayPassword(const std::string& from, const std::string& to) {
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    ASSERT_TRUE(startFlow(QvoPaySDK::kChangePayPassword));
    ASSERT_TRUE(waitTop<ChangePayPasswordViewController>()) << tree();
    ASSERT_TRUE(driver.tapText("我记得原支付密码"));
    auto* check = waitTop<IdentityAuthInChangePayPasswordViewController>();
    ASSERT_TRUE(check) << tree();
    typeBox(*check->rememberPasswordTextView, from);
    driver.tap(check->nextButton);
    auto* again = waitTop<PayPasswordAgainViewController>();
    ASSERT_TRUE(again) << tree();
    typeBox(*again->passwordAgainTextView1, to);
    typeBox(*again->passwordAgainTextView2, to);
    driver.tap(again->nextButton);
    ASSERT_TRUE(waitToast(again->view().get(), "重置密码成功")) << tree();
    driver.advance(PayPasswordAgainViewController::kReturnDelay + 1);
    ASSERT_TRUE(gateway.payPasswordIs(DemoMember::kMemberId, to));
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
  }
  // The gateway's clock this far from the app's (which the tests set to the
  // real one), as a gateway whose clock differs from the phone's.
  void gatewayClockOff(std::chrono::seconds offset) {
    const auto now = std::chrono::duration<double>(kit::Clock::wallClockNow().time_since_epoch()).count();
    gateway.pinClock(now + static_cast<double>(offset.count()));
  }
  // Taps "确认提现" and waits until the wallet has nothing out and has said
  // something (a toast on the screen, or another screen on top); toasts of
  // before are let go first. Answers the toast, or "" when the screen left.
  std::string confirmAndRead(BalanceWithDrawViewController& confirm) {
    driver.advance(6);
    driver.tap(confirm.sureButton);
    waitFor([&] {
      return kit::net::HttpSession::outstanding() == 0 &&
             (top<BalanceWithDrawViewController>() != &confirm || !toastsOn(confirm.view().get()).empty());
    });
    const auto toasts = toastsOn(confirm.view().get());
    return top<BalanceWithDrawViewController>() != &confirm || toasts.empty() ? "" : toasts.back();
  }
  // A withdrawal of the amount confirmed from the host with the right
  // password (its request meeting the stand-in's `rule`, when given), and
  // back at the host: what was said, "" for the success page.
  std::string withdrawFromHost(const std::string& amount, const char* rule = nullptr) {
    auto* confirm = withdrawalConfirmation(amount);
    if (!confirm) return "(no confirmation)";
    typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
    if (rule) gateway.rule(service::kWithdraw, rule);
    std::string said = confirmAndRead(*confirm);
    if (rule) forgive();
    if (said.empty() && !top<PayResultViewController>()) said = "(another screen)";
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    return said;
  }
  // As a member goes on: told the password was wrong, types `right` and
  // confirms again. Answers everything said, in order.
  std::vector<std::string> confirmAsAMemberWould(BalanceWithDrawViewController& confirm, const std::string& typed,
                                                 const std::string& right) {
    typeBox(*confirm.passwordTextView, typed);
    std::vector<std::string> said;
    for (int round = 0; round < 3; ++round) {
      said.push_back(confirmAndRead(confirm));
      if (said.back().rfind("支付密码错误", 0) != 0) break;
      driver.clearText(confirm.passwordTextView->textField().get());
      typeBox(*confirm.passwordTextView, right);
    }
    return said;
  }
  bool signOutAndIn(const std::string& member, const std::string& signKey, const std::string& cipherKey) {
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    sdk().logout();
    return initialise(member, signKey, cipherKey);
  }
};

// The order answer that says nothing of the order, or refuses it, in the
// cashier that paid, in one opened again for the same host order, and in one
// after a restart: leaving asks the order's state, and the host hears it paid,
// never "10086". An answer that carries a merged order but is no success about
// an order (a gateway whose error or refusal names a default 0, or another
// order) names none either, and merged order 0 is no order under any code.
TEST_F(UnsettledTest, AnOrderAnswerThatNamesNoOrderNeverTellsTheHostAChargedOrderWasLeftUnpaid) {
  enum class Where { SameCashier, ReopenedCashier, AfterARestart };
  struct Row {
    const char* name;
    Where where;
    const char* mode;  // the stand-in's rule for the order request
    const char* code;  // its code, for "code"
    bool numbered = true;  // the host's body names its order (merchantOrderNo)
    kit::Value fields = kit::Value::object();  // what the answer carries besides
  } rows[] = {
      {"the same cashier, sys01", Where::SameCashier, "code", "sys01"},
      {"the same cashier, a host order without its number, sys01", Where::SameCashier, "code", "sys01", false},
      {"the same cashier, a busy channel", Where::SameCashier, "code", "channel111"},
      {"the same cashier, HTML", Where::SameCashier, "nonjson", ""},
      {"the same cashier, an empty body", Where::SameCashier, "empty", ""},
      {"the same cashier, a refusal naming no order", Where::SameCashier, "code", "risk01"},
      {"the same cashier, a refusal carrying merged order 0", Where::SameCashier, "code", "risk01", true,
       kit::Value::object({{"mergeId", 0}})},
      {"the same cashier, a refusal carrying another merged order", Where::SameCashier, "code", "order04", true,
       kit::Value::object({{"mergeId", 123456}})},
      {"the same cashier, a host order without its number, a refusal carrying merged order 0", Where::SameCashier,
       "code", "risk01", false, kit::Value::object({{"mergeId", 0}})},
      {"the same cashier, sys01 carrying merged order 0", Where::SameCashier, "code", "sys01", true,
       kit::Value::object({{"mergeId", 0}})},
      // Without a number the gateway makes a new merged order for each
      // request: the one this cashier paid is still its host order's.
      {"the same cashier, a host order without its number, a new merged order", Where::SameCashier, "delay", "",
       false},
      {"a cashier opened again, sys01", Where::ReopenedCashier, "code", "sys01"},
      {"a cashier opened again, a busy channel carrying merged order 0", Where::ReopenedCashier, "code", "channel111", true,
       kit::Value::object({{"mergeId", 0}})},
      {"a cashier opened again, no answer in time", Where::ReopenedCashier, "late", ""},
      {"a cashier opened again, a refusal carrying merged order 0", Where::ReopenedCashier, "code", "order04", true,
       kit::Value::object({{"mergeId", 0}})},
      {"a cashier opened again, success carrying merged order 0", Where::ReopenedCashier, "code", "000", true,
       kit::Value::object({{"mergeId", 0}})},
      // Whatever merged order the cashier names when it is left, the payment
      // out for its host order is asked about.
      {"a cashier opened again, success naming another merged order", Where::ReopenedCashier, "code", "000", true,
       kit::Value::object({{"mergeId", 123456}})},
      {"after a restart, sys01", Where::AfterARestart, "code", "sys01"},
      {"after a restart, a refusal carrying merged order 0", Where::AfterARestart, "code", "risk01", true,
       kit::Value::object({{"mergeId", 0}})},
      {"after a restart, no answer in time", Where::AfterARestart, "late", ""},
  };
  int n = 0;
  // Each row runs whatever became of the one before (a failed check ends its row only).
  auto run = [&](const Row& row) {
    ASSERT_TRUE(startAfresh());
    const std::string merchant = row.numbered ? "T-CHARGED-" + std::to_string(++n) : "";
    const int64_t before = availableCents();
    auto* cashier = chargedWithoutAWord(merchant);
    ASSERT_TRUE(cashier) << tree();
    ASSERT_EQ(before - availableCents(), 31000) << "charged";
    results.clear();
    const size_t orders = gateway.requests("createOrder").size();
    gateway.rule("createOrder", row.mode,
                 kit::Value::object(
                     {{"responseCode", row.code}, {"responseMsg", "系统繁忙"}, {"fields", row.fields}, {"times", 1}}));
    if (row.where == Where::SameCashier) {
      driver.tap(top<PayViewController>()->backButton);
      ASSERT_EQ(waitTop<ChoosePayModeViewController>(), cashier) << tree();
    } else {
      if (row.where == Where::AfterARestart) {
        ASSERT_TRUE(restartApp());
      } else {
        navi->popToRootViewControllerAnimated(false);
        driver.finishAnimations();
      }
      std::optional<bool> started;
      const std::string body = orderBody("310", DemoMember::kMemberId, merchant);
      sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [&](bool ok) { started = ok; });
      ASSERT_TRUE(waitFor([&] { return started.has_value(); }));
      cashier = waitTop<ChoosePayModeViewController>();
      ASSERT_TRUE(cashier) << tree();
    }
    ASSERT_TRUE(waitRequests("createOrder", orders + 1));
    // The answer comes, or the time-out passes (a late one).
    if (std::string(row.mode) == "late")
      driver.advance(static_cast<double>(QvoPayBaseRequest::kCreateOrderTimeout.count()) + 2);
    ASSERT_TRUE(waitFor([] { return kit::net::HttpSession::outstanding() == 0; }));
    forgive();
    // (A success that names an order has one to list.)
    const bool lists = std::string(row.mode) == "delay" ||
                       (std::string(row.code) == code::kSuccess && row.fields["mergeId"].intOr(0) != 0);
    if (!lists) ASSERT_EQ(cashier->sureButton, nullptr) << tree();
    driver.tap(cashier->backButton);
    ASSERT_TRUE(passUntil([&] { return !results.empty(); })) << tree();
    passSeconds(3);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(lastPayCode(), code::kSuccess) << "the host hears the order paid";
    EXPECT_EQ(before - availableCents(), 31000) << "charged once";
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    run(row);
  }
}

// A withdrawal whose answer was lost, and then the application restarted, the
// member signed out and in, or another member used the device meanwhile: the
// same withdrawal confirmed again asks the statement first. When the earlier
// one went through, the member is told and nothing goes; when it never
// arrived, its own id goes now. Either way the money moves once; the other
// member meets none of it.
TEST_F(UnsettledTest, AWithdrawalLeftUnknownIsAskedAboutAfterARestartOrASignInAndMovesOnce) {
  enum class Between { Restart, SignOutAndIn, AnotherMember };
  struct Row {
    const char* name;
    Between between;
    const char* mode;      // how the first answer was lost
    const char* first;     // the amount typed the first time
    const char* again;     // and the second
  } rows[] = {
      {"a restart, the earlier one went through", Between::Restart, "lost", "200", "200"},
      {"a restart, the earlier one never arrived", Between::Restart, "drop", "200", "200"},
      {"a restart, the same amount written otherwise", Between::Restart, "lost", "35.5", "35.50"},
      {"signed out and in, the earlier one went through", Between::SignOutAndIn, "lost", "200", "200"},
      {"signed out and in, the earlier one never arrived", Between::SignOutAndIn, "drop", "200", "200"},
      {"another member between, the earlier one went through", Between::AnotherMember, "lost", "200", "200"},
  };
  auto run = [&](const Row& row) {
    ASSERT_TRUE(startAfresh());
    gateway.addMember(SecondMember::kMemberId, SecondMember::document());
    const int64_t before = availableCents();
    auto* first = withdrawalConfirmation(row.first);
    ASSERT_TRUE(first) << tree();
    typeBox(*first->passwordTextView, DemoMember::kPayPassword);
    gateway.rule(service::kWithdraw, row.mode);
    // The app's calendar is the gateway's, by which its statement lines are stamped.
    clock.clock().setWallNow(std::chrono::system_clock::now());
    driver.tap(first->sureButton);
    ASSERT_TRUE(waitToast(first->view().get(), Settlement::kWithdrawNotYetKnownText)) << tree();
    forgive();
    const std::string lostId = requestIds(service::kWithdraw).back();

    switch (row.between) {
      case Between::Restart: ASSERT_TRUE(restartApp()); break;
      case Between::SignOutAndIn:
        ASSERT_TRUE(signOutAndIn(DemoMember::kMemberId, DemoMember::kSignKey, DemoMember::kCipherKey));
        break;
      case Between::AnotherMember: {
        ASSERT_TRUE(signOutAndIn(SecondMember::kMemberId, SecondMember::kSignKey, SecondMember::kCipherKey));
        // The same card id and amount, another member: its own withdrawal,
        // sent at once under an id of its own, with no statement asked.
        auto* other = withdrawalConfirmation(row.first);
        ASSERT_TRUE(other) << tree();
        typeBox(*other->passwordTextView, DemoMember::kPayPassword);
        const size_t statements = gateway.requests(service::kQueryFlow).size();
        driver.tap(other->sureButton);
        ASSERT_TRUE(waitTop<PayResultViewController>()) << tree();
        EXPECT_EQ(gateway.requests(service::kQueryFlow).size(), statements);
        EXPECT_NE(requestIds(service::kWithdraw).back(), lostId);
        EXPECT_EQ(availableCents(SecondMember::kMemberId), 500000 - 20000);
        ASSERT_TRUE(signOutAndIn(DemoMember::kMemberId, DemoMember::kSignKey, DemoMember::kCipherKey));
        break;
      }
    }

    auto* again = withdrawalConfirmation(row.again);
    ASSERT_TRUE(again) << tree();
    typeBox(*again->passwordTextView, DemoMember::kPayPassword);
    const size_t statements = gateway.requests(service::kQueryFlow).size();
    const size_t sent = gateway.requests(service::kWithdraw).size();
    driver.tap(again->sureButton);
    ASSERT_TRUE(waitRequests(service::kQueryFlow, statements + 1)) << "the statement is asked first";
    if (std::string(row.mode) == "lost") {
      ASSERT_TRUE(waitToast(again->view().get(), BalanceWithDrawViewController::kEarlierWentThroughText)) << tree();
      settle();
      EXPECT_EQ(gateway.requests(service::kWithdraw).size(), sent) << "nothing sent";
    } else {
      ASSERT_TRUE(waitTop<PayResultViewController>()) << tree();
      EXPECT_EQ(requestIds(service::kWithdraw).back(), lostId) << "the lost request's id went";
    }
    const int64_t cents = pay::centsOrZero(kit::Value(row.first));
    EXPECT_EQ(before - availableCents(), cents) << "the money moved once";
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    run(row);
  }
}

// The lost withdrawal went with a wrong pay password (refused, its answer
// lost); after a restart the member confirms it with the right one. The
// statement names nothing, the kept id goes and the gateway, which took that
// id with the other password, refuses it as taken; read again now that the
// gateway holds the id, the statement still names nothing, so the kept one
// moved nothing: the withdrawal then goes as one of its own, and is made once.
TEST_F(UnsettledTest, AKeptWithdrawalConfirmedWithAnotherPayPasswordGoesAsOneOfItsOwn) {
  ASSERT_TRUE(startAfresh());
  const int64_t before = availableCents();
  auto* first = withdrawalConfirmation("200");
  ASSERT_TRUE(first) << tree();
  typeBox(*first->passwordTextView, "000000");
  gateway.rule(service::kWithdraw, "lost");
  driver.tap(first->sureButton);
  ASSERT_TRUE(waitToast(first->view().get(), Settlement::kWithdrawNotYetKnownText)) << tree();
  forgive();
  ASSERT_EQ(availableCents(), before) << "a wrong password moves nothing";
  const std::string lostId = requestIds(service::kWithdraw).back();

  ASSERT_TRUE(restartApp());
  auto* again = withdrawalConfirmation("200");
  ASSERT_TRUE(again) << tree();
  typeBox(*again->passwordTextView, DemoMember::kPayPassword);
  driver.tap(again->sureButton);
  ASSERT_TRUE(waitTop<PayResultViewController>()) << tree() << ::testing::PrintToString(toastsOn(again->view().get()));
  const auto ids = requestIds(service::kWithdraw);
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[ids.size() - 2], lostId) << "the kept id went first";
  EXPECT_NE(ids.back(), lostId) << "then one of its own";
  EXPECT_EQ(before - availableCents(), 20000);
}

// A withdrawal of 200.00 whose answer was lost, and then the same withdrawal
// confirmed with another pay password: a mistyped one on the same screen, or
// after a restart while the gateway's clock is seconds or minutes behind or
// ahead of the app's, or a new one since the pay password was changed (in the
// same run, or with a restart and a clock gap between). It is the same intent
// under the same id: when the earlier one went through, the statement (read
// with a slack for the clock gap) or the gateway's refusal of the id with
// another password tells it, the member reads that it was accepted, and the
// money moves once; when it never arrived, the kept id goes and moves it once.
TEST_F(UnsettledTest, AWithdrawalLeftUnknownIsOneIntentWhateverPayPasswordComesNext) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  const std::string changed = "258369";
  enum class Next { SameScreen, Restart, NewScreen };
  struct Row {
    const char* name;
    const char* mode;  // how the first answer was lost
    Next next;
    seconds gatewayOff{0};  // the gateway's clock against the app's
    bool passwordChanged = false;
    const char* typed = "000000";  // the password typed next
  } rows[] = {
      {"the same screen, a mistyped password", "lost", Next::SameScreen},
      {"a restart, the gateway 2 s behind, a mistyped password", "lost", Next::Restart, seconds(-2)},
      {"a restart, the gateway 30 s behind, a mistyped password", "lost", Next::Restart, seconds(-30)},
      {"a restart, the gateway 30 s ahead, a mistyped password", "lost", Next::Restart, seconds(30)},
      {"a restart, the gateway 4 min behind, a mistyped password", "lost", Next::Restart, minutes(-4)},
      {"a restart, the gateway 4 min ahead, a mistyped password", "lost", Next::Restart, minutes(4)},
      {"the pay password changed since, the same run", "lost", Next::NewScreen, seconds(0), true, ""},
      {"the pay password changed since, a restart, the gateway 30 s behind", "lost", Next::Restart, seconds(-30),
       true, ""},
      {"a restart, the earlier one never arrived, a mistyped password", "drop", Next::Restart, seconds(-30)},
      {"the pay password changed since, the earlier one never arrived", "drop", Next::NewScreen, seconds(0), true,
       ""},
  };
  auto run = [&](const Row& row) {
    ASSERT_TRUE(startAfresh());
    clock.clock().setWallNow(std::chrono::system_clock::now());
    gatewayClockOff(row.gatewayOff);
    const int64_t before = availableCents();
    const size_t idsBefore = requestIds(service::kWithdraw).size();
    auto* first = withdrawalConfirmation("200");
    ASSERT_TRUE(first) << tree();
    typeBox(*first->passwordTextView, DemoMember::kPayPassword);
    gateway.rule(service::kWithdraw, row.mode);
    driver.tap(first->sureButton);
    ASSERT_TRUE(waitToast(first->view().get(), Settlement::kWithdrawNotYetKnownText)) << tree();
    forgive();
    const std::string lostId = requestIds(service::kWithdraw).back();
    const bool went = std::string(row.mode) == "lost";
    ASSERT_EQ(before - availableCents(), went ? 20000 : 0);

    std::string right = DemoMember::kPayPassword;
    if (row.passwordChanged) {
      ASSERT_NO_FATAL_FAILURE(changePayPassword(DemoMember::kPayPassword, changed));
      right = changed;
    }
    if (row.next == Next::Restart) ASSERT_TRUE(restartApp());
    gatewayClockOff(row.gatewayOff);
    auto* again = first;
    if (row.next == Next::SameScreen) {
      driver.clearText(first->passwordTextView->textField().get());
    } else {
      again = withdrawalConfirmation("200");
      ASSERT_TRUE(again) << tree();
    }
    const auto said = confirmAsAMemberWould(*again, *row.typed ? row.typed : right, right);
    settle();
    EXPECT_EQ(before - availableCents(), 20000) << "the money moved once for the one withdrawal meant; said: "
                                                << ::testing::PrintToString(said);
    if (went) {
      EXPECT_EQ(said.back(), BalanceWithDrawViewController::kEarlierWentThroughText)
          << ::testing::PrintToString(said);
      const auto ids = requestIds(service::kWithdraw);
      for (size_t i = idsBefore; i < ids.size(); ++i) EXPECT_EQ(ids[i], lostId) << "no withdrawal of its own";
    } else {
      EXPECT_EQ(top<PayResultViewController>() != nullptr, true) << tree() << ::testing::PrintToString(said);
    }
    EXPECT_TRUE(state().pendingRequestIds.empty()) << "the gateway's record settled it";
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    run(row);
  }
}

// Two withdrawals of 200.00 to the same card, the first made and answered,
// the second's answer lost before it arrived; the member comes back to the
// second at once, or much later (another withdrawal made meanwhile, in the
// same run or after a restart). The first one's statement line is
// known as the first one's for as long as the second stays unknown: the
// second is never said accepted on the strength of it, its kept id goes, and
// both are made, as the member confirmed both.
TEST_F(UnsettledTest, AnEarlierWithdrawalOfTheSameCardAndAmountIsNeverTakenForOneLeftUnknown) {
  using std::chrono::hours;
  using std::chrono::minutes;
  struct Row {
    const char* name;
    std::chrono::seconds later;  // until the member comes back to it
    bool restart;
  } rows[] = {
      {"at once", minutes(0), false},
      {"40 min later", minutes(40), false},
      {"a day later, after a restart", hours(24), true},
  };
  auto run = [&](const Row& row) {
    ASSERT_TRUE(startAfresh());
    clock.clock().setWallNow(std::chrono::system_clock::now());
    gatewayClockOff(std::chrono::seconds(0));
    const int64_t before = availableCents();
    ASSERT_EQ(withdrawFromHost("200"), "") << tree();
    ASSERT_EQ(withdrawFromHost("200", "drop"), Settlement::kWithdrawNotYetKnownText);
    const std::string lostId = requestIds(service::kWithdraw).back();
    ASSERT_EQ(before - availableCents(), 20000);

    driver.advance(static_cast<double>(row.later.count()));
    if (row.restart) ASSERT_TRUE(restartApp());
    gatewayClockOff(std::chrono::seconds(0));
    // Meanwhile another amount is withdrawn.
    ASSERT_EQ(withdrawFromHost("35.5"), "") << tree();

    EXPECT_EQ(withdrawFromHost("200"), "") << "the success page, not that an earlier one was accepted";
    EXPECT_EQ(requestIds(service::kWithdraw).back(), lostId) << "the kept id went";
    EXPECT_EQ(before - availableCents(), 2 * 20000 + 3550) << "both withdrawals of 200.00 made";
    EXPECT_TRUE(state().pendingRequestIds.empty());
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    run(row);
  }
}

// A withdrawal of 200.00 went through and its answer was lost; since then
// the member withdrew small amounts elsewhere, so many that its statement
// line is on a later page: the second of the gateway's pages, which hold fewer
// lines than the wallet asks for (a page that is not full is not the last),
// or beyond a full page of what the wallet asks, stamped near the edge of the
// clock slack (the gateway's clock minutes behind the app's). Confirmed again
// after a restart, with a mistyped password first, it is read on that page,
// as many pages as the statement counts: the member is told it went through,
// and nothing more moves.
TEST_F(UnsettledTest, TheStatementIsReadOverEveryPageSinceTheLostWithdrawalLeft) {
  const struct {
    const char* name;
    int elsewhere;
    std::chrono::seconds offset;
  } rows[] = {{"a page shorter than asked, the line on the next", 21, std::chrono::seconds(0)},
              {"beyond a full page, the clocks minutes apart", BalanceWithDrawViewController::kStatementLines + 5,
               std::chrono::minutes(-9)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(startAfresh());
    // Pay passwords checked by the dozen below: fewer rounds for them.
    gateway.control(kit::Value::object({{"payPasswordRounds", 1000}, {"reset", true}}));
    clock.clock().setWallNow(std::chrono::system_clock::now());
    gatewayClockOff(row.offset);
    const int64_t before = availableCents();
    ASSERT_EQ(withdrawFromHost("200", "lost"), Settlement::kWithdrawNotYetKnownText);
    ASSERT_EQ(before - availableCents(), 20000);

    // Elsewhere (another device of the member's), one 0.01 after another.
    int answered = 0;
    for (int i = 0; i < row.elsewhere; ++i) {
      kit::Value body = gateway::body(service::kWithdraw);
      body.set("cardId", "9001");
      body.set("amount", "0.01");
      body.set("payPassword", gateway::encipher(DemoMember::kPayPassword).value_or(""));
      body.set("requestId", gateway::newRequestId());
      QvoPayBaseRequest::send(
          body, [&](const GatewayReply& reply) { answered += gateway::responseCode(reply) == "111" ? 1 : 1000; },
          [&](const kit::net::HttpError&) { answered += 1000; });
    }
    ASSERT_TRUE(waitFor([&] { return answered >= row.elsewhere; }));
    ASSERT_EQ(answered, row.elsewhere) << "each made";

    ASSERT_TRUE(restartApp());
    gatewayClockOff(row.offset);
    auto* again = withdrawalConfirmation("200");
    ASSERT_TRUE(again) << tree();
    const size_t pages = gateway.requests(service::kQueryFlow).size();
    const auto said = confirmAsAMemberWould(*again, "000000", DemoMember::kPayPassword);
    EXPECT_EQ(said.back(), BalanceWithDrawViewController::kEarlierWentThroughText) << ::testing::PrintToString(said);
    EXPECT_GE(gateway.requests(service::kQueryFlow).size(), pages + 2) << "every page read";
    EXPECT_EQ(before - availableCents(), 20000 + row.elsewhere) << "the money moved once";
    EXPECT_TRUE(state().pendingRequestIds.empty());
  }
}

// Fifty withdrawals whose answers were lost are as many as the wallet keeps:
// the next one of its own is held back with a word and sends nothing, the
// same ones may still go; after a restart every one of them is still known,
// and once one settles a new one goes. None is forgotten to make room, so none
// is made twice.
TEST_F(UnsettledTest, AsManyUnknownWithdrawalsAsAreKeptHoldANewOneBackAndAllComeBackAfterARestart) {
  ASSERT_TRUE(startAfresh());
  const int64_t before = availableCents();
  ASSERT_TRUE(startFlow(QvoPaySDK::kWithDraw));
  auto* entry = waitTop<WithDrawViewController>();
  ASSERT_TRUE(entry && waitFor([&] { return entry->nextButton != nullptr; })) << tree();
  gateway.rule(service::kWithdraw, "drop", kit::Value::object({{"times", -1}}));
  auto amount = [](size_t i) { return "1." + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1); };
  std::vector<std::string> ids;
  for (size_t i = 0; i <= Unsettled::kBound; ++i) {
    SCOPED_TRACE(amount(i));
    driver.clearText(entry->priceTextField.get());
    driver.type(entry->priceTextField.get(), amount(i));
    driver.tap(entry->nextButton);
    auto* confirm = waitTop<BalanceWithDrawViewController>();
    ASSERT_TRUE(confirm) << tree();
    typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
    const size_t sent = gateway.requests(service::kWithdraw).size();
    const std::string said = confirmAndRead(*confirm);
    if (i < Unsettled::kBound) {
      ASSERT_EQ(said, Settlement::kWithdrawNotYetKnownText);
      ids.push_back(requestIds(service::kWithdraw).back());
    } else {
      EXPECT_EQ(said, Unsettled::kTooManyWithdrawalsText);
      EXPECT_EQ(gateway.requests(service::kWithdraw).size(), sent) << "nothing sent";
    }
    navi->popViewControllerAnimated(false);
    driver.finishAnimations();
  }
  forgive();
  EXPECT_EQ(availableCents(), before);

  ASSERT_TRUE(restartApp());
  ASSERT_EQ(state().pendingRequestIds.size(), Unsettled::kBound);
  std::set<std::string> kept;
  for (const auto& [key, request] : state().pendingRequestIds) kept.insert(request.id);
  EXPECT_EQ(kept, std::set<std::string>(ids.begin(), ids.end())) << "every one, the first included";
  // The first confirmed again: its own id goes; then there is room.
  for (size_t i : {size_t{0}, Unsettled::kBound}) {
    SCOPED_TRACE(amount(i));
    auto* confirm = withdrawalConfirmation(amount(i));
    ASSERT_TRUE(confirm) << tree();
    typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
    EXPECT_EQ(confirmAndRead(*confirm), "");
    EXPECT_TRUE(top<PayResultViewController>()) << tree();
    if (i == 0) EXPECT_EQ(requestIds(service::kWithdraw).back(), ids.front());
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
  }
  EXPECT_EQ(before - availableCents(), 101 + 151);
}

// As many payments of unknown outcome as the wallet keeps: the cashier of
// another order holds its payment back with a word, and lets it go once one
// of them settles.
TEST_F(UnsettledTest, AsManyUnknownPaymentsAsAreKeptHoldAnotherOrdersPaymentBack) {
  ASSERT_TRUE(startAfresh());
  // Each handed to WeChat, which has not answered; their orders read unpaid.
  for (size_t i = 0; i < Unsettled::kBound; ++i)
    Settlement::handedToChannel(std::to_string(90000 + i), service::kWeixinSDKPay, "1.00", Settlement::kPayMode);
  gateway.rule(service::kQueryMerge, "code",
               kit::Value::object({{"responseCode", code::kNotPaid}, {"responseMsg", "订单未支付"}}));
  auto* cashier = startPayment("310", "T-HELD");
  ASSERT_TRUE(cashier) << tree();
  driver.tap(cashier->sureButton);
  EXPECT_TRUE(waitToast(cashier->view().get(), Unsettled::kTooManyPaymentsText)) << tree();
  EXPECT_EQ(top<ChoosePayModeViewController>(), cashier);
  state().paymentsOut["90007"].settled = true;
  driver.advance(CommonTool::refusalSeconds(Unsettled::kTooManyPaymentsText) + 1);
  driver.tap(cashier->sureButton);
  EXPECT_TRUE(waitTop<PayViewController>()) << tree();
}

// As many payments of unknown outcome as the wallet keeps, each of a host
// order whose paying request never got an answer: another order's payment
// asks their orders' states first. While they read unpaid (the gateway may
// still do the work) nothing is dropped and the payment waits with a word;
// once their host orders have closed (the member can reach their cashiers no
// more), the closed ones settle, nothing is told to any host, and the payment
// goes on, charged once.
TEST_F(UnsettledTest, AtTheBoundTheKeptPaymentsAreAskedAndTheClosedOnesMakeRoom) {
  ASSERT_TRUE(startAfresh());
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  std::set<std::string> kept;
  for (size_t i = 0; i < Unsettled::kBound; ++i) {
    // The host's server made the order, to be paid within the hour.
    kit::Value order = kit::Value::parseJson(orderBody("1.00", DemoMember::kMemberId, "T-KEPT-" + std::to_string(i)))
                           .valueOr(kit::Value());
    order.set("expireTime", now + 3600);
    state().body = order.toJson();
    state().sign = hostSign(state().body);
    GatewayReply made;
    bool answered = false;
    CreateOrder_DAL::CreateOrder([&](const GatewayReply& r) { made = r, answered = true; },
                                 [&](const kit::net::HttpError&) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    const std::string mergeId = Settlement::namedOrder(made);
    ASSERT_FALSE(mergeId.empty());
    // Its balance payment went out and never got an answer.
    Settlement::orderNamed(mergeId, "T-KEPT-" + std::to_string(i));
    Settlement::payingRequestSent(mergeId, "1.00", Settlement::kPayMode);
    Settlement::payingRequestAnswered(mergeId, Settlement::Outcome::NotYetKnown);
    kept.insert(mergeId);
  }
  ASSERT_TRUE(restartApp());
  auto keptUnknown = [&] {
    size_t n = 0;
    for (const auto& [mergeId, out] : state().paymentsOut) n += kept.count(mergeId) && !out.settled;
    return n;
  };
  ASSERT_EQ(keptUnknown(), Unsettled::kBound);
  const int64_t before = availableCents();

  // Still open at the gateway: unknown, kept, and the new payment waits.
  auto* cashier = startPayment("310", "T-AFTER-THE-BOUND");
  ASSERT_TRUE(cashier) << tree();
  const std::string fresh = state().mergeId;
  const size_t queried = gateway.requests(service::kQueryMerge).size();
  driver.tap(cashier->sureButton);
  EXPECT_TRUE(waitToast(cashier->view().get(), Unsettled::kTooManyPaymentsText)) << tree();
  EXPECT_EQ(gateway.requests(service::kQueryMerge).size() - queried, Unsettled::kBound) << "each asked";
  EXPECT_EQ(top<ChoosePayModeViewController>(), cashier);
  EXPECT_EQ(keptUnknown(), Unsettled::kBound) << "nothing unknown is dropped";
  driver.advance(CommonTool::refusalSeconds(Unsettled::kTooManyPaymentsText) + 1);

  // The hour passes: the host closed its orders, and the gateway closes them.
  gateway.pinClock(static_cast<double>(now + 7200));
  results.clear();
  driver.tap(cashier->sureButton);
  auto* step = waitTop<PayViewController>();
  ASSERT_TRUE(step) << "the payment goes on\n" << tree();
  EXPECT_EQ(keptUnknown(), 0u) << "the closed ones settled";
  EXPECT_TRUE(results.empty()) << "no host is told of another order";
  ASSERT_TRUE(restartApp());
  EXPECT_EQ(keptUnknown(), 0u) << "and are no longer kept on disk";
  EXPECT_EQ(gateway.state()["orders"][fresh]["state"].textOr(""), "open");
  EXPECT_EQ(availableCents(), before) << "nothing moved";
}

// What the wallet keeps of an unknown payment and withdrawal: each with its
// ids, card, amount and time, under the member's own item of the 0600
// keychain; no pay password in any form, and nothing for another member.
TEST_F(UnsettledTest, WhatIsKeptIsTheMembersAndHoldsNoSecret) {
  ASSERT_TRUE(startAfresh());
  gateway.addMember(SecondMember::kMemberId, SecondMember::document());
  ASSERT_TRUE(chargedWithoutAWord("T-KEPT")) << tree();
  navi->popToRootViewControllerAnimated(false);
  driver.finishAnimations();
  auto* confirm = withdrawalConfirmation("200");
  ASSERT_TRUE(confirm) << tree();
  typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
  gateway.rule(service::kWithdraw, "drop");
  driver.tap(confirm->sureButton);
  ASSERT_TRUE(waitToast(confirm->view().get(), Settlement::kWithdrawNotYetKnownText)) << tree();
  forgive();

  auto& keychain = kit::Keychain::shared();
  const auto item = keychain.get(Unsettled::kKeychainService, DemoMember::kMemberId);
  ASSERT_TRUE(item);
  const kit::Value kept = kit::Value::parseJson(*item).valueOr(kit::Value());
  ASSERT_EQ(kept["payments"].size(), 1u) << *item;
  EXPECT_EQ(kept["payments"][0]["merchantOrderNo"].textOr(""), "T-KEPT");
  EXPECT_EQ(kept["payments"][0]["mergeId"].textOr(""), state().mergeId);
  ASSERT_EQ(kept["withdrawals"].size(), 1u) << *item;
  const kit::Value& w = kept["withdrawals"][0];
  EXPECT_EQ(w["requestId"].textOr(""), requestIds(service::kWithdraw).back());
  EXPECT_EQ(w["cardId"].textOr(""), "9001");
  EXPECT_EQ(w["amount"].textOr(""), "200.00");
  EXPECT_GT(w["sentAt"].intOr(0), 0);
  const std::set<std::string> fields = {"requestId", "digest", "cardId", "amount", "sentAt"};
  for (const auto& [key, value] : w.members()) EXPECT_TRUE(fields.count(key)) << key;
  // No pay password: not typed, not enciphered, not as a digest of the body sent.
  const std::string enciphered = QVDES::encryptUseDES(DemoMember::kPayPassword, DemoMember::kCipherKey).value_or("?");
  for (const std::string& secret : {DemoMember::kPayPassword, enciphered, DemoMember::kSignKey, DemoMember::kCipherKey})
    EXPECT_EQ(item->find(secret), std::string::npos) << secret;
  // Its digest is what it asks without the password: the same for any.
  for (const char* password : {"147258", "000000"})
    EXPECT_EQ(w["digest"].textOr(""),
              gateway::openDigest(kit::Value::object({{"service", service::kWithdraw},
                                                      {"cardId", "9001"},
                                                      {"amount", "200.00"},
                                                      {"payPassword", QVDES::encryptUseDES(password, DemoMember::kCipherKey)
                                                                          .value_or("")}})));
  // The file only its owner reads; another member's session finds nothing.
  const auto mode = std::filesystem::status(keychain.file()).permissions();
  EXPECT_EQ(mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  navi->popToRootViewControllerAnimated(false);
  driver.finishAnimations();
  ASSERT_TRUE(signOutAndIn(SecondMember::kMemberId, SecondMember::kSignKey, SecondMember::kCipherKey));
  EXPECT_TRUE(state().pendingRequestIds.empty());
  EXPECT_TRUE(state().paymentsOut.empty());
  EXPECT_FALSE(keychain.get(Unsettled::kKeychainService, SecondMember::kMemberId));
  // Back, the member finds both again.
  ASSERT_TRUE(signOutAndIn(DemoMember::kMemberId, DemoMember::kSignKey, DemoMember::kCipherKey));
  EXPECT_EQ(state().pendingRequestIds.size(), 1u);
  EXPECT_TRUE(Settlement::paymentOut(kept["payments"][0]["mergeId"].textOr("")));
}

}  // namespace
}  // namespace wallet
