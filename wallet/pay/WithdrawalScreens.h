#pragma once
// The three screens of a withdrawal. WithDrawViewController ("提现") asks the
// gateway for the cards that take withdrawals (queryCards, withdraw2card),
// shows the first as the target, lets the member pick another or bind one,
// and takes an amount no larger than the available balance (compared in whole
// cents). ChooseBankCardViewController ("选择银行卡") lists those cards with
// the current one ticked and hands the choice back. BalanceWithDrawViewController
// ("余额提现") takes the pay password and sends withdraw with it enciphered:
// an accepted withdrawal ("000", or "111" for one in progress) opens the
// success page, a refused one clears the password and shows the gateway's
// message; both then post QvoWithDrawResultNotification. An answer that says
// nothing (none, an unreadable body, an error) is neither: the result is not
// yet known, and the request keeps its id for a tap again. One withdrawal (a
// card and an amount) is one request id until the gateway's own record tells
// its outcome, whatever pay password is typed: a refusal of it sent again, or
// a new confirmation of it, reads the statement first.
//
// Pushed on the wallet's navigation controller, which owns them; replies reach
// a screen only while it lives. The typed password is wiped when the
// confirmation goes and after a refusal. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Weak.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/GatewayModels.h"
#include "wallet/core/PasswordTextView.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"

namespace wallet {

class ChooseBankCardViewControllerDelegate {
 public:
  virtual ~ChooseBankCardViewControllerDelegate() = default;
  virtual void sendBankName(const std::string& bankName, const std::string& lastNum, const Number& bankId,
                            const std::string& bankCode) = 0;
};

// "尾号" and the last four characters of a card number.
std::string cardTail(const std::string& cardNum);
// queryCards for the cards that take withdrawals.
kit::Value withdrawCardsBody();

class WithDrawViewController : public BaseViewController,
                               public WithDrawScreen,
                               public ChooseBankCardViewControllerDelegate,
                               public kit::ui::TextFieldDelegate {
 public:
  static constexpr int kPriceFieldTag = 108;

  kit::Value amountBalance;  // the available balance, as the opener gave it
  std::vector<CardsModel> queryCardsArray;
  Number bankId;
  std::string bankCode;

  std::shared_ptr<kit::ui::Button> topViewButton;
  std::shared_ptr<kit::ui::ImageView> bankImageView;
  std::shared_ptr<kit::ui::Label> bankNameLabel, bankNumLabel, tipsLabel;
  std::shared_ptr<kit::ui::View> midView;
  std::shared_ptr<kit::ui::TextField> priceTextField;
  std::shared_ptr<kit::ui::Button> nextButton;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;
  void initData();
  void topViewButtonClick();
  void allWithDrawButtonClick();
  void nextButtonClick();
  void reloadWithDrawVCData() override;
  void sendBankName(const std::string& bankName, const std::string& lastNum, const Number& bankId,
                    const std::string& bankCode) override;
  void textFieldTextDidChange(const kit::Notification& notification);
  void baseBackButtonClick() override;

  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;

 private:
  void cardsArrived(const GatewayReply& reply);
  void initTopView();
  void initMidView();
  void updateNextButton();
  kit::ObserverToken textObserver_;
};

class ChooseBankCardViewController : public BaseViewController {
 public:
  Number bankId;  // the withdrawal screen's current card
  kit::ui::Weak<ChooseBankCardViewControllerDelegate> delegate;
  std::vector<CardsModel> queryCardsArray;
  std::shared_ptr<kit::ui::ScrollView> scrollView;

  void viewDidLoad() override;
  void initData();
  void cellButtonClick(kit::ui::Button* row);
  void rightCustomButtonClick() override;
  void removeAllSubViewsInScroll();

 private:
  void addRow(size_t index);
};

class BalanceWithDrawViewController : public BaseViewController, public PasswordTextViewDelegate {
 public:
  // Said when an earlier confirmation's withdrawal of the same amount to the
  // same card went unanswered and a line of the statement names it (that
  // card, that amount, from the clock slack before it left on, and no
  // withdrawal known to have been made accounts for the line): this tap moved
  // nothing, the next one is a withdrawal of its own.
  static inline const std::string kEarlierWentThroughText = "上一笔相同的提现已受理，本次未提交；如需再提现一笔，请再次确认";
  // Said when whether that earlier withdrawal went through cannot be learnt.
  static inline const std::string kEarlierUnresolvedText = "上一笔相同的提现结果确认中，请稍后再试";
  // The statement is read in pages of this many lines, up to this many pages.
  static constexpr int kStatementLines = 50;
  static constexpr int kStatementPages = 20;

  std::string amount, cardId, bankName, bankNum;
  std::string passwordText;
  std::shared_ptr<PasswordTextView> passwordTextView;
  std::shared_ptr<kit::ui::Button> sureButton;

  ~BalanceWithDrawViewController() override;
  void viewDidLoad() override;
  void touchesBegan(const kit::ui::Touch& touch) override;
  void sendPassWord(const std::string& password, long tag) override;
  void sureButtonClick();

 private:
  // Every line read, or nothing when a page could not be read.
  using StatementLines = std::optional<std::vector<kit::Value>>;
  // The withdrawal's answer (nothing: none came), read by the one rule of the
  // wallet's outcomes; `again`: its id went before.
  void withdrawAnswered(const kit::Value& body, const GatewayReply& reply, bool again);
  // The gateway refused this confirmation, and its request is settled.
  void refused(const GatewayReply& reply);
  void clearPassword();
  // Withdrawals of this card and amount learnt as made whose statement lines
  // may lie near a request sent at `sentAtMs`, oldest first.
  std::vector<QvoPaySingleton::AnsweredWithdrawal> knownAround(int64_t sentAtMs) const;
  // Whether the statement lines name the earlier withdrawal sent at
  // `sentAtMs`: a line of this card and amount from the clock slack before it
  // left on that no withdrawal learnt as made accounts for.
  bool statementNames(const std::vector<kit::Value>& flows, int64_t sentAtMs) const;
  // Reads every page of the available account's money-out lines from
  // `fromMs` to the slack after now.
  void readStatement(int64_t fromMs, std::function<void(const StatementLines&)> done);
  // Sends the withdrawal with its request id (the intent's kept one, or a new one).
  void send(kit::Value body);
  // The earlier request of the same intent is unknown: the statement tells
  // whether it went through, before its id is sent again (`refusal` empty),
  // or after the gateway refused it sent again (`refusal`).
  void askEarlier(const kit::Value& body, const QvoPaySingleton::PendingRequest& earlier,
                  const std::optional<GatewayReply>& refusal);
  bool asking_ = false;  // the statement query is out
};

}  // namespace wallet
