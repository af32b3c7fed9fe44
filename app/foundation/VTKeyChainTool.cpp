/*
 * Keeps one identifier stable across launches by storing it in the keychain as JSON. getUUID asks
 * load for the item under the bundle identifier and, when nothing usable comes back, makes a UUID,
 * saves it and returns it. A change of the bundle identifier setting therefore leads to a
 * different item and a new identifier.
 */
#include "app/foundation/VTKeyChainTool.h"

#include <cstdio>
#include <random>

#include "kit/foundation/Keychain.h"
#include "kit/foundation/Settings.h"

namespace app {
namespace {

// A random (version 4) UUID in upper-case hex, as the phone writes them.
std::string makeUUID() {
  std::random_device rd;
  std::mt19937_64 gen((uint64_t(rd()) << 32) ^ rd());
  uint64_t hi = gen(), lo = gen();
  // Forces the version digit to 4 and, in the next line, the top two bits to binary 10, so the
  // third group begins with 4 and the fourth with 8, 9, A or B.
  hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
  lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
  // Holds 32 hex digits, 4 hyphens and the terminating zero.
  char buf[37];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", unsigned(hi >> 32), unsigned((hi >> 16) & 0xFFFF),
                unsigned(hi & 0xFFFF), unsigned(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return buf;
}

}  // namespace

VTKeyChainTool::Query VTKeyChainTool::getKeychainQuery(const std::string& key) { return {key, key}; }

void VTKeyChainTool::save(const std::string& key, const kit::Value& data) {
  const auto q = getKeychainQuery(key);
  auto& keychain = kit::Keychain::shared();
  (void)keychain.delete_(q.service, q.account);
  (void)keychain.set(q.service, q.account, data.toJson());
}

std::optional<kit::Value> VTKeyChainTool::load(const std::string& key) {
  const auto q = getKeychainQuery(key);
  auto data = kit::Keychain::shared().get(q.service, q.account);
  if (!data) return std::nullopt;
  auto parsed = kit::Value::parseJson(*data);
  if (!parsed.ok()) return std::nullopt;
  return parsed.value();
}

std::string VTKeyChainTool::bundleIdentifier() {
  return kit::Settings::shared().string(kBundleIdentifierSetting, kDefaultBundleIdentifier);
}

std::string VTKeyChainTool::getUUID() {
  const std::string key = bundleIdentifier();
  // An item that is missing, unparsable, not a string or empty counts as absent and is replaced
  // below.
  if (auto saved = load(key); saved && saved->isString() && !saved->string().empty()) return saved->string();
  std::string uuid = makeUUID();
  save(key, kit::Value(uuid));
  return uuid;
}

}  // namespace app
