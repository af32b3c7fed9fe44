// Fuzzes the live road's raw-body classes and the parsers that read those
// bodies: the server list, the stored-data form, the pushed alarm form and the
// record list. The first byte picks the class, the rest is the received PDU.
#include "fuzz/live_common/LiveFuzz.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLCUGetFileResponse>(),         make<cfl::CFLCULoadDataResponse>(),
    make<cfl::CFLCUGetServerListResponse>(),   make<cfl::CFLCUGetGroupResponse>(),
    make<cfl::CFLSetAlarmEnableRequest>(),     make<cfl::CFLReportAlarmRequest>(),
    make<cfl::CFLQueryAlarmResponse>(),        make<cfl::CFLCUGetDeviceTreeResponse>(),
    make<cfl::CFLCUGetOrgTreeResponse>(),      make<cfl::CFLCUGetDeviceTreeExRequest>(),
    make<cfl::CFLCUGetDeviceTreeExResponse>(), make<cfl::CFLCUQueryRecordResponse>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) {
    const char* body = reinterpret_cast<const char*>(m.pdu().getBody());
    const int32_t length = m.pdu().getBodyLength();
    if (auto* list = dynamic_cast<cfl::CFLCUGetServerListResponse*>(&m)) {
      list->parseServerList(body, length, 4);
      list->parseServerList(body, length, 28);
    } else if (auto* loaded = dynamic_cast<cfl::CFLCULoadDataResponse*>(&m)) {
      loaded->parseBody(body, length);
    } else if (auto* alarm = dynamic_cast<cfl::CFLReportAlarmRequest*>(&m)) {
      alarm->parseBody(body, length);
    } else if (dynamic_cast<cfl::CFLCUQueryRecordResponse*>(&m) != nullptr) {
      cfl::readRecordList(m.pdu().getBody(), static_cast<size_t>(length), 0);
      cfl::readRecordList(m.pdu().getBody(), static_cast<size_t>(length), 1);
    }
    m.encode();
  });
}
