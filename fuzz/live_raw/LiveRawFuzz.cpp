// Fuzzes the live road's raw-body classes and the parsers that read those
// bodies: the server list, the stored-data form, the pushed alarm form and the
// record list. The first byte picks the class, the rest is the received PDU.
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
    make<cfl::CFLCUGetFileResponse>(),         make<cfl::CFLCULoadDataResponse>(),
    make<cfl::CFLCUGetServerListResponse>(),   make<cfl::CFLCUGetGroupResponse>(),
    make<cfl::CFLSetAlarmEnableRequest>(),     make<cfl::CFLReportAlarmRequest>(),
    make<cfl::CFLQueryAlarmResponse>(),        make<cfl::CFLCUGetDeviceTreeResponse>(),
    make<cfl::CFLCUGetOrgTreeResponse>(),      make<cfl::CFLCUGetDeviceTreeExRequest>(),
    make<cfl::CFLCUGetDeviceTreeExResponse>(), make<cfl::CFLCUQueryRecordResponse>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t pick = data[0] % (sizeof kClasses / sizeof kClasses[0]);
  std::string pdu(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<cfl::CFLMessage> m(kClasses[pick]());
  if (m->decode(pdu.c_str(), static_cast<int32_t>(pdu.size())) <= 0) return 0;
  const char* body = reinterpret_cast<const char*>(m->pdu().getBody());
  const int32_t length = m->pdu().getBodyLength();
  if (auto* list = dynamic_cast<cfl::CFLCUGetServerListResponse*>(m.get())) {
    list->parseServerList(body, length, 4);
    list->parseServerList(body, length, 28);
  } else if (auto* loaded = dynamic_cast<cfl::CFLCULoadDataResponse*>(m.get())) {
    loaded->parseBody(body, length);
  } else if (auto* alarm = dynamic_cast<cfl::CFLReportAlarmRequest*>(m.get())) {
    alarm->parseBody(body, length);
  } else if (dynamic_cast<cfl::CFLCUQueryRecordResponse*>(m.get()) != nullptr) {
    cfl::readRecordList(m->pdu().getBody(), static_cast<size_t>(length), 0);
    cfl::readRecordList(m->pdu().getBody(), static_cast<size_t>(length), 1);
  }
  m->encode();
  return 0;
}
