#pragma once
// One fixed receive window of a byte stream, parsed in place: the RTSP
// connection's buffer (512,000 bytes) and the RTP-over-TCP stream buffer
// (262,144 bytes) are both this class.
//
// Appending copies the bytes behind what is buffered; the window is compacted
// (unread bytes moved to the front) only when an append would pass its end,
// and when even the unread bytes and the new ones do not fit, everything is
// dropped and the append fails. A zero byte is kept behind the written bytes.
// Views from readPtr() stay valid until the next append. Append and consume
// take the window's own lock; parsing is done by the one thread that feeds it.
#include <cstdint>
#include <memory>
#include <mutex>

class ByteWindow {
 public:
  explicit ByteWindow(int32_t size);
  ByteWindow(const ByteWindow&) = delete;
  ByteWindow& operator=(const ByteWindow&) = delete;

  // 0, or -1 when the bytes do not fit even after compaction (all dropped).
  int32_t append(const void* data, int32_t length);
  // 0, or -1 for a negative count or one past the window (nothing changes).
  int32_t consume(int32_t count);
  const uint8_t* readPtr() const { return data_.get() + readPos_; }
  int32_t available() const { return writePos_ - readPos_; }
  int32_t size() const { return size_; }
  // Drops everything buffered.
  void clear();
  int32_t readPos() const { return readPos_; }
  int32_t writePos() const { return writePos_; }

 private:
  const int32_t size_;
  std::unique_ptr<uint8_t[]> data_;  // size_ + 1 bytes, the last one a NUL guard
  int32_t readPos_ = 0;
  int32_t writePos_ = 0;
  std::recursive_mutex mutex_;
};
