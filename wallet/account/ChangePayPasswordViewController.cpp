/*
 * Runs the pay-password change through three screens, each pushed by the one before. The password
 * boxes report through sendPassWord, where the tag says which box is speaking and a length of
 * kDigits opens the next step. The second screen has the current password checked and gives the
 * third a copy; the third takes the new password in two boxes shown one after the other, compares
 * them and sends the change. Copies are wiped as each step ends, so the order of copy, send and
 * wipe matters throughout.
 */
#include "wallet/account/ChangePayPasswordViewController.h"

#include "kit/foundation/Dispatch.h"
#include "kit/ui/ProgressOverlay.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"

namespace wallet {

using namespace kit::ui;

namespace {
constexpr size_t kDigits = 6;
constexpr double kLabelWidth = 150;
}  // namespace

// ---- Entry

void ChangePayPasswordViewController::viewDidLoad() {
  titleStr = "重置支付密码";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  const double W = screenWidth();
  auto row = make<Button>(Rect(0, kNaviHeight + k() * 15, W, k() * 50));
  row->backgroundColor = Color::whiteColor();
  row->addSubview(views::label(Rect(10, 0, 200, k() * 50), "我记得原支付密码", 15));
  const double s = k() * 25;
  row->addSubview(views::picture(Rect(W - s - 10, (k() * 50 - s) / 2, s, s), "btn_more"));
  row->addTarget(this, &ChangePayPasswordViewController::rememberPasswordButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(row);
}

void ChangePayPasswordViewController::rememberPasswordButtonClick() {
  auto next = std::make_shared<IdentityAuthInChangePayPasswordViewController>();
  // nextButtonClick acts on this word alone; with any other value in comeFrom its tap does
  // nothing.
  next->comeFrom = "remember";
  WalletScreens::push(next);
}

// ---- The current password

IdentityAuthInChangePayPasswordViewController::~IdentityAuthInChangePayPasswordViewController() {
  // Covers leaving the screen with digits typed but not yet checked.
  wipe(rememberPasswordText);
}

void IdentityAuthInChangePayPasswordViewController::viewDidLoad() {
  titleStr = "身份验证";
  leftButtonStatus = 1;
  BaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  rememberPasswordTextView = makePasswordEntry(*view(), "请输入原支付密码", kLabelWidth, 1, this).box;
  nextButton = views::mainButton(
      Rect(k() * 25, rememberPasswordTextView->frame().maxY() + 15, screenWidth() - k() * 50, k() * 44), "下一步",
      k() * 23);
  nextButton->addTarget(this, &IdentityAuthInChangePayPasswordViewController::nextButtonClick,
                        ControlEvent::TouchUpInside);
  view()->addSubview(nextButton);
}

void IdentityAuthInChangePayPasswordViewController::touchesBegan(const Touch&) {
  rememberPasswordTextView->endEditing(true);
}

void IdentityAuthInChangePayPasswordViewController::sendPassWord(const std::string& password, long tag) {
  if (tag == 1) rememberPasswordText = password;
  // The length must be exactly six, so deleting a digit disables the button again.
  views::setMainButtonEnabled(*nextButton, rememberPasswordText.size() == kDigits);
}

void IdentityAuthInChangePayPasswordViewController::nextButtonClick() {
  if (comeFrom == "remember") CheckPayPasswordRequest();
}

void IdentityAuthInChangePayPasswordViewController::CheckPayPasswordRequest() {
  const auto enciphered = gateway::encipherOrTell(rememberPasswordText, view().get());
  if (!enciphered) return;
  kit::Value body = gateway::memberBody(service::kCheckPayPassword);
  body.set("payPassword", *enciphered);
  sendRequest(&CheckPayPassword_DAL::CheckPayPassword, QvoPayBaseRequest::signedRequest(body),
              [this](const GatewayReply& reply) {
                // With no reply the digits and the button stay as they are, so the check can be
                // sent again without retyping.
                if (!reply) return;
                if (gateway::succeeded(reply)) {
                  auto next = std::make_shared<PayPasswordAgainViewController>();
                  // The next screen gets its own copy, and gets it before the wipe below; with the
                  // order reversed it would receive an emptied password and the change would go
                  // out without the right current one.
                  next->payPassword = rememberPasswordText;
                  WalletScreens::push(next);
                  rememberPasswordTextView->clearText();
                } else {
                  CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
                  // Typed again at once: the keyboard stays with the boxes.
                  rememberPasswordTextView->editAgain();
                }
                // Checked or refused, the digits do not stay on this screen.
                wipe(rememberPasswordText);
                // The stored digits are gone by now, so the button has to wait for six new ones.
                views::setMainButtonEnabled(*nextButton, false);
              });
}

// ---- The new password, twice

PayPasswordAgainViewController::~PayPasswordAgainViewController() { wipeAll(); }

// Clears the current password as well as both new entries, so after it the change cannot continue
// from this screen and the flow has to start over at the entry screen.
void PayPasswordAgainViewController::wipeAll() {
  wipe(payPassword);
  wipe(passwordAgainText1);
  wipe(passwordAgainText2);
}

void PayPasswordAgainViewController::viewDidLoad() {
  titleStr = "重置支付密码";
  leftButtonStatus = 1;
  BaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  auto entry = makePasswordEntry(*view(), "设置6位数字支付密码", kLabelWidth, 1, this);
  // Kept because the same label is given a new text when the second entry begins.
  titleLabel = entry.label;
  passwordAgainTextView1 = entry.box;
}

void PayPasswordAgainViewController::touchesBegan(const Touch&) {
  passwordAgainTextView1->endEditing(true);
  // The second box does not exist until the first has six digits.
  if (passwordAgainTextView2) passwordAgainTextView2->endEditing(true);
}

void PayPasswordAgainViewController::sendPassWord(const std::string& password, long tag) {
  if (tag == 1) passwordAgainText1 = password;
  if (tag == 2) passwordAgainText2 = password;
  // Stays true once the first entry is complete, so this block runs again on every report from the
  // second box. Setting the title and removing the first box again changes nothing, and the null
  // check inside keeps the second box and the button from being built twice.
  if (passwordAgainText1.size() == kDigits) {
    titleLabel->setText("再次输入6位支付密码");
    passwordAgainTextView1->removeFromSuperview();
    if (!passwordAgainTextView2) {
      // The first box has left the view but is still owned by its member, so its frame can be read
      // and the second box takes the same place.
      const Rect f = passwordAgainTextView1->frame();
      passwordAgainTextView2 = std::make_shared<PasswordTextView>(f);
      passwordAgainTextView2->setElementCount(kDigits);
      passwordAgainTextView2->setElementColor(Color::blackColor());
      passwordAgainTextView2->setElementMargin(0);
      passwordAgainTextView2->borderColor = passwordAgainTextView1->borderColor;
      passwordAgainTextView2->borderWidth = 1;
      passwordAgainTextView2->cornerRadius = 5;
      // Makes sendPassWord store this box's digits in passwordAgainText2; with tag 1 they would
      // overwrite the first entry.
      passwordAgainTextView2->tag = 2;
      passwordAgainTextView2->delegate = this;
      view()->addSubview(passwordAgainTextView2);
      passwordAgainTextView2->textField()->becomeFirstResponder();
      nextButton = views::mainButton(Rect(k() * 25, f.maxY() + 15, screenWidth() - k() * 50, k() * 44), "完成",
                                     k() * 23);
      nextButton->addTarget(this, &PayPasswordAgainViewController::nextButtonClick, ControlEvent::TouchUpInside);
      view()->addSubview(nextButton);
    }
  }
  // The button is built together with the second box, so it is null while the first entry is being
  // typed. It is enabled by the length of the second entry; whether the two entries agree is
  // tested on the tap.
  if (nextButton) views::setMainButtonEnabled(*nextButton, passwordAgainText2.size() == kDigits);
}

void PayPasswordAgainViewController::nextButtonClick() {
  if (passwordAgainText1 == passwordAgainText2) return ChangePayPasswordRequest();
  CommonTool::showWeakTips("两次密码输入不一致，请重新输入", view().get());
  wipeAll();
  returnAfter(kMismatchReturnDelay);
}

void PayPasswordAgainViewController::ChangePayPasswordRequest() {
  // Both passwords are enciphered before either is tested, so one message covers a failure of
  // either. In that case nothing is sent or wiped, and the user can tap again.
  const auto oldPassword = gateway::encipher(payPassword);
  const auto newPassword = gateway::encipher(passwordAgainText2);
  if (!oldPassword || !newPassword) return CommonTool::showWeakTips(gateway::kCannotEncipherText, view().get());
  kit::Value body = gateway::memberBody(service::kChangePayPassword);
  body.set("oldPayPassword", *oldPassword);
  body.set("newPayPassword", *newPassword);
  sendRequest(&ChangePayPassword_DAL::ChangePayPassword, QvoPayBaseRequest::signedRequest(body),
              [this](const GatewayReply& reply) {
                CommonTool::showWeakTips(gateway::succeeded(reply) ? "重置密码成功" : gateway::responseMsg(reply),
                                         view().get());
                // Success and refusal end alike: the passwords are cleared at once, while the
                // screen stays for kReturnDelay so that the message can be read.
                wipeAll();
                returnAfter(kReturnDelay);
              });
}

void PayPasswordAgainViewController::returnAfter(double seconds) {
  // Only a weak pointer waits in the queue, so the delay does not keep the screen alive, and if it
  // has been destroyed by then no pop takes place.
  std::weak_ptr<ViewController> weak = sharedController();
  // Seconds become whole milliseconds, with any fraction cut off: 2.0 gives 2000 and 1.0 gives
  // 1000.
  kit::mainQueue().asyncAfter(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)), [weak] {
    if (auto self = std::dynamic_pointer_cast<PayPasswordAgainViewController>(weak.lock()))
      self->baseBackButtonClick();
  });
}

// Replaces the ordinary step back, which would land on the screen that checked the current
// password. The target is read from the session state at the moment of the pop.
void PayPasswordAgainViewController::baseBackButtonClick() {
  WalletScreens::popTo(QvoPaySingleton::sharedQvoPaySingleton().changePayPassword);
}

}  // namespace wallet
