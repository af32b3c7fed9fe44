#include "app/account/VTRegisterViewController.h"

#include "app/discovery/VTHomeViewController.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/neighbours/OrdersStandIns.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/PushService.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Text.h"
#include "reporter/TRReporter.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {
const Color kBrandGreen = Color::rgb(30, 180, 130);
constexpr double kPanelCorner = 20;
constexpr double kTipFade = 2.0;

bool isTeacherListTag(const std::string& tag) {
  return tag == "TeacherList" || tag == "TeacherDetail" || tag == "CompanyTeacherList";
}
}  // namespace

void VTRegisterViewController::viewDidLoad() {
  kit::ui::ViewController::viewDidLoad();
  const double W = kit::ui::Screen::main().width();
  view()->backgroundColor = Color::whiteColor();
  MainViewController::setTabbarHidden(this, true);

  auto phoneBakView = kit::ui::make<kit::ui::View>(Rect(20, 130, W - 40, 40));
  phoneBakView->cornerRadius = kPanelCorner;
  view()->addSubview(phoneBakView);
  phoneField = kit::ui::make<CardorPhoneNumberFormat>(Rect(51, 6, W - 100, 28));
  phoneField->clearButtonMode = kit::ui::TextFieldViewMode::Always;
  phoneField->keyboardType = kit::ui::KeyboardType::PhonePad;
  phoneField->placeholder = "手机号码";
  phoneField->textColor = Color::white(0.2);
  phoneField->font = VTFont::systemFontOfSize(17);
  std::weak_ptr<VTRegisterViewController> weak = sharedAs<VTRegisterViewController>();  // expired: screen gone
  phoneField->block = [weak](const std::string& text) {
    if (auto self = weak.lock()) self->use = Common::validateMobile(Common::removeWhiteSpace(text).value_or(""));
  };
  phoneBakView->addSubview(phoneField);

  auto passBakView = kit::ui::make<kit::ui::View>(Rect(20, 185, W - 40, 40));
  passBakView->cornerRadius = kPanelCorner;
  view()->addSubview(passBakView);
  passFiled = kit::ui::make<kit::ui::TextField>(Rect(51, 6, W - 140, 28));
  passFiled->tag = kPasswordTag;
  passFiled->secureTextEntry = true;
  passFiled->placeholder = "密码";
  passFiled->delegate = this;
  passBakView->addSubview(passFiled);
  eyeBtn = kit::ui::make<kit::ui::Button>(Rect(W - 84, 0, 40, 40));
  eyeBtn->setImage(kit::ui::Image::imageNamed("eye_closed"));
  eyeBtn->addTarget(this, &VTRegisterViewController::eyeBtnClick, kit::ui::ControlEvent::TouchUpInside);
  passBakView->addSubview(eyeBtn);

  loginButton = kit::ui::make<kit::ui::AnimatedLoginButton>(Rect(20, 246, W - 40, 40));
  loginButton->backgroundColor = kBrandGreen;
  loginButton->setTitle(kLoginTitle);
  loginButton->cornerRadius = kPanelCorner;
  loginButton->addTarget(this, &VTRegisterViewController::LoginButtnClick, kit::ui::ControlEvent::TouchUpInside);
  view()->addSubview(loginButton);
  setLoginEnabled(false);
}

void VTRegisterViewController::viewWillAppear(bool animated) {
  kit::ui::ViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTRegisterViewController::setLoginEnabled(bool enabled) {
  loginButton->userInteractionEnabled = enabled;
  loginButton->setTitleColor(Color::white(1, enabled ? 1.0 : kDimTitleAlpha));
}

// ---- Text field delegate

bool VTRegisterViewController::shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                                             const std::string& replacement) {
  if (field->tag == kPasswordTag) {
    const std::string next = kit::ui::replaceUtf16(field->text(), range, replacement);
    passUse = kit::ui::utf16Length(next) >= kMinPasswordLength;
    // The phone field only updates `use`; the button follows on the next password edit.
    setLoginEnabled(passUse && use);
  }
  return true;
}

bool VTRegisterViewController::textFieldShouldReturn(kit::ui::TextField* field) {
  field->resignFirstResponder();
  return true;
}

// ---- Actions

void VTRegisterViewController::eyeBtnClick(kit::ui::Button*) {
  passFiled->secureTextEntry = !passFiled->secureTextEntry;
  eyeBtn->setImage(kit::ui::Image::imageNamed(passFiled->secureTextEntry ? "eye_closed" : "eye"));
}

void VTRegisterViewController::LoginButtnClick(kit::ui::Button*) {
  loginButton->startLoadingAnimation();
  view()->endEditing(true);
  if (!use) {
    later(kTipDelay, &VTRegisterViewController::revertLoginButton);
    replyMsg_ = kBadPhoneTip;
    later(kTipDelay, &VTRegisterViewController::showReplyMessage);
    return;
  }
  const std::string token = kit::UserDefaults::standard().string(keys::DeviceToken).value_or("");
  kit::net::Fields fields{{"action", "login"},
                          {"username", Common::removeWhiteSpace(phoneField->text()).value_or("")},
                          {"password", passFiled->text()},
                          {"device_token", token},
                          {"cid", kit::services::PushService::shared().clientId}};
  std::weak_ptr<VTRegisterViewController> weak = sharedAs<VTRegisterViewController>();
  AFServer::registerUserWithUrl(
      "user_api.php", fields,
      [weak](const std::optional<kit::Value>& reply) {
        if (auto self = weak.lock()) self->loginReply(reply);
      },
      [weak](const auto&) {
        if (auto self = weak.lock()) self->loginFailed();
      });
}

void VTRegisterViewController::loginReply(const std::optional<kit::Value>& reply) {
  const kit::Value& envelope = reply ? *reply : kit::Value::null();
  replyMsg_ = envelope["msg"].textOr("");
  later(kTipDelay, &VTRegisterViewController::showReplyMessage);
  if (envelope["code"].textOr("") != "1") {
    later(kTipDelay, &VTRegisterViewController::revertLoginButton);
    return;
  }
  VTTools::setSingletonObject(kit::Value(envelope["data"]["id"].textOr("")), keys::VTUID);
  reporter::TRReporter::recordLoginWithuid(VTTools::uid());
  neighbours::VTInitializeQvoPay().initQvoPayWithNetWorking();
  later(kCloseDelay, &VTRegisterViewController::gobackPervc);
}

void VTRegisterViewController::loginFailed() {
  Common::initAlterView(kNetworkErrorTip, view().get(), kTipTop);
  loginButton->revertAnimation();
}

void VTRegisterViewController::later(std::chrono::milliseconds delay, void (VTRegisterViewController::*step)()) {
  std::weak_ptr<VTRegisterViewController> weak = sharedAs<VTRegisterViewController>();  // expired: nothing to do
  kit::RunLoop::main().postAfter(delay, [weak, step] {
    if (auto self = weak.lock()) ((*self).*step)();
  });
}

void VTRegisterViewController::revertLoginButton() { loginButton->revertAnimation(); }

void VTRegisterViewController::showReplyMessage() { initAlterView(replyMsg_); }

void VTRegisterViewController::initAlterView(const std::string& text) {
  auto tip = kit::ui::make<kit::ui::Label>(Rect(12, kTipTop, view()->bounds().width() - 24, 28));
  tip->numberOfLines = 0;
  tip->setText(text);
  tip->textColor = Color::whiteColor();
  tip->textAlignment = kit::ui::TextAlignment::Center;
  tip->font = VTFont::systemFontOfSize(14);
  tip->backgroundColor = Color::white(0, 0.6);
  tip->cornerRadius = 14;
  tip->clipsToBounds = true;
  view()->addSubview(tip);
  std::weak_ptr<kit::ui::Label> weakTip = tip;  // expired: the screen went first
  kit::ui::View::animateWithDuration(
      kTipFade, [weakTip] { if (auto t = weakTip.lock()) t->alpha = 0; },
      [weakTip](bool) { if (auto t = weakTip.lock()) t->removeFromSuperview(); });
}

// ---- Leaving

void VTRegisterViewController::gobackPervc() {
  auto keep = sharedAs<VTRegisterViewController>();  // dismissing releases the screen
  if (modalView) {
    auto home = std::dynamic_pointer_cast<VTHomeViewController>(mainReservationVC.lock());
    auto receiver = delegate.lock();
    const std::string tag = loginComeFromStr;
    if (auto* nav = navigationController()) nav->dismissViewControllerAnimated(true);
    if (tag == kMessageBoxTag) {
      if (home) home->pushToMessageBoxViewController();
    } else if (isTeacherListTag(tag) && receiver) {
      receiver->RegistBackRefesh();
    }
  } else if (auto* nav = navigationController()) {
    nav->popToRootViewControllerAnimated(true);
  }
  MainViewController::setTabbarHidden(this, false);
}

void VTRegisterViewController::goBack(kit::ui::Button*) {
  auto keep = sharedAs<VTRegisterViewController>();  // dismissing releases the screen
  if (modalView) {
    if (loginComeFromStr == "TeacherList")
      if (auto receiver = delegate.lock()) receiver->RegistBackRefesh();
    if (auto* nav = navigationController()) nav->dismissViewControllerAnimated(true);
  } else if (auto* nav = navigationController()) {
    nav->popToRootViewControllerAnimated(true);
  }
}

}  // namespace app
