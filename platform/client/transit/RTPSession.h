#pragma once
// `CRTPSession`: the transport end of one media stream. It owns up to four
// sockets (RTP and RTCP, each as a sending client toward the server and a
// receiving server on local ports), the send queue and its pacing, the
// packetiser, the parser of RTP over its own TCP connection (every packet
// carrying the length extension) and the periodic RTCP report. Received
// packets go to its `IRTPListener` (the stream's receive unit).
//
// Kinds: 0 UDP, 1 TCP with the length extension, 2 interleaved in the RTSP
// connection (`CRTPSessStdTcp`), 3 no transport of its own. A session server
// (`CRTPServerBase`) drives kinds 0 and 1; the RTSP poll thread feeds kind 2.
// The lock given at construction (or a no-op lock) guards the queue, the
// sequence counter and the timestamp; a session fed from another thread while
// a server paces it needs a real lock. Listener calls run on the driving thread.
//
// Only the media server may feed a stream: once the session knows where it
// sent its own RTP and RTCP (connect), datagrams from any other address or
// port are dropped, and before that nothing is taken.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/client/transit/ByteWindow.h"
#include "platform/client/transit/RTPPacket.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DPoll.h"
#include "platform/dsl/TPTransport.h"

class CRTSPStdClient;

constexpr int32_t kFifoSize = 262144;
constexpr int32_t kStreamPiece = 257024;
constexpr int32_t kMaxRtpPacketSize = 1472;
constexpr int32_t kDefaultPayloadType = 97;
constexpr int32_t kRtcpReportPeriodMs = 5000;
constexpr int32_t kDefaultSessionQueueLimit = 50;
constexpr int32_t kDefaultSendIntervalMs = 10;
constexpr int32_t kDefaultSocketBuffer = 32768;
constexpr int32_t kMinStreamPacket = 20;  // fixed header and the extension word

enum RtpTransportId { kRtpClientId = 100, kRtcpClientId = 101, kRtpServerId = 102, kRtcpServerId = 103 };
enum RtcpRole { kRtcpSender = 1, kRtcpReceiver = 2 };
enum RtpSessionKind { kRtpKindUdp = 0, kRtpKindTcp = 1, kRtpKindInterleaved = 2, kRtpKindNone = 3 };

class IRTPListener {
 public:
  virtual ~IRTPListener() = default;
  virtual int onRTPPacket(int sessionId, int transportId, CRTPPacket* packet) = 0;
  virtual int onRemoteAddress(int sessionId, int transportId, const char* host, int port) { return 0; }
  virtual int onDisconnect(int sessionId, int transportId) { return 0; }
  // May consume stream bytes before parsing (>= 1 when it did).
  virtual int onStreamData(int sessionId, int connection, const char* data, int length, void* reserved) { return 0; }
};

class IRTCPListener {
 public:
  virtual ~IRTCPListener() = default;
  virtual int onRTCPPacket(int sessionId, int transportId, CRTCPPacket* packet) = 0;
  virtual int onRemoteAddress(int sessionId, int transportId, const char* host, int port) { return 0; }
};

// The RTP-over-TCP stream buffer.
class CFIFOBuffer : public ByteWindow {
 public:
  CFIFOBuffer() : ByteWindow(kFifoSize) {}
};

class CRTPSession : public ITPListener {
 public:
  // lock: counted; one reference is taken (null: a lock that does nothing).
  CRTPSession(int sessionId, int rtcpRole, CNewMutex* lock, int kind);
  ~CRTPSession() override;
  CRTPSession(const CRTPSession&) = delete;
  CRTPSession& operator=(const CRTPSession&) = delete;

  int setRtpListener(IRTPListener* l);
  int setRtcpListener(IRTCPListener* l);
  int setTimeout(int seconds, int microseconds);
  // which 1 send, 2 receive; for transports created afterwards.
  int setBufferSize(int which, int bytes);
  void setQueueLimit(int n);
  void setSendInterval(int ms);
  int setLocalAddress(const char* host, int port);

  int listen(const char* host, int port);
  int connect(const char* host, int port);
  int connectRtp(const char* host, int port);
  int connectRtcp(const char* host, int port);
  int closeServers();
  int closeClients();
  void clear();

  // 0; -1 length < 1 or nothing to send with; -2 kind 1 queue full.
  virtual int sendData(const void* data, int length);
  virtual int sendPacket(CRTPPacket* packet);
  // One pass for this session alone; 1 when nothing happened.
  int poll();
  int sendSenderReport();
  int sendReceiverReport();

  // Driving by a session server.
  // Adds the session's descriptors (UDP: its sockets for reading; TCP: each
  // transport's own).
  void addDescriptors(dsl::DPollSet& set, int mode);
  // Paces, reads and reports per the ready set; true when anything happened.
  // *closed is set when a transport closed (the server rebuilds).
  bool processReady(const dsl::DPollSet& set, int mode, bool* closed);

  // ITPListener (own transports)
  int onData(int id, int connection, const char* data, int len) override;
  int onClose(int id, int connection) override;
  int onConnect(int id, int connection, const char* host, int port) override;
  int onSendProgress(int id, int value, int sendNo, int partial) override;

  virtual int deliverRtp(int sessionId, int transportId, CRTPPacket* packet);
  virtual int deliverRtcp(int sessionId, int transportId, CRTCPPacket* packet);

  int kind() const { return kind_; }
  int sessionId() const { return sessionId_; }
  size_t queuedCount();
  // The i-th queued packet, or null (tests).
  RtpPacketRef queuedPacket(size_t i);
  size_t historyCount();
  int32_t highestReceivedSeq() const { return highestSeq_; }
  uint16_t sequenceCounter() const { return seq_; }
  // The RTP server's bound port (tests).
  int localRtpPort() const;
  // Pretends the last report was at ms (tests on the virtual clock).
  void setLastReportMs(int64_t ms) { lastReportMs_ = ms; }
  bool hasRtcpClient() const { return rtcpClient_ != nullptr; }

 protected:
  // Packetises data into pooled packets (payload per packet by kind).
  template <class Sink>
  void packetise(const uint8_t* data, int length, bool lengthExt, Sink sink);
  uint16_t nextSequence();
  bool paceUdp();
  bool paceTcp(bool onePacket);
  bool readRtpDatagrams(int fd, int transportId);
  bool readRtcpDatagram(int fd, char* buffer, int transportId);
  bool reportIfDue();
  void parseStream(int transportId, const char* data, int len);
  bool fromServer(const sockaddr_storage& from, socklen_t fromLen, bool rtcp) const;
  void noteSource(const sockaddr_storage& from, socklen_t len, bool rtcp, int transportId);
  int sendRtcp(CRTCPPacket* first, CRTCPPacket* second);

  dsl::DRef<CNewMutex> lock_;
  std::deque<RtpPacketRef> queue_;
  int queueLimit_ = kDefaultSessionQueueLimit;
  std::map<uint16_t, RtpPacketRef> history_;
  int historyLimit_ = kDefaultSessionQueueLimit;
  std::map<int, RtpPacketRef> inFlight_;
  IRTCPListener* rtcpListener_ = nullptr;  // the receive unit; outlives the session
  IRTPListener* rtpListener_ = nullptr;    // the receive unit; outlives the session
  const int sessionId_;
  const int role_;
  const int kind_;
  int timeoutSec_ = 0;
  int timeoutUsec_ = 1;
  uint16_t seq_ = 0;
  uint64_t timestamp_ = 0;
  uint32_t ssrc_ = 0;
  int sendBuffer_ = kDefaultSocketBuffer;
  int recvBuffer_ = kDefaultSocketBuffer;
  std::string remoteHost_;
  int remotePort_ = 0;
  std::string localHost_;
  int localPort_ = 0;
  std::unique_ptr<TPUDPClient> udpRtpClient_;
  std::unique_ptr<TPUDPClient> rtcpClient_;
  std::unique_ptr<TPUDPServer> udpRtpServer_;
  std::unique_ptr<TPUDPServer> rtcpServer_;
  std::unique_ptr<TPTCPClient> tcpClient_;
  std::unique_ptr<TPTCPServer> tcpServer_;
  bool reportsEnabled_ = true;
  int64_t lastReportMs_;
  uint64_t sentPackets_ = 0;
  uint64_t sentOctets_ = 0;
  int32_t highestSeq_ = 0;
  sockaddr_storage lastRtpSource_{};
  socklen_t lastRtpSourceLen_ = 0;
  sockaddr_storage lastRtcpSource_{};
  socklen_t lastRtcpSourceLen_ = 0;
  int peerConnection_ = -1;  // kind 1: the accepted peer
  std::string peerHost_;
  int sendIntervalMs_ = kDefaultSendIntervalMs;
  int64_t lastSendMs_;
  std::unique_ptr<CFIFOBuffer> remoteBuffer_;  // bytes of the client connection (100)
  std::unique_ptr<CFIFOBuffer> localBuffer_;   // bytes of the accepted connection (102)
  std::unique_ptr<char[]> rtcpBuffer_;
};

// RTP carried inside the RTSP connection: received frames come from the RTSP
// client's parser (onData), sends go straight to the client (no queue).
class CRTPSessStdTcp : public CRTPSession {
 public:
  CRTPSessStdTcp(int sessionId, int rtcpRole, CNewMutex* lock) : CRTPSession(sessionId, rtcpRole, lock, kRtpKindInterleaved) {}
  // client: owned by the RTSP client module, which unbinds before it goes.
  int bindRtspClient(CRTSPStdClient* client, int value);
  CRTSPStdClient* boundClient() const { return client_; }
  int onData(int id, int connection, const char* data, int len) override;
  int sendData(const void* data, int length) override;
  int sendPacket(CRTPPacket* packet) override;

 private:
  CRTSPStdClient* client_ = nullptr;
  int value_ = 0;
};
