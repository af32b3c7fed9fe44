/*
 * Keeps the shared manager and the device identifier behind a class lock, and each instance's
 * fields behind its own mutex_. The constructor copies the identifier in, so a later
 * setDeviceIdentifier reaches only instances made afterwards. Readers get a copy of the fields,
 * while update edits them in place.
 */
#include "messaging/transport/KWCoreManager.h"

#include "messaging/transport/Credentials.h"

namespace messaging::transport {
namespace {
std::mutex& coreClassLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<KWCoreManager>& coreSlot() {
  static std::shared_ptr<KWCoreManager> s;
  return s;
}
std::string& deviceIdentifier() {
  static std::string id;
  return id;
}
}  // namespace

KWCoreManager::KWCoreManager() {
  fields_.encryptKey = AESCrypto::generateEncryptKey();
  std::lock_guard lock(coreClassLock());
  fields_.udid = deviceIdentifier();
}

std::shared_ptr<KWCoreManager> KWCoreManager::sharedInstance() {
  {
    std::lock_guard lock(coreClassLock());
    if (coreSlot()) return coreSlot();
  }
  // Built with the class lock free, since the constructor takes that same non-recursive lock. Two
  // threads may both get here, so the slot is checked again: the first instance stored wins and
  // the other is discarded with its key.
  std::shared_ptr<KWCoreManager> made(new KWCoreManager());
  std::lock_guard lock(coreClassLock());
  if (!coreSlot()) coreSlot() = std::move(made);
  return coreSlot();
}

void KWCoreManager::purgeSharedInstance() {
  std::lock_guard lock(coreClassLock());
  coreSlot().reset();
}

void KWCoreManager::setDeviceIdentifier(std::string udid) {
  std::lock_guard lock(coreClassLock());
  deviceIdentifier() = std::move(udid);
}

std::string KWCoreManager::currentDeviceIdentifier() {
  std::lock_guard lock(coreClassLock());
  return deviceIdentifier();
}

std::string KWCoreFields::redacted() const {
  const auto text = [](const std::optional<std::string>& v) { return v ? *v : std::string("(null)"); };
  // Tells set from unset only: an optional holding an empty string still prints as redacted.
  const auto hidden = [](bool set) { return std::string(set ? "<redacted>" : "(null)"); };
  return "{clientId: " + text(clientId) + ", clientVersion: " + text(clientVersion) + ", clientLanguage: " +
         clientLanguage + ", sdkVersion: " + sdkVersion + ", udid: " + udid + ", channel: " + channel +
         ", platform: " + std::to_string(platform) + ", userId: " + text(userId) + ", secret: " +
         hidden(secret.has_value()) + ", token: " + hidden(token.has_value()) + ", accessToken: " +
         hidden(accessToken.has_value()) + ", refreshToken: " + hidden(refreshToken.has_value()) +
         ", encryptKey: " + hidden(!encryptKey.empty()) + "}";
}

KWCoreFields KWCoreManager::fields() const {
  std::lock_guard lock(mutex_);
  return fields_;
}

void KWCoreManager::update(const std::function<void(KWCoreFields&)>& change) {
  std::lock_guard lock(mutex_);
  // Runs under mutex_, so fields() sees a change of several fields whole. The callback must not
  // call fields() or update() on this manager, which would lock mutex_ twice.
  change(fields_);
}

}  // namespace messaging::transport
