// The member's unsettled records as the keychain keeps them: what one run
// files comes back in the next for the same member only, all of it (a new
// withdrawal or payment waits rather than one being dropped to make room), and
// an item that is damaged or too long brings back nothing unbounded.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit/foundation/Keychain.h"
#include "kit/foundation/tests/TempRoot.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/Unsettled.h"

namespace wallet {
namespace {

class UnsettledStoreTest : public ::testing::Test {
 protected:
  ~UnsettledStoreTest() override { s().reset(); }
  static QvoPaySingleton& s() { return QvoPaySingleton::sharedQvoPaySingleton(); }
  // A session of the member begins (another run of the application).
  static void begin(const std::string& member) {
    s().reset();
    kit::Keychain::shared().reload();
    s().memberId = member;
    Unsettled::restore();
  }
  static void withdrawalSent(int i) {
    QvoPaySingleton::PendingRequest r;
    r.id = "id-" + std::to_string(i);
    r.service = service::kWithdraw;
    r.cardId = "9001";
    r.amount = std::to_string(i) + ".00";
    r.digest = "digest-" + std::to_string(i);
    r.sentAtMs = 1000 + i;
    s().pendingRequestIds[r.digest] = r;
  }

  kit::testing::TempRoot root;
};

TEST_F(UnsettledStoreTest, WhatARunFilesComesBackForTheSameMemberOnly) {
  begin("880001");
  withdrawalSent(1);
  s().merchantOrders["70001"] = "T-1";
  Settlement::handedToChannel("70001", service::kWeixinSDKPay, "310.00", Settlement::kPayMode);
  Settlement::channelAnswered("70002", service::kAlipaySDKPay, true);
  // A recharge's id is for this run only.
  QvoPaySingleton::PendingRequest recharge;
  recharge.id = "recharge-id";
  recharge.service = service::kRecharge;
  s().pendingRequestIds["recharge"] = recharge;
  Unsettled::keep();

  begin("880777");
  EXPECT_TRUE(s().pendingRequestIds.empty());
  EXPECT_TRUE(s().paymentsOut.empty());

  begin("880001");
  ASSERT_EQ(s().pendingRequestIds.size(), 1u);
  const auto& [key, kept] = *s().pendingRequestIds.begin();
  EXPECT_EQ(key, "digest-1") << "filed by its intent, as in the run that sent it";
  EXPECT_EQ(kept.id, "id-1");
  EXPECT_EQ(kept.amount, "1.00");
  EXPECT_EQ(kept.sentAtMs, 1001);
  EXPECT_EQ(Settlement::paymentOut("70001"), std::optional<bool>(true)) << "WeChat has not answered";
  EXPECT_EQ(s().paymentsOut["70001"].openHandOffs, (std::map<std::string, int>{{service::kWeixinSDKPay, 1}}));
  EXPECT_EQ(Settlement::paymentOut("70002"), std::optional<bool>(true));
  EXPECT_EQ(Settlement::paymentOutFor("T-1"), std::optional<std::string>("70001"));
  EXPECT_EQ(s().paymentsOut["70001"].amount, "310.00");

  // Learnt: no longer kept.
  s().pendingRequestIds.clear();
  s().paymentsOut.clear();
  Unsettled::keep();
  EXPECT_FALSE(kit::Keychain::shared().get(Unsettled::kKeychainService, "880001"));
}

// A payment is kept while something of it may still pay the order: a paying
// request whose own answer never told how it went, one the gateway accepted,
// an outside channel that has not answered, or one that said it paid. A
// request's own refusal closes it, and a channel's own answer its hand-off;
// the order's state paid or closed, or an order the gateway does not know,
// settles the payment whatever is open; unpaid settles it only when nothing
// may still pay. Over a restart the counts of open requests and hand-offs
// come back, and a record filed before they were counted comes back open.
TEST_F(UnsettledStoreTest, APaymentIsKeptWhileSomethingOfItMayStillPayTheOrder) {
  enum Ev { Sent, Refused, Accepted, NoAnswer, ChannelPaid, Restart, Unpaid, Paid, Closed, OldRecord,
            ToWeChat, WeChatCancelled, AlipayLeft, Unknown, OldHandOff };
  const struct Row {
    const char* name;
    std::vector<Ev> events;
    bool kept;         // on disk, after the events
    bool mayStillPay;  // as the cashier's leaving reads it
  } rows[] = {
      {"sent, no answer yet", {Sent}, true, true},
      {"refused by its own answer", {Sent, Refused}, false, false},
      {"no answer, the order unpaid", {Sent, NoAnswer, Unpaid}, true, true},
      {"no answer, over a restart, unpaid", {Sent, NoAnswer, Restart, Unpaid}, true, true},
      {"no answer, the order paid", {Sent, NoAnswer, Paid}, false, true},
      {"no answer, the order closed", {Sent, NoAnswer, Closed}, false, true},
      {"accepted, the state not yet paid", {Sent, Accepted, Unpaid}, true, true},
      {"one unanswered, the next refused", {Sent, NoAnswer, Sent, Refused}, true, true},
      {"both refused", {Sent, Refused, Sent, Refused}, false, false},
      {"refused after a restart of an unanswered one", {Sent, Restart, Sent, Refused}, true, true},
      {"a channel said paid, a request refused", {ChannelPaid, Sent, Refused}, true, true},
      {"handed to a channel only, the order unpaid", {ChannelPaid, Unpaid}, true, true},
      {"settled, then paid again and refused", {Sent, Refused, Sent, Refused, Sent, NoAnswer}, true, true},
      {"filed before requests were counted, unpaid", {OldRecord, Restart, Unpaid}, true, true},
      {"handed to WeChat, no answer, unpaid", {ToWeChat, Unpaid}, true, true},
      {"handed to WeChat, over a restart, unpaid", {ToWeChat, Restart, Unpaid}, true, true},
      {"handed to WeChat, WeChat cancelled", {ToWeChat, WeChatCancelled}, false, false},
      {"handed to WeChat, cancelled over a restart", {ToWeChat, Restart, WeChatCancelled, Unpaid}, false, false},
      {"handed to WeChat twice, one cancelled", {ToWeChat, ToWeChat, WeChatCancelled, Unpaid}, true, true},
      {"handed to WeChat twice, its answer heard twice", {ToWeChat, ToWeChat, WeChatCancelled, WeChatCancelled, Unpaid},
       true, true},
      {"handed to WeChat twice, its answer heard again over a restart",
       {ToWeChat, ToWeChat, WeChatCancelled, Restart, WeChatCancelled, Unpaid}, true, true},
      {"handed to WeChat, Alipay's answer closes nothing of it", {ToWeChat, AlipayLeft, Unpaid}, true, true},
      {"handed to WeChat, WeChat said paid, unpaid", {ToWeChat, ChannelPaid, Unpaid}, true, true},
      {"handed to WeChat, the order paid", {ToWeChat, Paid}, false, false},
      {"handed to WeChat, the gateway knows no such order", {ToWeChat, Unknown}, false, false},
      {"a request unanswered, the gateway knows no such order", {Sent, NoAnswer, Unknown}, false, false},
      {"filed before hand-offs were counted, unpaid", {OldHandOff, Restart, Unpaid}, true, true},
  };
  const std::string order = "70001";
  auto state = [](const std::string& code) { return kit::Value::object({{"responseCode", code}}); };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    (void)kit::Keychain::shared().delete_(Unsettled::kKeychainService, "880001");
    begin("880001");
    for (Ev e : r.events) {
      switch (e) {
        case Sent: Settlement::payingRequestSent(order, "20", Settlement::kPayMode); break;
        case Refused: Settlement::payingRequestAnswered(order, Settlement::Outcome::Failed); break;
        case Accepted: Settlement::payingRequestAnswered(order, Settlement::Outcome::Done); break;
        case NoAnswer: Settlement::payingRequestAnswered(order, Settlement::Outcome::NotYetKnown); break;
        case ChannelPaid: Settlement::channelAnswered(order, service::kWeixinSDKPay, true); break;
        case ToWeChat: Settlement::handedToChannel(order, service::kWeixinSDKPay, "20", Settlement::kPayMode); break;
        case WeChatCancelled: Settlement::channelAnswered(order, service::kWeixinSDKPay, false); break;
        case AlipayLeft: Settlement::channelAnswered(order, service::kAlipaySDKPay, false); break;
        case Unknown: Settlement::orderStateLearnt(order, state(code::kUnknownOrder)); break;
        case OldHandOff:
          (void)kit::Keychain::shared().set(
              Unsettled::kKeychainService, "880001",
              R"({"payments":[{"mergeId":"70001","merchantOrderNo":"","amount":"20","sentAt":1,"channelSaidPaid":false,"openRequests":0}]})");
          break;
        case Restart: begin("880001"); break;
        case Unpaid: Settlement::orderStateLearnt(order, state(code::kNotPaid)); break;
        case Paid: Settlement::orderStateLearnt(order, state(code::kSuccess)); break;
        case Closed: Settlement::orderStateLearnt(order, state(code::kClosed)); break;
        case OldRecord:
          (void)kit::Keychain::shared().set(
              Unsettled::kKeychainService, "880001",
              R"({"payments":[{"mergeId":"70001","merchantOrderNo":"","amount":"20","sentAt":1,"channelSaidPaid":false}]})");
          break;
      }
    }
    begin("880001");
    EXPECT_EQ(Settlement::paymentOut(order).has_value(), r.kept) << "kept on disk";
    if (r.kept) EXPECT_EQ(Settlement::mayStillPay(order), r.mayStillPay);
    s().reset();
  }
}

// As many of a kind as the wallet keeps: all come back after a restart, and a
// new one waits (the withdrawal of another intent, the payment of another
// order) until one settles, while the same ones may still go.
TEST_F(UnsettledStoreTest, NothingUnsettledIsDroppedToMakeRoom) {
  begin("880001");
  for (int i = 0; i < static_cast<int>(Unsettled::kBound); ++i) {
    EXPECT_TRUE(Unsettled::roomForWithdrawal()) << i;
    withdrawalSent(i);
    const std::string mergeId = std::to_string(70000 + i);
    EXPECT_TRUE(Unsettled::roomForPayment(mergeId)) << i;
    Settlement::handedToChannel(mergeId, service::kAlipaySDKPay, "1.00", Settlement::kPayMode);
  }
  EXPECT_FALSE(Unsettled::roomForWithdrawal());
  EXPECT_FALSE(Unsettled::roomForPayment("79999"));
  EXPECT_TRUE(Unsettled::roomForPayment("70007")) << "a payment of an order out already";
  Unsettled::keep();

  begin("880001");
  ASSERT_EQ(s().pendingRequestIds.size(), Unsettled::kBound);
  for (int i = 0; i < static_cast<int>(Unsettled::kBound); ++i) {
    EXPECT_EQ(s().pendingRequestIds.count("digest-" + std::to_string(i)), 1u) << i;
    EXPECT_TRUE(Settlement::paymentOut(std::to_string(70000 + i))) << i;
  }
  EXPECT_FALSE(Unsettled::roomForWithdrawal());
  EXPECT_FALSE(Unsettled::roomForPayment("79999"));
  // One of each settles: room for one more.
  s().pendingRequestIds.erase("digest-3");
  s().paymentsOut["70003"].settled = true;
  EXPECT_TRUE(Unsettled::roomForWithdrawal());
  EXPECT_TRUE(Unsettled::roomForPayment("79999"));
}

// Withdrawals learnt as made are kept with the member for the half hour in
// which a statement may mix their lines up with a lost one's, no longer.
TEST_F(UnsettledStoreTest, WithdrawalsLearntAsMadeAreKeptForAWhile) {
  begin("880001");
  const int64_t now = ExchangeHandle::nowMilliseconds();
  s().answeredWithdrawals.push_back({"9001", 20000, now - 5000, now - 4000});
  s().answeredWithdrawals.push_back({"9002", 3550, now - Unsettled::kAnsweredKeptForMs - 2000,
                                     now - Unsettled::kAnsweredKeptForMs - 1000});
  Unsettled::keep();
  begin("880777");
  EXPECT_TRUE(s().answeredWithdrawals.empty());
  begin("880001");
  ASSERT_EQ(s().answeredWithdrawals.size(), 1u);
  EXPECT_EQ(s().answeredWithdrawals[0].cardId, "9001");
  EXPECT_EQ(s().answeredWithdrawals[0].cents, 20000);
  EXPECT_EQ(s().answeredWithdrawals[0].sentAtMs, now - 5000);
  EXPECT_EQ(s().answeredWithdrawals[0].answeredAtMs, now - 4000);
}

// Beyond that half hour, a withdrawal learnt as made stays while an unsettled
// one of the same card and amount, however old, may have its line taken for
// this one's; making room within the bound lets another go first.
TEST_F(UnsettledStoreTest, AWithdrawalLearntAsMadeStaysWhileAnUnsettledOneMayBeMixedUpWithIt) {
  begin("880001");
  const int64_t now = ExchangeHandle::nowMilliseconds();
  const int64_t then = now - 24 * 3600 * 1000;
  s().answeredWithdrawals.push_back({"9001", 100, then, then + 1000});   // mixed up with the unsettled one
  s().answeredWithdrawals.push_back({"9001", 20000, then, then + 1000});  // another amount
  s().answeredWithdrawals.push_back({"9002", 100, then, then + 1000});   // another card
  QvoPaySingleton::PendingRequest lost;
  lost.id = "id-lost";
  lost.service = service::kWithdraw;
  lost.cardId = "9001";
  lost.amount = "1";  // the same amount, written otherwise
  lost.digest = "digest-lost";
  lost.sentAtMs = then + 60000;
  s().pendingRequestIds[lost.digest] = lost;
  Unsettled::keep();
  begin("880001");
  ASSERT_EQ(s().answeredWithdrawals.size(), 1u);
  EXPECT_EQ(s().answeredWithdrawals[0].cents, 100);
  EXPECT_EQ(s().answeredWithdrawals[0].cardId, "9001");
  // As many made since as are kept: the others make room, it stays.
  for (size_t i = 0; i < QvoPaySingleton::kAnsweredWithdrawals; ++i) Unsettled::withdrawalMade("9001", 500, now);
  ASSERT_EQ(s().answeredWithdrawals.size(), QvoPaySingleton::kAnsweredWithdrawals);
  EXPECT_EQ(s().answeredWithdrawals[0].cents, 100);
  // Settled, it goes with its time.
  s().pendingRequestIds.clear();
  Unsettled::keep();
  EXPECT_EQ(s().answeredWithdrawals.size(), QvoPaySingleton::kAnsweredWithdrawals - 1);
  EXPECT_EQ(s().answeredWithdrawals[0].cents, 500);
}

// Each channel's last hand-off comes back with its kept payment, and with its
// mode: after a restart the channel's answer is that payment's, and an
// earlier hand-off to the same channel, of another order, awaits none (it
// stays open). A kept item written before the last hand-offs were kept gives
// each channel the newest payment awaiting it; one that names a payment not
// kept, or more channels or longer names than a cashier has, brings nothing
// of those back; a mode the wallet does not know is no mode.
TEST_F(UnsettledStoreTest, EachChannelsLastHandOffComesBackWithItsKeptPayment) {
  begin("880001");
  Settlement::handedToChannel("70001", service::kWeixinSDKPay, "310.00", Settlement::kPayMode);
  Settlement::handedToChannel("70002", service::kWeixinSDKPay, "50.00", Settlement::kRechargeMode);
  begin("880001");
  EXPECT_EQ(s().lastHandOffs, (std::map<std::string, std::string>{{service::kWeixinSDKPay, "70002"}}));
  EXPECT_EQ(s().paymentsOut["70001"].mode, Settlement::kPayMode);
  EXPECT_EQ(s().paymentsOut["70002"].mode, Settlement::kRechargeMode);
  EXPECT_TRUE(s().paymentsOut["70001"].answerAwaited.empty()) << "WeChat's answer is the later hand-off's";
  const auto handed = Settlement::channelReturned(service::kWeixinSDKPay, false);
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->mergeId, "70002");
  EXPECT_EQ(handed->mode, Settlement::kRechargeMode);
  EXPECT_EQ(handed->amount, "50.00");
  begin("880001");
  EXPECT_FALSE(Settlement::paymentOut("70002")) << "answered: nothing of it may pay";
  EXPECT_EQ(Settlement::paymentOut("70001"), std::optional<bool>(true)) << "the earlier hand-off stays open";
  EXPECT_FALSE(Settlement::channelReturned(service::kWeixinSDKPay, false)) << "no hand-off to WeChat kept";

  const std::string longText(300, 'x');
  kit::Value manyChannels = kit::Value::object();
  for (int i = 0; i < 100; ++i) manyChannels.set("channel-" + std::to_string(i), "70001");
  const std::string payment =
      R"({"mergeId":"70001","amount":"20","sentAt":1,"openRequests":0,"openHandOffs":{"weixinSDKPay":1},"answerAwaited":["weixinSDKPay"])";
  const struct {
    const char* name;
    std::string item;
    std::map<std::string, std::string> last;
    std::string mode;
  } rows[] = {
      {"filed before the last hand-offs were kept",
       "{\"payments\":[" + payment + "}," +
           R"({"mergeId":"70002","amount":"20","sentAt":2,"openRequests":0,"openHandOffs":{"weixinSDKPay":1},"answerAwaited":["weixinSDKPay"]}]})",
       {{service::kWeixinSDKPay, "70002"}}, Settlement::kPayMode},
      {"naming a payment not kept", "{\"payments\":[" + payment + R"(}],"lastHandOffs":{"weixinSDKPay":"79999"}})",
       {}, Settlement::kPayMode},
      {"an overlong channel", "{\"payments\":[" + payment + "}],\"lastHandOffs\":{\"" + longText + "\":\"70001\"}}",
       {}, Settlement::kPayMode},
      {"a number where the order goes", "{\"payments\":[" + payment + R"(}],"lastHandOffs":{"weixinSDKPay":70001}})",
       {}, Settlement::kPayMode},
      {"more channels than a cashier has",
       "{\"payments\":[" + payment + "}],\"lastHandOffs\":" + manyChannels.toJson() + "}", {}, Settlement::kPayMode},
      {"a mode the wallet does not know",
       "{\"payments\":[" + payment + R"(,"mode":"Donate"}],"lastHandOffs":{"weixinSDKPay":"70001"}})",
       {{service::kWeixinSDKPay, "70001"}}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(kit::Keychain::shared().set(Unsettled::kKeychainService, "880001", row.item));
    begin("880001");
    ASSERT_TRUE(s().paymentsOut.count("70001"));
    EXPECT_EQ(s().paymentsOut["70001"].mode, row.mode);
    if (row.last.empty()) {
      EXPECT_LE(s().lastHandOffs.size(), 16u) << "no more channels than a cashier has";
      EXPECT_FALSE(s().lastHandOffs.count(service::kWeixinSDKPay));
    } else {
      EXPECT_EQ(s().lastHandOffs, row.last);
    }
  }
}

TEST_F(UnsettledStoreTest, ADamagedOrOverlongItemBringsBackNothingUnbounded) {
  auto& keychain = kit::Keychain::shared();
  const std::string longText(300, 'x');
  kit::Value many = kit::Value::array();
  for (int i = 0; i < 500; ++i)
    many.append(kit::Value::object({{"requestId", "id-" + std::to_string(i)}, {"digest", "d-" + std::to_string(i)}}));
  const struct {
    const char* name;
    std::string item;
    size_t withdrawals;
  } rows[] = {
      {"not JSON", "{\"withdrawals\": [", 0},
      {"not an object", "[1, 2]", 0},
      {"no id", R"({"withdrawals": [{"digest": "d"}]})", 0},
      {"an overlong id", "{\"withdrawals\": [{\"requestId\": \"" + longText + "\", \"digest\": \"d\"}]}", 0},
      {"numbers where texts go", R"({"withdrawals": [{"requestId": 7, "digest": 8}], "payments": [{"mergeId": 9}]})", 0},
      {"five hundred", kit::Value::object({{"withdrawals", many}}).toJson(), 100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(keychain.set(Unsettled::kKeychainService, "880001", row.item));
    begin("880001");
    EXPECT_EQ(s().pendingRequestIds.size(), row.withdrawals);
    EXPECT_TRUE(s().paymentsOut.empty());
  }
}

}  // namespace
}  // namespace wallet
