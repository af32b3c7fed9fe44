#include "platform/client/ads/ADSClientMdl.h"

#include <utility>
#include <vector>

#include "platform/client/ads/ADSReports.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/alarm/TransferMessages.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/LiveMessages.h"

namespace VPSdk {

namespace {

constexpr int32_t kOpHeartbeat = 43;
constexpr int32_t kOpLogin = 318;
constexpr int32_t kOpReportAlarm = 313;
constexpr int32_t kOpOption = 2023;
constexpr int32_t kOpJson = 2215;
constexpr int32_t kOpTransferAlarm = 2221;

using Handler = int32_t (ADSClientSession::*)(VPSDKMessage*);

// The alarm requests this module sends: message type -> the session's handler.
const std::map<int32_t, Handler>& RequestRoutes() {
  static const std::map<int32_t, Handler> routes = {
      {VPSDK_CMD_SET_ALARM_ENABLE, &ADSClientSession::HandleSetAlarmEnable},
      {VPSDK_CMD_ADS_TRANSFER_ALARM, &ADSClientSession::HandleTransferAlarm},
      {VPSDK_CMD_QUERY_ZH_ALARM, &ADSClientSession::HandleQueryZhAlarm},
      {VPSDK_CMD_ALARM_PIC_PATH, &ADSClientSession::HandleUpdateAlarmPicPath},
      {VPSDK_CMD_SET_ALARM_ACCEPT_CAPACITY, &ADSClientSession::HandleAlarmCapacity},
  };
  return routes;
}

// A refused transfer: the server's status to the answer.
int32_t TransferRefusal(int32_t status) {
  switch (status) {
    case 421: return 1004728;
    case 436: return 1004729;
    case 428: return 1004730;
    default: return ADSClientMdl::kTransferRefused;
  }
}

int32_t StatusOf(cfl::CFLMessage* reply) {
  auto* response = dynamic_cast<cfl::CFLMessageResponse*>(reply);
  return response ? response->statusCode : 0;
}

}  // namespace

void RegisterADSClientModule() {
  RegisterCMSClientModule();  // the tree maker and the live classes
  cfl::registerAlarmOperations();
  RegisterModuleMaker(VPSDK_MODULE_KIND_ADS, [](VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId) {
    return VPSDKModulePtr(dsl::MakeRef<ADSClientMdl>(entity, engine, userId));
  });
}

ADSClientMdl::ADSClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId)
    : VPSDKModule(VPSDK_MODULE_KIND_ADS, entity), m_netEngine(engine), m_userId(userId) {
  SetName(kQueueName);
}

ADSClientMdl::~ADSClientMdl() {
  Stop();
  std::lock_guard<std::mutex> lock(m_mapsMutex);
  m_sessions.clear();
  m_loggedIn.clear();
  m_waiting.clear();
}

void ADSClientMdl::SetUserName(const char* userName) {
  if (userName != nullptr) m_userName = userName;
}

int32_t ADSClientMdl::StartMdl() {
  Start();
  return 0;
}

int32_t ADSClientMdl::StopMdl() {
  Stop();
  for (std::atomic<int32_t>* timer : {&m_timerHeartBeat, &m_timerReconnect}) {
    const int32_t id = timer->exchange(-1);
    if (id >= 0 && m_entity) m_entity->KillTimer(id);
  }
  std::vector<SessionPtr> all;
  {
    std::lock_guard<std::mutex> lock(m_mapsMutex);
    for (SessionMap* map : {&m_sessions, &m_loggedIn, &m_waiting}) {
      for (auto& [id, session] : *map) all.push_back(session);
    }
  }
  for (SessionPtr& session : all) session->StopSession();
  return 0;
}

void ADSClientMdl::OnTimer(int timerId) {
  uint32_t type = 0;
  if (timerId >= 0 && timerId == m_timerHeartBeat.load()) type = VPSDK_CMD_CHECK_HB;
  if (timerId >= 0 && timerId == m_timerReconnect.load()) type = VPSDK_CMD_RECON_SERVER;
  if (type == 0) return;
  VPSDKMessagePtr tick = NewMessage(type);
  tick->Post(this, nullptr, 0);
}

// ---- Observers ---------------------------------------------------------------------------

ADSClientMdl::SessionPtr ADSClientMdl::Find(const SessionMap& map, const std::string& serverId) {
  std::lock_guard<std::mutex> lock(m_mapsMutex);
  auto it = map.find(serverId);
  return it == map.end() ? SessionPtr() : it->second;
}

bool ADSClientMdl::IsLoggedIn(const std::string& serverId) { return static_cast<bool>(Find(m_loggedIn, serverId)); }
bool ADSClientMdl::IsWaiting(const std::string& serverId) { return static_cast<bool>(Find(m_waiting, serverId)); }

std::string ADSClientMdl::ServingServer() {
  std::lock_guard<std::mutex> lock(m_mapsMutex);
  return m_loggedIn.empty() ? std::string() : m_loggedIn.begin()->first;
}

// ---- Requests --------------------------------------------------------------------------------

ADSClientMdl::SessionPtr ADSClientMdl::ServingSession(int32_t* failure) {
  SessionPtr session;
  {
    std::lock_guard<std::mutex> lock(m_mapsMutex);
    if (!m_loggedIn.empty()) session = m_loggedIn.begin()->second;
  }
  if (!session) *failure = kNotLoggedIn;
  else if (!session->LoggedIn()) *failure = kFirstNotFlagged;
  else return session;
  return SessionPtr();
}

int32_t ADSClientMdl::DealWithOneRequest(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  int32_t failure = 0;
  SessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  auto route = RequestRoutes().find(body->m_cmd);
  if (route == RequestRoutes().end()) return kNotServed;
  return ((*session).*(route->second))(msg);
}

int32_t ADSClientMdl::DealWithSendJson(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  int32_t failure = 0;
  SessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  session->DealWithSendJson(msg);
  AddWaitingMsg(msg->GetInnerMsg()->m_sequence, msg);
  return 0;
}

int32_t ADSClientMdl::DealWithSendData(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  int32_t failure = 0;
  SessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  return session->DealWithSendData(msg);
}

// ---- Notices ----------------------------------------------------------------------------------

int32_t ADSClientMdl::DealWithOneNotify(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return -1;
  switch (body->m_cmd) {
    case VPSDK_CMD_NET_PDU: {
      auto* pdu = static_cast<NetPduMsg*>(body);
      SessionPtr session = Find(m_sessions, pdu->m_serverId);
      if (session && pdu->m_data) session->InputData(pdu->m_data.get(), pdu->m_length);
      break;
    }
    case VPSDK_CMD_CHECK_HB:
      OnHeartbeatTick();
      break;
    case VPSDK_CMD_RECON_SERVER:
      OnAdsReconnect();
      break;
    case VPSDK_CMD_NET_SESSION_ON_PDU:
      HandlePduDataNotify(static_cast<NetSessionOnPduMsg*>(body));
      break;
    case VPSDK_CMD_SEVER_CHANGE_NOTIFY: {
      auto* change = static_cast<SeverChangeNotifyMsg*>(body);
      const std::string id = std::string(change->m_serverId).substr(0, ListedServerSession::kServerIdMax);
      if (change->m_changeType == 1) AddAdsServer(id, change->m_addresses);
      if (change->m_changeType == 2 || change->m_changeType == 3) RemoveAdsServer(id);
      if (change->m_changeType == 3) AddAdsServer(id, change->m_addresses);
      break;
    }
    case VPSDK_CMD_SERVER_DIS_CONNECT: {
      auto* dis = static_cast<ServerDisConnectMsg*>(body);
      OnServerDisConnect(dis->m_serverId, dis->m_serverAddr);
      break;
    }
    default:
      break;
  }
  return 0;
}

// ---- Servers ------------------------------------------------------------------------------------

void ADSClientMdl::AddAdsServer(const std::string& serverId, const ServerAddressList& addresses) {
  SessionPtr session = dsl::MakeRef<ADSClientSession>(m_entity, this, addresses, serverId, m_userId, m_netEngine);
  session->SetUserName(m_userName.c_str());
  std::vector<SessionPtr> replaced;
  {
    std::lock_guard<std::mutex> lock(m_mapsMutex);
    for (SessionMap* map : {&m_sessions, &m_loggedIn, &m_waiting}) {
      auto it = map->find(serverId);
      if (it == map->end()) continue;
      replaced.push_back(it->second);
      map->erase(it);
    }
    m_sessions[serverId] = session;
    m_waiting[serverId] = session;
  }
  // A session an id added again replaces is stopped first, so that its
  // socket no longer posts under the id.
  for (SessionPtr& old : replaced) old->StopSession();
  if (session->ConnectAdsServer()) session->SendLoginADSPdu(serverId);
  // While a session waits, connected or not, the reconnect tick retries it:
  // a refused login is tried again.
  StartReconTimer();
}

void ADSClientMdl::RemoveAdsServer(const std::string& serverId) {
  std::vector<SessionPtr> removed;
  {
    std::lock_guard<std::mutex> lock(m_mapsMutex);
    for (SessionMap* map : {&m_sessions, &m_loggedIn, &m_waiting}) {
      auto it = map->find(serverId);
      if (it == map->end()) continue;
      removed.push_back(it->second);
      map->erase(it);
    }
  }
  for (SessionPtr& session : removed) session->StopSession();
}

void ADSClientMdl::OnLoginAdsResponse(VPSDKMessage* waiting) {
  auto* login = waiting->Body<ADSLoginMsg>();
  if (login == nullptr) return;
  const std::string serverId = login->m_serverId;
  SessionPtr session = Find(m_waiting, serverId);
  if (!session) return;
  {
    std::lock_guard<std::mutex> lock(m_mapsMutex);
    m_loggedIn[serverId] = session;
  }
  StartHBTimer();
  session->SetLoggedIn(true);
  session->HandleSendEmptyXml();
  PostCommStatus(serverId, session->GetServerAddress(), 1);
  std::lock_guard<std::mutex> lock(m_mapsMutex);
  m_waiting.erase(serverId);
}

void ADSClientMdl::OnServerDisConnect(const std::string& serverId, const std::string& address) {
  {
    std::lock_guard<std::mutex> lock(m_mapsMutex);
    m_loggedIn.erase(serverId);
    auto it = m_sessions.find(serverId);
    if (it != m_sessions.end()) m_waiting[serverId] = it->second;
  }
  StartReconTimer();
  PostCommStatus(serverId, address, 2);
}

void ADSClientMdl::PostCommStatus(const std::string& serverId, const std::string& address, int32_t status) {
  if (m_entity == nullptr || m_entity->GetMsgCallbackModule() == nullptr) return;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_ADS_COMM_STATUS);
  auto* body = msg->Body<ADSCommStatusMsg>();
  if (body == nullptr) return;
  BoundedCopy(body->m_serverId, serverId.c_str());
  BoundedCopy(body->m_serverAddr, address.c_str());
  body->m_status = status;
  body->m_sequence = static_cast<int32_t>(m_entity->NextSequence());
  msg->Post(m_entity->GetMsgCallbackModule(), nullptr, 0);
}

void ADSClientMdl::StartHBTimer() {
  if (m_timerHeartBeat.load() >= 0 || m_entity == nullptr) return;
  const int id = m_entity->SetTimer(this, kHeartbeatPeriodMs);
  if (id < 0) DSL_LOG_ERR("[PSDK] ADSClientMdl heartbeat timer not created");
  m_timerHeartBeat = id;
}

void ADSClientMdl::StartReconTimer() {
  if (m_timerReconnect.load() >= 0 || m_entity == nullptr) return;
  const int id = m_entity->SetTimer(this, kReconnectPeriodMs);
  if (id < 0) DSL_LOG_ERR("[PSDK] ADSClientMdl reconnect timer not created");
  m_timerReconnect = id;
}

void ADSClientMdl::OnHeartbeatTick() {
  std::vector<SessionPtr> sessions;
  {
    std::lock_guard<std::mutex> lock(m_mapsMutex);
    for (auto& [id, session] : m_loggedIn) sessions.push_back(session);
  }
  for (SessionPtr& session : sessions) session->Beat();
}

void ADSClientMdl::OnAdsReconnect() {
  std::vector<std::pair<std::string, SessionPtr>> waiting;
  {
    std::lock_guard<std::mutex> lock(m_mapsMutex);
    waiting.assign(m_waiting.begin(), m_waiting.end());
  }
  if (waiting.empty()) {
    const int32_t id = m_timerReconnect.exchange(-1);
    if (id >= 0 && m_entity) m_entity->KillTimer(id);
    return;
  }
  for (auto& [serverId, session] : waiting) {
    if (session->ConnectAdsServer()) session->SendLoginADSPdu(serverId);
  }
}

// ---- Received messages ------------------------------------------------------------------------------

void ADSClientMdl::HandlePduDataNotify(NetSessionOnPduMsg* notice) {
  cfl::CFLMessage* pdu = notice->GetPdu();
  if (pdu == nullptr) return;
  const char* body = notice->m_body.data ? notice->m_body.data.get() : nullptr;
  const int32_t length = body ? notice->m_body.length : 0;
  if (pdu->getMessageType() == cfl::CFL_MESSAGE_RESPONSE) {
    OnResponse(pdu, body, length);
    return;
  }
  switch (pdu->operation) {
    case kOpReportAlarm:
      OnAlarmReportRequest(m_entity, pdu, body, length);
      break;
    case kOpTransferAlarm:
      OnTransferAlarmRequest(m_entity, pdu, body, length);
      break;
    case kOpOption:
      OnAdsOptionRequest(m_entity, pdu);
      break;
    default:
      break;
  }
}

void ADSClientMdl::OnResponse(cfl::CFLMessage* reply, const char* body, int32_t length) {
  if (reply->operation == kOpHeartbeat) return;
  if (reply->operation == kOpJson) {
    OnGeneralJsonPdu(reply, body);
    return;
  }
  VPSDKMessagePtr waiting;
  if (TakeWaitingMsg(static_cast<int32_t>(reply->sequence), &waiting) != 0 || !waiting) return;
  const int32_t status = StatusOf(reply);
  const bool ok = status >= 200 && status <= 299;
  switch (reply->operation) {
    case kOpLogin:
      // The login message has no sender: a refusal changes nothing.
      if (ok) OnLoginAdsResponse(waiting.get());
      return;
    case kOpTransferAlarm:
      if (!ok) {
        waiting->Reply(TransferRefusal(status));
        return;
      }
      if (auto* answer = dynamic_cast<cfl::CFLTransferAlarmResponse*>(reply)) {
        if (auto* b = waiting->Body<ADSTransferAlarmMsg>()) BoundedCopy(b->m_replyText, answer->AlarmID);
      }
      waiting->Reply(0);
      return;
    case kOpOption:
      if (auto* zh = waiting->Body<QueryZhAlarmMsg>(); ok && zh != nullptr) {
        const auto* data = reinterpret_cast<const uint8_t*>(body ? body : reinterpret_cast<const char*>(reply->pdu().getBody()));
        const size_t size = static_cast<size_t>(body ? length : reply->pdu().getBodyLength());
        zh->m_records = SplitRecords<DutyAlarmRecord, PrepareDutyAlarmRecord>(data, size);
        zh->m_recordCount = static_cast<int32_t>(zh->m_records.size());
      }
      waiting->Reply(0);
      return;
    default:
      waiting->Reply(0);
      return;
  }
}

}  // namespace VPSdk
