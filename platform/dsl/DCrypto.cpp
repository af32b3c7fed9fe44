/*
 * Adapts the kit's MD5 and Base64 functions to callers holding a pointer and a length, which View
 * turns into the kit's byte view.
 */
#include "platform/dsl/DCrypto.h"

#include <cstring>

#include "kit/crypto/Crypto.h"

namespace dsl {

namespace {
kit::crypto::ByteView View(const void* data, size_t len) {
  // Null data counts as empty input even when a length is given.
  if (!data || len == 0) return {};
  return {static_cast<const uint8_t*>(data), len};
}
}  // namespace

void DMd5(const void* data, size_t len, uint8_t out[kMd5Bytes]) {
  if (!out) return;
  const auto digest = kit::crypto::md5Raw(View(data, len));
  memcpy(out, digest.data(), kMd5Bytes);
}

std::string DMd5Hex(const void* data, size_t len) { return kit::crypto::md5Hex(View(data, len)); }

std::string DBase64Encode(const void* data, size_t len) { return kit::crypto::base64Encode(View(data, len)); }

int DBase64Decode(std::string_view text, std::vector<uint8_t>* out) {
  auto bytes = kit::crypto::base64Decode(text);
  if (!bytes) {
    // Clears earlier contents, so a failed decode leaves no stale bytes.
    if (out) out->clear();
    return -1;
  }
  if (out) *out = std::move(*bytes);
  return 0;
}

}  // namespace dsl
