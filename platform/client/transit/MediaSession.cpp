/*
 * Takes received blocks from a stream's receive unit and passes them on by a route that depends on
 * the kind of session. The unit calls onRTPData with the block and, where there is one, its
 * packet; most routes end in Deliver, which calls the media callback. RealSession and
 * PlaybackSession put packets through a ReorderBuffer when their transport value is 0. TalkSession
 * either collects audio for the callback or queues packets that its own thread passes to other
 * talks. Where a second mutex is needed as well, m_mutex is taken first.
 */
#include "platform/client/transit/MediaSession.h"

#include <cstring>
#include <iterator>

#include "platform/dsl/DLog.h"

namespace VPSdk {

// ---- MediaSession

MediaSession::MediaSession(int32_t sessionId, int32_t mediaType) : m_mediaType(mediaType), m_sessionId(sessionId) {
  // A broadcast has no unit of its own; its target entries carry one each.
  if (mediaType != VPSDK_MEDIA_TYPE_BROADCAST) m_unit = std::make_unique<CRTPCommUnit>(sessionId, this);
}

MediaSession::~MediaSession() {
  // The unit was given this session as its listener, so that link is cut before the unit is
  // destroyed.
  if (m_unit) m_unit->detachListener();
  m_unit.reset();
}

void MediaSession::SetCallback(VPSDKMediaCallback callback, void* userData) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  m_callback = callback;
  m_userData = userData;
}

void MediaSession::SetStatus(int32_t status) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  m_status = status;
}

int32_t MediaSession::GetStatus() {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  return m_status;
}

bool MediaSession::FirstDataRule(const uint8_t* data, int length) {
  // An empty block leaves m_firstData at 0, so the event waits for the first block with at least
  // one byte.
  if (m_firstData != 0 || data == nullptr || length < 1) return false;
  if (m_listener) m_listener->OnMediaSessionEvent(MEDIA_SESS_EVENT_FIRST_DATA, this);
  m_firstData = 1;
  return true;
}

// Takes no lock itself: the callers hold m_mutex, which keeps m_callback and m_userData a matching
// pair during the call.
void MediaSession::Deliver(const uint8_t* data, int length) {
  if (m_callback) m_callback(m_sessionId, m_mediaType, cameraId.c_str(), m_param, data, length, m_userData);
}

int MediaSession::DeliverRaw(const uint8_t* data, int length) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  if (m_status == MEDIA_SESS_STATUS_CLOSING) return 0;
  FirstDataRule(data, length);
  Deliver(data, length);
  return 0;
}

int MediaSession::onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) {
  return DeliverRaw(data, length);
}

// ---- ReorderBuffer

void ReorderBuffer::InsertPacket(CRTPPacket* packet) {
  RtpPacketRef ref(packet);
  // Duplicates are kept. With 3, 4, 5 buffered and equal timestamps, a second 5 is not after the
  // first 5 but is after 4, so it lands between them.
  if (m_packets.empty()) {
    m_packets.push_back(std::move(ref));
    return;
  }
  const uint16_t seq = packet->sequence();
  const uint32_t ts = packet->timestamp();
  if (m_packets.size() == 1) {
    if (SeqBefore(m_packets.front()->sequence(), seq))
      m_packets.push_back(std::move(ref));
    else
      m_packets.push_front(std::move(ref));
    return;
  }
  // Walk from the newest back to the second: the new packet goes right after
  // the first one that is older in sequence or in timestamp.
  auto it = m_packets.end();
  // The front packet stays out of the walk because it is compared by sequence alone, below.
  const auto second = std::next(m_packets.begin());
  while (it != second) {
    --it;
    // Comparison is by serial number: with 65534, 65535, 1 buffered and equal timestamps, packet 0
    // passes over 1 and goes in right after 65535.
    if (SeqBefore((*it)->sequence(), seq) || TsBefore((*it)->timestamp(), ts)) {
      m_packets.insert(std::next(it), std::move(ref));
      return;
    }
  }
  if (SeqBefore(m_packets.front()->sequence(), seq))
    m_packets.insert(second, std::move(ref));
  else
    m_packets.push_front(std::move(ref));
}

RtpPacketRef ReorderBuffer::TakeFirst() {
  // An empty buffer gives a null reference, so a caller checks the size or the result before using
  // the packet.
  if (m_packets.empty()) return RtpPacketRef();
  RtpPacketRef p = std::move(m_packets.front());
  m_packets.pop_front();
  return p;
}

std::vector<uint16_t> ReorderBuffer::Sequences() const {
  std::vector<uint16_t> out;
  for (const auto& p : m_packets) out.push_back(p->sequence());
  return out;
}

// ---- RealSession

RealSession::RealSession(int32_t sessionId, int32_t mediaType) : MediaSession(sessionId, mediaType) { m_param = 1; }

RealSession::~RealSession() { m_reorder.Clear(); }

void RealSession::SetStreamType(int32_t type) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  m_streamType = type;
  // m_param is what Deliver hands to the callback, so the caller sees the new type from the next
  // delivered block on; until then it gets the constructor's 1.
  m_param = type;
}

void RealSession::ReorderAndDeliver(CRTPPacket* packet) {
  // Nothing comes out until 200 packets are held; the 201st releases the oldest. A late packet can
  // therefore still find its place while its successors wait here. Releasing before inserting
  // keeps the size at 200, and means the new packet is never the one released, even if it is older
  // than the rest.
  if (m_reorder.Size() >= static_cast<size_t>(kReorderWindow)) {
    RtpPacketRef oldest = m_reorder.TakeFirst();
    int32_t len = 0;
    // The payload belongs to the packet, so the reference in oldest has to live until Deliver
    // returns.
    const uint8_t* payload = oldest->payload(&len);
    Deliver(payload, len);
  }
  if (packet) m_reorder.InsertPacket(packet);
}

int RealSession::onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  if (m_status != MEDIA_SESS_STATUS_CLOSING) {
    // FirstDataRule is false for an empty block, so each empty block raises the empty-data event,
    // before as well as after the first data.
    if (!FirstDataRule(data, length) && length == 0 && m_listener)
      m_listener->OnMediaSessionEvent(MEDIA_SESS_EVENT_EMPTY_DATA, this);
    // Only a packet carries the sequence needed for ordering, so a block without one goes straight
    // out, whatever the transport.
    if (m_transType != 0 || packet == nullptr)
      Deliver(data, length);
    else
      ReorderAndDeliver(packet);
  }
  DSL_LOG(dsl::DLOG_LEVEL_TRACE, "RealSession::onRTPData : sessionId[%d],nLen[%d]", m_sessionId, length);
  return 0;
}

int RealSession::onRTPClose(int unitId) {
  // Packets still waiting, up to 200, are dropped here without being delivered.
  m_reorder.Clear();
  return 0;
}

// ---- PlaybackSession

PlaybackSession::PlaybackSession(int32_t sessionId) : MediaSession(sessionId, VPSDK_MEDIA_TYPE_PLAYBACK) {}

PlaybackSession::~PlaybackSession() { m_reorder.Clear(); }

int PlaybackSession::onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) {
  DSL_LOG(dsl::DLOG_LEVEL_TRACE, "PlaybackSession::OnRtpData:%d", length);
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  if (m_status == MEDIA_SESS_STATUS_CLOSING) return 0;
  FirstDataRule(data, length);
  // Same split as in RealSession, but an empty block raises no event here.
  if (transMode != 0 || packet == nullptr) {
    Deliver(data, length);
    return 0;
  }
  if (m_reorder.Size() >= static_cast<size_t>(kReorderWindow)) {
    RtpPacketRef oldest = m_reorder.TakeFirst();
    int32_t len = 0;
    const uint8_t* payload = oldest->payload(&len);
    Deliver(payload, len);
  }
  m_reorder.InsertPacket(packet);
  return 0;
}

int PlaybackSession::onRTPClose(int unitId) {
  m_reorder.Clear();
  return 0;
}

// ---- TalkSession

TalkSession::TalkSession(int32_t sessionId, int32_t mediaType) : MediaSession(sessionId, mediaType) {
  // Started in the constructor's body, when the mutex and queue that RelayOne uses already exist.
  m_relayThread.Start([this] { return RelayOne(); }, "talkSession");
}

TalkSession::~TalkSession() {
  if (m_relayTarget) m_relayTarget->ClearRelayPackets(m_sessionId);
  // The thread stops before the queue is emptied and before the members it works on are destroyed.
  m_relayThread.Stop();
  dsl::DAutoLock<dsl::DMutex> lock(m_relayMutex);
  m_relayQueue.clear();
}

void TalkSession::SetRelay(ITalkRelay* relay, uint8_t toAll, uint8_t restricted) {
  // Both mutexes are needed: onRTPData reads these fields under m_mutex, RelayOne and Relays under
  // m_relayMutex. The order matches onRTPData; reversing it could deadlock the two. A null relay
  // turns relaying off.
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  dsl::DAutoLock<dsl::DMutex> relayLock(m_relayMutex);
  m_relayTarget = relay;
  m_relay = relay ? 1 : 0;
  m_relayToAll = toAll;
  m_relayRestricted = restricted;
}

size_t TalkSession::RelayQueued() {
  dsl::DAutoLock<dsl::DMutex> lock(m_relayMutex);
  return m_relayQueue.size();
}

bool TalkSession::Relays() {
  dsl::DAutoLock<dsl::DMutex> lock(m_relayMutex);
  // Only the pair restricted 1 with to-all 0 holds audio back; onRTPData makes the same test
  // before queueing.
  return m_relay && (m_relayRestricted == 0 || m_relayToAll == 1);
}

void TalkSession::FlipTopBits(uint8_t* data, int length) {
  // Adding 0x80 modulo 256 changes just the top bit: 0x10 becomes 0x90, and 0x90 becomes 0x10.
  for (int i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(data[i] + 0x80);
}

int TalkSession::onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  if (m_status != MEDIA_SESS_STATUS_ACTIVE) return 0;
  FirstDataRule(data, length);
  // With blocks of 320 bytes the first four are collected (320, 640, 960, 1280) and return here.
  // The fifth finds 1280 held, passes this test and triggers the flush below.
  if (m_buffering && m_fill <= kTalkFlushAt - 1) {
    if (length > 0 && data) {
      // Limited to the space left: with 1000 bytes held, a block of 2500 adds 2000.
      const int n = length < kTalkBufferSize - m_fill ? length : kTalkBufferSize - m_fill;
      std::memcpy(m_buffer + m_fill, data, static_cast<size_t>(n));
      m_fill += n;
    }
    return 0;
  }
  // The block's bytes may be changed for delivery; a packet's bytes are
  // shared with the relay, so delivery works on a copy.
  const uint8_t* block = data;
  if (audioType == 0) {
    if (m_buffering) {
      FlipTopBits(m_buffer, m_fill);
    }
    if (!m_relay && data && length > 0) {
      m_scratch.assign(data, data + length);
      FlipTopBits(m_scratch.data(), length);
      block = m_scratch.data();
    }
  }
  if (m_relay) {
    if (m_relayToAll == 0 && m_relayRestricted == 1) return 0;
    if (!packet || !m_relayTarget) return 0;
    // The packet goes two ways: into this session's queue for RelayOne, and to the target directly
    // with a notification. m_relayMutex stays held during both target calls, so they must not wait
    // for RelayOne. Relayed audio does not reach this session's own callback.
    dsl::DAutoLock<dsl::DMutex> relayLock(m_relayMutex);
    m_relayQueue.push_back(RtpPacketRef(packet));
    m_relayTarget->PushRelayPacket(m_sessionId, packet);
    m_relayTarget->PostNotifyMediaTalk(m_sessionId);
    return 0;
  }
  if (!m_callback) return 0;
  if (m_buffering) {
    Deliver(m_buffer, m_fill);
    m_buffering = 0;
    m_fill = 0;
  }
  // The block that ended the buffering is delivered too, after the buffer.
  if (length > 0) Deliver(block, length);
  return 0;
}

int TalkSession::RelayOne() {
  RtpPacketRef next;
  ITalkRelay* target = nullptr;
  uint8_t toAll = 0, restricted = 0;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_relayMutex);
    if (m_relayQueue.empty()) return 0;  // the runner pauses 10 ms
    next = std::move(m_relayQueue.front());
    m_relayQueue.pop_front();
    target = m_relayTarget;
    toAll = m_relayToAll;
    restricted = m_relayRestricted;
  }
  // Called after the lock is released, so that onRTPData can go on queueing meanwhile; next keeps
  // the packet alive, and the flags are copies taken together with it.
  if (target) target->RelayToOtherTalks(toAll, m_sessionId, next.get(), restricted);
  return 1;
}

// ---- BroadcastSession

BroadcastSession::BroadcastSession(int32_t sessionId) : TalkSession(sessionId, VPSDK_MEDIA_TYPE_BROADCAST) {}

BroadcastSession::~BroadcastSession() {
  targets.clear();
  targetDescriptions.clear();
}

// ---- CallSession

CallSession::CallSession(int32_t sessionId, int32_t mediaType) : MediaSession(sessionId, mediaType) {}

int CallSession::onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  // A block of 176 bytes delivers 160; one of exactly 16 still calls the callback, with length 0.
  if (length < kPrivateHeader || !data) return 0;
  Deliver(data + kPrivateHeader, length - kPrivateHeader);
  return 0;
}

// ---- VtVideoSession

VtVideoSession::VtVideoSession(int32_t sessionId) : RealSession(sessionId) {}

VtVideoSession::~VtVideoSession() {
  dsl::DAutoLock<dsl::DMutex> lock(m_bufferMutex);
  m_reorder.Clear();
}

int VtVideoSession::onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  if (m_status == MEDIA_SESS_STATUS_CLOSING) return 0;
  FirstDataRule(data, length);
  if (m_transType != 0 || packet == nullptr) {
    Deliver(data, length);
    return 0;
  }
  // Taken inside m_mutex because onRTPClose clears the buffer under m_bufferMutex alone. The media
  // callback runs with both held when a packet is released.
  dsl::DAutoLock<dsl::DMutex> bufferLock(m_bufferMutex);
  ReorderAndDeliver(packet);
  return 0;
}

int VtVideoSession::onRTPClose(int unitId) {
  dsl::DAutoLock<dsl::DMutex> lock(m_bufferMutex);
  m_reorder.Clear();
  return 0;
}

// ---- BayPicSession

BayPicSession::BayPicSession(int32_t sessionId) : MediaSession(sessionId, VPSDK_MEDIA_TYPE_BAY_PIC) {}

void BayPicSession::SetPictureCallback(VPSDKPictureCallback callback, void* userData) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  m_pictureCallback = callback;
  // m_userData is shared with SetCallback, so whichever setter ran last decides what the picture
  // callback receives.
  m_userData = userData;
}

int BayPicSession::onRTPData(int unitId, const uint8_t* data, int length, CRTPPacket* packet) {
  // The kind is read from the packet's header, so a block without a packet cannot be classed and
  // is dropped, as are payload types other than 13 and 26.
  if (!m_pictureCallback || !packet) return 0;
  int32_t kind = -1;
  if (packet->payloadType() == 13)
    kind = 0;
  else if (packet->payloadType() == 26)
    kind = packet->marker() ? 2 : 1;
  if (kind < 0) return 0;
  m_pictureCallback(m_sessionId, cameraId.c_str(), data, length, m_userData, kind);
  return 0;
}

int BayPicSession::onRTPClose(int unitId) {
  // Of the session kinds here, this is the one that reports the close to the listener.
  if (m_listener) m_listener->OnMediaSessionEvent(MEDIA_SESS_EVENT_RTP_CLOSED, this);
  return 0;
}

}  // namespace VPSdk
