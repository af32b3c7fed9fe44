#pragma once
// VTResetViewController: step two of registration ("1") and of the forgotten
// password ("2"): the new password, 6 to 18 characters. On success it stores the
// new user, reports the registration, logs in with the new password in the
// background and closes the whole modal login flow 1.5 s later.
//
// The request carries the code that step one verified, so that the server can
// tie the password to the proven number. Pushed by step one on the login
// screen's modal stack, which owns it. Main thread only.
#include <memory>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/AnimatedLoginButton.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

namespace app {

class VTResetViewController : public kit::ui::ViewController, private kit::ui::TextFieldDelegate {
 public:
  static inline const std::string kPagePath = "设置密码页(忘记密码/注册)";
  static inline const std::string kBadPasswordTip = "密码格式不正确，长度应该为6-18位";
  static inline const std::string kDoneTip = "操作成功";
  static constexpr size_t kMinPassword = 6, kMaxPassword = 18;
  static constexpr int kRegisterType = 3;  // the reporter's kind of a registration
  static constexpr double kTipTop = 400;

  std::string typeStr;      // "1" registration, "2" forgotten password
  std::string phoneNumStr;  // the verified number without blanks
  std::string codeStr;      // the SMS code step one verified
  bool use = false;         // the password is 6 to 18 characters
  bool flag = false;        // the password's visibility toggle
  std::string urlStr;       // the action of the request being built
  kit::net::Fields postDic;

  // Controls, owned by the screen's view.
  std::shared_ptr<kit::ui::View> fieldBackView;
  std::shared_ptr<kit::ui::TextField> myPassTextField;
  std::shared_ptr<kit::ui::Button> isShowPassButton, backButton;
  std::shared_ptr<kit::ui::AnimatedLoginButton> loginButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;

  // Actions
  void LoginImmediatelyButtnClick(kit::ui::Button* sender);
  void isShowPassButtonClick();
  void loginImmediatelyView();
  void dismissNowVC();
  void goBack(kit::ui::Button* sender);

 private:
  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;

  // The login button's look for the typed password: a dim title until it is
  // acceptable. The button takes its tap either way.
  void showPasswordAcceptable(bool acceptable);
  void tip(const std::string& text);
  void saveReply(const kit::Value& reply);
  void saveFailed();
  void loginReply(const kit::Value& reply);
  void revertLoginButton();
};

}  // namespace app
