#pragma once
// The gateway's services as the wallet sends them: the service names, the
// request classes (one row each in GatewayServices.def) and the body builders
// every caller starts from. A body holds `service` and `requestTime` (the time
// stamp), most also `memberId`; enciphered fields go through encipher(), which
// gives nothing when the cipher refuses (a short key, an overlong text), and a
// body that lacks such a field is not sent. Main thread only (they read the
// session state).
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/View.h"
#include "wallet/core/QvoPayBaseRequest.h"
#include "wallet/core/QvoPaySingleton.h"

namespace wallet {

// Request classes: Class::Method(request, success, failure) hands the request
// to the transport unchanged.
#define WALLET_DAL(Class, Method)                                                                \
  struct Class {                                                                                 \
    static void Method(const GatewayRequest& request, SuccessCallBack success, FailureCallBack failure) { \
      QvoPayBaseRequest::QvoPayBaseRequest_withParameters(request, std::move(success), std::move(failure)); \
    }                                                                                            \
  };
#include "wallet/core/GatewayServices.def"
#undef WALLET_DAL

namespace service {
inline const std::string kIdCertification = "idCertification";
inline const std::string kOpenAccount = "openAccount";
inline const std::string kQueryAccount = "queryAccount";
inline const std::string kIsSetPayPassword = "isSetPayPassword";
inline const std::string kCreatePayPassword = "createPayPassword";
inline const std::string kCheckPayPassword = "checkPayPassword";
inline const std::string kChangePayPassword = "changePayPassword";
inline const std::string kQueryIdCertification = "queryIdCertification";
inline const std::string kSearchKabin = "searchKabin";
inline const std::string kQueryBrands = "queryBrands";
inline const std::string kSendBindCode = "sendBindCode";
inline const std::string kCheckBindCode = "checkBindCode";
inline const std::string kQueryCards = "queryCards";
inline const std::string kRecharge = "recharge";
inline const std::string kAlipaySDKPay = "alipaySDKPay";
inline const std::string kWeixinSDKPay = "weixinSDKPay";
inline const std::string kBalancePay = "balancePay";
inline const std::string kQuickPay = "quickPay";
inline const std::string kCheckQuicklyCode = "checkQuicklyCode";
inline const std::string kQueryMerge = "queryMerge";
inline const std::string kWithdraw = "withdraw";
inline const std::string kQueryFlow = "queryFlow";
}  // namespace service

// Result codes the wallet reads.
namespace code {
inline const std::string kSuccess = "000";
inline const std::string kFurtherStep = "111";
inline const std::string kCredentialsRefused = "gateway00";
inline const std::string kCreditCard = "channel187";
// The wallet's own code of a payment the user abandoned.
inline const std::string kCancelled = "10086";
// The pay password is locked after too many wrong tries: no service takes it,
// the right one included, until the gateway's period is over.
inline const std::string kPayPasswordLocked = "pwd04";
// The merged order is paid already (a payment whose confirmation was not learnt).
inline const std::string kAlreadyPaid = "pay03";
// The merged order is not paid (yet): what the order's state says when no
// payment reached the gateway.
inline const std::string kNotPaid = "merge01";
// The merged order is closed (its host order closed, or a settlement the host
// refused and the gateway reversed).
inline const std::string kClosed = "pay06";
// The gateway knows no such merged order (of this member): nothing of it can
// be paid there.
inline const std::string kUnknownOrder = "merge02";
// The card payment's SMS code was used: the payment was confirmed already.
inline const std::string kCodeUsed = "pay07";
// A request id came back with other fields than it first went with.
inline const std::string kRequestIdTaken = "req01";
}  // namespace code

namespace gateway {

// {service, requestTime}
kit::Value body(const std::string& service);
// {service, requestTime, memberId}
kit::Value memberBody(const std::string& service);
// A request id for a money-moving request (recharge, withdraw): the gateway
// applies a request once per id, so a request sent again after its answer was
// lost moves no money twice, and refuses an id that comes back with other
// fields.
std::string newRequestId();
// Sets the body's requestId for what the user asked (its fields but its time,
// its id and its secrets, the amount read as money): one intent, one id. The
// same withdrawal to the same card asked again before its outcome was learnt
// keeps the id it had and goes as it first went (the amount written as then),
// whatever pay password is typed now (a mistyped one, a changed one), in this
// run or after a restart; the confirmation that sends it (when given) becomes
// its owner. Another card or amount gets an id of its own. Answers whether the
// id went before (this is the request sent again).
bool setRequestId(kit::Value& body, const std::shared_ptr<const void>& confirmation = nullptr);
// The unanswered request of the same intent sent by another confirmation (an
// earlier screen, gone or not, or an earlier run): before its id is reused the
// member's state must tell whether it went through, since the member may mean
// a second one. Nothing when there is none, or when this confirmation sent it
// (a tap again after a lost answer is a retry).
std::optional<QvoPaySingleton::PendingRequest> unresolvedRequest(const kit::Value& body, const void* confirmation);
// The pending request of that intent, whoever sent it; nothing when none.
std::optional<QvoPaySingleton::PendingRequest> pendingRequest(const kit::Value& body);
// The gateway's own record told the outcome of the request of that intent (its
// answer, or its statement): what is asked again later is a new request.
void requestAnswered(const kit::Value& body);
// What a body asks, without its time, its id and its secret fields (pay
// passwords, card and identity numbers, SMS codes), its amount read as money:
// the key of its intent, in a run and, as the digest kept with the member,
// across runs.
std::string openDigest(const kit::Value& body);
// The field enciphered under the session's cipher key; nothing when refused.
std::optional<std::string> encipher(const std::string& plain);
// What the user is told when a secret field cannot be enciphered (the cipher
// key is missing or too short), so that no tap ends without a word.
inline const std::string kCannotEncipherText = "钱包加密失败，请退出钱包后重新进入";
// encipher(), telling the user on `view` when it refuses.
std::optional<std::string> encipherOrTell(const std::string& plain, kit::ui::View* view);
// The text form of a reply's responseCode ("" when none).
std::string responseCode(const GatewayReply& reply);
std::string responseMsg(const GatewayReply& reply);
bool succeeded(const GatewayReply& reply);
// What the user is told when a request got no answer a screen can read (a
// transport failure, an empty or non-JSON reply).
inline const std::string kTransportFailedText = "请求服务器失败，请检查网络后重试";
// The reply's responseMsg, or kTransportFailedText when there is none to show.
std::string refusalText(const GatewayReply& reply);
// Whether a reply member equals the number 1 (certified, pay password set).
bool isOne(const GatewayReply& reply, const std::string& key);
// Whether the gateway refused because the pay password is locked.
bool payPasswordLocked(const GatewayReply& reply);
// What the user reads then, on every screen that takes the pay password: the
// gateway's words (they name how long the lock holds), else these.
inline const std::string kPayPasswordLockedText = "支付密码错误次数过多，已被锁定，请稍后再试";
std::string payPasswordLockedText(const GatewayReply& reply);

}  // namespace gateway

}  // namespace wallet
