/*
 * Clears the shared wallet state at two depths, a member's flows alone or the credentials with
 * them; both advance the session number, by which Settlement drops answers to questions asked
 * earlier.
 */
#include "wallet/core/QvoPaySingleton.h"

namespace wallet {

QvoPaySingleton& QvoPaySingleton::sharedQvoPaySingleton() {
  static QvoPaySingleton instance;
  return instance;
}

void QvoPaySingleton::forgetFlows() {
  // What the last member's flows asked is no longer asked for anyone.
  ++session;
  mergeId.clear();
  amount.clear();
  payMode.clear();
  body.clear();
  sign.clear();
  pendingRequestIds.clear();
  paymentsOut.clear();
  lastHandOffs.clear();
  merchantOrders.clear();
  answeredWithdrawals.clear();
  name.clear();
  // clear() alone may leave the digits in the string's buffer, so they are overwritten at full
  // length first.
  certNumber.assign(certNumber.size(), '\0');
  certNumber.clear();
  balance.clear();
  freezeBalance.clear();
  availableAccountId.reset();
  freezeAccountId.reset();
  naviController.reset();
  comeFromVC.reset();
  bindCard.reset();
  bindCardComesFromVC.reset();
  changePayPassword.reset();
}

void QvoPaySingleton::reset() {
  // channelHandOffMembers survives even this, as Settlement::lastHandOff compares it with the next
  // memberId.
  forgetFlows();
  memberId.clear();
  partnerToken.clear();
  secretKey.clear();
  secretKeyForDES.clear();
  styleColor.clear();
  requestURL.clear();
}

}  // namespace wallet
