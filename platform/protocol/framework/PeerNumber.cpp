#include "platform/protocol/framework/PeerNumber.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace cfl {

namespace {

bool isNumberBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmedNumber(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isNumberBlank(text[begin])) ++begin;
  while (end > begin && isNumberBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool equalsFoldedWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

bool readPeerWhole(std::string_view text, unsigned bits, uint64_t* out) {
  if (bits < 1 || bits > 64) return false;
  std::string_view number = trimmedNumber(text);
  bool negative = false;
  if (!number.empty() && (number.front() == '-' || number.front() == '+')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  if (number.empty()) return false;
  // The magnitude within 64 bits (2^63 for a negative value) first.
  const uint64_t limit = negative ? uint64_t{1} << 63 : UINT64_MAX;
  uint64_t magnitude = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (magnitude > (limit - d) / 10) return false;  // reads nothing past the limit
    magnitude = magnitude * 10 + d;
  }
  if (bits < 64) {
    const uint64_t largest = (uint64_t{1} << bits) - 1;  // the unsigned reading's top
    const uint64_t lowest = uint64_t{1} << (bits - 1);   // the signed reading's bottom, as a magnitude
    bool fits = negative ? magnitude <= lowest : magnitude <= largest;
    // A narrower field's negative value as the element replies print it:
    // sign-extended to 32 bits and written unsigned (-1 as 4294967295).
    if (!fits && !negative && bits < 32 && magnitude <= UINT32_MAX && magnitude >= (uint64_t{1} << 32) - lowest) {
      fits = true;
    }
    if (!fits) return false;
  }
  // A negative value comes sign-extended: a narrowing cast keeps its bits.
  *out = negative ? ~magnitude + 1 : magnitude;
  return true;
}

bool readPeerFraction(std::string_view text, double* out) {
  std::string_view number = trimmedNumber(text);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  if (number.empty()) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool readPeerTruth(std::string_view text, bool* out) {
  const std::string_view word = trimmedNumber(text);
  if (equalsFoldedWord(word, "true") || equalsFoldedWord(word, "yes")) {
    *out = true;
    return true;
  }
  if (equalsFoldedWord(word, "false") || equalsFoldedWord(word, "no")) {
    *out = false;
    return true;
  }
  // A flag the platform keeps in a number: any whole number, true unless 0.
  uint64_t v = 0;
  if (!readPeerWhole(word, 32, &v)) return false;
  *out = static_cast<uint32_t>(v) != 0;
  return true;
}

}  // namespace cfl
