/*
 * Holds one process-wide account in memory and carries it to and from two stores: a property list
 * for the server, port, user name and flags, and the keychain for the password. loadAccount
 * overwrites only the fields it finds stored, so it adds to what memory already holds. reset
 * clears memory alone and leaves both stores as they are.
 */
#include "app/liveview/ZUDezuVivozu.h"

#include "app/liveview/VSPubfun.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Value.h"

namespace app::liveview {

ZUDezuVivozu& ZUDezuVivozu::sharedInstance() {
  static ZUDezuVivozu store;
  return store;
}

void ZUDezuVivozu::reset() { *this = ZUDezuVivozu(); }

std::filesystem::path ZUDezuVivozu::configFilePath() { return VSPubfun::supportFolder() / "config.plist"; }

void ZUDezuVivozu::saveAccount() const {
  kit::Value file = kit::Value::object();
  // An unset name or address leaves its key out, so a later load does not touch that field.
  if (userName) file.set("username", *userName);
  if (serverIP) file.set("serverip", *serverIP);
  file.set("serverport", static_cast<long long>(serverPort));
  file.set("AutoLogin", bAutoLogin);
  file.set("Login", bLogin);
  (void)kit::Paths::ensureFolder(configFilePath().parent_path());
  (void)kit::PropertyList::write(configFilePath(), file);
  auto& keychain = kit::Keychain::shared();
  // With no password set the entry is deleted, or the next load would bring the old one back.
  if (passCode)
    (void)keychain.set(kKeychainService, kKeychainAccount, *passCode);
  else
    (void)keychain.delete_(kKeychainService, kKeychainAccount);
}

void ZUDezuVivozu::loadAccount() {
  const auto file = configFilePath();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    (void)kit::Paths::ensureFolder(file.parent_path());
    return;
  }
  auto plist = kit::PropertyList::read(file);
  if (!plist.ok() || !plist.value().isObject()) return;
  const auto& v = plist.value();
  if (auto* f = v.find("username")) userName = f->textOr(userName.value_or(""));
  if (auto* f = v.find("password")) passCode = f->textOr(passCode.value_or(""));
  if (auto* f = v.find("serverip")) serverIP = f->textOr(serverIP.value_or(""));
  if (auto* f = v.find("serverport")) serverPort = static_cast<int32_t>(f->intOr(serverPort));
  if (auto* f = v.find("AutoLogin")) bAutoLogin = f->boolOr(bAutoLogin);
  if (auto* f = v.find("Login")) bLogin = f->boolOr(bLogin);
  // Read last, so a keychain entry wins over a password found in the file.
  if (auto kept = kit::Keychain::shared().get(kKeychainService, kKeychainAccount)) passCode = *kept;
}

}  // namespace app::liveview
