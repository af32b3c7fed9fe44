/*
 * Carries one server connection between the socket engine's threads and the module's worker.
 * Received bytes, a close and a timer tick are posted to the owner's queue, so the engine and
 * timer threads do no protocol work; on the worker the reassembler callbacks pass whole messages
 * to the receiver. The sending methods that expect an answer stamp a sequence on the request, send
 * it under the session mutex and, once the send succeeds, put the caller's message in the owner's
 * waiting table. A second lock covers the texts that other threads copy out.
 */
#include "platform/client/cms/CMSSession.h"

#include <utility>

#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/CFL_Registry.h"

namespace VPSdk {

namespace {
// Takes the owner as an argument because the constructor needs the limit for its base class,
// before m_owner is set and Entity() can be used. Without an entity the default applies; the value
// is read once, at construction.
int64_t MaxLargeBodyOf(const VPSDKModule& owner) {
  const VPSDKEntityImpl* entity = owner.GetEntity();
  return entity ? entity->GetPlatformConfig().maxLargeBodyBytes : PlatformConfig::kDefaultMaxLargeBodyBytes;
}
}  // namespace

CMSSession::CMSSession(VPSDKModule& owner, Receiver& receiver)
    : ServerSession(kUnitClient, MaxLargeBodyOf(owner)), m_owner(owner), m_receiver(receiver) {}

// The timer has this object as its handler, so it has to be removed before the object goes.
// KillHeartbeat reaches the timer through m_owner, which must therefore still be alive here.
CMSSession::~CMSSession() {
  DetachFromEngine();
  KillHeartbeat();
  Disconnect();
}

VPSDKEntityImpl* CMSSession::Entity() const { return m_owner.GetEntity(); }

// Numbers come from the entity, not from the session; without an entity the result is 0.
uint32_t CMSSession::NextSequence() { return Entity() ? Entity()->NextSequence() : 0; }

// ---- Connection -------------------------------------------------------------

// The session's socket id and connected flag are written by the engine's
// thread when the socket closes (under the session mutex): every read of
// them here takes that mutex too. The engine calls its handlers without
// holding its own locks, so holding the session mutex across a send cannot
// deadlock with a close in progress.

int32_t CMSSession::Connect(const char* address, int32_t port) {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  const bool wasConnected = IsConnected();
  const int32_t rc = ConnectServer(address, port);
  // Only a fresh connection arms the close notice. When the session was already connected the
  // value stays: if that socket's close was reported meanwhile it is -1, and writing the id again
  // would allow a second notice.
  if (rc == 0 && !wasConnected) m_activeSocket = GetSocketId();
  return rc;
}

void CMSSession::Disconnect() {
  // Cleared before the socket is closed, so a close report caused by this call finds no match in
  // DealWithNetClose and posts nothing.
  m_activeSocket = -1;
  DisconnectServer();
}

bool CMSSession::Connected() {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  return IsConnected();
}

// The reference is moved away, so a caller must read what it still needs from the message, such as
// its operation, before calling.
int32_t CMSSession::Send(dsl::DRef<cfl::CFLMessage> message) {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  return SendPdu(std::move(message));
}

int32_t CMSSession::SendWithBody(dsl::DRef<cfl::CFLMessage> message, const std::string& body) {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  return SendPduWithBody(std::move(message), body.data(), static_cast<int32_t>(body.size()));
}

int32_t CMSSession::DealWithSendJson(VPSDKMessage* msg) {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  return ServerSession::DealWithSendJson(msg);
}

int32_t CMSSession::DealWithSendData(VPSDKMessage* msg) {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  return ServerSession::DealWithSendData(msg);
}

void CMSSession::SetServer(const char* address, int32_t port) {
  dsl::DAutoLock<dsl::DMutex> lock(m_shareMutex);
  SetServerAddress(address, port);
}

// ---- Engine events (engine threads: post only) -------------------------------

int32_t CMSSession::OnRecvData(const char* data, int32_t length) {
  if (data == nullptr || length < 1) return 0;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_NET_PDU);
  auto* body = msg->Body<NetPduMsg>();
  if (body == nullptr) return -1;
  body->SetData(data, length);
  msg->Post(&m_owner, nullptr, 0);
  return 0;
}

int32_t CMSSession::DealWithNetClose(int64_t socketId, int32_t error) {
  DSL_LOG_INFO("[PSDK] CMSClientMdl::DealWithNetClose() sid = %d, error = %d, m_sid = %d, blogin = %s",
               static_cast<int>(socketId), error, static_cast<int>(GetSocketId()), LoggedIn() ? "true" : "false");
  // One notice per connection: a close of a socket already replaced or closed
  // by this session, or a second report of the same socket, changes nothing.
  int64_t expected = socketId;
  // Compare and clear are one atomic step: of two reports for socket 7, the first turns 7 into -1
  // and posts, the second finds -1 and returns. Negative ids are refused first because -1 would
  // match the idle value.
  if (socketId < 0 || !m_activeSocket.compare_exchange_strong(expected, -1)) return 0;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_NET_CLOSE);
  if (msg->GetInnerMsg() == nullptr) return -1;
  msg->Post(&m_owner, nullptr, 0);
  return 0;
}

// ---- Reassembler (worker) ----------------------------------------------------

int CMSSession::onMessage(int32_t, int32_t, cfl::CFLMessage* message) {
  // The null body tells the receiver that the body, if there is one, is in the message's own PDU.
  if (message) m_receiver.OnCflMessage(message, nullptr);
  return 0;
}

int CMSSession::onLargeMessage(int32_t, int32_t, cfl::CFLMessage* message, const char* body) {
  if (message) m_receiver.OnCflMessage(message, body);
  return 0;
}

int CMSSession::onSkippedMessage(int32_t, int32_t, const cfl::CFLSkippedHead& head) {
  // A pushed request that cannot be read has nobody waiting for it.
  if (head.response && head.hasSequence) m_receiver.OnUnreadableReply(head.sequence, head.statusCode, head.operation);
  return 0;
}

// ---- Sending (worker) ----------------------------------------------------------

void CMSSession::StampAddress(cfl::CFLMessageRequest& request) {
  // Read without the share lock: SetServer, which writes the address, runs on the worker just as
  // the sends do.
  BoundedCopy(request.host, GetServerAddress());
  request.port = GetServerPort();
}

int32_t CMSSession::SendAndWait(dsl::DRef<cfl::CFLMessageRequest> request, VPSDKMessage* msg, uint32_t seq,
                                bool withAddress) {
  if (withAddress) StampAddress(*request);
  request->sequence = seq;
  // Kept now because the move into Send leaves request empty.
  const int32_t operation = request->operation;
  // Taken before the send, so the waiting entry names the connection in use when the send began,
  // even if it closes during the send.
  const WaitingLink link = Link();
  const int32_t rc = Send(std::move(request));
  if (rc != 0) return rc;
  // Adding the entry after the send cannot miss a quick reply, since replies are handled on the
  // worker, which is still busy with this call. A failed send leaves no entry, so msg remains the
  // caller's to answer.
  m_owner.AddWaitingMsg(static_cast<int32_t>(seq), msg, operation, link);
  return 0;
}

int32_t CMSSession::SendLoginStep(dsl::DRef<cfl::CFLMessageRequest> request, VPSDKMessage* msg, uint32_t seq) {
  StampAddress(*request);
  request->sequence = seq;
  const int32_t operation = request->operation;
  const int32_t rc = Send(std::move(request));
  if (rc != 0) return rc;
  m_owner.AddWaitingMsg(static_cast<int32_t>(seq), msg, operation);
  return 0;
}

size_t CMSSession::AnswerClosedConnections() { return m_owner.AnswerClosedLink(LinkOwner(), ClosedUpTo()); }

int32_t CMSSession::SendBodyAndWait(dsl::DRef<cfl::CFLMessageRequest> request, const std::string& body,
                                    VPSDKMessage* msg, uint32_t seq) {
  StampAddress(*request);
  request->sequence = seq;
  const int32_t operation = request->operation;
  const WaitingLink link = Link();
  const int32_t rc = SendWithBody(std::move(request), body);
  if (rc != 0) return rc;
  m_owner.AddWaitingMsg(static_cast<int32_t>(seq), msg, operation, link);
  return 0;
}

int32_t CMSSession::SendRawAndWait(const char* operation, const std::string& body, VPSDKMessage* msg, uint32_t seq,
                                   bool withAddress) {
  return SendRaw(operation, body, false, msg, seq, withAddress);
}

int32_t CMSSession::SendJsonAndWait(std::string text, VPSDKMessage* msg, uint32_t seq, bool withAddress) {
  return SendRaw(kJsonOperation, std::move(text), true, msg, seq, withAddress);
}

int32_t CMSSession::SendRaw(const char* operation, std::string body, bool packJson, VPSDKMessage* msg, uint32_t seq,
                            bool withAddress) {
  // The name serves only to find the opcode; an unknown one ends here with nothing sent and no
  // entry added.
  const int32_t row = cfl::findOperationRowByName(operation);
  if (row < 0) return VPSDK_RET_NO_REQUEST;
  // Always the registry's stand-in class: another module may have registered
  // the operation's own class in this process, whose encode would write its
  // (empty) fields over the body.
  dsl::DRef<cfl::CFLMessageRequest> request = cfl::requestFactoryOfRow(0)();
  if (request == nullptr) return VPSDK_RET_NO_REQUEST;
  // Row 0 supplied only the class; the opcode comes from the row found by name, so the request
  // still names the wanted operation.
  request->operation = cfl::CFLOperationTable[row].opcode;
  // Works on this function's own copy of the body and may replace the text, so it has to run
  // before the send.
  if (packJson) PackTransportJson(request->pdu(), &body);
  if (withAddress) StampAddress(*request);
  request->sequence = seq;
  const int32_t sent = request->operation;
  const WaitingLink link = Link();
  const int32_t rc = SendWithBody(std::move(request), body);
  if (rc != 0) return rc;
  m_owner.AddWaitingMsg(static_cast<int32_t>(seq), msg, sent, link);
  return 0;
}

int32_t CMSSession::SendUnanswered(dsl::DRef<cfl::CFLMessageRequest> request) {
  StampAddress(*request);
  request->sequence = NextSequence();
  return Send(std::move(request));
}

// ---- Heartbeat ------------------------------------------------------------------

void CMSSession::StartHeartbeat(int32_t periodMs) {
  VPSDKEntityImpl* entity = Entity();
  if (entity == nullptr) return;
  // Stored before the timer exists, so HeartbeatPeriodMs gives the requested period even when
  // creating the timer fails.
  m_heartbeatPeriodMs = periodMs;
  int32_t id = m_heartbeatTimer.load();
  if (id < 0) {
    id = entity->SetTimer(static_cast<dsl::DTimerHandler*>(this), periodMs);
    // m_heartbeatTimer is still -1 here, so the next StartHeartbeat tries to create the timer
    // again.
    if (id < 0) {
      DSL_LOG_ERR("[PSDK] CMSClientMdl heartbeat timer not created");
      return;
    }
    m_heartbeatTimer = id;
    m_hbTimer = id;
    return;
  }
  // A running timer refuses a new start: stop it, then start it with the
  // new period.
  entity->StopTimer(id);
  if (entity->StartTimer(id, periodMs) != 0) DSL_LOG_ERR("[PSDK] CMSClientMdl heartbeat timer not restarted");
}

void CMSSession::PauseHeartbeat() {
  const int32_t id = m_heartbeatTimer.load();
  if (id >= 0 && Entity()) Entity()->StopTimer(id);
}

void CMSSession::KillHeartbeat() {
  // The exchange gives the id to one caller only, so a repeated call, such as the destructor's
  // after an earlier stop, kills nothing twice. A late tick then fails the id comparison in
  // OnTimer.
  const int32_t id = m_heartbeatTimer.exchange(-1);
  if (id >= 0 && Entity()) Entity()->KillTimer(id);
  m_hbTimer = -1;
}

void CMSSession::Beat() {
  // Tested again although OnTimer did so: the flag may have been cleared between the tick's post
  // and this call.
  if (!LoggedIn()) return;
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  SendHeartBeat(NextSequence());
}

void CMSSession::OnTimer(int timerId) {
  if (timerId < 0 || timerId != m_heartbeatTimer.load() || !LoggedIn()) return;
  // Sending from here would make the timer thread wait for the session mutex, which Connect holds
  // while connecting; the tick is posted and Beat sends later.
  VPSDKMessagePtr beat = NewMessage(VPSDK_CMD_CHECK_HB);
  beat->Post(&m_owner, nullptr, 0);
}

// ---- What other threads read ----------------------------------------------------

void CMSSession::SetCallNumber(const std::string& number) {
  dsl::DAutoLock<dsl::DMutex> lock(m_shareMutex);
  m_callNumber = number;
}

void CMSSession::TakeLocalAddress() {
  // Session mutex first, share mutex second. Code that needs both must keep this order, or it
  // could deadlock with this method.
  dsl::DAutoLock<dsl::DMutex> session(m_sessionMutex);
  dsl::DAutoLock<dsl::DMutex> lock(m_shareMutex);
  if (dsl::DNetEngine* engine = GetNetEngine()) {
    engine->GetLocalAddress(static_cast<int>(GetSocketId()), m_localAddr, sizeof m_localAddr);
  }
}

void CMSSession::CopyServerAddress(char* buffer, int32_t size) {
  // The same lock SetServer writes under, so a reader on another thread cannot get a mix of the
  // old and the new address.
  dsl::DAutoLock<dsl::DMutex> lock(m_shareMutex);
  BoundedCopy(buffer, size, GetServerAddress());
}

void CMSSession::CopyLocalAddress(char* buffer, int32_t size) {
  dsl::DAutoLock<dsl::DMutex> lock(m_shareMutex);
  BoundedCopy(buffer, size, m_localAddr);
}

void CMSSession::CopyCallNumber(char* buffer, int32_t size) {
  dsl::DAutoLock<dsl::DMutex> lock(m_shareMutex);
  BoundedCopy(buffer, size, m_callNumber.c_str());
}

}  // namespace VPSdk
