#pragma once
// Text helpers of the platform's text protocols: the word and line readers the
// PDU parsers use (and the form-body parsers of the message families), and
// TextStream, a growable text buffer that turns numbers into text for bodies
// and XML documents.
//
// Every function works on NUL-terminated text given by the caller and keeps no
// state; all of them may run on any thread. A copy into a buffer of `size`
// bytes takes at most size - 1 characters and always ends with a NUL.
#include <cstddef>
#include <cstdint>
#include <string>

namespace cfl {

// Bounded copy, append and formatted print into a character buffer: each cuts
// at size - 1 characters and always NUL-terminates (nothing when size is 0).
// They return the number of characters now held by the buffer.
size_t boundedCopy(char* dst, size_t size, const char* src);
size_t boundedCopy(char* dst, size_t size, const char* src, size_t srcLen);
size_t boundedAppend(char* dst, size_t size, const char* src);
size_t boundedPrint(char* dst, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Offset of the first `ch` in `text`, or -1.
int indexOf(const char* text, char ch);
// Offset of the n-th `ch` (counting from 1), or -1 when there are fewer than n
// or n is below 1.
int indexOf(int n, const char* text, char ch);
// Offset of the first occurrence of `str`, or -1.
int indexOf(const char* text, const char* str);

// Positional decimal reading without sign or checks: '42' -> 42, '-1' -> -29.
// Wraps in 32 bits; callers trim values first.
int32_t str2int(const char* text);

// The text up to the first `ch` or the first CR LF, whichever comes first.
int readWord(const char* text, char ch, char* out, size_t size);
// The n-th word: starts after the (n - 1)-th `ch` of the whole text.
int readWord(const char* text, char ch, int n, char* out, size_t size);
// The text before / after the first `ch`; `out` is untouched without one.
int readName(const char* text, char ch, char* out, size_t size);
int readValue(const char* text, char ch, char* out, size_t size);
// Copies the data up to and including the first "\r\n\r\n"; -1 when there is
// none or the data begins with it.
int getHttpHead(const char* data, char* out, size_t size);
// Removes blanks (BS, TAB, LF, FF, CR, space) at both ends, in place.
char* trim(char* text);
// True for the characters trim() removes.
inline bool isBlank(unsigned char c) {
  return c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// A growable text buffer. Lives on the stack of the code that builds a text;
// never shared between threads.
class TextStream {
 public:
  explicit TextStream(uint32_t step = 0);
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  TextStream& operator<<(int value);
  TextStream& operator<<(unsigned value);
  TextStream& operator<<(long long value);
  TextStream& operator<<(unsigned long long value);
  TextStream& operator<<(const char* text);

  std::string str() const { return std::string(buffer_, length_); }
  const char* c_str() const { return buffer_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t length() const { return length_; }

 private:
  void growFor(uint32_t need);

  char* buffer_;       // owned, capacity_ bytes, always NUL-terminated
  uint32_t capacity_;
  uint32_t length_ = 0;
  uint32_t step_;
  uint32_t spare_ = 0;
};

}  // namespace cfl
