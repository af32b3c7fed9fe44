#pragma once
// `LoginServerSession`: the connection to a listed server that takes its
// clients by a login, as the alarm servers ("Login") and the
// power-environment servers (the confirmation "cuConnectToDMS", see
// PESClientSession) do: the platform knows the client by the user id of the
// CFL header. Over the listed-server session (address list, probe and
// connect, hand-over of socket events to the module) it sends the login,
// keeping an internal login message with the server id waiting for the
// reply, keeps the
// logged-in flag (set by the module on an accepted login, cleared when the
// own socket closes) and tells the module of a lost connection with
// VPSDK_CMD_SERVER_DIS_CONNECT.
//
// Ownership: the module's tables hold it by counted reference (see
// ListedServerSession). Threads: requests run on the module's worker; the
// logged-in flag is also cleared by the socket engine's close event.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/client/dms/ListedServerSession.h"

namespace VPSdk {

class LoginServerSession : public ListedServerSession {
 public:
  // label: the server kind in log lines ("Ads", "Pes").
  LoginServerSession(VPSDKEntityImpl* entity, VPSDKModule* module, const ServerAddressList& addresses,
                     const std::string& serverId, int32_t userId, dsl::DNetEngine* engine, const char* label);

  bool LoggedIn() const { return m_loggedIn.load(); }
  void SetLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }

  // Sends the login (LoginRequest) and keeps an internal login message
  // holding the server id waiting for its reply. The send's code, or -1 when
  // the message could not be made.
  int32_t SendLogin(const std::string& serverId);

 protected:
  int32_t Introduce() override { return SendLogin(ServerId()); }
  // The request that logs the client in: "Login", as the alarm servers take it.
  virtual dsl::DRef<cfl::CFLMessageRequest> LoginRequest();
  VPSDKMessagePtr CloseNotice() override;
  void OnOwnSocketClosed() override { m_loggedIn = false; }

 private:
  std::atomic<bool> m_loggedIn{false};
};

}  // namespace VPSdk
