#pragma once
// The least of the wallet's payment, recharge and withdrawal screens that the
// account screens and the facade open, until those screens are built: each
// carries the properties its openers set, its title and its way back; none
// talks to the gateway. installPayScreens() makes them what WalletScreens
// opens. Pushed on the wallet's navigation controller, which owns them. Main
// thread only.
#include <string>

#include "kit/foundation/Value.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/WalletScreens.h"

namespace wallet {

// The cashier: pays an order ("Pay") or a recharge ("Recharge").
class ChoosePayModeViewController : public BaseViewController {
 public:
  std::string comFrom;
  std::string amount;
  std::string dataBody;
  std::string sign;
  void viewDidLoad() override;
};

// Back goes to the balance page when it lies directly beneath, else to the
// screen the flow started from.
class RechargeViewController : public BaseViewController {
 public:
  void viewDidLoad() override;
  void baseBackButtonClick() override;
};

class WithDrawViewController : public BaseViewController, public WithDrawScreen {
 public:
  kit::Value amountBalance;
  int reloads = 0;  // how often a card binding asked it to load its cards again
  void viewDidLoad() override;
  void baseBackButtonClick() override;
  void reloadWithDrawVCData() override { ++reloads; }
};

class PayResultViewController : public BaseViewController {
 public:
  std::string payResultMode;
  std::string amount;
  std::string bankName;
  std::string bankNum;
  void viewDidLoad() override;
  void baseBackButtonClick() override;
};

class FailResultViewController : public BaseViewController {
 public:
  std::string failCode;
  std::string failMsg;
  std::string comFrom;
  void viewDidLoad() override;
  void baseBackButtonClick() override;
};

void installPayScreens();
// Every screen of the wallet that WalletScreens opens: the account screens and
// these (the application calls it once at start-up).
void installScreens();

}  // namespace wallet
