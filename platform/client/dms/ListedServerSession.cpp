/*
 * Links one server connection to its module's worker. Connecting probes the address list, records
 * the socket and introduces the client; sending stamps address and sequence, sends under the
 * session mutex, then registers the caller's message as waiting. In the other direction socket
 * bytes are posted as notices, and the messages rebuilt from them come back through PostPdu or,
 * when unreadable, onSkippedMessage. The module reference is shared between threads and read under
 * the session mutex; once StopSession empties it, arriving bytes and messages are dropped.
 */
#include "platform/client/dms/ListedServerSession.h"

#include <utility>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/CFL_Registry.h"

namespace VPSdk {

namespace {
constexpr int32_t kJsonTransportOpcode = 2215;

// A reply whose status is outside 2xx.
bool IsRefusal(cfl::CFLMessage* message) {
  // The cast gives null for anything but a response, so a pushed request never counts as refused;
  // a 204 passes, while a 302 or a 404 is a refusal.
  auto* response = dynamic_cast<cfl::CFLMessageResponse*>(message);
  return response != nullptr && (response->statusCode < 200 || response->statusCode > 299);
}

int64_t MaxLargeBodyOf(const VPSDKEntityImpl* entity) {
  return entity ? entity->GetPlatformConfig().maxLargeBodyBytes : PlatformConfig::kDefaultMaxLargeBodyBytes;
}
}  // namespace

ListedServerSession::ListedServerSession(VPSDKEntityImpl* entity, VPSDKModule* module,
                                         const ServerAddressList& addresses, const std::string& serverId,
                                         int32_t clientId, dsl::DNetEngine* engine, const char* label)
    : ServerSession(kUnitClient, MaxLargeBodyOf(entity)),
      m_entity(entity),
      m_module(module),
      m_addresses(addresses),
      m_serverId(serverId.substr(0, kServerIdMax)),
      m_label(label) {
  m_userId = clientId;
  SetNetEngine(engine);
}

ListedServerSession::~ListedServerSession() {
  m_activeSocket = -1;
  DisconnectServer();
}

uint32_t ListedServerSession::NextSequence() { return m_entity ? m_entity->NextSequence() : 0; }

bool ListedServerSession::Connected() {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  return IsConnected();
}

int64_t ListedServerSession::SocketId() {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  return GetSocketId();
}

// ---- Connection (worker) -------------------------------------------------------

int32_t ListedServerSession::ConnectToListedServer() {
  std::vector<ServerAddressEntry> entries(m_addresses.size());
  size_t i = 0;
  for (const ServerAddress& a : m_addresses) {
    BoundedCopy(entries[i].addr, a.addr);
    entries[i].port = a.port;
    DSL_LOG_INFO("%s Server ip list(%d)=>%s:%d", m_label, static_cast<int>(i), entries[i].addr, a.port);
    ++i;
  }
  if (entries.empty()) return 0;
  // The probe runs before the mutex is taken, so waiting for its timeout does not hold up the
  // socket events, which need that mutex.
  ProbeServerAddresses(entries.data(), static_cast<int32_t>(entries.size()), kProbeTimeoutMs, 1);
  for (const ServerAddressEntry& e : entries) {
    if (!e.reachable) continue;
    dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
    const bool wasConnected = IsConnected();
    if (ConnectServer(e.addr, e.port) != 0) continue;
    // A session that was already connected keeps its recorded socket and address: overwriting them
    // here could name an address it is not connected to.
    if (!wasConnected) {
      // Recorded under the same lock as the connect, so a close event that comes straight after
      // waits and then finds the id it must match.
      m_activeSocket = GetSocketId();
      SetServerAddress(e.addr, e.port);
    }
    DSL_LOG_INFO("%s ConnectServer=>%s:%d", m_label, GetServerAddress(), GetServerPort());
    return 1;
  }
  return 0;
}

// The result tells of the connection only; a failed introduction still gives 1.
int32_t ListedServerSession::ConnectAndIntroduce() {
  if (ConnectToListedServer() == 0) return 0;
  Introduce();
  return 1;
}

// The module reference is dropped under the mutex that the socket events take, so an event either
// posts before this or finds no module. This also ends the reference cycle between module and
// session.
int32_t ListedServerSession::StopSession() {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  m_activeSocket = -1;
  DisconnectServer();
  m_module = nullptr;
  DSL_LOG_INFO("[PSDK] %sClientSession::StopSession serveId[%s]", m_label, m_serverId.c_str());
  return 0;
}

// ---- Sending (worker) ------------------------------------------------------------

void ListedServerSession::StampAddress(cfl::CFLMessageRequest& request) {
  BoundedCopy(request.host, GetServerAddress());
  request.port = GetServerPort();
}

int32_t ListedServerSession::SendAndWait(dsl::DRef<cfl::CFLMessageRequest> request, VPSDKMessage* msg) {
  if (request == nullptr) return VPSDK_RET_NO_REQUEST;
  const uint32_t seq = NextSequence();
  StampAddress(*request);
  request->sequence = seq;
  const int32_t operation = request->operation;
  dsl::DRef<VPSDKModule> module;
  WaitingLink link;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
    // Taken under the same lock as the send, so the link belongs to the connection that carries
    // the request and a later loss of that connection can be matched to it.
    link = Link();
    const int32_t rc = SendPdu(std::move(request));
    if (rc != 0) return rc;
    module = m_module;
  }
  // Registering after the send loses no reply: received bytes are only posted, and the worker that
  // handles them is still busy here. The counted copy keeps the module alive outside the lock.
  if (msg != nullptr && module) module->AddWaitingMsg(static_cast<int32_t>(seq), msg, operation, link);
  return 0;
}

int32_t ListedServerSession::SendBodyAndWait(dsl::DRef<cfl::CFLMessageRequest> request, const std::string& body,
                                             VPSDKMessage* msg, uint32_t sequence) {
  if (request == nullptr) return VPSDK_RET_NO_REQUEST;
  // A given 77 is used as it stands, while 0 draws a fresh number. The same number goes into the
  // request and the waiting table, which is how the reply finds its message.
  const uint32_t seq = sequence != 0 ? sequence : NextSequence();
  StampAddress(*request);
  request->sequence = seq;
  const int32_t operation = request->operation;
  dsl::DRef<VPSDKModule> module;
  WaitingLink link;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
    link = Link();
    const int32_t rc = SendPduWithBody(std::move(request), body.data(), static_cast<int32_t>(body.size()));
    if (rc != 0) return rc;
    module = m_module;
  }
  if (msg != nullptr && module) module->AddWaitingMsg(static_cast<int32_t>(seq), msg, operation, link);
  return 0;
}

int32_t ListedServerSession::SendRawAndWait(const char* operation, const std::string& body, VPSDKMessage* msg) {
  const int32_t row = cfl::findOperationRowByName(operation);
  if (row < 0) return VPSDK_RET_NO_REQUEST;
  // Always the registry's stand-in class: the operation's own class may be
  // registered in this process (by this module or another), and its encode
  // would write its own (empty) fields over the body.
  dsl::DRef<cfl::CFLMessageRequest> request = cfl::requestFactoryOfRow(0)();
  if (request == nullptr) return VPSDK_RET_NO_REQUEST;
  request->operation = cfl::CFLOperationTable[row].opcode;
  return SendBodyAndWait(std::move(request), body, msg);
}

// Neither sequence nor address is touched here: a response must keep the sequence of the request
// it answers.
int32_t ListedServerSession::Send(dsl::DRef<cfl::CFLMessage> message) {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  return SendPdu(std::move(message));
}

// Nothing is kept waiting for the heartbeat's reply. The connection is checked under the same lock
// as the send, so this session cannot close it in between.
int32_t ListedServerSession::Beat() {
  const uint32_t seq = NextSequence();
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  if (!IsConnected()) return VPSDK_RET_NOT_SENT;
  return SendHeartBeat(seq);
}

int32_t ListedServerSession::DealWithSendJson(VPSDKMessage* msg) {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  return ServerSession::DealWithSendJson(msg);
}

int32_t ListedServerSession::DealWithSendData(VPSDKMessage* msg) {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  return ServerSession::DealWithSendData(msg);
}

// ---- Engine events (engine threads: post only) -------------------------------------

int32_t ListedServerSession::OnRecvData(const char* data, int32_t length) {
  if (data == nullptr || length <= 0) return 0;
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  if (!m_module) return 0;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_NET_PDU);
  auto* body = msg->Body<NetPduMsg>();
  if (body == nullptr) return -1;
  body->SetData(data, length);
  BoundedCopy(body->m_serverId, m_serverId.c_str());
  msg->Post(m_module.get(), nullptr, 0);
  return 0;
}

int32_t ListedServerSession::DealWithNetClose(int64_t socketId, int32_t) {
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  int64_t expected = socketId;
  // A match swaps the id for -1, so a connection is reported once. With 7 recorded, the first
  // close of 7 goes on, while a second one, or a late close of an older socket 5, returns here.
  // Negative ids are turned away first because -1 would match the cleared value.
  if (socketId < 0 || !m_activeSocket.compare_exchange_strong(expected, -1)) return 0;
  OnOwnSocketClosed();
  VPSDKMessagePtr notice = CloseNotice();
  if (notice && m_module) notice->Post(m_module.get(), nullptr, 0);
  DisconnectServer();
  DSL_LOG_INFO("[PSDK] %sClientSession::DealWithNetClose serveId[%s]", m_label, m_serverId.c_str());
  return notice ? 0 : -1;
}

// ---- Reassembler (worker) -------------------------------------------------------------

int ListedServerSession::PostPdu(int32_t connectionId, int32_t subId, cfl::CFLMessage* message, const char* body) {
  if (message == nullptr) return 0;
  dsl::DRef<VPSDKModule> module;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
    module = m_module;
  }
  if (!module) return 0;
  // A JSON document goes to the module's general handling at once; a refused
  // one goes the way of every reply, so that the module answers the refusal
  // as it answers any other (its document is no answer to the request).
  if (message->operation == kJsonTransportOpcode && !IsRefusal(message)) return module->OnGeneralJsonPdu(message, body);
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_NET_SESSION_ON_PDU);
  auto* notice = msg->Body<NetSessionOnPduMsg>();
  if (notice == nullptr) return -1;
  notice->SetPdu(message);
  notice->m_streamId = connectionId;
  notice->m_subId = subId;
  notice->m_sessionId = SocketId();
  BoundedCopy(notice->m_serverId, m_serverId.c_str());
  // A large body arrives apart from the message, with its length in ContentLength. Without one the
  // notice's body stays unset, and the receiver reads the body from the PDU itself.
  if (body != nullptr) notice->m_body.Assign(body, message->pdu().ContentLength);
  msg->Post(module.get(), nullptr, 0);
  return 0;
}

// On the worker, inside the reassembler: the waiting table takes its own
// lock, and the answer goes to the request's sender, not through the module.
int ListedServerSession::onSkippedMessage(int32_t, int32_t, const cfl::CFLSkippedHead& head) {
  // A pushed request that cannot be read has nobody waiting for it.
  if (!head.response || !head.hasSequence) return 0;
  dsl::DRef<VPSDKModule> module;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
    module = m_module;
  }
  VPSDKMessagePtr waiting;
  // Taking removes the message from the table, so it is answered once; a sequence nobody waits for
  // ends here.
  if (!module || module->TakeWaitingMsg(static_cast<int32_t>(head.sequence), &waiting) != 0 || !waiting) return 0;
  DSL_LOG_INFO("[PSDK] %sClientSession: an unreadable reply (status %d) to sequence %u", m_label, head.statusCode,
               head.sequence);
  AnswerUnreadReply(waiting.get());
  return 0;
}

int ListedServerSession::onMessage(int32_t connectionId, int32_t subId, cfl::CFLMessage* message) {
  return PostPdu(connectionId, subId, message, nullptr);
}

int ListedServerSession::onLargeMessage(int32_t connectionId, int32_t subId, cfl::CFLMessage* message,
                                        const char* body) {
  return PostPdu(connectionId, subId, message, body);
}

}  // namespace VPSdk
