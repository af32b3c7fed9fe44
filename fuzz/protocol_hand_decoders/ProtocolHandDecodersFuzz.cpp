// Fuzzes the message classes that decode with code of their own rather than
// a family codec alone: the pushed notice with its note list, the record file
// notice and record query, the channel alarm-type query, the door program and
// the power commands (large-message Params), the matrix close masks, the talk
// record forms and the organisation-by-id request. The first byte picks the
// class, the rest is the received PDU; a message that decodes has its large
// body read (the PDU's own body standing for it) and is encoded again.
#include "fuzz/live_common/LiveFuzz.h"
#include "platform/protocol/alarm/AlarmQueryMessages.h"
#include "platform/protocol/case/NoteMessages.h"
#include "platform/protocol/devices/OrgChangeMessages.h"
#include "platform/protocol/recording/MatrixMessages.h"
#include "platform/protocol/recording/RecordQueryMessages.h"
#include "platform/protocol/recording/TalkRecordMessages.h"
#include "platform/protocol/site/DoorMessages.h"
#include "platform/protocol/site/PowerEnvMessages.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLCUNotifyAllResponse>(),        make<cfl::CFLFunRecordFileNotifyRequest>(),
    make<cfl::CFLQueryRecordRequest>(),         make<cfl::CFLCUChnAlarmTypeQueryRequest>(),
    make<cfl::CFLCUDoorProgramRequest>(),       make<cfl::CFLCUSetElectricNetRequest>(),
    make<cfl::CFLCUSetFiberNetRequest>(),       make<cfl::CFLCUMatrixCloseRequest>(),
    make<cfl::CFLMatrixCloseRequest>(),         make<cfl::CFLCUSaveTalkRecordRequest>(),
    make<cfl::CFLCUQueryTalkRecordRequest>(),   make<cfl::CFLCUGetOrgByIDRequest>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) {
    const char* body = reinterpret_cast<const char*>(m.pdu().getBody());
    const int32_t length = m.pdu().getBodyLength();
    if (auto* reply = dynamic_cast<cfl::CFLLargeMessageResponse*>(&m)) {
      reply->parseLargeBody(body, length);
    } else if (auto* request = dynamic_cast<cfl::CFLLargeMessageRequest*>(&m)) {
      if (request->parseLargeBody(body, length) == 0) request->buildLargeBody();
    }
    m.encode();
  });
}
