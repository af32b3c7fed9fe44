// Fuzzes the traffic and recording bodies read by hand: the face replies and
// the face alarm (stated counts against the bytes that came, the data's
// Base64 checked before it is decoded), typed traffic payloads, the police
// survey notice, the channel lists of a checkpoint device, route plans, the
// device traffic-flow document, option commands, the pushed video share and
// the talk-record list. The first byte picks the class, the rest is the
// received PDU; a message that decodes is read by its parser and encoded
// again.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/live_common/LiveFuzz.h"
#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/traffic/TrafficMessages.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLCUDoFindFaceResponse>(),        make<cfl::CFLCUDetectFaceResponse>(),
    make<cfl::CFLCUFaceRecognitionAlarmRequest>(), make<cfl::CFLTrafficMsgRequest>(),
    make<cfl::CFL_NotifyPoliceSurveryRequest>(), make<cfl::CFLAddITCDeviceRequset>(),
    make<cfl::CFLCUModifyPathPlanRequest>(),     make<cfl::CFLDevTrafficFlowRequest>(),
    make<cfl::CFLFunShareVideoRequest>(),        make<cfl::CFLCUQueryTalkRecordResponse>(),
    make<cfl::CFLCarWifiStateResponse>(),
};

// A payload that claims to be Base64: decoded only into a buffer its length
// allows, and only when it is Base64.
void decodeChecked(std::string_view payload) {
  const std::string text(payload);  // terminated
  std::vector<uint8_t> out(cfl::base64DecodedCapacity(text.size()));
  cfl::base64Decode(text.c_str(), out.data());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) {
    const char* body = reinterpret_cast<const char*>(m.pdu().getBody());
    const int32_t length = m.pdu().getBodyLength();
    if (auto* faces = dynamic_cast<cfl::CFLFaceDataResponse*>(&m)) {
      if (faces->parseBody(body, length) == 0) {
        if (faces->payload().size() != faces->count) __builtin_trap();  // the data holds its count
        decodeChecked(faces->payload());
      }
    } else if (auto* alarm = dynamic_cast<cfl::CFLCUFaceRecognitionAlarmRequest*>(&m)) {
      if (alarm->parseBody(body, length) == 0) decodeChecked(alarm->json());
    } else if (auto* payload = dynamic_cast<cfl::CFLTrafficMsgRequest*>(&m)) {
      if (payload->parseBody(body, length) == 0) payload->buildBody();
    } else if (auto* survey = dynamic_cast<cfl::CFL_NotifyPoliceSurveryRequest*>(&m)) {
      survey->parseBody(body, length);
    } else if (auto* share = dynamic_cast<cfl::CFLFunShareVideoRequest*>(&m)) {
      share->parseBody(body, length);
    } else if (auto* talks = dynamic_cast<cfl::CFLCUQueryTalkRecordResponse*>(&m)) {
      talks->parseBody(std::string(body, static_cast<size_t>(length)).c_str());
    }
    m.encode();
  });
}
