#pragma once
// `VPSdk::CRTPCommUnit` joins one media session to the transport of its
// stream: the transit module tells it which RTP session to create (UDP, TCP,
// interleaved in the RTSP connection, multicast, or a sending session),
// connects it to the server's ports and registers it with a receiver
// thread. From then on every received packet passes through onRTPPacket,
// which keeps the once-a-second receive-rate log and hands the payload,
// without a copy, to the media session.
//
// The media session creates and owns its unit. onRTPPacket, onDisconnect and
// the multicast notice run on the thread that drives the session (a receiver
// thread of the transit module, or the RTSP poll thread); the creating
// operations and connect run on the transit worker.
#include <cstdint>
#include <memory>

#include "platform/client/transit/Multicast.h"
#include "platform/client/transit/RTPSession.h"
#include "platform/dsl/DThread.h"

namespace VPSdk {

constexpr int32_t kUnitSocketBuffer = 716800;
constexpr int32_t kSenderSocketBuffer = 204800;
constexpr int32_t kSenderQueueLimit = 700;
constexpr int32_t kMulticastUnitBuffer = 2097152;
constexpr int32_t kTcpConnectTimeoutSec = 5;
constexpr int64_t kRateWindowMs = 1000;

// What the unit hands media to (the media session).
class IRTPCommListener {
 public:
  virtual ~IRTPCommListener() = default;
  virtual int onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) = 0;
  virtual int onRTPClose(int unitId) = 0;
  virtual int onRawData(int unitId, const uint8_t* data, int length) = 0;
};

// The rate log line of a window of `bytes` over `ms` (KB/s below 1 MiB, else
// MB/s truncated to two decimals).
void FormatRateLine(int64_t bytes, int64_t ms, char* out, size_t size);

class CRTPCommUnit : public IRTPListener, public IRTCPListener, public IMulticastSessionListener, public ThreadBase {
 public:
  // session: the owning media session.
  CRTPCommUnit(int unitId, IRTPCommListener* session);
  ~CRTPCommUnit() override;

  // lock: counted; null for a session only the receiver thread touches, a
  // real lock when another thread also sends through it (talk audio).
  int createSession(int kind, CNewMutex* lock = nullptr);
  // lock: counted; a real lock when another thread feeds the session.
  int createSenderSession(int kind, CNewMutex* lock);
  int createMulticastSession();
  // >= 0 success, -1 failure (the session's clients are closed).
  int connect(const char* host, int rtpPort, int rtcpPort);
  int sendMarkedPacket(const char* data, int length);

  // IRTPListener
  int onRTPPacket(int sessionId, int transportId, CRTPPacket* packet) override;
  int onRemoteAddress(int sessionId, int transportId, const char* host, int port) override { return 0; }
  int onDisconnect(int sessionId, int transportId) override;
  int onStreamData(int, int, const char*, int, void*) override { return 0; }
  // IRTCPListener: received RTCP is dropped.
  int onRTCPPacket(int, int, CRTCPPacket*) override { return 0; }
  // IMulticastSessionListener
  int onMulticastData(int sessionId, const char* data, int length) override;

  // Called by the media session's destructor: no more calls into it.
  void detachListener() { session_ = nullptr; }

  int id() const { return unitId_; }
  CRTPSession* rtpSession() const { return rtp_.get(); }
  MulticastSession* multicastSession() const { return multicast_.get(); }
  bool isMulticast() const { return multicastFlag_; }
  int kind() const { return kind_; }
  int slot() const { return slot_; }
  void setSlot(int slot) { slot_ = slot; }
  bool started() const { return started_; }

 protected:
  int Run() override;

 private:
  const int unitId_;
  IRTPCommListener* session_;  // the owning media session; cleared at destruction
  std::unique_ptr<CRTPSession> rtp_;
  std::unique_ptr<MulticastSession> multicast_;
  bool multicastFlag_ = false;
  int slot_ = -1;
  int kind_ = 0;
  bool started_ = false;
  int64_t windowStartMs_ = 0;
  int64_t windowBytes_ = 0;
};

}  // namespace VPSdk
