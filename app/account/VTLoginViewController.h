#pragma once
// VTLoginViewController: step one of registration ("1") and of the forgotten
// password ("2"): the user proves a mobile number with an SMS code. The get-code
// button asks the server for a code and then counts 59 seconds down before
// another may be asked for; "下一步" checks the typed code with the server and
// pushes step two (VTResetViewController) with the number and the code.
//
// Pushed by the login screen on its modal stack, which owns it. The countdown
// belongs to the screen and stops when the screen goes. Replies that come back
// after the screen has gone are dropped. Main thread only.
#include <memory>
#include <string>

#include "kit/foundation/Value.h"
#include "app/account/SmsCountdown.h"
#include "app/foundation/CardorPhoneNumberFormat.h"
#include "kit/ui/AnimatedLoginButton.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

namespace app {

class VTLoginViewController : public kit::ui::ViewController, private kit::ui::TextFieldDelegate {
 public:
  static inline const std::string kPagePath = "注册页/忘记密码页";
  static inline const std::string kBadPhoneTip = "请输入正确格式的手机号码";
  static inline const std::string kSentTip = "验证码以短信形式发送到手机,请耐心等待";
  static inline const std::string kSentMsg = "发送成功";
  static inline const std::string kCodeRefusedTip = "验证码校验失败";
  static inline const std::string kIncompleteTip = "请填写好完整的数据";
  static constexpr int kCodeTag = 222;
  static constexpr size_t kMinCodeLength = 4;  // more than three characters
  static constexpr double kTipTop = 400;

  std::string typeStr;  // "1" registration, "2" forgotten password
  bool use = false;     // the phone field holds a valid mobile number
  bool sure = false;    // the code field holds more than three characters
  bool flag = false;    // a code was sent and the countdown runs

  // Controls, owned by the screen's view.
  std::shared_ptr<kit::ui::View> phoneBakView, yanZhengBackView, tipsView;
  std::shared_ptr<CardorPhoneNumberFormat> phoneNumTextField;
  std::shared_ptr<kit::ui::TextField> yanZhenTextField;
  std::shared_ptr<kit::ui::Button> getYanZenButton, getArgeementButton, backButton;
  std::shared_ptr<kit::ui::AnimatedLoginButton> nextButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;

  // Actions
  void getYanZenButtonClick();
  void nextButtnClick(kit::ui::Button* sender);
  void agreementBtn(kit::ui::Button* sender);
  void goBack(kit::ui::Button* sender);
  void startTime();
  void gotoNextVC();
  // The phone text without blanks.
  std::string phoneNumber() const;

 private:
  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;

  void buildFields();
  void tip(const std::string& text);
  void smsReply(const kit::Value& reply);
  void smsFailed();
  void verifyReply(const kit::Value& reply);
  void verifyFailed();
  void revertNextButton();
  void countdownTick(int remaining);

  std::string verifiedCode_;          // the code the server accepted, handed to step two
  account::SmsCountdown countdown_;  // stops when the screen goes
};

}  // namespace app
