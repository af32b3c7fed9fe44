#pragma once
// CFLStreamBuffer: turns the byte stream of one platform-server connection
// back into CFL messages. It keeps the bytes that do not yet form a whole
// message, cuts every complete one off the front with createMessageFromPacket,
// and hands it to its listener; bodies of 8,192 bytes or more are collected in
// a separate large-body buffer and delivered with their message.
//
// A message that arrived whole but cannot be decoded is skipped (its head and
// Content-Length bytes) and reported once; the buffer waits only while a
// message is incomplete. A Content-Length above the largest body its owner
// gave it, or one the PDU reader refuses (not a number, negative, beyond
// what a PDU holds), is a stream error that ends the stream: the refused
// body's bytes cannot be told from messages, so nothing more is read (every
// later byte is dropped) until reset(); the listener closes the connection.
// Every Content-Length is read by the PDU reader, through the shared
// peer-length reader; this class only works on the number it hands on.
//
// Ownership: the server session owns the reassembler and is its listener (not
// owned; it outlives the reassembler). One thread - the session's module
// worker - makes every call; the listener is called synchronously on it, in
// stream order. The reassembler holds one reference on a message from its cut
// until the listener call returns; a body passed to onLargeMessage is valid
// only during the call.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/CFL_Message.h"

namespace cfl {

constexpr int32_t CFL_MAX_PENDING_BYTES = 131071;
constexpr int32_t CFL_LARGE_BODY_INIT = 2097152;
constexpr int64_t kDefaultMaxLargeBody = 8 * 1024 * 1024;

enum CFLStreamError : int32_t {
  CFL_STREAM_INCOMPLETE_AFTER_CUT = 1,  // as 3, after a message was cut in the same call
  CFL_STREAM_OVERFLOW = 2,              // pending bytes reached the limit and were dropped
  CFL_STREAM_INCOMPLETE = 3,            // no further message can be cut yet; bytes kept
  CFL_STREAM_SKIPPED = 4,               // a whole message that could not be decoded was skipped
  CFL_STREAM_BODY_TOO_LARGE = 5,        // Content-Length above the largest body, or unreadable; the stream is refused
};

// What the head of a whole message that could not be decoded says: whether
// it answers a request, its status and the sequence of its CFL line. A
// reply skipped this way must still reach the request that waits for it:
// every client session answers that request at once with "reply unreadable"
// (51), where the caller would otherwise hear nothing before the waiting
// time-out. Such a reply is an accepted one: every reply decoder takes a
// refusal whole whatever its body holds (CFL_Refusal.h).
struct CFLSkippedHead {
  bool response = false;   // a status line, not a request line
  int32_t statusCode = 0;  // the status line's code (responses)
  bool hasSequence = false;
  uint32_t sequence = 0;   // the CFL line's sequence
  int32_t operation = 0;   // the CFL line's operation (0: none, or a name in no row)
};

// Reads what the head of a PDU says (its lines up to the empty line, or all
// of `bytes` when there is none): request or response, the status, and the
// sequence and operation of its first CFL line. Reads nothing past `bytes`.
CFLSkippedHead readPduHead(std::string_view bytes);

// The listener of a reassembler (the server session). The results are ignored.
class ICmdListener {
 public:
  virtual ~ICmdListener() = default;
  virtual int onMessage(int32_t connectionId, int32_t subId, CFLMessage* message) = 0;
  // `body` holds exactly the message's Content-Length bytes, then a NUL.
  virtual int onLargeMessage(int32_t connectionId, int32_t subId, CFLMessage* message, const char* body) = 0;
  virtual int onStreamError(int32_t connectionId, int32_t subId, int32_t code) { return 0; }
  // A whole message that was skipped (code 4), told by its head; called
  // before onStreamError reports the skip. A listener that sends requests
  // answers here the one a skipped reply names (see CFLSkippedHead).
  virtual int onSkippedMessage(int32_t connectionId, int32_t subId, const CFLSkippedHead& head) { return 0; }
};
// The name the client core's sessions know the listener by.
using CFLStreamListener = ICmdListener;

class CFLStreamBuffer {
 public:
  // maxLargeBody: the largest Content-Length accepted (below 1: 8 MiB).
  CFLStreamBuffer(int32_t connectionId, int32_t subId, ICmdListener* listener, int64_t maxLargeBody = 0);
  ~CFLStreamBuffer();
  CFLStreamBuffer(const CFLStreamBuffer&) = delete;
  CFLStreamBuffer& operator=(const CFLStreamBuffer&) = delete;

  // The only entry for received bytes. Always 0.
  int inputData(const char* bytes, int32_t count);
  // Forgets the stream: pending bytes, a large message being collected and a
  // refusal. For a new connection of the same owner.
  void reset();

  // Observers for tests and diagnostics.
  int32_t pendingLength() const { return pendingLength_; }
  int32_t pendingCapacity() const { return capacity_; }
  int32_t largeBodyCapacity() const { return largeBody_ ? largestBody_ + 1 : 0; }
  bool collecting() const { return state_ == State::Collecting; }
  bool refused() const { return state_ == State::Refused; }

 private:
  // Refused: a body above the limit was announced; every byte is dropped.
  enum class State { Cutting, Collecting, Discarding, Refused };

  // How a front that createMessageFromPacket refused is treated.
  struct FailedCut {
    enum Kind { Wait, Skip, TooLarge, Impossible } kind;
    int64_t total;  // bytes of the PDU (head and Content-Length) for Skip
    int64_t head = 0;  // bytes of the head (up to the blank line) for Skip
  };

  int parsePackets(const char* bytes, int32_t count);
  int reserve(int32_t count);
  // Steps of the states; each returns the bytes of `bytes` it used.
  int32_t stepCollect(const char* bytes, int32_t count);
  int32_t stepDiscard(const char* bytes, int32_t count);
  void finishLarge();
  FailedCut classifyFailedCut(const char* bytes, int32_t count) const;
  bool ensureLargeBody(int32_t contentLength);
  void reportError(int32_t code);
  // Drops the pending bytes and every later one, and reports code 5.
  void refuse();

  const int32_t connectionId_;
  const int32_t subId_;
  ICmdListener* const listener_;  // not owned: the session outlives us
  const int64_t maxLargeBody_;

  // Both buffers are resized with malloc/calloc and copied by hand.
  struct FreeBytes {
    void operator()(char* p) const { std::free(p); }
  };
  using Bytes = std::unique_ptr<char, FreeBytes>;

  State state_ = State::Cutting;
  Bytes pending_;  // pendingLength_ bytes then a NUL
  int32_t capacity_ = 0;
  int32_t deferredShrinks_ = 0;
  uint32_t lastResizeMs_ = 0;
  int32_t pendingLength_ = 0;

  Bytes largeBody_;  // largestBody_ + 1 bytes, or none
  int32_t largestBody_ = CFL_LARGE_BODY_INIT;
  int32_t collected_ = 0;
  uint32_t lastLargeMs_ = 0;
  int32_t smallSince_ = 0;
  dsl::DRef<CFLMessage> pendingLarge_;  // held while its body is collected
  int64_t discardLeft_ = 0;
};

}  // namespace cfl
