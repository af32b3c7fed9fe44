// Fuzzes the decoders of the live road's empty XML replies. The first byte
// picks the class, the rest is the received PDU; a reply that decodes is
// encoded again.
#include "fuzz/live_common/LiveFuzz.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLCULogoutResponse>(),      make<cfl::CFLCUStopVideoResponse>(),
    make<cfl::CFLCUStopPlayBackResponse>(), make<cfl::CFLCUStopTalkResponse>(),
    make<cfl::CFLCUAlarmResponse>(),       make<cfl::CFLSetAlarmEnableResponse>(),
    make<cfl::CFLReportAlarmResponse>(),   make<cfl::CFLNotifyReportAlarmCloseResponse>(),
    make<cfl::CFLLoginResponse>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) { m.encode(); });
}
