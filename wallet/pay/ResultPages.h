#pragma once
// The wallet's own result pages. PayResultViewController is the success page
// of a recharge ("充值详情"), a withdrawal ("提现详情", its three stages with
// the last one still grey) or a payment ("支付详情"); FailResultViewController
// tells that a payment or recharge did not go through, with the gateway's
// message and code. Neither has a back button: their one button leaves the
// wallet for the host screen the flow started from. They send nothing and
// post nothing; their openers post the results.
//
// Pushed on the wallet's navigation controller, which owns them; built once at
// load. Main thread only.
#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "wallet/core/BaseViewController.h"

namespace wallet {

class PayResultViewController : public BaseViewController {
 public:
  std::string payResultMode;  // "PayWithRecharge", "PayWithDraw" or "PayWithPay"
  std::string amount;
  std::string bankName;  // withdrawal
  std::string bankNum;   // withdrawal: "尾号1234"

  std::shared_ptr<kit::ui::View> panel;
  std::shared_ptr<kit::ui::View> rechargeView, payView;
  std::shared_ptr<kit::ui::Label> withdrawPriceTipLabel;

  void viewDidLoad() override;
  void sureButtonClick();

 private:
  void initPayResultView();
  // The recharge and payment block; answers the bottom of its amount row.
  double successBlock(const std::string& image, const std::string& heading, const std::string& caption);
  // The withdrawal block; answers the bottom of its amount caption.
  double withdrawBlock();
  double separator(double y);
};

class FailResultViewController : public BaseViewController {
 public:
  std::string comFrom;  // "PayFail", "RechargeFail" or "WithDrawFail"
  std::string failMsg;
  std::string failCode;

  void viewDidLoad() override;
  void initFailResultView();
  void backButtonClick();
};

}  // namespace wallet
