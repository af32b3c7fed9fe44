// Fuzzes the decoders of the live road's replies with fields: the element
// replies, the login reply and the option command. The first byte picks the
// class, the rest is the received PDU; a reply that decodes is encoded again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/protocol/live/LiveMessages.h"

namespace {
using Make = std::function<cfl::CFLMessage*()>;
template <class T>
Make make() {
  return [] { return new T(); };
}
const Make kClasses[] = {
    make<cfl::CFLCUHeartBeatResponse>(), make<cfl::CFLCUMessageResponse>(),
    make<cfl::CFLCUVideoResponse>(),     make<cfl::CFLCUStartPlayBackResponse>(),
    make<cfl::CFLCUTimePlayResponse>(),  make<cfl::CFLCUStartTalkResponse>(),
    make<cfl::CFLCUPtzResponse>(),       make<cfl::CFLCUCameraOperationResponse>(),
    make<cfl::CFLCUPointResponse>(),     make<cfl::CFLCUSnapResponse>(),
    make<cfl::CFLCULoginResponse>(),     make<cfl::CFLOptionRequest>(),
    make<cfl::CFLOptionResponse>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t pick = data[0] % (sizeof kClasses / sizeof kClasses[0]);
  std::string pdu(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<cfl::CFLMessage> m(kClasses[pick]());
  if (m->decode(pdu.c_str(), static_cast<int32_t>(pdu.size())) > 0) m->encode();
  return 0;
}
