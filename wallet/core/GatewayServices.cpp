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

std::string askedDigest(const kit::Value& body) { return kit::crypto::md5Hex(asked(body).toJson()); }

// Fields whose values are secrets, in whatever form they travel.
constexpr const char* kSecretFields[] = {"payPassword", "oldPayPassword", "newPayPassword", "cardNum", "certNumber",
                                         "verifyCode"};

using Pending = std::map<std::string, QvoPaySingleton::PendingRequest>;

// The request of that content: sent in this run, or kept from an earlier one.
Pending::iterator findPending(Pending& pending, const kit::Value& body) {
  auto at = pending.find(askedDigest(body));
  return at != pending.end() ? at : pending.find(keptKey(openDigest(body)));
}

}  // namespace

std::string openDigest(const kit::Value& body) {
  kit::Value open = asked(body);
  for (const char* field : kSecretFields) open.erase(field);
  return kit::crypto::md5Hex(open.toJson());
}

std::string keptKey(const std::string& digest) { return "kept:" + digest; }

void setRequestId(kit::Value& body, const std::shared_ptr<const void>& confirmation) {
  auto& pending = QvoPaySingleton::sharedQvoPaySingleton().pendingRequestIds;
  const std::string key = askedDigest(body);
  auto at = pending.find(key);
  if (at == pending.end()) {
    if (auto kept = pending.find(keptKey(openDigest(body))); kept != pending.end()) {
      // Left by an earlier run: its id goes again, and from now on the
      // request is known by all it asks.
      auto node = pending.extract(kept);
      node.key() = key;
      at = pending.insert(std::move(node)).position;
    } else {
      at = pending.try_emplace(key).first;
      auto& fresh = at->second;
      fresh.id = newRequestId();
      fresh.sentAtMs = ExchangeHandle::nowMilliseconds();
      const kit::Value& asks = body;  // read only: no member is added
      fresh.service = asks["service"].textOr("");
      fresh.cardId = asks["cardId"].textOr("");
      fresh.amount = asks["amount"].textOr("");
      fresh.digest = openDigest(body);
    }
  }
  if (confirmation) at->second.confirmation = confirmation;
  body.set("requestId", at->second.id);
  // The same request goes as it first went: its amount written as then (the
  // gateway takes an id again only with the same fields).
  if (body.contains("amount") && !at->second.amount.empty()) body.set("amount", at->second.amount);
  Unsettled::keep();
}

std::optional<QvoPaySingleton::PendingRequest> unresolvedRequest(const kit::Value& body, const void* confirmation) {
  auto& pending = QvoPaySingleton::sharedQvoPaySingleton().pendingRequestIds;
  auto at = findPending(pending, body);
  if (at == pending.end()) return std::nullopt;
  if (auto owner = at->second.confirmation.lock(); owner && owner.get() == confirmation) return std::nullopt;
  return at->second;
}

std::optional<QvoPaySingleton::PendingRequest> pendingRequest(const kit::Value& body) {
  auto& pending = QvoPaySingleton::sharedQvoPaySingleton().pendingRequestIds;
  auto at = findPending(pending, body);
  if (at == pending.end()) return std::nullopt;
  return at->second;
}

void requestAnswered(const kit::Value& body) {
  auto& pending = QvoPaySingleton::sharedQvoPaySingleton().pendingRequestIds;
  const bool had = pending.erase(askedDigest(body)) + pending.erase(keptKey(openDigest(body))) > 0;
  if (had) Unsettled::keep();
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
