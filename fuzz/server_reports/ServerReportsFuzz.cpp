// Fuzzes what the alarm and device-management servers push: the input is the
// received PDU, read by the registry as the session's reassembler reads it
// (the class its operation names), then handed to the module's reader as the
// module's worker hands it: an alarm report, transferred alarm, option
// command, function message or violation alarm to the alarm server's readers
// (the first byte's low bit 0), any request to the device-management pushes
// (bit 1). The entity's callback module runs, so the notices are made and
// delivered (to nobody) as in the client.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/client/ads/ADSReports.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/dms/DMSPushes.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/traffic/TrafficMessages.h"

namespace {

VPSdk::VPSDKEntityImpl* Entity() {
  static VPSdk::VPSDKEntityImpl* entity = [] {
    cfl::registerLiveOperations();
    cfl::registerAlarmOperations();
    cfl::registerDevicesOperations();
    cfl::registerRecordingOperations();
    cfl::registerTrafficOperations();
    auto* e = new VPSdk::VPSDKEntityImpl();
    e->GetMsgCallbackModule()->Start();
    return e;
  }();
  return entity;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  VPSdk::VPSDKEntityImpl* entity = Entity();
  const std::string pdu(reinterpret_cast<const char*>(data) + 1, size - 1);  // keeps a NUL after the bytes
  int32_t consumed = 0;
  dsl::DRef<cfl::CFLMessage> message = cfl::createMessageFromPacket(pdu.c_str(), static_cast<int32_t>(pdu.size()), &consumed);
  if (message == nullptr || message->getMessageType() != cfl::CFL_MESSAGE_REQUEST) return 0;
  // A body that came whole inside the PDU; longer ones are collected apart.
  int32_t length = 0;
  const char* body = reinterpret_cast<const char*>(message->pdu().getBodyAndLength(&length));
  if ((data[0] & 1) == 0) {
    VPSdk::OnAlarmReportRequest(entity, message.get(), body, length);
    VPSdk::OnTransferAlarmRequest(entity, message.get(), body, length);
    VPSdk::OnAdsOptionRequest(entity, message.get());
    VPSdk::OnFunMessageNotify(entity, message.get());
    VPSdk::OnPeccancyAlarmRequest(entity, message.get());
  } else {
    VPSdk::DMSPushes pushes(entity);
    pushes.OnPushedRequest(message.get(), body, length, nullptr);
  }
  return 0;
}
