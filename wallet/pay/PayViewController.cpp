#include "wallet/pay/PayViewController.h"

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
constexpr long kPasswordTag = 10;
constexpr size_t kDigits = 6;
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
                                      kPasswordTag, this);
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
  if (tag == kPasswordTag) passwordText = password;
  views::setMainButtonEnabled(*sureButton, passwordText.size() == kDigits);
}

void PayViewController::sureButtonClick() {
  if (payMode == "PayWithBalance") balancePayRequest();
}

void PayViewController::balancePayRequest() {
  if (paying_) return;
  const auto enciphered = gateway::encipherOrTell(passwordText, view().get());
  if (!enciphered) return;
  paying_ = true;
  kit::Value body = gateway::body(service::kBalancePay);
  body.set("orderId", orderId);
  body.set("payerId", QvoPaySingleton::sharedQvoPaySingleton().memberId);
  body.set("payPassword", *enciphered);
  body.set("payAmount", amount);
  // From here the balance may be charged, whatever becomes of the answer.
  Settlement::paymentHandedOff(orderId);
  sendRequest(
      &BalancePay_DAL::BalancePay, QvoPayBaseRequest::signedRequest(body),
      [this](const GatewayReply& reply) {
    if (gateway::succeeded(reply)) return settle();
    paying_ = false;
    if (comFrom != "Pay") return;
    // An order paid before (a payment whose confirmation was not learnt) is
    // no failure of this one.
    if (gateway::responseCode(reply) == code::kAlreadyPaid) {
      pay::postResult(QvoPaySDK::kQvoPayResultNotification, pay::withAmount(reply, amount), this);
      return CommonTool::showRefusal(gateway::responseMsg(reply), view().get());
    }
    // Refused, whatever the reason: the host hears the refusal, the user is
    // told why ("支付密码错误", "余额不足") and may try again.
    pay::postResult(QvoPaySDK::kQvoPayResultNotification, pay::withAmount(reply, amount), this);
    // The keyboard comes back to the boxes (it left them at the sixth digit),
    // so that a correction typed lands in them.
    passwordTextView->textField()->becomeFirstResponder();
    // No readable answer: whether the money moved is not known, so it is not
    // called failed; the same digits may go again (a second try is refused
    // by the gateway if the first paid).
    if (!reply) return CommonTool::showRefusal(gateway::kTransportFailedText, view().get());
    // A refusal empties the boxes: the digits it refused are not offered again.
    passwordTextView->editAgain();
    wipe(passwordText);
    views::setMainButtonEnabled(*sureButton, false);
    if (gateway::payPasswordLocked(reply))
      return CommonTool::showRefusal(gateway::payPasswordLockedText(reply), view().get());
    const std::string why = gateway::responseMsg(reply);
    CommonTool::showRefusal(why.empty() ? "支付失败" : "支付失败：" + why, view().get());
      },
      tellingFailure([this] { paying_ = false; }));
}

void PayViewController::settle() {
  ProgressOverlay::showOn(view().get(), true);
  auto* raw = this;
  const std::string paid = amount;
  auto done = [raw, paid](const kit::Value& result) {
    ProgressOverlay::hideAllOn(raw->view().get(), true);
    pay::postResult(QvoPaySDK::kQvoPayResultNotification, pay::withAmount(result, paid), raw);
    if (gateway::succeeded(result)) return;
    // The gateway took the money: a settlement that did not say "paid" is no
    // failure. The user is pointed to the order list, and may ask again.
    raw->paying_ = false;
    CommonTool::showRefusal(Settlement::kNotYetKnownText, raw->view().get());
  };
  Settlement::queryMerge(
      sharedController(), Settlement::kPaidDelay,
      [done](const GatewayReply& reply) { done(pay::asReceived(reply)); },
      [done] { done(Settlement::unknownResult()); });
}

}  // namespace wallet
