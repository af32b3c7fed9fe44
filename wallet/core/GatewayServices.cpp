#include "wallet/core/GatewayServices.h"

#include "kit/crypto/Crypto.h"
#include "kit/foundation/Records.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/QVCrypto.h"
#include "wallet/core/QvoPaySingleton.h"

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

// What a money-moving body asks: its fields but its time and id.
std::string askedDigest(const kit::Value& body) {
  kit::Value asked = body;
  asked.erase("requestTime");
  asked.erase("requestId");
  return kit::crypto::md5Hex(asked.toJson());
}

}  // namespace

void setRequestId(kit::Value& body, const std::shared_ptr<const void>& confirmation) {
  auto& pending = QvoPaySingleton::sharedQvoPaySingleton().pendingRequestIds;
  auto [at, fresh] = pending.try_emplace(askedDigest(body));
  if (fresh) {
    at->second.id = newRequestId();
    at->second.sentAtMs = ExchangeHandle::nowMilliseconds();
  }
  if (confirmation) at->second.confirmation = confirmation;
  body.set("requestId", at->second.id);
}

std::optional<QvoPaySingleton::PendingRequest> unresolvedRequest(const kit::Value& body, const void* confirmation) {
  const auto& pending = QvoPaySingleton::sharedQvoPaySingleton().pendingRequestIds;
  auto at = pending.find(askedDigest(body));
  if (at == pending.end()) return std::nullopt;
  if (auto owner = at->second.confirmation.lock(); owner && owner.get() == confirmation) return std::nullopt;
  return at->second;
}

std::optional<QvoPaySingleton::PendingRequest> pendingRequest(const kit::Value& body) {
  const auto& pending = QvoPaySingleton::sharedQvoPaySingleton().pendingRequestIds;
  auto at = pending.find(askedDigest(body));
  if (at == pending.end()) return std::nullopt;
  return at->second;
}

void requestAnswered(const kit::Value& body) {
  QvoPaySingleton::sharedQvoPaySingleton().pendingRequestIds.erase(askedDigest(body));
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
