#pragma once
// Changing the pay password: the entry screen ("重置支付密码") offers "我记得原
// 支付密码"; IdentityAuthInChangePayPasswordViewController ("身份验证") takes the
// current password and has the gateway check it; PayPasswordAgainViewController
// takes the new one twice and sends changePayPassword with both passwords
// enciphered. Every ending (done, refused, mismatched, "关闭") pops back to the
// entry screen, which the session state keeps as changePayPassword. The typed
// passwords are wiped once they are sent and when the screens go.
//
// Pushed on the wallet's navigation controller, which owns them. Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/PasswordTextView.h"

namespace wallet {

class ChangePayPasswordViewController : public BaseViewController {
 public:
  void viewDidLoad() override;
  void rememberPasswordButtonClick();
};

class IdentityAuthInChangePayPasswordViewController : public BaseViewController, public PasswordTextViewDelegate {
 public:
  std::string comeFrom;  // "remember"
  std::string rememberPasswordText;
  std::shared_ptr<PasswordTextView> rememberPasswordTextView;
  std::shared_ptr<kit::ui::Button> nextButton;

  ~IdentityAuthInChangePayPasswordViewController() override;
  void viewDidLoad() override;
  void sendPassWord(const std::string& password, long tag) override;
  void nextButtonClick();
  void CheckPayPasswordRequest();
  void touchesBegan(const kit::ui::Touch& touch) override;
};

class PayPasswordAgainViewController : public BaseViewController, public PasswordTextViewDelegate {
 public:
  // After the answer to the change, how long the toast stays before the flow
  // returns to the entry screen; and after a mismatch.
  static constexpr double kReturnDelay = 2.0;
  static constexpr double kMismatchReturnDelay = 1.0;

  std::string payPassword;  // the current password, as checked
  std::string passwordAgainText1;
  std::string passwordAgainText2;
  std::shared_ptr<PasswordTextView> passwordAgainTextView1;
  std::shared_ptr<PasswordTextView> passwordAgainTextView2;
  std::shared_ptr<kit::ui::Label> titleLabel;
  std::shared_ptr<kit::ui::Button> nextButton;

  ~PayPasswordAgainViewController() override;
  void viewDidLoad() override;
  void sendPassWord(const std::string& password, long tag) override;
  void nextButtonClick();
  void ChangePayPasswordRequest();
  void baseBackButtonClick() override;
  void touchesBegan(const kit::ui::Touch& touch) override;

 private:
  void wipeAll();
  // Runs baseBackButtonClick after a delay, while this screen lives.
  void returnAfter(double seconds);
};

}  // namespace wallet
