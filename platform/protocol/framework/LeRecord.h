#pragma once
// Little-endian binary records read and written field by field with explicit
// widths, never by casting a struct over the bytes: the peer's layout does not
// depend on our compiler's padding or byte order.
//
// CFLRecordReader walks a caller's buffer (which must outlive it) and fails
// sticky: once a read would run past the end, ok() is false and every later
// read gives 0 or an empty text. CFLRecordWriter appends to a caller's string.
// Both are local objects of one thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace cfl {

class CFLRecordReader {
 public:
  CFLRecordReader(const void* data, size_t length) : data_(static_cast<const uint8_t*>(data)), length_(length) {}

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return ok_ ? length_ - pos_ : 0; }

  uint8_t u8() { return static_cast<uint8_t>(take(1)); }
  uint16_t u16() { return static_cast<uint16_t>(take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint64_t u64() { return take(8); }
  // A text field of `width` bytes into `out` (capacity bytes), cut at its
  // first NUL and at capacity - 1.
  void text(char* out, size_t capacity, size_t width) {
    if (capacity > 0) out[0] = '\0';
    if (!need(width)) return;
    size_t n = strnlen(reinterpret_cast<const char*>(data_ + pos_), width);
    if (capacity > 0) {
      if (n > capacity - 1) n = capacity - 1;
      std::memcpy(out, data_ + pos_, n);
      out[n] = '\0';
    }
    pos_ += width;
  }
  void skip(size_t n) {
    if (need(n)) pos_ += n;
  }

 private:
  bool need(size_t n) {
    if (!ok_ || n > length_ - pos_) ok_ = false;
    return ok_;
  }
  uint64_t take(size_t width) {
    if (!need(width)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += width;
    return v;
  }

  const uint8_t* data_;  // the caller's buffer
  size_t length_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class CFLRecordWriter {
 public:
  explicit CFLRecordWriter(std::string& out) : out_(out) {}

  void u8(uint8_t v) { put(v, 1); }
  void u16(uint16_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
  void u64(uint64_t v) { put(v, 8); }
  // `width` bytes: the text cut at width - 1, NUL-padded.
  void text(const char* s, size_t width) {
    size_t n = s ? strnlen(s, width ? width - 1 : 0) : 0;
    out_.append(s ? s : "", n);
    out_.append(width - n, '\0');
  }

 private:
  void put(uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }

  std::string& out_;  // the caller's buffer
};

}  // namespace cfl
