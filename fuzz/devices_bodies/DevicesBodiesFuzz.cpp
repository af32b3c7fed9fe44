// Fuzzes the bodies of the families declared as data that are read by hand:
// the size-and-XML replies (parseBody), the batch status reply's split, the
// helper-XML flag list and e-map reply, and the form reply of the FTP
// configuration. The first byte picks the class, the rest is the received PDU.
#include "fuzz/live_common/LiveFuzz.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLCUGetAreaInfoResponse>(),   make<cfl::CFLCUGetAreaPointsResponse>(),
    make<cfl::CFLCUBatchGetStatusResponse>(), make<cfl::CFLAllDeviceStatusRequest>(),
    make<cfl::CFLCUGetEmapInfoResponse>(),   make<cfl::CFLWebAddDeviceResponse>(),
    make<cfl::CFLCUGetDevDmsResponse>(),     make<cfl::CFLCUQueryFTPConfigResponse>(),
    make<cfl::CFLCUGetDeviceAreaRequest>(),  make<cfl::CFLAddCameraResponse>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) {
    const char* body = reinterpret_cast<const char*>(m.pdu().getBody());
    const int32_t length = m.pdu().getBodyLength();
    if (auto* sized = dynamic_cast<cfl::CFLSizeXmlResponse*>(&m)) {
      sized->parseBody(body, length);
    } else if (auto* batch = dynamic_cast<cfl::CFLCUBatchGetStatusResponse*>(&m)) {
      batch->parseBody(body, length);
    }
    m.encode();
  });
}
