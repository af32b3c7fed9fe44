// Fuzzes the alarm and recording bodies read by hand: the extended alarm
// query's little-endian record list, the alarm count's plan list, the scheme
// list and the scheme information read by its stated size, the IVS search
// and TV-wall task information replies ("count" then "data"), the TV-wall
// task list, the Params of the alarm-type and template lists, of
// StartAlarmRecord and of the picture capture, and the 100-byte time-point
// records. The first byte picks the class, the rest is the received PDU; a
// message that decodes is read by its parser (with the bytes held) and
// encoded again.
#include "fuzz/live_common/LiveFuzz.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLCUQueryAlarmExResponse>(),       make<cfl::CFLCUQueryAlarmCountResponse>(),
    make<cfl::CFLCuGetSchemeListResponse>(),      make<cfl::CFLCUGetSchemeInfoResponse>(),
    make<cfl::CFLCUDoFindIvsfAlarmResponse>(),    make<cfl::CFLCUQueryTVWallTaskListResponse>(),
    make<cfl::CFLCUGetTVWallTaskInfoResponse>(),  make<cfl::CFLCUAlarmTypeQueryResponse>(),
    make<cfl::CFLCUDatetimeTemplateQueryResponse>(), make<cfl::CFLFUNStartAlarmRecordRequest>(),
    make<cfl::CFLDMSStartCatchPicRequest>(),      make<cfl::CFLCUQueryPointTimeResponse>(),
};

// Reads what a parser says it holds: a wrong length shows under ASan.
void touch(const char* data, uint32_t length) {
  volatile char sink = 0;
  for (uint32_t i = 0; i < length; ++i) sink = static_cast<char>(sink ^ data[i]);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) {
    const char* body = reinterpret_cast<const char*>(m.pdu().getBody());
    const int32_t length = m.pdu().getBodyLength();
    if (auto* list = dynamic_cast<cfl::CFLCUQueryAlarmExResponse*>(&m)) {
      list->parseRecordList(body, length);
    } else if (auto* schemes = dynamic_cast<cfl::CFLCuGetSchemeListResponse*>(&m)) {
      schemes->parseBody(body, length);
    } else if (auto* scheme = dynamic_cast<cfl::CFLCUGetSchemeInfoResponse*>(&m)) {
      if (scheme->parseBody(body, length) == 0) {
        if (scheme->getDataLength() != scheme->size) __builtin_trap();  // never shorter than its size
        touch(scheme->getData(), scheme->getDataLength());
      }
    } else if (auto* counted = dynamic_cast<cfl::CFLCountDataResponse*>(&m)) {
      if (counted->parseBody(body, length) == 0) {
        // A reply that reads holds at least the bytes its count names, and
        // the count fits a signed 32-bit length.
        if (counted->data.size() < counted->count || counted->count > cfl::kCountDataMax) __builtin_trap();
        touch(counted->getData(), counted->getDataLength());
      }
    } else if (auto* tasks = dynamic_cast<cfl::CFLCUQueryTVWallTaskListResponse*>(&m)) {
      tasks->parseBody(body, length);
    } else if (auto* reply = dynamic_cast<cfl::CFLLargeMessageResponse*>(&m)) {
      reply->parseLargeBody(body, length);
    } else if (auto* pushed = dynamic_cast<cfl::CFLLargeMessageRequest*>(&m)) {
      if (pushed->parseLargeBody(body, length) == 0) pushed->buildLargeBody();
    } else if (auto* points = dynamic_cast<cfl::CFLCUQueryPointTimeResponse*>(&m)) {
      for (size_t i = 0; i <= points->pointCount; ++i) points->record(i);
    }
    m.encode();
  });
}
