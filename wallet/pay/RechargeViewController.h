#pragma once
// RechargeViewController ("充值"): the amount of a recharge. The field takes at
// most nine characters of an amount (digits, one ".", two decimals); "下一步"
// refuses a malformed or zero amount, trims leading zeros, writes the amount
// with two decimals where it had none and opens the cashier in recharge mode.
// It sends no request. Back returns to the balance page when it lies directly
// beneath, else to the host screen.
//
// Pushed on the wallet's navigation controller, which owns it. Main thread only.
#include <memory>
#include <string>

#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"
#include "wallet/core/BaseViewController.h"

namespace wallet {

class RechargeViewController : public BaseViewController, public kit::ui::TextFieldDelegate {
 public:
  static constexpr int kPriceFieldTag = 107;

  std::shared_ptr<kit::ui::TextField> priceTextField;
  std::shared_ptr<kit::ui::Button> nextButton;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;
  void nextButtonClick();
  void textFieldTextDidChange(const kit::Notification& notification);
  void baseBackButtonClick() override;

  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;

 private:
  kit::ObserverToken textObserver_;
};

}  // namespace wallet
