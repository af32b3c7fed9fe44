#include "wallet/pay/PayViewController.h"

#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/WalletViews.h"
#include "wallet/pay/PaySupport.h"

namespace wallet {

using namespace kit::ui;

namespace {
constexpr long kPayPasswordTag = 10;
constexpr size_t kPayPasswordDigits = 6;
}  // namespace

PayViewController::~PayViewController() { wipe(passwordText); }

void PayViewController::viewDidLoad() {
  QvoPaySingleton::sharedQvoPaySingleton().amount = amount;
  if (payMode == "PayWithBalance") titleStr = "余额支付";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  initPayView();
}

void PayViewController::initPayView() {
  const double W = screenWidth();
  auto line = pay::amountLine(Rect(0, kNaviHeight + k() * 20, W, 18), "您将支付", "￥" + pay::twoDecimals(kit::Value(amount)),
                              "，请输入支付密码");
  view()->addSubview(line);
  passwordTextView = pay::passwordBox(Rect(k() * 25, line->frame().maxY() + 15, W - k() * 50, k() * 50),
                                      kPayPasswordTag, this);
  view()->addSubview(passwordTextView);
  passwordTextView->textField()->becomeFirstResponder();
  sureButton = views::mainButton(
      Rect(k() * 25, passwordTextView->frame().maxY() + 15, W - k() * 50, k() * 45), "确认支付", k() * 23);
  sureButton->addTarget(this, &PayViewController::sureButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(sureButton);
}

void PayViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  passwordTextView->endEditing(true);
}

void PayViewController::touchesBegan(const Touch&) { passwordTextView->endEditing(true); }

void PayViewController::sendPassWord(const std::string& password, long tag) {
  if (tag == kPayPasswordTag) passwordText = password;
  views::setMainButtonEnabled(*sureButton, passwordText.size() == kPayPasswordDigits);
}

void PayViewController::sureButtonClick() {
  if (payMode == "PayWithBalance") balancePayRequest();
}

void PayViewController::balancePayRequest() {
  if (paying_) return;
  const auto enciphered = gateway::encipherOrTell(passwordText, view().get());
  if (!enciphered) return;
  paying_ = true;
  // A payment of this order may still be out (one whose answer never told
  // how it went): the gateway is asked before another goes.
  if (const auto open = Settlement::stillPaying({orderId}); !open.empty()) {
    ProgressOverlay::showOn(view().get(), true);
    auto* raw = this;
    return Settlement::beforePaying(open, sharedController(), [raw](Settlement::Before before, const GatewayReply& paid) {
      ProgressOverlay::hideAllOn(raw->view().get(), true);
      switch (before) {
        case Settlement::Before::Paid:
          return pay::postResult(QvoPaySDK::kQvoPayResultNotification, pay::withAmount(paid, raw->amount), raw);
        case Settlement::Before::Open:
          raw->paying_ = false;
          return CommonTool::showRefusal(Settlement::kPaymentBeingConfirmedText, raw->view().get());
        case Settlement::Before::Free: break;
      }
      // Nothing of it can pay any more: this payment goes, while the member
      // is still here.
      auto navi = QvoPaySingleton::sharedQvoPaySingleton().naviController.lock();
      raw->paying_ = false;
      if (navi && navi->topViewController() == raw) raw->balancePayRequest();
    });
  }
  kit::Value body = gateway::body(service::kBalancePay);
  body.set("orderId", orderId);
  body.set("payerId", QvoPaySingleton::sharedQvoPaySingleton().memberId);
  body.set("payPassword", *enciphered);
  body.set("payAmount", amount);
  // From here the balance may be charged, whatever becomes of the answer,
  // until the answer itself refuses it.
  Settlement::payingRequestSent(orderId, amount, Settlement::kPayMode);
  const auto asked = Settlement::session();
  sendRequest(
      &BalancePay_DAL::BalancePay, QvoPayBaseRequest::signedRequest(body),
      [this, asked](const GatewayReply& reply) {
        const auto outcome = Settlement::ofPayment(reply);
        Settlement::payingRequestAnswered(orderId, outcome);
        // Accepted, or whether the balance was charged is not known (also
        // when the order reads paid already: this payment's first answer may
        // have been lost): the order's state tells.
        if (outcome != Settlement::Outcome::Failed) return settle(asked);
        paying_ = false;
        if (comFrom != Settlement::kPayMode) return;
        pay::postResult(QvoPaySDK::kQvoPayResultNotification, pay::withAmount(reply, amount), this);
        // Refused, whatever the reason: the host hears the refusal, the user is
        // told why ("支付密码错误", "余额不足") and may try again. The keyboard
        // comes back to the boxes (it left them at the sixth digit), so that a
        // correction typed lands in them; the digits refused are not offered again.
        passwordTextView->textField()->becomeFirstResponder();
        passwordTextView->editAgain();
        wipe(passwordText);
        views::setMainButtonEnabled(*sureButton, false);
        if (gateway::payPasswordLocked(reply))
          return CommonTool::showRefusal(gateway::payPasswordLockedText(reply), view().get());
        const std::string why = gateway::responseMsg(reply);
        CommonTool::showRefusal(why.empty() ? "支付失败" : "支付失败：" + why, view().get());
      },
      // No answer (a time-out, a lost connection): not known either; the
      // gateway may still do the work.
      [this, asked] { settle(asked); });
}

void PayViewController::settle(Settlement::Session asked) {
  ProgressOverlay::showOn(view().get(), true);
  auto* raw = this;
  const std::string paid = amount;
  auto told = [raw, paid](const GatewayReply& result, Settlement::Outcome outcome, bool flowStands) {
    ProgressOverlay::hideAllOn(raw->view().get(), true);
    // A flow that has moved on to another order is not told this one's, and
    // the payment stays kept until its own cashier tells it.
    if (flowStands)
      pay::postResult(QvoPaySDK::kQvoPayResultNotification,
                      pay::withAmount(Settlement::reported(result, outcome), paid), raw);
    if (outcome == Settlement::Outcome::Done) return;
    raw->paying_ = false;
    // The order is closed: nothing can pay it.
    if (outcome == Settlement::Outcome::Failed) return CommonTool::showRefusal("支付失败", raw->view().get());
    // The money may have moved, or may still move: never called failed. The
    // user is pointed to the order list; a tap again asks the order first and
    // pays only once nothing of this payment can pay any more.
    CommonTool::showRefusal(Settlement::kNotYetKnownText, raw->view().get());
  };
  Settlement::afterPayingRequest(orderId, sharedController(), told, asked);
}

}  // namespace wallet
