#pragma once
// VTPersonGetNewNumViewController: binds a mobile number to the account
// (binding mode, no number yet: with the account password) or replaces the
// bound one (change mode), proven by an SMS code. An account linked to an
// outside account changes its number through "third_bind_mobile", any other
// through "modifyPhone".
//
// Pushed by the personal information page, whose stack owns it; the page
// reloads the profile when it shows again. The countdown belongs to the screen
// and stops when the screen goes. Main thread only.
#include <memory>
#include <string>

#include "kit/foundation/Value.h"
#include "app/account/SmsCountdown.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

namespace app {

class VTPersonGetNewNumViewController : public VTBaseViewController, private kit::ui::TextFieldDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-个人信息页-绑定手机/修改手机号";
  static inline const std::string kBadPhoneTip = "请输入正确的手机号格式";
  static inline const std::string kWrongCodeTip = "验证码输入有误";
  static constexpr int kPhoneTag = 111, kCodeTag = 222, kPasswordTag = 333;
  static constexpr size_t kMinCode = 4, kMinPassword = 6;

  std::string primaryMoblie;  // empty: binding mode
  bool isThirdLogin = false;  // the account is linked to an outside account
  bool use = false, isCode = false, flag = false;

  // Controls, owned by the screen's view.
  std::shared_ptr<kit::ui::View> phoneBkv, codeBkv;
  std::shared_ptr<kit::ui::TextField> phoneFiled, codeFiled, passTextField;
  std::shared_ptr<kit::ui::Button> getYanZenBtn, sureButton;
  std::shared_ptr<kit::ui::Label> headTitle, topTitle, warningLabel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;

  // Actions
  void getYanZenBtnClick();
  void sureBtnClick();
  void changePhoneNumBtnClick();
  void startTime();
  void dismissNowVC();
  void goBackVC(kit::ui::Button* sender);
  bool bindingMode() const { return primaryMoblie.empty(); }

 private:
  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;

  void buildFields();
  void buildPasswordBox();
  void setSureEnabled(bool enabled);
  void tip(const std::string& text);
  void smsReply(const kit::Value& reply);
  void bindReply(const kit::Value& reply);
  void modifyReply(const kit::Value& reply);
  void modifyFailed();
  void verifyReply(const kit::Value& reply);
  void countdownTick(int remaining);
  void closeLater();

  account::SmsCountdown countdown_;  // stops when the screen goes
};

}  // namespace app
