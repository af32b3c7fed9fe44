// The facade's side of the outside payment apps: their returns are confirmed
// with the gateway (queryMerge) and reported through the result notifications,
// the success or failure page, or a toast.
#include "kit/foundation/Url.h"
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
  // The mode word the host passes is the session's, which a later cashier may
  // have written: the answer is reported in its own hand-off's mode instead.
  (void)PayMode;
  kit::services::AlipaySDK::defaultService().processOrderWithPaymentResult(url, [this](const kit::Value& result) {
    const bool paid = result.isObject() && Settlement::alipayMayHavePaid(result["resultStatus"].textOr(""));
    // Alipay's own answer, of its last hand-off (whatever order a cashier
    // shows now): it paid, or may have (in progress, a result it does not
    // know), and the money may have moved, whatever the gateway knows yet.
    // Without a hand-off to Alipay known there is no order of it to report.
    const auto handed = Settlement::channelReturned(service::kAlipaySDKPay, paid);
    if (handed) queryMerge(paid ? Return::AlipayConfirmed : Return::Alipay, *handed, {});
  });
}

void QvoPaySDK::returnWXPayResult(ReplyBlock block) {
  // A return without WeChat's own word: its last hand-off stays open.
  if (const auto handed = Settlement::lastHandOff(service::kWeixinSDKPay))
    queryMerge(Return::WeChat, *handed, std::move(block));
}

void QvoPaySDK::returnWXPayResult(ReplyBlock block, int errCode) {
  const bool paid = errCode == kWeChatPaidCode;
  // WeChat's own answer, of its last hand-off: paid, or not (failed,
  // cancelled): that hand-off is no longer open.
  if (const auto handed = Settlement::channelReturned(service::kWeixinSDKPay, paid))
    queryMerge(paid ? Return::WeChatConfirmed : Return::WeChat, *handed, std::move(block));
}

void QvoPaySDK::queryMerge(Return kind, const Settlement::HandOff& handed, ReplyBlock block) {
  // A return the user waits for shows the overlay and gives the channel time
  // to reach the gateway; an unconfirmed Alipay return asks at once, silently.
  // A query that never reaches the gateway ends as an unknown result.
  const bool waits = kind != Return::Alipay;
  std::weak_ptr<ProgressOverlay> overlay;
  if (waits) overlay = ProgressOverlay::showOn(CommonTool::frontWindow(), true);
  auto done = [this, kind, handed, block, overlay](const GatewayReply& reply) {
    if (auto o = overlay.lock()) o->hide(true);
    settle(kind, handed, reply, block);
  };
  Settlement::queryMergeOf(handed.mergeId, nullptr, done, [done] { done(Settlement::unknownResult()); },
                           waits ? std::chrono::milliseconds(kReturnQueryDelay) : std::chrono::milliseconds(0),
                           /*learns=*/false);
}

void QvoPaySDK::settle(Return kind, const Settlement::HandOff& handed, const GatewayReply& reply,
                       const ReplyBlock& block) {
  const bool pay = handed.mode == Settlement::kPayMode;
  const bool recharge = handed.mode == Settlement::kRechargeMode;
  const bool wechat = kind == Return::WeChat || kind == Return::WeChatConfirmed;
  const bool channelSaidPaid = kind == Return::AlipayConfirmed || kind == Return::WeChatConfirmed;
  // The channel's word, or a paying request of the order that may still go through.
  const auto outcome =
      Settlement::ofOrderState(reply, channelSaidPaid || Settlement::mayStillPay(handed.mergeId));
  if (!Settlement::flowStandsFor(handed.mergeId)) {
    // The flow has moved on (another order's cashier, another run): a host
    // would take this order's outcome for its own. Nobody is told, the payment
    // stays kept, and its order's cashier asks and tells it; the user reads
    // only that a result not learnt is being confirmed.
    if (outcome == Settlement::Outcome::NotYetKnown)
      CommonTool::showRefusal(recharge ? Settlement::kRechargeNotYetKnownText : Settlement::kNotYetKnownText,
                              CommonTool::frontWindow());
    return;
  }
  Settlement::orderStateLearnt(handed.mergeId, reply);
  if (outcome == Settlement::Outcome::Done) {
    if (wechat && block) block(*reply);
    if (pay) {
      post(kQvoPayResultNotification, reply);
    } else if (recharge) {
      post(kQvoRechargeResultNotification, reply);
      // The top-up's own amount, as its cashier handed it off.
      WalletScreens::open(WalletScreen::PayResult, {.payResultMode = "PayWithRecharge", .amount = handed.amount});
    }
    return;
  }
  // One notification, of the mode's own kind: a failed recharge is not
  // reported as a failed payment. A state not learnt goes as not known.
  const GatewayReply reported = Settlement::reported(reply, outcome);
  if (recharge) post(kQvoRechargeResultNotification, reported);
  else if (pay) post(kQvoPayResultNotification, reported);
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
  if (recharge || (wechat && pay))
    goToFailResultViewControllerWithCode(gateway::responseCode(reply), gateway::responseMsg(reply),
                                         recharge ? "RechargeFail" : "PayFail");
}

}  // namespace wallet
