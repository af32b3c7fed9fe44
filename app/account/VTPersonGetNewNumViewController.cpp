/*
 * Collects a new phone number, the code sent to it and, in binding mode, a password, then posts
 * them to bind or change the number. Edits update two flags, one for a valid number and one for a
 * long enough code, which control the code request and the confirm button. A successful code
 * request starts a countdown that blocks further requests until it ends. A successful confirmation
 * leaves the screen after a short delay. The common fields must be built before the password box,
 * which rearranges them.
 */
#include "app/account/VTPersonGetNewNumViewController.h"

#include "app/account/AccountRequests.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Text.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {
const Color kNewNumCountdownBorder = Color::rgb(240, 142, 80);
const Color kCountdownTitle = Color::rgb(156, 181, 173);
const Color kPasswordBox = Color::white(236.0 / 255);
// Time between a successful reply and leaving the screen, 1.5 seconds.
constexpr std::chrono::milliseconds kCloseDelay{1500};
constexpr double kFieldHeight = 50;
}  // namespace

void VTPersonGetNewNumViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  setTitleStr("更换手机号");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  const double W = kit::ui::Screen::main().width();
  buildFields();

  warningLabel = kit::ui::make<kit::ui::Label>(Rect(12, 250, W - 24, 20));
  warningLabel->setText("解除绑定后,该手机号码下的数据可能会丢失");
  warningLabel->font = VTFont::systemFontOfSize(14);
  warningLabel->textColor = Color::white(80.0 / 255);
  view()->addSubview(warningLabel);

  // The top scales with the layout height: at 667 it is 667 / 1334 * 715 = 357.5, so the button
  // ends at 407.5.
  sureButton = kit::ui::make<kit::ui::Button>(Rect(12, account::layoutHeight() / 1334 * 715, W - 24, kFieldHeight));
  sureButton->cornerRadius = 25;
  sureButton->backgroundColor = account::kBrandGreen;
  sureButton->titleLabel()->font = VTFont::systemFontOfSize(18);
  sureButton->setTitle(bindingMode() ? "绑定手机号码" : "更换手机号码");
  sureButton->setTitleColor(Color::white(1, account::kDimTitleAlpha));
  sureButton->addTarget(this, &VTPersonGetNewNumViewController::sureBtnClick, kit::ui::ControlEvent::TouchUpInside);
  view()->addSubview(sureButton);
  // Comes last because buildPasswordBox moves or changes phoneBkv, warningLabel, headTitle and
  // topTitle, which must exist by then.
  if (bindingMode()) buildPasswordBox();
}

void VTPersonGetNewNumViewController::buildFields() {
  const double W = kit::ui::Screen::main().width();
  headTitle = kit::ui::make<kit::ui::Label>(Rect(12, 72, W - 24, 20));
  headTitle->setText("请输入新的手机号码");
  view()->addSubview(headTitle);
  topTitle = kit::ui::make<kit::ui::Label>(Rect(12, 92, W - 24, 20));
  topTitle->setText("当前手机号: " + primaryMoblie);
  topTitle->textColor = Color::grayColor();
  view()->addSubview(topTitle);
  phoneBkv = kit::ui::make<kit::ui::View>(Rect(12, 120, W - 24, kFieldHeight));
  // Leaves room for the code button on the same row. With W = 375 the panel runs from 12 to 253
  // and the button from 263 to 363, which keeps a gap of 10 and the right margin of 12.
  codeBkv = kit::ui::make<kit::ui::View>(Rect(12, 185, W - 134, kFieldHeight));
  for (auto& panel : {phoneBkv, codeBkv}) {
    panel->cornerRadius = kFieldHeight / 2;
    panel->backgroundColor = account::kListGrey;
    view()->addSubview(panel);
  }
  // Inset by 20 at each side of the panel, so the width is (W - 24) - 40 = W - 64. The code field
  // follows the same rule: (W - 134) - 40 = W - 174.
  phoneFiled = kit::ui::make<kit::ui::TextField>(Rect(20, 10, W - 64, 30));
  phoneFiled->tag = kPhoneTag;
  phoneFiled->placeholder = "请输入新手机号码";
  phoneFiled->keyboardType = kit::ui::KeyboardType::PhonePad;
  codeFiled = kit::ui::make<kit::ui::TextField>(Rect(20, 10, W - 174, 30));
  codeFiled->tag = kCodeTag;
  codeFiled->placeholder = "请输入验证码";
  codeFiled->keyboardType = kit::ui::KeyboardType::NumberPad;
  for (auto& field : {phoneFiled, codeFiled}) field->delegate = this;
  phoneBkv->addSubview(phoneFiled);
  codeBkv->addSubview(codeFiled);

  getYanZenBtn = kit::ui::make<kit::ui::Button>(Rect(W - 112, 185, 100, kFieldHeight));
  getYanZenBtn->cornerRadius = kFieldHeight / 2;
  getYanZenBtn->borderWidth = 1;
  getYanZenBtn->borderColor = account::kBrandGreen;
  getYanZenBtn->setTitle(account::SmsCountdown::kGetCodeTitle);
  getYanZenBtn->setTitleColor(account::kBrandGreen);
  getYanZenBtn->addTarget(this, &VTPersonGetNewNumViewController::getYanZenBtnClick,
                          kit::ui::ControlEvent::TouchUpInside);
  view()->addSubview(getYanZenBtn);
}

void VTPersonGetNewNumViewController::buildPasswordBox() {
  const double W = kit::ui::Screen::main().width();
  // Moves the phone panel up from 120 to 87, over the place of the current number line, which is
  // why topTitle is hidden below.
  phoneBkv->setFrame(Rect(12, 87, W - 24, kFieldHeight));
  auto box = kit::ui::make<kit::ui::View>(Rect(12, 260, W - 24, kFieldHeight));
  box->backgroundColor = kPasswordBox;
  box->cornerRadius = 4;
  view()->addSubview(box);
  auto icon = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed("password_icon"));
  icon->setFrame(Rect(10, 12, 28, 26));
  box->addSubview(icon);
  passTextField = kit::ui::make<kit::ui::TextField>(Rect(46, 10, 233, 30));
  passTextField->tag = kPasswordTag;
  passTextField->placeholder = "请输入密码";
  passTextField->secureTextEntry = true;
  passTextField->font = VTFont::systemFontOfSize(17);
  passTextField->delegate = this;
  box->addSubview(passTextField);
  // The password box covers 260 to 310, where the warning stood at 250, so the warning moves to 10
  // below the box.
  warningLabel->setFrame(Rect(12, 320, W - 24, 20));
  headTitle->setText("绑定手机号码");
  topTitle->hidden = true;
}

void VTPersonGetNewNumViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTPersonGetNewNumViewController::touchesBegan(const kit::ui::Touch&) { view()->endEditing(true); }

void VTPersonGetNewNumViewController::tip(const std::string& text) {
  // Places the message 15 below the confirm button: the button's top plus its height of 50 plus 15
  // gives the offset of 65.
  Common::initAlterView(text, view().get(), account::layoutHeight() / 1334 * 715 + 65);
}

// Changes touch handling and title opacity together, so a button that ignores taps also looks
// dimmed.
void VTPersonGetNewNumViewController::setSureEnabled(bool enabled) {
  sureButton->userInteractionEnabled = enabled;
  sureButton->setTitleColor(Color::white(1, enabled ? 1.0 : account::kDimTitleAlpha));
}

// ---- Text field delegate

bool VTPersonGetNewNumViewController::shouldChangeCharactersInRange(kit::ui::TextField* field,
                                                                    kit::ui::TextRange range,
                                                                    const std::string& replacement) {
  // The delegate is asked before the field changes, so the checks use the text as it will be. With
  // "12" in the field and "3" typed at the end, text() is still "12" while next is "123". The
  // range counts UTF-16 units, hence the helper.
  const std::string next = kit::ui::replaceUtf16(field->text(), range, replacement);
  switch (field->tag) {
    // Keeps the verdict on the number for getYanZenBtnClick and for the two cases below, which
    // combine it with their own checks.
    case kPhoneTag: use = Common::validateMobile(next); break;
    case kCodeTag:
      isCode = kit::ui::utf16Length(next) >= kMinCode;
      if (!isThirdLogin) setSureEnabled(isCode && use);
      break;
    // Needs all three at once: a long enough code, a valid number and a password of at least
    // kMinPassword UTF-16 units.
    case kPasswordTag: setSureEnabled(isCode && use && kit::ui::utf16Length(next) >= kMinPassword); break;
    default: break;
  }
  // The edit is accepted whatever the checks found; they only update the flags and the button.
  return true;
}

bool VTPersonGetNewNumViewController::textFieldShouldReturn(kit::ui::TextField* field) {
  field->resignFirstResponder();
  return true;
}

// ---- Code and countdown

void VTPersonGetNewNumViewController::getYanZenBtnClick() {
  // The number is checked before the countdown, so an invalid number gets its tip even while the
  // countdown runs. With a valid number, a tap during the countdown is ignored silently.
  if (!use) return tip(kBadPhoneTip);
  if (flag) return;
  account::post(*this, account::kUserApi, {{"action", "sms_send"}, {"mobile", phoneFiled->text()}, {"type", "3"}},
                &VTPersonGetNewNumViewController::smsReply);
}

// The countdown starts only on success, so after a refusal the user can ask again at once. A
// refusal shows the server's message, or an empty text if there is none.
void VTPersonGetNewNumViewController::smsReply(const kit::Value& reply) {
  if (account::succeeded(reply)) startTime();
  else tip(reply["msg"].textOr(""));
}

void VTPersonGetNewNumViewController::startTime() {
  flag = true;
  countdown_.start([this](int remaining) { countdownTick(remaining); });
}

// A positive value keeps the button disabled and shows the time left; anything else ends the wait.
// So 1 still blocks and 0 restores. The ending resets the flag, title, enabled state and both
// colours, which must match what the first branch changes.
void VTPersonGetNewNumViewController::countdownTick(int remaining) {
  if (remaining > 0) {
    flag = true;
    getYanZenBtn->setEnabled(false);
    getYanZenBtn->borderColor = kNewNumCountdownBorder;
    getYanZenBtn->setTitleColor(kCountdownTitle);
    getYanZenBtn->setTitle(account::SmsCountdown::title(remaining));
    return;
  }
  flag = false;
  getYanZenBtn->setTitle(account::SmsCountdown::kGetCodeTitle);
  getYanZenBtn->setEnabled(true);
  getYanZenBtn->borderColor = account::kBrandGreen;
  getYanZenBtn->setTitleColor(account::kBrandGreen);
}

// ---- Confirming

void VTPersonGetNewNumViewController::sureBtnClick() {
  const std::string uid = VTTools::uid(), phone = phoneFiled->text(), code = codeFiled->text();
  // Binding and third-party login share one action, which takes the number as "username"; the
  // plain change below sends it as "phone".
  if (bindingMode() || isThirdLogin) {
    kit::net::Fields fields{{"action", "third_bind_mobile"}, {"uid", uid}, {"username", phone}, {"code", code},
                            {"type", "3"}};
    // passTextField is created only by buildPasswordBox, which viewDidLoad calls in binding mode
    // alone, so it must not be read outside that mode.
    if (bindingMode()) fields.push_back({"password", passTextField->text()});
    return account::post(*this, account::kUserApi, fields, &VTPersonGetNewNumViewController::bindReply);
  }
  account::post(*this, account::kUserApi,
                {{"action", "modifyPhone"}, {"phone", phone}, {"type", "3"}, {"uid", uid}, {"code", code}},
                &VTPersonGetNewNumViewController::modifyReply, &VTPersonGetNewNumViewController::modifyFailed);
}

void VTPersonGetNewNumViewController::bindReply(const kit::Value& reply) {
  if (account::succeeded(reply)) closeLater();
  else tip(kWrongCodeTip);
}

// Shows the server's message for success and refusal alike, and only success goes on to close. The
// tip comes first so that it is on this view during the delay.
void VTPersonGetNewNumViewController::modifyReply(const kit::Value& reply) {
  tip(reply["msg"].textOr(""));
  if (account::succeeded(reply)) closeLater();
}

void VTPersonGetNewNumViewController::modifyFailed() { tip("网络错误"); }

// Sends the number and code for checking alone, without the uid that the requests in sureBtnClick
// carry. Success leaves through the same delayed close.
void VTPersonGetNewNumViewController::changePhoneNumBtnClick() {
  account::post(*this, account::kUserApi,
                {{"action", "verify_code"}, {"username", phoneFiled->text()}, {"code", codeFiled->text()},
                 {"type", "3"}},
                &VTPersonGetNewNumViewController::verifyReply);
}

void VTPersonGetNewNumViewController::verifyReply(const kit::Value& reply) {
  if (account::succeeded(reply)) closeLater();
  else tip(kWrongCodeTip);
}

void VTPersonGetNewNumViewController::closeLater() {
  account::later(*this, kCloseDelay, &VTPersonGetNewNumViewController::dismissNowVC);
}

void VTPersonGetNewNumViewController::dismissNowVC() {
  // Without a navigation controller there is nothing to pop, and the call does nothing.
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTPersonGetNewNumViewController::goBackVC(kit::ui::Button*) { dismissNowVC(); }

}  // namespace app
