#pragma once
// VTRegisterViewController: the application's login screen and login gate. A
// screen that needs a user and finds no `VTUID` presents it modally inside a new
// navigation stack, with `modalView` set and a tag (`loginComeFromStr`) naming
// itself; after a login the screen closes and runs the tag's follow-up (the home
// screen's message box for "MianViewToMessgeBox", RegistBackRefesh for the
// teacher-list tags). Phone-and-password login: the phone field validates as
// typed, the password enables the button from three characters, and the reply
// stores the user, tells the reporter and starts the wallet set-up before the
// screen closes 1.5 s later. Outside-account login: QQ (the kit's login object
// and profile), WeChat (a random state per request, checked by the delegate on
// return; the delegate's WechatLoginSuccess brings the profile) and Weibo (the
// delegate's SinaLoginSuccess, then the open API's profile) end in one signed
// "third_login" request.
//
// A plain view controller (it draws no bar). The presenting stack owns it; the
// calling screens are held weakly (an expired one gets no follow-up). Replies
// that come back after the screen has gone still store the user. Main thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/CardorPhoneNumberFormat.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Value.h"
#include "kit/services/TencentOAuth.h"
#include "kit/ui/AnimatedLoginButton.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

namespace app {

// The optional receiver of the teacher-list tags' follow-up.
class VTRegisterViewControllerDelegate {
 public:
  virtual ~VTRegisterViewControllerDelegate() = default;
  virtual void RegistBackRefesh() = 0;
};

class VTRegisterViewController : public kit::ui::ViewController,
                                 private kit::ui::TextFieldDelegate,
                                 private kit::services::TencentSessionDelegate {
 public:
  static inline const std::string kPagePath = "登录页";
  static inline const std::string kMessageBoxTag = "MianViewToMessgeBox";
  static inline const std::string kLoginTitle = "登  录";  // two blanks
  static inline const std::string kBadPhoneTip = "请输入正确的手机号码格式";
  static inline const std::string kNetworkErrorTip = "网络错误,请检查网络连接";
  static constexpr int kPasswordTag = 222;
  static constexpr size_t kMinPasswordLength = 3;
  static constexpr std::chrono::milliseconds kTipDelay{500};
  static constexpr std::chrono::milliseconds kCloseDelay{1500};
  static constexpr double kTipTop = 400;
  static constexpr double kDimTitleAlpha = 0.4;
  static inline const std::string kThirdLoginFailed = "登录失败，请重新登录";
  static inline const std::string kNoWechat = "您尚未安装微信客户端";
  // Outside-account sources (`third_source`, `deBindingStatusKey`).
  static inline const std::string kSourceQQ = "1";
  static inline const std::string kSourceWechat = "2";
  static inline const std::string kSourceWeibo = "3";
  static inline const std::string kDeBindingStatusKey = "deBindingStatusKey";  // source of the last outside login
  static inline const std::string kThirdLoginTitle = "其他登录方式";
  static constexpr double kThirdPanelHeight = 120;
  static constexpr double kThirdIconSize = 45;
  // The close button at the top left: the way back without logging in.
  static constexpr double kBackButtonSize = 44;
  static inline const std::string kBackImage = "arrow_back";

  std::string loginComeFromStr;
  bool modalView = false;
  std::weak_ptr<kit::ui::ViewController> mainReservationVC;  // the home screen; expired: no follow-up
  std::weak_ptr<kit::ui::ViewController> reserveVC;          // kept for the caller only
  std::weak_ptr<VTRegisterViewControllerDelegate> delegate;  // expired: no RegistBackRefesh
  bool use = false;      // the phone field holds a valid mobile number
  bool passUse = false;  // the password holds at least three characters
  std::string openID;    // the outside account being logged in (Weibo: first its token)
  std::unique_ptr<kit::services::TencentOAuth> tencentOAuth;  // made anew per QQ tap

  // Controls, owned by the screen's view.
  std::shared_ptr<CardorPhoneNumberFormat> phoneField;
  std::shared_ptr<kit::ui::TextField> passFiled;
  std::shared_ptr<kit::ui::Button> backButton, eyeBtn, registerLink, forgetLink;
  std::shared_ptr<kit::ui::AnimatedLoginButton> loginButton;
  std::shared_ptr<kit::ui::View> thirdLoginView;
  std::shared_ptr<kit::ui::Label> thirdLoginLabel;
  std::shared_ptr<kit::ui::Button> QQLoginButton, WechatLoginButton, SinaLoginButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Actions
  void LoginButtnClick(kit::ui::Button* sender);
  void eyeBtnClick(kit::ui::Button* sender);
  void goBack(kit::ui::Button* sender);
  void toForgetVC(kit::ui::Button* sender);
  void goLogin(kit::ui::Button* sender);
  void gobackPervc();
  void QQLoginButtonClick(kit::ui::Button* sender);
  void WechatLoginButtonClick(kit::ui::Button* sender);
  void SinaLoginButtonClick(kit::ui::Button* sender);
  void sinaLoginSuccess(const kit::Notification& notification);
  void wechatLoginSuccess(const kit::Notification& notification);
  // The signed "third_login" request for an outside account (a number id is
  // sent as its decimal text).
  void UnionLogin(const kit::Value& openId, const kit::Value& nickName, const kit::Value& avatar,
                  const std::string& source);
  // The screen's own tip: a fading label at y 400.
  void initAlterView(const std::string& text);

 private:
  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;

  // QQ login object delegate
  void tencentDidLogin() override;
  void tencentDidNotLogin(bool cancelled) override;
  void tencentDidNotNetWork() override {}
  void getUserInfoResponse(const kit::services::APIResponse& response) override;

  void buildThirdLoginPanel();
  // Registration ("1") or the forgotten password ("2"), on this modal stack.
  void pushCodeStep(const std::string& typeStr);
  void thirdLoginReply(const std::optional<kit::Value>& reply, const std::string& source);
  void weiboProfileReply(const std::optional<kit::Value>& profile);
  // The follow-up of the tag after a login, once the screen is dismissed.
  void runTagFollowUp();
  static void alert(const std::string& title, const std::string& message);

  void setLoginEnabled(bool enabled);
  void loginReply(const std::optional<kit::Value>& reply);
  void loginFailed();
  // After delay, on the main loop, while the screen lives.
  void later(std::chrono::milliseconds delay, void (VTRegisterViewController::*step)());
  void revertLoginButton();
  void showReplyMessage();
  std::string replyMsg_;  // the last reply's msg, shown after the tip delay
  std::vector<kit::ObserverToken> observers_;  // the two login notices; removed with the screen
};

}  // namespace app
