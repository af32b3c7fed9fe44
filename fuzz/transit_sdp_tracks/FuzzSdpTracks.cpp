// Reads the track ids of an SDP a media server answered DESCRIBE with, and
// checks the rules of what is taken (at most 10 characters each).
#include <cstdint>
#include <cstdlib>

#include "platform/client/transit/RTSPClientCommMdl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto ids = VPSdk::ParseSdpTrackIds(reinterpret_cast<const char*>(data), size);
  for (const auto& id : ids)
    if (id.size() > static_cast<size_t>(VPSdk::kMaxTrackIdLength)) std::abort();
  return 0;
}
