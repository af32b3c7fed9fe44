/*
 * Keeps a received byte stream in one fixed array: append writes at writePos_, the parser reads
 * from readPos_, and consume moves readPos_ forward until the two meet.
 */
#include "platform/client/transit/ByteWindow.h"

#include <cstring>

ByteWindow::ByteWindow(int32_t size) : size_(size), data_(new uint8_t[static_cast<size_t>(size) + 1]()) {}

int32_t ByteWindow::append(const void* data, int32_t length) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (length < 0) return -1;
  // The limit is one byte below size_: with size_ 8 at most 7 bytes fit, so 5 unread and 3 new
  // ones drop everything.
  if (writePos_ + length > size_ - 1) {
    const int32_t unread = writePos_ - readPos_;
    if (unread + length > size_ - 1) {
      readPos_ = writePos_ = 0;
      data_[0] = 0;
      return -1;
    }
    // The old and new places can overlap, hence memmove.
    std::memmove(data_.get(), data_.get() + readPos_, static_cast<size_t>(unread));
    writePos_ = unread;
    readPos_ = 0;
  }
  if (length > 0) std::memcpy(data_.get() + writePos_, data, static_cast<size_t>(length));
  writePos_ += length;
  data_[writePos_] = 0;
  return 0;
}

int32_t ByteWindow::consume(int32_t count) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (count < 0 || readPos_ + count >= size_ || readPos_ + count > writePos_) return -1;
  readPos_ += count;
  if (readPos_ == writePos_) readPos_ = writePos_ = 0;  // empty: start again at the front
  return 0;
}

void ByteWindow::clear() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  readPos_ = writePos_ = 0;
  data_[0] = 0;
}
