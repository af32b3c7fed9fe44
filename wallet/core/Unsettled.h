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
// merged order, the host's order number, the amount, when it left and whether
// the outside channel said it paid; per withdrawal its request id, a digest of
// what it asked without its secrets, the card id, the amount and when it left.
// No pay password is kept, in any form: a digest over six digits would give
// them back. The newest fifty of each kind are kept; older ones have long been
// settled elsewhere (the host's orders expire, the statement shows withdrawals).
//
// Class operations only; the records are the session state's (QvoPaySingleton
// paymentsOut and pendingRequestIds), written after each change. Main thread.
#include <string>

namespace wallet {

class Unsettled {
 public:
  // The keychain item of a member: this service, the member id as account.
  static inline const std::string kKeychainService = "wallet.unsettled";

  // Files the session member's unsettled records (nothing without a member;
  // no records remove the item).
  static void keep();
  // A member's session begins: the records an earlier run of this member
  // left come back into the session state.
  static void restore();
};

}  // namespace wallet
