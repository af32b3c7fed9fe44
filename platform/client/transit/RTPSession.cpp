/*
 * Outgoing data is cut into RTP packets and queued by the caller's thread, then sent when a
 * driving pass calls processReady() and the send interval has elapsed. Incoming UDP datagrams are
 * checked against the connected server's address, while TCP bytes are collected in a buffer and
 * cut into packets by their stated length; both end in the listener calls. Packets handed to a TCP
 * transport stay in inFlight_ until onSendProgress() reports them sent. The interleaved variant
 * shares the packetiser but skips queue and pacing. Listeners and buffer sizes should be set
 * before listen() or connect().
 */
#include "platform/client/transit/RTPSession.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cstring>

#include "platform/client/transit/RTSPClient.h"
#include "platform/dsl/DClock.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/PeerLength.h"

namespace {

constexpr int kSdesItemCname = 3;
constexpr const char* kSdesText = "vtcli1";  // fixed 6-character source description

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Compares family, port and address rather than raw bytes, so other fields of the structures
// cannot cause a mismatch. An IPv4 address never equals an IPv6 one here, even in mapped form.
bool SameEndpoint(const sockaddr_storage& a, socklen_t aLen, const sockaddr* b, socklen_t bLen) {
  if (b == nullptr || bLen == 0) return false;
  if (a.ss_family == AF_INET && b->sa_family == AF_INET) {
    const auto* x = reinterpret_cast<const sockaddr_in*>(&a);
    const auto* y = reinterpret_cast<const sockaddr_in*>(b);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  if (a.ss_family == AF_INET6 && b->sa_family == AF_INET6) {
    const auto* x = reinterpret_cast<const sockaddr_in6*>(&a);
    const auto* y = reinterpret_cast<const sockaddr_in6*>(b);
    return x->sin6_port == y->sin6_port && std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
  }
  return false;
}

void NumericHost(const sockaddr_storage& a, socklen_t len, char* host, size_t hostLen, int* port) {
  char serv[16] = {};
  // The numeric flags keep this from doing a name lookup, which could block the thread that drives
  // the session.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), len, host, static_cast<socklen_t>(hostLen), serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    host[0] = 0;
  }
  *port = std::atoi(serv);
}

}  // namespace

// Both clocks start at construction, so the first report falls due a full period (5000 ms) later
// and the first packet waits one send interval.
CRTPSession::CRTPSession(int sessionId, int rtcpRole, CNewMutex* lock, int kind)
    : lock_(lock ? lock : static_cast<CNewMutex*>(new CNullMutex())),
      sessionId_(sessionId),
      role_(rtcpRole),
      kind_(kind),
      lastReportMs_(dsl::NowMonotonicMs()),
      lastSendMs_(dsl::NowMonotonicMs()) {}

// The clients go first, so clear() finds no TCP client to close and just releases the packets
// still held in the queue, the history and the in-flight map.
CRTPSession::~CRTPSession() {
  closeClients();
  closeServers();
  clear();
}

int CRTPSession::setRtpListener(IRTPListener* l) {
  rtpListener_ = l;
  return 0;
}

int CRTPSession::setRtcpListener(IRTCPListener* l) {
  rtcpListener_ = l;
  return 0;
}

int CRTPSession::setTimeout(int seconds, int microseconds) {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  timeoutSec_ = seconds;
  timeoutUsec_ = microseconds;
  if (udpRtpServer_) udpRtpServer_->setTimeout(seconds, microseconds);
  if (rtcpServer_) rtcpServer_->setTimeout(seconds, microseconds);
  if (tcpClient_) tcpClient_->setTimeout(seconds, microseconds);
  if (tcpServer_) tcpServer_->setTimeout(seconds, microseconds);
  return 0;
}

int CRTPSession::setBufferSize(int which, int bytes) {
  if (which == 1) sendBuffer_ = bytes;
  if (which == 2) recvBuffer_ = bytes;
  return 0;
}

// For UDP a limit of 0 means sendData() never empties the queue, while for TCP it makes sends
// return -2. A TCP client that already exists keeps the limit it was given in connect().
void CRTPSession::setQueueLimit(int n) {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  queueLimit_ = n;
}

void CRTPSession::setSendInterval(int ms) { sendIntervalMs_ = ms; }

int CRTPSession::setLocalAddress(const char* host, int port) {
  // An empty host or a port below 1 leaves the earlier address in place and still returns 0. The
  // connect calls read these values, so set them first; RTCP binds the next port up, 5001 when
  // localPort_ is 5000.
  if (host && *host && port > 0) {
    localHost_ = host;
    localPort_ = port;
  }
  return 0;
}

int CRTPSession::listen(const char* host, int port) {
  if (!host || !*host || port < 1) return -1;
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  if (kind_ == kRtpKindUdp) {
    udpRtpServer_ = std::make_unique<TPUDPServer>(kRtpServerId, this);
    udpRtpServer_->setBufferSize(1, sendBuffer_);
    udpRtpServer_->setBufferSize(2, recvBuffer_);
    udpRtpServer_->setTimeout(timeoutSec_, timeoutUsec_);
    if (udpRtpServer_->open(host, port, false) < 0) {
      udpRtpServer_.reset();
      return -1;
    }
    // RTCP listens on the port after RTP, the usual pairing: listen(host, 6000) opens 6000 for RTP
    // and 6001 for RTCP.
    rtcpServer_ = std::make_unique<TPUDPServer>(kRtcpServerId, this);
    rtcpServer_->setBufferSize(1, sendBuffer_);
    rtcpServer_->setBufferSize(2, recvBuffer_);
    rtcpServer_->setTimeout(timeoutSec_, timeoutUsec_);
    if (rtcpServer_->open(host, port + 1, false) < 0) {
      rtcpServer_.reset();
      return -1;
    }
    return 0;
  }
  if (kind_ == kRtpKindTcp) {
    tcpServer_ = std::make_unique<TPTCPServer>(kRtpServerId, this, new CThreadMutex());
    return tcpServer_->listen(host, port, 1);
  }
  return 0;
}

int CRTPSession::connectRtp(const char* host, int port) {
  if (kind_ != kRtpKindUdp || !host || !*host || port < 1) return -1;
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  remoteHost_ = host;
  remotePort_ = port;
  udpRtpClient_ = std::make_unique<TPUDPClient>(kRtpClientId, this);
  if (!localHost_.empty()) udpRtpClient_->setLocalAddress(localHost_.c_str(), localPort_);
  const int r = udpRtpClient_->connect(host, port);
  // A failed client must not linger, because fromServer() compares senders with this client's
  // destination. With no client it rejects the RTP datagrams that arrive.
  if (r < 0) udpRtpClient_.reset();
  return r;
}

int CRTPSession::connectRtcp(const char* host, int port) {
  if (kind_ != kRtpKindUdp || !host || !*host || port < 1) return -1;
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  rtcpClient_ = std::make_unique<TPUDPClient>(kRtcpClientId, this);
  if (!localHost_.empty()) rtcpClient_->setLocalAddress(localHost_.c_str(), localPort_ + 1);
  const int r = rtcpClient_->connect(host, port);
  if (r < 0) rtcpClient_.reset();
  return r;
}

int CRTPSession::connect(const char* host, int port) {
  if (!host || !*host || port < 1) return -1;
  if (kind_ == kRtpKindUdp) {
    // No lock is taken in this branch, since both helpers take it themselves. RTCP is tried only
    // after RTP has connected, one port higher.
    const int r = connectRtp(host, port);
    return r < 0 ? r : connectRtcp(host, port + 1);
  }
  if (kind_ == kRtpKindTcp) {
    dsl::DAutoLock<CNewMutex> guard(lock_.get());
    remoteHost_ = host;
    remotePort_ = port;
    // A TCP session keeps its client until closeClients(), so a second connect is refused. The UDP
    // calls differ: they replace the client they find.
    if (tcpClient_) return -1;
    tcpClient_ = std::make_unique<TPTCPClient>(kRtpClientId, this, new CThreadMutex());
    tcpClient_->setQueueLimit(queueLimit_);
    tcpClient_->setTimeout(timeoutSec_, timeoutUsec_);
    if (!localHost_.empty()) tcpClient_->setLocalAddress(localHost_.c_str(), localPort_);
    const int r = tcpClient_->connect(host, port);
    if (r < 0) tcpClient_.reset();
    return r;
  }
  return 0;
}

int CRTPSession::closeServers() {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  const bool any = udpRtpServer_ || rtcpServer_ || tcpServer_;
  udpRtpServer_.reset();
  rtcpServer_.reset();
  tcpServer_.reset();
  // Without this reset onConnect() would still see a peer and turn away the first connection of a
  // later listen().
  peerConnection_ = -1;
  return any ? 0 : -1;
}

int CRTPSession::closeClients() {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  const bool any = udpRtpClient_ || rtcpClient_ || tcpClient_;
  udpRtpClient_.reset();
  rtcpClient_.reset();
  tcpClient_.reset();
  return any ? 0 : -1;
}

void CRTPSession::clear() {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  queue_.clear();
  history_.clear();
  // The client is closed before the in-flight packets are released, so their bytes outlive the
  // connection they were handed to.
  if (tcpClient_) tcpClient_->close();
  inFlight_.clear();
}

size_t CRTPSession::queuedCount() {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  return queue_.size();
}

RtpPacketRef CRTPSession::queuedPacket(size_t i) {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  return i < queue_.size() ? queue_[i] : RtpPacketRef();
}

size_t CRTPSession::historyCount() {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  return history_.size();
}

int CRTPSession::localRtpPort() const { return udpRtpServer_ ? udpRtpServer_->localPort() : 0; }

// Numbers run 1, 2, ... 65534 and then 0, so 65535 is never given out. The history is emptied at
// the wrap because paceUdp() drops the smallest key as the oldest, and after the wrap small keys
// belong to the newest packets. Callers in sendData() hold the lock.
uint16_t CRTPSession::nextSequence() {
  uint16_t next = static_cast<uint16_t>(seq_ + 1);
  if (next == 65535) {
    next = 0;
    history_.clear();
  }
  seq_ = next;
  return next;
}

// The timestamp goes up once per call, not per packet, so the pieces of one block share it while
// their sequence numbers differ. With the plain 12-byte RTP header, 3000 bytes become payloads of
// 1460, 1460 and 80. The sink receives each packet in order and takes over the reference.
template <class Sink>
void CRTPSession::packetise(const uint8_t* data, int length, bool lengthExt, Sink sink) {
  ++timestamp_;
  int off = 0;
  while (off < length) {
    RtpPacketRef p = TakeRtpPacket();
    p->setMarker(false);
    p->setPayloadType(kDefaultPayloadType);
    p->setSsrc(ssrc_);
    p->setTimestamp(static_cast<uint32_t>(timestamp_));
    p->setSequence(nextSequence());
    // The extension has to be in place before room is worked out, because it counts in
    // headerLength(). Added later, it would push a full packet past kMaxRtpPacketSize.
    if (lengthExt) {
      p->setExtension(true);
      p->setExtensionProfile(kLengthExtProfile);
      p->setExtensionLength(kLengthExtWords);
    }
    const int room = kMaxRtpPacketSize - p->headerLength();
    const int n = std::min(length - off, room);
    p->setPayload(data + off, n);
    // The stated length covers header and payload, as parseStream() expects. A full packet of 1472
    // bytes is written as C0 05 00 00, and the parser reads the first two of these bytes.
    if (lengthExt) PutLe32(p->extensionData(), static_cast<uint32_t>(p->headerLength() + n));
    off += n;
    sink(std::move(p));
  }
}

int CRTPSession::sendData(const void* data, int length) {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  // UDP gives up its backlog instead of refusing new data: with a limit of 50, a call that finds
  // 51 packets waiting drops them all and queues just its own.
  if (kind_ == kRtpKindUdp && queueLimit_ != 0 && static_cast<int>(queue_.size()) > queueLimit_) {
    DSL_LOG(dsl::DLOG_LEVEL_TRACE, "rtp buffer exceed ,clean all.");
    queue_.clear();
  }
  // TCP refuses new data and keeps the old. The test comes before packetising, so a call that
  // finds 49 packets and adds 10 leaves 59, and the next call gets -2.
  if (kind_ == kRtpKindTcp && static_cast<int>(queue_.size()) >= queueLimit_) return -2;
  const bool canSend = udpRtpClient_ || udpRtpServer_ || tcpClient_ || tcpServer_;
  if (!canSend || length < 1 || data == nullptr) return -1;
  packetise(static_cast<const uint8_t*>(data), length, kind_ == kRtpKindTcp,
            [this](RtpPacketRef p) { queue_.push_back(std::move(p)); });
  return 0;
}

int CRTPSession::sendPacket(CRTPPacket* packet) {
  if (packet == nullptr) return -1;
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  if (kind_ == kRtpKindTcp && static_cast<int>(queue_.size()) >= queueLimit_) return -2;
  if (!(udpRtpClient_ || udpRtpServer_ || tcpClient_ || tcpServer_)) return -1;
  // The packet keeps the sequence number, timestamp and SSRC its caller gave it; numbering happens
  // only in packetise().
  queue_.push_back(RtpPacketRef(packet));
  return 0;
}

// Sends at most one packet per interval, so the default of 10 ms allows about 100 packets a
// second. The caller holds the lock.
bool CRTPSession::paceUdp() {
  if (queue_.empty() || !udpRtpClient_) return false;
  const int64_t now = dsl::NowMonotonicMs();
  if (now - lastSendMs_ < sendIntervalMs_) return false;
  // The clock moves on before the send is tried, so a failed send also waits a full interval. Its
  // packet stays at the front of the queue and keeps its place in the order.
  lastSendMs_ = now;
  CRTPPacket* p = queue_.front().get();
  const int len = p->headerLength() + p->payloadLength();
  const ssize_t n = ::sendto(udpRtpClient_->getSocket(), p->rtpData(), static_cast<size_t>(len), MSG_DONTWAIT,
                             udpRtpClient_->destination(), udpRtpClient_->destinationLength());
  if (n != len) return false;
  ++sentPackets_;
  sentOctets_ += static_cast<uint64_t>(len);
  // The map is sorted by sequence number, so begin() is the lowest one kept. The size is tested
  // before the insert: with a limit of 50 the history settles at 51 packets. A limit of 0 stores
  // none.
  if (static_cast<int>(history_.size()) > historyLimit_) history_.erase(history_.begin());
  if (historyLimit_ != 0) history_[p->sequence()] = queue_.front();
  queue_.pop_front();
  return true;
}

// Here the interval spaces bursts, not single packets: once it has passed, the loop hands over
// packets until the queue is empty or the transport refuses one, unless onePacket is set. The
// caller holds the lock.
bool CRTPSession::paceTcp(bool onePacket) {
  if (queue_.empty()) return false;
  const int64_t now = dsl::NowMonotonicMs();
  if (now - lastSendMs_ < sendIntervalMs_) return false;
  lastSendMs_ = now;
  bool did = false;
  while (!queue_.empty()) {
    CRTPPacket* p = queue_.front().get();
    const int len = p->headerLength() + p->payloadLength();
    int sendNo = -1;
    if (tcpClient_)
      sendNo = tcpClient_->send(p->sequence(), reinterpret_cast<const char*>(p->rtpData()), len);
    else if (tcpServer_ && peerConnection_ >= 0)
      sendNo = tcpServer_->send(peerConnection_, reinterpret_cast<const char*>(p->rtpData()), len);
    // A negative number means the transport refused, or that the server has no accepted peer yet.
    // Either way the packet stays at the front for a later pass.
    if (sendNo < 0) break;
    // The reference moves to the in-flight map under the send number, which keeps the packet from
    // returning to the pool until onSendProgress() looks it up and counts it.
    inFlight_[sendNo] = std::move(queue_.front());
    queue_.pop_front();
    did = true;
    if (onePacket) break;
  }
  return did;
}

bool CRTPSession::fromServer(const sockaddr_storage& from, socklen_t fromLen, bool rtcp) const {
  const TPUDPClient* c = rtcp ? rtcpClient_.get() : udpRtpClient_.get();
  if (!c) return false;
  return SameEndpoint(from, fromLen, c->destination(), c->destinationLength());
}

void CRTPSession::noteSource(const sockaddr_storage& from, socklen_t len, bool rtcp, int transportId) {
  sockaddr_storage& last = rtcp ? lastRtcpSource_ : lastRtpSource_;
  socklen_t& lastLen = rtcp ? lastRtcpSourceLen_ : lastRtpSourceLen_;
  // This is called for each accepted datagram on the server sockets, but the listener hears only
  // of changes. The stored length starts at 0, so the first datagram counts as one.
  if (lastLen == len && std::memcmp(&last, &from, len) == 0) return;
  last = from;
  lastLen = len;
  char host[64];
  int port = 0;
  NumericHost(from, len, host, sizeof host, &port);
  if (rtcp) {
    if (rtcpListener_) rtcpListener_->onRemoteAddress(sessionId_, transportId, host, port);
  } else if (rtpListener_) {
    rtpListener_->onRemoteAddress(sessionId_, transportId, host, port);
  }
}

// Reads until recvfrom fails, which with MSG_DONTWAIT is also how an empty socket shows. Datagrams
// that get rejected are still taken off the socket and count as activity; left there, they would
// keep it readable and wake each wait.
bool CRTPSession::readRtpDatagrams(int fd, int transportId) {
  bool did = false;
  for (;;) {
    RtpPacketRef p = TakeRtpPacket();
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(fd, p->rtpData(), kRtpCapacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                 &fromLen);
    if (n < 0) break;
    did = true;
    // Only the media server the session connected to may feed the stream.
    if (!fromServer(from, fromLen, false) || !rtpListener_) continue;
    if (!p->setReceivedLength(static_cast<int32_t>(n))) continue;
    if (p->sequence() > highestSeq_) highestSeq_ = p->sequence();
    if (transportId == kRtpServerId) noteSource(from, fromLen, false, transportId);
    deliverRtp(sessionId_, transportId, p.get());
  }
  return did;
}

// Takes one datagram per call, unlike the RTP reader. One that is read but rejected still returns
// true, because the socket did have work.
bool CRTPSession::readRtcpDatagram(int fd, char* buffer, int transportId) {
  sockaddr_storage from{};
  socklen_t fromLen = sizeof from;
  const ssize_t n = ::recvfrom(fd, buffer, dsl::kTPChunk, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
  if (n < 0) return false;
  if (!fromServer(from, fromLen, true) || !rtcpListener_) return true;
  if (transportId == kRtcpServerId) noteSource(from, fromLen, true, transportId);
  int off = 0;
  // One datagram can hold several RTCP elements. For a 32-byte receiver report followed by a
  // 20-byte source description, the walk delivers the elements at offsets 0 and 32 and stops at
  // 52.
  while (off < n) {
    RtcpPacketRef p = TakeRtcpPacket();
    p->setData(buffer + off, static_cast<int32_t>(n - off));
    deliverRtcp(sessionId_, transportId, p.get());
    // The element's own length moves the walk on; one that runs past the
    // datagram ends it (nothing after it can be found).
    const int step = p->packetLength();
    // A step of 0 or less has to end the walk too, as off would otherwise never advance.
    if (step <= 0 || step > n - off) break;
    off += step;
  }
  return true;
}

// Joins the two elements into a single datagram, report first, which is the order compound RTCP
// requires. Both pointers must be set. A short or failed send gives -1 and is not repeated here.
int CRTPSession::sendRtcp(CRTCPPacket* first, CRTCPPacket* second) {
  if (!rtcpClient_) return -1;
  uint8_t out[2 * kRtcpPooledSize];
  const int a = first->currentLength();
  const int b = second->currentLength();
  std::memcpy(out, first->buffer(), static_cast<size_t>(a));
  std::memcpy(out + a, second->buffer(), static_cast<size_t>(b));
  const ssize_t n = ::sendto(rtcpClient_->getSocket(), out, static_cast<size_t>(a + b), MSG_DONTWAIT,
                             rtcpClient_->destination(), rtcpClient_->destinationLength());
  return n == a + b ? 0 : -1;
}

namespace {
RtcpPacketRef SourceDescription(int sessionId) {
  RtcpPacketRef sdes = TakeRtcpPacket();
  sdes->setType(CRTCPPacket::kSourceDescription);
  sdes->setVersion(2);
  sdes->addSourceDescriptionChunk(1, static_cast<uint32_t>(sessionId), kSdesItemCname, kSdesText);
  return sdes;
}
}  // namespace

int CRTPSession::sendReceiverReport() {
  if (kind_ != kRtpKindUdp) return -1;
  RtcpPacketRef rr = TakeRtcpPacket();
  rr->setType(CRTCPPacket::kReceiverReport);
  rr->setVersion(2);
  rr->setSsrc(0);
  RtcpReportBlock block;
  block.ssrc = ssrc_;
  block.highestSeq = static_cast<uint32_t>(highestSeq_);
  rr->addReportBlock(1, block);
  // Set before sending, so a report that fails is not tried again on the next pass but waits for
  // the next period.
  lastReportMs_ = dsl::NowMonotonicMs();
  // The temporary reference lives until sendRtcp() returns, which is long enough because the bytes
  // are copied into the outgoing datagram there.
  return sendRtcp(rr.get(), SourceDescription(sessionId_).get());
}

int CRTPSession::sendSenderReport() {
  if (kind_ != kRtpKindUdp) return -1;
  RtcpPacketRef sr = TakeRtcpPacket();
  sr->setType(CRTCPPacket::kSenderReport);
  sr->setVersion(2);
  sr->setSsrc(ssrc_);
  RtcpSenderInfo info;
  info.rtpTimestamp = static_cast<uint32_t>(timestamp_);
  info.packetCount = static_cast<uint32_t>(sentPackets_);
  info.octetCount = static_cast<uint32_t>(sentOctets_);
  sr->setSenderInfo(info);
  sentPackets_ = sentOctets_ = 0;
  sr->addReportBlock(1, RtcpReportBlock{});
  lastReportMs_ = dsl::NowMonotonicMs();
  return sendRtcp(sr.get(), SourceDescription(sessionId_).get());
}

// True means a report was attempted, not that it went out. The report methods restart the period
// themselves, and a role other than kRtcpReceiver gets a sender report.
bool CRTPSession::reportIfDue() {
  if (kind_ != kRtpKindUdp || !reportsEnabled_ || !rtcpClient_) return false;
  if (dsl::NowMonotonicMs() - lastReportMs_ < kRtcpReportPeriodMs) return false;
  if (role_ == kRtcpReceiver)
    sendReceiverReport();
  else
    sendSenderReport();
  return true;
}

void CRTPSession::addDescriptors(dsl::DPollSet& set, int mode) {
  if (mode == kRtpKindUdp) {
    // A missing transport shows up as -1 and is skipped. UDP asks for reading only: paceUdp()
    // sends without blocking and leaves a refused packet queued, so write readiness is not needed.
    for (int fd : {udpRtpServer_ ? udpRtpServer_->getSocket() : -1, rtcpServer_ ? rtcpServer_->getSocket() : -1,
                   udpRtpClient_ ? udpRtpClient_->getSocket() : -1, rtcpClient_ ? rtcpClient_->getSocket() : -1}) {
      if (fd >= 0) set.Add(fd, POLLIN);
    }
    return;
  }
  if (tcpServer_) tcpServer_->addToPollSet(set);
  if (tcpClient_) tcpClient_->addToPollSet(set);
}

bool CRTPSession::processReady(const dsl::DPollSet& set, int mode, bool* closed) {
  bool did = false;
  if (mode == kRtpKindUdp) {
    {
      // In UDP mode just the pacing runs under the session lock. It is released before the reads,
      // so the listener calls they make do not hold up a thread that is queueing data.
      dsl::DAutoLock<CNewMutex> guard(lock_.get());
      did |= paceUdp();
    }
    if (udpRtpServer_ && (set.Ready(udpRtpServer_->getSocket()) & POLLIN))
      did |= readRtpDatagrams(udpRtpServer_->getSocket(), kRtpServerId);
    if (rtcpServer_ && (set.Ready(rtcpServer_->getSocket()) & POLLIN))
      did |= readRtcpDatagram(rtcpServer_->getSocket(), rtcpServer_->buffer(), kRtcpServerId);
    if (udpRtpClient_ && (set.Ready(udpRtpClient_->getSocket()) & POLLIN))
      did |= readRtpDatagrams(udpRtpClient_->getSocket(), kRtpClientId);
    if (rtcpClient_ && (set.Ready(rtcpClient_->getSocket()) & POLLIN))
      did |= readRtcpDatagram(rtcpClient_->getSocket(), rtcpClient_->buffer(), kRtcpClientId);
    did |= reportIfDue();
    return did;
  }
  if (kind_ != kRtpKindTcp) return false;
  // TCP keeps the lock for the rest of the pass. A transport callback raised inside
  // processPollSet() runs under it, and onSendProgress() locks again, so a real lock must let the
  // same thread take it twice.
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  did |= paceTcp(false);
  int activity = 0;
  if (tcpServer_) activity |= tcpServer_->processPollSet(set);
  if (tcpClient_) activity |= tcpClient_->processPollSet(set);
  // The flag is set here but not cleared, so the server can collect the result of many sessions in
  // one variable. The caller starts it at false.
  if (activity & dsl::kTPClosed) *closed = true;
  return did || activity != 0;
}

int CRTPSession::poll() {
  dsl::DPollSet set;
  // Interleaved sessions and those without a transport are treated as UDP here. They own no
  // sockets, so the set stays empty and the call returns 1.
  addDescriptors(set, kind_ == kRtpKindTcp ? kRtpKindTcp : kRtpKindUdp);
  if (set.Empty()) return 1;
  // The wait has millisecond steps: 2 s and 500000 us give 2500 ms, while the default of 0 s and 1
  // us gives 0.
  const int64_t waitMs = static_cast<int64_t>(timeoutSec_) * 1000 + timeoutUsec_ / 1000;
  // The result is not looked at, since pacing and reports can be due even when no socket became
  // ready.
  set.Wait(waitMs);
  bool closed = false;
  const bool did = processReady(set, kind_ == kRtpKindTcp ? kRtpKindTcp : kRtpKindUdp, &closed);
  return did ? 0 : 1;
}

// ---- ITPListener of the own transports

int CRTPSession::onData(int id, int connection, const char* data, int len) {
  if (kind_ != kRtpKindTcp || (id != kRtpClientId && id != kRtpServerId)) return 0;
  // A listener that returns 1 or more has used the bytes itself, and the parser does not see them.
  if (rtpListener_ && rtpListener_->onStreamData(sessionId_, connection, data, len, nullptr) >= 1) return 0;
  // A piece is 5120 bytes smaller than the buffer size, which leaves room for an unfinished packet
  // from the piece before. 300000 bytes are parsed as 257024 and then 42976.
  for (int off = 0; off < len; off += kStreamPiece) parseStream(id, data + off, std::min(len - off, kStreamPiece));
  return 0;
}

void CRTPSession::parseStream(int transportId, const char* data, int len) {
  // Each direction has its own buffer, created on first use, so half a packet from one connection
  // is not joined to bytes of the other.
  std::unique_ptr<CFIFOBuffer>& buf = transportId == kRtpClientId ? remoteBuffer_ : localBuffer_;
  if (!buf) buf = std::make_unique<CFIFOBuffer>();
  if (buf->append(data, len) != 0) {
    DSL_LOG(dsl::DLOG_LEVEL_TRACE, "%s", transportId == kRtpClientId ? "warning: _remoteRTPBuffer->AddData() failed!!"
                                                                     : "warning: _localRTPBuffer->AddData() failed!!");
    return;
  }
  while (buf->available() >= kMinStreamPacket) {
    const uint8_t* p = buf->readPtr();
    const int cc = p[0] & 0x0f;
    const int extAt = kRtpFixedHeader + 4 * cc;
    // Each CSRC entry moves the extension by 4 bytes. With none it starts at byte 12 and its
    // length value at 16; with two they start at 20 and 24, so 28 bytes must have arrived before
    // the fields are read.
    if (buf->available() < extAt + 8) return;
    const bool xSet = (p[0] & 0x10) != 0;
    const int extLen = p[extAt + 2] << 8 | p[extAt + 3];
    const int profile = p[extAt] << 8 | p[extAt + 1];
    // The packet's length (header included), in the first two bytes of the
    // extension, little-endian; it must fit the buffer it is collected in.
    const cfl::PeerLength stated = cfl::readPeerLengthLittleEndian(p + extAt + 4, 2, kFifoSize - 1);
    const int length = static_cast<int>(stated.value);
    if (!xSet || extLen != kLengthExtWords || profile != kLengthExtProfile || !stated.ok() || length < extAt + 8) {
      // Garbage or a length shorter than the packet's own header: no later
      // byte can be trusted, so the connection is ended instead of stalling.
      DSL_LOG(dsl::DLOG_LEVEL_TRACE, "wrong protocol: extenstion detection fault while over TCP! ");
      buf->clear();
      if (transportId == kRtpClientId && tcpClient_) tcpClient_->close();
      if (transportId == kRtpServerId && tcpServer_ && peerConnection_ >= 0) tcpServer_->closeConnection(peerConnection_);
      if (rtpListener_) rtpListener_->onDisconnect(sessionId_, kRtpServerId);
      return;
    }
    // An incomplete packet stays where it is: with 1000 of 1472 bytes present nothing is consumed,
    // and the next piece is appended behind them.
    if (buf->available() < length) return;
    RtpPacketRef pkt = TakeRtpPacket();
    if (length <= kRtpCapacity) {
      std::memcpy(pkt->rtpData(), p, static_cast<size_t>(length));
      pkt->setReceivedLength(length);
    }
    if (rtpListener_) deliverRtp(sessionId_, transportId, pkt.get());
    // Moving on by exactly the stated length puts the read pointer on the first byte of the next
    // packet, which the loop then parses.
    buf->consume(length);
  }
}

int CRTPSession::onClose(int id, int connection) {
  // Only the held peer's own close frees the place for another. The end of some other connection
  // leaves the current peer in use.
  if (id == kRtpServerId && connection == peerConnection_) peerConnection_ = -1;
  if (rtpListener_) rtpListener_->onDisconnect(sessionId_, kRtpServerId);
  return 0;
}

int CRTPSession::onConnect(int id, int connection, const char* host, int port) {
  if (kind_ != kRtpKindTcp) return 0;
  if (id != kRtpClientId && id != kRtpServerId) {
    DSL_LOG(dsl::DLOG_LEVEL_TRACE, "rtp session: connect notice of transport %d ignored", id);
    return 0;
  }
  if (id == kRtpServerId) {
    // One peer at a time: a further connection gets -1 and peerConnection_ stays as it is, so
    // paceTcp() keeps sending to the first.
    if (peerConnection_ >= 0) return -1;
    peerConnection_ = connection;
  }
  peerHost_ = host ? host : "";
  if (rtpListener_) rtpListener_->onRemoteAddress(sessionId_, id, host, port);
  return 0;
}

int CRTPSession::onSendProgress(int id, int value, int sendNo, int partial) {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  auto it = inFlight_.find(sendNo);
  // A number whose packet clear() has already released can end up here; it is logged and left out
  // of the counters.
  if (it == inFlight_.end()) {
    DSL_LOG(dsl::DLOG_LEVEL_TRACE, "rtp session: unknown send %d", sendNo);
    return 0;
  }
  // After a partial send the packet stays in flight and uncounted until a later notice reports it
  // complete.
  if (partial > 0) {
    DSL_LOG(dsl::DLOG_LEVEL_TRACE, "warning : RTP over TCP, send partial!!");
    return 0;
  }
  ++sentPackets_;
  // The lengths are read before the erase, which drops the map's reference to the packet. UDP
  // sends are counted in paceUdp() instead.
  sentOctets_ += static_cast<uint64_t>(it->second->headerLength() + it->second->payloadLength());
  inFlight_.erase(it);
  return 0;
}

int CRTPSession::deliverRtp(int sessionId, int transportId, CRTPPacket* packet) {
  return rtpListener_ ? rtpListener_->onRTPPacket(sessionId, transportId, packet) : 0;
}

int CRTPSession::deliverRtcp(int sessionId, int transportId, CRTCPPacket* packet) {
  return rtcpListener_ ? rtcpListener_->onRTCPPacket(sessionId, transportId, packet) : 0;
}

// ---- CRTPSessStdTcp

int CRTPSessStdTcp::bindRtspClient(CRTSPStdClient* client, int value) {
  client_ = client;
  value_ = value;
  return 0;
}

// Each call has to bring one whole frame, since nothing is kept between calls as parseStream()
// does. The packet is always delivered under kRtpClientId, whatever id came in.
int CRTPSessStdTcp::onData(int id, int connection, const char* data, int len) {
  RtpPacketRef p = TakeRtpPacket();
  if (len <= kRtpCapacity) {
    std::memcpy(p->rtpData(), data, static_cast<size_t>(len));
    // A frame shorter than the header it declares is dropped.
    if (!p->setReceivedLength(len)) return 0;
  }
  if (rtpListener_) deliverRtp(sessionId_, kRtpClientId, p.get());
  return 0;
}

int CRTPSessStdTcp::sendData(const void* data, int length) {
  if (length < 1 || data == nullptr) return -1;
  // An unbound session drops the data and returns 0, where the base class gives -1 when it has
  // nothing to send with.
  if (!client_) return 0;
  // The length extension is off because RTSP interleaving already puts a length in front of each
  // packet. Packets go to the client at once, so neither the queue limit nor the send interval
  // applies.
  packetise(static_cast<const uint8_t*>(data), length, false, [this](RtpPacketRef p) {
    // The prefix is written once the payload is in and the length is final. Sending from prefix()
    // lets prefix and packet leave as one contiguous block.
    p->writeInterleavePrefix(0);
    client_->sendRaw(value_, reinterpret_cast<const char*>(p->prefix()), p->totalLengthWithPrefix(), p.get());
  });
  return 0;
}

int CRTPSessStdTcp::sendPacket(CRTPPacket* packet) {
  // A missing client or a null packet counts as success here, so a result of 0 does not prove that
  // anything was sent.
  if (!client_ || !packet) return 0;
  packet->writeInterleavePrefix(0);
  client_->sendRaw(value_, reinterpret_cast<const char*>(packet->prefix()), packet->totalLengthWithPrefix(), packet);
  return 0;
}
