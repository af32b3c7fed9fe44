/*
 * Lets a user log in by phone number and password or through QQ, WeChat or Weibo, then hands
 * control back to the screen that asked for it. viewDidLoad builds the controls and must run
 * first, because later methods dereference them. The phone path goes from LoginButtnClick to
 * loginReply and closes through gobackPervc after a delay, whereas the three outside paths meet in
 * UnionLogin and close at once in thirdLoginReply. The flags use and passUse tie the typed text to
 * the login button, and replyMsg_ carries a message to the delayed step that shows it.
 */
#include "app/account/VTRegisterViewController.h"

#include "app/account/AccountRequests.h"
#include "app/account/VTLoginViewController.h"
#include "app/discovery/VTHomeViewController.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "kit/foundation/Intent.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/PushService.h"
#include "kit/services/WXApi.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ProgressOverlay.h"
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
const Color kThirdLoginTitleColor = Color::rgb(153, 153, 153);
constexpr double kPanelCorner = 20;
// Seconds, unlike the millisecond delays in the header; the tip starts to fade as soon as it is
// added.
constexpr double kTipFade = 2.0;

const std::string kSinaLoginSuccess = "SinaLoginSuccess";
const std::string kWechatLoginSuccess = "WechatLoginSuccess";
const std::string kQQAppIdSetting = "services.qq.app_id";

// A setting that is absent reads as an empty string, so callers get no separate signal for a
// missing key.
std::string serviceSetting(const std::string& key) { return kit::Settings::shared().string(key, ""); }

// These tags get RegistBackRefesh after a login. goBack does not use this test: it compares with
// "TeacherList" alone.
bool isTeacherListTag(const std::string& tag) {
  return tag == "TeacherList" || tag == "TeacherDetail" || tag == "CompanyTeacherList";
}
}  // namespace

void VTRegisterViewController::viewDidLoad() {
  kit::ui::ViewController::viewDidLoad();
  const double W = kit::ui::Screen::main().width();
  view()->backgroundColor = Color::whiteColor();
  MainViewController::setTabbarHidden(this, true);

  backButton = kit::ui::make<kit::ui::Button>(
      Rect(0, kit::ui::Application::kStatusBarHeight, kBackButtonSize, kBackButtonSize));
  backButton->setImage(kit::ui::Image::imageNamed(kBackImage));
  backButton->addTarget(this, &VTRegisterViewController::goBack, kit::ui::ControlEvent::TouchUpInside);
  backButton->isBackControl = true;
  view()->addSubview(backButton);

  // Each input is a rounded grey panel with its field inside, so the field's frame is relative to
  // the panel and not to the screen.
  auto phoneBakView = kit::ui::make<kit::ui::View>(Rect(20, 130, W - 40, 40));
  phoneBakView->cornerRadius = kPanelCorner;
  phoneBakView->backgroundColor = account::kListGrey;
  view()->addSubview(phoneBakView);
  phoneField = kit::ui::make<CardorPhoneNumberFormat>(Rect(51, 6, W - 100, 28));
  phoneField->clearButtonMode = kit::ui::TextFieldViewMode::Always;
  phoneField->keyboardType = kit::ui::KeyboardType::PhonePad;
  phoneField->placeholder = "手机号码";
  phoneField->textColor = Color::white(0.2);
  phoneField->font = VTFont::systemFontOfSize(17);
  std::weak_ptr<VTRegisterViewController> weak = sharedAs<VTRegisterViewController>();  // expired: screen gone
  // Whitespace is stripped before the check just as it is before sending, so the number that is
  // validated is the number the request carries. The block updates the flag and leaves the button
  // alone.
  phoneField->block = [weak](const std::string& text) {
    if (auto self = weak.lock()) self->use = Common::validateMobile(Common::removeWhiteSpace(text).value_or(""));
  };
  phoneBakView->addSubview(phoneField);

  auto passBakView = kit::ui::make<kit::ui::View>(Rect(20, 185, W - 40, 40));
  passBakView->cornerRadius = kPanelCorner;
  passBakView->backgroundColor = account::kListGrey;
  view()->addSubview(passBakView);
  // The width leaves room for the eye button. At W = 375 the field runs from 51 to 286 and the
  // button from 291 to 331, inside a panel 335 wide.
  passFiled = kit::ui::make<kit::ui::TextField>(Rect(51, 6, W - 140, 28));
  // shouldChangeCharactersInRange recognises the password field by this tag, so the length rule
  // stops working if the tag is dropped.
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
  // Both flags start false, so the button starts dimmed and deaf to taps. This has to follow the
  // creation of loginButton, which the call dereferences.
  setLoginEnabled(false);
  // Builds one green text link, adds it to the view and returns it for the caller to keep. The
  // lambda captures by reference and is used only within this method.
  auto link = [&](const char* title, double x, void (VTRegisterViewController::*action)(kit::ui::Button*)) {
    auto button = kit::ui::make<kit::ui::Button>(Rect(x, 296, 100, 30));
    button->setTitle(title);
    button->setTitleColor(kBrandGreen);
    button->titleLabel()->font = VTFont::systemFontOfSize(14);
    button->addTarget(this, action, kit::ui::ControlEvent::TouchUpInside);
    view()->addSubview(button);
    return button;
  };
  // The handler's name misleads: goLogin opens the code step with type "1", the registration. The
  // two links mirror each other, since x = W - 120 with a width of 100 leaves the same margin of
  // 20 on the right.
  registerLink = link("快速注册", 20, &VTRegisterViewController::goLogin);
  forgetLink = link("忘记密码?", W - 120, &VTRegisterViewController::toForgetVC);
  buildThirdLoginPanel();

  // The application delegate posts these when an outside login came back.
  auto& center = kit::NotificationCenter::defaultCenter();
  // The token goes into observers_ so that the observation lasts as long as the screen. The
  // callback holds the screen weakly, because a strong reference kept by the centre would stop the
  // screen from being released.
  observers_.push_back(center.observe(kSinaLoginSuccess, [weak](const kit::Notification& n) {
    if (auto self = weak.lock()) self->sinaLoginSuccess(n);
  }));
  observers_.push_back(center.observe(kWechatLoginSuccess, [weak](const kit::Notification& n) {
    if (auto self = weak.lock()) self->wechatLoginSuccess(n);
  }));
}

// Lays out the outside-login icons in a strip along the bottom edge. The frame is computed once
// from the view's current height, for example y = 547 for a height of 667.
void VTRegisterViewController::buildThirdLoginPanel() {
  const double W = kit::ui::Screen::main().width();
  const double H = view()->bounds().height();
  thirdLoginView = kit::ui::make<kit::ui::View>(Rect(0, H - kThirdPanelHeight, W, kThirdPanelHeight));
  thirdLoginView->backgroundColor = Color::clear();
  view()->addSubview(thirdLoginView);
  thirdLoginLabel = kit::ui::make<kit::ui::Label>(Rect(0, 9, W, 21));
  thirdLoginLabel->setText(kThirdLoginTitle);
  // The panel lies on the screen's white: the heading takes the secondary
  // text grey, which shows on it (white would not).
  thirdLoginLabel->textColor = kThirdLoginTitleColor;
  thirdLoginLabel->textAlignment = kit::ui::TextAlignment::Center;
  thirdLoginLabel->font = VTFont::systemFontOfSize(14);
  thirdLoginView->addSubview(thirdLoginLabel);

  auto icon = [&](const char* image, double x, void (VTRegisterViewController::*action)(kit::ui::Button*)) {
    // The y is the heading's top (9) plus its height (21) plus a gap of 20, so the icons span 50
    // to 95 in a panel 120 high. A change to the heading's frame must be repeated here.
    auto button = kit::ui::make<kit::ui::Button>(Rect(x, 9 + 21 + 20, kThirdIconSize, kThirdIconSize));
    button->setImage(kit::ui::Image::imageNamed(image));
    button->addTarget(this, action, kit::ui::ControlEvent::TouchUpInside);
    thirdLoginView->addSubview(button);
    return button;
  };
  // The installed state is read once, while the panel is built. Without WeChat there are two icons
  // and WechatLoginButton stays null, so code that touches it must check first.
  if (kit::services::WXApi::shared().isWXAppInstalled()) {
    // The gap takes what the screen leaves after a fixed 231 points. At W = 375 it is 72, which
    // puts the icons at x = 45, 162 and 279.
    const double gap = (W - 231) / 2;
    QQLoginButton = icon("qq_icon", 45, &VTRegisterViewController::QQLoginButtonClick);
    WechatLoginButton = icon("wechat_icon", 45 + kThirdIconSize + gap, &VTRegisterViewController::WechatLoginButtonClick);
    SinaLoginButton =
        icon("sina_icon", 45 + 2 * (kThirdIconSize + gap), &VTRegisterViewController::SinaLoginButtonClick);
  } else {
    // Two icons are centred on the quarter lines of the screen: at W = 375 the centres are 93.75
    // and 281.25, and half an icon (22.5) is taken off for the left edges.
    QQLoginButton = icon("qq_icon", W / 4 - kThirdIconSize / 2, &VTRegisterViewController::QQLoginButtonClick);
    SinaLoginButton = icon("sina_icon", W * 3 / 4 - kThirdIconSize / 2, &VTRegisterViewController::SinaLoginButtonClick);
  }
}

void VTRegisterViewController::viewWillAppear(bool animated) {
  kit::ui::ViewController::viewWillAppear(animated);
  // Set on each appearance and not just once at loading, so the bar is hidden again when the user
  // comes back from a pushed step.
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
}

// Turns taps on or off and dims the title to match, so the look and the behaviour cannot drift
// apart. Change the button's state through this method, not through the fields.
void VTRegisterViewController::setLoginEnabled(bool enabled) {
  loginButton->userInteractionEnabled = enabled;
  loginButton->setTitleColor(Color::white(1, enabled ? 1.0 : kDimTitleAlpha));
}

// ---- Text field delegate

bool VTRegisterViewController::shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                                             const std::string& replacement) {
  if (field->tag == kPasswordTag) {
    // The field still holds the old text when this is called, so the result of the edit is worked
    // out first. With "ab" in the field and "c" typed, next is "abc", its length of 3 meets the
    // minimum and passUse turns true.
    const std::string next = kit::ui::replaceUtf16(field->text(), range, replacement);
    passUse = kit::ui::utf16Length(next) >= kMinPasswordLength;
    // The phone field only updates `use`; the button follows on the next password edit.
    setLoginEnabled(passUse && use);
  }
  // The edit is accepted in each case; the method watches the text and never restricts it.
  return true;
}

// The return key just closes the keyboard. It does not submit the login.
bool VTRegisterViewController::textFieldShouldReturn(kit::ui::TextField* field) {
  field->resignFirstResponder();
  return true;
}

// ---- Actions

void VTRegisterViewController::eyeBtnClick(kit::ui::Button*) {
  // The flag is flipped first and the icon is chosen from its new value, so the closed eye stands
  // for hidden text. Reversing the two lines would show the opposite icon.
  passFiled->secureTextEntry = !passFiled->secureTextEntry;
  eyeBtn->setImage(kit::ui::Image::imageNamed(passFiled->secureTextEntry ? "eye_closed" : "eye"));
}

// Starts the phone login. The spinner runs from the tap, so each way out has to deal with it: a
// bad number, a refusal or a network error springs the button back, and a success leaves it
// spinning until the screen closes.
void VTRegisterViewController::LoginButtnClick(kit::ui::Button*) {
  loginButton->startLoadingAnimation();
  view()->endEditing(true);
  // Checked again although the button needs it: the phone number may have been edited after the
  // last password edit, and such an edit changes use without disabling the button.
  if (!use) {
    // Both steps wait the same half second, so the spinner is seen before the button springs back
    // and the tip appears.
    later(kTipDelay, &VTRegisterViewController::revertLoginButton);
    replyMsg_ = kBadPhoneTip;
    later(kTipDelay, &VTRegisterViewController::showReplyMessage);
    return;
  }
  // With no device token stored the field is still sent, as an empty string.
  const std::string token = kit::UserDefaults::standard().string(keys::DeviceToken).value_or("");
  kit::net::Fields fields{{"action", "login"},
                          {"username", Common::removeWhiteSpace(phoneField->text()).value_or("")},
                          {"password", passFiled->text()},
                          {"device_token", token},
                          {"cid", kit::services::PushService::shared().clientId}};
  // A pending request must not keep the screen alive, so both callbacks hold it weakly and lock it
  // when they run.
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

// Handles the server's answer to the phone login. Its message is scheduled for display whether the
// login was accepted or not; the code then decides between reverting the button and storing the
// user.
void VTRegisterViewController::loginReply(const std::optional<kit::Value>& reply) {
  // An absent reply is read as a null value, so it yields an empty message and a code other than
  // "1" and takes the refusal path without a branch of its own.
  const kit::Value& envelope = reply ? *reply : kit::Value::null();
  replyMsg_ = envelope["msg"].textOr("");
  later(kTipDelay, &VTRegisterViewController::showReplyMessage);
  // The code is compared as text, and success is exactly "1".
  if (envelope["code"].textOr("") != "1") {
    later(kTipDelay, &VTRegisterViewController::revertLoginButton);
    return;
  }
  // The id is stored before the reporter and the wallet set-up run, as both belong to the user who
  // has just logged in. Keep this order.
  VTTools::setSingletonObject(kit::Value(envelope["data"]["id"].textOr("")), keys::VTUID);
  reporter::TRReporter::recordLoginWithuid(VTTools::uid());
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  // The tip is due at 500 ms and the close at 1500 ms, so the message has about one second on the
  // screen although its fade is set to two.
  later(kCloseDelay, &VTRegisterViewController::gobackPervc);
}

// Runs when the request itself failed, so there is no server message to show. The tip and the
// revert come at once, without the delay used for replies.
void VTRegisterViewController::loginFailed() {
  Common::initAlterView(kNetworkErrorTip, view().get(), kTipTop);
  loginButton->revertAnimation();
}

// Runs one parameterless member step after the delay. Each call posts its own timer and nothing
// here cancels it, so a step must cope with whatever state the screen has by then.
void VTRegisterViewController::later(std::chrono::milliseconds delay, void (VTRegisterViewController::*step)()) {
  std::weak_ptr<VTRegisterViewController> weak = sharedAs<VTRegisterViewController>();  // expired: nothing to do
  // Carried into the act under way, as account::later.
  kit::RunLoop::main().postAfter(delay, kit::Intent::carry([weak, step] {
    if (auto self = weak.lock()) ((*self).*step)();
  }));
}

// A wrapper on the screen itself, because later accepts only member functions of this class
// without arguments.
void VTRegisterViewController::revertLoginButton() { loginButton->revertAnimation(); }

// Reads replyMsg_ when the timer fires and not when it is set, so a message stored in between
// replaces the earlier one.
void VTRegisterViewController::showReplyMessage() { initAlterView(replyMsg_); }

// Each call adds a new label, which removes itself when its fade has ended. The label is owned by
// the view, and the animation blocks hold it weakly so that they do not prolong its life.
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

// ---- Outside-account login

void VTRegisterViewController::QQLoginButtonClick(kit::ui::Button*) {
  // A non-empty result is the text to show, and the login stops before any request is made. The
  // Weibo and WeChat taps use the same check.
  if (auto missing = account::outsideServiceNotConfigured(account::OutsideService::QQ); !missing.empty())
    return Common::ShowHUD(view(), missing);
  // The cast is needed because the delegate base is inherited privately: the conversion is allowed
  // inside this class but not inside make_unique. Assigning the new object destroys the one from
  // an earlier tap.
  tencentOAuth = std::make_unique<kit::services::TencentOAuth>(
      serviceSetting(kQQAppIdSetting), static_cast<kit::services::TencentSessionDelegate*>(this));
  tencentOAuth->authorize({"get_user_info", "get_simple_userinfo"}, true);
}

// Second stage of the QQ login, after authorize. The account id is kept in openID because the
// profile arrives in a later callback, getUserInfoResponse, which takes the nickname and picture
// from its response and the id from here.
void VTRegisterViewController::tencentDidLogin() {
  if (tencentOAuth->accessToken.empty()) return alert("提示", "登录失败，获取token失败");
  openID = tencentOAuth->openId;
  if (!tencentOAuth->getUserInfo()) alert("提示", "获取用户信息失败");
}

void VTRegisterViewController::tencentDidNotLogin(bool) { kit::ui::ProgressOverlay::hideAllOn(view().get(), true); }

void VTRegisterViewController::getUserInfoResponse(const kit::services::APIResponse& response) {
  // Any code other than 0 ends the login here with the service's own message, before UnionLogin is
  // reached.
  if (response.retCode != 0) return alert("操作失败", response.errorMsg);
  UnionLogin(kit::Value(openID), response.jsonResponse["nickname"], response.jsonResponse["figureurl_qq_2"], kSourceQQ);
}

void VTRegisterViewController::WechatLoginButtonClick(kit::ui::Button*) {
  auto& wechat = kit::services::WXApi::shared();
  // Asked again at the tap, since WeChat may have been removed after the panel was built with its
  // icon.
  if (!wechat.isWXAppInstalled()) return Common::ShowHUD(view(), kNoWechat);
  if (auto missing = account::outsideServiceNotConfigured(account::OutsideService::WeChat); !missing.empty())
    return Common::ShowHUD(view(), missing);
  kit::services::SendAuthReq request;
  request.scope = "snsapi_userinfo";
  // A fresh random state that the application delegate checks on return, so a
  // forged or replayed return cannot log someone in.
  request.state = AppContext::current().newWechatLoginState();
  // Without a state the return could not be matched to this request, so nothing is sent.
  if (request.state.empty()) return Common::ShowHUD(view(), kThirdLoginFailed);
  wechat.sendReq(request);
}

// Last stage of the WeChat login: the notification's object is already the profile, so no further
// fetch is needed before UnionLogin.
void VTRegisterViewController::wechatLoginSuccess(const kit::Notification& notification) {
  const kit::Value& profile = notification.object;
  openID = profile["openid"].textOr("");
  UnionLogin(profile["openid"], profile["nickname"], profile["headimgurl"], kSourceWechat);
}

void VTRegisterViewController::SinaLoginButtonClick(kit::ui::Button*) {
  if (auto missing = account::outsideServiceNotConfigured(account::OutsideService::Weibo); !missing.empty())
    return Common::ShowHUD(view(), missing);
  // The answer does not come back to this call. It arrives as the SinaLoginSuccess notification
  // observed in viewDidLoad.
  account::sendWeiboAuthorizeRequest();
}

void VTRegisterViewController::sinaLoginSuccess(const kit::Notification& notification) {
  // For Weibo this member holds the access token. The account id is known only from the profile,
  // and weiboProfileReply passes that id to UnionLogin directly.
  openID = notification.object["accessToken"].textOr("");
  kit::ui::ProgressOverlay::showOn(view().get(), true);
  std::weak_ptr<VTRegisterViewController> weak = sharedAs<VTRegisterViewController>();  // expired: screen gone
  account::fetchWeiboProfile(notification.object, [weak](const std::optional<kit::Value>& profile) {
    if (auto self = weak.lock()) self->weiboProfileReply(profile);
  });
}

// nullopt: the request failed; a value that is not an object: the reply was not one.
void VTRegisterViewController::weiboProfileReply(const std::optional<kit::Value>& profile) {
  // Takes down the overlay put up by sinaLoginSuccess before any of the outcomes, so an alert is
  // not left behind it; UnionLogin then shows its own.
  kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
  if (!profile) return alert("提示", "获取微博用户信息失败");
  if (!profile->isObject()) return alert("提示", "登录失败");
  UnionLogin((*profile)["id"], (*profile)["name"], (*profile)["avatar_large"], kSourceWeibo);
}

// Common end of the three outside logins: turns the account's id, name and picture into one signed
// request. Source tells the server, and later thirdLoginReply, which service the account belongs
// to.
void VTRegisterViewController::UnionLogin(const kit::Value& openId, const kit::Value& nickName,
                                          const kit::Value& avatar, const std::string& source) {
  const std::string thirdId = openId.textOr("");
  // Taken once and used both for the signature and as a field. A second reading could differ from
  // the signed value.
  const std::string timestamp = Common::getTimeStamp();
  const auto sign = Common::getUnionLoginSign(thirdId, timestamp);
  if (!sign) return Common::ShowHUD(view(), kThirdLoginFailed);  // no signing salt configured
  // Shown only after the signature exists, so the early return above leaves no overlay behind.
  // Both callbacks take it down.
  kit::ui::ProgressOverlay::showOn(view().get(), true);
  kit::net::Fields fields{{"action", "third_login"},
                          {"third_source", source},
                          {"third_id", thirdId},
                          {"timestamp", timestamp},
                          {"nickname", nickName.textOr("")},
                          {"avatar", avatar.textOr("")},
                          {"sign", *sign},
                          {"device_token", kit::UserDefaults::standard().string(keys::DeviceToken).value_or("")},
                          {"cid", kit::services::PushService::shared().clientId}};
  std::weak_ptr<VTRegisterViewController> weak = sharedAs<VTRegisterViewController>();  // expired: screen gone
  AFServer::registerUserWithUrl(
      "user_api.php", fields,
      [weak, source](const std::optional<kit::Value>& reply) {
        if (auto self = weak.lock()) self->thirdLoginReply(reply, source);
      },
      [weak](const auto&) {
        if (auto self = weak.lock()) kit::ui::ProgressOverlay::hideAllOn(self->view().get(), true);
      });
}

// Finishes an outside login. A refusal leaves the screen open for another try; a success stores
// the user, dismisses the screen without the phone path's delay and then runs the caller's
// follow-up.
void VTRegisterViewController::thirdLoginReply(const std::optional<kit::Value>& reply, const std::string& source) {
  kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
  const kit::Value& envelope = reply ? *reply : kit::Value::null();
  if (envelope["code"].textOr("") != "1") return Common::ShowHUD(view(), kThirdLoginFailed);
  // The id is read from the top level of this reply, whereas loginReply reads it from under data.
  VTTools::setSingletonObject(kit::Value(envelope["id"].textOr("")), keys::VTUID);
  VTTools::setSingletonObject(kit::Value(source), kDeBindingStatusKey);
  Common::ShowHUD(view(), envelope["msg"].textOr(""));
  reporter::TRReporter::recordLoginWithuid(VTTools::uid());
  auto keep = sharedAs<VTRegisterViewController>();  // dismissing releases the screen
  if (auto* nav = navigationController()) nav->dismissViewControllerAnimated(true);
  runTagFollowUp();
  // The phone path shows the tab bar again; so does this one, or it stays hidden.
  MainViewController::setTabbarHidden(this, false);
}

void VTRegisterViewController::alert(const std::string& title, const std::string& message) {
  std::make_shared<kit::ui::AlertView>(title, message, nullptr, "确定")->show();
}

// ---- Leaving

void VTRegisterViewController::gobackPervc() {
  auto keep = sharedAs<VTRegisterViewController>();  // dismissing releases the screen
  // A modal screen is dismissed and its caller's follow-up runs; a pushed one goes back to the
  // root of its stack without a follow-up. The tab bar hidden in viewDidLoad is shown again in
  // both cases.
  if (modalView) {
    if (auto* nav = navigationController()) nav->dismissViewControllerAnimated(true);
    runTagFollowUp();
  } else if (auto* nav = navigationController()) {
    nav->popToRootViewControllerAnimated(true);
  }
  MainViewController::setTabbarHidden(this, false);
}

void VTRegisterViewController::runTagFollowUp() {
  // The message box needs mainReservationVC to be alive and really a VTHomeViewController; if the
  // cast or the lock fails nothing is opened. A tag outside the known ones has no follow-up.
  if (loginComeFromStr == kMessageBoxTag) {
    if (auto home = std::dynamic_pointer_cast<VTHomeViewController>(mainReservationVC.lock()))
      home->pushToMessageBoxViewController();
  } else if (isTeacherListTag(loginComeFromStr)) {
    if (auto receiver = delegate.lock()) receiver->RegistBackRefesh();
  }
}

void VTRegisterViewController::toForgetVC(kit::ui::Button*) { pushCodeStep("2"); }

void VTRegisterViewController::goLogin(kit::ui::Button*) { pushCodeStep("1"); }

// Both text links end here and differ only in the type string. It is set before the push, so the
// new screen has it when its view loads.
void VTRegisterViewController::pushCodeStep(const std::string& typeStr) {
  auto step = std::make_shared<VTLoginViewController>();
  step->typeStr = typeStr;
  if (auto* nav = navigationController()) nav->pushViewController(step, true);
}

// Leaves without a login. For the "TeacherList" tag the caller is still told to refresh, and
// before the dismissal rather than after it as in runTagFollowUp.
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
