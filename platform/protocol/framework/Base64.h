#pragma once
// The Base64 codec of the message bodies (packed JSON bodies, pictures,
// compressed trees): RFC 4648 with the standard alphabet and "=" padding. On
// decoding, a text that holds a "-" anywhere reads "-" as 63 in place of "/"
// (and then refuses "/"). Stateless; any thread.
#include <cstddef>
#include <cstdint>
#include <string>

namespace cfl {

std::string base64Encode(const void* bytes, size_t count);
// Decodes into `out`, which must hold length / 4 * 3 bytes; the number of bytes
// written, or -1 (nothing written) for a text that is not valid Base64.
int base64Decode(const char* text, void* out);
// The decoded bytes (NULs included); the empty string for an invalid text.
std::string base64DecodeToString(const char* text);
// Bytes a text of this length decodes to at most.
inline size_t base64DecodedCapacity(size_t textLength) { return textLength / 4 * 3 + 4; }

}  // namespace cfl
