#include "platform/client/cms/CMSClientMdl.h"

#include <climits>
#include <cstring>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/LiveMessages.h"

namespace VPSdk {

namespace {
constexpr int32_t kOpHeartbeat = 43;
constexpr int32_t kOpLogin = 41;
constexpr int32_t kOpLogout = 42;
constexpr int32_t kOpServerList = 156;
constexpr int32_t kOpQueryFtpConfig = 371;
constexpr int32_t kOpDevTree = 2002;
constexpr int32_t kOpOrgTree = 2003;
constexpr int32_t kOpDevTreeEx = 2022;
constexpr int32_t kOpJsonTransport = 2215;
constexpr int32_t kOpQueryPlatformFlow = 2209;
constexpr int32_t kOpGetDevDms = 174;
constexpr int32_t kOpSyncTime = 137;
constexpr int64_t kDropEveryWaitingMs = -(int64_t{1} << 50);  // older than any message

int32_t StatusOf(cfl::CFLMessage* reply) {
  auto* response = dynamic_cast<cfl::HTTPResponse*>(&reply->pdu());
  return response ? response->statusCode : 0;
}

// cuRequestVideo, cuStartPlayBack and cuStartTalk: their 5521..5999 refusals
// reach the caller with the status.
bool IsMediaOperation(int32_t operation) { return operation == 45 || operation == 52 || operation == 98; }
}  // namespace

void RegisterCMSClientModule() {
  cfl::registerLiveOperations();
  SetDeviceTreeMaker([] { return std::make_unique<DGroupTree>(); });
  RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, [](VPSDKEntityImpl* entity, dsl::DNetEngine*, int32_t) {
    return VPSDKModulePtr(new CMSClientMdl(entity));
  });
}

CMSClientMdl::CMSClientMdl(VPSDKEntityImpl* entity)
    : ServerSession(kUnitClient, entity ? entity->GetPlatformConfig().maxLargeBodyBytes : 0),
      VPSDKModule(VPSDK_MODULE_KIND_CMS, entity),
      m_login(entity && entity->GetPlatformConfig().allowPlainLogin) {
  SetName(kQueueName);
}

CMSClientMdl::~CMSClientMdl() {
  m_unpacker.Release();
  Stop();
  DSL_LOG_DEBUG("[PSDK] CMSClientMdl::~CMSClientMdl");
}

int32_t CMSClientMdl::StopMdl() {
  Stop();
  return 0;
}

void CMSClientMdl::Stop() {
  Disconnect();
  VPSDKModule::Stop();
  if (m_entity) {
    const int32_t reconnect = m_reconnectTimer.exchange(-1);
    if (reconnect >= 0) m_entity->KillTimer(reconnect);
    const int32_t heartbeat = m_heartbeatTimer.exchange(-1);
    if (heartbeat >= 0) m_entity->KillTimer(heartbeat);
  }
  m_hbTimer = -1;
  m_reconnectRunning = false;
  DSL_LOG_DEBUG("CMSClientMdl::Stop");
}

uint32_t CMSClientMdl::NextSequence() { return m_entity ? m_entity->NextSequence() : 0; }

// ---- Timers and engine events (other threads: post only) -------------------

void CMSClientMdl::OnTimer(int timerId) {
  if (timerId == m_reconnectTimer.load()) {
    PostReconnectLogin(VPSDK_CMD_LOGIN);
    return;
  }
  if (timerId >= 0 && timerId == m_heartbeatTimer.load() && m_loggedIn.load()) {
    VPSDKMessagePtr beat = NewMessage(VPSDK_CMD_CHECK_HB);
    beat->Post(this, nullptr, 0);
  }
}

int32_t CMSClientMdl::OnRecvData(const char* data, int32_t length) {
  if (data == nullptr || length < 1) return 0;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_NET_PDU);
  auto* body = msg->Body<NetPduMsg>();
  if (body == nullptr) return -1;
  body->SetData(data, length);
  msg->Post(this, nullptr, 0);
  return 0;
}

int32_t CMSClientMdl::DealWithNetClose(int64_t socketId, int32_t error) {
  DSL_LOG_INFO("[PSDK] CMSClientMdl::DealWithNetClose() sid = %d, error = %d, m_sid = %d, blogin = %s",
               static_cast<int>(socketId), error, static_cast<int>(GetSocketId()),
               m_loggedIn.load() ? "true" : "false");
  // One notice per connection: a close of a socket already replaced or closed
  // by this module, or a second report of the same socket, changes nothing.
  int64_t expected = socketId;
  if (socketId < 0 || !m_activeSocket.compare_exchange_strong(expected, -1)) return 0;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_NET_CLOSE);
  if (msg->GetInnerMsg() == nullptr) return -1;
  msg->Post(this, nullptr, 0);
  return 0;
}

// ---- Reassembler ----------------------------------------------------------

int CMSClientMdl::onMessage(int32_t, int32_t, cfl::CFLMessage* message) {
  if (message) Dispatch(message, nullptr);
  return 0;
}

int CMSClientMdl::onLargeMessage(int32_t, int32_t, cfl::CFLMessage* message, const char* body) {
  if (message) Dispatch(message, body);
  return 0;
}

void CMSClientMdl::Dispatch(cfl::CFLMessage* message, const char* body) {
  if (message->getMessageType() == cfl::CFL_MESSAGE_REQUEST) {
    OnPushedRequest(message, body);
    return;
  }
  const int32_t operation = message->operation;
  if (operation == kOpJsonTransport) {
    const int32_t status = StatusOf(message);
    if (status >= 200 && status <= 299) {
      OnJsonTransportMessage(message, body);
      return;
    }
    // A refused document carries no JSON: its request is answered by status.
    VPSDKMessagePtr refused;
    if (TakeWaitingMsg(static_cast<int32_t>(message->sequence), &refused) == 0 && refused) {
      AnswerRefusal(message, refused.get());
    }
    return;
  }
  if (operation == kOpHeartbeat) return;
  const cfl::CFLOperationEntry* entry = cfl::findOperationByOpcode(operation);
  if (entry && (std::strcmp(entry->name, "cuDeviceGrant") == 0 || std::strcmp(entry->name, "cuCancelGrant") == 0)) {
    return;
  }
  VPSDKMessagePtr waiting;
  if (TakeWaitingMsg(static_cast<int32_t>(message->sequence), &waiting) != 0 || !waiting) return;
  if (operation == kOpLogin) {
    OnLoginReply(message, waiting.get());
    return;
  }
  const int32_t status = StatusOf(message);
  if (status < 200 || status > 299) {
    AnswerRefusal(message, waiting.get());
    return;
  }
  switch (operation) {
    case kOpLogout:
      ResetLoginState();
      waiting->Reply(0);
      return;
    case kOpServerList:
      OnGetServerListResponse(message, waiting.get(), body);
      return;
    case kOpDevTree:
    case kOpOrgTree:
    case kOpDevTreeEx:
      OnGetTreeResponse(message, waiting.get(), body);
      return;
    case kOpQueryFtpConfig:
      return;  // consumed without effect
    case kOpSyncTime:
      OnSyncTimeResponse(message, waiting.get(), body);
      return;
    case kOpGetDevDms:
      OnGetDevDmsResponse(message, waiting.get(), body);
      return;
    case kOpQueryPlatformFlow:
      OnQueryPlatformFlowResponse(message, waiting.get(), body);
      return;
    default:
      waiting->Reply(0);
  }
}

void CMSClientMdl::AnswerRefusal(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  const int32_t status = StatusOf(reply);
  DSL_LOG_INFO("[PSDK] CMSClientMdl::onMessage error nResult[%d] at operation[%u]", status,
               static_cast<unsigned>(reply->operation));
  waiting->Reply(MapServerStatus(status, IsMediaOperation(reply->operation)));
}

int32_t CMSClientMdl::SendAndWait(dsl::DRef<cfl::CFLMessageRequest> request, VPSDKMessage* msg, uint32_t seq,
                                  bool withAddress) {
  if (withAddress) {
    BoundedCopy(request->host, GetServerAddress());
    request->port = GetServerPort();
  }
  request->sequence = seq;
  const int32_t rc = SendPdu(std::move(request));
  if (rc != 0) return rc;
  AddWaitingMsg(static_cast<int32_t>(seq), msg);
  return 0;
}

int32_t CMSClientMdl::SendBodyAndWait(dsl::DRef<cfl::CFLMessageRequest> request, const std::string& body,
                                      VPSDKMessage* msg, uint32_t seq) {
  BoundedCopy(request->host, GetServerAddress());
  request->port = GetServerPort();
  request->sequence = seq;
  const int32_t rc = SendPduWithBody(std::move(request), body.data(), static_cast<int32_t>(body.size()));
  if (rc != 0) return rc;
  AddWaitingMsg(static_cast<int32_t>(seq), msg);
  return 0;
}

void CMSClientMdl::DropAllWaiting() { PurgeWaiting(kDropEveryWaitingMs); }

int32_t CMSClientMdl::Connect(const char* address, int32_t port) {
  const bool wasConnected = IsConnected();
  const int32_t rc = ConnectServer(address, port);
  if (rc == 0 && !wasConnected) m_activeSocket = GetSocketId();
  return rc;
}

void CMSClientMdl::Disconnect() {
  m_activeSocket = -1;
  DisconnectServer();
}

// ---- Module entries (worker) -----------------------------------------------

int32_t CMSClientMdl::DealWithOneRequest(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  switch (msg->GetInnerMsg()->m_cmd) {
    case VPSDK_CMD_LOGIN:
      return HandlePreLogin(msg);
    case VPSDK_CMD_LOGIN_PLAIN:
      return HandleLogin(msg);
    case VPSDK_CMD_LOGIN_ENCRYPTED:
      return HandleLoginWithEncryption(msg);
    case VPSDK_CMD_LOGOUT:
      return HandleLogout(msg);
    case VPSDK_CMD_GET_GROUP:
      return HandleGetGroup(msg);
    case VPSDK_CMD_ORG_CHANGE:
      return HandleOrgChange(msg);
    case VPSDK_CMD_PARKING_LOT_CHANGE:
      msg->Reply(0);
      return 0;
    case VPSDK_CMD_HD_PLATFORM_FLOW:
      return HandleQueryPlatformFlow(msg);
    case VPSDK_CMD_SET_POLICE_STATUS:
      return HandleSetPoliceStatus(msg);
    case VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS:
      return HandleGeneralJsonSendToCms(msg);
    case VPSDK_CMD_SYNC_TIME_TO_CMS:
      return HandleSyncTimeToCms(msg);
    case VPSDK_CMD_SLEEP:
      return HandleSleep(msg, 1);
    case VPSDK_CMD_SAVE_SLEEP:
      return HandleSleep(msg, 2);
    case VPSDK_CMD_SET_SYNC_TIME:
      if (auto* body = msg->Body<SetSyncTimeMsg>()) m_syncAllowed = body->m_enable;
      msg->Reply(0);
      return 0;
    case VPSDK_CMD_GET_SERVER_INFO:
      return HandleGetServerInfo(msg);
    case VPSDK_CMD_GET_SERVER_LIST:
      return HandleGetServerList(msg);
    case VPSDK_CMD_QUERY_DEV_SERVER:
      return HandleQueryDevServer(msg);
    default:
      return VPSDK_RET_UNKNOWN_TYPE;
  }
}

int32_t CMSClientMdl::DealWithOneResponse(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return -1;
  VPSDKCBMessage* body = msg->GetInnerMsg();
  switch (body->m_cmd) {
    case VPSDK_CMD_LOGIN: {
      // A reconnection's first step failed: try the second step at once.
      if (m_reconnectTimer.load() < 0 || !m_reconnectRunning.load()) return 0;
      const bool plain = !m_login.encrypted() && m_login.plainAllowed() && !m_login.digestSucceeded();
      PostReconnectLogin(plain ? VPSDK_CMD_LOGIN_PLAIN : VPSDK_CMD_LOGIN_ENCRYPTED);
      return 0;
    }
    case VPSDK_CMD_LOGIN_PLAIN:
    case VPSDK_CMD_LOGIN_ENCRYPTED:
      if (MsgCallbackModule* callback = m_entity ? m_entity->GetMsgCallbackModule() : nullptr) {
        msg->Post(callback, nullptr, 0);
      }
      return 0;
    case VPSDK_CMD_GET_GROUP:
    case VPSDK_CMD_ORG_CHANGE:
    case VPSDK_CMD_GET_DEVICE_LIST:
      msg->Reply(body->m_retVal);
      return 0;
    default:
      return 0;
  }
}

int32_t CMSClientMdl::DealWithOneNotify(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return -1;
  switch (msg->GetInnerMsg()->m_cmd) {
    case VPSDK_CMD_NET_PDU: {
      auto* body = msg->Body<NetPduMsg>();
      if (body && body->m_data) InputData(body->m_data.get(), body->m_length);
      return 0;
    }
    case VPSDK_CMD_CHECK_HB:
      if (m_loggedIn.load()) SendHeartBeat(NextSequence());
      return 0;
    case VPSDK_CMD_NET_CLOSE:
      return HandleNetClose();
    default:
      return 0;
  }
}

// ---- Direct calls (any thread) ----------------------------------------------

int32_t CMSClientMdl::GetServerIp(char* buffer, int32_t length) {
  if (buffer == nullptr) return 0;
  dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
  BoundedCopy(buffer, length, GetServerAddress());
  return 1;
}

int32_t CMSClientMdl::GetMgwIp(char* buffer, int32_t length) {
  if (buffer == nullptr) return 0;
  dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
  BoundedCopy(buffer, length, m_mgwAddr.c_str());
  return 1;
}

int32_t CMSClientMdl::GetMgwPort() {
  dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
  return m_mgwPort;
}

void CMSClientMdl::GetLocalAddress(char* buffer, int32_t size) {
  dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
  BoundedCopy(buffer, size, m_localAddr);
}

void CMSClientMdl::GetCallNumber(char* buffer, int32_t size) {
  dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
  BoundedCopy(buffer, size, m_callNumber.c_str());
}

void CMSClientMdl::TakeServerAddresses(std::list<std::string>& list) {
  dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
  for (const auto& entry : m_serverAddressSet) list.push_back(entry.first);
  m_serverAddressSet.clear();
}

void CMSClientMdl::DisableAdsServerList() {
  dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
  std::erase(m_postLoginTypes, 16);
}

void CMSClientMdl::EnableDmsServerList() {
  dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
  m_postLoginTypes.push_back(4);
}

}  // namespace VPSdk
