// Fuzzes the request bodies of the sessions family: the forms (grants with
// their channel maps, the registration, the notification with raw data), the
// key/value forms and the raw and record bodies. The first byte picks the
// class, the rest is the received PDU; a message that decodes is encoded again.
#include "fuzz/live_common/LiveFuzz.h"
#include "platform/protocol/sessions/SessionsMessages.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLGrantClientRequest>(),     make<cfl::CFLCUDeviceGrantRequest>(),
    make<cfl::CFLRegisterToBlsRequest>(),   make<cfl::CFLMessageNotifyRequest>(),
    make<cfl::CFLHeartBeatRequest>(),       make<cfl::CFLCUSyncTimeRequest>(),
    make<cfl::CFLTimingDvrRequest>(),       make<cfl::CFLCUOptNotifyRequest>(),
    make<cfl::CFLVMSReportErrorRequest>(),  make<cfl::CFLCUPhoneSubscribeRequest>(),
    make<cfl::CFLDdnsConfigNotifyRequest>(), make<cfl::CFLLoginFunServerRequest>(),
    make<cfl::CFLTransportJsonStreamRequest>(), make<cfl::CFLCUToCURequest>(),
    make<cfl::CFLReportRunningStatRequest>(), make<cfl::CFLCUUserPwdUpdateRequest>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) { m.encode(); });
}
