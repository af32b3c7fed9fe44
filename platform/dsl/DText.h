#pragma once
// Bounded text helpers for the fixed-width character fields of the platform's
// records and messages. Every function cuts at the buffer's size minus one and
// always leaves the text NUL-terminated; none keeps state, any thread may call
// them.
#include <cstdarg>
#include <cstdint>

namespace dsl {

// Copies min(size - 1, strlen(src)) bytes and a NUL into dst; returns the
// number of bytes copied. A null dst or src, or a size below 1, writes nothing
// and returns 0.
int DStrCopy(char* dst, const char* src, int size);

// Appends src to the text in dst so that the whole holds at most size - 1
// characters; once dst holds size - 1 characters nothing more is appended.
// Returns the resulting length. A null dst or a size below 1 writes nothing
// and returns 0; a null src appends nothing.
int DStrAppend(char* dst, const char* src, int size);

// printf-style formatting into dst, cut at size - 1 characters. Returns the
// number of characters written (at most size - 1). A null dst, a size below 1
// or a format error gives 0 (with dst emptied when it can be).
int DSnprintf(char* dst, int size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int DVsnprintf(char* dst, int size, const char* fmt, va_list ap);

// The protocol's digit reader: with n the text's length, the first character
// has the place value 10^(n-1), the next 10^(n-2) and so on; each adds
// (code - 48) times its place value in 32-bit arithmetic that wraps. No sign,
// no check of the characters, no blanks skipped; null or empty gives 0.
// So "42" is 42, "007" is 7 and "-1" is -29.
int32_t str2int(const char* text);

}  // namespace dsl
