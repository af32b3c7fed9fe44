/*
 * Presents bytes carried over from earlier inputs and the caller's current input as one run of
 * positions, copying only where the two must become contiguous or a tail must outlive the call. A
 * round starts with setInput, goes on with reads by position and spans, and ends with keepFrom,
 * which moves the unread tail into the carried buffer and lets go of the input. The next setInput
 * then adds the kept position to the running total that turns window positions into stream
 * positions. Arrays replaced by growth wait in a retired list until that call, because pointers
 * handed out may still lead into them.
 */
#include "platform/play/stream/LogicData.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Daver::StreamParser {

// ---- GrowBuffer

int64_t GrowBuffer::nextCapacity(int64_t capacity) {
  if (capacity <= 0) {
    return kGrowFirstCapacity;
  }
  // From 16384 the steps double up to 131072 and then 262144; that is above the limit, so the next
  // is 327680.
  return capacity <= kGrowDoublingLimit ? capacity * 2 : capacity + kGrowStep;
}

int32_t GrowBuffer::initialise(int32_t capacity) {
  array_.reset();
  capacity_ = 0;
  start_ = 0;
  length_ = 0;
  if (capacity <= 0) {
    return kWindowOk;
  }
  array_.reset(new (std::nothrow) uint8_t[capacity]());
  if (!array_) {
    return kWindowNoMemory;
  }
  capacity_ = capacity;
  return kWindowOk;
}

// Takes at least one step, then as many as `needed` asks for. Until the new array exists nothing
// is changed, so a failure leaves the content usable. The content lands at the front of the new
// array, which also wins back the room of dropped bytes.
int32_t GrowBuffer::growTo(int64_t needed, Retired* retired) {
  int64_t target = capacity_;
  do {
    target = nextCapacity(target);
  } while (target < needed);
  if (target > std::numeric_limits<int32_t>::max()) {
    return kWindowNoMemory;
  }
  std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[target]);
  if (!fresh) {
    return kWindowNoMemory;
  }
  if (length_ > 0) {
    std::memcpy(fresh.get(), array_.get() + start_, static_cast<size_t>(length_));
  }
  if (retired != nullptr && array_) {
    retired->push_back(std::move(array_));
  }
  array_ = std::move(fresh);
  capacity_ = static_cast<int32_t>(target);
  start_ = 0;
  return kWindowOk;
}

int32_t GrowBuffer::grow(Retired* retired) {
  return growTo(nextCapacity(capacity_), retired);
}

void GrowBuffer::clear() {
  start_ = 0;
  length_ = 0;
}

int32_t GrowBuffer::append(const uint8_t* bytes, int32_t count, Retired* retired, bool* grew) {
  if (bytes == nullptr) {
    return kWindowBadArgument;
  }
  if (count <= 0) {
    return kWindowOk;
  }
  // The dropped front still counts as used here. Sliding the content forward instead would
  // overwrite bytes that earlier spans point to, so the array is replaced.
  const int64_t end = static_cast<int64_t>(start_) + length_ + count;
  if (end > capacity_) {
    const int32_t rc = growTo(static_cast<int64_t>(length_) + count, retired);
    if (rc != kWindowOk) {
      return rc;
    }
    if (grew != nullptr) {
      *grew = true;
    }
  }
  std::memcpy(array_.get() + start_ + length_, bytes, static_cast<size_t>(count));
  length_ += count;
  return kWindowOk;
}

void GrowBuffer::dropFront(int32_t count) {
  if (count <= 0) {
    return;
  }
  if (count > length_) {
    count = length_;
  }
  start_ += count;
  length_ -= count;
}

void GrowBuffer::compact() {
  if (start_ == 0) {
    return;
  }
  if (length_ > 0) {
    std::memmove(array_.get(), array_.get() + start_, static_cast<size_t>(length_));
  }
  start_ = 0;
}

// ---- CLogicData

int32_t CLogicData::prepare() {
  return carried_.initialise(kGrowFirstCapacity);
}

int32_t CLogicData::setInput(const uint8_t* data, int32_t length) {
  if (data == nullptr || length < 0) {
    return kWindowNoMemory;
  }
  // Records of the previous call are no longer valid from here on.
  retired_.clear();
  if (kept_) {
    // Positions of the new window start at the kept byte, so the total has to grow by the same
    // amount.
    consumedTotal_ += keepPosition_;
    // Moving the kept bytes costs at most as much as the bytes dropped in front
    // of them since the last move.
    if (carried_.length() == 0 || carried_.front() >= carried_.length()) {
      carried_.compact();
    }
  } else {
    carried_.clear();
  }
  kept_ = false;
  keepPosition_ = 0;
  input_ = data;
  inputLength_ = length;
  return kWindowOk;
}

int32_t CLogicData::length() const {
  return carried_.length() + (input_ != nullptr ? inputLength_ : 0);
}

int32_t CLogicData::capacity() const {
  return carried_.capacity() + (input_ != nullptr ? inputLength_ : 0);
}

// Searches the two runs in turn and returns one window position: with 10 carried bytes, a hit at
// input index 3 gives 13.
int32_t CLogicData::find(uint8_t byte, int32_t from) const {
  from = std::max(from, 0);
  const int32_t carried = carried_.length();
  if (from < carried) {
    const void* hit = std::memchr(carried_.data() + from, byte, static_cast<size_t>(carried - from));
    if (hit != nullptr) return static_cast<int32_t>(static_cast<const uint8_t*>(hit) - carried_.data());
    from = carried;
  }
  const int32_t inInput = from - carried;
  if (input_ == nullptr || inInput >= inputLength_) return length();
  const void* hit = std::memchr(input_ + inInput, byte, static_cast<size_t>(inputLength_ - inInput));
  return hit != nullptr ? carried + static_cast<int32_t>(static_cast<const uint8_t*>(hit) - input_) : length();
}

bool CLogicData::copyTo(int32_t position, int32_t count, uint8_t* out) const {
  if (position < 0 || count < 0 || static_cast<int64_t>(position) + count > length()) {
    return false;
  }
  const int32_t carried = carried_.length();
  int32_t done = 0;
  // With 10 carried bytes, position 8 and count 5, two bytes come from the carried buffer and
  // three from the start of the input.
  if (position < carried) {
    done = std::min(count, carried - position);
    std::memcpy(out, carried_.data() + position, static_cast<size_t>(done));
  }
  if (done < count) {
    std::memcpy(out + done, input_ + (position + done - carried), static_cast<size_t>(count - done));
  }
  return true;
}

const uint8_t* CLogicData::span(int32_t position, int32_t count) {
  if (input_ == nullptr || position < 0 || count < 0) {
    return nullptr;
  }
  const int32_t total = length();
  // A position at the very end is refused even for a count of 0.
  if (position >= total || count > total || static_cast<int64_t>(position) + count > total) {
    return nullptr;
  }
  const int32_t carried = carried_.length();
  if (position >= carried) {
    return input_ + (position - carried);
  }
  if (position + count <= carried) {
    return carried_.data() + position;
  }
  // The span crosses into the input: move the missing input bytes behind the
  // carried ones; the input shrinks from its front by as much.
  const int32_t missing = position + count - carried;
  bool grew = false;
  // With 10 carried bytes, a span of 20 from position 4 moves 14 input bytes. Carried becomes 24
  // and the input starts 14 bytes later, so each window position still names the same byte. If the
  // append fails, the window is unchanged.
  if (carried_.append(input_, missing, &retired_, &grew) != kWindowOk) {
    return nullptr;
  }
  if (grew) {
    spanOverflow_ = 1;
  }
  input_ += missing;
  inputLength_ -= missing;
  return carried_.data() + position;
}

int32_t CLogicData::keepFrom(int32_t position) {
  if (input_ == nullptr) {
    return kWindowNoMemory;
  }
  if (position < 0 || position >= length()) {
    return kWindowBadArgument;
  }
  const int32_t carried = carried_.length();
  int32_t rc = kWindowOk;
  if (position < carried) {
    carried_.dropFront(position);
    rc = carried_.append(input_, inputLength_, &retired_);
  } else {
    // Nothing carried is kept; the kept input bytes go behind the old ones so
    // that records pointing there stay intact.
    carried_.dropFront(carried);
    const int32_t inInput = position - carried;
    rc = carried_.append(input_ + inInput, inputLength_ - inInput, &retired_);
  }
  input_ = nullptr;
  inputLength_ = 0;
  if (rc != kWindowOk) {
    // Part of the window without its tail would be of no use, so a failed append forgets it all
    // and the next setInput starts with an empty buffer.
    carried_.dropFront(carried_.length());
    kept_ = false;
    return rc;
  }
  kept_ = true;
  keepPosition_ = position;
  return kWindowOk;
}

void CLogicData::remain(const uint8_t** data, int32_t* length) const {
  if (data != nullptr) {
    *data = kept_ ? carried_.data() : nullptr;
  }
  if (length != nullptr) {
    *length = kept_ ? carried_.length() : 0;
  }
}

// Both values are window positions. framePositions adds the running total, which the next setInput
// moves on, so they have to be read before that call.
void CLogicData::setFramePosition(int64_t bodyOffset, int64_t frameStart) {
  bodyOffset_ = bodyOffset;
  frameStart_ = frameStart;
}

void CLogicData::framePositions(int64_t* bodyOffset, int64_t* frameStart) const {
  if (bodyOffset != nullptr) {
    *bodyOffset = bodyOffset_ + consumedTotal_;
  }
  if (frameStart != nullptr) {
    *frameStart = frameStart_ + consumedTotal_;
  }
}

void CLogicData::reset() {
  retired_.clear();
  carried_.clear();
  input_ = nullptr;
  inputLength_ = 0;
  kept_ = false;
  keepPosition_ = 0;
  frameStart_ = 0;
  bodyOffset_ = 0;
  consumedTotal_ = 0;
  // Lets a parser that remembers window positions between calls notice that they no longer apply,
  // as CRawMPEG4StreamEx::Parse does.
  ++resetCount_;
}

}  // namespace Daver::StreamParser
