/*
 * Keeps what the application registers and the payloads delivered to it, and passes each delivery
 * on to the delegate given at start. A delivery travels in two steps: the delegate is told the
 * payload id, then asks for the bytes by that id. Without a delegate the bytes are still stored
 * and can be fetched later.
 */
#include "kit/services/PushService.h"

#include "kit/foundation/Installed.h"

namespace kit::services {

PushService& PushService::shared() {
  if (auto* installed = Installed<PushService>::get()) return *installed;
  static PushService service;
  return service;
}

void PushService::startSdk(const std::string& id, const std::string& key, const std::string& secret,
                           PushServiceDelegate* delegate) {
  // Key and secret are recorded by their presence only.
  log.record("startSdk", {id, key.empty() ? "" : "<key>", secret.empty() ? "" : "<secret>"});
  appId = id;
  delegate_ = delegate;
}

void PushService::registerDeviceToken(const std::string& token) {
  log.record("registerDeviceToken", {token});
  deviceToken = token;
}

void PushService::resume() { log.record("resume"); }

std::optional<std::string> PushService::retrivePayloadById(const std::string& payloadId) {
  log.record("retrivePayloadById", {payloadId});
  // Looking a payload up does not remove it, so the same id can be fetched again until reset().
  auto it = payloads_.find(payloadId);
  if (it == payloads_.end()) return std::nullopt;
  return it->second;
}

void PushService::deliverPayload(const std::string& payloadId, const std::string& bytes, bool offLine,
                                 const std::string& taskId, const std::string& msgId, const std::string& app) {
  // Stored before the delegate is told, because the delegate may fetch the bytes from inside its
  // callback. A second delivery under the same id replaces the first one's bytes.
  payloads_[payloadId] = bytes;
  if (delegate_) delegate_->didReceivePayload(payloadId, taskId, msgId, offLine, app);
}

void PushService::reset() {
  delegate_ = nullptr;
  payloads_.clear();
  appId.clear();
  deviceToken.clear();
  log.clear();
}

}  // namespace kit::services
