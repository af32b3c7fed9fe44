#pragma once
// The runtime's digest and codec functions: MD5 (RFC 1321) and standard
// Base64, both from kit/crypto. Stateless; any thread may call them.
// (The platform protocol's own Base64 rules live with the message framework.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dsl {

constexpr int kMd5Bytes = 16;

// The 16-byte digest of len bytes at data (null data with len 0 is empty).
void DMd5(const void* data, size_t len, uint8_t out[kMd5Bytes]);
// The digest as 32 lowercase hexadecimal digits.
std::string DMd5Hex(const void* data, size_t len);
inline std::string DMd5Hex(std::string_view text) { return DMd5Hex(text.data(), text.size()); }

// Standard alphabet, "=" padding, no line breaks.
std::string DBase64Encode(const void* data, size_t len);
// 0 with the bytes in out, or -1 when text is no Base64 (out is then empty).
int DBase64Decode(std::string_view text, std::vector<uint8_t>* out);

}  // namespace dsl
