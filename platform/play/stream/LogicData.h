#pragma once
// CLogicData: the input window every format parser reads. The window is the
// bytes carried over from earlier inputs followed by the caller's current input;
// parsers read it by position, ask for contiguous spans of it, and finally say
// from which position on the bytes are kept for the next input. The caller's
// input is never copied except for the bytes a span needs across the boundary
// between carried bytes and input, and the tail kept for the next input.
//
// Kept bytes stay where they are in the carried buffer (only the front is
// dropped), so a frame that arrives in many small pieces costs one copy of each
// piece, not one copy of everything buffered per piece. Spans and records handed
// out during one parse call stay valid until the next set input or reset: a
// buffer that has to grow meanwhile is retired, not freed, until then.
//
// Owned by its analyzer; one thread at a time.
#include <cstdint>
#include <memory>
#include <vector>

namespace Daver::StreamParser {

// Result codes of the window operations.
constexpr int32_t kWindowOk = 0;
constexpr int32_t kWindowBadArgument = 6;
constexpr int32_t kWindowMoveFailed = 12;
constexpr int32_t kWindowNoMemory = 13;

// First capacity of a window buffer; doubling goes up to kGrowDoublingLimit,
// then the capacity grows in kGrowStep steps.
constexpr int32_t kGrowFirstCapacity = 16384;
constexpr int32_t kGrowDoublingLimit = 256000;
constexpr int32_t kGrowStep = 65536;

// A growing byte buffer whose content may start past the front of its array
// (dropping bytes from the front is free; compact() moves them back).
class GrowBuffer {
 public:
  using Retired = std::vector<std::unique_ptr<uint8_t[]>>;

  // Frees the old array, allocates `capacity` zeroed bytes, length 0.
  int32_t initialise(int32_t capacity);
  // One growth step; the content is kept. The old array goes to `retired` when
  // given, else it is freed.
  int32_t grow(Retired* retired = nullptr);
  // Length 0; memory kept.
  void clear();
  // Copies `count` bytes behind the content, growing as needed. `grew` is set
  // when the array had to be replaced.
  int32_t append(const uint8_t* bytes, int32_t count, Retired* retired = nullptr, bool* grew = nullptr);
  // Forgets the first `count` bytes of the content without moving the rest.
  void dropFront(int32_t count);
  // Moves the content to the front of the array.
  void compact();

  uint8_t* data() { return array_.get() + start_; }
  const uint8_t* data() const { return array_.get() + start_; }
  int32_t length() const { return length_; }
  int32_t capacity() const { return capacity_; }
  // Bytes between the array's front and the content.
  int32_t front() const { return start_; }

  // The capacity after one growth step from `capacity`.
  static int64_t nextCapacity(int64_t capacity);

 private:
  int32_t growTo(int64_t needed, Retired* retired);

  std::unique_ptr<uint8_t[]> array_;
  int32_t capacity_ = 0;
  int32_t start_ = 0;
  int32_t length_ = 0;
};

class CLogicData {
 public:
  CLogicData() = default;
  CLogicData(const CLogicData&) = delete;
  CLogicData& operator=(const CLogicData&) = delete;
  virtual ~CLogicData() = default;

  // Gives the carried buffer its first 16,384 bytes.
  int32_t prepare();
  // Carries the kept bytes over and makes (data, length) the current input.
  // Null data: 13, and the window is left as it was.
  int32_t setInput(const uint8_t* data, int32_t length);

  int32_t length() const;
  int32_t capacity() const;
  // The byte at a window position, or 0 outside the window.
  uint8_t byteAt(int32_t position) const {
    if (position < 0) {
      return 0;
    }
    const int32_t carried = carried_.length();
    if (position < carried) {
      return carried_.data()[position];
    }
    const int32_t inInput = position - carried;
    return inInput < inputLength_ && input_ != nullptr ? input_[inInput] : 0;
  }
  // The first window position at or after `from` holding `byte`, or length()
  // when there is none (a vector search over each contiguous run).
  int32_t find(uint8_t byte, int32_t from) const;
  // Copies `count` window bytes from `position` to `out` (no bytes move inside
  // the window); false when they are not all in the window.
  bool copyTo(int32_t position, int32_t count, uint8_t* out) const;
  // `count` contiguous window bytes from `position`, or null when they are not
  // all in the window (or there is no input).
  const uint8_t* span(int32_t position, int32_t count);
  // Keeps the window bytes from `position` to the end for the next input. Once
  // called, the window holds just the kept bytes until the next set input.
  int32_t keepFrom(int32_t position);
  // The kept bytes (length 0 when nothing was kept since the last set input).
  void remain(const uint8_t** data, int32_t* length) const;

  // Position bookkeeping of the last frame handed on (whole-stream positions out).
  void setFramePosition(int64_t bodyOffset, int64_t frameStart);
  void framePositions(int64_t* bodyOffset, int64_t* frameStart) const;

  // Empties the window: buffered bytes, input, positions and totals.
  void reset();

  // Set once a span had to grow the carried buffer; never cleared.
  int32_t spanOverflow() const { return spanOverflow_; }
  int32_t keepPosition() const { return keepPosition_; }
  int64_t consumedTotal() const { return consumedTotal_; }
  // Counts resets, so that a whole-stream position names the same byte only
  // while this stays the same.
  uint64_t resetCount() const { return resetCount_; }

 private:
  int32_t spanOverflow_ = 0;
  const uint8_t* input_ = nullptr;  // caller's bytes, valid for the current call only
  int32_t inputLength_ = 0;
  GrowBuffer carried_;  // carried bytes; after a keep, the kept bytes
  bool kept_ = false;   // keepFrom ran since the last set input
  int32_t keepPosition_ = 0;
  int64_t frameStart_ = 0;
  int64_t bodyOffset_ = 0;
  int64_t consumedTotal_ = 0;
  uint64_t resetCount_ = 0;
  // Arrays replaced during the current call; records may still point into them.
  GrowBuffer::Retired retired_;
};

}  // namespace Daver::StreamParser
