#include "app/foundation/VTTools.h"

#include <array>

#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/SessionKeeper.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "wallet/core/QvoPaySDK.h"

namespace app {
namespace {

const std::array<const std::string*, 5> kWalletKeys = {&keys::Partner, &keys::SecretKey, &keys::SecretKeyForDES,
                                                       &keys::MemberId, &keys::currentTime};

// Wallet keys go to the keychain as the JSON of their value, so a number stays a number.
void storeWalletKey(const std::optional<kit::Value>& object, const std::string& key) {
  auto& keychain = kit::Keychain::shared();
  if (!object || object->isNull())
    (void)keychain.delete_(VTTools::kWalletKeychainService, key);
  else
    (void)keychain.set(VTTools::kWalletKeychainService, key, object->toJson());
}

std::optional<kit::Value> loadWalletKey(const std::string& key) {
  auto data = kit::Keychain::shared().get(VTTools::kWalletKeychainService, key);
  if (!data) return std::nullopt;
  auto parsed = kit::Value::parseJson(*data);
  if (!parsed.ok()) return std::nullopt;
  return parsed.value();
}

void store(const std::optional<kit::Value>& object, const std::string& key) {
  if (VTTools::isWalletKey(key)) {
    storeWalletKey(object, key);
    return;
  }
  auto& defaults = kit::UserDefaults::standard();
  defaults.setObject(key, object);
  (void)defaults.synchronize();
}

}  // namespace

bool VTTools::isWalletKey(const std::string& key) {
  for (const auto* k : kWalletKeys)
    if (*k == key) return true;
  return false;
}

void VTTools::setSingletonObject(const std::optional<kit::Value>& object, const std::string& key) {
  store(object, key);
  // The sign-in session lives and goes with the login: a stored login files
  // the session cookie the server set at the sign-in, a removed one drops it.
  if (key == keys::VTUID) {
    if (isLoggedIn()) SessionKeeper::keep();
    else SessionKeeper::drop();
  }
}

void VTTools::setPassword(int64_t value, const std::string& key) {
  store(kit::Value(static_cast<long long>(value)), key);
}

void VTTools::setSingletonBool(bool value, const std::string& key) { store(kit::Value(value), key); }

std::optional<kit::Value> VTTools::oobjectForkey(const std::string& key) {
  if (isWalletKey(key)) return loadWalletKey(key);
  return kit::UserDefaults::standard().object(key);
}

bool VTTools::boolForKey(const std::string& key) {
  auto v = oobjectForkey(key);
  return v ? v->boolOr(false) : false;
}

void VTTools::removeWalletKeys() {
  for (const auto* k : kWalletKeys) store(std::nullopt, *k);
  // The wallet forgets the member with its keys: the next user inherits nothing.
  wallet::QvoPaySDK::defaultService().logout();
}

std::string VTTools::uid() {
  auto v = oobjectForkey(keys::VTUID);
  return v ? v->textOr("") : std::string();
}

bool VTTools::isLoggedIn() { return !Common::isEmptyOrNull(oobjectForkey(keys::VTUID)); }

}  // namespace app
