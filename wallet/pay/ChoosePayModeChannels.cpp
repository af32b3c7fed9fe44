// The cashier's confirm button: the chosen row's channel. Balance and new-card
// payments pass the pay-password gate; a saved card opens the card steps;
// Alipay and WeChat Pay are prepared with the gateway and handed to their
// applications. An Alipay payment that ends inside the application is settled
// here and reported by notification (a recharge also opens its result page).
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Records.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/AlipaySDK.h"
#include "kit/services/WXApi.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/Unsettled.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/pay/BankCardPayViewController.h"
#include "wallet/pay/ChoosePayModeViewController.h"
#include "wallet/pay/PaySupport.h"
#include "wallet/pay/PayViewController.h"
#include "wallet/pay/ResultPages.h"

namespace wallet {

using namespace kit::ui;

namespace {

QvoPaySingleton& channelsState() { return QvoPaySingleton::sharedQvoPaySingleton(); }

}  // namespace

void ChoosePayModeViewController::sureButtonClick() {
  const kit::Value& entry = payModeDataArray[static_cast<size_t>(buttonTag)];
  const std::string type = entry["type"].textOr("");
  // A payment of this order (or top-up) handed off may still pay it: no other
  // one begins before the gateway has been asked, whatever the row.
  if ((isPay() || isRecharge()) && !ordersStillPaying().empty()) return askOpenPayments();
  if (isPay()) {
    // Another order's payment would pass what the wallet keeps of payments
    // whose outcome is not known: their orders are asked first, and it waits
    // until one of them settles.
    if (!Unsettled::roomForPayment(orderMergeId_)) return askKeptPayments();
    channelsState().payMode = "PayFail";
    if (type == kBalanceEntry) return confirmBalance();
    if (type == kCardEntry) return confirmCard(entry["data"], pay::centsOrZero(kit::Value(payAmount)));
    if (type == kToolEntry) return confirmTool(entry["data"]["code"].textOr(""));
    return;
  }
  if (isRecharge()) {
    channelsState().payMode = "RechargeFail";
    channelsState().amount = amount;
    // A recharge lists no balance row (offered()).
    if (type == kCardEntry) return confirmCard(entry["data"], pay::centsOrZero(kit::Value(amount)));
    if (type == kToolEntry) return confirmTool(entry["data"]["code"].textOr(""));
  }
}

std::vector<std::string> ChoosePayModeViewController::ordersStillPaying() const {
  std::vector<std::string> mine = namedOrders_;
  if (!orderMergeId_.empty()) mine.push_back(orderMergeId_);
  if (isPay())
    for (auto& mergeId : Settlement::paymentsOutFor(merchantOrderNo_)) mine.push_back(std::move(mergeId));
  return Settlement::stillPaying(mine);
}

const std::string& ChoosePayModeViewController::beingConfirmedText() const {
  return isRecharge() ? Settlement::kRechargeBeingConfirmedText : Settlement::kPaymentBeingConfirmedText;
}

void ChoosePayModeViewController::askOpenPayments() {
  if (askingOpen_) return;
  askingOpen_ = true;
  ProgressOverlay::showOn(view().get(), true);
  auto* raw = this;
  Settlement::beforePaying(ordersStillPaying(), sharedController(),
                           [raw](Settlement::Before before, const GatewayReply& paid) {
                             raw->askingOpen_ = false;
                             ProgressOverlay::hideAllOn(raw->view().get(), true);
                             switch (before) {
                               case Settlement::Before::Paid: return raw->openPaymentPaid(paid);
                               // Still open: nothing else is offered until it is answered or closed.
                               case Settlement::Before::Open:
                                 return CommonTool::showRefusal(raw->beingConfirmedText(), raw->view().get());
                               case Settlement::Before::Free: break;
                             }
                             // Nothing of it can pay any more: the confirmation goes
                             // on, while the member is still here.
                             auto navi = channelsState().naviController.lock();
                             if (navi && navi->topViewController() == raw) raw->sureButtonClick();
                           });
}

void ChoosePayModeViewController::openPaymentPaid(const GatewayReply& reply) {
  // The open payment paid the order: told as paid, and no other one goes.
  if (isPay()) return pay::postResult(QvoPaySDK::kQvoPayResultNotification, pay::asReceived(reply), this);
  auto page = std::make_shared<PayResultViewController>();
  page->payResultMode = "PayWithRecharge";
  page->amount = amount;
  pay::postResult(QvoPaySDK::kQvoRechargeResultNotification, pay::withAmount(reply, amount), this);
  WalletScreens::push(page);
}

void ChoosePayModeViewController::askKeptPayments() {
  if (askingKept_) return;
  // Nothing but asking the orders settles a kept payment: one whose host
  // order closed, or was paid, can no longer be reached from a cashier of
  // its own (its host shows no way to pay it), and would hold every other
  // payment back for ever.
  std::vector<std::string> kept;
  for (const auto& [mergeId, out] : channelsState().paymentsOut)
    if (!out.settled) kept.push_back(mergeId);
  askingKept_ = true;
  ProgressOverlay::showOn(view().get(), true);
  auto left = std::make_shared<size_t>(kept.size());
  auto* raw = this;
  // Each answer settles its payment when it tells the outcome (paid, closed,
  // unpaid with nothing of it that may still pay); none is told to a host:
  // the host order's cashier opened again asks its order anew.
  auto answered = [raw, left] {
    if (*left > 0 && --*left > 0) return;
    raw->askingKept_ = false;
    ProgressOverlay::hideAllOn(raw->view().get(), true);
    if (!Unsettled::roomForPayment(raw->orderMergeId_))
      return CommonTool::showRefusal(Unsettled::kTooManyPaymentsText, raw->view().get());
    // Room now: the confirmation goes on, while the member is still here.
    auto navi = channelsState().naviController.lock();
    if (navi && navi->topViewController() == raw) raw->sureButtonClick();
  };
  if (kept.empty()) return answered();
  for (const auto& mergeId : kept)
    Settlement::queryMergeOf(
        mergeId, sharedController(), [answered](const GatewayReply&) { answered(); }, answered);
}

void ChoosePayModeViewController::confirmBalance() {
  if (pay::centsOrZero(kit::Value(accountBalance)) < pay::centsOrZero(kit::Value(payAmount))) {
    CommonTool::showWeakTips("余额不足", view().get());
    return;
  }
  payPasswordGate(true);
}

void ChoosePayModeViewController::confirmCard(const kit::Value& data, int64_t amountCents) {
  const auto card = kit::records::assign<CardsArrayModel>(data);
  if (card.bankName == kSmallAmountBank && amountCents <= kSmallAmountLimitCents) {
    CommonTool::showWeakTips("招商银行不支持1元及以下的小额支付", view().get());
    return;
  }
  auto next = std::make_shared<BankCardPayViewController>();
  next->comFrom = comFrom;
  next->orderId = channelsState().mergeId;
  next->amount = isPay() ? orderAmountText() : amount;
  next->cardId = card.cardId ? std::to_string(*card.cardId) : std::string();
  WalletScreens::push(next);
}

void ChoosePayModeViewController::confirmTool(const std::string& code) {
  if (code == service::kAlipaySDKPay) {
    // Without the application's Alipay id (a setting) no payment can be
    // handed to Alipay: say so instead of preparing one nobody can make.
    if (kit::services::AlipaySDK::defaultService().registeredAppId.empty())
      return CommonTool::showRefusal(kAlipayNotConfiguredText, view().get());
    // The Alipay return reads the recharge amount from here.
    if (isRecharge()) kit::UserDefaults::standard().setString(QvoPaySDK::kPayAmountKey, amount);
    return aliPayDataRequest();
  }
  if (code == service::kWeixinSDKPay) return startWeChatPay();
  if (code == service::kQuickPay) return payPasswordGate(false);
}

void ChoosePayModeViewController::payPasswordGate(bool balance) {
  std::weak_ptr<ViewController> weak = sharedController();
  QvoPaySDK::defaultService().isSetPayPassword([weak, balance](const kit::Value& reply) {
    auto self = std::dynamic_pointer_cast<ChoosePayModeViewController>(weak.lock());
    if (!self) return;
    if (!gateway::succeeded(reply)) {
      CommonTool::showWeakTips(gateway::responseMsg(reply), self->view().get());
      return;
    }
    if (!gateway::isOne(reply, "setPayPassword")) {
      WalletScreens::open(WalletScreen::SetPassword, {.comFrom = "bindCard", .popToVC = weak});
      return;
    }
    if (balance) {
      auto next = std::make_shared<PayViewController>();
      next->comFrom = Settlement::kPayMode;
      next->orderId = channelsState().mergeId;
      next->payMode = "PayWithBalance";
      next->cardId = "1";
      next->amount = self->orderAmountText();
      WalletScreens::push(next);
      return;
    }
    auto bind = WalletScreens::make(WalletScreen::BindCard, {.comFrom = self->comFrom});
    if (!bind) return;
    channelsState().bindCard = bind;
    channelsState().bindCardComesFromVC = weak;
    self->bindingStarted_ = true;
    WalletScreens::push(bind);
  });
}

void ChoosePayModeViewController::startWeChatPay() {
  auto& wechat = kit::services::WXApi::shared();
  if (!wechat.isWXAppInstalled()) {
    CommonTool::showWeakTips("您未安装微信客户端", view().get());
    return;
  }
  // Without the application's WeChat id (a setting) the WeChat application
  // cannot be asked: say so instead of preparing a payment nobody can make.
  if (wechat.registeredAppId.empty()) {
    CommonTool::showRefusal(kWeChatNotConfiguredText, view().get());
    return;
  }
  weixinPayRequest();
}

void ChoosePayModeViewController::aliPayDataRequest() { prepareChannel(service::kAlipaySDKPay); }

void ChoosePayModeViewController::weixinPayRequest() { prepareChannel(service::kWeixinSDKPay); }

void ChoosePayModeViewController::prepareChannel(const std::string& serviceName) {
  kit::Value body = gateway::body(serviceName);
  body.set("orderId", model.mergeId.textOr(""));
  body.set("payAmount", isPay() ? pay::twoDecimals(model.orderAmount) : amount);
  const bool alipay = serviceName == service::kAlipaySDKPay;
  sendRequest(alipay ? &AlipaySDKPay_DAL::AlipaySDKPay : &WeiXinSDKPay_DAL::WeiXinSDKPay,
              QvoPayBaseRequest::signedRequest(body), [this, alipay](const GatewayReply& reply) {
                if (alipay) {
                  if (gateway::responseCode(reply) != code::kFurtherStep) {
                    CommonTool::showRefusal(gateway::refusalText(reply), view().get());
                    return;
                  }
                  std::weak_ptr<ViewController> weak = sharedController();
                  // In Alipay's hands, in either mode: the member may pay
                  // there, until Alipay itself answers.
                  const std::string mergeId = model.mergeId.textOr("");
                  Settlement::handedToChannel(mergeId, service::kAlipaySDKPay, handedAmount(), comFrom);
                  const auto asked = Settlement::session();
                  kit::services::AlipaySDK::defaultService().payOrder(
                      (*reply)["urlParam"].textOr(""), kAlipayScheme,
                      [weak, mergeId, asked](const kit::Value& result) {
                        // Alipay's own answer of this hand-off, whoever still
                        // listens, in the member's session that made it.
                        if (asked != Settlement::session()) return;
                        Settlement::channelAnswered(mergeId, service::kAlipaySDKPay,
                                                    Settlement::alipayMayHavePaid(result["resultStatus"].textOr("")));
                        if (auto self = std::dynamic_pointer_cast<ChoosePayModeViewController>(weak.lock()))
                          self->alipayCompleted(mergeId, result);
                      });
                  return;
                }
                // A refused WeChat Pay preparation tells the gateway's reason
                // (a silent tap would leave the user waiting).
                if (gateway::responseCode(reply) != code::kFurtherStep) {
                  CommonTool::showRefusal(gateway::refusalText(reply), view().get());
                  return;
                }
                const kit::Value& r = *reply;
                kit::services::PayReq req;
                req.partnerId = r["partnerid"].textOr("");
                req.prepayId = r["prepayid"].textOr("");
                req.nonceStr = r["noncestr"].textOr("");
                req.timeStamp = static_cast<uint32_t>(r["timestamp"].intOr(0));
                req.package = r["pkg"].textOr("");
                req.sign = r["sign"].textOr("");
                // In WeChat's hands, in either mode: the member may pay there
                // until WeChat itself answers, and its report may come late.
                // Kept before it leaves: the application may end while WeChat
                // is open.
                const std::string mergeId = model.mergeId.textOr("");
                Settlement::handedToChannel(mergeId, service::kWeixinSDKPay, handedAmount(), comFrom);
                if (!kit::services::WXApi::shared().sendReq(req)) {
                  // Not taken: WeChat's own answer that nothing was paid.
                  Settlement::channelAnswered(mergeId, service::kWeixinSDKPay, false);
                  return CommonTool::showRefusal(kWeChatNotOpenedText, view().get());
                }
              },
              tellingFailure());
}

void ChoosePayModeViewController::alipayCompleted(const std::string& mergeId, const kit::Value& result) {
  const std::string status = result["resultStatus"].textOr("");
  // Whatever Alipay says, the gateway tells whether the order handed to it is
  // paid: also when the user left Alipay without paying ("6001"), so that the
  // cashier says so instead of falling silent. Paid, still in progress or of
  // a result Alipay does not know, its report may be on its way: the gateway
  // is given the time, and an unpaid order is not yet a failure.
  const bool paid = Settlement::alipayMayHavePaid(status);
  if (paid) ProgressOverlay::showOn(view().get(), true);
  auto self = sharedController();
  auto* raw = this;
  Settlement::queryMergeOf(
      mergeId, self,
      [raw, paid, mergeId](const GatewayReply& reply) {
        if (paid) ProgressOverlay::hideAllOn(raw->view().get(), true);
        raw->alipaySettled(mergeId, reply, paid);
      },
      [raw, paid, mergeId] {
        if (paid) ProgressOverlay::hideAllOn(raw->view().get(), true);
        raw->alipaySettled(mergeId, Settlement::unknownResult(), paid);
      },
      paid ? std::chrono::milliseconds(Settlement::kPaidDelay) : std::chrono::milliseconds(0));
}

void ChoosePayModeViewController::alipaySettled(const std::string& mergeId, const GatewayReply& reply,
                                                bool alipaySaidPaid) {
  if (!isPay() && !isRecharge()) return;
  // Alipay's word, or something else of the order handed to it that may
  // still pay it (an earlier hand-off, a paying request).
  const auto outcome = Settlement::ofOrderState(reply, alipaySaidPaid || Settlement::mayStillPay(mergeId));
  const kit::Value reported = Settlement::reported(reply, outcome);
  const kit::Value info = isRecharge() ? pay::withAmount(reported, amount) : reported;
  const std::string& name = isRecharge() ? QvoPaySDK::kQvoRechargeResultNotification
                                         : QvoPaySDK::kQvoPayResultNotification;
  if (outcome == Settlement::Outcome::NotYetKnown) {
    // The order's state is not learnt (no answer, an error, or Alipay said
    // paid and the gateway has not heard yet): no failure.
    pay::postResult(name, info, this);
    return CommonTool::showRefusal(isPay() ? Settlement::kNotYetKnownText : Settlement::kRechargeNotYetKnownText,
                                   view().get());
  }
  if (isPay()) {
    pay::postResult(name, info, this);
    // Not paid (the user left Alipay) or closed: said, and the cashier stays
    // usable for another channel.
    if (outcome == Settlement::Outcome::Failed) CommonTool::showRefusal("支付失败", view().get());
    return;
  }
  if (outcome == Settlement::Outcome::Done) {
    auto page = std::make_shared<PayResultViewController>();
    page->payResultMode = "PayWithRecharge";
    page->amount = amount;
    pay::postResult(name, info, this);
    WalletScreens::push(page);
    return;
  }
  pay::postResult(name, info, this);
  // Left Alipay without paying: said, and the cashier stays for another channel.
  if (gateway::responseCode(reply) == code::kNotPaid) return CommonTool::showRefusal("充值失败", view().get());
  CommonTool::showWeakTips("充值失败", view().get());
  goToFailResultViewControllerWithCode(gateway::responseCode(reply), gateway::responseMsg(reply), "RechargeFail");
}

void ChoosePayModeViewController::goToFailResultViewControllerWithCode(const std::string& code,
                                                                       const std::string& msg,
                                                                       const std::string& com) {
  auto page = std::make_shared<FailResultViewController>();
  page->failCode = code;
  page->failMsg = msg;
  page->comFrom = com;
  WalletScreens::push(page);
}

}  // namespace wallet
