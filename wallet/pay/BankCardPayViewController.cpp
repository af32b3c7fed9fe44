/*
 * Takes a saved-card payment or recharge from the pay password to a told result, over two screens.
 * The first has the password checked, requests the card payment, and copies the order, card,
 * amount, password and payment id into the second before pushing it. The second sends the SMS code
 * and leaves an answer with an open outcome to Settlement. Steps are chained through request
 * callbacks, so members such as model, paymentId and confirming_ carry the state between them.
 * comFrom decides whether a result is told as a payment or as a recharge.
 */
#include "wallet/pay/BankCardPayViewController.h"

#include <cstdio>

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Records.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"
#include "wallet/pay/PaySupport.h"
#include "wallet/pay/ResultPages.h"

namespace wallet {

using namespace kit::ui;

namespace {

constexpr long kCardPasswordTag = 10;
constexpr size_t kCardPasswordDigits = 6;

// The null test must stay first, since the other two dereference the reply. An empty object counts
// as no answer, so callers treat it like a transport failure.
bool hasFields(const GatewayReply& reply) { return reply && reply->isObject() && reply->size() > 0; }

// The quickPay body both screens send.
std::optional<kit::Value> quickPayBody(const std::string& orderId, const std::string& cardId,
                                       const std::string& password, const std::string& amount) {
  // Enciphering comes before the body is built: on failure the caller gets nullopt and no body
  // exists that could go out without the password or with its plain digits.
  const auto enciphered = gateway::encipher(password);
  if (!enciphered) return std::nullopt;
  kit::Value body = gateway::body(service::kQuickPay);
  body.set("orderId", orderId);
  body.set("cardId", cardId);
  body.set("payPassword", *enciphered);
  body.set("payAmount", amount);
  return body;
}

}  // namespace

// ---- The pay password

BankCardPayViewController::~BankCardPayViewController() { wipe(passwordText); }

void BankCardPayViewController::viewDidLoad() {
  titleStr = "银行卡支付";
  leftButtonStatus = 2;
  passwordText.clear();
  BaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  setUI();
}

// Each view is placed from the frame of the one above, so the amount line has to exist before the
// password box. With a width of 375 and k() at 1, the box starts at x 25 and is 325 wide, leaving
// 25 on either side.
void BankCardPayViewController::setUI() {
  const double W = screenWidth();
  auto line = pay::amountLine(Rect(0, kNaviHeight + k() * 20, W, 18), "您将支付",
                              "￥" + pay::twoDecimals(kit::Value(amount)), "，请输入支付密码");
  view()->addSubview(line);
  passwordTextView = pay::passwordBox(Rect(k() * 25, line->frame().maxY() + 15, W - k() * 50, k() * 50),
                                      kCardPasswordTag, this);
  view()->addSubview(passwordTextView);
  passwordTextView->textField()->becomeFirstResponder();
}

// Called by the password box as its delegate. Every text with the right tag is stored, but only
// one of exactly six characters starts the check: "12345" is just kept, "123456" goes to the
// gateway.
void BankCardPayViewController::sendPassWord(const std::string& password, long tag) {
  if (tag != kCardPasswordTag) return;
  passwordText = password;
  if (passwordText.size() != kCardPasswordDigits) return;
  certificatePayPassword([this](const kit::Value& reply) { passwordChecked(reply); });
}

// The continuation runs for any reply that has fields, refusals included, so it must test for
// success itself. It does not run when enciphering fails, the reply is empty or the request fails.
void BankCardPayViewController::certificatePayPassword(std::function<void(const kit::Value&)> continuation) {
  const auto enciphered = gateway::encipherOrTell(passwordText, view().get());
  if (!enciphered) return;
  kit::Value body = gateway::memberBody(service::kCheckPayPassword);
  body.set("payPassword", *enciphered);
  sendRequest(
      body,
      [this, continuation](const GatewayReply& reply) {
        if (hasFields(reply)) return continuation(*reply);
        CommonTool::showRefusal(gateway::kTransportFailedText, view().get());
      },
      tellingFailure());
}

void BankCardPayViewController::passwordChecked(const kit::Value& reply) {
  // The password is kept on success because quickPayRequest enciphers it again and smsSent copies
  // it to the next screen. Only a refusal reaches the wipe at the end.
  if (gateway::succeeded(reply)) return quickPayRequest([this](const kit::Value& r) { smsSent(r); });
  // The gateway's words, as every refusal is shown: they say how many tries
  // are left before the lock, or that it is locked (another try cannot help).
  if (gateway::payPasswordLocked(reply)) CommonTool::showRefusal(gateway::payPasswordLockedText(reply), view().get());
  else CommonTool::showRefusal(gateway::responseMsg(reply).empty() ? kWrongPasswordText : gateway::responseMsg(reply),
                               view().get());
  passwordTextView->editAgain();
  wipe(passwordText);
}

void BankCardPayViewController::quickPayRequest(std::function<void(const kit::Value&)> continuation) {
  const auto body = quickPayBody(orderId, cardId, passwordText, amount);
  if (!body) return CommonTool::showWeakTips(gateway::kCannotEncipherText, view().get());
  sendRequest(&QuickPay_DAL::QuickPay, QvoPayBaseRequest::signedRequest(*body),
              [this, continuation](const GatewayReply& reply) {
                // The model is filled before the continuation runs, because smsSent copies it into
                // the next screen, which reads the phone number from it.
                model = kit::records::assign<QuickPayModel>(pay::asReceived(reply));
                if (hasFields(reply)) return continuation(*reply);
                CommonTool::showRefusal(gateway::kTransportFailedText, view().get());
              },
              tellingFailure());
}

void BankCardPayViewController::smsSent(const kit::Value& reply) {
  // Only kFurtherStep leads on to the code screen. Any other response code is shown with the
  // gateway's message, and the member stays here.
  if (gateway::responseCode(reply) != code::kFurtherStep) {
    CommonTool::showRefusal(gateway::responseMsg(reply), view().get());
    return;
  }
  const std::string payment = reply["paymentId"].textOr("");
  if (CommonTool::isEmptyOrNull(payment)) {
    CommonTool::showWeakTips("渠道交互号为空,无法进入下一步", view().get());
    return;
  }
  // All fields are set before the push, since the new screen's setUI reads model.mobile when its
  // view loads. The password is a separate copy, so wiping one screen's string leaves the other's
  // intact.
  auto next = std::make_shared<BankCardCodePayViewController>();
  next->comFrom = comFrom;
  next->model = model;
  next->amount = amount;
  next->orderId = orderId;
  next->cardId = cardId;
  next->password = passwordText;
  next->paymentId = reply["paymentId"];
  WalletScreens::push(next);
}

// ---- The SMS code

BankCardCodePayViewController::~BankCardCodePayViewController() { wipe(password); }

void BankCardCodePayViewController::viewDidLoad() {
  titleStr = "银行卡支付";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  // The observer hears text changes without naming a field, so textFieldTextDidChange has to sort
  // out the sender.
  textObserver_ = kit::NotificationCenter::defaultCenter().observe(
      TextField::kTextDidChangeNotification, [this](const kit::Notification& n) { textFieldTextDidChange(n); });
  setUI();
}

void BankCardCodePayViewController::setUI() {
  const double W = screenWidth();
  // hideNumber may give no value; the label then ends after its fixed words instead of showing a
  // number.
  const auto masked = ExchangeHandle::hideNumber(model.mobile);
  auto phone = views::label(Rect(0, kNaviHeight + k() * 20, W, 18), "验证码已发送到" + masked.value_or(""), 15);
  phone->textAlignment = TextAlignment::Center;
  view()->addSubview(phone);

  auto box = make<View>(Rect(k() * 25, phone->frame().maxY() + k() * 20, k() * 188, k() * 44));
  box->cornerRadius = k() * 23;
  box->borderWidth = 1;
  box->borderColor = CommonTool::styleColor();
  view()->addSubview(box);
  auto icon = views::picture(Rect(k() * 20, k() * 14, k() * 15, k() * 16), "icon_验证码@2x");
  box->addSubview(icon);
  box->addSubview(views::line(Rect(icon->frame().maxX() + k() * 15, k() * 17, 1, k() * 10), "0xc3c3c3"));
  codeTextField = views::field(Rect(icon->frame().maxX() + k() * 30, 0, box->frame().width() - k() * 50, k() * 44),
                               "验证码", kCodeFieldTag, KeyboardType::NumberPad);
  box->addSubview(codeTextField);
  codeTextField->becomeFirstResponder();

  // The countdown label and the new-code button share this rectangle, so just one of them should
  // be visible at a time. With a width of 375 and k() at 1, the code box spans 25 to 213 and this
  // one 223 to 350, which leaves 25 at the right edge.
  const Rect side(box->frame().maxX() + 10, box->frame().y(), k() * 127, k() * 44);
  timelLabel = views::label(side, "", 14, "0xc3c3c3");
  timelLabel->textAlignment = TextAlignment::Center;
  timelLabel->backgroundColor = CommonTool::styleColor();
  timelLabel->cornerRadius = k() * 23;
  timelLabel->clipsToBounds = true;
  view()->addSubview(timelLabel);
  getCodeButton = views::mainButton(side, "获取验证码", k() * 23, 14);
  views::setMainButtonEnabled(*getCodeButton, true);
  getCodeButton->hidden = true;
  getCodeButton->addTarget(this, &BankCardCodePayViewController::getCodeButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(getCodeButton);

  sureButton = views::mainButton(Rect(k() * 25, box->frame().maxY() + k() * 15, W - k() * 50, k() * 44), "确认支付",
                                 k() * 23);
  sureButton->addTarget(this, &BankCardCodePayViewController::sureButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(sureButton);
  // Comes last because it touches both the label and the button made above. The countdown starts
  // on loading, as the quickPay request that led here has already asked for an SMS code.
  startCountdown();
}

void BankCardCodePayViewController::touchesBegan(const Touch&) { view()->endEditing(true); }

void BankCardCodePayViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  view()->endEditing(true);
}

void BankCardCodePayViewController::textFieldTextDidChange(const kit::Notification& notification) {
  if (notification.sender != codeTextField.get()) return;
  views::setMainButtonEnabled(*sureButton, !codeTextField->text().empty());
}

// ---- Countdown

void BankCardCodePayViewController::startCountdown() {
  // Raising the generation makes a tick still pending from an earlier countdown return at once.
  // Without that, two chains would lower secondsLeft together and the wait would run too fast.
  secondsLeft = kCountdownSeconds;
  timelLabel->hidden = false;
  getCodeButton->hidden = true;
  tick(++countdownGeneration_);
}

// Shows the remaining seconds, lowers them and schedules itself again. From 59 the label reads 59,
// 58 and so on down to 01; the tick after that finds 0 and swaps the label for the button, about
// 59 seconds after the start.
void BankCardCodePayViewController::tick(int generation) {
  if (generation != countdownGeneration_) return;
  if (secondsLeft <= 0) {
    timelLabel->setText("");
    timelLabel->hidden = true;
    getCodeButton->hidden = false;
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d秒", secondsLeft);
  timelLabel->setText(text);
  --secondsLeft;
  // The delayed block holds the screen weakly, so a running countdown does not keep it alive; once
  // the screen is gone the lock fails and the chain ends.
  std::weak_ptr<ViewController> weak = sharedController();
  kit::mainQueue().asyncAfter(std::chrono::seconds(1), [weak, generation] {
    if (auto self = std::dynamic_pointer_cast<BankCardCodePayViewController>(weak.lock())) self->tick(generation);
  });
}

// ---- Requests

void BankCardCodePayViewController::getCodeButtonClick() {
  // Sends the same quickPay request as the first screen, with the password enciphered afresh.
  const auto body = quickPayBody(orderId, cardId, password, amount);
  if (!body) return CommonTool::showWeakTips(gateway::kCannotEncipherText, view().get());
  sendRequest(&QuickPay_DAL::QuickPay, QvoPayBaseRequest::signedRequest(*body), [this](const GatewayReply& reply) {
    model = kit::records::assign<QuickPayModel>(pay::asReceived(reply));
    if (gateway::responseCode(reply) == code::kFurtherStep) {
      // The new id replaces the old one, so confirmCode sends the next typed code with the latest
      // payment id. On a refusal the countdown is not restarted and the button stays available for
      // another try.
      paymentId = (*reply)["paymentId"];
      startCountdown();
      return;
    }
    CommonTool::showWeakTips(gateway::refusalText(reply), view().get());
  }, tellingFailure());
}

void BankCardCodePayViewController::sureButtonClick() {
  // The flag goes up before any request, so a second tap during the wait does nothing. It comes
  // down again where the member may retry: order still open, screen covered, code refused, or
  // settlement ending in anything but Done. After a success it stays up.
  if (confirming_) return;
  confirming_ = true;
  // A payment of this order may still be out (a confirmation whose answer
  // never told how it went): the gateway is asked before another goes.
  if (const auto open = Settlement::stillPaying({orderId}); !open.empty()) {
    ProgressOverlay::showOn(view().get(), true);
    auto* raw = this;
    // The callback holds only a bare pointer and relies on the shared controller passed beside it
    // to keep the screen alive until it is called.
    return Settlement::beforePaying(open, sharedController(), [raw](Settlement::Before before, const GatewayReply& paid) {
      ProgressOverlay::hideAllOn(raw->view().get(), true);
      switch (before) {
        // The earlier confirmation did pay, so its result is told now and the typed code is not
        // sent.
        case Settlement::Before::Paid:
          if (raw->comFrom == Settlement::kRechargeMode) return raw->rechargeCredited(paid);
          return pay::postResult(QvoPaySDK::kQvoPayResultNotification, pay::asReceived(paid), raw);
        case Settlement::Before::Open:
          raw->confirming_ = false;
          return CommonTool::showRefusal(raw->comFrom == Settlement::kRechargeMode
                                             ? Settlement::kRechargeBeingConfirmedText
                                             : Settlement::kPaymentBeingConfirmedText,
                                         raw->view().get());
        case Settlement::Before::Free: break;
      }
      // Nothing of it can pay any more: the code goes, while the member is
      // still here.
      auto navi = QvoPaySingleton::sharedQvoPaySingleton().naviController.lock();
      // The query takes time, and the member may have left or opened another screen meanwhile. The
      // code is sent only if this screen is still on top; otherwise the flag is lowered so that a
      // later tap can start over.
      if (!navi || navi->topViewController() != raw) {
        raw->confirming_ = false;
        return;
      }
      raw->confirmCode();
    });
  }
  confirmCode();
}

void BankCardCodePayViewController::confirmCode() {
  kit::Value body = gateway::body(service::kCheckQuicklyCode);
  body.set("paymentId", paymentId.textOr(""));
  body.set("verifyCode", codeTextField->text());
  // From here the card may be charged, whatever becomes of the answer, until
  // the answer itself refuses it: in either mode.
  Settlement::payingRequestSent(orderId, amount, comFrom);
  // The session is taken at sending time and passed along both callbacks, so settle works with the
  // session that asked, not with whichever is current when the answer arrives.
  const auto asked = Settlement::session();
  sendRequest(
      &CheckQuicklyCode_DAL::CheckQuicklyCode, QvoPayBaseRequest::signedRequest(body),
      [this, asked](const GatewayReply& reply) { codeChecked(reply, asked); },
      // No answer (a time-out, a lost connection): the card may be charged,
      // now or when the gateway does the work late.
      [this, asked] { settle(asked); });
}

void BankCardCodePayViewController::codeChecked(const GatewayReply& reply, Settlement::Session asked) {
  // A code used already ("pay07") or an order paid already ("pay03") may be
  // this very confirmation's, whose first answer was lost: the order's state tells.
  const auto outcome = Settlement::ofPayment(reply);
  // Settlement is told the outcome before the switch, so its record is up to date on every branch,
  // including those that return early.
  Settlement::payingRequestAnswered(orderId, outcome);
  switch (outcome) {
    case Settlement::Outcome::Done:
      // An accepted code in pay mode is not yet the told result: settle asks for the order's state
      // and posts what that gives. A recharge is reported straight from this reply.
      if (comFrom == Settlement::kPayMode) return settle(asked);
      if (comFrom != Settlement::kRechargeMode) return;
      // A credited recharge: no settlement query; the page, the notice, the push.
      Settlement::paymentMade(orderId);
      return rechargeCredited(reply);
    // Whether the card was charged is not known: the order's state tells.
    case Settlement::Outcome::NotYetKnown: return settle(asked);
    case Settlement::Outcome::Failed: break;
  }
  // Only a Failed outcome gets this far, so the card was refused and another attempt may be
  // allowed.
  confirming_ = false;
  // A mistyped code posts no result notification, so whoever listens for the result does not take
  // the payment as ended while the member can still correct it.
  if (gateway::responseMsg(reply) == kWrongCodeMsg) {
    // Only reported: the user types the code again.
    CommonTool::showWeakTips("验证码错误", view().get());
    codeTextField->setText("");
    return;
  }
  // The converted text is only for the screen; the notifications below carry the gateway's reply
  // itself, with the amount added for a recharge.
  const std::string tip = ExchangeHandle::exchangeStrWithStr(gateway::responseMsg(reply));
  if (comFrom == Settlement::kPayMode)
    pay::postResult(QvoPaySDK::kQvoPayResultNotification, pay::asReceived(reply), this);
  if (comFrom == Settlement::kRechargeMode)
    pay::postResult(QvoPaySDK::kQvoRechargeResultNotification, pay::withAmount(reply, amount), this);
  CommonTool::showRefusal(tip, view().get());
}

// Reached from three places: an earlier confirmation found paid, a code accepted at once, and a
// settlement ending in Done. None of them lowers confirming_, so returning from the success page
// and tapping again sends nothing.
void BankCardCodePayViewController::rechargeCredited(const GatewayReply& reply) {
  auto page = std::make_shared<PayResultViewController>();
  page->payResultMode = "PayWithRecharge";
  page->amount = amount;
  pay::postResult(QvoPaySDK::kQvoRechargeResultNotification, pay::withAmount(reply, amount), this);
  WalletScreens::push(page);
}

void BankCardCodePayViewController::settle(Settlement::Session asked) {
  ProgressOverlay::showOn(view().get(), true);
  auto* raw = this;
  const bool recharge = comFrom == Settlement::kRechargeMode;
  // flowStands governs only the posting and the success page. Hiding the overlay, lowering the
  // flag and showing the message happen either way, so the screen does not stay blocked. For
  // example, a timed-out payment that is still unknown posts its reported result, frees the button
  // and shows kNotYetKnownText.
  auto told = [raw, recharge](const GatewayReply& result, Settlement::Outcome outcome, bool flowStands) {
    ProgressOverlay::hideAllOn(raw->view().get(), true);
    // A flow that has moved on to another order is not told this one's, and
    // the payment stays kept until its own cashier tells it.
    if (flowStands) {
      if (recharge && outcome == Settlement::Outcome::Done) return raw->rechargeCredited(result);
      if (recharge)
        pay::postResult(QvoPaySDK::kQvoRechargeResultNotification,
                        pay::withAmount(Settlement::reported(result, outcome), raw->amount), raw);
      else
        pay::postResult(QvoPaySDK::kQvoPayResultNotification, Settlement::reported(result, outcome), raw);
    }
    // Done leaves confirming_ set, so the paid order cannot be confirmed again from this screen.
    if (outcome == Settlement::Outcome::Done) return;
    raw->confirming_ = false;
    // Closed: nothing can pay it.
    if (outcome == Settlement::Outcome::Failed)
      return CommonTool::showRefusal(recharge ? "充值失败" : "支付失败", raw->view().get());
    // The card may be charged, now or later: an unconfirmed settlement is no
    // failure; the user is pointed to where it will show.
    CommonTool::showRefusal(recharge ? Settlement::kRechargeNotYetKnownText : Settlement::kNotYetKnownText,
                            raw->view().get());
  };
  Settlement::afterPayingRequest(orderId, sharedController(), told, asked);
}

}  // namespace wallet
