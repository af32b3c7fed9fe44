#pragma once
// The two screens of a payment or recharge with a saved card ("银行卡支付").
// BankCardPayViewController takes the pay password: the sixth digit has the
// gateway check it (checkPayPassword) and, when it is right, starts the card
// payment (quickPay), which sends an SMS code; a reply with a payment id opens
// BankCardCodePayViewController, which takes the code (checkQuicklyCode) with a
// 59 s countdown before a new code may be asked for. An accepted code settles
// a payment (queryMerge, QvoPayResultNotification) or completes a recharge
// (success page, QvoRechargeResultNotification). An answer to the code that
// says nothing (none, an error, a busy bank) is no refusal: the order's state
// is asked, and until it says paid or closed the payment or recharge is not
// yet known (the gateway may do the work late), in either mode: the
// confirmation is a payment handed off (Settlement::payingRequestSent) until
// its own answer tells, and a tap again while it may still pay asks the
// gateway first and sends nothing more until it is answered or closed.
//
// The pay password travels only enciphered. The code step keeps the plain
// digits to ask for a new code; they are wiped when that screen goes, and the
// first screen wipes its own. Both are pushed on the wallet's navigation
// controller, which owns them; a settlement keeps its screen until it has
// posted. Main thread only.
#include <memory>
#include <string>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/GatewayModels.h"
#include "wallet/core/PasswordTextView.h"
#include "wallet/core/Settlement.h"

namespace wallet {

class BankCardPayViewController : public BaseViewController, public PasswordTextViewDelegate {
 public:
  // Said of a refused password check whose answer carries no words of its own.
  static inline const std::string kWrongPasswordText = "密码错误，请重新输入";

  std::string comFrom;  // Settlement::kPayMode or kRechargeMode
  std::string orderId, amount, cardId;

  std::string passwordText;
  std::shared_ptr<PasswordTextView> passwordTextView;
  QuickPayModel model;

  ~BankCardPayViewController() override;
  void viewDidLoad() override;
  void setUI();
  void sendPassWord(const std::string& password, long tag) override;
  void certificatePayPassword(std::function<void(const kit::Value& reply)> continuation);
  void quickPayRequest(std::function<void(const kit::Value& reply)> continuation);

 private:
  void passwordChecked(const kit::Value& reply);
  void smsSent(const kit::Value& reply);
};

class BankCardCodePayViewController : public BaseViewController {
 public:
  // How long before a new code may be asked for.
  static constexpr int kCountdownSeconds = 59;
  // The gateway's message of a wrong SMS code.
  static inline const std::string kWrongCodeMsg = "报文交易要素格式错误密文域中参数sms_code校验失败";
  static constexpr int kCodeFieldTag = 106;

  std::string comFrom;
  QuickPayModel model;
  std::string amount, orderId, cardId;
  std::string password;  // plain digits, only to ask for a new code; wiped when the screen goes
  kit::Value paymentId;

  std::shared_ptr<kit::ui::TextField> codeTextField;
  std::shared_ptr<kit::ui::Label> timelLabel;
  std::shared_ptr<kit::ui::Button> getCodeButton, sureButton;
  int secondsLeft = 0;

  ~BankCardCodePayViewController() override;
  void viewDidLoad() override;
  // The code field gives the keyboard up when the step is covered (the
  // recharge's success page) or left, as a phone's field does off screen.
  void viewWillDisappear(bool animated) override;
  void setUI();
  void textFieldTextDidChange(const kit::Notification& notification);
  void getCodeButtonClick();
  void sureButtonClick();
  void touchesBegan(const kit::ui::Touch& touch) override;
  // Whether the countdown runs (label shown, new-code button hidden).
  bool counting() const { return secondsLeft > 0; }

 private:
  void startCountdown();
  void tick(int generation);
  // The code sent (checkQuicklyCode), once nothing else of the order may pay it.
  void confirmCode();
  // Its answer; `asked`: the member session it was sent in.
  void codeChecked(const GatewayReply& reply, Settlement::Session asked);
  // The recharge is credited: the success page, and the result posted.
  void rechargeCredited(const GatewayReply& reply);
  // Asks the order's state (the payment's or the recharge's) after the code
  // was accepted or its answer told nothing, and tells it: paid (credited),
  // closed, or (unpaid, or not learnt) not yet known.
  void settle(Settlement::Session asked);
  // A code was sent for confirmation and not yet refused: a second tap sends nothing.
  bool confirming_ = false;
  kit::ObserverToken textObserver_;
  int countdownGeneration_ = 0;
};

}  // namespace wallet
