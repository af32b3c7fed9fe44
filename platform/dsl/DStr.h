#pragma once
// `dsl::DStr`: the kit's counted string (a character pointer, a 32-bit length
// and a 32-bit capacity). It always holds a NUL-terminated text, starts empty,
// and grows its capacity to at least twice the old one when it must grow.
// A DStr is a value: copies are deep, and one object is not shared between
// threads without the owner's lock.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dsl {

class DStr {
 public:
  DStr() = default;
  // Copies len characters of text (the caller vouches for them); a negative
  // len means up to the NUL.
  DStr(const char* text, int len = -1) { Assign(text, len); }
  DStr(std::string_view text) { Assign(text.data(), static_cast<int>(text.size())); }
  DStr(const DStr& o) { Assign(o.c_str(), o.len_); }
  DStr(DStr&& o) noexcept;
  ~DStr();

  DStr& operator=(const DStr& o);
  DStr& operator=(DStr&& o) noexcept;
  DStr& operator=(const char* text) { return Assign(text, -1); }

  // Replaces the text with len characters of text (negative: up to the NUL);
  // a null text empties it.
  DStr& Assign(const char* text, int len = -1);
  DStr& Append(const char* text, int len = -1);
  DStr& Append(const DStr& o) { return Append(o.c_str(), o.len_); }
  // printf-style: replaces the text / appends to it, growing as needed.
  DStr& Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  DStr& AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  DStr& AppendFormatV(const char* fmt, va_list ap);
  // Removes count characters from pos (a negative count: to the end);
  // positions outside the text change nothing.
  DStr& Erase(int pos, int count = -1);
  void Clear();

  // "%d" and "%lld".
  DStr& SetInt(int32_t v);
  DStr& SetInt64(int64_t v);

  // Leading blanks skipped, an optional sign, then decimal digits; values out
  // of range wrap (no undefined behaviour). No text gives 0.
  int32_t ToInt() const;
  int64_t ToInt64() const;
  double ToDouble() const;

  // strcmp order.
  int Compare(const DStr& o) const { return Compare(o.c_str()); }
  int Compare(const char* text) const;

  // Position of the first occurrence at or after from; -1 when absent.
  int Find(const char* text, int from = 0) const;
  int Find(char c, int from = 0) const;
  // A copy without leading and trailing blanks (space, tab, CR, LF).
  DStr Trimmed() const;
  // Pieces between separators; with dropEmpty, empty pieces are left out.
  std::vector<DStr> Split(char separator, bool dropEmpty = false) const;
  DStr Substr(int pos, int count = -1) const;

  const char* c_str() const { return data_ ? data_ : ""; }
  int Length() const { return len_; }
  int Capacity() const { return cap_; }
  bool IsEmpty() const { return len_ == 0; }
  std::string_view View() const { return std::string_view(c_str(), static_cast<size_t>(len_)); }
  std::string ToStdString() const { return std::string(View()); }
  char operator[](int i) const { return c_str()[i]; }

  friend bool operator==(const DStr& a, const DStr& b) { return a.View() == b.View(); }
  friend bool operator==(const DStr& a, const char* b) { return a.Compare(b) == 0; }
  friend bool operator<(const DStr& a, const DStr& b) { return a.Compare(b) < 0; }

 private:
  // Makes room for need characters plus the NUL.
  bool Reserve(int need);
  char* data_ = nullptr;
  int32_t len_ = 0;
  int32_t cap_ = 0;
};

}  // namespace dsl
