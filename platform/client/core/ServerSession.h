#pragma once
// `ServerSession`: the base of every TCP connection from the client to a
// platform server (the CMS client, PCS client, and the DMS, ADS and PES
// sessions the server manager's modules make). It owns one socket in the
// entity's shared socket engine, stamps the client's identity (user id,
// unit, login session) into every CFL message it sends, sends messages with
// or without large bodies, raw data and JSON transport messages, and builds
// the heartbeat.
//
// How a session plugs in: a server-client module owns a subclass and
// overrides OnRecvData (copy the bytes into a VPSDK_CMD_NET_PDU message and
// post it to the module, so nothing is parsed on the engine's thread), the
// reassembler's onMessage/onLargeMessage (dispatch by CFL operation on the
// module's worker, after the worker fed the bytes to InputData), and
// DealWithNetClose (start the module's reconnection). The owner disconnects
// before it releases the session.
//
// Threads: the module's worker connects, sends and disconnects; the engine's
// threads call OnData/OnClose through a small handler whose mutex makes late
// events harmless once the session has detached from the engine, which each
// final class does first in its destructor (lock order: handler mutex, then
// session mutex). Sends are not locked: each module sends from its worker.
//
// A failed write in the middle of a message leaves the peer a truncated PDU
// that would desynchronise the stream, so SendData then reports failure and
// closes the connection (the owner hears of it through DealWithNetClose).
// A connect first closes a socket left by a failed attempt, so an outage
// does not leak sockets, and starts the reassembler afresh: nothing of an
// earlier connection's stream is read as part of the new one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/client/core/PlatformConfig.h"
#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/core/WaitingLink.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DNetEngine.h"
#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/CFL_StreamBuffer.h"

namespace Json {
class Value;
}

namespace VPSdk {

class ServerSession;
class VPSDKMessage;

// Receives the engine's events for one session.
class DSDKSocketHandler : public dsl::DSocketHandler {
 public:
  explicit DSDKSocketHandler(ServerSession* session) : m_pServerMdl(session) {}
  int OnData(int socketId, const char* data, int len) override;
  int OnClose(int socketId, int error) override;
  // Called by the session's destructor: later events find no session.
  void Detach();

 private:
  ServerSession* m_pServerMdl;  // not counted; cleared by Detach before the session dies
  dsl::DMutex m_mutex;          // the handler mutex
};

// One entry of a reachability probe.
struct ServerAddressEntry {
  char addr[kAddressLen] = {};
  int32_t port = 0;
  bool reachable = false;
};

class ServerSession : public cfl::ICmdListener, public virtual dsl::DRefObj {
 public:
  static constexpr int kConnectTimeoutMs = 5000;
  static constexpr int kSendBufferSize = 2 * 1024 * 1024;
  static constexpr int kMaxWrites = 11;
  static constexpr int kWritePauseStepMs = 10;
  static constexpr int kUnitClient = 7;  // "OP_CLIENT"
  static constexpr int kUnitVms = 6;     // "VMS"

  // maxLargeBodyBytes: the largest body the peer may announce (below 1: the
  // default of PlatformConfig).
  explicit ServerSession(int32_t ownUnit, int64_t maxLargeBodyBytes = PlatformConfig::kDefaultMaxLargeBodyBytes);
  ~ServerSession() override;
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  void SetNetEngine(dsl::DNetEngine* engine) { m_netEngine = engine; }

  // Ends the engine's calls into this session: returns once a call in
  // progress has returned; later events find no session. ~ServerSession is
  // too late for it, since the derived parts are destroyed before it runs
  // while an engine thread may still be inside one of their overrides, so
  // every final class calls it first thing in its destructor. Idempotent.
  void DetachFromEngine();
  dsl::DNetEngine* GetNetEngine() const { return m_netEngine; }

  // 0 or a negative engine code (-1 for a null or non-host address or no
  // engine).
  int32_t ConnectServer(const char* ip, int32_t port);
  void DisconnectServer();
  bool IsConnected() const { return m_connected; }
  int64_t GetSocketId() const { return m_socketId; }
  // The connection a request sent now goes out on (any thread), and how far
  // the closed ones go: every connection numbered up to ClosedUpTo has
  // closed (the engine reported it, or the session closed it itself).
  WaitingLink Link() const { return {m_linkOwner, m_connection.load()}; }
  uint64_t LinkOwner() const { return m_linkOwner; }
  uint64_t ClosedUpTo() const { return m_closedUpTo.load(); }

  // 0 sent; 52 null message; 1 encoding failed; 2 nothing could be sent.
  // The message is stamped and encoded in place; the session drops its
  // reference when the call returns.
  int32_t SendPdu(dsl::DRef<cfl::CFLMessage> msg);
  // As SendPdu, with the body given apart (52 also for a null body or a
  // length below 1). Bodies of 8,192 bytes or more go in one write behind
  // the head.
  int32_t SendPduWithBody(dsl::DRef<cfl::CFLMessage> msg, const char* body, int32_t length);
  // 0 sent; 2 nothing could be sent, or the write broke off mid-message
  // (then the connection is closed).
  int32_t SendData(const char* data, int32_t length);
  int32_t SendHeartBeat(uint32_t sequence);

  virtual int32_t DealWithSendData(VPSDKMessage* msg);
  virtual int32_t DealWithSendJson(VPSDKMessage* msg);

  // Feeds received bytes to the reassembler (module worker only).
  int InputData(const char* data, int32_t length) { return m_streamBuffer->inputData(data, length); }

  // cfl::ICmdListener (the reassembler's calls, on the module's worker)
  int onMessage(int32_t connectionId, int32_t subId, cfl::CFLMessage* message) override { return 0; }
  int onLargeMessage(int32_t connectionId, int32_t subId, cfl::CFLMessage* message, const char* body) override {
    return 0;
  }
  // A body above the limit (code 5) ends the connection, as a torn write
  // does: the refused body's bytes cannot be told from messages, so the
  // reassembler reads nothing more and the owner hears DealWithNetClose and
  // reconnects. Other codes need nothing.
  int onStreamError(int32_t connectionId, int32_t subId, int32_t code) override;

  // Engine events (engine threads), through the handler.
  virtual int32_t OnRecvData(const char* data, int32_t length) { return 0; }
  virtual int32_t DealWithNetClose(int64_t socketId, int32_t error) { return 0; }

  // Server address and port as the owning module set them; an address that
  // is not plain host text is stored empty.
  void SetServerAddress(const char* addr, int32_t port);
  const char* GetServerAddress() const { return m_serverAddr.c_str(); }
  int32_t GetServerPort() const { return m_serverPort; }

  int32_t m_userId = 0;        // stamped as the CFL id
  int32_t m_loginSession = 0;  // stamped as the CFL session
  int32_t m_hbTimer = -1;      // the owning module's heartbeat timer
  int32_t m_loginTime = 0;     // seconds since 1970 when the login succeeded
  char m_localAddr[kAddressLen] = {};

 protected:
  friend class DSDKSocketHandler;
  dsl::DMutex m_sessionMutex;

 private:
  void Stamp(cfl::CFLMessage* msg) const;
  // The engine reported the end of socketId (session mutex held).
  void OnSocketClosed(int64_t socketId);

  std::string m_serverAddr;
  int32_t m_serverPort = 0;
  const int32_t m_ownUnit;
  std::unique_ptr<cfl::CFLStreamBuffer> m_streamBuffer;
  // Read without the session lock by senders and callers that ask; changed
  // under it by connect and disconnect, which may run on different threads.
  std::atomic<bool> m_connected{false};
  std::atomic<int64_t> m_socketId{-1};
  const uint64_t m_linkOwner = NewLinkOwner();
  std::atomic<uint64_t> m_connection{0};  // the connections made (the current one's number)
  std::atomic<uint64_t> m_closedUpTo{0};  // changed with m_connected, under the session mutex
  dsl::DNetEngine* m_netEngine = nullptr;  // the entity's; outlives the session
  dsl::DRef<DSDKSocketHandler> m_handler;
  int32_t m_sendBufferSize = kSendBufferSize;
};

// Reads the JSON of a general JSON transport message: its body (the copy
// collected apart for a large body, else the PDU's own), unpacked when the
// head announces it packed. A packed text that announces more than maxBytes
// unpacked (the largest body the session accepts) is refused unread, and
// inflation never goes past the announced length. 0 (also for an empty
// body: value null); kUnpackRefused; or the unpacking's own failure (-1 no
// JSON, -3, -4, -5 inflation failed). On failure value is null.
constexpr int32_t kUnpackRefused = -7;
int32_t ReadTransportJson(cfl::CFLMessage* pdu, const char* body, int64_t maxBytes, Json::Value* value);

// The operation the general JSON documents go out and come back as.
int32_t JsonTransportOperation();

// Makes the text of a general JSON transport message ready to send: a text
// above 32,768 bytes is replaced by its deflated Base64 form and the PDU's
// three packing headers announce it; a shorter one, or one that does not
// deflate, stays as it is.
void PackTransportJson(cfl::HTTPCommon& pdu, std::string* text);

// Probes the entries' addresses with TCP connects (timeoutMs <= 0: 100 ms).
// probeAll 0 stops at the first reachable entry. 0, or -1 for no entries.
// Only numeric addresses are probed: host texts are resolved first by
// ResolveHostAddress, never passed on raw.
int32_t ProbeServerAddresses(ServerAddressEntry* entries, int32_t count, int32_t timeoutMs, int32_t probeAll);
// Resolves host (name or numeric) to its first address as numeric text in
// out (46 bytes). 0, or -1 for a null or empty host or a failure.
int32_t ResolveHostAddress(const char* host, char* out);
// True when text is a plain host: a numeric IPv4/IPv6 address or a host name
// of letters, digits, '-', '.' and '_' (no CR, LF, blanks, '/', '?', '@', ':'
// beyond an IPv6 address). Server-list hosts must pass before they reach a
// URL or a connect.
bool IsPlainHostText(const char* text);

}  // namespace VPSdk
