#pragma once
// LoginManager: the one way the application logs in to and out of the venue's
// video platform, with the store's handle and time-out (ZUDezuVivozu). Both
// calls block the calling thread until the platform answers or the time-out
// passes, so the screens call them on the live platform queue
// (LivePlatformQueue.h), never on the main thread. Results are the client
// interface's codes unchanged; nothing is shown here.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/client/vpsdk/VPSDKInterface.h"

namespace app::liveview {

class LoginManager {
 public:
  static LoginManager& sharedInstance();

  // A login that fails is ended at once (a logout follows it): the platform
  // may accept it after the wait has run out, and the session it then opens
  // behind the screen would refuse every later login as one already logged
  // in. A login refused as one already logged in is the exception: it opened
  // nothing, and the session that holds is not its own. The result is the
  // login's.
  int32_t loginServer(const tagLoginInfo* info);
  int32_t logoutServer();
  // Loads the platform's whole device tree after a login: the client opens a
  // camera's stream only for a channel of the tree it holds, and the login
  // alone loads none. 0, or the client's code.
  int32_t loadDeviceTree();

  // The login record the screens fill: address, port, account and password,
  // protocol 2, type 2. Nothing when a text does not fit its field (it would be
  // cut and log in with other text) or the address is neither an IP address
  // nor a host name (it goes into every platform URL).
  static std::optional<tagLoginInfo> loginInfo(const std::string& ip, const std::string& port,
                                               const std::string& user, const std::string& password);
  // Whether the text is an IPv4 or IPv6 address or a host name.
  static bool isHostOrAddress(const std::string& text);

 private:
  LoginManager() = default;
};

}  // namespace app::liveview
