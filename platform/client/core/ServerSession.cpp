/*
 * Keeps one TCP connection to a platform server: opens and closes its socket, sends encoded
 * messages over it and passes the engine's events to the session's overrides. Outgoing traffic
 * narrows to one path: heartbeats, JSON documents and other messages are stamped, encoded and
 * handed to SendData, which writes them in chunks. The socket id, the connected flag and the
 * connection numbers are shared between threads and change under the session mutex. A broken write
 * or an oversized incoming body closes the connection first and then tells the owner through
 * DealWithNetClose. Free functions at the end pack and read JSON bodies, check and resolve host
 * texts, and probe addresses for reachability.
 */
#include "platform/client/core/ServerSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/VPSDKTime.h"
#include "platform/dsl/DClock.h"
#include "platform/dsl/DLog.h"
#include "platform/dsl/DThread.h"
#include "platform/protocol/framework/CFL_LargeMessage.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/SessionMessages.h"

namespace VPSdk {

namespace {

constexpr int kProbeDefaultMs = 100;
// Serves twice in the probe: as the longest single wait in select and as the pause after a select
// that failed.
constexpr int kProbeRetryMs = 20;
constexpr const char* kJsonOperation = "generalJsonTransport";

}  // namespace

// ---- Socket handler --------------------------------------------------------

int DSDKSocketHandler::OnData(int socketId, const char* data, int len) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  if (m_pServerMdl == nullptr) return 0;
  // The dynamic type is exactly ServerSession once a subclass's destructor has finished and the
  // base's is running. A virtual call would then reach the base's empty version, so the event is
  // logged and dropped.
  if (typeid(*m_pServerMdl) == typeid(ServerSession)) {
    DSL_LOG_ERR(" DSDKSocketHandler::OnData typeid(*m_pServerMdl) == typeid(ServerSession)");
    return 0;
  }
  return m_pServerMdl->OnRecvData(data, len);
}

int DSDKSocketHandler::OnClose(int socketId, int error) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  DSL_LOG_INFO("DSDKSocketHandler::OnClose() sid = %d, error = %d", socketId, error);
  if (m_pServerMdl == nullptr) return 0;
  dsl::DAutoLock<dsl::DMutex> sessionLock(m_pServerMdl->m_sessionMutex);
  if (typeid(*m_pServerMdl) == typeid(ServerSession)) {
    DSL_LOG_ERR("DSDKSocketHandler::OnClose typeid(*m_pServerMdl) == typeid(ServerSession)");
    return 0;
  }
  // The socket state is cleared before the owner hears of the close, so IsConnected is already
  // false inside DealWithNetClose. On this path the override runs with the handler mutex and the
  // session mutex both held.
  m_pServerMdl->OnSocketClosed(socketId);
  m_pServerMdl->DealWithNetClose(socketId, error);
  return 0;
}

void DSDKSocketHandler::Detach() {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  m_pServerMdl = nullptr;
}

// ---- Session ---------------------------------------------------------------

static_assert(PlatformConfig::kDefaultMaxLargeBodyBytes == cfl::kDefaultMaxLargeBody,
              "the platform's default body limit is the stream buffer's");

ServerSession::ServerSession(int32_t ownUnit, int64_t maxLargeBodyBytes)
    : m_ownUnit(ownUnit),
      m_streamBuffer(std::make_unique<cfl::CFLStreamBuffer>(0, 0, this, maxLargeBodyBytes)),
      m_handler(new DSDKSocketHandler(this)) {}

ServerSession::~ServerSession() {
  DetachFromEngine();
  // Gives up only the session's own reference; the handler is reference-counted and by now points
  // to no session.
  m_handler.reset();
}

void ServerSession::DetachFromEngine() {
  // The handler's mutex is held for the length of each engine call.
  if (m_handler) m_handler->Detach();
}

void ServerSession::SetServerAddress(const char* addr, int32_t port) {
  // The address goes into request URLs: text that is not a plain host is
  // refused rather than written into a request line.
  m_serverAddr = IsPlainHostText(addr) ? addr : "";
  m_serverPort = port;
}

// Returns 0 at once when already connected, without looking at the new address or port. Otherwise
// it replaces any leftover socket, clears the reassembler and connects within kConnectTimeoutMs.
int32_t ServerSession::ConnectServer(const char* ip, int32_t port) {
  if (ip == nullptr) {
    DSL_LOG_ERR("ConnectServer:: szIp is NULL");
    return -1;
  }
  if (m_connected) return 0;
  if (m_netEngine == nullptr) return -1;
  if (!IsPlainHostText(ip)) {
    DSL_LOG_ERR("ConnectServer:: address refused");
    return -1;
  }
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  // A socket left by a failed attempt is closed first: during an outage each
  // retry would otherwise keep one more socket.
  if (m_socketId >= 0) {
    m_netEngine->Close(static_cast<int>(m_socketId));
    m_socketId = -1;
  }
  const int id = m_netEngine->CreateTcpClient(m_handler.get());
  // Stored before Connect runs, so a close reported for this id is recognised by OnSocketClosed,
  // and a socket whose connect fails stays recorded for the next attempt to close.
  m_socketId = id;
  DSL_LOG_INFO("[PSDK] ServerSession::ConnectServer() sid = %d, ip = %s, port = %d", id, ip, port);
  if (id < 0) {
    // Lets the caller tell an engine that is not running from a socket that could not be created.
    const int32_t rc = m_netEngine->IsStarted() ? -1 : dsl::DNetEngine::kNotStarted;
    DSL_LOG_ERR("ConnectServer::StartTcpClient failed, szIp = %s, nPort=%d, ret = %d", ip, port, rc);
    return rc;
  }
  m_streamBuffer->reset();
  // The send queue is as large as the biggest chunk SendData writes, so the two sizes have to
  // change together.
  m_netEngine->SetSendQueueSize(id, m_sendBufferSize);
  const int32_t rc = m_netEngine->Connect(id, ip, port, kConnectTimeoutMs);
  if (rc != 0) {
    DSL_LOG_ERR("ConnectServer::StartTcpClient failed, szIp = %s, nPort=%d, ret = %d", ip, port, rc);
  } else {
    // The number rises before the flag is set, so a thread that sees the session connected also
    // reads the new connection's number. A failed attempt uses up no number.
    ++m_connection;
    m_connected = true;
  }
  return rc;
}

// Ignores a close for any socket but the current one, so a late event for an old socket cannot
// mark a newer connection as closed.
void ServerSession::OnSocketClosed(int64_t socketId) {
  // The engine has let the socket go: the next connect makes a new one.
  if (socketId != m_socketId) return;
  m_socketId = -1;
  // Marks the current connection and those before it as closed: if connection 3 ends, ClosedUpTo
  // becomes 3 and the next successful connect is number 4. It is set before the flag drops, so
  // whoever sees the flag fall also sees the new mark. A socket that never connected leaves it
  // alone.
  if (m_connected) m_closedUpTo = m_connection.load();
  m_connected = false;
}

void ServerSession::DisconnectServer() {
  if (m_netEngine == nullptr) return;
  // Logout replies and the owner's stop may both disconnect: the socket is
  // checked and closed under one lock, so it is closed once.
  dsl::DAutoLock<dsl::DMutex> lock(m_sessionMutex);
  if (m_socketId < 0) return;
  m_netEngine->Close(static_cast<int>(m_socketId));
  m_socketId = -1;
  if (m_connected) m_closedUpTo = m_connection.load();
  m_connected = false;
}

int ServerSession::onStreamError(int32_t connectionId, int32_t, int32_t code) {
  if (code != cfl::CFL_STREAM_BODY_TOO_LARGE) return 0;
  DSL_LOG_ERR("[PSDK] ServerSession::onStreamError connId[%d]: a body above the limit; connection closed", connectionId);
  // Saved first because DisconnectServer resets the member to -1, and the owner is to be told
  // which socket ended.
  const int64_t socketId = m_socketId;
  DisconnectServer();
  // Called after DisconnectServer has released the session mutex. EMSGSIZE tells this ending apart
  // from the EPIPE of a broken write.
  DealWithNetClose(socketId, EMSGSIZE);
  return 0;
}

void ServerSession::Stamp(cfl::CFLMessage* msg) const {
  msg->id = static_cast<uint32_t>(m_userId);
  msg->unit = static_cast<uint32_t>(m_ownUnit);
  msg->session = static_cast<uint32_t>(m_loginSession);
}

int32_t ServerSession::SendPdu(dsl::DRef<cfl::CFLMessage> msg) {
  if (msg == nullptr) return VPSDK_RET_NO_REQUEST;
  // Stamping comes before encoding because the encoded stream is what gets sent; identity fields
  // set later would not be in it.
  Stamp(msg.get());
  if (msg->encode() < 0) return VPSDK_RET_ENCODE_FAILED;
  cfl::HTTPCommon& pdu = msg->pdu();
  return SendData(pdu.getStream(), pdu.getStreamLength());
}

int32_t ServerSession::SendPduWithBody(dsl::DRef<cfl::CFLMessage> msg, const char* body, int32_t length) {
  if (msg == nullptr || body == nullptr || length < 1) return VPSDK_RET_NO_REQUEST;
  cfl::HTTPCommon& pdu = msg->pdu();
  pdu.ContentLength = length;
  pdu.contentTypeCode = cfl::HTTP_CONTENT_OCTET_STREAM;
  // A short body fits into the PDU's own buffer, so the ordinary path encodes head and body
  // together.
  if (length < cfl::CFL_MAX_BODY_LEN) {
    pdu.setBody(body, length);
    return SendPdu(std::move(msg));
  }
  Stamp(msg.get());
  if (msg->encode() < 0) return VPSDK_RET_ENCODE_FAILED;
  const int32_t total = pdu.getStreamLength();
  // The stream length counts the announced ContentLength although the body was never put in the
  // PDU. With a body of 10,000 bytes and a stream length of 10,300, the head is the first 300
  // bytes, and the body is copied in behind it at offset 300.
  const int32_t head = total - length;
  if (head <= 0) return VPSDK_RET_ENCODE_FAILED;
  std::vector<char> wire(static_cast<size_t>(total));
  memcpy(wire.data(), pdu.getStream(), static_cast<size_t>(head));
  memcpy(wire.data() + head, body, static_cast<size_t>(length));
  return SendData(wire.data(), total);
}

// Writes at most kMaxWrites chunks of up to m_sendBufferSize bytes, pausing longer before each
// further one. A message of 5 MiB goes out as 2, 2 and 1 MiB, with pauses of 20 ms and 30 ms
// between them. The calling thread sleeps through the pauses.
int32_t ServerSession::SendData(const char* data, int32_t length) {
  if (m_netEngine == nullptr || data == nullptr || length < 1) return VPSDK_RET_NOT_SENT;
  int32_t sent = 0;
  for (int k = 1; k <= kMaxWrites && sent < length; ++k) {
    if (k >= 2) dsl::SleepMs(kWritePauseStepMs * k);
    const int32_t chunk = std::min(length - sent, m_sendBufferSize);
    const int rc = m_netEngine->Send(static_cast<int>(m_socketId), data + sent, chunk);
    if (rc != 0) {
      DSL_LOG_DEBUG("[PSDK] SendData buflen=%d,sendlen=%d,sendret=%d", length, sent, rc);
      // Nothing of this message has been accepted yet, so the stream still stands at a message
      // boundary and the connection is kept.
      if (sent == 0) return VPSDK_RET_NOT_SENT;
      // Part of the message is on its way: the stream is broken for the peer.
      // Close it so the owner reconnects instead of sending after a torn PDU.
      const int64_t socketId = m_socketId;
      DisconnectServer();
      DealWithNetClose(socketId, EPIPE);
      return VPSDK_RET_NOT_SENT;
    }
    sent += chunk;
  }
  // Reached when the write limit runs out first: 11 chunks of 2 MiB cover 22 MiB. A longer message
  // is cut off there and treated like a write that broke midway.
  if (sent < length) {
    const int64_t socketId = m_socketId;
    DisconnectServer();
    DealWithNetClose(socketId, EPIPE);
    return VPSDK_RET_NOT_SENT;
  }
  return 0;
}

int32_t ServerSession::SendHeartBeat(uint32_t sequence) {
  auto hb = dsl::MakeRef<cfl::CFLCUHeartBeatRequest>();
  BoundedCopy(hb->host, m_serverAddr.c_str());
  hb->port = m_serverPort;
  hb->id = static_cast<uint32_t>(m_userId);
  // Carries the seconds since login: a login at 1,000 and a heartbeat at 1,090 give 90. It depends
  // on the owner having set m_loginTime.
  hb->expires = static_cast<uint32_t>(VPSDKTime::Now() - m_loginTime);
  hb->sequence = sequence;
  return SendPdu(std::move(hb));
}

int32_t ServerSession::DealWithSendJson(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<GeneralJsonTransportMsg>() : nullptr;
  if (body == nullptr) {
    DSL_LOG_INFO("[PSDK] DealWithSendJson:msg ==0 || msg->GetInnerMsg() ==0");
    return -1;
  }
  const int32_t row = cfl::findOperationRowByName(kJsonOperation);
  if (row < 0) return -1;
  dsl::DRef<cfl::CFLMessage> out;
  // Types 0 and 2 go out as requests, which also carry the server's host and port; type 1 goes out
  // as a response without them. Other values are refused.
  if (body->m_transferType == 0 || body->m_transferType == 2) {
    dsl::DRef<cfl::CFLMessageRequest> req = cfl::requestFactoryOfRow(row)();
    if (req) {
      BoundedCopy(req->host, m_serverAddr.c_str());
      req->port = m_serverPort;
    }
    out = std::move(req);
  } else if (body->m_transferType == 1) {
    out = cfl::responseFactoryOfRow(row)();
  } else {
    return -1;
  }
  if (out == nullptr) return -1;
  out->operation = cfl::CFLOperationTable[row].opcode;
  out->sequence = static_cast<uint32_t>(body->m_sequence);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::string text = Json::writeString(writer, body->m_jsonReq);
  // Must run before the text's length is taken, since packing may replace the text with a form of
  // another length, and ContentLength has to match the bytes sent.
  PackTransportJson(out->pdu(), &text);
  return SendPduWithBody(std::move(out), text.data(), static_cast<int32_t>(text.size()));
}

int32_t JsonTransportOperation() {
  const cfl::CFLOperationEntry* row = cfl::findOperationByName(kJsonOperation);
  return row ? row->opcode : VPSDKModule::kNoOperation;
}

void PackTransportJson(cfl::HTTPCommon& pdu, std::string* text) {
  int32_t type = pdu.compressType;
  int32_t beforeCompress = pdu.beforeCompressLength;
  int32_t beforeBase64 = pdu.beforeBase64Length;
  // The headers are written back only when packing succeeds; otherwise the PDU keeps the values it
  // had.
  if (cfl::packLargeText(*text, type, beforeCompress, beforeBase64) == 0) {
    pdu.compressType = type;
    pdu.beforeCompressLength = beforeCompress;
    pdu.beforeBase64Length = beforeBase64;
  }
}

// Sets value to null before anything else, so each early return leaves it defined; value itself
// must not be null.
int32_t ReadTransportJson(cfl::CFLMessage* pdu, const char* body, int64_t maxBytes, Json::Value* value) {
  *value = Json::Value();
  if (pdu == nullptr) return -1;
  const cfl::HTTPCommon& common = pdu->pdu();
  const char* text = body ? body : reinterpret_cast<const char*>(common.getBody());
  // A body collected apart is as long as the announced content.
  const int32_t length = body ? common.ContentLength : common.getBodyLength();
  if (text == nullptr || length <= 0) return 0;
  // The unpacking reads a NUL-terminated text; the PDU's buffer need not be.
  const std::string held(text, static_cast<size_t>(length));
  // Checks the announced size before any inflation. With maxBytes at 1,000,000, a head announcing
  // 2,000,000 is refused with kUnpackRefused, as is a negative size.
  if (common.compressType == cfl::CFL_COMPRESS_ZLIB_BASE64 &&
      (common.beforeCompressLength < 0 || common.beforeCompressLength > maxBytes)) {
    return kUnpackRefused;
  }
  const int32_t rc = cfl::unpackLargeText(*value, held.c_str(), length, common.compressType,
                                          common.beforeCompressLength, common.beforeBase64Length);
  if (rc != 0) *value = Json::Value();
  return rc;
}

int32_t ServerSession::DealWithSendData(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<SendDataToMdlMsg>() : nullptr;
  if (body == nullptr) {
    DSL_LOG_INFO("[PSDK] DealWithSendData:msg ==0 || msg->GetInnerMsg() ==0");
    return -1;
  }
  return SendData(body->m_data.data(), static_cast<int32_t>(body->m_data.size()));
}

// ---- Address helpers -------------------------------------------------------

bool IsPlainHostText(const char* text) {
  if (text == nullptr || text[0] == 0) return false;
  const size_t len = strlen(text);
  if (len >= kAddressLen) return false;
  unsigned char v6[sizeof(in6_addr)];
  // IPv6 is tried first because its colons would fail the character check below. So "::1" passes
  // here, while "host:80" is refused by the loop.
  if (inet_pton(AF_INET6, text, v6) == 1) return true;
  for (size_t i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!(isalnum(c) || c == '-' || c == '.' || c == '_')) return false;
  }
  return true;
}

int32_t ResolveHostAddress(const char* host, char* out) {
  // Cleared before the checks, so a failure leaves an empty string in out rather than an earlier
  // result.
  if (out) memset(out, 0, kAddressLen);
  if (host == nullptr || host[0] == 0 || out == nullptr) return -1;
  if (!IsPlainHostText(host)) return -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) return -1;
  char text[INET6_ADDRSTRLEN] = {};
  const void* addr = res->ai_family == AF_INET
                         ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr)
                         : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr);
  const bool ok = inet_ntop(res->ai_family, addr, text, sizeof text) != nullptr;
  freeaddrinfo(res);
  if (!ok) return -1;
  BoundedCopy(out, kAddressLen, text);
  return 0;
}

// Works in three phases: it starts a non-blocking connect for each entry that resolves, waits for
// the outcomes together, then closes what is left. An unreachable or unresolvable entry is no
// error; the result shows only in its reachable flag.
int32_t ProbeServerAddresses(ServerAddressEntry* entries, int32_t count, int32_t timeoutMs, int32_t probeAll) {
  if (entries == nullptr || count < 1) return -1;
  // Parallel to entries: fds[i] belongs to entries[i], and -1 means that no connect is pending for
  // it, either because none started or because its outcome is known.
  std::vector<int> fds(static_cast<size_t>(count), -1);
  for (int32_t i = 0; i < count; ++i) {
    ServerAddressEntry& e = entries[i];
    e.reachable = false;
    char numeric[kAddressLen] = {};
    if (ResolveHostAddress(e.addr, numeric) != 0) continue;
    sockaddr_storage ss{};
    socklen_t len = 0;
    const uint16_t port = static_cast<uint16_t>(e.port & 0xFFFF);
    if (inet_pton(AF_INET, numeric, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr) == 1) {
      auto* sin = reinterpret_cast<sockaddr_in*>(&ss);
      sin->sin_family = AF_INET;
      sin->sin_port = htons(port);
      len = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, numeric, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr) == 1) {
      auto* sin6 = reinterpret_cast<sockaddr_in6*>(&ss);
      sin6->sin6_family = AF_INET6;
      sin6->sin6_port = htons(port);
      len = sizeof(sockaddr_in6);
    } else {
      continue;
    }
    const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    const int rc = connect(fd, reinterpret_cast<sockaddr*>(&ss), len);
    // A non-blocking connect normally reports EINPROGRESS; the socket is kept and its outcome read
    // later. An immediate success takes the same route.
    if (rc == 0 || errno == EINPROGRESS || errno == EAGAIN || errno == EINTR) {
      fds[static_cast<size_t>(i)] = fd;
    } else {
      close(fd);
    }
  }
  if (timeoutMs <= 0) timeoutMs = kProbeDefaultMs;
  // The clock starts after the connects have been launched, so time spent resolving names is not
  // counted against timeoutMs.
  const int64_t start = dsl::NowMonotonicMs();
  bool anyReachable = false;
  for (;;) {
    bool pending = false;
    for (int fd : fds) pending |= fd >= 0;
    if (!pending || (!probeAll && anyReachable)) break;
    const int64_t left = timeoutMs - (dsl::NowMonotonicMs() - start);
    if (left <= 0) break;
    // Poll in short slices so the time-out runs on the dsl clock.
    const int64_t slice = std::min<int64_t>(left, kProbeRetryMs);
    fd_set wset;
    FD_ZERO(&wset);
    int maxFd = -1;
    for (int fd : fds) {
      if (fd >= 0 && fd < FD_SETSIZE) {
        FD_SET(fd, &wset);
        maxFd = std::max(maxFd, fd);
      }
    }
    timeval tv{static_cast<time_t>(slice / 1000), static_cast<suseconds_t>((slice % 1000) * 1000)};
    const int n = select(maxFd + 1, nullptr, &wset, nullptr, &tv);
    if (n < 0) {
      dsl::SleepMs(kProbeRetryMs);
      continue;
    }
    if (n == 0) {
      continue;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      const int fd = fds[i];
      if (fd < 0 || !FD_ISSET(fd, &wset)) continue;
      int err = 0;
      socklen_t errLen = sizeof err;
      // A socket turns writable when its connect ends, whether it succeeded or failed; SO_ERROR
      // tells which. The loop finishes the whole round, so several entries can be marked reachable
      // even when probeAll is 0.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0) {
        entries[i].reachable = true;
        anyReachable = true;
      }
      close(fd);
      fds[i] = -1;
    }
  }
  // Closes connects still pending at the time-out or when the first reachable entry ended the
  // wait; their entries keep reachable false.
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  return 0;
}

}  // namespace VPSdk
