#pragma once
// VTRegisterViewController: the application's login screen and login gate. A
// screen that needs a user and finds no `VTUID` presents it modally inside a new
// navigation stack, with `modalView` set and a tag (`loginComeFromStr`) naming
// itself; after a login the screen closes and runs the tag's follow-up (the home
// screen's message box for "MianViewToMessgeBox", RegistBackRefesh for the
// teacher-list tags). This unit holds the phone-and-password login: the phone
// field validates as typed, the password enables the button from three
// characters, and the reply stores the user, tells the reporter and starts the
// wallet set-up before the screen closes 1.5 s later.
//
// A plain view controller (it draws no bar). The presenting stack owns it; the
// calling screens are held weakly (an expired one gets no follow-up). Replies
// that come back after the screen has gone still store the user. Main thread only.
#include <chrono>
#include <memory>
#include <string>

#include "app/foundation/CardorPhoneNumberFormat.h"
#include "kit/foundation/Value.h"
#include "kit/ui/AnimatedLoginButton.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

namespace app {

// The optional receiver of the teacher-list tags' follow-up.
class VTRegisterViewControllerDelegate {
 public:
  virtual ~VTRegisterViewControllerDelegate() = default;
  virtual void RegistBackRefesh() = 0;
};

class VTRegisterViewController : public kit::ui::ViewController, private kit::ui::TextFieldDelegate {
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

  std::string loginComeFromStr;
  bool modalView = false;
  std::weak_ptr<kit::ui::ViewController> mainReservationVC;  // the home screen; expired: no follow-up
  std::weak_ptr<kit::ui::ViewController> reserveVC;          // kept for the caller only
  std::weak_ptr<VTRegisterViewControllerDelegate> delegate;  // expired: no RegistBackRefesh
  bool use = false;      // the phone field holds a valid mobile number
  bool passUse = false;  // the password holds at least three characters

  // Controls, owned by the screen's view.
  std::shared_ptr<CardorPhoneNumberFormat> phoneField;
  std::shared_ptr<kit::ui::TextField> passFiled;
  std::shared_ptr<kit::ui::Button> eyeBtn;
  std::shared_ptr<kit::ui::AnimatedLoginButton> loginButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Actions
  void LoginButtnClick(kit::ui::Button* sender);
  void eyeBtnClick(kit::ui::Button* sender);
  void goBack(kit::ui::Button* sender);
  void gobackPervc();
  // The screen's own tip: a fading label at y 400.
  void initAlterView(const std::string& text);

 private:
  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;

  void setLoginEnabled(bool enabled);
  void loginReply(const std::optional<kit::Value>& reply);
  void loginFailed();
  // After delay, on the main loop, while the screen lives.
  void later(std::chrono::milliseconds delay, void (VTRegisterViewController::*step)());
  void revertLoginButton();
  void showReplyMessage();
  std::string replyMsg_;  // the last reply's msg, shown after the tip delay
};

}  // namespace app
