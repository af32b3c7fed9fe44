/*
 * Keeps one identifier for the machine in the keychain and gives the same one back for as long as
 * its tag holds. A read passes from the keychain item through JSON to a single string, which is
 * split into identifier and tag and checked against a newly computed digest. A missing, damaged or
 * fallback value leads to a new identifier, which is stored before it is returned. The writing and
 * the checking side must agree on separator, digest input and tag key, or stored identifiers stop
 * being recognised.
 */
#include "reporter/XJKeyChain.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include "kit/crypto/Crypto.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Settings.h"

namespace reporter {

namespace {

// Mixed into the machine id so that the identifier cannot be traced back to it.
const char kMachineIdContext[] = "vt.reporter.device-identifier";

constexpr int kRandomLetters = 31;

// Empty pieces are kept, so n separators give n + 1 parts: "abcxjxjxj" gives "abc" and "". The
// separator must not be empty, since the search would then never advance.
std::vector<std::string> splitAll(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(sep, from);
    if (at == std::string::npos) break;
    parts.push_back(text.substr(from, at - from));
    from = at + sep.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

// deivceID() takes this form apart again, so a change to the order or the digest input has to be
// made in both places.
std::string taggedValue(const std::string& identifier) {
  return identifier + XJKeyChain::kSeparator + XJKeyChain::getMd5_32Bit(identifier, XJKeyChain::tagKey());
}

// Makes, stores and returns a fresh identifier.
std::string renew() {
  // The identifier is returned whether or not the keychain took it, because save() drops the
  // keychain's results.
  const std::string fresh = XJKeyChain::generateNewStr();
  XJKeyChain::saveDeviceid(taggedValue(fresh));
  return fresh;
}

std::optional<std::string> randomUuid() {
  auto bytes = kit::crypto::randomBytes(16);
  if (!bytes) return std::nullopt;
  auto& b = *bytes;
  // The low four bits stay random: 0xB7 becomes 0x47, so the third group starts with 4.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  // The low six bits stay random: 0xF3 becomes 0xB3, so the fourth group starts with 8, 9, A or B.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string out;
  char hex[3];
  for (size_t i = 0; i < b.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the groups 8-4-4-4-12, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    std::snprintf(hex, sizeof hex, "%02X", b[i]);
    out += hex;
  }
  return out;
}

}  // namespace

std::optional<std::string> XJKeyChain::deivceID() {
  const auto stored = readDeviceid();
  if (!stored) return renew();
  const auto parts = splitAll(*stored, kSeparator);
  // Not exactly one separator: the value is damaged, and keeping it would give
  // no identifier on every later call, so it is replaced.
  if (parts.size() != 2) return renew() + kHackedSuffix;
  const std::string& identifier = parts[0];
  const std::string& tag = parts[1];
  if (identifier.empty() || tag.empty()) return renew() + kHackedSuffix;
  // The digest uses the tag key in force now, so a value tagged under an earlier key also counts
  // as changed.
  if (getMd5_32Bit(identifier, tagKey()) != tag) return renew() + kHackedSuffix;
  const auto pieces = splitAll(identifier, "|");
  // The tag was right, so an identifier made without a UUID is replaced without the suffix. If
  // random bytes are still lacking, the replacement carries the prefix too and the next call tries
  // again.
  if (pieces.size() >= 2 && pieces[1].rfind(kUuidFallbackPrefix, 0) == 0) return renew();
  return identifier;
}

std::string XJKeyChain::generateNewStr() { return deviceText() + "|" + getUUID(); }

std::string XJKeyChain::getUUID() {
  if (auto uuid = randomUuid(); uuid && !uuid->empty()) return *uuid;
  // The prefix marks the identifier for renewal by deivceID(), even if fewer than 31 letters could
  // be drawn.
  return kUuidFallbackPrefix + generate31RandomStr();
}

std::string XJKeyChain::generate31RandomStr() {
  std::string out;
  out.reserve(kRandomLetters);
  // Rejection sampling keeps the letters uniform (256 is no multiple of 26).
  while (out.size() < static_cast<size_t>(kRandomLetters)) {
    auto bytes = kit::crypto::randomBytes(64);
    // Without this exit a failing random source would keep the loop running; the text may then be
    // short or empty.
    if (!bytes) break;
    for (uint8_t b : *bytes) {
      // Bytes 0 to 233 give each letter nine values; 234 to 255 would favour A to V, so they are
      // dropped.
      if (b >= 26 * 9) continue;
      out += static_cast<char>('A' + b % 26);
      if (out.size() == static_cast<size_t>(kRandomLetters)) break;
    }
  }
  return out;
}

std::string XJKeyChain::getMd5_32Bit(const std::string& text, const std::string& key) {
  return kit::crypto::md5Hex(text + key);
}

void XJKeyChain::saveDeviceid(const std::string& value) {
  save(kService, kit::Value::object({{kValueKey, value}}));
}

// A missing item, unreadable JSON and a value of the wrong kind all give nullopt, which deivceID()
// treats as a first run, without suffix.
std::optional<std::string> XJKeyChain::readDeviceid() {
  const auto map = load(kService);
  if (!map || !map->isObject()) return std::nullopt;
  const kit::Value* value = map->find(kValueKey);
  if (!value || !value->isString()) return std::nullopt;
  return value->string();
}

void XJKeyChain::deleteKeychainData() { delete_(kService); }

// The service name doubles as the account, so each service has a single item.
kit::Value XJKeyChain::getKeychainQuery(const std::string& service) {
  return kit::Value::object({{"kSecClass", "kSecClassGenericPassword"},
                             {"kSecAttrService", service},
                             {"kSecAttrAccount", service},
                             {"kSecAttrAccessible", "kSecAttrAccessibleAfterFirstUnlock"}});
}

void XJKeyChain::save(const std::string& service, const kit::Value& data) {
  const kit::Value query = getKeychainQuery(service);
  const std::string svc = query["kSecAttrService"].string();
  const std::string account = query["kSecAttrAccount"].string();
  auto& keychain = kit::Keychain::shared();
  (void)keychain.delete_(svc, account);
  (void)keychain.set(svc, account, data.toJson());
}

std::optional<kit::Value> XJKeyChain::load(const std::string& service) {
  const kit::Value query = getKeychainQuery(service);
  const auto bytes = kit::Keychain::shared().get(query["kSecAttrService"].string(), query["kSecAttrAccount"].string());
  if (!bytes) return std::nullopt;
  auto parsed = kit::Value::parseJson(*bytes);
  if (!parsed.ok()) {
    std::fprintf(stderr, "Unarchive of %s failed: %s\n", service.c_str(), parsed.error().c_str());
    return std::nullopt;
  }
  return parsed.value();
}

void XJKeyChain::delete_(const std::string& service) {
  const kit::Value query = getKeychainQuery(service);
  (void)kit::Keychain::shared().delete_(query["kSecAttrService"].string(), query["kSecAttrAccount"].string());
}

std::string XJKeyChain::tagKey() { return kit::Settings::shared().string(kTagKeySetting, ""); }

std::string XJKeyChain::deviceText() {
  // Computed once per process, so that a random text also stays the same between calls.
  static std::once_flag once;
  static std::string text;
  std::call_once(once, [] {
    std::string machineId;
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      std::ifstream in(file);
      if (in && std::getline(in, machineId) && !machineId.empty()) break;
      machineId.clear();
    }
    if (!machineId.empty()) {
      text = kit::crypto::md5Hex(machineId + kMachineIdContext);
    } else if (auto bytes = kit::crypto::randomBytes(16)) {
      // Sixteen bytes give 32 hex digits, the same length as the digest. If this fails too, the
      // text stays empty.
      text = kit::crypto::toHex(*bytes);
    }
  });
  return text;
}

}  // namespace reporter
