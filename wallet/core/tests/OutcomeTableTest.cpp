// The one reading of money outcomes over every kind of answer the gateway can
// give: a request's answer and an order's state, with and without an outside
// channel that said it paid. The screens' own tables (wallet/pay) drive the
// same answers through the stand-in; this walks the whole domain of the rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "wallet/core/Settlement.h"

namespace wallet {
namespace {

using Outcome = Settlement::Outcome;

GatewayReply coded(const std::string& code, const std::string& msg = "") {
  return kit::Value::object({{"responseCode", code}, {"responseMsg", msg}});
}

TEST(OutcomeTableTest, OnlyUnpaidOrRefusedIsAFailure) {
  const struct Row {
    const char* name;
    GatewayReply reply;
    Outcome request;          // a paying request (balancePay, checkQuicklyCode)
    Outcome withdrawal;       // "111" accepted too
    Outcome state;            // the order's state, nothing that may still pay it
    // The order's state while something may still pay it: a channel said it
    // paid, or a paying request got no answer of its own (or was accepted).
    Outcome stateAfterChannel;
  } rows[] = {
      {"paid", coded("000"), Outcome::Done, Outcome::Done, Outcome::Done, Outcome::Done},
      {"a further step", coded("111"), Outcome::Failed, Outcome::Done, Outcome::NotYetKnown, Outcome::NotYetKnown},
      {"unpaid", coded("merge01", "订单未支付"), Outcome::Failed, Outcome::Failed, Outcome::Failed,
       Outcome::NotYetKnown},
      {"closed", coded("pay06", "订单已关闭"), Outcome::Failed, Outcome::Failed, Outcome::Failed, Outcome::Failed},
      {"a wrong password", coded("pwd02", "支付密码错误，还可输入4次"), Outcome::Failed, Outcome::Failed,
       Outcome::NotYetKnown, Outcome::NotYetKnown},
      {"too little balance", coded("pay04", "余额不足"), Outcome::Failed, Outcome::Failed, Outcome::NotYetKnown,
       Outcome::NotYetKnown},
      {"busy", coded("sys01", "系统繁忙"), Outcome::NotYetKnown, Outcome::NotYetKnown, Outcome::NotYetKnown,
       Outcome::NotYetKnown},
      {"another system error", coded("sys02"), Outcome::NotYetKnown, Outcome::NotYetKnown, Outcome::NotYetKnown,
       Outcome::NotYetKnown},
      {"signature refused", coded("gateway00", "签名验证失败"), Outcome::NotYetKnown, Outcome::NotYetKnown,
       Outcome::NotYetKnown, Outcome::NotYetKnown},
      {"a format the gateway could not read", coded("gateway02"), Outcome::NotYetKnown, Outcome::NotYetKnown,
       Outcome::NotYetKnown, Outcome::NotYetKnown},
      {"a busy bank", coded("channel9", "channel111"), Outcome::NotYetKnown, Outcome::NotYetKnown,
       Outcome::NotYetKnown, Outcome::NotYetKnown},
      {"no code", kit::Value::object({{"responseMsg", "x"}}), Outcome::NotYetKnown, Outcome::NotYetKnown,
       Outcome::NotYetKnown, Outcome::NotYetKnown},
      {"an empty code", coded(""), Outcome::NotYetKnown, Outcome::NotYetKnown, Outcome::NotYetKnown,
       Outcome::NotYetKnown},
      {"not a dictionary", kit::Value::array({kit::Value("000")}), Outcome::NotYetKnown, Outcome::NotYetKnown,
       Outcome::NotYetKnown, Outcome::NotYetKnown},
      {"an empty or unreadable body", std::nullopt, Outcome::NotYetKnown, Outcome::NotYetKnown,
       Outcome::NotYetKnown, Outcome::NotYetKnown},
      {"no answer (the wallet's own code)", Settlement::unknownResult(), Outcome::NotYetKnown, Outcome::NotYetKnown,
       Outcome::NotYetKnown, Outcome::NotYetKnown},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Settlement::ofRequest(r.reply), r.request);
    EXPECT_EQ(Settlement::ofRequest(r.reply, /*furtherStepIsDone=*/true), r.withdrawal);
    EXPECT_EQ(Settlement::ofOrderState(r.reply, false), r.state);
    EXPECT_EQ(Settlement::ofOrderState(r.reply, true), r.stateAfterChannel);
    // What the host hears: the answer itself, or "not known" for none.
    const kit::Value told = Settlement::reported(r.reply, Settlement::ofRequest(r.reply));
    if (Settlement::ofRequest(r.reply) == Outcome::NotYetKnown)
      EXPECT_EQ(told["responseCode"].textOr(""), Settlement::kUnknownCode);
    else
      EXPECT_EQ(told, *r.reply);
  }
}

}  // namespace
}  // namespace wallet
