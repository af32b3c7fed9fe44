// A datagram from the media engine, as the relay reads it: whatever the
// bytes, the reading ends (no pattern walks a long text), numbers found are
// digits only, and a text over the size cap is refused whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "messaging/sip/SipText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace messaging::sip;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto summary = summarize(text, "sip.example.test", "conf.example.test");
  if (!summary) return 0;
  if (size > kMaxSipBytes) std::abort();
  for (const auto& number : {summary->fromNumber, summary->toNumber})
    if (number.find_first_not_of("0123456789") != std::string::npos) std::abort();
  const auto peer = peerOf(*summary, "10086", std::string("previous"));
  if (!peer || *peer == "10086") std::abort();
  return 0;
}
