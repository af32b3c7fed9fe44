/*
 * Cuts text to fit fixed buffers and turns digit text into numbers. The copying, appending and
 * formatting functions return the length that ended up in the buffer, not the length wanted.
 * DSnprintf only hands its arguments to DVsnprintf.
 */
#include "platform/dsl/DText.h"

#include <cstdio>
#include <cstring>

namespace dsl {

int DStrCopy(char* dst, const char* src, int size) {
  if (!dst || !src || size < 1) return 0;
  const size_t limit = static_cast<size_t>(size) - 1;
  const size_t n = strnlen(src, limit);
  memcpy(dst, src, n);
  dst[n] = '\0';
  return static_cast<int>(n);
}

int DStrAppend(char* dst, const char* src, int size) {
  if (!dst || size < 1) return 0;
  const size_t limit = static_cast<size_t>(size) - 1;
  // Searching the full size makes a missing NUL visible: with size 4, an unterminated buffer gives
  // 4, above the limit of 3.
  size_t have = strnlen(dst, static_cast<size_t>(size));
  if (have > limit) {
    // Not terminated inside the buffer: keep what fits and terminate it.
    have = limit;
    dst[have] = '\0';
  }
  if (!src || have == limit) return static_cast<int>(have);
  const size_t n = strnlen(src, limit - have);
  memcpy(dst + have, src, n);
  dst[have + n] = '\0';
  return static_cast<int>(have + n);
}

int DVsnprintf(char* dst, int size, const char* fmt, va_list ap) {
  if (!dst || size < 1) return 0;
  if (!fmt) {
    dst[0] = '\0';
    return 0;
  }
  const int n = vsnprintf(dst, static_cast<size_t>(size), fmt, ap);
  if (n < 0) {
    dst[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length it wanted, so 10 characters cut to size 8 are reported as 7.
  return n < size ? n : size - 1;
}

int DSnprintf(char* dst, int size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = DVsnprintf(dst, size, fmt, ap);
  va_end(ap);
  return n;
}

int32_t str2int(const char* text) {
  if (!text) return 0;
  // Horner's rule gives the same sum of digit times place value; unsigned
  // arithmetic makes the wrap defined.
  uint32_t sum = 0;
  for (const char* p = text; *p; ++p) {
    // In "-1" the sign has code 45 and adds -3, then -3 * 10 + 1 gives -29.
    sum = sum * 10u + (static_cast<uint32_t>(static_cast<unsigned char>(*p)) - 48u);
  }
  return static_cast<int32_t>(sum);
}

}  // namespace dsl
