#include "messaging/transport/KWCoreManager.h"

#include "messaging/transport/Credentials.h"

namespace messaging::transport {
namespace {
std::mutex& classLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<KWCoreManager>& slot() {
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
  std::lock_guard lock(classLock());
  fields_.udid = deviceIdentifier();
}

std::shared_ptr<KWCoreManager> KWCoreManager::sharedInstance() {
  {
    std::lock_guard lock(classLock());
    if (slot()) return slot();
  }
  std::shared_ptr<KWCoreManager> made(new KWCoreManager());
  std::lock_guard lock(classLock());
  if (!slot()) slot() = std::move(made);
  return slot();
}

void KWCoreManager::purgeSharedInstance() {
  std::lock_guard lock(classLock());
  slot().reset();
}

void KWCoreManager::setDeviceIdentifier(std::string udid) {
  std::lock_guard lock(classLock());
  deviceIdentifier() = std::move(udid);
}

KWCoreFields KWCoreManager::fields() const {
  std::lock_guard lock(mutex_);
  return fields_;
}

void KWCoreManager::update(const std::function<void(KWCoreFields&)>& change) {
  std::lock_guard lock(mutex_);
  change(fields_);
}

}  // namespace messaging::transport
