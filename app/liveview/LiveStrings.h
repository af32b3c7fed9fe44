#pragma once
// The live view's string table: the texts of the platform's login results
// and of the connect error, looked up by key. A key without a text gives the
// key itself (as a missing entry of a string table does). Main thread.
#include <map>
#include <string>

namespace app::liveview {

class LiveStrings {
 public:
  static inline const std::string kAccount = "login_error_account";
  static inline const std::string kPassword = "login_error_pwd";
  static inline const std::string kLocked = "login_error_locked";
  static inline const std::string kRegistered = "login_error_registered";
  static inline const std::string kConnect = "login_error_connect";

  // The text of the key, or the key when the table has none.
  static std::string localized(const std::string& key);
  // The table itself (tests take entries out).
  static std::map<std::string, std::string>& table();
};

}  // namespace app::liveview
