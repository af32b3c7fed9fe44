#pragma once
// XJKeyChain: the reporter's device identifier, kept in the keychain.
//
// The identifier ("<device text>|<UUID>") is stored with a tag, an MD5 digest of
// the identifier and a tag key, so that a changed or damaged value is noticed and
// replaced with a fresh one. The tag key is the setting "reporter.tag_key", one
// value per deployment. The class keeps no state; the
// keychain serialises its own item operations, so every member is safe from any
// thread.
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace reporter {

class XJKeyChain {
 public:
  static inline const std::string kService = "com.tarsel.app.allinfo";
  static inline const std::string kValueKey = "com.tarsel.app.deviceidcrypt";
  static inline const std::string kSeparator = "xjxjxj";
  static inline const std::string kHackedSuffix = "|hacked";
  static inline const std::string kUuidFallbackPrefix = "UUID_";
  static inline const std::string kTagKeySetting = "reporter.tag_key";

  // The device identifier; it may carry the suffix "|hacked" when the stored
  // one was found damaged and has just been replaced.
  static std::optional<std::string> deivceID();

  static std::string generateNewStr();
  static std::string getUUID();
  static std::string generate31RandomStr();
  static std::string getMd5_32Bit(const std::string& text, const std::string& key);

  static void saveDeviceid(const std::string& value);
  static std::optional<std::string> readDeviceid();
  static void deleteKeychainData();

  // The item query: class, service, account and accessibility.
  static kit::Value getKeychainQuery(const std::string& service);
  static void save(const std::string& service, const kit::Value& data);
  static std::optional<kit::Value> load(const std::string& service);
  static void delete_(const std::string& service);

  // The tag key in force.
  static std::string tagKey();
  // The text that identifies this machine: a keyed digest of its machine id
  // (never the id itself), or a random text when the machine has none.
  static std::string deviceText();
};

}  // namespace reporter
