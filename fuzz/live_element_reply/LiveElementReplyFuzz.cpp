// Fuzzes the decoders of the live road's replies with fields: the element
// replies, the login reply and the option command. The first byte picks the
// class, the rest is the received PDU; a reply that decodes is encoded again.
#include "fuzz/live_common/LiveFuzz.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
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
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) { m.encode(); });
}
