/*
 * Takes a phone number and an SMS code, has the server check them and passes them on to the next
 * screen. Three flags steer it: use says the number is valid, sure that the code is long enough,
 * and flag that a countdown is running. A sent code starts the countdown, which blocks further
 * requests until it ends. Once the code is verified, the number, the code and typeStr go to
 * VTResetViewController; typeStr is also sent with both requests.
 */
#include "app/account/VTLoginViewController.h"

#include "app/account/AccountRequests.h"
#include "app/account/VTResetViewController.h"
#include "app/account/VTXieYiViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Text.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {
const Color kCountdownBorder = Color::rgb(240, 142, 80);
constexpr std::chrono::milliseconds kRevertDelay{500};
}  // namespace

void VTLoginViewController::viewDidLoad() {
  kit::ui::ViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  backButton = kit::ui::make<kit::ui::Button>(Rect(8, 24, 44, 44));
  backButton->setImage(kit::ui::Image::imageNamed("arrow_back"));
  backButton->addTarget(this, &VTLoginViewController::goBack, kit::ui::ControlEvent::TouchUpInside);
  backButton->isBackControl = true;
  view()->addSubview(backButton);
  // Builds the input fields before any handler can run; nextButtnClick and phoneNumber use them
  // without a null check.
  buildFields();

  const double W = kit::ui::Screen::main().width();
  nextButton = account::makeSubmitButton(Rect(20, 246, W - 40, 40), "下一步");
  nextButton->addTarget(this, &VTLoginViewController::nextButtnClick, kit::ui::ControlEvent::TouchUpInside);
  view()->addSubview(nextButton);

  tipsView = kit::ui::make<kit::ui::View>(Rect(20, 300, W - 40, 30));
  // The label is 150 wide and the agreement button starts at 104, so they overlap; the button is
  // added later, lies on top and receives the touches there.
  auto notice = kit::ui::make<kit::ui::Label>(Rect(0, 0, 150, 30));
  notice->setText("注册即表示同意");
  notice->font = VTFont::systemFontOfSize(13);
  notice->textColor = Color::grayColor();
  tipsView->addSubview(notice);
  getArgeementButton = kit::ui::make<kit::ui::Button>(Rect(104, 0, 190, 30));
  getArgeementButton->setTitle("《Vantiro用户协议》");
  getArgeementButton->setTitleColor(account::kBrandGreen);
  getArgeementButton->addTarget(this, &VTLoginViewController::agreementBtn, kit::ui::ControlEvent::TouchUpInside);
  tipsView->addSubview(getArgeementButton);
  // Type "2" does without the agreement line; other types show it.
  tipsView->hidden = typeStr == "2";
  view()->addSubview(tipsView);
}

void VTLoginViewController::buildFields() {
  const double W = kit::ui::Screen::main().width();
  std::weak_ptr<VTLoginViewController> weak = sharedAs<VTLoginViewController>();  // expired: screen gone
  phoneBakView = kit::ui::make<kit::ui::View>(Rect(20, 130, W - 40, 40));
  phoneBakView->cornerRadius = account::kSubmitCorner;
  phoneBakView->backgroundColor = account::kListGrey;
  view()->addSubview(phoneBakView);
  phoneNumTextField = kit::ui::make<CardorPhoneNumberFormat>(Rect(46, 5, W - 94, 30));
  phoneNumTextField->clearButtonMode = kit::ui::TextFieldViewMode::Always;
  phoneNumTextField->keyboardType = kit::ui::KeyboardType::PhonePad;
  phoneNumTextField->placeholder = "手机号码";
  phoneNumTextField->textColor = Color::white(0.2);
  phoneNumTextField->font = VTFont::systemFontOfSize(17);
  // The field keeps this block and the screen keeps the field, so a strong capture would hold both
  // in a cycle. White space is stripped before the check, just as phoneNumber strips it before
  // sending.
  phoneNumTextField->block = [weak](const std::string& text) {
    if (auto self = weak.lock()) self->use = Common::validateMobile(Common::removeWhiteSpace(text).value_or(""));
  };
  phoneBakView->addSubview(phoneNumTextField);

  yanZhengBackView = kit::ui::make<kit::ui::View>(Rect(20, 185, W - 150, 40));
  // On a width of 375 this box runs from 20 to 245 and the get-code button from 255 to 355,
  // leaving a gap of 10 and the same right margin of 20 as the phone box.
  yanZhengBackView->cornerRadius = account::kSubmitCorner;
  yanZhengBackView->backgroundColor = account::kListGrey;
  view()->addSubview(yanZhengBackView);
  yanZhenTextField = kit::ui::make<kit::ui::TextField>(Rect(46, 5, W - 200, 30));
  // The tag lets shouldChangeCharactersInRange recognise the code field.
  yanZhenTextField->tag = kCodeTag;
  yanZhenTextField->placeholder = "验证码";
  yanZhenTextField->keyboardType = kit::ui::KeyboardType::NumberPad;
  yanZhenTextField->delegate = this;
  yanZhengBackView->addSubview(yanZhenTextField);

  getYanZenButton = kit::ui::make<kit::ui::Button>(Rect(W - 120, 185, 100, 40));
  getYanZenButton->backgroundColor = account::kBrandGreen;
  getYanZenButton->cornerRadius = account::kSubmitCorner;
  getYanZenButton->setTitle(account::SmsCountdown::kGetCodeTitle);
  getYanZenButton->setTitleColor(Color::whiteColor());
  getYanZenButton->addTarget(this, &VTLoginViewController::getYanZenButtonClick, kit::ui::ControlEvent::TouchUpInside);
  view()->addSubview(getYanZenButton);
}

void VTLoginViewController::viewWillAppear(bool animated) {
  kit::ui::ViewController::viewWillAppear(animated);
  // The screen draws its own back button, so the navigation bar is hidden at each appearance, also
  // on return from a pushed screen.
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTLoginViewController::touchesBegan(const kit::ui::Touch&) { view()->endEditing(true); }

std::string VTLoginViewController::phoneNumber() const {
  return Common::removeWhiteSpace(phoneNumTextField->text()).value_or("");
}

void VTLoginViewController::tip(const std::string& text) { Common::initAlterView(text, view().get(), kTipTop); }

// ---- Text field delegate

bool VTLoginViewController::shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                                          const std::string& replacement) {
  if (field->tag == kCodeTag) {
    // This runs before the edit is applied, so the coming text is worked out first: typing 4 after
    // 123 is judged as 1234, not 123. Lengths are in UTF-16 units, the same units replaceUtf16
    // takes the range in.
    sure = kit::ui::utf16Length(kit::ui::replaceUtf16(field->text(), range, replacement)) >= kMinCodeLength;
    account::setSubmitEnabled(*nextButton, use && sure);
  }
  // The edit is let through whatever its length; the check affects the submit button and not the
  // text.
  return true;
}

bool VTLoginViewController::textFieldShouldReturn(kit::ui::TextField* field) {
  field->resignFirstResponder();
  return true;
}

// ---- Asking for a code

void VTLoginViewController::getYanZenButtonClick() {
  view()->endEditing(true);
  if (!use) return tip(kBadPhoneTip);
  // While the countdown runs, a further tap sends nothing.
  if (flag) return;
  account::post(*this, account::kUserApi, {{"action", "sms_send"}, {"mobile", phoneNumber()}, {"type", typeStr}},
                &VTLoginViewController::smsReply, &VTLoginViewController::smsFailed);
}

void VTLoginViewController::smsReply(const kit::Value& reply) {
  const std::string msg = reply["msg"].textOr("");
  // The server's message is shown for success and refusal alike, with the one known success text
  // swapped for the screen's own.
  tip(msg == kSentMsg ? kSentTip : msg);
  // A refused request starts no countdown, so the user can ask again at once.
  if (account::succeeded(reply)) startTime();
}

void VTLoginViewController::smsFailed() { tip(account::kNetworkErrorTip); }

void VTLoginViewController::startTime() {
  flag = true;
  // The capture of this is raw because the countdown cancels its timer when it is destroyed. The
  // first tick comes within this call, so the button is locked before it returns.
  countdown_.start([this](int remaining) { countdownTick(remaining); });
}

// Ticks with 59 down to 1 lock the button and show the seconds, such as "07秒" for 7; the final 0
// clears flag and restores the title, which allows a new request.
void VTLoginViewController::countdownTick(int remaining) {
  getYanZenButton->setTitleColor(Color::whiteColor());
  if (remaining > 0) {
    flag = true;
    getYanZenButton->setEnabled(false);
    getYanZenButton->borderColor = kCountdownBorder;
    getYanZenButton->setTitle(account::SmsCountdown::title(remaining));
    return;
  }
  flag = false;
  getYanZenButton->setTitle(account::SmsCountdown::kGetCodeTitle);
  getYanZenButton->setEnabled(true);
}

// ---- Checking the code

void VTLoginViewController::nextButtnClick(kit::ui::Button*) {
  // The button turns into its spinner at the tap and springs back when the
  // code is refused (or was not complete).
  nextButton->startLoadingAnimation();
  // Checked again although the button starts disabled: editing the phone number updates use
  // without touching the button, so an enabled button can meet a number that is no longer valid.
  if (!(sure && use)) {
    tip(kIncompleteTip);
    return account::later(*this, kRevertDelay, &VTLoginViewController::revertNextButton);
  }
  view()->endEditing(true);
  // Remembers the code that is sent, so gotoNextVC hands over the verified one even if the field
  // is edited while the request runs.
  verifiedCode_ = yanZhenTextField->text();
  account::post(*this, account::kUserApi,
                {{"action", "verify_code"}, {"username", phoneNumber()}, {"code", verifiedCode_}, {"type", typeStr}},
                &VTLoginViewController::verifyReply, &VTLoginViewController::verifyFailed);
}

void VTLoginViewController::verifyReply(const kit::Value& reply) {
  if (account::succeeded(reply)) gotoNextVC();
  else tip(kCodeRefusedTip);
  // Runs after success too: this screen stays in the stack below the next one, and its button must
  // be usable when the user comes back.
  account::later(*this, kRevertDelay, &VTLoginViewController::revertNextButton);
}

void VTLoginViewController::verifyFailed() {
  tip(account::kNetworkErrorTip);
  // Unlike a refusal, a failed request restores the button at once, without the half-second delay.
  revertNextButton();
}

void VTLoginViewController::revertNextButton() { nextButton->revertAnimation(); }

void VTLoginViewController::gotoNextVC() {
  auto next = std::make_shared<VTResetViewController>();
  // The next screen receives its data before it is pushed, so the values are there when its view
  // loads.
  next->typeStr = typeStr;
  next->phoneNumStr = phoneNumber();
  next->codeStr = verifiedCode_;
  if (auto* nav = navigationController()) nav->pushViewController(next, true);
}

void VTLoginViewController::agreementBtn(kit::ui::Button*) {
  if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<VTXieYiViewController>(), true);
}

void VTLoginViewController::goBack(kit::ui::Button*) {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
