#pragma once
// Media sessions: one object per opened stream, between the stream's RTP
// receive unit and the caller's media callback. The transit module creates
// one per open request (keyed by the request's sequence), fills in the setup
// state as the platform and RTSP answers arrive, and removes it when the
// stream ends. Each kind decides how received data reach the callback:
// directly (real-time over TCP), through a 200-packet reorder buffer (UDP),
// through a talk buffer with an optional relay, with a private header
// stripped (intercom calls) or as pictures (checkpoint pictures).
//
// Sessions are counted (`dsl::DRefObj`); the transit tables hold one
// reference and every lookup hands out another. The receive path calls
// onRTPData/onRTPClose/onRawData on the receiving thread with the session
// mutex held, and the media callback runs there, inside that mutex: a
// status of closing (set by the facade before it posts the close) stops
// delivery at once. The session mutex is recursive, so a callback may change
// its own session's status or callback.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKMedia.h"
#include "platform/client/transit/RTPCommUnit.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DRefObj.h"
#include "platform/dsl/DThread.h"

namespace VPSdk {

// Checkpoint pictures: (session id, camera id, data, length, user data, kind
// 0 information, 1 fragment, 2 last fragment).
using VPSDKPictureCallback = int (*)(int32_t sessionId, const char* cameraId, const uint8_t* data, int32_t length,
                                     void* userData, int32_t kind);

enum MediaSessionEvent : int32_t {
  MEDIA_SESS_EVENT_FIRST_DATA = 0,
  MEDIA_SESS_EVENT_EMPTY_DATA = 1,
  MEDIA_SESS_EVENT_RTP_CLOSED = 2,
};

enum MediaStep : int32_t {
  MEDIA_STEP_NONE = 0,
  MEDIA_STEP_REQTOCMS = 1,
  MEDIA_STEP_RTSP_SENT = 2,
  MEDIA_STEP_SETUP_DONE = 3,
  MEDIA_STEP_PLAYING = 4,
  MEDIA_STEP_BROADCAST_ALL = 5,
};

constexpr int32_t kReorderWindow = 200;
constexpr int32_t kTalkBufferSize = 3000;
constexpr int32_t kTalkFlushAt = 1200;  // buffering ends once the buffer holds this much

class MediaSession;

class IMediaSessListener {
 public:
  virtual ~IMediaSessListener() = default;
  virtual void OnMediaSessionEvent(int32_t event, MediaSession* session) = 0;
};

// What a talk session needs of the transit module to relay its audio to
// other talks (the talk transit implements it).
class ITalkRelay {
 public:
  virtual ~ITalkRelay() = default;
  virtual void PushRelayPacket(int32_t sessionId, CRTPPacket* packet) = 0;
  virtual void PostNotifyMediaTalk(int32_t sessionId) = 0;
  virtual void RelayToOtherTalks(uint8_t toAll, int32_t sessionId, CRTPPacket* packet, uint8_t restricted) = 0;
  virtual void ClearRelayPackets(int32_t sessionId) = 0;
};

class MediaSession : public IRTPCommListener, public dsl::DRefObj {
 public:
  MediaSession(int32_t sessionId, int32_t mediaType);
  ~MediaSession() override;

  void SetCallback(VPSDKMediaCallback callback, void* userData);
  void SetStatus(int32_t status);
  int32_t GetStatus();
  void SetListener(IMediaSessListener* listener) { m_listener = listener; }

  // IRTPCommListener: direct delivery; close and raw data do nothing.
  int onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) override;
  int onRTPClose(int unitId) override { return 0; }
  int onRawData(int unitId, const uint8_t* data, int length) override { return 0; }

  int32_t MediaType() const { return m_mediaType; }
  int32_t SessionId() const { return m_sessionId; }
  CRTPCommUnit* Unit() const { return m_unit.get(); }
  dsl::DMutex& Mutex() { return m_mutex; }

  // Setup state, written by the transit module on its worker thread.
  int32_t m_mediaStep = MEDIA_STEP_NONE;
  std::string cameraId;
  int32_t rtspMdlId = 0;
  int32_t sessionForCMS = 0;
  std::string rtspUrl;
  int32_t token = 0;
  std::string rtspSession;
  uint8_t destFlag = 0;
  std::string trackID;

 protected:
  // The first-data rule: raises the first-data event once for a non-empty block.
  bool FirstDataRule(const uint8_t* data, int length);
  // Calls the callback (if set) with a block.
  void Deliver(const uint8_t* data, int length);
  // The base delivery of a raw block: status, first-data rule, callback.
  int DeliverRaw(const uint8_t* data, int length);

  VPSDKMediaCallback m_callback = nullptr;
  void* m_userData = nullptr;  // the caller's; passed back untouched
  dsl::DMutex m_mutex;         // guards status, callback, user data and delivery
  int32_t m_status = MEDIA_SESS_STATUS_ACTIVE;
  int32_t m_param = 0;
  const int32_t m_mediaType;
  const int32_t m_sessionId;
  uint8_t m_firstData = 0;
  IMediaSessListener* m_listener = nullptr;  // the transit module; outlives its sessions
  std::unique_ptr<CRTPCommUnit> m_unit;      // null for a broadcast
};

using MediaSessionPtr = dsl::DRef<MediaSession>;

// A buffer of received packets in RTP order (serial-number order, so the
// wrap from 65535 to 0 keeps its place), at most kReorderWindow.
class ReorderBuffer {
 public:
  // Takes a reference on the packet and puts it in order.
  void InsertPacket(CRTPPacket* packet);
  // The oldest packet (its reference moves to the caller), or null.
  RtpPacketRef TakeFirst();
  size_t Size() const { return m_packets.size(); }
  void Clear() { m_packets.clear(); }
  std::vector<uint16_t> Sequences() const;

 private:
  std::list<RtpPacketRef> m_packets;
};

class RealSession : public MediaSession {
 public:
  explicit RealSession(int32_t sessionId, int32_t mediaType = VPSDK_MEDIA_TYPE_REAL);
  ~RealSession() override;
  void SetStreamType(int32_t type);
  void SetTransType(int32_t type) { m_transType = type; }
  void SetMulticast(uint8_t flag) { m_multicast = flag; }
  int32_t StreamType() const { return m_streamType; }
  int32_t TransType() const { return m_transType; }
  uint8_t Multicast() const { return m_multicast; }

  int onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) override;
  int onRTPClose(int unitId) override;
  int onRawData(int unitId, const uint8_t* data, int length) override { return DeliverRaw(data, length); }
  size_t Buffered() const { return m_reorder.Size(); }

 protected:
  // Step 4 of the UDP delivery: release the oldest when the window is full.
  void ReorderAndDeliver(CRTPPacket* packet);

  int32_t m_streamType = 0;
  int32_t m_transType = 1;
  uint8_t m_multicast = 0;
  ReorderBuffer m_reorder;
};

class PlaybackSession : public MediaSession {
 public:
  explicit PlaybackSession(int32_t sessionId);
  ~PlaybackSession() override;
  void SetTransMode(int32_t mode) { transMode = mode; }
  int onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) override;
  int onRTPClose(int unitId) override;

  int32_t playbackKind = 0;  // 0 by file, 1 by time
  int32_t playMode = 1;
  int64_t beginTime = 0;
  int64_t endTime = 0;
  int32_t transMode = 1;
  uint8_t reverse = 0;
  int32_t eSpeedMode = 0;

 private:
  ReorderBuffer m_reorder;
};

class TalkSession : public MediaSession {
 public:
  TalkSession(int32_t sessionId, int32_t mediaType = VPSDK_MEDIA_TYPE_TALK);
  ~TalkSession() override;
  int onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) override;
  // Sets relaying through the transit module (talk type 3).
  void SetRelay(ITalkRelay* relay, uint8_t toAll, uint8_t restricted);
  size_t RelayQueued();
  // In relay mode and handing received audio on (not held back by the
  // restriction flag).
  bool Relays();

  int32_t audioType = 0;  // 0: 8-bit samples whose top bit is flipped before delivery
  int32_t talkType = 0;
  int32_t audioBits = 0;
  int32_t sampleRate = 0;

 private:
  // One step of the relay thread: hands the oldest queued packet on.
  int RelayOne();
  void FlipTopBits(uint8_t* data, int length);

  uint8_t m_buffering = 1;
  int32_t m_fill = 0;
  uint8_t m_buffer[kTalkBufferSize] = {};
  uint8_t m_relay = 0;
  ITalkRelay* m_relayTarget = nullptr;  // the transit module; outlives its sessions
  uint8_t m_relayToAll = 0;
  uint8_t m_relayRestricted = 0;
  dsl::DMutex m_relayMutex;  // guards m_relayQueue
  std::list<RtpPacketRef> m_relayQueue;
  std::vector<uint8_t> m_scratch;  // delivered copy of a block whose bytes change
  // The relay thread: a runner over a non-virtual step, so that it never
  // calls into a subclass that is still being constructed or destroyed.
  dsl::DRunner m_relayThread;
};

struct BroadcastTargetEntry {
  std::string targetId;
  int32_t rtspMdlId = 0;
  std::unique_ptr<CRTPCommUnit> unit;
};

class BroadcastSession : public TalkSession {
 public:
  explicit BroadcastSession(int32_t sessionId);
  ~BroadcastSession() override;
  std::list<BroadcastTargetEntry> targets;
  std::list<std::vector<std::string>> targetDescriptions;  // three strings each
};

class CallSession : public MediaSession {
 public:
  static constexpr int32_t kPrivateHeader = 16;
  explicit CallSession(int32_t sessionId, int32_t mediaType = VPSDK_MEDIA_TYPE_CALL);
  int onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) override;
  int32_t values[5] = {};
  char text[512] = {};
};

class VtVideoSession : public RealSession {
 public:
  explicit VtVideoSession(int32_t sessionId);
  ~VtVideoSession() override;
  int onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) override;
  int onRTPClose(int unitId) override;
  int onRawData(int unitId, const uint8_t* data, int length) override { return 0; }

 private:
  dsl::DMutex m_bufferMutex;  // guards the reorder buffer, inside the session mutex
};

class BayPicSession : public MediaSession {
 public:
  explicit BayPicSession(int32_t sessionId);
  void SetPictureCallback(VPSDKPictureCallback callback, void* userData);
  int onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) override;
  int onRTPClose(int unitId) override;

 private:
  VPSDKPictureCallback m_pictureCallback = nullptr;
};

}  // namespace VPSdk
