#include "platform/client/dms/PESClientMdl.h"

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/DeviceTree.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/devices/StatusMessages.h"
#include "platform/protocol/sessions/SessionsMessages.h"

namespace VPSdk {

namespace {
constexpr int32_t kOpDeviceStatus = 64;      // cuDeviceStatus
constexpr int32_t kOpAllDeviceStatus = 2100;  // AllDeviceStatus
constexpr int32_t kOnline = 1;
constexpr int32_t kOffline = 2;  // every status other than online
}  // namespace

void RegisterPESClientModule() {
  RegisterCMSClientModule();  // the tree maker and the live classes (the login)
  cfl::registerAlarmOperations();  // the alarm-host setting
  cfl::registerSessionsOperations();  // the login's confirmation
  RegisterModuleMaker(VPSDK_MODULE_KIND_PES, [](VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId) {
    return VPSDKModulePtr(dsl::MakeRef<PESClientMdl>(entity, engine, userId));
  });
}

PESClientMdl::PESClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId)
    : LoginServerMdl(VPSDK_MODULE_KIND_PES, entity, engine, "PES", userId) {
  SetName(kQueueName);
}

PESClientMdl::~PESClientMdl() { Stop(); }

ListedServerMdl::SessionPtr PESClientMdl::MakeSession(const std::string& serverId, const ServerAddressList& addresses) {
  return SessionPtr(dsl::MakeRef<PESClientSession>(m_entity, this, addresses, serverId, m_userId, NetEngine()));
}

// ---- Requests --------------------------------------------------------------------------------

int32_t PESClientMdl::DealWithOneRequest(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // The other peripheral types, and a device's reboot, name no request the
  // server takes.
  if (body->m_cmd != VPSDK_CMD_SET_A_HOST) return kNotServed;
  int32_t failure = 0;
  LoginSessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  // Every session of this module is a PESClientSession (MakeSession).
  return static_cast<PESClientSession&>(*session).HandleSetAlarmHost(msg);
}

// ---- Notices and replies ---------------------------------------------------------------------

int32_t PESClientMdl::DealWithOneNotify(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return -1;
  if (DealWithSharedNotify(body)) return 0;
  if (body->m_cmd == VPSDK_CMD_NET_SESSION_ON_PDU) {
    auto* notice = static_cast<NetSessionOnPduMsg*>(body);
    cfl::CFLMessage* pdu = notice->GetPdu();
    if (pdu != nullptr && pdu->getMessageType() == cfl::CFL_MESSAGE_RESPONSE) {
      const char* bytes = notice->m_body.data ? notice->m_body.data.get() : nullptr;
      OnResponse(pdu, bytes, bytes ? notice->m_body.length : 0);
    } else if (pdu != nullptr) {
      OnPushedRequest(pdu);
    }
  } else if (body->m_cmd == VPSDK_CMD_SERVER_DIS_CONNECT) {
    Deactivate(static_cast<ServerDisConnectMsg*>(body)->m_serverId);
  }
  return 0;
}

// The pushed device states (no answer goes back): the device's status in
// the tree, then the notice, so that a caller woken by it reads the new state.
void PESClientMdl::OnPushedRequest(cfl::CFLMessage* request) {
  if (request->operation == kOpDeviceStatus) {
    if (auto* status = dynamic_cast<cfl::CFLCUDeviceStatusRequest*>(request)) {
      ReportDeviceStatus(status->id, status->status == 1 ? kOnline : kOffline);
    }
  } else if (request->operation == kOpAllDeviceStatus) {
    if (auto* all = dynamic_cast<cfl::CFLAllDeviceStatusRequest*>(request)) {
      for (const auto& [device, online] : all->flags) {
        if (!device.empty()) ReportDeviceStatus(device.c_str(), online ? kOnline : kOffline);
      }
    }
  }
}

void PESClientMdl::ReportDeviceStatus(const char* deviceId, int32_t status) {
  if (m_entity == nullptr) return;
  m_entity->GetMainTree().SetDeviceStatus(deviceId, status);
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_PEC_DEV_STATUS_NOTIFY);
  auto* b = notice->Body<PecDevStatusNotifyMsg>();
  if (b == nullptr || m_entity->GetMsgCallbackModule() == nullptr) return;
  BoundedCopy(b->m_deviceId, deviceId);
  b->m_status = status;
  b->m_sequence = static_cast<int32_t>(m_entity->NextSequence());
  notice->Post(m_entity->GetMsgCallbackModule(), nullptr, 0);
}

void PESClientMdl::OnReply(cfl::CFLMessage*, VPSDKMessage* waiting, int32_t status, bool ok, const char*, int32_t) {
  waiting->Reply(ok ? 0 : kRefusedBase + status);
}

}  // namespace VPSdk
