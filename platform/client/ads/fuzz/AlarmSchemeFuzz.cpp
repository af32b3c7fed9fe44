// Feeds alarm-scheme documents to the scheme reader, both on a copy and in
// place, and writes back whatever it read: no read may pass the bytes given,
// and a partly read scheme must still write.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/client/ads/XMLAlarmParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  VPSdk::AlarmScheme scheme;
  VPSdk::XMLAlarmParser parser(&scheme);
  parser.ParseBuffer(text.data(), text.size(), false);
  parser.ParseBuffer(text.data(), text.size(), true);
  char small[64];
  size_t length = 0;
  parser.SaveToBuffer(small, sizeof small, &length, VPSdk::kAlarmSectionAll);
  std::vector<char> whole(length + 1);
  parser.SaveToBuffer(whole.data(), whole.size(), &length, VPSdk::kAlarmSectionAll);
  return 0;
}
