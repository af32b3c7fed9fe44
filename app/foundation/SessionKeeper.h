#pragma once
// SessionKeeper: keeps the sign-in session with the login, across launches.
//
// The server knows a signed-in user by the session cookie it set at the
// login; what only that user may have (the wallet's keys) it answers only
// within that session. The HTTP layer keeps cookies in memory, so without
// this a restarted application with a stored login would be a stranger to the
// server. The keeper files the cookie store in the keychain (one file that
// only the user may read, mode 0600, in the data folder) whenever a login is
// stored, gives it back to the store when a launch finds a login, and removes
// it with the login. Secrets: the cookies never reach user defaults or a log.
// Class operations only, no state of its own; main thread, like its callers.
#include <string>

namespace app {

class SessionKeeper {
 public:
  // The keychain item the cookies are filed under.
  static inline const std::string kKeychainService = "session";
  static inline const std::string kCookiesAccount = "cookies";

  // Files the cookie store as it is now (a login was stored, or the launch ends).
  static void keep();
  // A launch that finds a login: the filed cookies go back into the store.
  static void restore();
  // The login was removed: the filed cookies go, and the store is emptied.
  static void drop();
};

}  // namespace app
