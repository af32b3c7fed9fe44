#pragma once
// Card binding, in three screens and a chooser, each pushed on the wallet's
// navigation controller (which owns them) with the flow's origin word:
// - BindCardViewController ("绑定银行卡"): holder's name (filled in from the
//   certified identity), identity number and card number; the card number is
//   looked up at the gateway (searchKabin) and everything goes to the next step.
// - IdentityAuthViewController ("身份验证"): bank and card kind (the chooser may
//   replace them), the mobile number registered at the bank; finds the card's
//   quick-payment brand, refuses credit cards, and asks for the SMS bind code.
// - CodeIdentityViewController ("身份验证"): the SMS code with a 59 s resend
//   countdown; confirms the binding, then returns to the screen that started
//   it (which reloads its cards) or back to the card-number screen.
// - ChooseCardTypeViewController ("选择卡类型"): the supported brands; reports
//   the chosen one to its delegate.
// Withdrawal origins ("WithDraw", "ChooseBankCard") bind a withdrawal card:
// the name is the certified one and no identity number is asked. Main thread
// only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/CountdownLabel.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Weak.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/GatewayModels.h"

namespace wallet {

// Whether an origin word binds a withdrawal card.
bool isWithdrawalOrigin(const std::string& comFrom);

class BindCardViewController : public BaseViewController {
 public:
  std::string comFrom;
  std::shared_ptr<kit::ui::TextField> nameContentTextField;
  std::shared_ptr<kit::ui::TextField> idNumTextField;
  std::shared_ptr<kit::ui::TextField> cardNumTextField;
  std::shared_ptr<kit::ui::Button> nextButton;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;
  void getUserTrueName();
  void nextButtonClick();
  void binCardRequest();
  void textFieldTextDidChange();

 private:
  void initBindCardView();
  kit::ObserverToken textObserver_;
};

class ChooseCardTypeViewControllerDelegate {
 public:
  virtual ~ChooseCardTypeViewControllerDelegate() = default;
  virtual void sendBankName(const std::string& bankName, std::optional<int64_t> bankId, const std::string& bankCode,
                            const std::string& categoryCode) {}
  virtual void sendBankName_BankId(const std::string& bankName, std::optional<int64_t> bankId) {}
};

class IdentityAuthViewController : public BaseViewController, public ChooseCardTypeViewControllerDelegate {
 public:
  static inline const std::string kChooseTitle = "点击选择银行卡类型";
  static inline const char* const kChosenColor = "0x136baf";

  std::string comFrom;
  std::string cardNum;
  std::string personName;
  std::string personIdNum;
  CardsModel cardModel;
  std::string bankCode;
  std::string categoryCode;
  std::string cardType;
  std::string bankName;
  std::optional<int64_t> brandId;
  std::string phoneNum;

  std::shared_ptr<kit::ui::Button> cardTypeButton;
  std::shared_ptr<kit::ui::TextField> phoneNumTextField;
  std::shared_ptr<kit::ui::Button> nextButton;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;
  void requestCardsListGetBrandId();
  void ChooseCardType();
  void protocolButtonClick();
  void nextButtonClick();
  void textFieldTextDidChange();
  // The chooser's report.
  void sendBankName(const std::string& bankName, std::optional<int64_t> bankId, const std::string& bankCode,
                    const std::string& categoryCode) override;

 private:
  void initForm();
  kit::ObserverToken textObserver_;
};

// The sendBindCode body of an origin: four fields for a withdrawal card, nine
// for a quick-payment card (after service and requestTime). Nothing when a
// field cannot be enciphered.
std::optional<kit::Value> sendBindCodeBody(const std::string& comFrom, std::optional<int64_t> brandId,
                                           const std::string& cardNum, const std::string& personName,
                                           const std::string& personIdNum, const std::string& mobile,
                                           const std::string& bankCode, const std::string& categoryCode);

class CodeIdentityViewController : public BaseViewController, public kit::ui::CountdownLabelDelegate {
 public:
  static constexpr double kCountdownSeconds = 59;
  static constexpr double kDialogFade = 0.3;
  static inline const std::string kSmsCodeRefused = "报文交易要素格式错误密文域中参数sms_code校验失败";
  static inline const std::string kIdCardRefused = "报文交易要素格式错误密文域中参数id_card校验失败";

  std::string comFrom;
  std::optional<int64_t> cardId;
  std::optional<int64_t> brandId;
  std::string cardNum;
  std::string personName;
  std::string personIdNum;
  std::string phoneNum;
  std::string bankCode;
  std::string categoryCode;

  std::shared_ptr<kit::ui::TextField> codeTextField;
  std::shared_ptr<kit::ui::CountdownLabel> timelLabel;
  std::shared_ptr<kit::ui::Button> getCodeButton;
  std::shared_ptr<kit::ui::Button> sureButton;
  std::shared_ptr<kit::ui::View> bgView;  // the dialog overlay while one shows

  ~CodeIdentityViewController() override;
  void viewDidLoad() override;
  void setUI();
  void getCodeButtonClick();
  void sureButtonClick();
  void initBindSuccessView();
  void initBindFailViewWithResponseDic(const kit::Value& reply);
  void okButtonClick();
  void cancelButtonClick();
  void rebindButtonClick();
  void alertViewDisappear();
  void textFieldTextDidChange();
  // Countdown label delegate
  void countdownDidFinish(kit::ui::CountdownLabel* label, double countTime) override;

 private:
  std::shared_ptr<kit::ui::View> dialogBox(double pictureHeight, const std::string& picture);
  kit::ObserverToken textObserver_;
};

class ChooseCardTypeViewController : public BaseViewController {
 public:
  std::optional<int64_t> bankId;  // the row that gets the check mark
  kit::ui::Weak<ChooseCardTypeViewControllerDelegate> delegate;
  std::vector<BrandsModel> queryBrandsArray;
  std::shared_ptr<kit::ui::ScrollView> scrollArea;

  void viewDidLoad() override;
  void initData();
  void initScrollView();
  void initCellButtonWithModel(const BrandsModel& model, long row);
  void removeAllSubViewsInScroll();
  void cellButtonClick(kit::ui::Button* row);
};

}  // namespace wallet
