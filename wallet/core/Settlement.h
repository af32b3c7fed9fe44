#pragma once
// Settlement: the query of the session's merged order after a payment left
// the wallet's hands (a balance or card payment, an outside payment app's
// return). The query leaves after a delay; the holder (a posting screen, or
// nothing for the facade) is kept until the answer came, so the result is
// posted also when the user left the screen meanwhile. A transport failure is
// asked again kRetries times, kRetryDelay apart on the main queue's clock;
// then gaveUp runs, so the host always learns the end of a payment. Main
// thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "wallet/core/QvoPayBaseRequest.h"

namespace wallet {

class Settlement {
 public:
  static constexpr std::chrono::seconds kPaidDelay{2};
  static constexpr int kRetries = 2;
  static constexpr std::chrono::seconds kRetryDelay{2};
  // The code and message posted when the order's state could not be learnt.
  static inline const std::string kUnknownCode = "queryMerge00";
  static inline const std::string kUnknownMsg = "支付结果查询失败";
  // What the user reads when a payment the gateway accepted could not be
  // confirmed: the money may have moved, so it is never called failed.
  static inline const std::string kNotYetKnownText = "支付结果确认中，请稍后在订单列表中查看";
  // The same for a recharge: its credit shows in the balance once it is known.
  static inline const std::string kRechargeNotYetKnownText = "充值结果确认中，请稍后在余额明细中查看";
  // Whether a settlement's answer leaves the result unknown: none came, or, after a
  // channel that said it paid, the order is not paid yet (its report is on the way).
  static bool notYetKnown(const GatewayReply& reply, bool channelSaidPaid);

  using Reply = std::function<void(const GatewayReply& reply)>;
  static void queryMerge(std::shared_ptr<void> holder, std::chrono::milliseconds delay, Reply answered,
                         std::function<void()> gaveUp);

  // A payment of the merged order left the wallet's hands: a paying request
  // sent to the gateway, or the order handed to an outside payment app (which
  // may say it paid). From then on the money may have moved (a refusal of one
  // attempt says nothing of another channel's report still on its way):
  // leaving the cashier asks the order's state.
  static void paymentHandedOff(const std::string& mergeId, bool channelSaidPaid = false);
  // Whether a payment of the order is out (nothing when none), and whether
  // its channel said it paid.
  static std::optional<bool> paymentOut(const std::string& mergeId);
  // {"responseCode": kUnknownCode, "responseMsg": kUnknownMsg}
  static kit::Value unknownResult();

 private:
  static void attempt(std::shared_ptr<void> holder, int retriesLeft, Reply answered, std::function<void()> gaveUp);
};

}  // namespace wallet
