#pragma once
// Settlement: the query of a merged order after a payment left the wallet's
// hands (a balance or card payment, an outside payment app's return), and the
// one reading of what it and the paying requests answered. The query leaves
// after a delay; the holder (a posting screen, or nothing for the facade) is
// kept until the answer came, so the result is posted also when the user left
// the screen meanwhile (within the same order's flow). A transport failure is
// asked again kRetries times, kRetryDelay apart on the main queue's clock;
// then gaveUp runs, so the host always learns the end of a payment. A
// question belongs to the member session it was asked in: once another member
// signs in (or this one out) it is neither sent again nor read, and ends
// without an outcome, since the gateway answers a question signed for another
// member with "merge02" whatever became of the order.
//
// An order that reads unpaid says nothing of a paying request that got no
// answer of its own, nor of an outside channel (Alipay, WeChat Pay) that has
// not answered: such a payment, in either of the cashier's modes (an order's
// payment or a top-up), is kept (Unsettled) until the order reads paid or
// closed, or the gateway does not know it, and no other payment of the order
// begins before the gateway has been asked (beforePaying). Main thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "wallet/core/QvoPayBaseRequest.h"
#include "wallet/core/QvoPaySingleton.h"

namespace wallet {

class Settlement {
 public:
  // The cashier's modes (its mode word, comFrom): paying a host order, or
  // topping up the balance. Every payment handed off is recorded with its mode.
  static inline const std::string kPayMode = "Pay";
  static inline const std::string kRechargeMode = "Recharge";
  static inline const std::vector<std::string> kCashierModes = {kPayMode, kRechargeMode};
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
  // What the user reads when another payment of an order (or of a top-up)
  // would begin while one handed off may still pay it: the open one is asked
  // about first, and nothing else is offered until it is answered or closed.
  static inline const std::string kPaymentBeingConfirmedText = "该订单已有一笔支付正在确认中，请稍后再试";
  static inline const std::string kRechargeBeingConfirmedText = "该笔充值已有一笔支付正在确认中，请稍后再试";
  // What the user reads when a withdrawal's answer could not be read: the
  // money may be on its way to the card.
  static inline const std::string kWithdrawNotYetKnownText = "提现结果确认中，请稍后在余额明细中查看";

  // The one reading of what the gateway answered about money, shared by every
  // screen and return that reads an outcome (a payment, a card's SMS
  // confirmation, a withdrawal, an order's state on leaving the cashier or
  // after an outside app). Only an answer that says unpaid or refused is a
  // failure; an answer that says nothing (none at all, an empty or unreadable
  // body, one without a code, the gateway's own errors "sys…" and
  // "gateway…", a channel that is busy) leaves the outcome not yet known, and
  // the order's state is asked again rather than calling it failed.
  enum class Outcome { Done, Failed, NotYetKnown };
  // Whether an answer says nothing of what was asked.
  static bool saysNothing(const GatewayReply& reply);
  // The merged order an answer to a cashier's order request names: one it
  // created or found ("000"), or one it says is paid or closed ("pay03",
  // "pay06"), under an id other than 0. Empty for any other answer: one that
  // says nothing, any other refusal (whatever merged order it carries, an
  // error's default 0 among them), and merged order 0, which is no order
  // under any code.
  static std::string namedOrder(const GatewayReply& reply);
  // The merged order an answer carries, whatever its code: empty when it
  // carries none, or 0.
  static std::string carriedOrder(const GatewayReply& reply);
  // A request that moves money: "000" done ("111" too where the service
  // accepts with a further step, a withdrawal); a refusal failed.
  static Outcome ofRequest(const GatewayReply& reply, bool furtherStepIsDone = false);
  // A request that pays a merged order (from the balance, a card's SMS
  // confirmation): as ofRequest, but the answers that say the order was paid
  // already ("pay03") or the payment confirmed already ("pay07") are no
  // refusal of it: this very payment may have been made (a first answer lost
  // on the way, the request sent again), and the order's state tells.
  static Outcome ofPayment(const GatewayReply& reply);
  // An order's state read as the outcome of a payment of it: paid done,
  // closed ("pay06") failed, and so is an order the gateway does not know
  // ("merge02"): nothing can pay it there. Unpaid ("merge01") says nothing of
  // a payment that may still pay it (`mayStillPay`): a paying request whose
  // own answer never told how it went (none came, or one that says nothing;
  // the gateway may do its work late), a request the gateway accepted, an
  // outside channel that has not answered yet, or one that said it paid (its
  // report is on its way). Only without any of these is unpaid a failure.
  static Outcome ofOrderState(const GatewayReply& reply, bool mayStillPay);
  // What a reader posts for an answer it read as `outcome`: the answer as
  // received, or unknownResult() when it is not yet known (hosts read that
  // code as "ask the server again", never as a failure).
  static kit::Value reported(const GatewayReply& reply, Outcome outcome);
  // Whether a settlement's answer leaves the result unknown (ofOrderState).
  static bool notYetKnown(const GatewayReply& reply, bool mayStillPay) {
    return ofOrderState(reply, mayStillPay) == Outcome::NotYetKnown;
  }

  // The member session a question belongs to (QvoPaySingleton::session).
  using Session = uint64_t;
  static Session session();

  using Reply = std::function<void(const GatewayReply& reply)>;
  // The state of the merged order, asked after `delay`: `answered` hears the
  // answer, `gaveUp` that none came after the retries. Neither runs when the
  // member session changed meanwhile. `learns`: the answer settles a payment
  // out of the order by itself (orderStateLearnt); false when the caller does
  // so only if it tells a host.
  static void queryMergeOf(const std::string& mergeId, std::shared_ptr<void> holder, Reply answered,
                           std::function<void()> gaveUp,
                           std::chrono::milliseconds delay = std::chrono::milliseconds(0), bool learns = true);
  // The order's state asked kPaidDelay after a paying request of it
  // (balancePay, checkQuicklyCode) was accepted or its own answer told
  // nothing, and read as that request's outcome: paid done, closed failed,
  // unpaid or not learnt not yet known (the gateway may still do the work).
  // `told` hears it, and whether the wallet's flow still stands for the order
  // (flowStandsFor): only then is a host to be told, and only then does the
  // answer settle the payment out (orderStateLearnt); else the payment stays
  // kept for its order's cashier to ask and tell. `asked`: the session the
  // request was sent in; a session ended since asks nothing.
  using Told = std::function<void(const GatewayReply& result, Outcome outcome, bool flowStands)>;
  static void afterPayingRequest(const std::string& mergeId, std::shared_ptr<void> holder, Told told,
                                 Session asked);

  // Before another payment of an order begins (the cashier's confirmation, a
  // step's tap again): the merged orders of it whose payment out may still
  // pay (stillPaying) are asked, one after another, and `decided` hears
  // Paid with the first answer that reads paid, else Open when one of them
  // may still pay (unpaid, or not learnt), else Free: nothing of them can pay
  // any more, and the payment may go.
  enum class Before { Free, Open, Paid };
  using Decided = std::function<void(Before before, const GatewayReply& paid)>;
  static void beforePaying(std::vector<std::string> mergeIds, std::shared_ptr<void> holder, Decided decided);
  // Those of the merged orders whose payment out may still pay them.
  static std::vector<std::string> stillPaying(const std::vector<std::string>& mergeIds);

  // The merged order was handed to an outside channel that may pay it (the
  // Alipay or WeChat application, by its tool code), in a cashier mode: a
  // payment handed off, open until that channel itself answers
  // (channelAnswered) or the order's state tells paid or closed. It is the
  // channel's last hand-off from now on: the channel's next answer is this
  // one's, and an earlier hand-off to it, of another order, awaits none any
  // more (it stays open). Until the order's state is learnt the payment is
  // kept with the member (Unsettled), under its merged order, its mode and
  // the host's order number, so that leaving the cashier, a restarted
  // application or a cashier opened again for the same order asks the
  // order's state, and reads unpaid as not known while the hand-off is open.
  // Kept before the order leaves, so that an application ended in the
  // channel still knows it.
  static void handedToChannel(const std::string& mergeId, const std::string& channel, const std::string& amount,
                              const std::string& mode);
  // The channel's own answer for the order: it paid, or may have (in progress,
  // a result it does not know), or it did not (failed, cancelled, left, not
  // taken). Closes the channel's last hand-off of the order, once (an answer
  // heard again closes nothing more); a word of payment stays said. When
  // nothing of the payment may still pay the order any more, the record is
  // settled. Whether the answer tells something new: it closed a hand-off
  // that awaited it, or it is the first word of payment (false for the same
  // answer heard again).
  static bool channelAnswered(const std::string& mergeId, const std::string& channel, bool mayHavePaid);
  // A hand-off as the channel's answer finds it: its merged order, its mode
  // and amount.
  struct HandOff {
    std::string mergeId, mode, amount;
  };
  // The channel's answer that came back through the host application (its
  // return): it answers the channel's last hand-off, made in this session or
  // kept from an earlier run, whatever order a cashier shows now. Nothing
  // when no hand-off to the channel is known, or when the answer tells
  // nothing new of it (the same answer heard again).
  static std::optional<HandOff> channelReturned(const std::string& channel, bool mayHavePaid);
  // The channel's last hand-off, without an answer of its (a return that
  // carries no word of the channel's). Nothing when the channel's last
  // hand-off on this device was another member's.
  static std::optional<HandOff> lastHandOff(const std::string& channel);
  // A request that pays the merged order (balancePay, checkQuicklyCode) goes
  // to the gateway: a payment handed off, which the record counts as open
  // until the request's own answer tells how it went. Kept before it leaves,
  // so that a process that ends before the answer still knows it.
  static void payingRequestSent(const std::string& mergeId, const std::string& amount, const std::string& mode);
  // That request's own answer, as ofPayment read it. A refusal closes the
  // request, and settles the record when nothing else of it may still pay the
  // order; an acceptance or an answer that says nothing leaves it open, for
  // the order's state to tell (paid, or closed).
  static void payingRequestAnswered(const std::string& mergeId, Outcome outcome);
  // That request's own answer said the work was done and the money moved (a
  // top-up credited by its card's confirmation): nothing of it is open any
  // more, and the record is settled.
  static void paymentMade(const std::string& mergeId);
  // Whether a payment of the order is out (nothing when none), and whether
  // something of it may still pay the order (mayStillPay).
  static std::optional<bool> paymentOut(const std::string& mergeId);
  // Whether a payment of the order may still pay it: an outside channel said
  // it paid or has not answered, or a paying request of it is open. False
  // when none is out.
  static bool mayStillPay(const std::string& mergeId);
  // The order's state was answered (queryMerge), and its reader tells the
  // host: a payment out whose outcome that tells (paid, closed, unknown to
  // the gateway, or unpaid with nothing that may still pay it) is settled,
  // and no longer kept. (A
  // cashier's order request answered paid or closed, "pay03" or "pay06",
  // settles nothing: no host has been told, and leaving the cashier asks.)
  static void orderStateLearnt(const std::string& mergeId, const GatewayReply& reply);
  // The merged order of the newest payment out for the host's order number
  // (its merchantOrderNo); nothing when none.
  static std::optional<std::string> paymentOutFor(const std::string& merchantOrderNo);
  // The merged orders of every payment out for the host's order number,
  // newest first (none without a number).
  static std::vector<std::string> paymentsOutFor(const std::string& merchantOrderNo);
  // A cashier's order reply named the merged order of a host order.
  static void orderNamed(const std::string& mergeId, const std::string& merchantOrderNo);
  // {"responseCode": kUnknownCode, "responseMsg": kUnknownMsg}
  static kit::Value unknownResult();
  // Whether the wallet's flow still stands for the merged order: the session's
  // merged order is it, or another of the same host order (its cashier shown
  // again). A settlement that comes when the flow has moved on (the member
  // signed out, another order's cashier opened, an application started
  // again) tells no host, which would take it for its own order's outcome:
  // the payment stays with the wallet, and its order's cashier opened again
  // asks and tells.
  static bool flowStandsFor(const std::string& mergeId);

  // What the Alipay application's result status says of the payment: "9000"
  // paid; "8000" (still in progress) and "6004" (its result not known) may
  // have paid, Alipay's report on its way to the gateway; any other ("4000"
  // failed, "6001" left without paying, "6002" no network) did not pay.
  static bool alipayMayHavePaid(const std::string& resultStatus);

 private:
  // The record of a payment of the order out, made, or opened again when it
  // had settled (what was open of it then can pay nothing any more).
  static QvoPaySingleton::PaymentOut& outFor(const std::string& mergeId);
  // A payment of the order out (a record made or opened again), in the mode,
  // with one more paying request open when `request`, else one more hand-off
  // to `channel`.
  static void handOff(const std::string& mergeId, const std::string& channel, const std::string& amount,
                      const std::string& mode, bool request);
  // One question of a merged order's state.
  struct Question {
    std::string mergeId;
    std::shared_ptr<void> holder;
    Reply answered;
    std::function<void()> gaveUp;
    // False: the answer settles no payment out by itself (the caller
    // settles it, orderStateLearnt, when it tells the host).
    bool learns = true;
    Session session = 0;  // the member session it was asked in
  };
  static void attempt(std::shared_ptr<const Question> question, int retriesLeft);
  static void askNext(std::shared_ptr<const std::vector<std::string>> mergeIds, size_t next, bool open,
                      std::shared_ptr<void> holder, Decided decided, Session asked);
};

}  // namespace wallet
