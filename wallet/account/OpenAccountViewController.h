#pragma once
// OpenAccountViewController ("实名认证"): an uncertified member types the name
// on the identity card and the identity number; the gateway certifies them
// (the number goes out enciphered), and the interrupted flow goes on: to
// setting the pay password when there is none, else to the withdrawal, the
// pay-password change or back to the cashier.
//
// ServiceProtocolViewController ("服务协议"): the wallet's service agreement,
// opened from card binding.
//
// Pushed on the wallet's navigation controller, which owns them. Main thread only.
#include <memory>
#include <string>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"
#include "wallet/core/BaseViewController.h"

namespace wallet {

class OpenAccountViewController : public BaseViewController {
 public:
  std::string comFrom;                             // "WithDraw", "ChangePayPassword" or "Pay"
  kit::Value amountBalance;                        // handed to the withdrawal screen
  std::weak_ptr<kit::ui::ViewController> popToVC;  // handed to the pay-password setting

  std::shared_ptr<kit::ui::TextField> nameTextField;
  std::shared_ptr<kit::ui::TextField> numTextField;
  std::shared_ptr<kit::ui::Button> nextButton;
  std::shared_ptr<kit::ui::View> bgView;
  std::shared_ptr<kit::ui::View> topView;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;

  void textFieldTextDidChange();
  void nextBtnClick();
  void keyboardWillHide(const kit::Notification& notification);

 private:
  void initTopView();
  void passwordAnswered(const kit::Value& reply);
  kit::ObserverToken textObserver_;
  kit::ObserverToken keyboardObserver_;
};

class ServiceProtocolViewController : public BaseViewController {
 public:
  void viewDidLoad() override;
};

}  // namespace wallet
