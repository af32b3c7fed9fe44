#pragma once
// `LoginServerMdl`: what the alarm and the power-environment modules share
// over the listed-server module: their sessions log in (LoginServerSession),
// the first logged-in session in id order serves every request, the general
// JSON documents and raw data go out through it, and a reply is taken apart
// in one place: the heartbeat's is dropped, a JSON document goes to
// OnGeneralJsonPdu, an accepted login makes its session serve (OnLoggedIn
// then lets the subclass act), and any other reply goes to OnReply with the
// message that waited for it. A refused login changes nothing: the session
// keeps waiting for the reconnect tick.
//
// Ownership: the server manager holds the module; the module holds its
// sessions by counted reference and a plain pointer to the entity, which
// outlives it. Threads: every handler runs on the worker; OnTimer and the
// sessions' socket events only post.
#include <cstdint>
#include <string>

#include "platform/client/dms/ListedServerMdl.h"
#include "platform/client/dms/LoginServerSession.h"

namespace VPSdk {

class LoginServerMdl : public ListedServerMdl {
 public:
  // label: the server kind in log lines ("ADS", "PES"); userId: the client's
  // user id, which the sessions' CFL headers carry.
  LoginServerMdl(int32_t kind, VPSDKEntityImpl* entity, dsl::DNetEngine* engine, const char* label, int32_t userId);

  // Observers (any thread).
  bool IsLoggedIn(const std::string& serverId) { return IsActive(serverId); }

 protected:
  using LoginSessionPtr = dsl::DRef<LoginServerSession>;

  // What a request hears when no session serves it: none is logged in, or
  // the first active one is not flagged logged in yet.
  virtual int32_t NoSessionResult() const = 0;
  virtual int32_t UnflaggedSessionResult() const { return NoSessionResult(); }
  // A login the server accepted: the session serves from now on.
  virtual void OnLoggedIn(LoginServerSession&) {}
  // A reply other than the heartbeat's, a JSON document's and the login's,
  // with the message that waited for it; ok for a 2xx status.
  virtual void OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, int32_t status, bool ok, const char* body,
                       int32_t bodyLength) = 0;

  // The first logged-in session; null (with the result in *failure) when
  // none serves.
  LoginSessionPtr ServingSession(int32_t* failure);
  // A reply that a session's reassembler delivered (see the class comment).
  void OnResponse(cfl::CFLMessage* reply, const char* body, int32_t bodyLength);

  int32_t DealWithSendJson(VPSDKMessage* msg) override;
  int32_t DealWithSendData(VPSDKMessage* msg) override;

  const int32_t m_userId;
};

}  // namespace VPSdk
