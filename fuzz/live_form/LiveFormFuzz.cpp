// Fuzzes the decoders of the live road's form requests (formatted forms and
// the two key/value forms). The first byte picks the class, the rest is the
// received PDU; a message that decodes is encoded again.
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
  if (size < 1) return 0;
  const size_t pick = data[0] % (sizeof kClasses / sizeof kClasses[0]);
  std::string pdu(reinterpret_cast<const char*>(data + 1), size - 1);  // keeps a NUL after the bytes
  std::unique_ptr<cfl::CFLMessage> m(kClasses[pick]());
  if (m->decode(pdu.c_str(), static_cast<int32_t>(pdu.size())) > 0) m->encode();
  return 0;
}
