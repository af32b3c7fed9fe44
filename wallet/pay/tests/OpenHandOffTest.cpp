// A payment handed to something that may still pay (a paying request the
// gateway never answered, the Alipay or WeChat application that never came
// back) is open until that channel itself answers or the gateway says the
// order paid, closed or unknown to it. The channels are the cashier's own
// rows, as the gateway offers them all: each is handed off and left, in the
// run and after the application ended in the channel, and the host hears the
// payment not known, never "10086", while the record stays kept. A channel
// that then answers that it did not pay settles it: leaving tells "left".
// An order the gateway says is paid is told paid, or not known where no
// order can be asked; a kept payment whose merged order the gateway does not
// know settles, and its host hears it left unpaid.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "wallet/account/CardBinding.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/Unsettled.h"
#include "wallet/pay/tests/HandOffStage.h"

namespace wallet {
namespace {

using testing::DemoMember;

class OpenHandOffTest : public testing::HandOffStage {};

TEST_F(OpenHandOffTest, EveryChannelOfTheCashierIsOpenUntilItAnswersAndLeavingItThenIsNotKnown) {
  ASSERT_TRUE(startAfresh());
  auto* first = startPayment("310", "T-ROWS");
  ASSERT_TRUE(first) << tree();
  const size_t rows = first->payModeDataArray.size();
  std::set<std::string> channels;
  for (size_t row = 0; row < rows; ++row) channels.insert(channelOf(*first, row));
  // The gateway offers every tool, and the member has saved cards.
  EXPECT_EQ(channels, (std::set<std::string>{ChoosePayModeViewController::kBalanceEntry,
                                             ChoosePayModeViewController::kCardEntry, service::kAlipaySDKPay,
                                             service::kWeixinSDKPay, service::kQuickPay}));
  navi->popToRootViewControllerAnimated(false);
  for (size_t row = 0; row < rows; ++row) {
    for (const bool endedInTheChannel : {false, true}) {
      ASSERT_TRUE(startAfresh());
      kit::services::AlipaySDK::defaultService().appInstalled = false;
      results.clear();
      const std::string number = "T-ROW-" + std::to_string(row) + (endedInTheChannel ? "-ENDED" : "");
      auto* cashier = startPayment("310", number);
      ASSERT_TRUE(cashier && cashier->payModeDataArray.size() == rows) << tree();
      const std::string channel = channelOf(*cashier, row);
      SCOPED_TRACE(channel + (endedInTheChannel ? ", the app ended in it" : ""));
      const std::string mergeId = state().mergeId;
      const bool handed = handOff(*cashier, row);
      gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
      if (!handed) {
        // Nothing handed off: leaving is leaving unpaid.
        EXPECT_EQ(leave(*waitTop<ChoosePayModeViewController>()), code::kCancelled) << tree();
        EXPECT_TRUE(keptPayments().empty());
        continue;
      }
      EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId}) << "kept as it leaves";
      if (endedInTheChannel) {
        // The application ends while the channel is open, and starts again.
        for (int run = 0; run < 2; ++run) {
          ASSERT_TRUE(restartApp());
          auto* again = reopen(number);
          ASSERT_TRUE(again) << tree();
          EXPECT_EQ(leave(*again), Settlement::kUnknownCode) << "unpaid is no outcome while the channel is open";
          EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId}) << "still kept";
        }
        EXPECT_EQ(gateway.state()["orders"][mergeId]["state"].textOr(""), "open");
        continue;
      }
      // Back on the cashier (the step may have taken the member home: the
      // order's cashier is opened again), and left.
      const auto& stack = navi->viewControllers();
      if (std::none_of(stack.begin(), stack.end(), [&](const auto& vc) { return vc.get() == cashier; }))
        cashier = reopen(number);
      ASSERT_TRUE(cashier) << tree();
      EXPECT_EQ(leave(*cashier), Settlement::kUnknownCode) << "unpaid is no outcome while the channel is open";
      EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId}) << "still kept";
      // The channel answers that it did not pay: leaving is leaving unpaid,
      // and nothing is kept.
      const bool answers = channelSaysNotPaid(channel);
      auto* again = reopen(number);
      ASSERT_TRUE(again) << tree();
      if (!answers) {
        EXPECT_EQ(leave(*again), Settlement::kUnknownCode) << "no answer of its own comes";
        EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId});
        continue;
      }
      EXPECT_EQ(leave(*again), code::kCancelled);
      EXPECT_TRUE(keptPayments().empty()) << "settled by the channel's own answer";
    }
  }
}

// The member comes back from WeChat by hand (its answer never comes: it may
// have paid there) and confirms WeChat again: the order is asked first, still
// unpaid with the hand-off open, and nothing is handed to WeChat a second
// time. WeChat's answer that it did not pay is then heard twice: it closes
// its hand-off once, and the order may be handed off again; that hand-off is
// open (the answer heard before it closes nothing of it).
TEST_F(OpenHandOffTest, AChannelsAnswerHeardTwiceClosesOnlyTheHandOffItAnswers) {
  ASSERT_TRUE(startAfresh());
  auto* cashier = startPayment("310", "T-TWICE");
  ASSERT_TRUE(cashier) << tree();
  size_t row = 0;
  while (row < cashier->payModeDataArray.size() && channelOf(*cashier, row) != service::kWeixinSDKPay) ++row;
  ASSERT_LT(row, cashier->payModeDataArray.size());
  const std::string mergeId = state().mergeId;
  auto& wechat = kit::services::WXApi::shared();
  ASSERT_TRUE(handOff(*cashier, row));
  const size_t handed = wechat.log.count("sendReq.pay");
  const size_t asked = gateway.requests(service::kQueryMerge).size();
  EXPECT_FALSE(handOff(*cashier, row)) << "a second hand-off while the first is open";
  EXPECT_EQ(wechat.log.count("sendReq.pay"), handed);
  EXPECT_GT(gateway.requests(service::kQueryMerge).size(), asked) << "the order asked first";
  EXPECT_TRUE(toastWithin(cashier->view().get(), Settlement::kPaymentBeingConfirmedText, 2)) << tree();
  for (int heard = 0; heard < 2; ++heard) ASSERT_TRUE(channelSaysNotPaid(service::kWeixinSDKPay));
  EXPECT_TRUE(keptPayments().empty()) << "its hand-off answered";
  ASSERT_TRUE(handOff(*cashier, row)) << "answered: the order may go to WeChat again";
  EXPECT_EQ(wechat.log.count("sendReq.pay"), handed + 1);
  navi->popToRootViewControllerAnimated(false);
  auto* again = reopen("T-TWICE");
  ASSERT_TRUE(again) << tree();
  EXPECT_EQ(leave(*again), Settlement::kUnknownCode) << "the new hand-off is open";
  EXPECT_EQ(keptPayments(), std::set<std::string>{mergeId});
  EXPECT_EQ(gateway.state()["orders"][mergeId]["state"].textOr(""), "open");
}

// A channel's word heard again (its return delivered twice) is the same
// answer: the host hears the outcome of the hand-off once.
TEST_F(OpenHandOffTest, AChannelsWordHeardTwiceIsToldOnce) {
  for (const bool paid : {true, false}) {
    SCOPED_TRACE(paid ? "paid there" : "not paid");
    ASSERT_TRUE(startAfresh());
    results.clear();
    auto* cashier = startPayment("310", paid ? "T-WORD-PAID" : "T-WORD-NOT");
    ASSERT_TRUE(cashier) << tree();
    size_t row = 0;
    while (row < cashier->payModeDataArray.size() && channelOf(*cashier, row) != service::kWeixinSDKPay) ++row;
    ASSERT_LT(row, cashier->payModeDataArray.size());
    const std::string mergeId = state().mergeId;
    ASSERT_TRUE(handOff(*cashier, row));
    if (paid) gateway.control(kit::Value::object({{"channelPaid", mergeId}}));
    results.clear();
    for (int heard = 0; heard < 2; ++heard) {
      sdk().returnWXPayResult({}, paid ? QvoPaySDK::kWeChatPaidCode : kit::services::WXErrCodeUserCancel);
      for (int i = 0; i < 8; ++i) passSeconds(1);
    }
    EXPECT_EQ(resultsOf(QvoPaySDK::kQvoPayResultNotification).size(), 1u)
        << "heard " << resultsOf(QvoPaySDK::kQvoPayResultNotification).size() << " outcomes";
    EXPECT_EQ(lastCode(QvoPaySDK::kQvoPayResultNotification), paid ? code::kSuccess : code::kNotPaid);
  }
}

// The gateway answers the order "订单已支付": with its merged order the host
// hears it paid; without one (none, or 0), in a cashier that knows no payment
// of it (after a restart, or paid on another device), it hears it not known,
// never "10086".
TEST_F(OpenHandOffTest, AnOrderTheGatewaySaysIsPaidIsNeverToldLeftUnpaid) {
  ASSERT_TRUE(startAfresh());
  // Paid from the balance, on another device: nothing of it is kept here.
  auto* cashier = startPayment("310", "T-PAID");
  ASSERT_TRUE(cashier) << tree();
  const std::string mergeId = state().mergeId;
  driver.tap(cashier->rowButtons.at(0));
  driver.tap(cashier->sureButton);
  auto* step = waitTop<PayViewController>();
  ASSERT_TRUE(step) << tree();
  typeBox(*step->passwordTextView, DemoMember::kPayPassword);
  driver.tap(step->sureButton);
  ASSERT_TRUE(waitFor([&] { return gateway.state()["orders"][mergeId]["state"].textOr("") == "paid"; }));
  passSeconds(5);
  const struct {
    const char* name;
    bool rule;
    kit::Value fields;
    std::string heard;
  } rows[] = {
      {"naming its merged order", false, kit::Value::object(), code::kSuccess},
      {"naming none", true, kit::Value::object(), Settlement::kUnknownCode},
      {"naming merged order 0", true, kit::Value::object({{"mergeId", 0}}), Settlement::kUnknownCode},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::error_code ec;
    std::filesystem::remove(kit::Keychain::shared().file(), ec);
    ASSERT_TRUE(restartApp());
    results.clear();
    if (r.rule)
      gateway.rule("createOrder", "code",
                   kit::Value::object({{"responseCode", code::kAlreadyPaid}, {"responseMsg", "订单已支付"},
                                       {"fields", r.fields}}));
    const std::string body = orderBody("310", DemoMember::kMemberId, "T-PAID");
    sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [](bool) {});
    auto* paid = waitTop<ChoosePayModeViewController>();
    ASSERT_TRUE(paid) << tree();
    passSeconds(2);
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
    EXPECT_EQ(leave(*paid), r.heard);
  }
}

// A kept payment whose merged order the gateway does not know ("订单不存在")
// can pay nothing there: it settles, its host hears it left unpaid, and it
// holds no place any more.
TEST_F(OpenHandOffTest, AKeptPaymentOfAnOrderTheGatewayDoesNotKnowSettlesAsUnpaid) {
  ASSERT_TRUE(startAfresh());
  Settlement::orderNamed("99901", "T-GONE");
  Settlement::handedToChannel("99901", service::kWeixinSDKPay, "310.00", Settlement::kPayMode);
  ASSERT_TRUE(restartApp());
  ASSERT_EQ(keptPayments(), std::set<std::string>{"99901"});
  auto* cashier = reopen("T-GONE");
  ASSERT_TRUE(cashier) << tree();
  EXPECT_EQ(leave(*cashier), code::kCancelled);
  EXPECT_TRUE(keptPayments().empty());

  // At the bound, payments of orders the gateway does not know make room.
  for (size_t i = 0; i < Unsettled::kBound; ++i)
    Settlement::handedToChannel(std::to_string(99000 + i), service::kWeixinSDKPay, "1.00", Settlement::kPayMode);
  ASSERT_TRUE(restartApp());
  results.clear();
  auto* next = reopen("T-AFTER-THE-GONE");
  ASSERT_TRUE(next) << tree();
  driver.tap(next->rowButtons.at(0));
  driver.tap(next->sureButton);
  EXPECT_TRUE(waitTop<PayViewController>()) << "the payment goes on\n" << tree();
  EXPECT_TRUE(keptPayments().empty());
  EXPECT_TRUE(results.empty()) << "no host is told of another order";
}

}  // namespace
}  // namespace wallet
