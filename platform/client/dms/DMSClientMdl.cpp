#include "platform/client/dms/DMSClientMdl.h"

#include <algorithm>
#include <iterator>
#include <functional>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/dms/DMSFamilyRows.h"
#include "platform/client/dms/DMSJsonRows.h"
#include "platform/client/dms/DMSOptions.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/sessions/SessionsMessages.h"
#include "platform/protocol/traffic/FaceMessages.h"

namespace VPSdk {

namespace {

constexpr int32_t kDmsOpHeartbeat = 43;
constexpr int32_t kOpConnectToDms = 66;
constexpr int32_t kOpSaveCruise = 77;
constexpr int32_t kOpPtzArrange = 106;
constexpr int32_t kOpOption = 2023;
constexpr int32_t kOpGetPtzCfg = 2198;
constexpr int32_t kOpDmsJson = 2261;
constexpr int32_t kPtzCfgMax = 1048575;  // characters of a PTZ configuration kept
constexpr int32_t kLockedStatus = 524;

using Builder = int32_t (DMSClientSession::*)(VPSDKMessage*);

// The requests asked of every confirmed session: the NVR channel status of
// the caller (the later form), and the server manager's NVR status and
// device view.
constexpr int32_t kEverySessionTypes[] = {VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO_EX, VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO,
                                          VPSDK_CMD_QUERY_DEVICE_VIEW_INFO};

// The PTZ and lens requests: message type -> the session's builder.
const std::map<int32_t, Builder>& PtzRoutes() {
  static const std::map<int32_t, Builder> routes = {
      {VPSDK_CMD_PTZ_DIRECTION, &DMSClientSession::PtzDirection},
      {VPSDK_CMD_PTZ_TIME_TASK_SET, &DMSClientSession::PtzTimeTaskSet},
      {VPSDK_CMD_PTZ_TIME_TASK_QUERY, &DMSClientSession::PtzTimeTaskQuery},
      {VPSDK_CMD_PTZ_CAMERA_OPERATION, &DMSClientSession::PtzCameraOperation},
      {VPSDK_CMD_PTZ_SIT, &DMSClientSession::PtzSit},
      {VPSDK_CMD_PTZ_LOCK_CAMERA, &DMSClientSession::PtzLockCamera},
      {VPSDK_CMD_PTZ_OPEN_OPER, &DMSClientSession::PtzOpenOper},
      {VPSDK_CMD_PTZ_PRE_POINT_OPER, &DMSClientSession::PtzPrePointOper},
      {VPSDK_CMD_PTZ_TIME_PRE_POINT_OPER, &DMSClientSession::PtzTimePrePointOper},
      {VPSDK_CMD_SET_PRE_POINT_TIME, &DMSClientSession::SetPrePointTime},
  };
  return routes;
}

// The server id the server manager wrote into a routed body, by body family.
std::string ServerIdOf(VPSDKCBMessage* body) {
  if (auto* b = dynamic_cast<GeneralJsonTransportMsg*>(body)) return b->m_serverId;
  if (auto* b = dynamic_cast<MServerBaseMsg*>(body)) return b->m_serverId;
  if (auto* b = dynamic_cast<HDServerBaseMsg*>(body)) return b->m_serverId;
  if (auto* b = dynamic_cast<IntelligentBaseMsg*>(body)) return b->m_serverId;
  if (auto* b = dynamic_cast<GBTBaseMsg*>(body)) return b->m_serverId;
  if (auto* b = dynamic_cast<FaceBaseMsg*>(body)) return b->m_serverId;
  if (auto* b = dynamic_cast<AlarmBusinessBaseMsg*>(body)) return b->m_serverId;
  if (auto* b = dynamic_cast<RequestAlarmMsg*>(body)) return b->m_serverId;
  return std::string();
}

int32_t DmsStatusOf(cfl::CFLMessage* reply) {
  auto* response = dynamic_cast<cfl::CFLMessageResponse*>(reply);
  return response ? response->statusCode : 0;
}

// The lock holder of a PTZ reply into the request's lock-holder fields.
// False when the reply does not read (answered unreadable). The lock's own
// reply (cuPtzArrange) is the holder's document, read here: with `needed`
// (the lock's answer, whose holder is what the caller asked for) a reply
// without its level, holder or state does not read; a refusal hands what it
// carries. An empty holder name is a lock nobody holds.
bool CopyLockHolder(cfl::CFLMessage* reply, VPSDKMessage* waiting, bool needed) {
  auto* target = waiting ? waiting->Body<PtzLockUserInfoMsg>() : nullptr;
  if (target == nullptr) return true;
  if (auto* control = dynamic_cast<cfl::CFLCUControlResponse*>(reply)) {
    BoundedCopy(target->m_lockUserName, control->clientname);
    target->m_lockUserLevel = control->level;
    target->m_locked = 1;
    return true;
  }
  pugi::xml_document doc;
  const auto* text = reinterpret_cast<const char*>(reply->pdu().getBody());
  if (!doc.load_buffer(text, static_cast<size_t>(std::max(reply->pdu().getBodyLength(), 0)))) return false;
  const pugi::xml_node root = doc.document_element();
  const pugi::xml_node holder = root.child("clientname");
  uint8_t level = 0;
  bool locked = false;
  ReplyRead read;
  if (needed) {
    read.Needed(root, "level", &level).Needed(root, "isLocked", &locked).Require(!holder.empty());
  } else {
    read.Optional(root, "level", &level).Optional(root, "isLocked", &locked);
  }
  if (!read.ok()) return false;
  BoundedCopy(target->m_lockUserName, holder.text().as_string());
  target->m_lockUserLevel = level;
  target->m_locked = locked ? 1 : 0;
  return true;
}

bool IsRefusalWithStatus(int32_t status) {
  return status == 401 || status == 421 || (status >= 521 && status <= 545);
}

}  // namespace

void RegisterDMSClientModule() {
  RegisterCMSClientModule();  // the tree maker and the live classes
  cfl::registerDevicesOperations();
  cfl::registerRecordingOperations();
  cfl::registerSessionsOperations();
  cfl::registerCaseOperations();   // the burner's pushed progress
  cfl::registerAlarmOperations();  // the alarm host's pushed state
  // Of the traffic family only the face requests this module sends: the
  // family's other classes would change what the other modules receive.
  static const cfl::CFLFactoryRow kFaceSearchRows[] = {
      CFL_FACTORY_ROW(2128, cfl::CFLCUFaceCongnitionRegRequest, cfl::CFLCUFaceCongnitionRegResponse)
      CFL_FACTORY_ROW(2129, cfl::CFLCUStartFindFaceRequest, cfl::CFLCUStartFindFaceReponese)
      CFL_FACTORY_ROW(2130, cfl::CFLCUDoFindFaceRequest, cfl::CFLCUDoFindFaceResponse)
      CFL_FACTORY_ROW(2131, cfl::CFLCUStopFindFaceRequest, cfl::CFLCUStopFindFaceResponse)
      CFL_FACTORY_ROW(2132, cfl::CFLCUDetectFaceRequest, cfl::CFLCUDetectFaceResponse)};
  cfl::registerOperationFactories(kFaceSearchRows);
  RegisterModuleMaker(VPSDK_MODULE_KIND_DMS, [](VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId) {
    return VPSDKModulePtr(dsl::MakeRef<DMSClientMdl>(entity, engine, userId));
  });
}

DMSClientMdl::DMSClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t clientId)
    : ListedServerMdl(VPSDK_MODULE_KIND_DMS, entity, engine, "DMS"), m_clientId(clientId), m_pushes(entity) {
  SetName(kQueueName);
}

DMSClientMdl::~DMSClientMdl() { Stop(); }

void DMSClientMdl::SetServerId(const char* userName) {
  if (userName != nullptr) m_clientName = userName;
}

ListedServerMdl::SessionPtr DMSClientMdl::MakeSession(const std::string& serverId, const ServerAddressList& addresses) {
  return dsl::MakeRef<DMSClientSession>(m_entity, this, addresses, serverId, m_clientId, NetEngine(), m_clientName);
}

DMSClientMdl::DmsSessionPtr DMSClientMdl::Confirmed(const std::string& serverId) {
  // Every session of this module is a DMSClientSession (MakeSession).
  return DmsSessionPtr(static_cast<DMSClientSession*>(Find(m_active, serverId).get()));
}

std::vector<DMSClientMdl::DmsSessionPtr> DMSClientMdl::AllConfirmed() {
  std::vector<DmsSessionPtr> out;
  for (SessionPtr& s : Sessions(m_active)) out.emplace_back(static_cast<DMSClientSession*>(s.get()));
  return out;
}

// ---- Requests ----------------------------------------------------------------------------

std::vector<int32_t> DMSClientMdl::ServedRequestTypes() {
  std::vector<int32_t> types(std::begin(kEverySessionTypes), std::end(kEverySessionTypes));
  for (const auto& route : PtzRoutes()) types.push_back(route.first);
  for (const std::vector<int32_t>& table : {DMSPushes::RequestTypes(), JsonRequestTypes(), FamilyRequestTypes()}) {
    types.insert(types.end(), table.begin(), table.end());
  }
  return types;
}

int32_t DMSClientMdl::DealWithOneRequest(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  if (body->m_cmd == kEverySessionTypes[0]) return QueryNvrOnEverySession(msg);
  if (body->m_cmd == kEverySessionTypes[1] || body->m_cmd == kEverySessionTypes[2]) {
    AskEverySession(msg);  // the server manager's copy, answered to it
    return 0;
  }
  // The PTZ builders, then the feature tables: option commands, JSON, classes.
  const int32_t type = body->m_cmd;
  std::function<int32_t(DMSClientSession&)> send;
  if (auto route = PtzRoutes().find(type); route != PtzRoutes().end()) {
    send = [&, builder = route->second](DMSClientSession& s) { return (s.*builder)(msg); };
  } else if (m_pushes.ServesRequest(type)) {
    send = [&](DMSClientSession& s) { return m_pushes.SendRequest(s, msg); };
  } else if (ServesJsonRequest(type)) {
    send = [&](DMSClientSession& s) { return SendJsonRequest(s, msg); };
  } else if (ServesFamilyRequest(type)) {
    send = [&](DMSClientSession& s) { return SendFamilyRequest(s, msg); };
  }
  if (!send) return kNotServed;
  DmsSessionPtr session = Confirmed(ServerIdOf(body));
  if (!session) return kNoServer;
  return send(*session);
}

int32_t DMSClientMdl::QueryNvrOnEverySession(VPSDKMessage* msg) {
  auto* body = msg->Body<QueryNVRChnlStatusInfoMsg>();
  std::vector<DmsSessionPtr> sessions = AllConfirmed();
  if (sessions.empty() || body == nullptr) return kNotServed;
  int32_t rc = kNotServed;
  for (DmsSessionPtr& session : sessions) rc = session->QueryNvrChannelStatus(body->m_nvrDeviceId);
  return rc;
}

void DMSClientMdl::AskEverySession(VPSDKMessage* msg) {
  auto* body = msg->Body<ServerBaseMsg>();
  std::vector<DmsSessionPtr> sessions = AllConfirmed();
  if (body == nullptr || sessions.empty()) {
    msg->Reply(kNotServed);  // no connected server to ask
    return;
  }
  auto* nvr = msg->Body<QueryNVRChnlStatusInfoMsg>();
  int32_t rc = kNotServed;
  bool sent = false;
  for (DmsSessionPtr& session : sessions) {
    rc = nvr ? session->QueryNvrChannelStatus(nvr->m_nvrDeviceId, msg) : session->QueryDeviceViewInfo(body->m_deviceId, msg);
    sent = sent || rc == 0;
  }
  // A later session's reply finds the route already used and goes nowhere.
  if (!sent) msg->Reply(rc);
}

int32_t DMSClientMdl::DealWithSendJson(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<GeneralJsonTransportMsg>() : nullptr;
  if (body == nullptr) return 0;
  DmsSessionPtr session = Confirmed(body->m_serverId);
  // No connection to go out on: answered so at once, as any request for it.
  if (!session) return kNoServer;
  const WaitingLink link = session->Link();
  if (const int32_t rc = session->DealWithSendJson(msg); rc != 0) return rc;  // nothing went out
  AddWaitingMsg(body->m_sequence, msg, JsonTransportOperation(), link);
  return 0;
}

int32_t DMSClientMdl::DealWithSendData(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<SendDataToMdlMsg>() : nullptr;
  if (body == nullptr) return 0;
  DmsSessionPtr session = Confirmed(body->m_serverId);
  if (!session) {
    if (body->m_value != 0) msg->Reply(kNoServer);  // its caller waits: nothing went out
    return 0;
  }
  const WaitingLink link = session->Link();
  session->DealWithSendData(msg);
  // The caller's bytes are a whole request: its head names the operation
  // whose reply answers it (none that reads: no reply does).
  const cfl::CFLSkippedHead head = cfl::readPduHead(body->m_data);
  const int32_t operation = head.response || head.operation == 0 ? kNoOperation : head.operation;
  if (body->m_value != 0) AddWaitingMsg(body->m_sequence, msg, operation, link);
  return 0;
}

// ---- Notices ---------------------------------------------------------------------------------

int32_t DMSClientMdl::DealWithOneNotify(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return -1;
  if (DealWithSharedNotify(body)) return 0;
  switch (body->m_cmd) {
    case VPSDK_CMD_DIS_CONNECT_TO_DMS:
      OnConnectionLost(msg);
      break;
    case VPSDK_CMD_NET_SESSION_ON_PDU:
      HandlePduDataNotify(static_cast<NetSessionOnPduMsg*>(body));
      break;
    case VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO:
    case VPSDK_CMD_QUERY_DEVICE_VIEW_INFO:
      AskEverySession(msg);
      break;
    default:
      break;
  }
  return 0;
}

// ---- Servers ------------------------------------------------------------------------------------

void DMSClientMdl::OnConnectToDmsResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* body = waiting ? waiting->Body<ConnectToDmsMsg>() : nullptr;
  if (body == nullptr) return;
  const std::string serverId = body->m_serverId;
  // The heartbeat runs before the session shows as confirmed; a repeated
  // confirmation reaches the confirmed session again.
  SessionPtr active = Activate(serverId);
  DmsSessionPtr session = active ? DmsSessionPtr(static_cast<DMSClientSession*>(active.get())) : Confirmed(serverId);
  if (!session) return;
  if (auto* answer = dynamic_cast<cfl::CFLCUConnectToDMSResponse*>(reply)) {
    session->m_loginSession = static_cast<int32_t>(answer->session);
  }
  QueryNvrAlarmIpcStatus(*session);
}

// After a confirmation the NVR-type devices that are online are asked for the
// state of their alarm channels; the answers come as pushed reports.
void DMSClientMdl::QueryNvrAlarmIpcStatus(DMSClientSession& session) {
  DGP::DGroupParser* parser = m_entity ? ParserOf(m_entity->GetMainTree()) : nullptr;
  if (parser == nullptr) return;
  const int32_t count = parser->GetListedDeviceCount();
  if (count <= 0) return;
  std::vector<dsl::DStr> ids(static_cast<size_t>(count));
  if (parser->GetListedDeviceIds(ids.data(), count) != 0) return;
  for (int32_t i = 0; i < count; ++i) {
    DGP::DeviceInfo device;
    if (parser->GetDeviceInfo(ids[i].c_str(), &device) != 0 || device.status != 1) continue;
    if (device.type != 6 && device.type != 10 && device.type != 14 && device.type != 302) continue;
    const int32_t channels = parser->GetUnitChannelCount(ids[i].c_str(), 1, 0);
    session.SendOption("QueryAlarmIPCStatus", {{"DevId", ids[i].c_str()}, {"nChannelNum", std::to_string(channels)}},
                       nullptr);
  }
}

void DMSClientMdl::PostToCallback(VPSDKMessage* msg) {
  if (m_entity && m_entity->GetMsgCallbackModule()) msg->Post(m_entity->GetMsgCallbackModule(), nullptr, 0);
}

void DMSClientMdl::OnConnectionLost(VPSDKMessage* msg) {
  auto* body = msg->Body<DisConnectToDmsMsg>();
  if (body == nullptr) return;
  Deactivate(body->m_serverId);
  if (m_entity && m_entity->GetServerMgrMdl()) msg->Post(m_entity->GetServerMgrMdl(), nullptr, 0);
}

// ---- Received bytes and messages ------------------------------------------------------------------

void DMSClientMdl::HandlePduDataNotify(NetSessionOnPduMsg* notice) {
  cfl::CFLMessage* pdu = notice->GetPdu();
  if (pdu == nullptr) return;
  const char* body = notice->m_body.data ? notice->m_body.data.get() : nullptr;
  const int32_t bodyLength = body ? notice->m_body.length : 0;
  if (pdu->getMessageType() != cfl::CFL_MESSAGE_RESPONSE) {
    DmsSessionPtr session = Confirmed(notice->m_serverId);
    if (pdu->operation == DMSPushes::kOpPtzNotify) {
      // The notice goes to the callback module; the server wants its 200 on
      // the connection the request came in on.
      m_pushes.OnPushedRequest(pdu, body, bodyLength, session.get());
      dsl::DRef<cfl::CFLMessageResponse> answer = cfl::createResponseFor(pdu, 200, "OK");
      for (SessionPtr& s : Sessions(m_sessions)) {
        if (answer && s->SocketId() == notice->m_sessionId) s->Send(answer);
      }
      return;
    }
    m_pushes.OnPushedRequest(pdu, body, bodyLength, session.get());
    return;
  }
  OnReply(pdu, body, bodyLength);
}

void DMSClientMdl::OnReply(cfl::CFLMessage* reply, const char* body, int32_t bodyLength) {
  // A reply names the request it answers: another operation's under a
  // request's sequence is no answer to it, and no reader sees it.
  if (VPSDKMessagePtr unpaired = TakeUnpairedWaiting(reply->sequence, reply->operation)) {
    AnswerUnreadReply(unpaired.get());
    return;
  }
  if (reply->operation == kDmsOpHeartbeat) return;
  VPSDKMessagePtr waiting;
  if (TakeWaitingMsg(static_cast<int32_t>(reply->sequence), &waiting) != 0 || !waiting) return;
  const int32_t status = DmsStatusOf(reply);
  if (status < 200 || status > 299) {
    AnswerRefusal(reply, status, waiting.get());
    return;
  }
  switch (reply->operation) {
    case kOpConnectToDms:
      OnConnectToDmsResponse(reply, waiting.get());
      return;
    case kOpPtzArrange:
      AnswerReadReply(waiting.get(), CopyLockHolder(reply, waiting.get(), true));
      return;
    case kOpGetPtzCfg:
      if (auto* query = waiting->Body<PtzTimeTaskQueryMsg>()) {
        const char* text = body ? body : reinterpret_cast<const char*>(reply->pdu().getBody());
        const int32_t length = body ? bodyLength : reply->pdu().getBodyLength();
        query->m_document.assign(text, static_cast<size_t>(std::min(length, kPtzCfgMax)));
      }
      waiting->Reply(0);
      return;
    case kOpSaveCruise:
      waiting->Reply(0);
      return;
    case kOpDmsJson:
      OnDmsJsonReply(reply, body, bodyLength, waiting.get());
      return;
    default:
      break;
  }
  if (OnFamilyReply(reply, body, bodyLength, waiting.get(), [this](VPSDKMessage* n) { PostToCallback(n); })) return;
  if (!m_pushes.OnFeatureReply(reply, waiting.get(), body, bodyLength)) waiting->Reply(0);
}

void DMSClientMdl::AnswerRefusal(cfl::CFLMessage* reply, int32_t status, VPSDKMessage* waiting) {
  if (reply->operation == kOpConnectToDms) return;  // stays pending; the next tick asks again
  if (reply->operation == kOpOption) {
    // A refused GB28181 command brings the server's words back.
    auto* gbt = dynamic_cast<GBTBaseMsg*>(waiting->GetInnerMsg());
    auto* response = dynamic_cast<cfl::CFLMessageResponse*>(reply);
    if (gbt != nullptr && response != nullptr && IsGbtType(gbt->m_cmd)) BoundedCopy(gbt->m_reserved, response->reason);
    waiting->Reply(kRefusedBase + status);
    return;
  }
  if (reply->operation == kOpPtzArrange || status == kLockedStatus) CopyLockHolder(reply, waiting, false);
  if (reply->operation == kOpPtzArrange || IsRefusalWithStatus(status)) {
    waiting->Reply(kRefusedBase + status);
    return;
  }
  waiting->Reply(kRefusedOther);
}

}  // namespace VPSdk
