#pragma once
// The least of the recharge and withdrawal screens that the account screens
// and the facade open, until those screens are built: each carries the
// properties its openers set, its title and its way back; none talks to the
// gateway. Pushed on the wallet's navigation controller, which owns them. Main
// thread only.
#include <string>

#include "kit/foundation/Value.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/WalletScreens.h"

namespace wallet {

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

}  // namespace wallet
