/*
 * Builds the transport of one media stream, connects it and passes what arrives to the media
 * session behind session_. A create method has to run first, since connect returns -1 without
 * rtp_. A successful connect sets started_, which lets Run poll; the transport's callbacks then
 * forward to session_ until that pointer is cleared.
 */
#include "platform/client/transit/RTPCommUnit.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dsl/DClock.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {
constexpr int64_t kMiB = 1048576;
constexpr char kTunnelPayload[] = "tunnel";
constexpr int kTunnelLength = 6;
constexpr int kIdlePauseMs = 10;
}  // namespace

// The figure is the window's byte total, with the interval printed beside it. 1,300,000 bytes give
// kb = 1269, 1269 / 1024 = 1.239, and cutting after two decimals prints 1.230000.
void FormatRateLine(int64_t bytes, int64_t ms, char* out, size_t size) {
  if (bytes < kMiB) {
    std::snprintf(out, size, "Speed of Recive data is [%d KB/s], Interval Time : %d ", static_cast<int>(bytes / 1024),
                  static_cast<int>(ms));
  } else {
    const int64_t kb = bytes / 1024;
    const double mb = std::trunc(static_cast<double>(kb) / 1024.0 * 100.0) / 100.0;
    std::snprintf(out, size, "Speed of Recive data is [%f MB/s], Interval Time : %d ", mb, static_cast<int>(ms));
  }
}

CRTPCommUnit::CRTPCommUnit(int unitId, IRTPCommListener* session) : unitId_(unitId), session_(session) {}

CRTPCommUnit::~CRTPCommUnit() {
  // Cleared first so that a callback during the teardown finds no listener; the thread is stopped
  // before rtp_ is freed because Run polls it.
  session_ = nullptr;
  Stop();
  if (rtp_) {
    rtp_->closeClients();
    rtp_->closeServers();
    rtp_->clear();
  }
  rtp_.reset();
  multicast_.reset();
}

int CRTPCommUnit::createSession(int kind, CNewMutex* lock) {
  rtp_.reset();
  if (kind == kRtpKindInterleaved)
    rtp_ = std::make_unique<CRTPSessStdTcp>(unitId_, kRtcpReceiver, lock);
  else
    rtp_ = std::make_unique<CRTPSession>(unitId_, kRtcpReceiver, lock, kind);
  rtp_->setRtpListener(this);
  rtp_->setRtcpListener(this);
  rtp_->setTimeout(0, 0);
  rtp_->setBufferSize(1, kUnitSocketBuffer);
  rtp_->setBufferSize(2, kUnitSocketBuffer);
  // Without this the first packet would close a window that began at clock value 0.
  windowStartMs_ = dsl::NowMonotonicMs();
  kind_ = kind;
  return 0;
}

int CRTPCommUnit::createSenderSession(int kind, CNewMutex* lock) {
  rtp_.reset();
  rtp_ = std::make_unique<CRTPSession>(unitId_, kRtcpSender, lock, kind);
  rtp_->setRtpListener(this);
  rtp_->setRtcpListener(this);
  rtp_->setTimeout(0, 0);
  rtp_->setQueueLimit(kSenderQueueLimit);
  rtp_->setSendInterval(0);
  rtp_->setBufferSize(1, kSenderSocketBuffer);
  rtp_->setBufferSize(2, kSenderSocketBuffer);
  kind_ = kind;
  return 0;
}

int CRTPCommUnit::createMulticastSession() {
  multicast_.reset();
  multicastFlag_ = true;
  multicast_ = std::make_unique<MulticastSession>(unitId_);
  multicast_->SetListener(this);
  multicast_->SetSocketTimeout(0, 0);
  multicast_->SetBufferSize(kMulticastUnitBuffer, 0);
  multicast_->SetBufferSize(kMulticastUnitBuffer, 1);
  return 0;
}

int CRTPCommUnit::connect(const char* host, int rtpPort, int rtcpPort) {
  if (!rtp_ || !host) return -1;
  int r = -1;
  if (kind_ == kRtpKindTcp) {
    if (rtpPort < 1) {
      rtp_->closeClients();
      return -1;
    }
    // The timeout is raised for the connect alone and put back to 0 whatever the result.
    rtp_->setTimeout(kTcpConnectTimeoutSec, 0);
    r = rtp_->connect(host, rtpPort);
    rtp_->setTimeout(0, 0);
  } else {
    std::string h = host;
    const size_t open = h.find('[');
    const size_t close = open == std::string::npos ? std::string::npos : h.find(']', open);
    // Brackets around an IPv6 literal are stripped: for "[abc]" open is 0 and close is 4, so
    // substr(1, 3) leaves "abc".
    if (close != std::string::npos) h = h.substr(open + 1, close - open - 1);
    if (rtcpPort < 1) return -1;
    r = rtp_->connectRtcp(h.c_str(), rtcpPort);
    // RTCP is connected first; an RTP port below 1 still counts as success, with RTCP alone
    // connected.
    if (r >= 0 && rtpPort >= 1) {
      r = rtp_->connectRtp(h.c_str(), rtpPort);
      if (r >= 0) {
        RtpPacketRef p = TakeRtpPacket();
        p->setMarker(true);
        p->setPayloadType(0);
        p->setPayload(kTunnelPayload, kTunnelLength);
        // The result is ignored, so connect succeeds even if this packet does not go out.
        rtp_->sendPacket(p.get());
      }
    }
  }
  if (r >= 0)
    started_ = true;
  else
    rtp_->closeClients();
  return r;
}

int CRTPCommUnit::sendMarkedPacket(const char* data, int length) {
  // The first byte is read before length is looked at; a 0 there counts as nothing to send.
  if (!data || data[0] == 0 || !rtp_) return 0;
  RtpPacketRef p = TakeRtpPacket();
  p->setMarker(true);
  p->setPayloadType(0);
  if (p->setPayload(data, length) != 0) return -1;
  return rtp_->sendPacket(p.get());
}

int CRTPCommUnit::onRTPPacket(int sessionId, int transportId, CRTPPacket* packet) {
  if (!packet) return -1;
  int32_t length = 0;
  uint8_t* payload = packet->payload(&length);
  windowBytes_ += length;
  const int64_t now = dsl::NowMonotonicMs();
  // Only an arriving packet closes the window: with packets at 990 and 1040 ms, the second is
  // counted too and logs an interval of 1040.
  if (now - windowStartMs_ >= kRateWindowMs) {
    char line[128];
    FormatRateLine(windowBytes_, now - windowStartMs_, line, sizeof line);
    DSL_LOG_INFO("%s", line);
    windowStartMs_ = now;
    windowBytes_ = 0;
  }
  return session_ ? session_->onRTPData(unitId_, payload, length, packet) : 0;
}

int CRTPCommUnit::onDisconnect(int sessionId, int transportId) {
  // Cleared before the session is told, so Run no longer polls and started() is already false
  // inside onRTPClose.
  started_ = false;
  return session_ ? session_->onRTPClose(unitId_) : 0;
}

int CRTPCommUnit::onMulticastData(int sessionId, const char* data, int length) {
  return session_ ? session_->onRawData(unitId_, reinterpret_cast<const uint8_t*>(data), length) : 0;
}

int CRTPCommUnit::Run() {
  // The tests run left to right, so poll is reached only with a connected session; a nonzero
  // result pauses the loop.
  if (!rtp_ || !started_ || rtp_->poll() != 0) PauseMs(kIdlePauseMs);
  return 1;
}

}  // namespace VPSdk
