/*
 * Reads and writes RTP and RTCP packets in place in their wire layout and recycles them through
 * two process-wide pools. Offsets are worked out from the header bits on each call, so the
 * contributing source count and the extension must be settled before a payload is written. The
 * last release sends a pooled packet to the static Return, which checks under the creation mutex
 * that its pool still exists. That mutex is taken before a pool's own mutex, never the other way
 * round.
 */
#include "platform/client/transit/RTPPacket.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/PeerLength.h"

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
// Bytes are widened before the shift, since a top byte of 0x80 or more would otherwise run into
// the sign bit of int.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A function-local static is built on first use and thread-safely, so the pools can be requested
// during static initialisation.
std::mutex& PoolCreationMutex() {
  static std::mutex m;
  return m;
}
CRTPPacketPool* g_rtpPool = nullptr;    // guarded by PoolCreationMutex for creation
CRTCPPacketPool* g_rtcpPool = nullptr;

}  // namespace

// ---- CRTPPacket

CRTPPacket::CRTPPacket(CRTPPacketPool* pool) : pool_(pool) { reset(); }

void CRTPPacket::reset() {
  std::memset(raw_, 0, sizeof raw_);
  // 0x80 is RTP version 2 with no padding, extension or contributing sources, so headerLength() is
  // 12 again.
  rtpData()[0] = 0x80;
  payloadLength_ = 0;
}

int32_t CRTPPacket::release() {
  const int32_t left = ref_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left < 0) {
    dsl::DPrintLog("RTP/CRTPPacket", __LINE__, __func__, dsl::DLOG_LEVEL_TRACE, "error, _ref %d < 0", left);
    // Undoes the decrement, so a surplus release leaves the count where it was.
    ref_.fetch_add(1, std::memory_order_acq_rel);
    return left;
  }
  if (left == 0) {
    if (pool_) {
      // The pool's put does not clear RTP packets, so it is done here while no one else holds the
      // packet.
      reset();
      CRTPPacketPool::Return(this);
    } else {
      delete this;
    }
  }
  return left;
}

int32_t CRTPPacket::headerLength() const {
  const uint8_t* d = rtpData();
  // Two contributing sources give 12 + 8 = 20; an extension of 3 words then adds 4 + 12, for a
  // header of 36 bytes.
  int32_t len = kRtpFixedHeader + 4 * (d[0] & 0x0f);
  if (d[0] & 0x10) {
    // The extension's length in 32-bit words (at most 262,140 bytes: the sum
    // stays far inside int32; setReceivedLength checks it against the bytes).
    const cfl::PeerLength words = cfl::readPeerLengthBigEndian(d + len + 2, 2, UINT16_MAX);
    len += 4 + 4 * static_cast<int32_t>(words.value);
  }
  return len;
}

void CRTPPacket::setExtension(bool on) {
  if (on)
    rtpData()[0] |= 0x10;
  else
    rtpData()[0] &= static_cast<uint8_t>(~0x10);
}

void CRTPPacket::setMarker(bool on) {
  if (on)
    rtpData()[1] |= 0x80;
  else
    rtpData()[1] &= 0x7f;
}

void CRTPPacket::setPayloadType(int32_t value) {
  // The old marker bit is kept, so the marker and the type can be set in either order for values
  // below 128.
  rtpData()[1] = static_cast<uint8_t>(value | (rtpData()[1] & 0x80));
}

uint16_t CRTPPacket::sequence() const { return Get16(rtpData() + 2); }
void CRTPPacket::setSequence(uint16_t seq) { Put16(rtpData() + 2, seq); }
uint32_t CRTPPacket::timestamp() const { return Get32(rtpData() + 4); }
void CRTPPacket::setTimestamp(uint32_t ts) { Put32(rtpData() + 4, ts); }
uint32_t CRTPPacket::ssrc() const { return Get32(rtpData() + 8); }
void CRTPPacket::setSsrc(uint32_t ssrc) { Put32(rtpData() + 8, ssrc); }

// Does nothing while X is clear, so setExtension(true) has to come first; the contributing source
// count must be final too, because it moves the field.
void CRTPPacket::setExtensionProfile(uint16_t value) {
  if (extension()) Put16(rtpData() + kRtpFixedHeader + 4 * csrcCount(), value);
}

void CRTPPacket::setExtensionLength(uint16_t words) {
  if (extension()) Put16(rtpData() + kRtpFixedHeader + 4 * csrcCount() + 2, words);
}

uint8_t* CRTPPacket::extensionData() {
  if (!extension()) return nullptr;
  return rtpData() + kRtpFixedHeader + 4 * csrcCount() + 4;
}

// The payload lands right behind the current header. Changing the extension or its length
// afterwards moves the computed start but not the bytes. A plain 12-byte header leaves room for
// 5120 - 12 = 5108 bytes.
int32_t CRTPPacket::setPayload(const void* data, int32_t length) {
  const int32_t header = headerLength();
  if (length < 0 || kRtpCapacity < header + length) return -1;
  if (length > 0) std::memcpy(rtpData() + header, data, static_cast<size_t>(length));
  payloadLength_ = length;
  return 0;
}

uint8_t* CRTPPacket::payload(int32_t* length) {
  const int32_t header = headerLength();
  // A received extension length can place the header's end past the buffer; the pointer is then
  // held at the buffer's end with length 0.
  if (header >= kRtpCapacity) {
    if (length) *length = 0;
    return rtpData() + kRtpCapacity;
  }
  if (length) *length = payloadLength_;
  return rtpData() + header;
}

bool CRTPPacket::setReceivedLength(int32_t received) {
  const int32_t header = headerLength();
  // With a 36-byte header, 20 received bytes are refused and 100 leave a payload of 64.
  if (received < header || header > kRtpCapacity) {
    payloadLength_ = 0;
    return false;
  }
  payloadLength_ = received - header;
  return true;
}

void CRTPPacket::writeInterleavePrefix(uint8_t channel) {
  raw_[0] = kInterleaveMagic;
  raw_[1] = channel;
  // The length leaves out the 4 prefix bytes. It is a snapshot, so the prefix is written once
  // header and payload are final.
  Put16(raw_ + 2, static_cast<uint16_t>(headerLength() + payloadLength_));
}

// ---- CRTCPPacket

CRTCPPacket::CRTCPPacket(int32_t size, CRTCPPacketPool* pool)
    : buf_(new uint8_t[static_cast<size_t>(size)]()), size_(size), pool_(pool) {}

// The type is set at creation because the builders below check it; the version bits stay 0 until
// setVersion.
CRTCPPacket* CRTCPPacket::withType(int32_t type, CRTCPPacketPool* pool) {
  auto* p = new CRTCPPacket(kRtcpPooledSize, pool);
  p->buf_[1] = static_cast<uint8_t>(type);
  return p;
}

CRTCPPacket* CRTCPPacket::withSize(int32_t size, CRTCPPacketPool* pool) {
  return new CRTCPPacket(size < 0 ? kRtcpPooledSize : size, pool);
}

CRTCPPacket::~CRTCPPacket() { delete[] buf_; }

int32_t CRTCPPacket::release() {
  const int32_t left = ref_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left < 0) {
    dsl::DPrintLog("RTP/CRTCPPacket", __LINE__, __func__, dsl::DLOG_LEVEL_TRACE, "error, _ref %d < 0", left);
    ref_.fetch_add(1, std::memory_order_acq_rel);
    return left;
  }
  if (left == 0) {
    if (pool_)
      CRTCPPacketPool::Return(this);
    else
      delete this;
  }
  return left;
}

void CRTCPPacket::clear() {
  std::memset(buf_, 0, static_cast<size_t>(size_));
  length_ = 0;
}

void CRTCPPacket::setData(const void* data, int32_t length) {
  // A negative length becomes 0, and 300 bytes offered to a 200-byte buffer are cut to 200.
  const int32_t n = std::clamp(length, 0, size_);
  if (n > 0) std::memcpy(buf_, data, static_cast<size_t>(n));
  length_ = n;
}

void CRTCPPacket::setVersion(int32_t v) { buf_[0] = static_cast<uint8_t>((buf_[0] & 0x3f) | ((v & 3) << 6)); }

int32_t CRTCPPacket::packetLength() const {
  // The length field counts 32-bit words after the first: read as the peer
  // wrote it and counted exactly (up to 262,144 bytes), never cut to 16 bits,
  // so a walk over a compound datagram ends where the peer's length does.
  const cfl::PeerLength words = cfl::readPeerLengthBigEndian(buf_ + 2, 2, UINT16_MAX);
  return (static_cast<int32_t>(words.value) + 1) * 4;
}

void CRTCPPacket::setLengthField(int32_t bytes) {
  // Inverse of packetLength(): 28 bytes are stored as 28 / 4 - 1 = 6.
  Put16(buf_ + 2, static_cast<uint16_t>(bytes / 4 - 1));
  length_ = bytes;
}

int32_t CRTCPPacket::setSsrc(uint32_t ssrc) {
  const int32_t t = type();
  if (t != 200 && t != 201 && t != 203 && t != 204) return -1;
  Put32(buf_ + 4, ssrc);
  // Sets the length back to 8 bytes, so the SSRC goes in before the sender info and any report
  // blocks.
  setLengthField(8);
  return 0;
}

int32_t CRTCPPacket::setSenderInfo(const RtcpSenderInfo& info) {
  if (type() != kSenderReport && type() != kReceiverReport) return -1;
  Put32(buf_ + 8, info.ntpHigh);
  Put32(buf_ + 12, info.ntpLow);
  Put32(buf_ + 16, info.rtpTimestamp);
  Put32(buf_ + 20, info.packetCount);
  Put32(buf_ + 24, info.octetCount);
  setLengthField(28);
  return 0;
}

int32_t CRTCPPacket::addReportBlock(int32_t index, const RtcpReportBlock& block) {
  if (index >= kMaxBlocks) return -2;
  if (index != count() + 1) return -3;
  if (type() != kSenderReport && type() != kReceiverReport) return -1;
  // Blocks count from 1 and follow the sender info, or the SSRC in a receiver report. The second
  // block of a sender report starts at 28 + 24 = 52 and ends at 76. A 200-byte buffer holds 7
  // blocks in a sender report and 8 in a receiver report.
  const int32_t base = (type() == kSenderReport ? 28 : 8) + 24 * (index - 1);
  if (base + 24 > size_) return -1;
  uint8_t* p = buf_ + base;
  Put32(p, block.ssrc);
  Put32(p + 4, static_cast<uint32_t>(block.fractionLost) << 24 | (block.cumulativeLost & 0xffffff));
  Put32(p + 8, block.highestSeq);
  Put32(p + 12, block.jitter);
  Put32(p + 16, block.lastSr);
  Put32(p + 20, block.delaySinceLastSr);
  setCount(index);
  setLengthField(base + 24);
  return 0;
}

int32_t CRTCPPacket::addSourceDescriptionChunk(int32_t index, uint32_t ssrc, uint8_t itemType, const char* text) {
  if (index >= kMaxBlocks) return -2;
  if (index != count() + 1) return -3;
  if (type() != kSourceDescription) return -1;
  // The first chunk follows the 4-byte header; later ones start where the length field says the
  // packet ends.
  const int32_t start = count() == 0 ? 4 : packetLength();
  const int32_t len = text ? static_cast<int32_t>(std::strlen(text)) : 0;
  // Pads the text with 1 to 4 zero bytes so that the chunk, with its 6 bytes of SSRC, item type
  // and length, ends on a 32-bit boundary. Five characters give 5 - 3 + 4 = 6, a chunk of 12
  // bytes.
  const int32_t padded = len - ((len + 2) % 4) + 4;
  if (start + 6 + padded > size_ || padded > 255) return -1;
  uint8_t* p = buf_ + start;
  Put32(p, ssrc);
  p[4] = itemType;
  p[5] = static_cast<uint8_t>(padded);
  std::memset(p + 6, 0, static_cast<size_t>(padded));
  if (len > 0) std::memcpy(p + 6, text, static_cast<size_t>(len));
  setCount(index);
  setLengthField(start + 6 + padded);
  return 0;
}

// ---- pools

CRTPPacketPool* CRTPPacketPool::Instance() {
  std::lock_guard<std::mutex> lock(PoolCreationMutex());
  if (!g_rtpPool) g_rtpPool = new CRTPPacketPool();
  return g_rtpPool;
}

void CRTPPacketPool::DestroyInstance() {
  std::lock_guard<std::mutex> lock(PoolCreationMutex());
  if (!g_rtpPool) return;
  // Only idle packets are deleted here; those still held are deleted by Return when their last
  // reference goes.
  for (CRTPPacket* p : g_rtpPool->free_) delete p;
  delete g_rtpPool;
  g_rtpPool = nullptr;
}

void CRTPPacketPool::Return(CRTPPacket* packet) {
  std::lock_guard<std::mutex> lock(PoolCreationMutex());
  // The packet's pool pointer is only compared, never followed, because that pool may already be
  // gone. Holding the creation mutex keeps DestroyInstance out until put is done.
  if (g_rtpPool != nullptr && g_rtpPool == packet->pool()) {
    g_rtpPool->put(packet);
  } else {
    delete packet;  // its pool went with the last entity
  }
}

CRTPPacket* CRTPPacketPool::get() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      // Taken from the front while put adds at the back, so the packet idle longest is reused
      // first.
      CRTPPacket* p = free_.front();
      free_.pop_front();
      return p;
    }
  }
  return new CRTPPacket(this);
}

void CRTPPacketPool::put(CRTPPacket* packet) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() < static_cast<size_t>(kPacketPoolLimit)) {
      free_.push_back(packet);
      return;
    }
  }
  // Reached only when the pool is full; the delete runs outside the lock.
  delete packet;
}

size_t CRTPPacketPool::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_.size();
}

CRTCPPacketPool* CRTCPPacketPool::Instance() {
  std::lock_guard<std::mutex> lock(PoolCreationMutex());
  if (!g_rtcpPool) g_rtcpPool = new CRTCPPacketPool();
  return g_rtcpPool;
}

void CRTCPPacketPool::DestroyInstance() {
  std::lock_guard<std::mutex> lock(PoolCreationMutex());
  if (!g_rtcpPool) return;
  for (CRTCPPacket* p : g_rtcpPool->free_) delete p;
  delete g_rtcpPool;
  g_rtcpPool = nullptr;
}

void CRTCPPacketPool::Return(CRTCPPacket* packet) {
  std::lock_guard<std::mutex> lock(PoolCreationMutex());
  if (g_rtcpPool != nullptr && g_rtcpPool == packet->pool()) {
    g_rtcpPool->put(packet);
  } else {
    delete packet;  // its pool went with the last entity
  }
}

CRTCPPacket* CRTCPPacketPool::get() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      CRTCPPacket* p = free_.front();
      free_.pop_front();
      return p;
    }
  }
  // New and recycled packets are alike all zero, so the taker has to set version and type before
  // using the builders.
  return CRTCPPacket::withSize(kRtcpPooledSize, this);
}

void CRTCPPacketPool::put(CRTCPPacket* packet) {
  // Cleared before the lock is taken, as this thread is the packet's only user until it is queued.
  packet->clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() < static_cast<size_t>(kPacketPoolLimit)) {
      free_.push_back(packet);
      return;
    }
  }
  delete packet;
}

size_t CRTCPPacketPool::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_.size();
}
