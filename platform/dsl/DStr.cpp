/*
 * Keeps a growable heap text whose length leaves out the NUL. Growth goes through Reserve before
 * any byte is written, so an Assign or Append that is too long or gets no memory is dropped
 * silently and the old text stays. Searching and cutting go by the stored length, while number
 * reading and Compare stop at the first NUL.
 */
#include "platform/dsl/DStr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace dsl {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks, sign and digits; accumulates in unsigned arithmetic so that values
// beyond the range wrap instead of being undefined.
uint64_t ParseWrapped(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + static_cast<uint64_t>(*p++ - '0');
  // Negation is modulo 2^64: "-5" gives 2^64 - 5, which the cast in ToInt64 turns back into -5.
  return negative ? (0u - v) : v;
}
}  // namespace

DStr::DStr(DStr&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), len_(std::exchange(o.len_, 0)), cap_(std::exchange(o.cap_, 0)) {}

DStr::~DStr() { free(data_); }

DStr& DStr::operator=(const DStr& o) {
  if (this != &o) Assign(o.c_str(), o.len_);
  return *this;
}

DStr& DStr::operator=(DStr&& o) noexcept {
  // Without this check a self-move would free the text and then keep the freed pointer.
  if (this != &o) {
    free(data_);
    data_ = std::exchange(o.data_, nullptr);
    len_ = std::exchange(o.len_, 0);
    cap_ = std::exchange(o.cap_, 0);
  }
  return *this;
}

bool DStr::Reserve(int need) {
  if (need < 0) return false;
  // Strictly less, because need leaves out the NUL: a capacity of 16 holds at most 15 characters.
  if (need < cap_) return true;
  // Computed in 64 bits so that doubling cannot overflow. With 16 bytes held and need 40, doubling
  // gives 32, which is too small, so 41 is taken.
  int64_t cap = cap_ > 0 ? static_cast<int64_t>(cap_) * 2 : 16;
  if (cap < static_cast<int64_t>(need) + 1) cap = static_cast<int64_t>(need) + 1;
  if (cap > INT32_MAX) cap = INT32_MAX;
  if (cap <= need) return false;
  // The result goes to a separate pointer because a failed realloc leaves the old block alive and
  // still owned by data_.
  char* p = static_cast<char*>(realloc(data_, static_cast<size_t>(cap)));
  if (!p) return false;
  data_ = p;
  cap_ = static_cast<int32_t>(cap);
  return true;
}

DStr& DStr::Assign(const char* text, int len) {
  if (!text) {
    Clear();
    return *this;
  }
  const size_t n = len < 0 ? strlen(text) : static_cast<size_t>(len);
  if (n > INT32_MAX - 1) return *this;
  // The text may lie inside our own buffer: copy through a fresh block then.
  if (data_ && text >= data_ && text < data_ + cap_) {
    DStr tmp(text, static_cast<int>(n));
    *this = std::move(tmp);
    return *this;
  }
  if (!Reserve(static_cast<int>(n))) return *this;
  memcpy(data_, text, n);
  len_ = static_cast<int32_t>(n);
  data_[len_] = '\0';
  return *this;
}

DStr& DStr::Append(const char* text, int len) {
  if (!text) return *this;
  const size_t n = len < 0 ? strlen(text) : static_cast<size_t>(len);
  if (n == 0) return *this;
  // Reserve may move the buffer and leave text dangling, so a piece of our own text is copied out
  // first; the repeated call then reads from outside the buffer.
  if (data_ && text >= data_ && text < data_ + cap_) {
    DStr tmp(text, static_cast<int>(n));
    return Append(tmp.c_str(), tmp.len_);
  }
  // Subtracting from the limit avoids the overflow that adding n to len_ could cause.
  if (n > static_cast<size_t>(INT32_MAX - 1 - len_)) return *this;
  if (!Reserve(len_ + static_cast<int>(n))) return *this;
  memcpy(data_ + len_, text, n);
  len_ += static_cast<int32_t>(n);
  data_[len_] = '\0';
  return *this;
}

// Arguments must not point into this object's own text, since Reserve may move it between the two
// passes.
DStr& DStr::AppendFormatV(const char* fmt, va_list ap) {
  if (!fmt) return *this;
  va_list probe;
  // The measuring pass uses up its argument list, so it works on a copy and ap stays fresh for the
  // writing pass.
  va_copy(probe, ap);
  const int n = vsnprintf(nullptr, 0, fmt, probe);
  va_end(probe);
  if (n <= 0 || n > INT32_MAX - 1 - len_) return *this;
  if (!Reserve(len_ + n)) return *this;
  vsnprintf(data_ + len_, static_cast<size_t>(n) + 1, fmt, ap);
  len_ += n;
  return *this;
}

DStr& DStr::AppendFormat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AppendFormatV(fmt, ap);
  va_end(ap);
  return *this;
}

DStr& DStr::Format(const char* fmt, ...) {
  // Format into a fresh string first: an argument may be our own text.
  DStr out;
  va_list ap;
  va_start(ap, fmt);
  // When formatting fails, out stays empty and the move below empties this text too.
  out.AppendFormatV(fmt, ap);
  va_end(ap);
  *this = std::move(out);
  return *this;
}

DStr& DStr::Erase(int pos, int count) {
  if (pos < 0 || pos >= len_ || count == 0) return *this;
  if (count < 0 || count > len_ - pos) count = len_ - pos;
  // The extra byte carries the NUL along: Erase(1, 2) on "abcde" moves "de" and its NUL, 3 bytes,
  // giving "ade".
  memmove(data_ + pos, data_ + pos + count, static_cast<size_t>(len_ - pos - count) + 1);
  len_ -= count;
  return *this;
}

// The buffer and its capacity are kept for the next text.
void DStr::Clear() {
  len_ = 0;
  if (data_) data_[0] = '\0';
}

DStr& DStr::SetInt(int32_t v) { return Format("%d", v); }
DStr& DStr::SetInt64(int64_t v) { return Format("%lld", static_cast<long long>(v)); }

// Only the low 32 bits are kept, so "4294967297" gives 1.
int32_t DStr::ToInt() const { return static_cast<int32_t>(static_cast<uint32_t>(ParseWrapped(c_str()))); }
int64_t DStr::ToInt64() const { return static_cast<int64_t>(ParseWrapped(c_str())); }
double DStr::ToDouble() const { return len_ ? strtod(c_str(), nullptr) : 0.0; }

int DStr::Compare(const char* text) const { return strcmp(c_str(), text ? text : ""); }

int DStr::Find(const char* text, int from) const {
  // A start equal to the length is allowed, and an empty text is found there.
  if (!text || from < 0 || from > len_) return -1;
  const size_t at = View().find(text, static_cast<size_t>(from));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int DStr::Find(char c, int from) const {
  if (from < 0 || from > len_) return -1;
  const size_t at = View().find(c, static_cast<size_t>(from));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

DStr DStr::Trimmed() const {
  int b = 0;
  int e = len_;
  const char* s = c_str();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return DStr(s + b, e - b);
}

std::vector<DStr> DStr::Split(char separator, bool dropEmpty) const {
  std::vector<DStr> out;
  const char* s = c_str();
  int start = 0;
  // Running up to len_ itself emits the piece after the last separator. "a,,b" gives "a", "" and
  // "b", or "a" and "b" with dropEmpty; an empty text gives one empty piece unless dropEmpty is
  // set.
  for (int i = 0; i <= len_; ++i) {
    if (i == len_ || s[i] == separator) {
      if (!(dropEmpty && i == start)) out.emplace_back(s + start, i - start);
      start = i + 1;
    }
  }
  return out;
}

DStr DStr::Substr(int pos, int count) const {
  if (pos < 0 || pos > len_) return DStr();
  if (count < 0 || count > len_ - pos) count = len_ - pos;
  return DStr(c_str() + pos, count);
}

}  // namespace dsl
