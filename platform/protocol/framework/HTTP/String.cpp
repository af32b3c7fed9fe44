/*
 * Bounded text copying, searching and word reading for header-style protocol text, plus a heap
 * buffer that collects numbers and strings. The copying readers end in the four-argument
 * boundedCopy(), which does the cutting and termination, and the n-th word reader first finds its
 * start with indexOf(). Each stream insertion calls growFor() before it writes at length_, so the
 * terminating NUL has room.
 */
#include "platform/protocol/framework/HTTP/String.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cfl {

size_t boundedCopy(char* dst, size_t size, const char* src, size_t srcLen) {
  if (dst == nullptr || size == 0) return 0;
  if (src == nullptr) srcLen = 0;
  // One byte is kept for the NUL: with size 8 and 12 source characters, n is 7 and dst[7] ends the
  // text. A null source gives an empty text, and memmove allows source and destination to overlap.
  size_t n = srcLen < size - 1 ? srcLen : size - 1;
  if (n > 0) std::memmove(dst, src, n);
  dst[n] = '\0';
  return n;
}

size_t boundedCopy(char* dst, size_t size, const char* src) {
  if (dst == nullptr || size == 0) return 0;
  // strnlen stops after size - 1 characters, so the source is not scanned beyond what can be
  // copied.
  return boundedCopy(dst, size, src, src ? strnlen(src, size - 1) : 0);
}

size_t boundedAppend(char* dst, size_t size, const char* src) {
  if (dst == nullptr || size == 0) return 0;
  // have is at most size - 1, which leaves at least one byte for the NUL. With size 8, appending
  // "xyz" to "abcde" copies two characters and returns 7.
  size_t have = strnlen(dst, size - 1);
  return have + boundedCopy(dst + have, size - have, src);
}

size_t boundedPrint(char* dst, size_t size, const char* fmt, ...) {
  if (dst == nullptr || size == 0) return 0;
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(dst, size, fmt, ap);
  va_end(ap);
  if (n < 0) {
    dst[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length the whole text would need, so a cut print reports size - 1
  // instead.
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

int indexOf(const char* text, char ch) {
  const char* p = std::strchr(text, ch);
  // strchr also finds the terminator, so a search for NUL is turned into -1 here.
  return (p == nullptr || ch == '\0') ? -1 : static_cast<int>(p - text);
}

int indexOf(int n, const char* text, char ch) {
  if (n < 1) return -1;
  for (const char* p = text; *p; ++p) {
    // n counts down on matches alone, because --n is reached after the comparison holds.
    if (*p == ch && --n == 0) return static_cast<int>(p - text);
  }
  return -1;
}

int indexOf(const char* text, const char* str) {
  const char* p = std::strstr(text, str);
  return p ? static_cast<int>(p - text) : -1;
}

int32_t str2int(const char* text) {
  // Positional sum in wrapping 32-bit arithmetic; unsigned avoids overflow UB.
  uint32_t result = 0;
  for (const char* p = text; *p; ++p) result = result * 10u + static_cast<uint32_t>(*p - 48);
  return static_cast<int32_t>(result);
}

int readWord(const char* text, char ch, char* out, size_t size) {
  size_t n = 0;
  while (text[n] && text[n] != ch && !(text[n] == '\r' && text[n + 1] == '\n')) ++n;
  boundedCopy(out, size, text, n);
  return 0;
}

int readWord(const char* text, char ch, int n, char* out, size_t size) {
  const char* start = text;
  // For n = 2 and a space, "GET /a HTTP/1.1" has its first space at 3, so reading starts at 4 and
  // gives "/a". With too few separators start stays at the beginning and the first word is read.
  if (n > 1) {
    int at = indexOf(n - 1, text, ch);
    if (at >= 0) start = text + at + 1;
  }
  return readWord(start, ch, out, size);
}

int readName(const char* text, char ch, char* out, size_t size) {
  int at = indexOf(text, ch);
  if (at >= 0) boundedCopy(out, size, text, static_cast<size_t>(at));
  return 0;
}

int readValue(const char* text, char ch, char* out, size_t size) {
  int at = indexOf(text, ch);
  if (at >= 0) boundedCopy(out, size, text + at + 1);
  return 0;
}

int getHttpHead(const char* data, char* out, size_t size) {
  const char* end = std::strstr(data, "\r\n\r\n");
  if (end == nullptr || end == data) return -1;
  boundedCopy(out, size, data, static_cast<size_t>(end - data) + 4);
  return 0;
}

char* trim(char* text) {
  size_t len = std::strlen(text);
  size_t begin = 0;
  while (begin < len && isBlank(static_cast<unsigned char>(text[begin]))) ++begin;
  // Stopping at begin makes an all-blank text end up empty.
  size_t end = len;
  while (end > begin && isBlank(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin > 0) std::memmove(text, text + begin, end - begin);
  text[end - begin] = '\0';
  return text;
}

// TextStream -----------------------------------------------------------------

namespace {
constexpr uint32_t kDefaultStep = 1024;
constexpr uint32_t kIntRoom = 20;
constexpr uint32_t kLongRoom = 30;
}  // namespace

TextStream::TextStream(uint32_t step) : step_(step == 0 ? kDefaultStep : step) {
  capacity_ = step_;
  buffer_ = static_cast<char*>(std::calloc(capacity_, 1));
}

TextStream::~TextStream() { std::free(buffer_); }

void TextStream::growFor(uint32_t need) {
  // The comparison is strict so that need characters and a NUL fit. With step 1024, 1020 bytes
  // used and need 20, the room of 4 is too small and capacity becomes 2048; a need of at least one
  // step is added on top.
  if (capacity_ - length_ > need) return;
  uint32_t next = capacity_ + step_ + (step_ <= need ? need : 0);
  char* grown = static_cast<char*>(std::calloc(next, 1));
  std::memcpy(grown, buffer_, capacity_);
  std::free(buffer_);
  buffer_ = grown;
  capacity_ = next;
}

TextStream& TextStream::operator<<(int value) {
  growFor(kIntRoom);
  length_ += static_cast<uint32_t>(std::snprintf(buffer_ + length_, capacity_ - length_, "%d", value));
  return *this;
}

TextStream& TextStream::operator<<(unsigned value) {
  growFor(kIntRoom);
  length_ += static_cast<uint32_t>(std::snprintf(buffer_ + length_, capacity_ - length_, "%u", value));
  return *this;
}

TextStream& TextStream::operator<<(long long value) {
  growFor(kLongRoom);
  length_ += static_cast<uint32_t>(std::snprintf(buffer_ + length_, capacity_ - length_, "%lld", value));
  return *this;
}

TextStream& TextStream::operator<<(unsigned long long value) {
  growFor(kLongRoom);
  length_ += static_cast<uint32_t>(std::snprintf(buffer_ + length_, capacity_ - length_, "%llu", value));
  return *this;
}

TextStream& TextStream::operator<<(const char* text) {
  const char* shown = text ? text : "NULL";
  uint32_t n = static_cast<uint32_t>(std::strlen(shown));
  // Growing may free the old buffer, so text must not point into this stream's own buffer.
  growFor(n + 1);
  std::memcpy(buffer_ + length_, shown, n + 1);
  length_ += n;
  return *this;
}

}  // namespace cfl
