/*
 * Turns bytes into Base64 text and back. Encoding takes groups of three bytes, then a padded tail
 * of one or two. Both decoders go through decodeInto, which fills a scratch vector first, so an
 * invalid text leaves the caller's buffer untouched; one reports it as -1, the other as an empty
 * string.
 */
#include "platform/protocol/framework/Base64.h"

#include <cstring>
#include <vector>

namespace cfl {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decodes into scratch; the byte count or -1.
int decodeInto(const char* text, std::vector<uint8_t>& scratch) {
  size_t len = std::strlen(text);
  if (len % 4 != 0) return -1;
  bool dashAlphabet = std::strchr(text, '-') != nullptr;
  scratch.assign(base64DecodedCapacity(len), 0);
  uint32_t acc = 0;
  int bits = 0;
  size_t n = 0;
  for (size_t i = 0; i < len; ++i) {
    char c = text[i];
    if (c == '=') break;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/' && !dashAlphabet) v = 63;
    else if (c == '-' && dashAlphabet) v = 63;
    else return -1;
    // Bits gather at the low end of acc, and a byte leaves as soon as eight are there; older bits
    // may shift out at the top. "QQ==" gives 12 bits: one byte, 0x41, and four bits dropped.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      scratch[n++] = static_cast<uint8_t>((acc >> bits) & 0xFF);
    }
  }
  return static_cast<int>(n);
}

}  // namespace

std::string base64Encode(const void* bytes, size_t count) {
  if (count == 0 || bytes == nullptr) return std::string();
  const auto* p = static_cast<const uint8_t*>(bytes);
  std::string out;
  out.reserve((count + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left over gives two characters and "==", two bytes give three characters and "="; the
  // absent bytes count as zero bits.
  if (i < count) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (i + 1 < count) v |= uint32_t{p[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += (i + 1 < count) ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

int base64Decode(const char* text, void* out) {
  if (text == nullptr) return -1;
  std::vector<uint8_t> scratch;
  int n = decodeInto(text, scratch);
  if (n > 0 && out != nullptr) std::memcpy(out, scratch.data(), static_cast<size_t>(n));
  return n;
}

std::string base64DecodeToString(const char* text) {
  if (text == nullptr) return std::string();
  std::vector<uint8_t> scratch;
  int n = decodeInto(text, scratch);
  if (n <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(scratch.data()), static_cast<size_t>(n));
}

}  // namespace cfl
