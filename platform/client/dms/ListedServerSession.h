#pragma once
// `ListedServerSession`: the connection of a server-client module to one
// platform server that the central-management server's server list names
// (a device-management or an alarm server). It keeps the server's id and
// address list, connects to the first reachable address (all addresses
// probed at once, then a TCP connect per reachable one, in list order), and
// hands everything the socket and the reassembler deliver to its module as
// notices: received bytes as VPSDK_CMD_NET_PDU (fed back to the reassembler
// on the module's worker), complete CFL messages as
// VPSDK_CMD_NET_SESSION_ON_PDU (a general JSON transport goes straight to the
// module's OnGeneralJsonPdu), and the loss of the connection as the notice
// the subclass makes (CloseNotice). A reply that its class cannot read is
// not handed on: the request waiting for it is answered "reply unreadable"
// (51) at once, whatever the module.
//
// Ownership: the module's tables hold sessions by counted reference; a
// session holds a counted reference to its module until StopSession drops
// it. Threads: connects and sends run on the module's worker; OnRecvData and
// DealWithNetClose run on the socket engine's threads and only post, under
// the session mutex, which StopSession also takes, so no event reaches a
// module after it let the session go.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/client/core/ServerSession.h"
#include "platform/client/core/VPSDKMessage.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/bodies/InternalBodies.h"

namespace VPSdk {

class VPSDKEntityImpl;

class ListedServerSession : public ServerSession {
 public:
  static constexpr int kProbeTimeoutMs = 3000;
  static constexpr int kServerIdMax = kServerIdLen - 1;
  static constexpr int kAddressMax = kAddressLen - 1;

  // label: the server kind in log lines ("Dms", "Ads").
  ListedServerSession(VPSDKEntityImpl* entity, VPSDKModule* module, const ServerAddressList& addresses,
                      const std::string& serverId, int32_t clientId, dsl::DNetEngine* engine, const char* label);
  ~ListedServerSession() override;

  // Probes every address, then connects to the first reachable one in list
  // order (at once when already connected). 1 connected, 0 none could be.
  int32_t ConnectToListedServer();
  // Connects (ConnectToListedServer) and, when connected, introduces the
  // client to the server (Introduce). 1 connected, 0 not.
  int32_t ConnectAndIntroduce();
  // Disconnects and lets the module go; later socket events are dropped. 0.
  int32_t StopSession();

  const std::string& ServerId() const { return m_serverId; }
  const ServerAddressList& Addresses() const { return m_addresses; }
  // The connected flag, read under the session mutex (any thread).
  bool Connected();
  // The socket id, read under the session mutex.
  int64_t SocketId();
  VPSDKEntityImpl* Entity() const { return m_entity; }
  uint32_t NextSequence();

  // Sends a request to the connected server with a fresh sequence and, when
  // the send succeeded and msg is given, keeps msg waiting in the module's
  // table under that sequence. The send's code (0 sent, 1, 2, 52).
  int32_t SendAndWait(dsl::DRef<cfl::CFLMessageRequest> request, VPSDKMessage* msg);
  // The same with a body given apart (large bodies follow the head), under
  // the given sequence (0: a fresh one).
  int32_t SendBodyAndWait(dsl::DRef<cfl::CFLMessageRequest> request, const std::string& body, VPSDKMessage* msg,
                          uint32_t sequence = 0);
  // A request of the named operation whose body the caller made: it goes
  // out under the registry's stand-in class, as given, whatever class the
  // operation has.
  int32_t SendRawAndWait(const char* operation, const std::string& body, VPSDKMessage* msg);
  // Sends a message as it is (a response to a pushed request).
  int32_t Send(dsl::DRef<cfl::CFLMessage> message);
  int32_t Beat();
  int32_t DealWithSendJson(VPSDKMessage* msg) override;
  int32_t DealWithSendData(VPSDKMessage* msg) override;

  // ServerSession: engine events (post only) and the reassembler (worker).
  int32_t OnRecvData(const char* data, int32_t length) override;
  int32_t DealWithNetClose(int64_t socketId, int32_t error) override;
  int onMessage(int32_t connectionId, int32_t subId, cfl::CFLMessage* message) override;
  int onLargeMessage(int32_t connectionId, int32_t subId, cfl::CFLMessage* message, const char* body) override;
  // A reply whose body its class cannot read answers the request waiting
  // under its sequence at once with VPSDK_RET_BAD_REPLY: the device, alarm
  // and power-environment sessions answer it as the central one does.
  int onSkippedMessage(int32_t connectionId, int32_t subId, const cfl::CFLSkippedHead& head) override;

 protected:
  // The request that makes the server take the client (a confirmation or a
  // login), kept waiting for its reply. The send's code.
  virtual int32_t Introduce() = 0;
  // The notice that tells the module of the lost connection (session mutex
  // held); null when it cannot be made.
  virtual VPSDKMessagePtr CloseNotice() = 0;
  // Called with the session mutex held when the own socket closed, before
  // the notice is posted.
  virtual void OnOwnSocketClosed() {}
  const char* Label() const { return m_label; }

 private:
  int PostPdu(int32_t connectionId, int32_t subId, cfl::CFLMessage* message, const char* body);
  void StampAddress(cfl::CFLMessageRequest& request);

  VPSDKEntityImpl* const m_entity;  // not owned; the entity outlives its modules' sessions
  dsl::DRef<VPSDKModule> m_module;  // guarded by m_sessionMutex; empty after StopSession
  const ServerAddressList m_addresses;
  const std::string m_serverId;
  const char* const m_label;  // a string literal
  // The socket this session connected, -1 once its close was reported or the
  // session closed it itself: one close notice per connection.
  std::atomic<int64_t> m_activeSocket{-1};
};

}  // namespace VPSdk
