#pragma once
// SetPasswordViewController ("设置支付密码") and AffirmPasswordViewController
// ("确认支付密码"): the member's first pay password, typed twice. Six digits on
// the first screen open the second; equal entries there enable "完成", which
// sends createPayPassword with the password enciphered, and the origin word
// decides where the flow goes (recharge, withdrawal, the host screen, or back
// to the cashier). The typed digits are wiped when a screen goes off screen
// and after they were sent.
//
// Pushed on the wallet's navigation controller, which owns them. Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/PasswordTextView.h"

namespace wallet {

// The label and the six-box entry both pay-password screens start with.
struct PasswordEntry {
  std::shared_ptr<kit::ui::Label> label;
  std::shared_ptr<PasswordTextView> box;
};
// Builds "title" under the bar and a box under it (tag, delegate), focused.
PasswordEntry makePasswordEntry(kit::ui::View& parent, const std::string& title, double labelWidth, long tag,
                                PasswordTextViewDelegate* delegate);
// Overwrites and empties a text that held a pay password.
void wipe(std::string& secret);

class SetPasswordViewController : public BaseViewController, public PasswordTextViewDelegate {
 public:
  std::string comFrom;
  std::weak_ptr<kit::ui::ViewController> popToVC;  // for "Pay" and "bindCard"
  std::string passwordText;
  std::shared_ptr<PasswordTextView> passwordTextView;

  ~SetPasswordViewController() override;
  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;
  void sendPassWord(const std::string& password, long tag) override;
};

class AffirmPasswordViewController : public BaseViewController, public PasswordTextViewDelegate {
 public:
  static constexpr int kAffirmButtonTag = 11;

  std::string passwordText;  // the first entry
  std::string comFrom;
  std::weak_ptr<kit::ui::ViewController> popToVC;
  std::string passwordAgainText;
  std::shared_ptr<PasswordTextView> passwordAgainTextView;

  ~AffirmPasswordViewController() override;
  void viewDidLoad() override;
  void sendPassWord(const std::string& password, long tag) override;
  void affirmBtnClick();

 private:
  void goOn();
  kit::ui::Button* affirmButton();
};

}  // namespace wallet
