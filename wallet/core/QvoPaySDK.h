#pragma once
// QvoPaySDK: the host application's only entrance into the wallet.
//
// The host initialises it with the member's credentials and keys, then starts
// one of six flows (pay an order, recharge, withdraw, change the pay password,
// show the balance, manage cards) with its navigation controller and the screen
// it starts from. Every flow begins with the account query, which refreshes
// the balances in the session state; the router then pushes the flow's screen,
// for withdrawals and pay-password changes behind the identity and pay-password
// gates. The facade also takes the returns of the outside payment apps and
// reports payment results through three notifications.
//
// One instance per process (defaultService); it keeps only the last order's
// body and signature texts, everything else lives in QvoPaySingleton. Main
// thread only; every callback runs on the main thread.
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Value.h"
#include "wallet/core/QvoPayBaseRequest.h"
#include "wallet/core/Settlement.h"

namespace kit::ui {
class NavigationController;
class ViewController;
}  // namespace kit::ui

namespace wallet {

// A host screen that wants the wallet's results (registered with
// addResultNotification). Each method receives the notification whose user
// information is the gateway's reply; a host overrides what it needs.
class QvoPayResultObserver {
 public:
  virtual ~QvoPayResultObserver() = default;
  virtual void getPayResult(const kit::Notification& notification) {}
  virtual void getRechargeResult(const kit::Notification& notification) {}
  virtual void getWithDrawResult(const kit::Notification& notification) {}
};

class QvoPaySDK {
 public:
  using ResultBlock = std::function<void(bool ok)>;
  using ReplyBlock = std::function<void(const kit::Value& reply)>;
  using Navi = std::shared_ptr<kit::ui::NavigationController>;
  using Screen = std::shared_ptr<kit::ui::ViewController>;

  static inline const std::string kQvoPayResultNotification = "QvoPayResultNotification";
  static inline const std::string kQvoRechargeResultNotification = "QvoRechargeResultNotification";
  static inline const std::string kQvoWithDrawResultNotification = "QvoWithDrawResultNotification";
  // User default where the cashier leaves the amount of an Alipay recharge.
  static inline const std::string kPayAmountKey = "payAmount";
  // How long a confirmed outside payment waits before the order is asked for.
  static constexpr std::chrono::seconds kReturnQueryDelay{5};
  // WeChat's code of a payment it made (its success code, 0).
  static constexpr int kWeChatPaidCode = 0;

  // Flow words of the router.
  static inline const std::string kChoosePayMode = "ChoosePayMode";
  static inline const std::string kRecharge = "Recharge";
  static inline const std::string kWithDraw = "WithDraw";
  static inline const std::string kChangePayPassword = "ChangePayPassword";
  static inline const std::string kCheckAccount = "CheckAccount";
  static inline const std::string kBankCardManage = "BankCardManage";

  static QvoPaySDK& defaultService();

  std::string dataBody;  // the last order body handed over
  std::string sign;      // its signature
  std::string orderId;   // reserved

  // Stores the six values at once (another member's flows are forgotten) and
  // checks them with the gateway: yes when the wallet is usable.
  void initQvoPaySDKWithMemberId(const std::string& memberId, const std::string& PartnerToken,
                                 const std::string& kSecretKey, const std::string& kSecretKeyForDES,
                                 const std::string& StyleColor, const std::string& RequestURL,
                                 ResultBlock initResultBlock);
  // Forgets the member: credentials, keys and what its flows left (logout).
  // The payments and withdrawals it left unsettled stay kept with the member
  // (Unsettled), for its next sign-in only.
  void logout();

  // Flow starts: yes once the account query succeeded (whatever then opens).
  void startChoosePayModeWithDataBody(const std::string& body, const std::string& Sign, const Navi& NaviVC,
                                      const Screen& ComeFromVC, ResultBlock ResultBlock);
  void startRechargeWithNaviVC(const Navi& naviVC, const Screen& ComeFromVC, ResultBlock ResultBlock);
  void startWithDrawWithNaviVC(const Navi& naviVC, const Screen& ComeFromVC, ResultBlock ResultBlock);
  void startChangePayPasswordWithNaviVC(const Navi& naviVC, const Screen& ComeFromVC, ResultBlock ResultBlock);
  void startCheckAccountWithNaviVC(const Navi& naviVC, const Screen& ComFromVC, ResultBlock ResultBlock);
  void startBankCardManageWithNaviVC(const Navi& naviVC, const Screen& ComeFromVC, ResultBlock ResultBlock);

  // The account-query router; also called by wallet screens.
  void QueryAccountRequest(const std::string& flow, ResultBlock returnBlock);
  // Sends queryAccount and hands every reply (also nothing) to the block.
  void QueryAccountRequestReturn(std::function<void(const GatewayReply& reply)> block);
  // The gateway's answer to isSetPayPassword / idCertification, when it is a
  // dictionary with at least one entry; a transport failure shows "请求失败".
  void isSetPayPassword(ReplyBlock block);
  void isAccountCertificate(ReplyBlock block);

  // Results ---------------------------------------------------------------------
  // Registers the host for the three notifications (any sender). The host
  // removes its own registration (NotificationCenter::removeObserver(host));
  // a host that is gone is not called.
  void addResultNotification(QvoPayResultObserver* host);
  // Removes the facade's own registrations (not the hosts').
  void removeResultNotification();
  // An Alipay return (host "safepay"; anything else is ignored): Alipay's own
  // answer for its last hand-off (Settlement::channelReturned), which closes
  // that hand-off and is reported for its merged order in its own mode,
  // whatever order a cashier shows now and whatever mode word the host
  // passes. Without a hand-off to Alipay known nothing is asked or told.
  // Reported only while the wallet's flow still stands for that order
  // (Settlement::flowStandsFor); else the payment stays kept for its order's
  // cashier to ask and tell.
  void handleOpenURL(const std::string& url, const std::string& PayMode);
  // A WeChat Pay return without WeChat's word: the state of the order of its
  // last hand-off decides, as for Alipay; the block hears a success.
  void returnWXPayResult(ReplyBlock block);
  // The same with WeChat's own code of the payment (0: WeChat says paid): a
  // payment WeChat says it made whose report has not reached the gateway yet
  // is not known, never unpaid. Either code is WeChat's own answer, which
  // closes its last hand-off.
  void returnWXPayResult(ReplyBlock block, int errCode);
  void goToFailResultViewControllerWithCode(const std::string& code, const std::string& Msg, const std::string& Com);
  // Keeps the balances, account ids and name of a queryAccount reply in the
  // session state (the router's step; a screen that asks for itself too).
  void accountsAnswered(const kit::Value& reply);

 private:
  QvoPaySDK() = default;
  void startFlow(const Navi& navi, const Screen& from, const std::string& flow, ResultBlock block);
  void openFlowScreen(const std::string& flow, const kit::Value& availableBalance);
  void withDrawGate(const kit::Value& availableBalance);
  void changePayPasswordGate();
  void gateQuery(const std::string& service, ReplyBlock block);
  // The order's state after an outside payment, reported by mode.
  enum class Return { AlipayConfirmed, Alipay, WeChat, WeChatConfirmed };
  void queryMerge(Return kind, const Settlement::HandOff& handed, ReplyBlock block);
  void settle(Return kind, const Settlement::HandOff& handed, const GatewayReply& reply, const ReplyBlock& block);
  void post(const std::string& name, const GatewayReply& reply);
};

}  // namespace wallet
