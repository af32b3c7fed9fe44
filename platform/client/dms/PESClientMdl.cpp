#include "platform/client/dms/PESClientMdl.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/DeviceTree.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/dms/PESReadings.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/devices/StatusMessages.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/sessions/SessionsMessages.h"
#include "platform/protocol/site/SiteMessages.h"

namespace VPSdk {

namespace {
constexpr int32_t kOpDeviceStatus = 64;      // cuDeviceStatus
constexpr int32_t kOpAllDeviceStatus = 2100;  // AllDeviceStatus
constexpr int32_t kOpEnvReport = 132;         // cuEnvReport
constexpr int32_t kOpMcdDevData = 2200;       // mcdReportDevData
constexpr int32_t kOnline = 1;
constexpr int32_t kOffline = 2;  // every status other than online

// The three environment queries: the device kind and what is asked of it.
struct EnvQueryForm {
  int32_t type;
  uint32_t devtype;
  uint32_t subType;
};
constexpr uint32_t kAlarmHostDevice = 103;
constexpr uint32_t kDoorDevice = 101;
constexpr EnvQueryForm kEnvQueryForms[] = {
    {VPSDK_CMD_QUERY_A_HOST_ABILITY, kAlarmHostDevice, 3},
    {VPSDK_CMD_QUERY_DEF_INFO, kAlarmHostDevice, 1},
    {VPSDK_CMD_QUERY_DOOR_INFO, kDoorDevice, 5},
};

// The requests of their own handlers (the environment queries aside).
constexpr int32_t kOwnTypes[] = {VPSDK_CMD_SET_A_HOST, VPSDK_CMD_SET_DOOR_CMD, VPSDK_CMD_POWER_GRID_CONTROL,
                                 VPSDK_CMD_MCD_DEV_CONTROL, VPSDK_CMD_GET_SCS_CHN_STATUS};

// The query a type asks, or null.
const EnvQueryForm* EnvQueryFormOf(int32_t type) {
  for (const EnvQueryForm& form : kEnvQueryForms) {
    if (form.type == type) return &form;
  }
  return nullptr;
}

// A received message's body: the one collected apart (a large body), else
// the PDU's own.
std::string_view PesBodyOf(cfl::CFLMessage* request, const char* body, int32_t length) {
  if (body != nullptr) return {body, static_cast<size_t>(std::max(length, 0))};
  return {reinterpret_cast<const char*>(request->pdu().getBody()),
          static_cast<size_t>(std::max(request->pdu().getBodyLength(), 0))};
}
}  // namespace

void RegisterPESClientModule() {
  RegisterCMSClientModule();  // the tree maker and the live classes (the login)
  cfl::registerAlarmOperations();  // the alarm-host setting
  cfl::registerSessionsOperations();  // the login's confirmation
  cfl::registerSiteOperations();  // the power-environment requests, replies and reports
  // Of the recording family only the SCS channel status this module asks.
  static const cfl::CFLFactoryRow kScsRows[] = {
      CFL_FACTORY_ROW(2202, cfl::CFLCUGetSCSChnStateRequest, cfl::CFLCUGetSCSChnStateResponse)};
  cfl::registerOperationFactories(kScsRows);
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

std::vector<int32_t> PESClientMdl::ServedRequestTypes() {
  std::vector<int32_t> types;
  for (const EnvQueryForm& form : kEnvQueryForms) types.push_back(form.type);
  types.insert(types.end(), std::begin(kOwnTypes), std::end(kOwnTypes));
  return types;
}

int32_t PESClientMdl::DealWithOneRequest(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const int32_t type = body->m_cmd;
  const EnvQueryForm* query = EnvQueryFormOf(type);
  const bool served = query != nullptr || std::find(std::begin(kOwnTypes), std::end(kOwnTypes), type) != std::end(kOwnTypes);
  // A road gate's command and a device's reboot name no request this server
  // takes.
  if (!served) return kNotServed;
  int32_t failure = 0;
  LoginSessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  // Every session of this module is a PESClientSession (MakeSession).
  auto& pes = static_cast<PESClientSession&>(*session);
  if (query != nullptr) return pes.HandleEnvQuery(msg, query->devtype, query->subType);
  switch (type) {
    case VPSDK_CMD_SET_A_HOST: return pes.HandleSetAlarmHost(msg);
    case VPSDK_CMD_SET_DOOR_CMD: return pes.HandleDoorProgram(msg);
    case VPSDK_CMD_POWER_GRID_CONTROL: return pes.HandlePowerGridControl(msg);
    case VPSDK_CMD_GET_SCS_CHN_STATUS: return pes.HandleSCSChnStatus(msg);
    default: return pes.HandleMcdDevControl(msg);
  }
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
      const char* bytes = notice->m_body.data ? notice->m_body.data.get() : nullptr;
      OnPushedRequest(pdu, PesBodyOf(pdu, bytes, bytes ? notice->m_body.length : 0));
    }
  } else if (body->m_cmd == VPSDK_CMD_SERVER_DIS_CONNECT) {
    Deactivate(static_cast<ServerDisConnectMsg*>(body)->m_serverId);
  }
  return 0;
}

// The server's pushes; no answer goes back to any of them. A device state
// sets the device's status in the tree, then the notice, so that a caller
// woken by it reads the new state.
void PESClientMdl::OnPushedRequest(cfl::CFLMessage* request, std::string_view body) {
  if (request->operation == kOpEnvReport) {
    if (auto* report = dynamic_cast<cfl::CFLCUEnvReportRequest*>(request)) ReportEnvironment(*report);
  } else if (request->operation == kOpMcdDevData) {
    if (auto* data = dynamic_cast<cfl::CFLMCDReportDevDataRequest*>(request)) ReportDeviceData(*data, body);
  } else if (request->operation == kOpDeviceStatus) {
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
  if (b == nullptr) return;
  BoundedCopy(b->m_deviceId, deviceId);
  b->m_status = status;
  PostNotice(notice);
}

// A report of a kind the client handles becomes its notice: an alarm host's
// (the sub-type and the reported value), a door's (the value), the power
// grid's (the message as it stands).
void PESClientMdl::ReportEnvironment(const cfl::CFLCUEnvReportRequest& report) {
  const EnvReportReading reading = ReadEnvReport(report);
  VPSDKMessagePtr notice;
  switch (reading.kind) {
    case EnvReportKind::kNone:
      return;
    case EnvReportKind::kAlarmHost:
      notice = NewMessage(VPSDK_CMD_A_HOST_REPORT);
      if (auto* b = notice->Body<AHostReportMsg>()) {
        BoundedCopy(b->m_hostId, report.id);
        b->m_values[0] = static_cast<int32_t>(report.subType);
        b->m_values[1] = reading.value;
        b->m_time = report.time;
      }
      break;
    case EnvReportKind::kDoor:
      notice = NewMessage(VPSDK_CMD_D_CTRL_REPORT);
      if (auto* b = notice->Body<DCtrlReportMsg>()) {
        b->m_value = reading.value;
        BoundedCopy(b->m_deviceId, report.id);
        b->m_subType = static_cast<int32_t>(report.subType);
        b->m_time = report.time;
      }
      break;
    case EnvReportKind::kPowerGrid:
      notice = NewMessage(VPSDK_CMD_POWER_GRID_REPORT);
      if (auto* b = notice->Body<PowerGridReportMsg>()) {
        BoundedCopy(b->m_deviceId, report.id);
        b->m_subType = static_cast<int32_t>(report.subType);
        b->m_time = report.time;
        BoundedCopy(b->m_message, report.message);
      }
      break;
  }
  PostNotice(notice);
}

// A document that does not read is dropped: the caller hears of no device
// rather than of an empty one.
void PESClientMdl::ReportDeviceData(cfl::CFLMCDReportDevDataRequest& data, std::string_view body) {
  if (data.parseBody(body.data(), body.size()) != 0) return;
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_MCD_DEV_DATA_REPORT);
  if (auto* b = notice->Body<McdDevDataReportMsg>()) {
    b->m_devId = data.devId;
    b->m_devType = data.devType;
    b->m_records = McdRecordsOf(data.dataRecords);
  }
  PostNotice(notice);
}

void PESClientMdl::PostNotice(const VPSDKMessagePtr& notice) {
  if (!notice || notice->GetInnerMsg() == nullptr || m_entity == nullptr) return;
  if (m_entity->GetMsgCallbackModule() == nullptr) return;
  notice->GetInnerMsg()->m_sequence = static_cast<int32_t>(m_entity->NextSequence());
  notice->Post(m_entity->GetMsgCallbackModule(), nullptr, 0);
}

// A refusal is answered kRefusedBase + the status. An environment query's
// accepted reply fills the waiting body from its entries; one whose
// document does not read is answered unread (AnswerUnreadReply), not an
// empty answer. A channel status copies the reply's status fields. Every other
// request hears only the status.
void PESClientMdl::OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, int32_t status, bool ok, const char* body,
                           int32_t bodyLength) {
  if (!ok) {
    waiting->Reply(kRefusedBase + status);
    return;
  }
  const int32_t type = waiting->GetInnerMsg() ? waiting->GetInnerMsg()->m_cmd : 0;
  if (type == VPSDK_CMD_GET_SCS_CHN_STATUS) {
    AnswerSCSChnStatus(reply, waiting);
    return;
  }
  if (EnvQueryFormOf(type) == nullptr) {
    waiting->Reply(0);
    return;
  }
  auto* answer = dynamic_cast<cfl::CFLCUEnvQueryResponse*>(reply);
  const std::string_view text = PesBodyOf(reply, body, bodyLength);
  if (answer == nullptr || answer->parseLargeBody(text.data(), static_cast<int32_t>(text.size())) != 0) {
    AnswerUnreadReply(waiting);
    return;
  }
  const std::optional<std::vector<EnvEntry>> entries = UsedEnvEntries(answer->envInfos);
  if (!entries) {
    AnswerUnreadReply(waiting);
    return;
  }
  if (auto* b = waiting->Body<QueryAHostAbilityMsg>()) b->m_result = EnvLines(*entries);
  if (auto* b = waiting->Body<QueryDoorInfoMsg>()) b->m_result = EnvLines(*entries);
  if (auto* b = waiting->Body<QueryDefInfoMsg>()) {
    std::optional<std::vector<DefenceRecord>> zones = DefencesOf(*entries);
    if (!zones) {
      AnswerUnreadReply(waiting);
      return;
    }
    b->m_defences = std::move(*zones);
  }
  waiting->Reply(0);
}

// The reply of another operation under the sequence reads as none (one
// without the status's numbers never gets here: its class does not read it,
// and the session answers it unread at once).
void PESClientMdl::AnswerSCSChnStatus(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* answer = dynamic_cast<cfl::CFLCUGetSCSChnStateResponse*>(reply);
  auto* b = waiting->Body<GetSCSChnStatusMsg>();
  if (answer == nullptr || b == nullptr) {
    AnswerUnreadReply(waiting);
    return;
  }
  ReadSCSChnStatus(*answer, b);
  waiting->Reply(0);
}

}  // namespace VPSdk
