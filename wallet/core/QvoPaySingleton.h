#pragma once
// QvoPaySingleton: what a running wallet flow shares between its screens.
//
// The member's credentials and keys given at initialisation, the gateway URL,
// the host application's navigation context, the balances of the last account
// query and the data of the payment or recharge in progress. Every wallet
// screen, the facade and the transport read and write it directly. Only the
// payments and withdrawals whose outcome is not known are also kept on disk,
// with the member (Unsettled); the rest lives in memory.
//
// Screens are held weakly: the navigation stack owns them, so a reference whose
// screen has left the stack expires and the step that needed it does nothing.
// reset() empties everything: the facade calls it when another member is
// initialised and at logout, so that no user inherits the last one's name, mode
// words or screens. One instance per process; main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kit::ui {
class NavigationController;
class ViewController;
}  // namespace kit::ui

namespace wallet {

class QvoPaySingleton {
 public:
  static QvoPaySingleton& sharedQvoPaySingleton();

  // Given at initialisation.
  std::string memberId;         // body field memberId and header partner
  std::string partnerToken;     // header partner of the order creation
  std::string secretKey;        // signing key, appended to the body before the digest
  std::string secretKeyForDES;  // field cipher key (its first 8 bytes)
  std::string styleColor;       // theme colour as hex text ("0x1eb482")
  std::string requestURL;       // the gateway, whole

  // The running payment or recharge.
  std::string mergeId;  // text form of the merged order's id
  std::string amount;   // amount text of the running payment, recharge or withdrawal
  std::string payMode;  // "PayFail" (payment) or "RechargeFail" (recharge)
  std::string body;     // order body made by the host's server
  std::string sign;     // its signature, made by the host's server
  // A money-moving request (recharge, withdraw) sent whose outcome the
  // gateway's own record has not told yet: its id, the confirmation that sent
  // it (a retry from there keeps the id) and when it went (milliseconds since
  // 1970, the wallet's clock); what it asks, without its secrets.
  struct PendingRequest {
    std::string id;
    std::weak_ptr<const void> confirmation;  // expires with the screen
    int64_t sentAtMs = 0;
    std::string service, cardId, amount;
    std::string digest;  // gateway::openDigest of the body: its intent
  };
  // By intent (gateway::openDigest: the service, card and amount asked, never
  // the pay password) -> the request (gateway::setRequestId), whichever run
  // sent it.
  std::map<std::string, PendingRequest> pendingRequestIds;
  // A payment of a merged order handed off (a paying request sent, the order
  // handed to an outside app): the host's order it pays, the amount, when,
  // whether the outside channel said it paid (or may have: in progress, a
  // result it does not know), how many paying requests of it are open (sent,
  // and not refused by their own answer: unanswered, answered with nothing
  // said, or accepted), how many hand-offs to each outside channel (by its
  // tool code; "" one whose channel is not known) that channel has not
  // answered, and whether the order's state has been learnt since (then it
  // stays here for the run, but is no longer kept on disk). Its mode is the
  // cashier's mode word it was handed off in (Settlement::kPayMode or
  // kRechargeMode): a host order's payment, or a top-up of the balance.
  struct PaymentOut {
    std::string mode;
    std::string merchantOrderNo;
    std::string amount;
    int64_t sentAtMs = 0;
    bool channelSaidPaid = false;
    int openRequests = 0;
    std::map<std::string, int> openHandOffs;
    // The channels whose last hand-off of this run has had no answer yet: a
    // channel answers its last hand-off only (an earlier one it gave up
    // without a word), and an answer heard again answers nothing more.
    std::set<std::string> answerAwaited;
    bool settled = false;
    bool mayStillPay() const { return channelSaidPaid || openRequests > 0 || !openHandOffs.empty(); }
  };
  // By merged order (Settlement::handedToChannel, payingRequestSent).
  std::map<std::string, PaymentOut> paymentsOut;
  // The merged order of each outside channel's last hand-off (by its tool
  // code), whichever cashier made it: the channel's next answer is that
  // one's, whatever order a cashier shows by then.
  std::map<std::string, std::string> lastHandOffs;
  // The member whose hand-off each outside channel (by its tool code) had
  // last on this device in this run. Not forgotten with a member's flows: the
  // channel answers that hand-off whoever is signed in by then, and its
  // answer tells nothing of another member's kept hand-off to it.
  std::map<std::string, std::string> channelHandOffMembers;
  // Which member session of this process is running: counted up whenever a
  // member's flows are forgotten (another member, a logout). A question
  // asked of the gateway in one session is answered in it only.
  uint64_t session = 0;
  // The host's order number of each merged order a cashier was answered with.
  std::map<std::string, std::string> merchantOrders;
  // Withdrawals whose outcome was learnt as made (answered, or found in the
  // statement), newest last and at most kAnsweredWithdrawals, kept with the
  // member across runs (Unsettled): their statement lines name no other
  // withdrawal whose answer was lost.
  struct AnsweredWithdrawal {
    std::string cardId;
    int64_t cents = 0;
    int64_t sentAtMs = 0;
    int64_t answeredAtMs = 0;
  };
  static constexpr size_t kAnsweredWithdrawals = 50;
  std::vector<AnsweredWithdrawal> answeredWithdrawals;

  // From the last account query.
  std::string name;           // holder of the available-funds account, taken while empty
  // The identity number the member certified on account opening in this run,
  // so that a card binding right after does not ask for it again (memory only).
  std::string certNumber;
  std::string balance;        // available balance, two decimals
  std::string freezeBalance;  // frozen balance, two decimals
  std::optional<int64_t> availableAccountId;
  std::optional<int64_t> freezeAccountId;

  // Navigation (owned by the host's navigation stack).
  std::weak_ptr<kit::ui::NavigationController> naviController;  // where every wallet screen is pushed
  std::weak_ptr<kit::ui::ViewController> comeFromVC;            // host screen the flow ends on
  std::weak_ptr<kit::ui::ViewController> bindCard;              // card-number entry of the binding
  std::weak_ptr<kit::ui::ViewController> bindCardComesFromVC;   // screen a binding returns to
  std::weak_ptr<kit::ui::ViewController> changePayPassword;     // first screen of a pay-password change

  // Everything back to empty.
  void reset();
  // Keeps the credentials, forgets what the last member's flows left.
  void forgetFlows();

 private:
  QvoPaySingleton() = default;
};

}  // namespace wallet
