#include "wallet/core/GatewayServices.h"

#include "kit/crypto/Crypto.h"
#include "kit/foundation/Records.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/QVCrypto.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Unsettled.h"

namespace wallet::gateway {

kit::Value body(const std::string& service) {
  return kit::Value::object({{"service", service}, {"requestTime", CommonTool::getTimeStamp()}});
}

kit::Value memberBody(const std::string& service) {
  kit::Value b = body(service);
  b.set("memberId", QvoPaySingleton::sharedQvoPaySingleton().memberId);
  return b;
}

std::optional<std::string> encipher(const std::string& plain) {
  return QVDES::encryptUseDES(plain, QvoPaySingleton::sharedQvoPaySingleton().secretKeyForDES);
}

std::optional<std::string> encipherOrTell(const std::string& plain, kit::ui::View* view) {
  auto enciphered = encipher(plain);
  if (!enciphered) CommonTool::showWeakTips(kCannotEncipherText, view);
  return enciphered;
}

std::string responseCode(const GatewayReply& reply) {
  if (!reply || !reply->isObject()) return {};
  return (*reply)["responseCode"].textOr("");
}

std::string responseMsg(const GatewayReply& reply) {
  if (!reply || !reply->isObject()) return {};
  return (*reply)["responseMsg"].textOr("");
}

std::string newRequestId() {
  const auto bytes = kit::crypto::randomBytes(16);
  if (bytes) return kit::crypto::toHex(*bytes);
  // No randomness from the system: the clock and a counter still tell two
  // requests of this process apart.
  static uint64_t counter = 0;
  return CommonTool::getTimeStamp() + "-" + std::to_string(++counter);
}

namespace {

// What a money-moving body asks: its fields but its time and id, its amount
// read as money ("35.5" and "35.50" ask the same).
kit::Value asked(const kit::Value& body) {
  kit::Value a = body;
  a.erase("requestTime");
  a.erase("requestId");
  if (a.contains("amount"))
    if (const std::string money = ExchangeHandle::twoDecimals(a["amount"]); !money.empty()) a.set("amount", money);
  return a;
}

// Fields whose values are secrets, in whatever form they travel: no part of
// an intent (a pay password typed wrongly, or changed since, asks the same).
constexpr const char* kSecretFields[] = {"payPassword", "oldPayPassword", "newPayPassword", "cardNum", "certNumber",
                                         "verifyCode"};

using Pending = std::map<std::string, QvoPaySingleton::PendingRequest>;

Pending& pending() { return QvoPaySingleton::sharedQvoPaySingleton().pendingRequestIds; }

}  // namespace

std::string openDigest(const kit::Value& body) {
  kit::Value open = asked(body);
  for (const char* field : kSecretFields) open.erase(field);
  return kit::crypto::md5Hex(open.toJson());
}

bool setRequestId(kit::Value& body, const std::shared_ptr<const void>& confirmation) {
  const std::string key = openDigest(body);
  auto [at, fresh] = pending().try_emplace(key);
  if (fresh) {
    auto& request = at->second;
    request.id = newRequestId();
    request.sentAtMs = ExchangeHandle::nowMilliseconds();
    const kit::Value& asks = body;  // read only: no member is added
    request.service = asks["service"].textOr("");
    request.cardId = asks["cardId"].textOr("");
    request.amount = asks["amount"].textOr("");
    request.digest = key;
  }
  if (confirmation) at->second.confirmation = confirmation;
  body.set("requestId", at->second.id);
  // The same request goes as it first went: its amount written as then (the
  // gateway takes an id again only with the same fields).
  if (body.contains("amount") && !at->second.amount.empty()) body.set("amount", at->second.amount);
  // Filed before it leaves: a process ended before the answer still knows it.
  Unsettled::keep();
  return !fresh;
}

std::optional<QvoPaySingleton::PendingRequest> unresolvedRequest(const kit::Value& body, const void* confirmation) {
  auto at = pending().find(openDigest(body));
  if (at == pending().end()) return std::nullopt;
  if (auto owner = at->second.confirmation.lock(); owner && owner.get() == confirmation) return std::nullopt;
  return at->second;
}

std::optional<QvoPaySingleton::PendingRequest> pendingRequest(const kit::Value& body) {
  auto at = pending().find(openDigest(body));
  if (at == pending().end()) return std::nullopt;
  return at->second;
}

void requestAnswered(const kit::Value& body) {
  if (pending().erase(openDigest(body)) > 0) Unsettled::keep();
}

std::string refusalText(const GatewayReply& reply) {
  const std::string msg = responseMsg(reply);
  return msg.empty() ? kTransportFailedText : msg;
}

bool succeeded(const GatewayReply& reply) { return responseCode(reply) == code::kSuccess; }

bool isOne(const GatewayReply& reply, const std::string& key) {
  if (!reply || !reply->isObject()) return false;
  const kit::Value& v = (*reply)[key];
  // The gateway sends a number; the number 1 only (not "1", not true).
  return v.isNumber() && kit::records::readNumber(v) == 1.0;
}

bool payPasswordLocked(const GatewayReply& reply) { return responseCode(reply) == code::kPayPasswordLocked; }

std::string payPasswordLockedText(const GatewayReply& reply) {
  const std::string msg = responseMsg(reply);
  return msg.empty() ? kPayPasswordLockedText : msg;
}

}  // namespace wallet::gateway
