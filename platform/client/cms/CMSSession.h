#pragma once
// `CMSSession`: the one TCP session of the central-management client. It
// connects and disconnects (one close notice per connection), sends CFL
// requests and keeps the request's message waiting in the module's table
// under the request's sequence, beats the heartbeat while logged in, and
// turns what the socket engine delivers into messages on the module's queue:
// bytes become VPSDK_CMD_NET_PDU (reassembled on the worker), a close becomes
// VPSDK_CMD_NET_CLOSE, and every reassembled CFL message goes to the
// module's receiver. It also keeps what other threads read of the login: the
// server address, the local address, the call number and the logged-in flag.
//
// Ownership: a member of the module (`CMSClientMdl`), which it names as owner
// and receiver; both outlive it. Threads: connects, sends and the receiver
// run on the module's worker; OnRecvData and DealWithNetClose on the socket
// engine's threads and OnTimer on the timer thread only post messages; the
// copy calls and LoggedIn may come from any thread.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/client/cms/CMSForward.h"
#include "platform/client/core/ServerSession.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DRefObj.h"
#include "platform/dsl/DTimerMgr.h"

namespace VPSdk {

class CMSSession final : public ServerSession, public dsl::DTimerHandler {
 public:
  // Where the session hands the reassembled CFL messages: the module, on its
  // worker. body: a body of 8,192 bytes or more collected apart, else null.
  class Receiver {
   public:
    virtual void OnCflMessage(cfl::CFLMessage* message, const char* body) = 0;
    // A reply that arrived whole but that its class could not read: the
    // request waiting under its sequence still needs an answer. operation:
    // the one its head names (0: none).
    virtual void OnUnreadableReply(uint32_t sequence, int32_t status, int32_t operation) = 0;

   protected:
    ~Receiver() = default;
  };

  // owner: the module whose queue and waiting table the session uses;
  // receiver: where reassembled messages go. Neither is owned.
  CMSSession(VPSDKModule& owner, Receiver& receiver);
  ~CMSSession() override;

  // ---- Connection (worker) ----
  // Connects (see ServerSession::ConnectServer: at once when connected) and
  // remembers the socket, whose close then gives one VPSDK_CMD_NET_CLOSE.
  int32_t Connect(const char* address, int32_t port);
  // Closes the connection without a close notice.
  void Disconnect();
  // The connected flag, read under the session mutex (any thread).
  bool Connected();
  // The server's address and port (stored under the share lock).
  void SetServer(const char* address, int32_t port);

  // ---- Sending (worker) ----
  uint32_t NextSequence();
  // Sends a request, keeping msg waiting under seq on success, tied to the
  // connection it went out on (whose close answers it); the send's code
  // otherwise. withAddress: the start line names the server.
  int32_t SendAndWait(dsl::DRef<cfl::CFLMessageRequest> request, VPSDKMessage* msg, uint32_t seq, bool withAddress);
  // A login step: the same, but tied to no connection, since the login
  // machine answers its steps itself, a closed connection included.
  int32_t SendLoginStep(dsl::DRef<cfl::CFLMessageRequest> request, VPSDKMessage* msg, uint32_t seq);
  // Every request that went out on a connection that has closed (the
  // engine's report, or the session's own disconnect) and still waits hears
  // VPSDK_RET_CONNECTION_CLOSED now (worker: the replies the connection
  // delivered were read before). How many.
  size_t AnswerClosedConnections();
  // The same with a body given apart (always with the server's address).
  int32_t SendBodyAndWait(dsl::DRef<cfl::CFLMessageRequest> request, const std::string& body, VPSDKMessage* msg,
                          uint32_t seq);
  // A request whose body the caller made: the registry's stand-in class under
  // the operation's name, sending the body as it is.
  int32_t SendRawAndWait(const char* operation, const std::string& body, VPSDKMessage* msg, uint32_t seq,
                         bool withAddress);
  // A general JSON transport request carrying the text, packed when long
  // (ServerSession's packing, as for the type-3 sends).
  int32_t SendJsonAndWait(std::string text, VPSDKMessage* msg, uint32_t seq, bool withAddress);
  // Sends a request nothing waits for (a fresh sequence, the server's address).
  int32_t SendUnanswered(dsl::DRef<cfl::CFLMessageRequest> request);
  // Sends a message as it is (ServerSession::SendPdu), or with a body given
  // apart (SendPduWithBody), under the session mutex.
  int32_t Send(dsl::DRef<cfl::CFLMessage> message);
  int32_t SendWithBody(dsl::DRef<cfl::CFLMessage> message, const std::string& body);
  // ServerSession's type-3 and type-2 sends, under the session mutex.
  int32_t DealWithSendJson(VPSDKMessage* msg) override;
  int32_t DealWithSendData(VPSDKMessage* msg) override;

  // ---- Heartbeat ----
  // Starts the heartbeat timer with the period, or restarts the running one
  // with it (worker).
  void StartHeartbeat(int32_t periodMs);
  // Stops the timer, keeping its id for the next login (worker).
  void PauseHeartbeat();
  // Removes the timer (owner's Stop).
  void KillHeartbeat();
  // Sends one heartbeat while logged in (worker, on VPSDK_CMD_CHECK_HB).
  void Beat();
  int32_t HeartbeatPeriodMs() const { return m_heartbeatPeriodMs.load(); }

  // ---- What other threads read ----
  bool LoggedIn() const { return m_loggedIn.load(); }
  void SetLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }
  void SetCallNumber(const std::string& number);
  // Asks the socket engine for the local address of the session's socket.
  void TakeLocalAddress();
  void CopyServerAddress(char* buffer, int32_t size);
  void CopyLocalAddress(char* buffer, int32_t size);
  void CopyCallNumber(char* buffer, int32_t size);

  VPSDKEntityImpl* Entity() const;

  // ServerSession: engine events (post only) and the reassembler (worker).
  int32_t OnRecvData(const char* data, int32_t length) override;
  int32_t DealWithNetClose(int64_t socketId, int32_t error) override;
  int onMessage(int32_t connectionId, int32_t subId, cfl::CFLMessage* message) override;
  int onLargeMessage(int32_t connectionId, int32_t subId, cfl::CFLMessage* message, const char* body) override;
  int onSkippedMessage(int32_t connectionId, int32_t subId, const cfl::CFLSkippedHead& head) override;

  // dsl::DTimerHandler: the heartbeat timer (timer thread; posts only).
  void OnTimer(int timerId) override;

 private:
  static constexpr const char* kJsonOperation = "generalJsonTransport";

  void StampAddress(cfl::CFLMessageRequest& request);
  // SendRawAndWait's work; packJson: the body is a JSON text, packed when long.
  int32_t SendRaw(const char* operation, std::string body, bool packJson, VPSDKMessage* msg, uint32_t seq,
                  bool withAddress);

  VPSDKModule& m_owner;     // owns this session
  Receiver& m_receiver;     // the owner, seen as receiver
  // The socket this session opened, -1 once its close was reported or the
  // session closed it itself: one close notice per connection.
  std::atomic<int64_t> m_activeSocket{-1};
  std::atomic<bool> m_loggedIn{false};
  std::atomic<int32_t> m_heartbeatTimer{-1};  // mirrored into ServerSession::m_hbTimer
  std::atomic<int32_t> m_heartbeatPeriodMs{0};
  dsl::DMutex m_shareMutex;  // guards the server address writes, m_localAddr and m_callNumber
  std::string m_callNumber;
};

}  // namespace VPSdk
