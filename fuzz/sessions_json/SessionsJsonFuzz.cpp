// Fuzzes the packed JSON bodies: the first byte picks the packing type (0, 1
// or 2), the next four the announced length before compression (little
// endian, any value), the rest is the received body text, unpacked and parsed
// as a JSON transport reply would be. Inflation must stay bounded by the text
// whatever length is announced.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/protocol/sessions/JsonTransportMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  cfl::CFLGeneralJsonTransportResponse reply;
  reply.pdu().compressType = data[0] % 3;
  reply.pdu().beforeCompressLength = static_cast<int32_t>(uint32_t{data[1]} | uint32_t{data[2]} << 8 |
                                                          uint32_t{data[3]} << 16 | uint32_t{data[4]} << 24);
  const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);
  reply.parseBody(text.c_str(), static_cast<int32_t>(text.size()));
  return 0;
}
