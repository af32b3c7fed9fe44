#pragma once
// VTTools: access to the persisted state of the screens: class methods over the
// standard user defaults that write and synchronise at once, so a value is on
// disk before the call returns.
//
// The wallet's keys (Partner, SecretKey, SecretKeyForDES, MemberId, currentTime)
// are secrets: under those keys VTTools reads and writes the keychain instead of
// the user defaults, and removeWalletKeys() (part of logging out) deletes them.
// Screens must reach the wallet keys through VTTools, never through the user
// defaults directly. Storing the login (VTUID) files the sign-in session's
// cookie with it, removing the login drops it (SessionKeeper). No state of its
// own. Main thread, like its callers.
#include <cstdint>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace app {

class VTTools {
 public:
  // The keychain service the wallet keys are filed under (one item per key).
  static inline const std::string kWalletKeychainService = "wallet";

  // Stores the object under the key and synchronises; an empty object removes the key.
  static void setSingletonObject(const std::optional<kit::Value>& object, const std::string& key);
  // Stores an integer (the count of wrong video passwords) and synchronises.
  static void setPassword(int64_t value, const std::string& key);
  // Stores a boolean and synchronises.
  static void setSingletonBool(bool value, const std::string& key);
  // The object under the key; nothing when absent.
  static std::optional<kit::Value> oobjectForkey(const std::string& key);
  // The boolean under the key; false when absent.
  static bool boolForKey(const std::string& key);

  // Whether the key names one of the wallet's secrets.
  static bool isWalletKey(const std::string& key);
  // Deletes the five wallet keys and makes the wallet forget the member (logout).
  static void removeWalletKeys();
  // The logged-in user's id ("" when logged out).
  static std::string uid();
  // A user is logged in exactly when the text under VTUID is not empty.
  static bool isLoggedIn();
};

}  // namespace app
