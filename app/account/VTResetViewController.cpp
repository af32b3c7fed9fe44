/*
 * Last step of registration or of a forgotten password: takes a new password, saves it on the
 * server and logs the user in with it. Edits keep use up to date, and LoginImmediatelyButtnClick
 * builds the request according to typeStr. Once saveReply reports success, it schedules the
 * closing of the flow and sends a login request that may outlive the screen. The phone number,
 * code and type must be set before the button is tapped, because they are sent as they stand.
 */
#include "app/account/VTResetViewController.h"

#include "app/account/AccountRequests.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/PushService.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Text.h"
#include "reporter/TRReporter.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {
// How long the spinner stays after a refused password or reply before the button springs back.
constexpr std::chrono::milliseconds kRevertDelay{1000};
constexpr std::chrono::milliseconds kCloseDelay{1500};

// An empty string stands for a token that has not been stored, so the request fields always have a
// value.
std::string deviceToken() { return kit::UserDefaults::standard().string(keys::DeviceToken).value_or(""); }
}  // namespace

void VTResetViewController::viewDidLoad() {
  kit::ui::ViewController::viewDidLoad();
  const double W = kit::ui::Screen::main().width();
  view()->backgroundColor = Color::whiteColor();
  backButton = kit::ui::make<kit::ui::Button>(Rect(8, 24, 44, 44));
  backButton->setImage(kit::ui::Image::imageNamed("arrow_back"));
  backButton->addTarget(this, &VTResetViewController::goBack, kit::ui::ControlEvent::TouchUpInside);
  backButton->isBackControl = true;
  view()->addSubview(backButton);

  fieldBackView = kit::ui::make<kit::ui::View>(Rect(20, 140, W - 40, 40));
  fieldBackView->cornerRadius = account::kSubmitCorner;
  fieldBackView->backgroundColor = account::kListGrey;
  view()->addSubview(fieldBackView);
  // Secure entry is not switched on here, which is why the button beside the field starts with the
  // open eye. At W = 375 the field ends at 281 and the button starts at 291.
  myPassTextField = kit::ui::make<kit::ui::TextField>(Rect(46, 5, W - 140, 30));
  myPassTextField->placeholder = "请设置6-18位密码";
  myPassTextField->font = VTFont::systemFontOfSize(17);
  myPassTextField->delegate = this;
  fieldBackView->addSubview(myPassTextField);
  isShowPassButton = kit::ui::make<kit::ui::Button>(Rect(W - 84, 0, 40, 40));
  isShowPassButton->setImage(kit::ui::Image::imageNamed("eye"));
  isShowPassButton->addTarget(this, &VTResetViewController::isShowPassButtonClick,
                              kit::ui::ControlEvent::TouchUpInside);
  fieldBackView->addSubview(isShowPassButton);

  loginButton = account::makeSubmitButton(Rect(20, 205, W - 40, 40), "立即登录");
  // Has to come after loginButton is made, since the call dereferences it. The empty field counts
  // as not acceptable.
  showPasswordAcceptable(false);
  loginButton->addTarget(this, &VTResetViewController::LoginImmediatelyButtnClick,
                         kit::ui::ControlEvent::TouchUpInside);
  view()->addSubview(loginButton);
}

void VTResetViewController::viewWillAppear(bool animated) {
  kit::ui::ViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
}

// A touch on the screen's own area closes the keyboard.
void VTResetViewController::touchesBegan(const kit::ui::Touch&) { view()->endEditing(true); }

void VTResetViewController::tip(const std::string& text) { Common::initAlterView(text, view().get(), kTipTop); }

bool VTResetViewController::shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                                          const std::string& replacement) {
  // Measures the text as it would be after the edit, in UTF-16 units, so a character outside the
  // basic plane, such as most emoji, counts as two. With 17 characters in the field, pasting 3
  // more gives 20 and is refused, leaving the 17 and the flag as they were.
  const size_t length = kit::ui::utf16Length(kit::ui::replaceUtf16(field->text(), range, replacement));
  // The field takes no more than its placeholder promises (6-18); the edit
  // that would pass the limit is refused whole and the state stays.
  if (length > kMaxPassword) return false;
  // The tap handler relies on this flag and does not measure the password again, so it must be
  // updated on each accepted edit.
  use = length >= kMinPassword && length <= kMaxPassword;
  showPasswordAcceptable(use);
  return true;
}

void VTResetViewController::showPasswordAcceptable(bool acceptable) {
  // Called first for the look of the button; the line that turns taps back on must stay after it,
  // or a state set in here could win.
  account::setSubmitEnabled(*loginButton, acceptable);
  // The dim title says the password is not yet acceptable; a tap all the
  // same is answered with why (the tap's own check), not swallowed.
  loginButton->userInteractionEnabled = true;
}

// After each tap flag equals secureTextEntry. Starting from false, the text becomes hidden, the
// icon becomes the closed eye and flag turns true; the next tap undoes all three.
void VTResetViewController::isShowPassButtonClick() {
  myPassTextField->secureTextEntry = !flag;
  isShowPassButton->setImage(kit::ui::Image::imageNamed(flag ? "eye" : "eye_closed"));
  flag = !flag;
}

void VTResetViewController::LoginImmediatelyButtnClick(kit::ui::Button*) {
  // The button turns into its spinner at the tap and springs back when the
  // password is refused.
  loginButton->startLoadingAnimation();
  view()->endEditing(true);
  const std::string password = myPassTextField->text();
  // "1" registers a new account; any other type changes the password of an existing one. The two
  // actions name the phone number differently, username against phone, and only the registration
  // sends the device token.
  if (typeStr == "1") {
    urlStr = "register";
    postDic = {{"username", phoneNumStr}, {"password", password}, {"device_token", deviceToken()}};
  } else {
    urlStr = "modify_phone_password";
    postDic = {{"phone", phoneNumStr}, {"password", password}};
  }
  // The verified code goes along as the proof that the number is the user's.
  postDic.push_back({"code", codeStr});
  // Inserted at the front so that action leads the list, as in the other requests, although its
  // value is known only after the branch.
  postDic.insert(postDic.begin(), {"action", urlStr});
  // The fields have been filled by now, but nothing is sent for a password of the wrong length:
  // the tip appears at once and the button springs back a second later.
  if (!use) {
    tip(kBadPasswordTip);
    return account::later(*this, kRevertDelay, &VTResetViewController::revertLoginButton);
  }
  account::post(*this, account::kUserApi, postDic, &VTResetViewController::saveReply,
                &VTResetViewController::saveFailed);
}

// On success the spinner is left running until the flow closes. The user is stored before the
// reporter is given VTTools::uid(), so these two steps must keep their order.
void VTResetViewController::saveReply(const kit::Value& reply) {
  if (!account::succeeded(reply)) return account::later(*this, kRevertDelay, &VTResetViewController::revertLoginButton);
  tip(kDoneTip);
  VTTools::setSingletonObject(kit::Value(reply["uid"].textOr("")), keys::VTUID);
  auto& defaults = kit::UserDefaults::standard();
  // A position that was never stored is reported as a null value instead of holding the report
  // back.
  reporter::TRReporter::recordRegisterWithuid(VTTools::uid(), kit::Value(kRegisterType),
                                              defaults.object(keys::longitude).value_or(kit::Value()),
                                              defaults.object(keys::latitude).value_or(kit::Value()));
  // The close is only scheduled here, so the login request that follows is still built while the
  // screen and its password field exist.
  account::later(*this, kCloseDelay, &VTResetViewController::dismissNowVC);
  loginImmediatelyView();
}

// The request itself failed, so the tip and the revert come at once and the user can tap again
// with the same password.
void VTResetViewController::saveFailed() {
  tip(account::kNetworkErrorTip);
  revertLoginButton();
}

void VTResetViewController::revertLoginButton() { loginButton->revertAnimation(); }

// Logs in with the password just saved. The field's text is read now, and the reply handler
// captures nothing from the screen, so it can run after dismissNowVC without keeping the screen
// alive.
void VTResetViewController::loginImmediatelyView() {
  view()->endEditing(true);
  // The reply is wanted even after the flow has closed: it names the user.
  AFServer::registerUserWithUrl(account::kUserApi,
                                {{"action", "login"},
                                 {"username", phoneNumStr},
                                 {"password", myPassTextField->text()},
                                 {"device_token", deviceToken()},
                                 {"cid", kit::services::PushService::shared().clientId}},
                                [](const std::optional<kit::Value>& reply) {
                                  // If this login is refused the handler does nothing, and the
                                  // user id stored by saveReply stays in place.
                                  if (!reply || !account::succeeded(*reply)) return;
                                  // Replaces the id stored by saveReply with the one from the
                                  // login reply, which sits under data and not at the top level.
                                  VTTools::setSingletonObject(kit::Value((*reply)["data"]["id"].textOr("")),
                                                              keys::VTUID);
                                  reporter::TRReporter::recordLoginWithuid(VTTools::uid());
                                  // Logged in as the login screen logs in: the wallet is set up too.
                                  VTInitializeQvoPay().initQvoPayWithNetWorking();
                                },
                                nullptr);
}

// Dismisses the whole modal flow, unlike goBack, which returns a single step within it.
void VTResetViewController::dismissNowVC() {
  auto keep = sharedAs<VTResetViewController>();  // dismissing releases the screen
  if (auto* nav = navigationController()) nav->dismissViewControllerAnimated(true);
}

void VTResetViewController::goBack(kit::ui::Button*) {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
