#pragma once
// RTP and RTCP packets of the media transport, and their process-wide pools.
//
// A `CRTPPacket` is a fixed block of 5,120 bytes of RTP data (header,
// contributing sources, header extension and payload exactly as on the wire)
// with a 4-byte interleave prefix in front, so a packet can go out on an
// RTSP connection without a copy. Packets are counted (`AX_IAddRefAble`): a
// packet taken from its pool has count 0, every holder takes a reference
// through dsl::DRef, and the last release resets the packet and returns it
// to the pool (at most kPoolLimit are kept; the rest are deleted). The
// header and payload are written only by the holder that fills a packet
// before it hands out references; counts and the pools are thread-safe.
//
// `CRTCPPacket` is the small RTCP block (200 bytes when pooled) with the
// builders of the sender report, the receiver report and the source
// description.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/dsl/DRefObj.h"

class CRTPPacketPool;
class CRTCPPacketPool;

constexpr int32_t kRtpCapacity = 5120;      // RTP data bytes of a packet
constexpr int32_t kRtpFixedHeader = 12;
constexpr int32_t kPacketPoolLimit = 10000; // packets kept by each pool
constexpr int32_t kRtcpPooledSize = 200;
constexpr uint8_t kInterleaveMagic = 0x24;  // '$'

// Length extension of RTP over a session's own TCP connection.
constexpr uint16_t kLengthExtProfile = 1;
constexpr uint16_t kLengthExtWords = 1;

class CRTPPacket : public AX_IAddRefAble {
 public:
  explicit CRTPPacket(CRTPPacketPool* pool = nullptr);
  ~CRTPPacket() override = default;

  int32_t addRef() override { return ref_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Returns the packet to its pool (or deletes it) when the count reaches 0;
  // a release below 0 is logged and frees nothing.
  int32_t release() override;
  int32_t refs() const { return ref_.load(std::memory_order_acquire); }

  // Back to the fresh state: data zero but byte 0 = 0x80, payload length 0.
  void reset();

  int32_t headerLength() const;
  void setExtension(bool on);
  bool extension() const { return (rtpData()[0] & 0x10) != 0; }
  int32_t csrcCount() const { return rtpData()[0] & 0x0f; }
  bool marker() const { return (rtpData()[1] & 0x80) != 0; }
  void setMarker(bool on);
  int32_t payloadType() const { return rtpData()[1] & 0x7f; }
  // A value of 128 or more also sets the marker.
  void setPayloadType(int32_t value);
  uint16_t sequence() const;
  void setSequence(uint16_t seq);
  uint32_t timestamp() const;
  void setTimestamp(uint32_t ts);
  uint32_t ssrc() const;
  void setSsrc(uint32_t ssrc);
  // The 16-bit fields after the contributing sources; only with X set.
  void setExtensionProfile(uint16_t value);
  void setExtensionLength(uint16_t words);
  // The bytes after the 4-byte extension header; null when X is clear.
  uint8_t* extensionData();

  // -1 when header + length exceed the capacity (nothing changes), else 0.
  int32_t setPayload(const void* data, int32_t length);
  // The payload and its length. A packet whose header claims more than the
  // received bytes holds has length 0 (callers drop it).
  uint8_t* payload(int32_t* length);
  int32_t payloadLength() const { return payloadLength_; }
  void setPayloadLength(int32_t length) { payloadLength_ = length; }
  // After a receive of `received` bytes into rtpData(): the payload length
  // from the packet's own layout; false when the packet is shorter than its
  // header says (the payload length is then 0).
  bool setReceivedLength(int32_t received);

  // Writes '$', channel and the 16-bit length of header and payload.
  void writeInterleavePrefix(uint8_t channel);
  int32_t totalLengthWithPrefix() const { return headerLength() + payloadLength_ + 4; }
  uint8_t* prefix() { return raw_; }
  uint8_t* rtpData() { return raw_ + 4; }
  const uint8_t* rtpData() const { return raw_ + 4; }
  int32_t capacity() const { return kRtpCapacity; }
  CRTPPacketPool* pool() const { return pool_; }

 private:
  std::atomic<int32_t> ref_{0};
  int32_t payloadLength_ = 0;
  // The interleave prefix (4 bytes) directly in front of the RTP data.
  uint8_t raw_[4 + kRtpCapacity];
  CRTPPacketPool* const pool_;  // the process-wide pool, or null
};

// A sender's or receiver's report block of RTCP.
struct RtcpReportBlock {
  uint32_t ssrc = 0;
  uint8_t fractionLost = 0;
  uint32_t cumulativeLost = 0;  // 24 bits
  uint32_t highestSeq = 0;
  uint32_t jitter = 0;
  uint32_t lastSr = 0;
  uint32_t delaySinceLastSr = 0;
};

struct RtcpSenderInfo {
  uint32_t ntpHigh = 0;
  uint32_t ntpLow = 0;
  uint32_t rtpTimestamp = 0;
  uint32_t packetCount = 0;
  uint32_t octetCount = 0;
};

class CRTCPPacket : public AX_IAddRefAble {
 public:
  static constexpr int32_t kSenderReport = 200;
  static constexpr int32_t kReceiverReport = 201;
  static constexpr int32_t kSourceDescription = 202;
  static constexpr int32_t kMaxBlocks = 32;

  // A 200-byte zeroed packet of the type (byte 1).
  static CRTCPPacket* withType(int32_t type, CRTCPPacketPool* pool = nullptr);
  // A zeroed packet of the size (negative: 200 bytes).
  static CRTCPPacket* withSize(int32_t size, CRTCPPacketPool* pool = nullptr);
  ~CRTCPPacket() override;

  int32_t addRef() override { return ref_.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t release() override;

  // Copies at most the buffer size and sets the current length.
  void setData(const void* data, int32_t length);
  void setVersion(int32_t v);
  int32_t type() const { return buf_[1]; }
  void setType(int32_t type) { buf_[1] = static_cast<uint8_t>(type); }
  // (length field + 1) * 4 in 16 bits.
  int32_t packetLength() const;
  int32_t setSsrc(uint32_t ssrc);
  int32_t setSenderInfo(const RtcpSenderInfo& info);
  // -2 index >= 32, -3 index != count + 1, -1 wrong type.
  int32_t addReportBlock(int32_t index, const RtcpReportBlock& block);
  int32_t addSourceDescriptionChunk(int32_t index, uint32_t ssrc, uint8_t itemType, const char* text);
  uint8_t* buffer() { return buf_; }
  int32_t currentLength() const { return length_; }
  int32_t size() const { return size_; }
  CRTCPPacketPool* pool() const { return pool_; }
  // Zeroes the buffer (pool recycling).
  void clear();

 private:
  CRTCPPacket(int32_t size, CRTCPPacketPool* pool);
  void setLengthField(int32_t bytes);
  int32_t count() const { return buf_[0] & 0x1f; }
  void setCount(int32_t n) { buf_[0] = static_cast<uint8_t>((buf_[0] & 0xe0) | (n & 0x1f)); }

  std::atomic<int32_t> ref_{0};
  uint8_t* buf_;
  int32_t size_;
  int32_t length_ = 0;
  CRTCPPacketPool* const pool_;
};

// One pool per process, created on first use (thread-safe), destroyed by
// DestroyInstance when the last SDK entity goes (the transit's registration
// hands the entity that release); a packet released afterwards is deleted.
class CRTPPacketPool {
 public:
  static CRTPPacketPool* Instance();
  static void DestroyInstance();
  // Where a packet goes when its count reaches 0: into the pool it came from
  // while that pool lives, else it is deleted.
  static void Return(CRTPPacket* packet);
  // A packet with count 0.
  CRTPPacket* get();
  // Keeps the packet while fewer than kPacketPoolLimit are queued, else deletes it.
  void put(CRTPPacket* packet);
  size_t size();

 private:
  std::mutex mutex_;
  std::deque<CRTPPacket*> free_;
};

class CRTCPPacketPool {
 public:
  static CRTCPPacketPool* Instance();
  static void DestroyInstance();
  static void Return(CRTCPPacket* packet);
  CRTCPPacket* get();
  void put(CRTCPPacket* packet);
  size_t size();

 private:
  std::mutex mutex_;
  std::deque<CRTCPPacket*> free_;
};

using RtpPacketRef = dsl::DRef<CRTPPacket>;
using RtcpPacketRef = dsl::DRef<CRTCPPacket>;

// A pooled packet held by one reference.
inline RtpPacketRef TakeRtpPacket() { return RtpPacketRef(CRTPPacketPool::Instance()->get()); }
inline RtcpPacketRef TakeRtcpPacket() { return RtcpPacketRef(CRTCPPacketPool::Instance()->get()); }

// Serial-number order of 16-bit RTP sequence numbers (RFC 1982): true when
// a comes before b, with 65535 before 0.
inline bool SeqBefore(uint16_t a, uint16_t b) { return a != b && static_cast<int16_t>(static_cast<uint16_t>(a - b)) < 0; }
inline bool TsBefore(uint32_t a, uint32_t b) { return a != b && static_cast<int32_t>(a - b) < 0; }
