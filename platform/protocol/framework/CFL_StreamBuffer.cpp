/*
 * Cuts a connection's byte stream into messages and hands them to the listener. inputData feeds
 * the bytes in slices; while cutting, parsePackets appends them to the pending buffer and takes
 * messages off its front. A large message switches the state to Collecting, and a skipped one that
 * has not fully arrived to Discarding; both take their bytes straight from the input until their
 * count is met, then cutting goes on. Bytes stay pending between calls only while cutting, which
 * keeps the stream in order. A refused stream ignores input until reset().
 */
#include "platform/protocol/framework/CFL_StreamBuffer.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <string_view>

#include "platform/dsl/DClock.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {

constexpr int32_t kPendingStep = 16384;
constexpr int32_t kPendingLargest = 147456;
constexpr uint32_t kIdleMs = 60000;
constexpr int32_t kDeferredShrinkLimit = 10;
constexpr int32_t kSmallMessagesBeforeFree = 11;
constexpr int32_t kSliceBytes = 65536;  // longer pieces are taken in slices

// Rounds up to a step strictly above the need, which leaves room for the closing NUL: 16383 gives
// 16384, but 16384 gives 32768. The result is capped at nine steps, 147456.
int32_t sizeFor(int32_t need) {
  int64_t size = (static_cast<int64_t>(need) / kPendingStep + 1) * kPendingStep;
  return static_cast<int32_t>(size < kPendingLargest ? size : kPendingLargest);
}

int64_t largestBodyOrDefault(int64_t given) { return given > 0 ? given : kDefaultMaxLargeBody; }

// The sequence and the operation of a CFL line
// ("CFL_Asynch:operation=..&sequence=<n>&.."), read within its length: true
// when it is one. An operation name in no row of the table reads as 0, as a
// decoded message's does.
bool readCflLine(const char* line, size_t len, CFLSkippedHead* head) {
  const std::string_view text(line, len);
  const size_t colon = text.find(':');
  if (text.find("CFL_Asynch") == std::string_view::npos || colon == std::string_view::npos) return false;
  size_t pos = colon + 1;
  while (pos < text.size()) {
    size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) amp = text.size();
    const std::string_view item = text.substr(pos, amp - pos);
    pos = amp + 1;
    const size_t eq = item.find('=');
    // An item without an equals sign is passed over and the rest of the line is still read.
    if (eq == std::string_view::npos) continue;
    char name[kHeaderPartLen];
    char value[kHeaderPartLen];
    boundedCopy(name, sizeof name, item.data(), eq);
    boundedCopy(value, sizeof value, item.data() + eq + 1, item.size() - eq - 1);
    if (std::strcmp(trim(name), "sequence") == 0) {
      head->sequence = static_cast<uint32_t>(std::strtoul(trim(value), nullptr, 10));
      head->hasSequence = true;
    } else if (std::strcmp(trim(name), "operation") == 0) {
      const CFLOperationEntry* e = findOperationByName(trim(value));
      head->operation = e ? e->opcode : 0;
    }
  }
  return true;
}

}  // namespace

CFLSkippedHead readPduHead(std::string_view bytes) {
  CFLSkippedHead read;
  const size_t end = bytes.find("\r\n\r\n");
  const char* head = bytes.data();
  // The skip path passes a head already cut before its blank line, so a missing blank line means
  // the whole view is the head.
  const size_t headLen = end == std::string_view::npos ? bytes.size() : end;
  size_t pos = 0;
  bool first = true;
  bool cflLine = false;
  while (pos < headLen) {
    const char* line = head + pos;
    const void* cr = std::memchr(line, '\r', headLen - pos);
    size_t len = cr ? static_cast<size_t>(static_cast<const char*>(cr) - line) : headLen - pos;
    // Steps over the line and its CR LF. After the last line this lands beyond headLen, which ends
    // the loop.
    pos += len + 2;
    if (first) {
      first = false;
      read.response = len >= 4 && std::strncmp(line, "HTTP", 4) == 0;
      const void* blank = std::memchr(line, ' ', len);
      if (read.response && blank != nullptr) {
        char code[kHeaderPartLen];
        const char* from = static_cast<const char*>(blank) + 1;
        // For "HTTP/1.1 404 Not Found" the copy starts at "404", and strtol stops at the next
        // blank.
        boundedCopy(code, sizeof code, from, len - static_cast<size_t>(from - line));
        read.statusCode = static_cast<int32_t>(std::strtol(code, nullptr, 10));
      }
      continue;
    }
    // The first CFL line wins; later ones are not read.
    if (!cflLine) cflLine = readCflLine(line, len, &read);
  }
  return read;
}

CFLStreamBuffer::CFLStreamBuffer(int32_t connectionId, int32_t subId, ICmdListener* listener, int64_t maxLargeBody)
    : connectionId_(connectionId),
      subId_(subId),
      listener_(listener),
      maxLargeBody_(largestBodyOrDefault(maxLargeBody)) {}

CFLStreamBuffer::~CFLStreamBuffer() = default;

void CFLStreamBuffer::reportError(int32_t code) {
  if (listener_ != nullptr) listener_->onStreamError(connectionId_, subId_, code);
}

// Also used for a head whose length cannot be read, so the listener gets the same code for both
// cases. The caller moves its position to the end of the pending bytes first, so none of them
// survive.
void CFLStreamBuffer::refuse() {
  state_ = State::Refused;
  pendingLarge_.reset();
  collected_ = 0;
  discardLeft_ = 0;
  reportError(CFL_STREAM_BODY_TOO_LARGE);
}

// The way out of the Refused state. Both buffers stay allocated for the next stream; only their
// contents are forgotten.
void CFLStreamBuffer::reset() {
  state_ = State::Cutting;
  pendingLarge_.reset();
  collected_ = 0;
  discardLeft_ = 0;
  pendingLength_ = 0;
  if (pending_ != nullptr) pending_.get()[0] = '\0';
}

int CFLStreamBuffer::inputData(const char* bytes, int32_t count) {
  if (bytes == nullptr) return 0;
  // The stream was refused: nothing of it is a message any more.
  if (state_ == State::Refused) return 0;
  while (count > 0 && state_ != State::Refused) {
    int32_t slice = count < kSliceBytes ? count : kSliceBytes;
    const char* p = bytes;
    int32_t left = slice;
    // A body under way is served before anything is cut. One slice may end a body and begin the
    // next message; what is left then goes to parsePackets.
    while (left > 0 && (state_ == State::Collecting || state_ == State::Discarding)) {
      int32_t used = state_ == State::Collecting ? stepCollect(p, left) : stepDiscard(p, left);
      p += used;
      left -= used;
    }
    if (left > 0 && state_ == State::Cutting) parsePackets(p, left);
    bytes += slice;
    count -= slice;
  }
  return 0;
}

// Takes no more than the body still lacks and returns that count, so the caller goes on with the
// following message. In this state at least one byte is missing, so each call with input makes
// progress.
int32_t CFLStreamBuffer::stepCollect(const char* bytes, int32_t count) {
  int32_t want = pendingLarge_->pdu().ContentLength - collected_;
  int32_t n = count < want ? count : want;
  std::memcpy(largeBody_.get() + collected_, bytes, static_cast<size_t>(n));
  collected_ += n;
  if (collected_ >= pendingLarge_->pdu().ContentLength) finishLarge();
  return n;
}

int32_t CFLStreamBuffer::stepDiscard(const char* bytes, int32_t count) {
  int32_t n = discardLeft_ < count ? static_cast<int32_t>(discardLeft_) : count;
  discardLeft_ -= n;
  if (discardLeft_ == 0) state_ = State::Cutting;
  return n;
}

// The state is put back to Cutting before the listener is called, and the local reference keeps
// the message alive during the call. The body stays owned by this buffer and the next large
// message overwrites it, so a listener that needs it longer must copy it.
void CFLStreamBuffer::finishLarge() {
  dsl::DRef<CFLMessage> message = std::move(pendingLarge_);
  largeBody_.get()[message->pdu().ContentLength] = '\0';
  collected_ = 0;
  state_ = State::Cutting;
  if (listener_ != nullptr) listener_->onLargeMessage(connectionId_, subId_, message.get(), largeBody_.get());
}

// The size only grows: after a body of 1,000,000 bytes, one of 10,000 uses the same block. The old
// block is freed before the new one is allocated, as its contents are no longer needed. False
// means the allocation failed.
bool CFLStreamBuffer::ensureLargeBody(int32_t contentLength) {
  if (contentLength > largestBody_) {
    largestBody_ = contentLength;
    largeBody_.reset();
  }
  if (largeBody_ == nullptr) {
    largeBody_.reset(static_cast<char*>(std::malloc(static_cast<size_t>(largestBody_) + 1)));
  }
  return largeBody_ != nullptr;
}

// Decides what a null message meant: more bytes are needed, this message can be stepped over, or
// the stream has to end because the next message cannot be found or the body is over the limit.
CFLStreamBuffer::FailedCut CFLStreamBuffer::classifyFailedCut(const char* bytes, int32_t count) const {
  const void* end = memmem(bytes, static_cast<size_t>(count), "\r\n\r\n", 4);
  if (end == nullptr) return {FailedCut::Wait, 0};
  const int64_t headLen = static_cast<const char*>(end) - bytes + 4;
  if (headLen == 4) return {FailedCut::Skip, 4, 0};  // an empty head: blank lines between messages
  // The head's Content-Length as the PDU reader reads it for every message
  // (a status-line PDU reads any start line): one reader, one number. A head
  // whose length cannot be read leaves no way to find the next message.
  auto head = std::make_unique<HTTPResponse>();
  const int32_t read = head->fromStream(bytes, count);
  if (read < 0) return {FailedCut::Impossible, 0};  // kPduImpossibleLength, or a NUL inside the head
  const int64_t contentLength = head->ContentLength;  // 0 to INT32_MAX
  if (contentLength > maxLargeBody_) return {FailedCut::TooLarge, 0};
  uint64_t total = 0;
  if (!addPeerLengths(static_cast<uint64_t>(headLen), static_cast<uint64_t>(contentLength), INT64_MAX, &total))
    return {FailedCut::Impossible, 0};
  // A short body is waited for, a long one is not. With a head of 200 bytes and 250 bytes held, a
  // length of 100 waits for byte 300; a length of 20000 is skipped at once with a total of 20200.
  if (contentLength < CFL_MAX_BODY_LEN && total > static_cast<uint64_t>(count)) return {FailedCut::Wait, 0};
  return {FailedCut::Skip, static_cast<int64_t>(total), headLen - 4};
}

int CFLStreamBuffer::parsePackets(const char* bytes, int32_t count) {
  // Only the bytes held so far are dropped; the new ones are still taken in and cut from their own
  // start. The sum is made in 64 bits so that it cannot overflow.
  if (static_cast<int64_t>(pendingLength_) + count > CFL_MAX_PENDING_BYTES) {
    reportError(CFL_STREAM_OVERFLOW);
    pendingLength_ = 0;
  }
  reserve(count);
  std::memcpy(pending_.get() + pendingLength_, bytes, static_cast<size_t>(count));
  pendingLength_ += count;
  // createMessageFromPacket requires a NUL behind the bytes it is given.
  pending_.get()[pendingLength_] = '\0';

  int32_t pos = 0;
  int32_t consumed = 0;  // the classifier's count: tells code 1 from code 3
  while (pos < pendingLength_ && state_ != State::Refused) {
    // Reached when a large message began earlier in these same pending bytes: its body, or the
    // rest of a skipped one, is used up here before the next head is looked for.
    if (state_ != State::Cutting) {
      pos += state_ == State::Collecting ? stepCollect(pending_.get() + pos, pendingLength_ - pos)
                                         : stepDiscard(pending_.get() + pos, pendingLength_ - pos);
      continue;
    }
    const char* front = pending_.get() + pos;
    int32_t left = pendingLength_ - pos;
    dsl::DRef<CFLMessage> message = createMessageFromPacket(front, left, &consumed);
    if (message == nullptr) {
      FailedCut cut = classifyFailedCut(front, left);
      if (cut.kind == FailedCut::Wait) {
        // An incomplete head leaves consumed untouched, so after an earlier cut it is still
        // positive and the second code is sent. A complete head with a short body missing sets it
        // to -2, which gives the first code even after a cut.
        reportError(consumed < 1 ? CFL_STREAM_INCOMPLETE : CFL_STREAM_INCOMPLETE_AFTER_CUT);
        break;
      }
      if (cut.kind == FailedCut::TooLarge || cut.kind == FailedCut::Impossible) {
        if (cut.kind == FailedCut::TooLarge) {
          DSL_LOG_WARN("connection %d: message body larger than %lld bytes; the stream is refused", connectionId_,
                       static_cast<long long>(maxLargeBody_));
        } else {
          DSL_LOG_WARN("connection %d: a message head whose length cannot be read; the stream is refused",
                       connectionId_);
        }
        pos = pendingLength_;
        refuse();
        break;
      }
      DSL_LOG_WARN("connection %d: skipped a message of %lld bytes that could not be read", connectionId_,
                   static_cast<long long>(cut.total));
      if (listener_ != nullptr) {
        const std::string_view head(front, static_cast<size_t>(cut.head));
        listener_->onSkippedMessage(connectionId_, subId_, readPduHead(head));
      }
      reportError(CFL_STREAM_SKIPPED);
      if (cut.total <= left) {
        pos += static_cast<int32_t>(cut.total);
      } else {
        // The part not yet received is dropped as it comes in. With a total of 20200 and 1200
        // bytes here, 19000 remain.
        discardLeft_ = cut.total - left;
        state_ = State::Discarding;
        pos = pendingLength_;
      }
      continue;
    }

    pos += consumed;
    int32_t contentLength = message->pdu().ContentLength;
    if (contentLength < CFL_MAX_BODY_LEN) {
      if (smallSince_ < kSmallMessagesBeforeFree) ++smallSince_;
      uint32_t now = dsl::NowTickMs32();
      // The large block is given back after a minute without a large message or at the 11th small
      // one in a row. Nothing is being collected at this point, so it is not in use. The unsigned
      // difference stays right when the tick counter wraps.
      if (now - lastLargeMs_ > kIdleMs || smallSince_ >= kSmallMessagesBeforeFree) largeBody_.reset();
      if (listener_ != nullptr) listener_->onMessage(connectionId_, subId_, message.get());
      continue;
    }

    // A large message: collect its body behind the bytes its PDU holds.
    if (contentLength > maxLargeBody_ || !ensureLargeBody(contentLength)) {
      DSL_LOG_WARN("connection %d: message body of %d bytes refused; the stream is refused", connectionId_,
                   contentLength);
      pos = pendingLength_;
      refuse();
      break;
    }
    smallSince_ = 0;
    lastLargeMs_ = dsl::NowTickMs32();
    int32_t have = 0;
    const uint8_t* held = message->pdu().getBodyAndLength(&have);
    // The first part of the body was consumed with the head and sits in the PDU, so it is copied
    // ahead of the bytes still to come.
    std::memcpy(largeBody_.get(), held, static_cast<size_t>(have));
    collected_ = have;
    pendingLarge_ = std::move(message);
    state_ = State::Collecting;
    // If the PDU already holds the whole body, no further byte may arrive to trigger the finish,
    // so it is done here.
    if (collected_ >= contentLength) finishLarge();
  }

  int32_t rest = pendingLength_ - pos;
  // The unfinished message moves to the front, where the next call appends to it. The ranges can
  // overlap, hence memmove.
  if (rest > 0 && pos > 0) std::memmove(pending_.get(), pending_.get() + pos, static_cast<size_t>(rest));
  pendingLength_ = rest;
  pending_.get()[pendingLength_] = '\0';
  return 0;
}

// Makes room for count more bytes plus the NUL, and shrinks an oversized buffer only after a
// delay, so that changing loads do not reallocate on each call.
int CFLStreamBuffer::reserve(int32_t count) {
  int32_t need = pendingLength_ + count;
  uint32_t now = dsl::NowTickMs32();
  auto resize = [&](int32_t size) {
    Bytes fresh(static_cast<char*>(std::calloc(static_cast<size_t>(size), 1)));
    if (pending_ != nullptr) std::memcpy(fresh.get(), pending_.get(), static_cast<size_t>(pendingLength_));
    pending_ = std::move(fresh);
    capacity_ = size;
    deferredShrinks_ = 0;
    lastResizeMs_ = now;
  };
  if (pending_ == nullptr || need >= capacity_) {
    resize(sizeFor(need));
    return 0;
  }
  if (capacity_ > kPendingStep && need < capacity_ / 2) {
    // With a capacity of 65536 and needs of 20000, ten calls in a row are put off and the 11th
    // shrinks to 32768, or an earlier one if a minute has passed.
    int32_t before = deferredShrinks_++;
    if (now - lastResizeMs_ <= kIdleMs && before < kDeferredShrinkLimit) return 0;
    resize(sizeFor(need));
    return 0;
  }
  // Use of at least half the capacity starts both the count and the minute afresh.
  if (capacity_ > kPendingStep) {
    deferredShrinks_ = 0;
    lastResizeMs_ = now;
  }
  return 0;
}

}  // namespace cfl
