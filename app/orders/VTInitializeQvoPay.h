#pragma once
// VTInitializeQvoPay: sets the wallet up for the logged-in user.
//
// The wallet facade needs four values that the application's server hands out
// per user (member id, partner token, signing key, cipher key). This object
// fetches them with pay_api.php "getWorkingKey", keeps them with the time they
// were fetched (through VTTools, which files the wallet keys in the keychain),
// reuses them for up to six days and initialises the facade. A refused set-up
// fetches fresh values once more; a second refusal posts initQvoPayError.
//
// It holds no state: a caller makes one, sends it an entry operation and lets
// it go; the callbacks of what it started carry a copy. Main thread only.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/Clock.h"

namespace app {

class VTInitializeQvoPay {
 public:
  // Posted (no object) when the set-up was refused twice in a row.
  static inline const std::string kInitQvoPayError = "initQvoPayError";
  // The server's word for a key fetch outside the user's own sign-in session.
  static inline const std::string kSignInFirst = "请先登录";
  // Posted (no object) when the server says so of the stored login to a
  // fetch the user is waiting for (a wallet tap, a payment tried again): its
  // session is gone, and the user is led to the login screen. A screen's own
  // set-up when it loads says nothing: the user may not want the wallet at all.
  static inline const std::string kSessionEnded = "VTSessionEnded";
  // How long fetched values may be reused.
  static constexpr std::chrono::seconds kKeyLifetime{518400};
  // Pattern of the stored fetch time (device time zone, minute resolution).
  static inline const std::string kStampPattern = "yyyy-MM-dd HH:mm";
  // The application's theme green, as the wallet reads colours.
  static inline const std::string kStyleColor = "0x1eb482";

  // Reuses fresh stored values, else fetches new ones; then initialises the facade.
  void initQvoPayWithNetWorking() const;
  // Initialises the facade from the stored values; a refusal runs initAgin.
  void initQvoPay() const;
  // Fetches new values, stores them and initialises the facade; a refusal
  // posts initQvoPayError.
  void initAgin() const;
  // Whether the facade holds the logged-in user's member (the stored one):
  // false before the first set-up after a login or a registration.
  static bool isReadyForUser();
  // Sets the wallet up as initQvoPayWithNetWorking does and then tells
  // `ready` whether the facade took the keys (no keys, a refused fetch or a
  // refused set-up: false). A wallet tap that comes before the set-up
  // finished waits for it instead of starting a flow with no member.
  void initQvoPayThen(std::function<void(bool ok)> ready) const;

  // The stamp for now.
  static std::string getCurrentDate();
  // Whether the stamp is at most kKeyLifetime old (a future one counts as
  // fresh); a stamp that does not parse is not.
  static bool getUTCFormateDate(const std::optional<std::string>& stamp);

 private:
  struct WorkingKeys {
    std::string memberId, partner, secretKey, secretKeyForDES;
  };
  using KeysBlock = std::function<void(const WorkingKeys& keys)>;
  // Posts getWorkingKey for the logged-in user; a reply with code 1 is stored
  // and handed on; anything else (also no user, or a reply that arrives once
  // that user logged out or another logged in) ends the set-up silently, or
  // in `failed` when one is given. A "请先登录" for the user still logged in
  // also posts kSessionEnded when `userWaits`.
  static void fetchWorkingKeys(KeysBlock block, std::function<void()> failed = nullptr, bool userWaits = false);
  static WorkingKeys storedKeys();
  static void initialiseFacade(const WorkingKeys& keys, std::function<void(bool ok)> done);
};

}  // namespace app
