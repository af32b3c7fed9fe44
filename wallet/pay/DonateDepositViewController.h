#pragma once
// DonateDepositViewController ("提交保证金"): the page for handing in an auction
// deposit, with fixed amounts and texts. No flow of the application opens it;
// its button opens a cashier without a mode word, which asks for nothing.
// Owned by the navigation controller it is pushed on. Main thread only.
#include <memory>

#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"
#include "wallet/core/BaseViewController.h"

namespace wallet {

class DonateDepositViewController : public BaseViewController {
 public:
  std::shared_ptr<kit::ui::View> topTipsView;
  std::shared_ptr<kit::ui::ImageView> checkImageView;

  void viewDidLoad() override;
  void protocolButtonClick() {}
  void sureButtonClick();
};

}  // namespace wallet
