// Fuzzes the bodies that are read by hand out of binary records, Base64
// parts and document lists: point records and the TV-wall and record-tag
// lists, the information records of a query reply and of a pushed notice, the
// alarm transfer's attached blocks, the matrix control and TV-wall
// configuration forms, the running-record document and the route reply. The
// first byte picks the class, the rest is the received PDU; a message that
// decodes is read by its parser and encoded again.
#include "fuzz/live_common/LiveFuzz.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/traffic/TrafficMessages.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLCUQueryPointResponse>(),       make<cfl::CFLCUQueryPointExResponse>(),
    make<cfl::CFLCuGetTVWallListResponse>(),    make<cfl::CFLCUQueryRecordTagResponse>(),
    make<cfl::CFLCUQueryInformationResponse>(), make<cfl::CFLCUNotifyInformationRequest>(),
    make<cfl::CFLTransferAlarmRequest>(),       make<cfl::CFLMatrixControlRequest>(),
    make<cfl::CFLCUGetTVWallConfigRequest>(),   make<cfl::CFLQueryIscsiRunningRecordResponse>(),
    make<cfl::CFLCULoadCruiseResponse>(),       make<cfl::CFLCUOrgMessageRequest>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) {
    const char* body = reinterpret_cast<const char*>(m.pdu().getBody());
    const int32_t length = m.pdu().getBodyLength();
    if (auto* walls = dynamic_cast<cfl::CFLCuGetTVWallListResponse*>(&m)) {
      walls->parseBody(body, length);
    } else if (auto* tags = dynamic_cast<cfl::CFLCUQueryRecordTagResponse*>(&m)) {
      tags->parseBody(body);
    } else if (auto* info = dynamic_cast<cfl::CFLCUQueryInformationResponse*>(&m)) {
      for (uint32_t type : {2u, 5u, 7u}) info->records(type);
    } else if (auto* notice = dynamic_cast<cfl::CFLCUNotifyInformationRequest*>(&m)) {
      if (notice->parseBody(body, length) == 0) notice->records();
    } else if (auto* alarm = dynamic_cast<cfl::CFLTransferAlarmRequest*>(&m)) {
      if (alarm->parseBody(body, length) == 0) alarm->buildBody();
    } else if (auto* control = dynamic_cast<cfl::CFLMatrixControlRequest*>(&m)) {
      control->parseBody(body, static_cast<uint32_t>(length));
    } else if (auto* config = dynamic_cast<cfl::CFLCUGetTVWallConfigRequest*>(&m)) {
      config->parseBody(body, length);
    }
    m.encode();
  });
}
