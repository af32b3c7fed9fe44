#include "app/foundation/SessionKeeper.h"

#include <vector>

#include "app/foundation/VTTools.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Value.h"
#include "kit/net/HttpSession.h"

namespace app {

namespace {

// The cookies as the keychain keeps them: a JSON array of the store's lines.
std::string filed(const std::vector<std::string>& lines) {
  kit::Value list = kit::Value::array();
  for (const auto& line : lines) list.append(line);
  return list.toJson();
}

}  // namespace

void SessionKeeper::keep() {
  const auto lines = kit::net::HttpSession::cookies();
  auto& keychain = kit::Keychain::shared();
  if (lines.empty()) {
    (void)keychain.delete_(kKeychainService, kCookiesAccount);
    return;
  }
  (void)keychain.set(kKeychainService, kCookiesAccount, filed(lines));
}

void SessionKeeper::restore() {
  if (!VTTools::isLoggedIn()) return;
  auto data = kit::Keychain::shared().get(kKeychainService, kCookiesAccount);
  if (!data) return;
  auto parsed = kit::Value::parseJson(*data);
  if (!parsed.ok() || !parsed.value().isArray()) return;
  std::vector<std::string> lines;
  for (const auto& line : parsed.value().items())
    if (line.isString()) lines.push_back(line.textOr(""));
  // The store checks each line: a damaged one is left out.
  kit::net::HttpSession::addCookies(lines);
}

void SessionKeeper::drop() {
  (void)kit::Keychain::shared().delete_(kKeychainService, kCookiesAccount);
  kit::net::HttpSession::clearCookies();
}

}  // namespace app
