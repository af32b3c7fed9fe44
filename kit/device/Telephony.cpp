/*
 * Keeps the process-wide telephony instance and the scripted one's values, each behind a mutex.
 * Getters return copies made under the lock, so callers hold no lock while using them. Only a
 * technology change is announced; a new carrier is stored silently.
 */
#include "kit/device/Telephony.h"

#include "kit/foundation/NotificationCenter.h"

namespace kit::device {

namespace {
std::mutex gSharedMutex;
std::shared_ptr<TelephonyNetworkInfo> gShared;  // guarded by gSharedMutex
}  // namespace

std::shared_ptr<TelephonyNetworkInfo> TelephonyNetworkInfo::shared() {
  std::lock_guard lock(gSharedMutex);
  if (!gShared) gShared = std::make_shared<SystemTelephonyNetworkInfo>();
  // The returned pointer shares ownership, so a holder's instance outlives a later setShared().
  return gShared;
}

void TelephonyNetworkInfo::setShared(std::shared_ptr<TelephonyNetworkInfo> info) {
  std::lock_guard lock(gSharedMutex);
  gShared = std::move(info);
}

std::optional<std::string> ScriptedTelephonyNetworkInfo::currentRadioAccessTechnology() const {
  std::lock_guard lock(mutex_);
  return technology_;
}

std::optional<Carrier> ScriptedTelephonyNetworkInfo::subscriberCellularProvider() const {
  std::lock_guard lock(mutex_);
  return carrier_;
}

void ScriptedTelephonyNetworkInfo::setCurrentRadioAccessTechnology(std::optional<std::string> technology) {
  {
    std::lock_guard lock(mutex_);
    // An equal value leaves here, so setting the same technology twice posts once.
    if (technology_ == technology) return;
    technology_ = std::move(technology);
  }
  // Outside the lock: observers read the new technology back.
  NotificationCenter::defaultCenter().post(kRadioAccessTechnologyDidChange);
}

void ScriptedTelephonyNetworkInfo::setSubscriberCellularProvider(std::optional<Carrier> carrier) {
  std::lock_guard lock(mutex_);
  carrier_ = std::move(carrier);
}

}  // namespace kit::device
