#pragma once
// PayViewController ("余额支付"): pays the merged order from the wallet balance
// with the six-digit pay password. The confirm button sends balancePay with
// the password enciphered; an accepted payment settles the merged order two
// seconds later and posts the settlement with the amount; a refused one posts
// the refusal and stays ("支付失败"). An answer that says nothing (none, an
// error, a busy gateway) is no refusal: the order's state is asked the same
// way, and until it says paid or closed the payment reads as not yet known
// ("确认中"; the gateway may do the work late), and stays kept: a tap again
// then asks the order first, and pays only once nothing of the first can pay
// it any more (paid is told as paid, still open as being confirmed). The host's
// observer decides where the user goes: this screen opens no result page. The
// typed digits are wiped when the screen goes.
//
// Pushed by the cashier on the wallet's navigation controller, which owns it;
// a settlement keeps it until it has posted. Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/PasswordTextView.h"
#include "wallet/core/Settlement.h"

namespace wallet {

class PayViewController : public BaseViewController, public PasswordTextViewDelegate {
 public:
  std::string comFrom;  // "Pay"
  std::string orderId;  // the merged order
  std::string payMode;  // "PayWithBalance"
  std::string cardId;   // "1", not read
  std::string amount;   // the order amount as the gateway sent it

  std::string passwordText;
  std::shared_ptr<PasswordTextView> passwordTextView;
  std::shared_ptr<kit::ui::Button> sureButton;

  ~PayViewController() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;
  void sendPassWord(const std::string& password, long tag) override;
  void sureButtonClick();
  void balancePayRequest();

 private:
  void initPayView();
  // Asks the order's state after balancePay was accepted or told nothing,
  // and posts it: paid, closed, or (unpaid, or not learnt) not yet known.
  // `asked`: the member session the payment was sent in.
  void settle(Settlement::Session asked);
  // A payment was sent and not yet refused: a second tap sends nothing (a
  // double tap must not ask the gateway twice).
  bool paying_ = false;
};

}  // namespace wallet
