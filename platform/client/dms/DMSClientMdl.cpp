#include "platform/client/dms/DMSClientMdl.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/sessions/SessionsMessages.h"

namespace VPSdk {

namespace {

constexpr int32_t kOpHeartbeat = 43;
constexpr int32_t kOpConnectToDms = 66;
constexpr int32_t kOpSaveCruise = 77;
constexpr int32_t kOpPtzArrange = 106;
constexpr int32_t kOpOption = 2023;
constexpr int32_t kOpGetPtzCfg = 2198;
constexpr int32_t kPtzCfgMax = 1048575;  // characters of a PTZ configuration kept
constexpr int32_t kLockedStatus = 524;

using Builder = int32_t (DMSClientSession::*)(VPSDKMessage*);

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
  return std::string();
}

int32_t StatusOf(cfl::CFLMessage* reply) {
  auto* response = dynamic_cast<cfl::CFLMessageResponse*>(reply);
  return response ? response->statusCode : 0;
}

// The lock holder of a PTZ reply into the request's lock-holder fields.
void CopyLockHolder(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* target = waiting ? waiting->Body<PtzLockUserInfoMsg>() : nullptr;
  if (target == nullptr) return;
  if (auto* arrange = dynamic_cast<cfl::CFLCUPtzArrangeResponse*>(reply)) {
    BoundedCopy(target->m_lockUserName, arrange->clientname);
    target->m_lockUserLevel = arrange->level;
    target->m_locked = arrange->isLocked ? 1 : 0;
  } else if (auto* control = dynamic_cast<cfl::CFLCUControlResponse*>(reply)) {
    BoundedCopy(target->m_lockUserName, control->clientname);
    target->m_lockUserLevel = control->level;
    target->m_locked = 1;
  } else {
    // A lock reply without a class of its own keeps its raw body: the same
    // reply document, read here.
    pugi::xml_document doc;
    const auto* text = reinterpret_cast<const char*>(reply->pdu().getBody());
    if (!doc.load_buffer(text, static_cast<size_t>(reply->pdu().getBodyLength()))) return;
    const pugi::xml_node root = doc.document_element();
    BoundedCopy(target->m_lockUserName, root.child("clientname").text().as_string());
    target->m_lockUserLevel = static_cast<uint8_t>(root.child("level").text().as_uint());
    target->m_locked = root.child("isLocked").text().as_uint() != 0 ? 1 : 0;
  }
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
  RegisterModuleMaker(VPSDK_MODULE_KIND_DMS, [](VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId) {
    return VPSDKModulePtr(dsl::MakeRef<DMSClientMdl>(entity, engine, userId));
  });
}

DMSClientMdl::DMSClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t clientId)
    : VPSDKModule(VPSDK_MODULE_KIND_DMS, entity), m_netEngine(engine), m_clientId(clientId), m_pushes(entity) {
  SetName(kQueueName);
}

DMSClientMdl::~DMSClientMdl() {
  Stop();
  std::lock_guard<std::mutex> lock(m_tablesMutex);
  m_sessions.clear();
  m_connected.clear();
  m_pending.clear();
}

int32_t DMSClientMdl::StartMdl() {
  Start();
  return 0;
}

int32_t DMSClientMdl::StopMdl() {
  Stop();
  for (std::atomic<int32_t>* timer : {&m_timerHeartBeat, &m_timerReconnect}) {
    const int32_t id = timer->exchange(-1);
    if (id >= 0 && m_entity) m_entity->KillTimer(id);
  }
  std::vector<SessionPtr> all;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    for (SessionTable* table : {&m_sessions, &m_connected, &m_pending}) {
      for (auto& [id, session] : *table) all.push_back(session);
    }
  }
  for (SessionPtr& session : all) {
    if (session) session->StopSession();
  }
  return 0;
}

void DMSClientMdl::SetServerId(const char* userName) {
  if (userName != nullptr) m_clientName = userName;
}

void DMSClientMdl::OnTimer(int timerId) {
  uint32_t type = 0;
  if (timerId >= 0 && timerId == m_timerHeartBeat.load()) type = VPSDK_CMD_CHECK_HB;
  if (timerId >= 0 && timerId == m_timerReconnect.load()) type = VPSDK_CMD_RECON_SERVER;
  if (type == 0) return;
  VPSDKMessagePtr tick = NewMessage(type);
  tick->Post(this, nullptr, 0);
}

// ---- Observers -----------------------------------------------------------------------

DMSClientMdl::SessionPtr DMSClientMdl::Find(const SessionTable& table, const std::string& serverId) {
  std::lock_guard<std::mutex> lock(m_tablesMutex);
  auto it = table.find(serverId);
  return it == table.end() ? SessionPtr() : it->second;
}

bool DMSClientMdl::IsConfirmed(const std::string& serverId) { return static_cast<bool>(Find(m_connected, serverId)); }
bool DMSClientMdl::IsPending(const std::string& serverId) { return static_cast<bool>(Find(m_pending, serverId)); }

size_t DMSClientMdl::SessionCount() {
  std::lock_guard<std::mutex> lock(m_tablesMutex);
  return m_sessions.size();
}

// ---- Requests ----------------------------------------------------------------------------

int32_t DMSClientMdl::DealWithOneRequest(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  if (body->m_cmd == VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO_EX) return QueryNvrOnEverySession(msg);
  auto route = PtzRoutes().find(body->m_cmd);
  const bool feature = route == PtzRoutes().end() && m_pushes.ServesRequest(body->m_cmd);
  if (route == PtzRoutes().end() && !feature) return kNotServed;
  SessionPtr session = Confirmed(ServerIdOf(body));
  if (!session) return kNoServer;
  if (feature) return m_pushes.SendRequest(*session, msg);
  return ((*session).*(route->second))(msg);
}

int32_t DMSClientMdl::QueryNvrOnEverySession(VPSDKMessage* msg) {
  auto* body = msg->Body<QueryNVRChnlStatusInfoMsg>();
  std::vector<SessionPtr> sessions;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    for (auto& [id, session] : m_connected) sessions.push_back(session);
  }
  if (sessions.empty() || body == nullptr) return kNotServed;
  int32_t rc = kNotServed;
  for (SessionPtr& session : sessions) rc = session->QueryNvrChannelStatus(body->m_nvrDeviceId);
  return rc;
}

int32_t DMSClientMdl::DealWithSendJson(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<GeneralJsonTransportMsg>() : nullptr;
  if (body == nullptr) return 0;
  if (SessionPtr session = Confirmed(body->m_serverId)) {
    session->DealWithSendJson(msg);
    AddWaitingMsg(body->m_sequence, msg);
  }
  return 0;
}

int32_t DMSClientMdl::DealWithSendData(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<SendDataToMdlMsg>() : nullptr;
  if (body == nullptr) return 0;
  if (SessionPtr session = Confirmed(body->m_serverId)) {
    session->DealWithSendData(msg);
    if (body->m_value != 0) AddWaitingMsg(body->m_sequence, msg);
  }
  return 0;
}

// ---- Notices ---------------------------------------------------------------------------------

int32_t DMSClientMdl::DealWithOneNotify(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return -1;
  switch (body->m_cmd) {
    case VPSDK_CMD_SEVER_CHANGE_NOTIFY: {
      auto* change = static_cast<SeverChangeNotifyMsg*>(body);
      const std::string id = std::string(change->m_serverId).substr(0, ListedServerSession::kServerIdMax);
      if (change->m_changeType == 1) AddServer(id, change->m_addresses);
      if (change->m_changeType == 3) UpdateServer(id, change->m_addresses);
      break;
    }
    case VPSDK_CMD_DIS_CONNECT_TO_DMS:
      OnConnectionLost(msg);
      break;
    case VPSDK_CMD_NET_PDU:
      OnNetPdu(static_cast<NetPduMsg*>(body));
      break;
    case VPSDK_CMD_NET_SESSION_ON_PDU:
      HandlePduDataNotify(static_cast<NetSessionOnPduMsg*>(body));
      break;
    case VPSDK_CMD_CHECK_HB:
      OnHeartbeatTick();
      break;
    case VPSDK_CMD_RECON_SERVER:
      OnDmsReconnect();
      break;
    case VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO:
      QueryNvrOnEverySession(msg);
      break;
    default:
      break;
  }
  return 0;
}

// ---- Servers ------------------------------------------------------------------------------------

void DMSClientMdl::AddServer(const std::string& serverId, const ServerAddressList& addresses) {
  SessionPtr session =
      dsl::MakeRef<DMSClientSession>(m_entity, this, addresses, serverId, m_clientId, m_netEngine, m_clientName);
  SessionPtr previous;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    auto it = m_sessions.find(serverId);
    if (it != m_sessions.end()) previous = it->second;
    m_sessions[serverId] = session;
    m_connected.erase(serverId);
  }
  // The session a repeated id replaces is stopped, so that its socket no
  // longer posts under the id the new one owns.
  if (previous && previous != session) previous->StopSession();
  if (session->ConnectToDmsServer()) session->SendConnectToDms(serverId);
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    m_pending[serverId] = session;
  }
  StartReconTimer();
}

void DMSClientMdl::UpdateServer(const std::string& serverId, const ServerAddressList& addresses) {
  std::vector<SessionPtr> old;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    for (SessionTable* table : {&m_sessions, &m_connected, &m_pending}) {
      auto it = table->find(serverId);
      if (it == table->end()) continue;
      old.push_back(it->second);
      table->erase(it);
    }
  }
  for (SessionPtr& session : old) {
    if (session) session->StopSession();
  }
  AddServer(serverId, addresses);
}

void DMSClientMdl::OnConnectToDmsResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* body = waiting ? waiting->Body<ConnectToDmsMsg>() : nullptr;
  if (body == nullptr) return;
  const std::string serverId = body->m_serverId;
  // The heartbeat runs before the session shows as confirmed.
  if (Find(m_pending, serverId)) StartHBTimer();
  SessionPtr session;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    auto it = m_pending.find(serverId);
    if (it != m_pending.end()) {
      m_connected[serverId] = it->second;
      m_pending.erase(it);
    }
    auto c = m_connected.find(serverId);
    if (c != m_connected.end()) session = c->second;
  }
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

void DMSClientMdl::StartHBTimer() {
  if (m_timerHeartBeat.load() >= 0 || m_entity == nullptr) return;
  const int id = m_entity->SetTimer(this, kHeartbeatPeriodMs);
  if (id < 0) DSL_LOG_ERR("[PSDK] DMSClientMdl heartbeat timer not created");
  m_timerHeartBeat = id;
}

void DMSClientMdl::StartReconTimer() {
  if (m_timerReconnect.load() >= 0 || m_entity == nullptr) return;
  const int id = m_entity->SetTimer(this, kReconnectPeriodMs);
  if (id < 0) DSL_LOG_ERR("[PSDK] DMSClientMdl reconnect timer not created");
  m_timerReconnect = id;
}

void DMSClientMdl::OnHeartbeatTick() {
  std::vector<SessionPtr> sessions;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    for (auto& [id, session] : m_connected) sessions.push_back(session);
  }
  for (SessionPtr& session : sessions) session->Beat();
}

void DMSClientMdl::OnDmsReconnect() {
  std::vector<std::pair<std::string, SessionPtr>> pending;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    pending.assign(m_pending.begin(), m_pending.end());
  }
  if (pending.empty()) {
    const int32_t id = m_timerReconnect.exchange(-1);
    if (id >= 0 && m_entity) m_entity->KillTimer(id);
    return;
  }
  for (auto& [serverId, session] : pending) {
    if (session->ConnectToDmsServer()) session->SendConnectToDms(serverId);
  }
}

void DMSClientMdl::OnConnectionLost(VPSDKMessage* msg) {
  auto* body = msg->Body<DisConnectToDmsMsg>();
  if (body == nullptr) return;
  const std::string serverId = body->m_serverId;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    m_connected.erase(serverId);
    auto it = m_sessions.find(serverId);
    if (it != m_sessions.end()) m_pending[serverId] = it->second;
  }
  StartReconTimer();
  if (m_entity && m_entity->GetServerMgrMdl()) msg->Post(m_entity->GetServerMgrMdl(), nullptr, 0);
}

// ---- Received bytes and messages ------------------------------------------------------------------

void DMSClientMdl::OnNetPdu(NetPduMsg* body) {
  SessionPtr session = Find(m_sessions, body->m_serverId);
  if (session && body->m_data) session->InputData(body->m_data.get(), body->m_length);
}

void DMSClientMdl::HandlePduDataNotify(NetSessionOnPduMsg* notice) {
  cfl::CFLMessage* pdu = notice->GetPdu();
  if (pdu == nullptr) return;
  const char* body = notice->m_body.data ? notice->m_body.data.get() : nullptr;
  const int32_t bodyLength = body ? notice->m_body.length : 0;
  if (pdu->getMessageType() != cfl::CFL_MESSAGE_RESPONSE) {
    SessionPtr session = Confirmed(notice->m_serverId);
    if (pdu->operation == DMSPushes::kOpPtzNotify) {
      // The notice goes to the callback module; the server wants its 200 on
      // the connection the request came in on.
      m_pushes.OnPushedRequest(pdu, body, bodyLength, session.get());
      dsl::DRef<cfl::CFLMessageResponse> answer = cfl::createResponseFor(pdu, 200, "OK");
      std::vector<SessionPtr> all;
      {
        std::lock_guard<std::mutex> lock(m_tablesMutex);
        for (auto& [id, s] : m_sessions) all.push_back(s);
      }
      for (SessionPtr& s : all) {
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
  if (reply->operation == kOpHeartbeat) return;
  VPSDKMessagePtr waiting;
  if (TakeWaitingMsg(static_cast<int32_t>(reply->sequence), &waiting) != 0 || !waiting) return;
  const int32_t status = StatusOf(reply);
  if (status < 200 || status > 299) {
    AnswerRefusal(reply, status, waiting.get());
    return;
  }
  switch (reply->operation) {
    case kOpConnectToDms:
      OnConnectToDmsResponse(reply, waiting.get());
      return;
    case kOpPtzArrange:
      CopyLockHolder(reply, waiting.get());
      waiting->Reply(0);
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
    default:
      break;
  }
  if (!m_pushes.OnFeatureReply(reply, waiting.get(), body, bodyLength)) waiting->Reply(0);
}

void DMSClientMdl::AnswerRefusal(cfl::CFLMessage* reply, int32_t status, VPSDKMessage* waiting) {
  if (reply->operation == kOpConnectToDms) return;  // stays pending; the next tick asks again
  if (reply->operation == kOpOption) {
    waiting->Reply(kRefusedBase + status);
    return;
  }
  if (reply->operation == kOpPtzArrange || status == kLockedStatus) CopyLockHolder(reply, waiting);
  if (reply->operation == kOpPtzArrange || IsRefusalWithStatus(status)) {
    waiting->Reply(kRefusedBase + status);
    return;
  }
  waiting->Reply(kRefusedOther);
}

}  // namespace VPSdk
