// Feeds TV-wall scheme documents, as the platform sends them, to the task
// reader: no read may pass the bytes given, and what it keeps must be texts of
// the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/client/vpsdk/PDLLTvWallTask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VPSdk::pdll::PDLLTvWallScheme scheme;
  const int32_t rc = VPSdk::pdll::ReadTvWallScheme(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), &scheme);
  size_t total = scheme.root.size();
  for (const auto& item : scheme.items) {
    total += item.name.size();
    for (const auto& [name, value] : item.attributes) total += name.size() + value.size();
  }
  if (rc != 0 && (!scheme.root.empty() || !scheme.items.empty())) std::abort();
  return static_cast<int>(total & 0);
}
