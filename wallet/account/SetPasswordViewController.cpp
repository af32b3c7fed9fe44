/*
 * Takes a new pay password twice and registers it with the gateway. Both screens build their entry
 * with makePasswordEntry and receive the digits through sendPassWord; a complete first entry is
 * copied to the second screen, which enables its button only while both entries are equal. After
 * the gateway accepts, goOn wipes the digits and leaves by the origin word. The digits are held in
 * plain strings until then, so the destructors wipe them too.
 */
#include "wallet/account/SetPasswordViewController.h"

#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"

namespace wallet {

using namespace kit::ui;

namespace {
// Sets both the number of boxes and the length test, so an entry counts as complete exactly when
// the boxes are full.
constexpr size_t kNewPasswordDigits = 6;
constexpr long kBoxTag = 1;
}  // namespace

PasswordEntry makePasswordEntry(View& parent, const std::string& title, double labelWidth, long tag,
                                PasswordTextViewDelegate* delegate) {
  const double W = Screen::main().width(), k = W / 375;
  PasswordEntry e;
  // A labelWidth of 0 means a label across the whole screen; a positive one is centred. With W =
  // 375, a width of 155 puts the label at 110.
  const double labelX = labelWidth > 0 ? (W - labelWidth) / 2 : 0;
  const double labelH = labelWidth > 0 ? 18 : k * 40;
  e.label = views::label(Rect(labelX, 64 + k * 20, labelWidth > 0 ? labelWidth : W, labelH), title, 15);
  e.label->textAlignment = TextAlignment::Center;
  parent.addSubview(e.label);
  e.box = std::make_shared<PasswordTextView>(Rect(k * 25, e.label->frame().maxY() + k * 20, W - k * 50, k * 50));
  e.box->setElementCount(kNewPasswordDigits);
  e.box->setElementColor(Color::blackColor());
  e.box->setElementMargin(0);
  e.box->borderColor = CommonTool::colorWithHexString("0x4f4f4f");
  e.box->borderWidth = 1;
  e.box->cornerRadius = 5;
  e.box->tag = static_cast<int>(tag);
  e.box->delegate = delegate;
  parent.addSubview(e.box);
  e.box->textField()->becomeFirstResponder();
  return e;
}

// The zeros are written over the digits first, since clear alone would just reset the length.
// Other copies of the text are not reached and need their own call.
void wipe(std::string& secret) {
  secret.assign(secret.size(), '\0');
  secret.clear();
}

// ---- First entry

SetPasswordViewController::~SetPasswordViewController() { wipe(passwordText); }

void SetPasswordViewController::viewDidLoad() {
  titleStr = "设置支付密码";
  leftButtonStatus = 1;
  BaseViewController::viewDidLoad();
  view()->backgroundColor = CommonTool::colorWithHexString("f5f5f5");
  passwordTextView = makePasswordEntry(*view(), "设置6位数字支付密码", 0, kBoxTag, this).box;
}

// Also runs when the second screen covers this one, so coming back means typing the password anew.
// The second screen is unaffected, as it holds its own copy.
void SetPasswordViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  passwordTextView->clearText();
  wipe(passwordText);
}

void SetPasswordViewController::sendPassWord(const std::string& password, long tag) {
  if (tag != kBoxTag) return;
  passwordText = password;
  // Shorter entries are stored but go no further: 12345 waits, 123456 opens the second screen.
  if (passwordText.size() != kNewPasswordDigits) return;
  auto next = std::make_shared<AffirmPasswordViewController>();
  next->passwordText = passwordText;
  next->comFrom = comFrom;
  next->popToVC = popToVC;
  WalletScreens::push(next);
}

// ---- Second entry

AffirmPasswordViewController::~AffirmPasswordViewController() {
  wipe(passwordText);
  wipe(passwordAgainText);
}

void AffirmPasswordViewController::viewDidLoad() {
  titleStr = "确认支付密码";
  leftButtonStatus = 1;
  BaseViewController::viewDidLoad();
  view()->backgroundColor = CommonTool::colorWithHexString("f5f5f5");
  passwordAgainTextView = makePasswordEntry(*view(), "确认6位数字支付密码", 0, kBoxTag, this).box;
  const double W = screenWidth();
  auto button = views::mainButton(Rect(k() * 25, passwordAgainTextView->frame().maxY() + 30, W - k() * 50, k() * 44),
                                  "完成", k() * 23);
  button->tag = kAffirmButtonTag;
  button->addTarget(this, &AffirmPasswordViewController::affirmBtnClick, ControlEvent::TouchUpInside);
  view()->addSubview(button);
}

// Finds the button by tag, so the tag must differ from kBoxTag, which the box in the same view
// carries. Callers dereference the result, which requires viewDidLoad to have added the button.
Button* AffirmPasswordViewController::affirmButton() {
  return dynamic_cast<Button*>(view()->viewWithTag(kAffirmButtonTag).get());
}

void AffirmPasswordViewController::sendPassWord(const std::string& password, long tag) {
  if (tag != kBoxTag) return;
  passwordAgainText = password;
  if (passwordAgainText.size() == kNewPasswordDigits && passwordAgainText == passwordText) {
    views::setMainButtonEnabled(*affirmButton(), true);
    return;
  }
  // A full entry that differs is reported and emptied; a partial one just keeps the button
  // disabled. After 123456, typing 12345 shows nothing, while 123457 brings the message.
  if (passwordAgainText.size() == kNewPasswordDigits) {
    CommonTool::showWeakTips("两次密码输入不一致，请重新输入", view().get());
    passwordAgainTextView->editAgain();
    wipe(passwordAgainText);
  }
  views::setMainButtonEnabled(*affirmButton(), false);
}

// The button is enabled only for equal entries, so sending the second one is enough. After a
// refusal or a failed request the digits stay, and the user can tap again.
void AffirmPasswordViewController::affirmBtnClick() {
  const auto enciphered = gateway::encipher(passwordAgainText);
  if (!enciphered) return CommonTool::showWeakTips("请求服务器失败", view().get());
  kit::Value body = gateway::memberBody(service::kCreatePayPassword);
  body.set("payPassword", *enciphered);
  sendRequest(
      body,
      [this](const GatewayReply& reply) {
        if (!reply) return;
        if (!gateway::succeeded(reply)) return CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
        goOn();
      },
      [this] { CommonTool::showWeakTips("请求服务器失败", view().get()); });
}

void AffirmPasswordViewController::goOn() {
  // The password is set: the digits are not kept any longer.
  wipe(passwordText);
  wipe(passwordAgainText);
  passwordAgainTextView->clearText();
  views::setMainButtonEnabled(*affirmButton(), false);
  // The balance for the withdrawal comes from here because this screen is not given one. An origin
  // word not listed below leaves the emptied screen on top.
  const auto& state = QvoPaySingleton::sharedQvoPaySingleton();
  if (comFrom == "Recharge") {
    WalletScreens::open(WalletScreen::Recharge);
  } else if (comFrom == "ChangePayPassword") {
    WalletScreens::popTo(state.comeFromVC);
  } else if (comFrom == "WithDraw") {
    WalletScreens::open(WalletScreen::WithDraw, {.amountBalance = kit::Value(state.balance)});
  } else if (comFrom == "Pay" || comFrom == "bindCard") {
    WalletScreens::popTo(popToVC);
  }
}

}  // namespace wallet
