/*
 * Confirms a card binding with the code sent by text message. The screen opens with the countdown
 * running; when it ends, a resend button takes its place, and a resend that succeeds replaces
 * cardId and starts the countdown again. Confirming sends cardId with the typed code, and the
 * answer leads to a short tip, a success dialog or a failure dialog. The dialogs lie in the key
 * window rather than in this view, so each way out first takes the overlay down and then pops to a
 * screen remembered in the session.
 */
#include <cmath>

#include "kit/ui/Application.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TextMeasurer.h"
#include "kit/ui/Window.h"
#include "wallet/account/BankCardManageViewController.h"
#include "wallet/account/CardBinding.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"

namespace wallet {

using namespace kit::ui;

namespace {
constexpr const char* kSuccessText = "绑定银行卡使得充值、提现操作\n更加方便快捷";
// Must stay equal to the first line of kSuccessText: its measured width sets the width of the text
// and of the button below it.
constexpr const char* kSuccessLine = "绑定银行卡使得充值、提现操作";
}  // namespace

CodeIdentityViewController::~CodeIdentityViewController() {
  // The dialog lives in the key window: it does not outlast the screen.
  if (bgView) bgView->removeFromSuperview();
}

void CodeIdentityViewController::viewDidLoad() {
  titleStr = "身份验证";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  // The handler runs for text changes and reads the field afresh, so it needs nothing from the
  // notification.
  textObserver_ = kit::NotificationCenter::defaultCenter().observe(
      TextField::kTextDidChangeNotification, [this](const kit::Notification&) { textFieldTextDidChange(); });
  setUI();
}

void CodeIdentityViewController::setUI() {
  const double W = screenWidth(), kk = k();
  auto first = views::label(Rect(0, kNaviHeight + kk * 20, W, kk * 25), "绑定银行卡需要短信确认", 13, "0x333333");
  first->textAlignment = TextAlignment::Center;
  view()->addSubview(first);
  auto second = views::label(Rect(0, first->frame().maxY(), W, kk * 25),
                             "验证码已发送到" + ExchangeHandle::hideNumber(phoneNum).value_or("") + ",请按提示操作", 13,
                             "0x333333");
  second->textAlignment = TextAlignment::Center;
  view()->addSubview(second);

  auto box = make<View>(Rect(kk * 25, second->frame().maxY() + kk * 20, kk * 188, kk * 44));
  box->cornerRadius = kk * 23;
  box->borderWidth = 1;
  box->borderColor = CommonTool::styleColor();
  view()->addSubview(box);
  box->addSubview(views::picture(Rect(kk * 15, (kk * 44 - kk * 20) / 2, kk * 20, kk * 20), "icon_验证码@2x"));
  codeTextField = views::field(Rect(kk * 45, 0, kk * 188 - kk * 55, kk * 44), "验证码", 106, KeyboardType::NumberPad);
  box->addSubview(codeTextField);
  codeTextField->becomeFirstResponder();

  // Countdown and resend button share this frame; one of the two is hidden at a time, starting
  // with the button.
  const Rect side(box->frame().maxX() + 10, box->frame().y(), kk * 127, kk * 44);
  timelLabel = make<CountdownLabel>(side, CountdownLabelType::Countdown);
  timelLabel->timeFormat = "ss秒";
  timelLabel->font = QVFont::systemFontOfSize(14);
  timelLabel->textAlignment = TextAlignment::Center;
  timelLabel->textColor = CommonTool::colorWithHexString(CommonTool::kDisabledColor);
  timelLabel->backgroundColor = CommonTool::styleColor();
  timelLabel->cornerRadius = kk * 23;
  timelLabel->clipsToBounds = true;
  timelLabel->delegate = static_cast<CountdownLabelDelegate*>(this);
  view()->addSubview(timelLabel);
  getCodeButton = make<Button>(side);
  getCodeButton->setTitle("获取验证码");
  getCodeButton->setTitleColor(CommonTool::colorWithHexString(CommonTool::kDisabledColor));
  getCodeButton->titleLabel()->font = QVFont::systemFontOfSize(14);
  getCodeButton->backgroundColor = CommonTool::styleColor();
  getCodeButton->cornerRadius = kk * 23;
  getCodeButton->hidden = true;
  getCodeButton->addTarget(this, &CodeIdentityViewController::getCodeButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(getCodeButton);

  sureButton = views::mainButton(Rect(kk * 25, box->frame().maxY() + kk * 25, W - 2 * kk * 25, kk * 44), "确认", kk * 23);
  sureButton->addTarget(this, &CodeIdentityViewController::sureButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(sureButton);
  // The code has just been sent: the resend waits 59 s.
  timelLabel->setCountDownTime(kCountdownSeconds);
  timelLabel->start();
}

// Swaps the finished countdown for the resend button. The label is reset here so that
// getCodeButtonClick can set a new time and start it again.
void CodeIdentityViewController::countdownDidFinish(CountdownLabel* label, double) {
  timelLabel->reset();
  timelLabel->hidden = true;
  getCodeButton->hidden = false;
}

// The confirm button is usable only while the field holds text. sureButtonClick also calls this
// directly after emptying the field, so the button follows at once.
void CodeIdentityViewController::textFieldTextDidChange() {
  views::setMainButtonEnabled(*sureButton, !codeTextField->text().empty());
}

void CodeIdentityViewController::getCodeButtonClick() {
  auto body = sendBindCodeBody(comFrom, brandId, cardNum, personName, personIdNum, phoneNum, bankCode, categoryCode);
  // Without a complete body nothing is sent, and the button stays for another try.
  if (!body) return;
  sendRequest(&CheckBindCode_DAL::CheckBindCode, QvoPayBaseRequest::signedRequest(*body),
              [this](const GatewayReply& reply) {
                if (!gateway::succeeded(reply))
                  return CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
                // Only an accepted resend brings the countdown back; after a refusal the button
                // remains visible.
                timelLabel->hidden = false;
                getCodeButton->hidden = true;
                timelLabel->setCountDownTime(kCountdownSeconds);
                timelLabel->start();
                // sureButtonClick sends this id with the code, so it has to be the one that came
                // with the latest message.
                cardId = kit::records::readInteger((*reply)["cardId"]);
              });
}

// Sends the code and sorts the answer. No reply changes nothing here; a wrong code or mismatched
// card details give a tip and keep the member on the page; every other refusal opens the failure
// dialog.
void CodeIdentityViewController::sureButtonClick() {
  codeTextField->resignFirstResponder();
  const std::string code = codeTextField->text();
  if (!cardId || code.empty()) return CommonTool::showWeakTips("参数为空", view().get());
  kit::Value body = gateway::body(service::kCheckBindCode);
  body.set("cardId", *cardId);
  body.set("verifyCode", code);
  sendRequest(&CheckBindCode_DAL::CheckBindCode, QvoPayBaseRequest::signedRequest(body),
              [this](const GatewayReply& reply) {
                if (!reply) return;
                const std::string msg = gateway::responseMsg(reply);
                if (gateway::succeeded(reply)) return initBindSuccessView();
                // The two refusals are recognised by the gateway's message text, so these
                // constants have to match its wording exactly.
                if (msg == kSmsCodeRefused) {
                  // A wrong code is cleared for retyping, whereas the mismatch below leaves the
                  // field alone.
                  codeTextField->setText("");
                  textFieldTextDidChange();
                  return CommonTool::showWeakTips("验证码错误", view().get());
                }
                if (msg == kIdCardRefused) return CommonTool::showWeakTips("身份证号、卡号或手机号不匹配", view().get());
                initBindFailViewWithResponseDic(*reply);
              });
}

// Puts a dimmed overlay with an empty white box into the key window and keeps it in bgView for
// alertViewDisappear and the destructor. The box starts with height 0 and clips its content, so
// the caller must set the height after adding its parts. pictureHeight is in unscaled units, and
// the caller places its content below that same height.
std::shared_ptr<View> CodeIdentityViewController::dialogBox(double pictureHeight, const std::string& picture) {
  const double kk = k();
  bgView = make<View>(view()->bounds());
  bgView->backgroundColor = Color::blackColor().withAlpha(0.5);
  if (auto* key = Application::shared().keyWindow()) key->addSubview(bgView);
  auto box = make<View>(Rect((bgView->bounds().width() - kk * 260) / 2, kk * 150, kk * 260, 0));
  box->backgroundColor = Color::whiteColor();
  box->cornerRadius = 5;
  box->clipsToBounds = true;
  bgView->addSubview(box);
  box->addSubview(views::picture(Rect(0, 0, kk * 260, kk * pictureHeight), picture));
  return box;
}

void CodeIdentityViewController::initBindSuccessView() {
  const double kk = k();
  auto box = dialogBox(188, "bind_success");
  // A point to spare, so that the measured line is not wrapped again.
  const double textW = std::ceil(TextMeasurer::current().widthOfText(kSuccessLine, QVFont::systemFontOfSize(14))) + 1;
  auto text = make<Label>(Rect((kk * 260 - textW) / 2, kk * 188 + kk * 20, textW, kk * 40));
  AttributedString s(kSuccessText);
  s.addFont({0, s.length()}, QVFont::systemFontOfSize(14));
  s.addColor({0, s.length()}, CommonTool::colorWithHexString("0x999999"));
  // Counted in characters from 0: the seven characters 绑定银行卡使得 come first, and the next five are
  // coloured. A change to the wording needs a new range.
  s.addColor({7, 5}, CommonTool::styleColor());  // 充值、提现
  text->setAttributedText(s);
  text->numberOfLines = 0;
  text->textAlignment = TextAlignment::Center;
  box->addSubview(text);
  auto ok = views::mainButton(Rect(text->frame().x(), text->frame().maxY() + kk * 21, textW, kk * 44), "我知道了",
                              kk * 23, 16);
  views::setMainButtonEnabled(*ok, true);
  ok->addTarget(this, &CodeIdentityViewController::okButtonClick, ControlEvent::TouchUpInside);
  box->addSubview(ok);
  Rect f = box->frame();
  // Closes the box 15 points below the button. With kk = 1: text from 208 to 248, button from 269
  // to 313, box height 328.
  box->setFrame(Rect(f.x(), f.y(), f.width(), ok->frame().maxY() + 15));
}

// The dialog is the same for each failure; nothing from the reply is shown in it.
void CodeIdentityViewController::initBindFailViewWithResponseDic(const kit::Value&) {
  const double kk = k();
  auto box = dialogBox(171, "bind_fail");
  const double y = kk * 171 + kk * 21;
  auto cancel = make<Button>(Rect(kk * 20, y, kk * 88, kk * 44));
  cancel->setTitle("取消");
  cancel->setTitleColor(CommonTool::styleColor());
  cancel->titleLabel()->font = QVFont::systemFontOfSize(16);
  cancel->backgroundColor = Color::whiteColor();
  cancel->borderWidth = 1;
  cancel->borderColor = CommonTool::styleColor();
  cancel->cornerRadius = kk * 23;
  cancel->addTarget(this, &CodeIdentityViewController::cancelButtonClick, ControlEvent::TouchUpInside);
  box->addSubview(cancel);
  const double x = cancel->frame().maxX() + kk * 12;
  // Takes the width that is left with a 20-unit margin on the right. With kk = 1, cancel ends at
  // 108, this starts at 120 and is 260 - 20 - 120 = 120 wide.
  auto rebind = views::mainButton(Rect(x, y, kk * 260 - kk * 20 - x, kk * 44), "重新绑卡", kk * 23, 16);
  views::setMainButtonEnabled(*rebind, true);
  rebind->addTarget(this, &CodeIdentityViewController::rebindButtonClick, ControlEvent::TouchUpInside);
  box->addSubview(rebind);
  Rect f = box->frame();
  box->setFrame(Rect(f.x(), f.y(), f.width(), cancel->frame().maxY() + 15));
}

// bgView is emptied before the fade starts, so a second call finds nothing to do. The animation
// holds the overlay itself and can finish after this screen has been popped and destroyed.
void CodeIdentityViewController::alertViewDisappear() {
  auto overlay = bgView;
  bgView.reset();
  if (!overlay) return;
  View::animateWithDuration(kDialogFade, [overlay] { overlay->alpha = 0; },
                            [overlay](bool) { overlay->removeFromSuperview(); });
}

// Closes the dialog, has the screen the binding started from reload, then returns to it. That
// screen is remembered weakly; if it is gone, both casts give null and no reload is asked for.
void CodeIdentityViewController::okButtonClick() {
  alertViewDisappear();
  auto& state = QvoPaySingleton::sharedQvoPaySingleton();
  auto back = state.bindCardComesFromVC.lock();
  // The return screen's own kind decides how it learns of the new card.
  if (auto* withDraw = dynamic_cast<WithDrawScreen*>(back.get())) withDraw->reloadWithDrawVCData();
  if (auto* cards = dynamic_cast<BankCardManageViewController*>(back.get())) cards->reloadDataAndResetUI();
  WalletScreens::popTo(state.bindCardComesFromVC);
}

// Giving up after a failure takes the same way out, including the reload of the return screen.
void CodeIdentityViewController::cancelButtonClick() { okButtonClick(); }

// Goes back to the card entry screen kept in the session instead of the starting screen, and asks
// for no reload.
void CodeIdentityViewController::rebindButtonClick() {
  alertViewDisappear();
  WalletScreens::popTo(QvoPaySingleton::sharedQvoPaySingleton().bindCard);
}

}  // namespace wallet
