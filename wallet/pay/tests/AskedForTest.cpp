// An answer settles only the member and the order it was asked for, against
// the gateway stand-in. A question of an order's state out when the member
// signs out (and another one in) ends with that session: it is neither asked
// again under the next member, whom the gateway would answer that it knows no
// such order, nor told to any host, and the payment stays kept under its own
// member. A channel's answer (WeChat's, Alipay's return) is its last
// hand-off's, whatever order a cashier shows by then, and after a restart the
// kept one it names. A cashier that never learnt its order's state tells the
// host that the outcome is not known, never that it was left unpaid.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;
using testing::SecondMember;

class AskedForTest : public testing::PayTest {
 protected:
  AskedForTest() {
    kit::services::WXApi::shared().registerApp("wx-test-app");
    gateway.addMember(SecondMember::kMemberId, SecondMember::document());
  }
  ~AskedForTest() override { gateway.control(kit::Value::object({{"rules", kit::Value::array()}})); }

  // The cashier row of a channel (its tool code, or the entry type).
  static size_t rowOf(ChoosePayModeViewController& cashier, const std::string& channel) {
    for (size_t i = 0; i < cashier.payModeDataArray.size(); ++i) {
      const kit::Value& entry = cashier.payModeDataArray[i];
      if (entry["data"]["code"].textOr("") == channel || entry["type"].textOr("") == channel) return i;
    }
    ADD_FAILURE() << "no row of " << channel;
    return 0;
  }
  // The order on top handed to an outside channel, which does not come back.
  bool handTo(ChoosePayModeViewController& cashier, const std::string& channel) {
    auto& alipay = kit::services::AlipaySDK::defaultService();
    auto& wechat = kit::services::WXApi::shared();
    alipay.appInstalled = true;
    auto count = [&] { return channel == service::kAlipaySDKPay ? alipay.log.count("payOrder") : wechat.log.count("sendReq.pay"); };
    const size_t before = count();
    driver.tap(cashier.rowButtons.at(rowOf(cashier, channel)));
    driver.tap(cashier.sureButton);
    return waitFor([&] { return count() > before; });
  }
  // The channel's own answer, through the host application: paid (its word
  // of payment) or cancelled.
  void channelAnswers(const std::string& channel, bool paid) {
    if (channel == service::kAlipaySDKPay) {
      const std::string status = paid ? "9000" : "6001";
      kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", status}}));
      sdk().handleOpenURL("vantiro://safepay/?ResultStatus=" + status, state().payMode);
    } else {
      sdk().returnWXPayResult({}, paid ? QvoPaySDK::kWeChatPaidCode : kit::services::WXErrCodeUserCancel);
    }
  }
  // Leaves the cashier on top by its back button (once its busy overlay has
  // gone): the code the host heard, "(nothing)" when none.
  std::string leave(ChoosePayModeViewController& cashier) {
    const size_t heard = resultsOf(QvoPaySDK::kQvoPayResultNotification).size();
    passSeconds(1);
    driver.finishAnimations();
    if (!driver.tap(cashier.backButton)) return "(back not reachable)";
    for (int i = 0; i < 20 && resultsOf(QvoPaySDK::kQvoPayResultNotification).size() == heard; ++i) passSeconds(1);
    const std::string code = resultsOf(QvoPaySDK::kQvoPayResultNotification).size() == heard
                                 ? "(nothing)"
                                 : lastCode(QvoPaySDK::kQvoPayResultNotification);
    passSeconds(3);
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    return code;
  }
  // The member signs out, as the application does (back at its root), and
  // the second member of the device in.
  bool anotherMemberSignsIn() {
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    sdk().logout();
    return initialise(SecondMember::kMemberId, SecondMember::kSignKey, SecondMember::kCipherKey);
  }
  // The order-state questions the gateway was asked, by member.
  std::vector<std::string> askedBy(const std::string& member, size_t from) const {
    std::vector<std::string> out;
    const auto all = gateway.requests(service::kQueryMerge);
    for (size_t i = from; i < all.size(); ++i)
      if (all[i]["partner"].textOr("") == member)
        out.push_back(kit::Value::parseJson(all[i]["body"].textOr("")).valueOr(kit::Value())["mergeId"].textOr(""));
    return out;
  }
  std::string orderState(const std::string& mergeId) {
    return gateway.state()["orders"][mergeId]["state"].textOr("(none)");
  }
  // Whether a failure was said anywhere in the window now.
  bool failureShown() {
    for (const auto& t : toastsOn(window.get()))
      if (t.find("失败") != std::string::npos) return true;
    return false;
  }
};

// A question of the member's order is out (asked, or to be asked again after
// a dropped connection) when the member signs out and another one in: it is
// not asked under the next member, nobody hears an outcome of it (the host
// least of all "10086", which the next member's "订单不存在" would have made of
// it), and the payment waits, kept, under its own member.
TEST_F(AskedForTest, AQuestionOutWhenTheMemberChangesEndsWithoutAnOutcome) {
  const struct Row {
    const char* name;
    // From a fresh start: the question put out, with its answer still to
    // come when this returns. The merged order asked about.
    std::function<std::string()> askOut;
  } rows[] = {
      {"leaving the cashier of an order handed to WeChat",
       [&] {
         auto* cashier = startPayment("310", "AF-LEAVE");
         if (!cashier || !handTo(*cashier, service::kWeixinSDKPay)) return std::string();
         // The gateway drops the first question; its retry is two seconds away.
         gateway.rule(service::kQueryMerge, "drop", kit::Value::object({{"times", 1}}));
         passSeconds(1);
         driver.tap(cashier->backButton);
         waitFor([&] { return !gateway.requests(service::kQueryMerge).empty(); });
         settle();
         return cashier->model.mergeId.textOr("");
       }},
      {"a balance payment's settlement",
       [&] {
         auto* cashier = startPayment("310", "AF-BALANCE");
         if (!cashier) return std::string();
         driver.tap(cashier->rowButtons.at(rowOf(*cashier, ChoosePayModeViewController::kBalanceEntry)));
         driver.tap(cashier->sureButton);
         auto* step = waitTop<PayViewController>();
         if (!step) return std::string();
         typeBox(*step->passwordTextView, DemoMember::kPayPassword);
         // Its answer lost: the order's state is asked two seconds later.
         gateway.rule(service::kBalancePay, "lost", kit::Value::object({{"times", 1}}));
         driver.tap(step->sureButton);
         waitFor([&] { return !gateway.requests(service::kBalancePay).empty(); });
         settle();
         return cashier->model.mergeId.textOr("");
       }},
      {"WeChat's return of its payment",
       [&] {
         auto* cashier = startPayment("310", "AF-RETURN");
         if (!cashier || !handTo(*cashier, service::kWeixinSDKPay)) return std::string();
         // WeChat says it paid: the order is asked five seconds later.
         channelAnswers(service::kWeixinSDKPay, true);
         settle();
         return cashier->model.mergeId.textOr("");
       }},
      {"a confirmation asking the open payment first",
       [&] {
         auto* cashier = startPayment("310", "AF-BEFORE");
         if (!cashier || !handTo(*cashier, service::kWeixinSDKPay)) return std::string();
         gateway.rule(service::kQueryMerge, "drop", kit::Value::object({{"times", 1}}));
         driver.tap(cashier->rowButtons.at(rowOf(*cashier, ChoosePayModeViewController::kBalanceEntry)));
         driver.tap(cashier->sureButton);
         waitFor([&] { return !gateway.requests(service::kQueryMerge).empty(); });
         settle();
         return cashier->model.mergeId.textOr("");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(startAfresh());
    gateway.addMember(SecondMember::kMemberId, SecondMember::document());
    results.clear();
    const std::string mergeId = row.askOut();
    ASSERT_FALSE(mergeId.empty()) << tree();
    const size_t heard = results.size();
    const size_t asked = gateway.requests(service::kQueryMerge).size();
    ASSERT_TRUE(anotherMemberSignsIn());
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
    for (int i = 0; i < 40; ++i) passSeconds(1);
    EXPECT_EQ(askedBy(SecondMember::kMemberId, asked), std::vector<std::string>{})
        << "the first member's order asked under the second";
    for (size_t i = heard; i < results.size(); ++i)
      ADD_FAILURE() << "heard " << results[i].name << " " << results[i].userInfo["responseCode"].textOr("");
    EXPECT_FALSE(failureShown()) << ::testing::PrintToString(toastsOn(window.get()));
    EXPECT_EQ(keptPayments(DemoMember::kMemberId), std::set<std::string>{mergeId}) << "kept under its member";
    EXPECT_EQ(keptPayments(SecondMember::kMemberId), std::set<std::string>{}) << "nothing under the next";
  }
}

// Order A handed to a channel that has not answered, then order B's cashier
// opened: the channel's answer is A's. B's host hears nothing of it (neither
// A's cancel as B's failure nor A's payment as B's), B's order is untouched,
// and leaving B's cashier tells B's own state ("left"); A's hand-off is
// closed, and A's cashier tells A's outcome.
TEST_F(AskedForTest, AChannelsAnswerSettlesTheOrderOfItsLastHandOffNotTheCashiersCurrentOne) {
  for (const std::string& channel : {service::kWeixinSDKPay, service::kAlipaySDKPay}) {
    for (const bool paid : {false, true}) {
      SCOPED_TRACE(channel + (paid ? ", paid there" : ", cancelled"));
      ASSERT_TRUE(startAfresh());
      results.clear();
      auto* first = startPayment("310", "AF-A");
      ASSERT_TRUE(first && handTo(*first, channel)) << tree();
      const std::string a = first->model.mergeId.textOr("");
      navi->popToRootViewControllerAnimated(false);
      driver.finishAnimations();
      auto* second = startPayment("45.5", "AF-B");
      ASSERT_TRUE(second) << tree();
      const std::string b = second->model.mergeId.textOr("");
      ASSERT_NE(a, b);
      results.clear();
      // The member paid in the channel (its report reaches the gateway), or not.
      if (paid) gateway.control(kit::Value::object({{"channelPaid", a}}));
      channelAnswers(channel, paid);
      for (int i = 0; i < 10; ++i) passSeconds(1);
      EXPECT_TRUE(results.empty()) << "B's host heard " << lastCode(QvoPaySDK::kQvoPayResultNotification);
      EXPECT_FALSE(failureShown()) << ::testing::PrintToString(toastsOn(window.get()));
      EXPECT_EQ(orderState(a), paid ? "paid" : "open");
      EXPECT_EQ(orderState(b), "open");
      EXPECT_FALSE(Settlement::mayStillPay(b)) << "B was handed to no channel";
      if (!paid) EXPECT_FALSE(Settlement::mayStillPay(a)) << "A's hand-off is closed";
      EXPECT_EQ(leave(*second), code::kCancelled) << "B's own state";
      // A's cashier (a paid order lists no channels).
      const std::string body = orderBody("310", DemoMember::kMemberId, "AF-A");
      sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [](bool) {});
      auto* again = waitTop<ChoosePayModeViewController>();
      ASSERT_TRUE(again) << tree();
      passSeconds(2);
      EXPECT_EQ(leave(*again), paid ? code::kSuccess : code::kCancelled) << "A's own outcome";
      EXPECT_TRUE(keptPayments().empty());
    }
  }
}

// A channel answers the last hand-off made to it on the device, whoever made
// it. Member 880001's order A handed to the channel, then, signed out, member
// 880777's order B handed to it, then 880001 signed in again: the channel's
// answer is B's, which tells nothing of A. A's hand-off stays open under
// 880001 (leaving its cashier is not known), and nobody hears an outcome.
TEST_F(AskedForTest, AChannelsAnswerOfAnotherMembersHandOffSettlesNothingOfThisMembers) {
  for (const std::string& channel : {service::kWeixinSDKPay, service::kAlipaySDKPay}) {
    SCOPED_TRACE(channel);
    ASSERT_TRUE(startAfresh());
    gateway.addMember(SecondMember::kMemberId, SecondMember::document());
    auto* first = startPayment("310", "AF-DEVICE-A");
    ASSERT_TRUE(first && handTo(*first, channel)) << tree();
    const std::string a = first->model.mergeId.textOr("");
    ASSERT_TRUE(anotherMemberSignsIn());
    const std::string body = orderBody("45.5", SecondMember::kMemberId, "AF-DEVICE-B");
    sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [](bool) {});
    auto* second = waitCashier();
    ASSERT_TRUE(second && handTo(*second, channel)) << tree();
    const std::string b = second->model.mergeId.textOr("");
    ASSERT_NE(a, b);
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    sdk().logout();
    ASSERT_TRUE(initialise(DemoMember::kMemberId, DemoMember::kSignKey, DemoMember::kCipherKey));
    results.clear();
    channelAnswers(channel, false);
    for (int i = 0; i < 10; ++i) passSeconds(1);
    for (const auto& n : results)
      ADD_FAILURE() << "heard " << n.name << " " << n.userInfo["responseCode"].textOr("");
    EXPECT_FALSE(failureShown()) << ::testing::PrintToString(toastsOn(window.get()));
    EXPECT_TRUE(Settlement::mayStillPay(a)) << "A's hand-off is still open";
    EXPECT_EQ(keptPayments(DemoMember::kMemberId), std::set<std::string>{a});
    EXPECT_EQ(keptPayments(SecondMember::kMemberId), std::set<std::string>{b}) << "B's waits under its member";
    auto* again = startPayment("310", "AF-DEVICE-A");
    ASSERT_TRUE(again) << tree();
    passSeconds(2);
    EXPECT_EQ(leave(*again), Settlement::kUnknownCode) << "A's hand-off open";
  }
}

// After a restart the channel's answer settles the kept hand-off it names:
// the application ended in the channel, started again, and the channel came
// back with its word that nothing was paid.
TEST_F(AskedForTest, AChannelsAnswerAfterARestartSettlesTheKeptHandOffItNames) {
  for (const std::string& channel : {service::kWeixinSDKPay, service::kAlipaySDKPay}) {
    SCOPED_TRACE(channel);
    ASSERT_TRUE(startAfresh());
    auto* cashier = startPayment("310", "AF-RESTART");
    ASSERT_TRUE(cashier && handTo(*cashier, channel)) << tree();
    const std::string mergeId = cashier->model.mergeId.textOr("");
    ASSERT_TRUE(restartApp());
    ASSERT_EQ(keptPayments(), std::set<std::string>{mergeId});
    results.clear();
    channelAnswers(channel, false);
    for (int i = 0; i < 8; ++i) passSeconds(1);
    EXPECT_TRUE(keptPayments().empty()) << "its hand-off answered: nothing of it can pay";
    EXPECT_TRUE(results.empty()) << "no flow of the order stands to be told";
    auto* again = startPayment("310", "AF-RESTART");
    ASSERT_TRUE(again) << tree();
    passSeconds(2);
    EXPECT_EQ(leave(*again), code::kCancelled);
  }
}

// A cashier whose order request got no answer that tells the order's state
// (none, a late one, the gateway's own error, a busy channel, an empty or
// HTML body, a refusal naming no order or order 0) knows nothing of it: the
// order may have been paid elsewhere, so leaving tells the host that it is
// not known, never "10086". An order answered as made or closed is left as
// any other.
TEST_F(AskedForTest, ACashierThatLearntNothingOfItsOrderNeverTellsItLeftUnpaid) {
  const struct Row {
    const char* name;
    const char* mode;
    kit::Value extra;
    std::string heard;
  } rows[] = {
      {"no answer", "drop", kit::Value::object(), Settlement::kUnknownCode},
      {"answered after the time-out", "late", kit::Value::object(), Settlement::kUnknownCode},
      {"the gateway's own error", "code", kit::Value::object({{"responseCode", "sys01"}}), Settlement::kUnknownCode},
      {"a busy channel", "code", kit::Value::object({{"responseCode", "channel111"}, {"responseMsg", "网络繁忙"}}),
       Settlement::kUnknownCode},
      {"an empty body", "empty", kit::Value::object(), Settlement::kUnknownCode},
      {"HTML", "nonjson", kit::Value::object(), Settlement::kUnknownCode},
      {"a refusal naming no order", "code", kit::Value::object({{"responseCode", "risk01"}}), Settlement::kUnknownCode},
      {"a refusal naming order 0", "code",
       kit::Value::object({{"responseCode", "risk01"}, {"fields", kit::Value::object({{"mergeId", 0}})}}),
       Settlement::kUnknownCode},
      {"closed", "code", kit::Value::object({{"responseCode", code::kClosed}, {"responseMsg", "订单已关闭"}}),
       code::kCancelled},
      {"made", "", kit::Value::object(), code::kCancelled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(startAfresh());
    results.clear();
    if (*row.mode) {
      kit::Value extra = row.extra;
      extra.set("times", 1);
      gateway.rule("createOrder", row.mode, extra);
    }
    const std::string body = orderBody("310", DemoMember::kMemberId, std::string("AF-NOTHING-") + row.name);
    sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [](bool) {});
    auto* cashier = waitTop<ChoosePayModeViewController>();
    ASSERT_TRUE(cashier) << tree();
    passSeconds(static_cast<double>(QvoPayBaseRequest::kCreateOrderTimeout.count()) + 2);
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}, {"release", true}}));
    settle();
    EXPECT_EQ(leave(*cashier), row.heard);
    for (const auto& n : resultsOf(QvoPaySDK::kQvoPayResultNotification))
      EXPECT_NE(n.userInfo["responseCode"].textOr(""), code::kSuccess);
  }
}

}  // namespace
}  // namespace wallet
