#pragma once
// ChoosePayModeViewController: the cashier. In "Pay" mode it sends the host's
// order body and signature, untouched, as the order creation; in "Recharge"
// mode it asks for a recharge order of `amount`. Either reply is a merged
// order with its amount and channels, which the screen lists in a fixed order
// (balance, WeChat Pay, Alipay, the saved cards, a new card; a recharge has no
// balance row, since the balance cannot pay for its own top-up) with one chosen;
// the confirm button starts the chosen channel: the pay-password step of a
// balance payment, the saved-card steps, a card binding, the pay-password set-
// up, or an Alipay or WeChat Pay payment prepared with the gateway.
//
// The order is created anew at every appearance (a member back from a step
// sees a fresh order and the default choice); an answer that is no success
// about an order nor a paid or closed answer about this one (a refusal, a busy
// or erring gateway, an unreadable body, whatever merged order it carries;
// merged order 0 is none) leaves the order the cashier knows as it was, since
// a payment of it may be out. Leaving in pay mode tells the host "left" only
// when an answer told the order's state, no payment of its order may be out
// (of this cashier, or of an earlier one or an earlier run for the same host
// order) and the gateway did not say it is paid; else the state of each such
// order is asked and told: paid, or not known while a paying request of it
// never got an answer of its own (the gateway may still do its work) or an
// outside channel has not answered, or when the gateway said the host order
// paid and no order of it reads so, or when no answer ever told its state.
// In either mode a payment handed off (an outside channel, a card's
// confirmation) is recorded with the mode, and while one of this order may
// still pay it no other begins before the gateway has been asked: the
// cashier says that a payment of it is being confirmed, and goes on only once
// nothing of the open one can pay any more. A payment of another order waits
// while the wallet keeps as many payments of unknown outcome as it may
// (Unsettled). Money is compared in integer cents. Pushed on the wallet's
// navigation controller, which owns it; the replies reach it only while it
// lives, except the settlement after an Alipay payment, which keeps it until
// it has posted. Main thread only.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/GatewayModels.h"
#include "wallet/core/Settlement.h"

namespace wallet {

class ChoosePayModeViewController : public BaseViewController {
 public:
  // Entry types of the channel list.
  static inline const std::string kBalanceEntry = "balancePay";
  static inline const std::string kToolEntry = "tools";
  static inline const std::string kCardEntry = "cards";
  // The bank whose cards refuse payments of 1 yuan and less.
  static inline const std::string kSmallAmountBank = "招商银行";
  static constexpr int64_t kSmallAmountLimitCents = 100;
  // The return scheme the Alipay application comes back with.
  static inline const std::string kAlipayScheme = "vantiro";
  // WeChat Pay without the application's WeChat id, or a request the WeChat
  // application did not take.
  static inline const std::string kWeChatNotConfiguredText = "微信支付未配置，请选择其他支付方式";
  static inline const std::string kAlipayNotConfiguredText = "支付宝支付未配置，请选择其他支付方式";
  // The gateway's answer for a member without a wallet account, and what the
  // user reads on the account opening it is led to.
  static inline const std::string kNoAccountCode = "account01";
  static inline const std::string kOpenAccountFirstText = "请先开通钱包账户";
  static inline const std::string kWeChatNotOpenedText = "无法打开微信，请选择其他支付方式";

  std::string comFrom;  // Settlement::kPayMode ("Pay") or kRechargeMode ("Recharge")
  std::string amount;   // recharge: the amount to top up
  std::string dataBody, sign;

  CreateOrderModel model;
  kit::Value toolsArray = kit::Value::array();
  // {"type": kBalanceEntry | kToolEntry | kCardEntry, "data": ...} in display order.
  kit::Value payModeDataArray = kit::Value::array();
  long buttonTag = 0;
  bool isOverPay = false;
  std::string accountBalance;  // the balance row's amount, two decimals
  std::string payAmount;       // pay mode: the order amount, two decimals

  std::shared_ptr<kit::ui::View> topView, midView, bottomView;
  std::shared_ptr<kit::ui::Label> tipsLabel, payModeLabel, tipsLabel2;
  std::shared_ptr<kit::ui::ScrollView> scrollView;
  std::shared_ptr<kit::ui::ImageView> checkImageView;
  std::shared_ptr<kit::ui::Button> protocolButton, sureButton;
  std::vector<std::shared_ptr<kit::ui::Button>> rowButtons;
  std::vector<std::shared_ptr<kit::ui::ImageView>> rowChecks;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void createOrderRequest();
  void rechargeDataRequest();
  void reloadChoosePayModeVCDataComeFrom(const std::string& mode);

  void initTopViewWithModel();
  void initPayModeViewWithModel();
  void initBottomViewWithModel();

  void payModeButtonClick(kit::ui::Button* row);
  void protocolButtonClick() {}
  void sureButtonClick();
  void aliPayDataRequest();
  void weixinPayRequest();
  void goToFailResultViewControllerWithCode(const std::string& code, const std::string& msg, const std::string& com);
  void baseBackButtonClick() override;

  // The merged order's amount as the gateway sent it ("%@"), for the steps.
  std::string orderAmountText() const;
  // The order reply: the session's merged order, the areas built anew.
  void orderArrived(const GatewayReply& reply);

 private:
  bool isPay() const { return comFrom == Settlement::kPayMode; }
  bool isRecharge() const { return comFrom == Settlement::kRechargeMode; }
  // The amount a payment handed off from here moves: the order's as the
  // gateway sent it, or the top-up's.
  std::string handedAmount() const { return isPay() ? orderAmountText() : amount; }
  // Whether the tool of that code is listed in this mode.
  bool offered(const std::string& code) const;
  void removeAreas();
  void addRow(size_t index, const kit::Value& entry, double y, double height);
  void setChosen(long index);
  // Confirmation per entry type.
  void confirmBalance();
  void confirmCard(const kit::Value& card, int64_t amountCents);
  void confirmTool(const std::string& code);
  // isSetPayPassword, then the balance step or a card binding.
  void payPasswordGate(bool balance);
  void startWeChatPay();
  void prepareChannel(const std::string& service);
  // Alipay's page answered the hand-off of the merged order.
  void alipayCompleted(const std::string& mergeId, const kit::Value& result);
  void alipaySettled(const std::string& mergeId, const GatewayReply& reply, bool alipaySaidPaid);
  // The merged orders of this cashier's order (its own, every one it named,
  // and in pay mode every one out for its host order) whose payment handed
  // off may still pay them.
  std::vector<std::string> ordersStillPaying() const;
  // Before another payment begins while one of those is open: the gateway is
  // asked about them (Settlement::beforePaying); paid is told as paid, still
  // open says so (beingConfirmedText) and offers nothing else, and only when
  // nothing of them can pay any more does the confirmation go on.
  void askOpenPayments();
  void openPaymentPaid(const GatewayReply& reply);
  const std::string& beingConfirmedText() const;
  bool askingOpen_ = false;  // askOpenPayments' queries are out
  // The order was refused for want of an account: account opening is pushed.
  void leadToAccountOpening();
  bool ledToAccountOpening_ = false;
  // As many payments of unknown outcome are kept as the wallet may: their
  // orders' states are asked (settling those paid or closed), and the
  // confirmation goes on when that made room, else waits with a word.
  void askKeptPayments();
  bool askingKept_ = false;  // askKeptPayments' queries are out
  // The back button's result: {"10086", "支付失败"}.
  static kit::Value leftResult();
  // Back from a cashier whose order may be paid (the gateway said so, or a
  // payment of it, or of its host order, is out): the state of each of those
  // merged orders is asked, one after another, and the host hears "paid" when
  // one is, "not known" when one could not be learnt, and "left" only when
  // none is paid.
  void leavePaidOrder(std::vector<std::string> mergeIds);
  void askOnLeaving(std::shared_ptr<const std::vector<std::string>> mergeIds, size_t next, bool unknown);
  void leftAfterAsking(Settlement::Outcome outcome, const GatewayReply& paid);
  // The answer to the order request names no merged order (it says nothing,
  // or refuses without one): the order this cashier knows stays its order.
  void orderNotNamed(const GatewayReply& reply);
  // What the user reads of an order answer that names no order to pay.
  static std::string notNamedText(const GatewayReply& reply);
  // The last order answer that told the host order's state said it is paid
  // ("pay03"), naming this merged order (empty when it named none, or 0).
  // Leaving then tells it paid, or not known: never left unpaid.
  void hearPaidWord(const GatewayReply& reply);
  bool paidSaid_ = false;
  std::string paidSaidOrder_;
  // An order answer told the order's state: created or found ("000", unpaid
  // then), paid ("pay03") or closed ("pay06"). A cashier that never learnt it
  // tells the host on leaving that the outcome is not known, never "left".
  bool stateTold_ = false;
  // The merged order asked about it: the one named, else this cashier's own.
  const std::string& paidOrderAsked() const { return paidSaidOrder_.empty() ? orderMergeId_ : paidSaidOrder_; }
  // The merged order this cashier's own order request named (empty until one
  // did). The wallet's shared merged order may still be an earlier cashier's,
  // paid or handed off, which leaving this one must not report.
  std::string orderMergeId_;
  // Every merged order this cashier's order requests named, oldest first: a
  // host body without a number gets a new merged order at each request, and
  // a payment of an earlier one, made here, may have charged the host order.
  std::vector<std::string> namedOrders_;
  // The host's order number (merchantOrderNo of the host's body; empty when
  // it names none): a payment of the same host order may be out from an
  // earlier cashier or an earlier run, whose merged order this one never named.
  std::string merchantOrderNo_;
  // Ticks the card that a binding started here added, when the list comes back.
  void keepTheCardJustBound();
  std::set<std::string> listedCards_;  // ids of the card rows of the last list
  bool bindingStarted_ = false;        // a card binding was opened from here
  bool leaving_ = false;       // leavePaidOrder's query is out
};

}  // namespace wallet
