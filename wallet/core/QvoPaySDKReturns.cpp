// The facade's side of the outside payment apps: their returns are confirmed
// with the gateway (queryMerge) and reported through the result notifications,
// the success or failure page, or a toast.
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/AlipaySDK.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Weak.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/WalletScreens.h"

namespace wallet {

using kit::ui::ProgressOverlay;

namespace {

// Mode words: the cashier leaves "PayFail" or "RechargeFail" behind.
bool isPayMode(const std::string& mode) { return mode == "Pay" || mode == "PayFail"; }
bool isRechargeMode(const std::string& mode) { return mode == "Recharge" || mode == "RechargeFail"; }

}  // namespace

void QvoPaySDK::addResultNotification(QvoPayResultObserver* host) {
  if (!host) return;
  auto& center = kit::NotificationCenter::defaultCenter();
  kit::ui::Weak<QvoPayResultObserver> weak(host);
  center.addObserver(host, kQvoPayResultNotification, [weak](const kit::Notification& n) {
    auto life = weak.lockLife();
    if (auto* h = weak.get()) h->getPayResult(n);
  });
  center.addObserver(host, kQvoRechargeResultNotification, [weak](const kit::Notification& n) {
    auto life = weak.lockLife();
    if (auto* h = weak.get()) h->getRechargeResult(n);
  });
  center.addObserver(host, kQvoWithDrawResultNotification, [weak](const kit::Notification& n) {
    auto life = weak.lockLife();
    if (auto* h = weak.get()) h->getWithDrawResult(n);
  });
}

void QvoPaySDK::removeResultNotification() { kit::NotificationCenter::defaultCenter().removeObserver(this); }

void QvoPaySDK::post(const std::string& name, const GatewayReply& reply) {
  kit::NotificationCenter::defaultCenter().post(name, {}, reply.value_or(kit::Value::object()), this);
}

void QvoPaySDK::goToFailResultViewControllerWithCode(const std::string& code, const std::string& Msg,
                                                     const std::string& Com) {
  WalletScreens::open(WalletScreen::FailResult, {.comFrom = Com, .failCode = code, .failMsg = Msg});
}

void QvoPaySDK::handleOpenURL(const std::string& url, const std::string& PayMode) {
  auto parsed = kit::Url::parse(url);
  if (!parsed.ok() || parsed.value().host != "safepay") return;
  kit::services::AlipaySDK::defaultService().processOrderWithPaymentResult(
      url, [this, PayMode](const kit::Value& result) {
        const bool paid = result.isObject() && Settlement::alipayMayHavePaid(result["resultStatus"].textOr(""));
        // Alipay says it paid, or that it may have (in progress, a result it
        // does not know): the money may have moved, whatever the gateway knows yet.
        if (isPayMode(PayMode))
          Settlement::channelAnswered(QvoPaySingleton::sharedQvoPaySingleton().mergeId, service::kAlipaySDKPay, paid);
        queryMerge(paid ? Return::AlipayConfirmed : Return::Alipay, PayMode, {});
      });
}

void QvoPaySDK::returnWXPayResult(ReplyBlock block) { queryMerge(Return::WeChat, {}, std::move(block)); }

void QvoPaySDK::returnWXPayResult(ReplyBlock block, int errCode) {
  const bool paid = errCode == kWeChatPaidCode;
  const auto& s = QvoPaySingleton::sharedQvoPaySingleton();
  // WeChat's own answer: paid, or not (failed, cancelled): the hand-off is
  // no longer open.
  if (isPayMode(s.payMode)) Settlement::channelAnswered(s.mergeId, service::kWeixinSDKPay, paid);
  queryMerge(paid ? Return::WeChatConfirmed : Return::WeChat, {}, std::move(block));
}

void QvoPaySDK::queryMerge(Return kind, const std::string& payMode, ReplyBlock block) {
  // A return the user waits for shows the overlay and gives the channel time
  // to reach the gateway; an unconfirmed Alipay return asks at once, silently.
  // A query that never reaches the gateway ends as an unknown result.
  const bool waits = kind != Return::Alipay;
  std::weak_ptr<ProgressOverlay> overlay;
  if (waits) overlay = ProgressOverlay::showOn(CommonTool::frontWindow(), true);
  auto done = [this, kind, payMode, block, overlay](const GatewayReply& reply) {
    if (auto o = overlay.lock()) o->hide(true);
    // WeChat's mode word is read when the answer is there.
    const bool wechat = kind == Return::WeChat || kind == Return::WeChatConfirmed;
    const std::string mode = wechat ? QvoPaySingleton::sharedQvoPaySingleton().payMode : payMode;
    settle(kind, mode, reply, block);
  };
  Settlement::queryMerge(nullptr, waits ? std::chrono::milliseconds(kReturnQueryDelay) : std::chrono::milliseconds(0),
                         done, [done] { done(Settlement::unknownResult()); });
}

void QvoPaySDK::settle(Return kind, const std::string& mode, const GatewayReply& reply, const ReplyBlock& block) {
  const bool pay = isPayMode(mode);
  const bool recharge = isRechargeMode(mode);
  const bool wechat = kind == Return::WeChat || kind == Return::WeChatConfirmed;
  const bool channelSaidPaid = kind == Return::AlipayConfirmed || kind == Return::WeChatConfirmed;
  const auto& s = QvoPaySingleton::sharedQvoPaySingleton();
  // The channel's word, or a paying request of the order that may still go through.
  const auto outcome = Settlement::ofOrderState(reply, channelSaidPaid || Settlement::mayStillPay(s.mergeId));
  if (outcome == Settlement::Outcome::Done) {
    if (wechat && block) block(*reply);
    if (pay) {
      post(kQvoPayResultNotification, reply);
    } else if (recharge) {
      post(kQvoRechargeResultNotification, reply);
      // A confirmed Alipay recharge reads the amount the cashier left in the
      // user defaults; the others the session's.
      const std::string amount = kind == Return::AlipayConfirmed
                                     ? kit::UserDefaults::standard().string(kPayAmountKey).value_or("")
                                     : s.amount;
      WalletScreens::open(WalletScreen::PayResult, {.payResultMode = "PayWithRecharge", .amount = amount});
    }
    return;
  }
  // One notification, of the mode's own kind: a failed recharge is not
  // reported as a failed payment. A state not learnt goes as not known.
  const GatewayReply reported = Settlement::reported(reply, outcome);
  if (recharge) post(kQvoRechargeResultNotification, reported);
  else if (pay || kind == Return::AlipayConfirmed) post(kQvoPayResultNotification, reported);
  // The channel may have taken the money: a result not learnt (no answer, an
  // error, or the channel said paid and the gateway has not heard yet) is
  // never called failed; the user is told where it will show.
  if (outcome == Settlement::Outcome::NotYetKnown) {
    CommonTool::showRefusal(recharge ? Settlement::kRechargeNotYetKnownText : Settlement::kNotYetKnownText,
                            CommonTool::frontWindow());
    return;
  }
  // Not paid: said, and the cashier stays for another channel.
  if (gateway::responseCode(reply) == code::kNotPaid) {
    if (pay || recharge) CommonTool::showRefusal(pay ? "支付失败" : "充值失败", CommonTool::frontWindow());
    return;
  }
  // Closed: a failure.
  if (pay) CommonTool::showWeakTips("支付失败", CommonTool::frontWindow());
  if (recharge || wechat)
    goToFailResultViewControllerWithCode(gateway::responseCode(reply), gateway::responseMsg(reply), mode);
}

}  // namespace wallet
