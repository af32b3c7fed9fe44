#pragma once
// VTKeyChainTool: keychain storage of a per-installation identifier. Items are
// generic items of kit's keychain whose service and account are both the key;
// values are kept as their JSON. The identifier lives under the application's
// bundle identifier (the setting "app.bundle_identifier"). Class methods only;
// any thread (the keychain is thread-safe).
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace app {

class VTKeyChainTool {
 public:
  static inline const std::string kBundleIdentifierSetting = "app.bundle_identifier";
  static inline const std::string kDefaultBundleIdentifier = "com.vt.classroom";

  struct Query {
    std::string service;
    std::string account;
  };

  static Query getKeychainQuery(const std::string& key);
  // Replaces the item for the key with the value.
  static void save(const std::string& key, const kit::Value& data);
  // The value of the key's item; nothing when there is none or it cannot be read.
  static std::optional<kit::Value> load(const std::string& key);
  // The saved identifier, made and saved on first use.
  static std::string getUUID();

  static std::string bundleIdentifier();
};

}  // namespace app
