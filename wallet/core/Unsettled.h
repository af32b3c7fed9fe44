#pragma once
// Unsettled: the member's payments and withdrawals whose outcome the wallet
// has not learnt, kept with the member across a restart and a sign-out.
//
// A payment whose answer was lost may have charged the order, and a withdrawal
// whose answer was lost may have left; the session state knows them only while
// the process runs. Kept here, a restarted application (or the member signed in
// again) still asks the order's state before a host hears "left unpaid", and
// asks the statement and sends the same request id before the same withdrawal
// goes again. The records live in the keychain (kit::Keychain: one file only
// the user may read, mode 0600), one item per member, so that another member
// signed in on the device meets none of them. What is kept: per payment its
// merged order, the cashier's mode it was made in (an order's payment or a
// top-up), the host's order number, the amount, when it left, whether
// the outside channel said it paid, how many of its paying requests are
// open (their own answers never told how they went), how many hand-offs
// to each outside channel that channel has not answered and which channels'
// last hand-off still awaits its answer; which payment each channel's last
// hand-off was (its answer after a restart is that one's); per withdrawal its
// request id, a digest of what it asked without its secrets, the card id, the
// amount and when it left; and the withdrawals learnt as made in the last half
// hour, or longer while an unsettled one of the same card and amount is kept
// (card, amount, when sent and learnt), whose statement lines tell no other
// withdrawal's outcome.
// No pay password is kept, in any form: a digest over six digits would give
// them back.
//
// Nothing unsettled is ever dropped to make room: at most kBound of a kind are
// unsettled at once, and a new withdrawal (or a payment of another order) is
// refused while that many are (roomForWithdrawal, roomForPayment).
//
// Class operations only; the records are the session state's (QvoPaySingleton
// paymentsOut, pendingRequestIds and answeredWithdrawals), written after each
// change. Main thread.
#include <cstdint>
#include <string>

namespace wallet {

class Unsettled {
 public:
  // The keychain item of a member: this service, the member id as account.
  static inline const std::string kKeychainService = "wallet.unsettled";
  // Unsettled records of one kind a member may have at once.
  static constexpr size_t kBound = 50;
  // How far the gateway's clock and the wallet's may differ, either way: a
  // statement line of a request may be stamped this much before it left or
  // after it was answered.
  static constexpr int64_t kClockSlackMs = 10 * 60 * 1000;
  // How long a withdrawal learnt as made is kept at least: a later request's
  // statement is read from kClockSlackMs before it left, and a line of this
  // one may lie up to kClockSlackMs after it was learnt. It is kept longer
  // while an unsettled withdrawal of the same card and amount, however old,
  // may have its line taken for this one's (mayLieNear).
  static constexpr int64_t kAnsweredKeptForMs = 3 * kClockSlackMs;
  // What the member reads when a new withdrawal or payment would pass kBound.
  static inline const std::string kTooManyWithdrawalsText = "尚有多笔提现结果确认中，请稍后再试";
  static inline const std::string kTooManyPaymentsText = "尚有多笔支付结果确认中，请稍后在订单列表中查看后再试";

  // Files the session member's unsettled records (nothing without a member;
  // no records remove the item).
  static void keep();
  // A member's session begins: the records an earlier run of this member
  // left come back into the session state.
  static void restore();
  // Whether the statement line of a withdrawal learnt as made at
  // `answeredAtMs` may lie where the line of a request sent at `sentAtMs` is
  // looked for (each with the clock slack).
  static bool mayLieNear(int64_t answeredAtMs, int64_t sentAtMs) {
    return answeredAtMs + kClockSlackMs >= sentAtMs - kClockSlackMs;
  }
  // A withdrawal of `cents` to the card, sent at `sentAtMs`, was learnt as
  // made (its answer, or its statement line): it is kept, and filed, so that
  // its line is never taken for another's. To stay within the bound the oldest
  // one that no unsettled withdrawal may mix up goes.
  static void withdrawalMade(const std::string& cardId, int64_t cents, int64_t sentAtMs);
  // Whether a withdrawal of a new intent may go: fewer than kBound unsettled.
  static bool roomForWithdrawal();
  // Whether a payment of the merged order may go: one of it is out already,
  // or fewer than kBound payments are unsettled.
  static bool roomForPayment(const std::string& mergeId);
};

}  // namespace wallet
