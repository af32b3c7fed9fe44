// Fuzzes the decoders of the live road's form requests (formatted forms and
// the two key/value forms). The first byte picks the class, the rest is the
// received PDU; a message that decodes is encoded again.
#include "fuzz/live_common/LiveFuzz.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLCULoginRequest>(),         make<cfl::CFLCULogoutRequest>(),
    make<cfl::CFLCUHeartBeatRequest>(),     make<cfl::CFLCUGetFileRequest>(),
    make<cfl::CFLCUMessageRequest>(),       make<cfl::CFLCULoadDataRequest>(),
    make<cfl::CFLCUGetServerListRequest>(), make<cfl::CFLCUGetGroupRequest>(),
    make<cfl::CFLCUGetDeviceTreeRequest>(), make<cfl::CFLCUGetOrgTreeRequest>(),
    make<cfl::CFLLoginRequest>(),           make<cfl::CFLQueryAlarmRequest>(),
    make<cfl::CFLNotifyReportAlarmCloseRequest>(), make<cfl::CFLCUAlarmRequest>(),
    make<cfl::CFLCUVideoRequest>(),         make<cfl::CFLCUStopVideoRequest>(),
    make<cfl::CFLCUQueryRecordRequest>(),   make<cfl::CFLCUStartPlayBackRequest>(),
    make<cfl::CFLCUStopPlayBackRequest>(),  make<cfl::CFLCUTimePlayRequest>(),
    make<cfl::CFLCUStartTalkRequest>(),     make<cfl::CFLCUStopTalkRequest>(),
    make<cfl::CFLCUPtzRequest>(),           make<cfl::CFLCUCameraOperationRequest>(),
    make<cfl::CFLCUPointRequest>(),         make<cfl::CFLCUSnapRequest>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) { m.encode(); });
}
