// Every hand-off of money in every mode of the cashier (its own list of modes,
// each with its own rows as the gateway offers them) is open until its
// channel answers or the gateway says the order paid or closed: a top-up as
// much as an order's payment. While it is open the member's wallet keeps it
// (over a restart too), its order reading unpaid is no outcome, and no other
// payment of the order begins: the cashier, by whatever row, asks the gateway
// first and says that a payment of it is being confirmed, and nothing moves.
// The channel's word after a restart settles the kept hand-off it names. A
// payment step tapped again after its answer said nothing asks the order
// first too: paid, it is told so; still open, nothing goes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "wallet/pay/tests/HandOffStage.h"

namespace wallet {
namespace {

using testing::DemoMember;

class EveryModeHandOffTest : public testing::HandOffStage {
 protected:
  // What the gateway and the outside applications were handed so far that
  // may move money: paying requests and preparations, and the applications
  // opened.
  size_t paymentsBegun() {
    size_t n = kit::services::AlipaySDK::defaultService().log.count("payOrder") +
               kit::services::WXApi::shared().log.count("sendReq.pay");
    for (const std::string& s : {service::kBalancePay, service::kQuickPay, service::kCheckQuicklyCode,
                          service::kAlipaySDKPay, service::kWeixinSDKPay})
      n += gateway.requests(s).size();
    return n;
  }
  int64_t availableCents() { return gateway.member(DemoMember::kMemberId)["accounts"][0]["cents"].intOr(-1); }
  // Every result posted of the mode's notification.
  std::vector<std::string> heard(const std::string& mode) const {
    std::vector<std::string> out;
    const auto& name = mode == Settlement::kPayMode ? QvoPaySDK::kQvoPayResultNotification
                                                    : QvoPaySDK::kQvoRechargeResultNotification;
    for (const auto& n : resultsOf(name)) out.push_back(n.userInfo["responseCode"].textOr(""));
    return out;
  }
};

TEST_F(EveryModeHandOffTest, EveryHandOffOfEveryModeIsOpenUntilAnsweredAndNoOtherPaymentBeginsMeanwhile) {
  for (const std::string& mode : Settlement::kCashierModes) {
    ASSERT_TRUE(startAfresh());
    auto* first = openCashier(mode, "EM-ROWS-" + mode);
    ASSERT_TRUE(first) << mode << "\n" << tree();
    const size_t rows = first->payModeDataArray.size();
    ASSERT_GT(rows, 0u);
    for (size_t row = 0; row < rows; ++row) {
      ASSERT_TRUE(startAfresh());
      kit::services::AlipaySDK::defaultService().appInstalled = false;
      results.clear();
      const std::string number = "EM-" + mode + "-" + std::to_string(row);
      auto* cashier = openCashier(mode, number);
      ASSERT_TRUE(cashier && cashier->payModeDataArray.size() == rows) << tree();
      const std::string channel = channelOf(*cashier, row);
      SCOPED_TRACE(mode + " by " + channel);
      const std::string mergeId = cashier->model.mergeId.textOr("");
      const bool handed = handOff(*cashier, row);
      gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
      if (!handed) {
        EXPECT_TRUE(keptPayments().empty()) << "nothing handed off, nothing kept";
        continue;
      }
      EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId}) << "kept as it leaves";
      // A return from WeChat without its word reads the order: not paid yet,
      // with the hand-off open, it is being confirmed.
      if (channel == service::kWeixinSDKPay) {
        sdk().returnWXPayResult({});
        for (int i = 0; i < 8; ++i) passSeconds(1);
        EXPECT_FALSE(heard(mode).empty()) << "the order's state told";
        const std::string& unknownText =
            mode == Settlement::kPayMode ? Settlement::kNotYetKnownText : Settlement::kRechargeNotYetKnownText;
        EXPECT_TRUE(toastWithin(window.get(), unknownText, 1) || toastWithin(cashier->view().get(), unknownText, 1))
            << tree();
      }
      // The order read meanwhile (its step's settlement, a return) is not
      // known, never failed.
      for (const auto& code : heard(mode))
        EXPECT_EQ(code, Settlement::kUnknownCode) << "unpaid is no outcome while the hand-off is open";
      if (mode == Settlement::kPayMode && !stacked(cashier)) cashier = reopen(number);
      ASSERT_TRUE(cashier && stacked(cashier)) << tree();
      navi->popToViewController(cashier, false);
      driver.finishAnimations();
      passSeconds(2);

      // Another payment of the order, by every row: the order is asked first,
      // the member reads that a payment of it is being confirmed, and
      // nothing moves.
      const int64_t balance = availableCents();
      const size_t begun = paymentsBegun();
      const std::string& confirming = mode == Settlement::kPayMode ? Settlement::kPaymentBeingConfirmedText
                                                                   : Settlement::kRechargeBeingConfirmedText;
      for (size_t other = 0; other < rows; ++other) {
        if (navi->topViewController() != cashier) {
          // A step opened: back to the cashier, as the member goes back.
          navi->popToViewController(cashier, false);
          driver.finishAnimations();
          waitFor([&] { return cashier->sureButton != nullptr; });
        }
        if (other >= cashier->rowButtons.size() || !cashier->sureButton) {
          ADD_FAILURE() << "the cashier lists its rows no more\n" << tree();
          break;
        }
        SCOPED_TRACE("then by " + channelOf(*cashier, other));
        // As a member taps: once the last word has gone.
        for (int i = 0; i < 6 && !toastsOn(cashier->view().get()).empty(); ++i) passSeconds(1);
        const size_t before = gateway.requests(service::kQueryMerge).size();
        driver.tap(cashier->rowButtons.at(other));
        driver.tap(cashier->sureButton);
        EXPECT_TRUE(toastWithin(cashier->view().get(), confirming, 4)) << tree();
        EXPECT_GT(gateway.requests(service::kQueryMerge).size(), before) << "the order asked first";
        EXPECT_EQ(navi->topViewController(), cashier) << "no step opens";
      }
      EXPECT_EQ(paymentsBegun(), begun) << "no other payment began";
      EXPECT_EQ(availableCents(), balance);
      EXPECT_EQ(gateway.state()["orders"][mergeId]["state"].textOr(""), "open");
      if (mode == Settlement::kPayMode)
        EXPECT_EQ(leave(*cashier), Settlement::kUnknownCode) << "unpaid is no outcome while the hand-off is open";

      // Over a restart it is still kept; the channel's word then settles the
      // kept hand-off it names (a request's lost answer never comes).
      ASSERT_TRUE(restartApp());
      EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId}) << "kept over the restart";
      if (channelSaysNotPaid(channel)) EXPECT_TRUE(keptPayments().empty()) << "settled by the channel's own word";
    }
  }
}

// A paying request (a balance payment, a card's SMS confirmation) whose
// answer never came keeps its order open until the gateway says paid or
// closed, which may be long. In every mode, with the gateway not answering
// the question asked first either, the cashier tells the member that a
// payment is being confirmed (never that it failed), and leaves the member a
// way out: its back goes (in pay mode the host hears the result is not
// known), and a tap again asks again.
TEST_F(EveryModeHandOffTest, AnOpenPaymentRequestIsToldBeingConfirmedWithAWayToAskAgainOrLeave) {
  for (const std::string& mode : Settlement::kCashierModes) {
    ASSERT_TRUE(startAfresh());
    auto* first = openCashier(mode, "EM-WAIT-ROWS-" + mode);
    ASSERT_TRUE(first) << mode << "\n" << tree();
    const size_t rows = first->payModeDataArray.size();
    bool walked = false;
    for (size_t row = 0; row < rows; ++row) {
      const std::string channel = channelOf(*first, row);
      if (channel != ChoosePayModeViewController::kBalanceEntry && channel != ChoosePayModeViewController::kCardEntry)
        continue;
      walked = true;
      SCOPED_TRACE(mode + " by " + channel);
      ASSERT_TRUE(startAfresh());
      results.clear();
      const std::string number = "EM-WAIT-" + mode + "-" + std::to_string(row);
      auto* cashier = openCashier(mode, number);
      ASSERT_TRUE(cashier) << tree();
      ASSERT_TRUE(handOff(*cashier, row)) << tree();
      gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
      if (mode == Settlement::kPayMode && !stacked(cashier)) cashier = reopen(number);
      ASSERT_TRUE(cashier && stacked(cashier)) << tree();
      navi->popToViewController(cashier, false);
      driver.finishAnimations();
      passSeconds(8);
      results.clear();
      const std::string& confirming = mode == Settlement::kPayMode ? Settlement::kPaymentBeingConfirmedText
                                                                   : Settlement::kRechargeBeingConfirmedText;
      // The question asked first is never answered either.
      gateway.rule(service::kQueryMerge, "drop");
      driver.tap(cashier->rowButtons.at(row));
      driver.tap(cashier->sureButton);
      EXPECT_TRUE(toastWithin(cashier->view().get(), confirming, 150)) << tree();
      for (const auto& t : toastsOn(cashier->view().get()))
        EXPECT_EQ(t.find("失败"), std::string::npos) << "told failed: " << t;
      EXPECT_TRUE(results.empty()) << "no outcome told";
      EXPECT_EQ(navi->topViewController(), cashier) << tree();
      // Asked again by a tap again, the gateway answering now.
      gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
      for (int i = 0; i < 6 && !toastsOn(cashier->view().get()).empty(); ++i) passSeconds(1);
      const size_t asked = gateway.requests(service::kQueryMerge).size();
      driver.tap(cashier->sureButton);
      EXPECT_TRUE(toastWithin(cashier->view().get(), confirming, 6)) << tree();
      EXPECT_GT(gateway.requests(service::kQueryMerge).size(), asked) << "asked again";
      // And it can be left.
      if (mode == Settlement::kPayMode) {
        EXPECT_EQ(leave(*cashier), Settlement::kUnknownCode);
      } else {
        passSeconds(1);
        driver.finishAnimations();
        EXPECT_TRUE(driver.tap(cashier->backButton)) << "the back is reachable\n" << tree();
        passSeconds(2);
        driver.finishAnimations();
        EXPECT_FALSE(stacked(cashier)) << "the cashier left\n" << tree();
      }
    }
    EXPECT_TRUE(walked) << mode << " offers no paying request";
  }
}

// A balance payment or a card's SMS confirmation whose answer said nothing
// (and whose order's state could not be learnt after it), tapped again on its
// step: the order is asked first. The work was done (its
// answer lost): the order reads paid, which is told, and nothing goes again.
// It was not (the connection dropped): the payment may still be done late, so
// the step says that a payment is being confirmed and sends nothing.
TEST_F(EveryModeHandOffTest, APaymentStepTappedAgainAsksTheOrderFirst) {
  const struct Row {
    const char* name;
    bool card;
    const char* lost;  // how the first confirmation's answer went
    bool paid;
  } rows[] = {{"balance, its answer lost", false, "lost", true},
              {"balance, no answer", false, "drop", false},
              {"card, its answer lost", true, "lost", true},
              {"card, no answer", true, "drop", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(startAfresh());
    results.clear();
    auto* cashier = startPayment("310", std::string("EM-AGAIN-") + r.name);
    ASSERT_TRUE(cashier) << tree();
    const std::string mergeId = cashier->model.mergeId.textOr("");
    const std::string service = r.card ? service::kCheckQuicklyCode : service::kBalancePay;
    kit::ui::ViewController* step = nullptr;
    std::function<void()> confirm;
    if (r.card) {
      auto* sms = savedCardSmsStep(*cashier);
      ASSERT_TRUE(sms) << tree();
      driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
      step = sms;
      confirm = [&, sms] { driver.tap(sms->sureButton); };
    } else {
      driver.tap(cashier->rowButtons.at(0));
      driver.tap(cashier->sureButton);
      auto* balance = waitTop<PayViewController>();
      ASSERT_TRUE(balance) << tree();
      typeBox(*balance->passwordTextView, DemoMember::kPayPassword);
      step = balance;
      confirm = [&, balance] { driver.tap(balance->sureButton); };
    }
    // Its answer lost or never given, and the order's state not learnt after
    // it either: the step says the payment is being confirmed.
    gateway.control(kit::Value::object(
        {{"rules", kit::Value::array({kit::Value::object({{"service", service}, {"mode", r.lost}, {"times", 1}}),
                                      kit::Value::object({{"service", service::kQueryMerge}, {"mode", "drop"}})})}}));
    confirm();
    ASSERT_TRUE(toastWithin(step->view().get(), Settlement::kNotYetKnownText, 10)) << tree();
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
    EXPECT_EQ(gateway.state()["orders"][mergeId]["state"].textOr(""), r.paid ? "paid" : "open");
    passSeconds(5);
    results.clear();
    const size_t sent = gateway.requests(service).size();
    const size_t asked = gateway.requests(service::kQueryMerge).size();
    confirm();
    if (!r.paid)
      EXPECT_TRUE(toastWithin(step->view().get(), Settlement::kPaymentBeingConfirmedText, 6)) << tree();
    for (int i = 0; i < 6; ++i) passSeconds(1);
    EXPECT_EQ(gateway.requests(service).size(), sent) << "nothing sent again";
    EXPECT_GT(gateway.requests(service::kQueryMerge).size(), asked) << "the order asked first";
    if (r.paid) {
      ASSERT_FALSE(results.empty()) << tree();
      EXPECT_EQ(lastCode(QvoPaySDK::kQvoPayResultNotification), code::kSuccess) << "told paid";
    } else {
      EXPECT_TRUE(results.empty()) << "heard " << lastCode(QvoPaySDK::kQvoPayResultNotification);
      EXPECT_EQ(gateway.state()["orders"][mergeId]["state"].textOr(""), "open");
    }
  }
}

}  // namespace
}  // namespace wallet
