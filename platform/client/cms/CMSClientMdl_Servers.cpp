// Connection loss, reconnection and server lists of the CMS module.
#include <pugixml.hpp>

#include <cstring>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSServerList.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/ServerListMessages.h"

namespace VPSdk {

namespace {
// Takes the CMS module from a lost connection back to idle and answers questions about which
// servers to use. HandleNetClose either fails a login in progress or, after login, starts the
// reconnect timer, empties the login state and stops the dependent modules. RequestServerLists
// posts one message per server type; HandleGetServerList sends the request and
// OnGetServerListResponse completes the waiting message. That response also records the last
// address per type under m_directMutex, which HandleGetServerInfo reads later without asking the
// CMS again.
constexpr int32_t kServerTypeMgw = 103;
constexpr int32_t kNoServerOfType = 1000524;
constexpr int32_t kProbeTimeoutMs = 3000;
constexpr const char* kLoopback = "127.0.0.1";
}  // namespace

// A PCS entry is kept only when it answers; a loopback entry is tried at the
// CMS's own address, as the PCS module will replace it with that address.
bool CMSClientMdl::PcsAddressReachable(const std::string& host, int32_t port) {
  // The timeout is kProbeTimeoutMs, so a caller can be held for about three seconds per silent
  // address. The verdict comes back in the probe entry itself, which is why it is a local that is
  // filled, probed and then read.
  ServerAddressEntry probe;
  BoundedCopy(probe.addr, host == kLoopback ? GetServerAddress() : host.c_str());
  probe.port = port;
  ProbeServerAddresses(&probe, 1, kProbeTimeoutMs, 1);
  return probe.reachable;
}

// Returns -1 when no login was waiting, when there is no entity or when the close notice has no
// body, otherwise 0. m_loggedIn picks the branch, and the second branch sets it to false, so a
// repeated close without a new login goes through the login branch and finds m_loginSeq at 0.
int32_t CMSClientMdl::HandleNetClose() {
  if (!m_loggedIn.load()) {
    // The connection closed during a login: that login fails with 3.
    Disconnect();
    VPSDKMessagePtr waiting;
    // A sequence of 0 means no login is outstanding, and the test comes first so that the waiting
    // messages are not searched for it.
    if (m_loginSeq == 0 || TakeWaitingMsg(static_cast<int32_t>(m_loginSeq), &waiting) != 0 || !waiting) return -1;
    m_loginSeq = 0;
    m_login.Reset();
    waiting->Reply(VPSDK_RET_CONNECT_FAILED);
    return 0;
  }
  if (m_entity == nullptr) return -1;
  // A negative id means the timer was never created. The first loss creates it; later losses stop
  // and start the same timer, so the period counts afresh from the latest close.
  const int32_t reconnect = m_reconnectTimer.load();
  if (reconnect < 0) {
    m_reconnectTimer = m_entity->SetTimer(this, kReconnectPeriodMs);
    DSL_LOG_INFO("m_timerReConnet == INVALID_TIMER_ID and m_timerReConnet started first!");
  } else {
    m_entity->StopTimer(reconnect);
    m_entity->StartTimer(reconnect, kReconnectPeriodMs);
    DSL_LOG_INFO("m_timerReConnet != INVALID_TIMER_ID and m_timerReConnet started !");
  }
  // Stays false when SetTimer gave back a negative id, so the flag reflects a timer that really
  // exists.
  m_reconnectRunning = m_reconnectTimer.load() >= 0;
  // Login state, trees and waiting messages are dropped before the notice is posted, so whoever
  // handles the notice finds the module already logged out. Resetting m_postTreeListsRequested
  // lets the first completed tree after the next login request the server lists again.
  m_loggedIn = false;
  m_loginSeq = 0;
  m_postTreeListsRequested = false;
  m_login.Reset();
  Disconnect();
  ClearLoginTrees();
  DropAllWaiting();
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_CMS_CLOSE);
  if (notice->GetInnerMsg() == nullptr) return -1;
  notice->Post(m_entity->GetMsgCallbackModule(), nullptr, 0);
  StopDependentModules();
  const int32_t heartbeat = m_heartbeatTimer.load();
  if (heartbeat >= 0) m_entity->StopTimer(heartbeat);
  return 0;
}

void CMSClientMdl::StopDependentModules() {
  if (VPSDKModule* pcs = m_entity->GetPCSClientMdl()) pcs->StopMdl();
  if (ServerMgrMdl* manager = m_entity->GetServerMgrMdl()) manager->StopMdlMgr();
  if (VPSDKModule* scs = m_entity->GetSCSClientMdl()) scs->StopMdl();
}

// Mirrors StopDependentModules, with the same three modules in the same order. A module the entity
// does not have is skipped, and the name is set before Start so that the module already carries it
// when it begins to run.
void CMSClientMdl::StartDependentModules() {
  if (VPSDKModule* pcs = m_entity->GetPCSClientMdl()) {
    pcs->SetName("pcsClient");
    pcs->Start();
  }
  if (ServerMgrMdl* manager = m_entity->GetServerMgrMdl()) {
    manager->SetName("serverMgr");
    manager->Start();
  }
  if (VPSDKModule* scs = m_entity->GetSCSClientMdl()) {
    scs->SetName("scsClient");
    scs->Start();
  }
}

// Types other than PCS and SCS fall through to the server manager, including unknown ones.
// m_entity is used unchecked, so callers test it first, as RequestServerLists does.
VPSDKModule* CMSClientMdl::ConsumerOfServerType(int32_t type) const {
  if (type == VPSDK_SERVER_TYPE_PCS) return m_entity->GetPCSClientMdl();
  if (type == VPSDK_SERVER_TYPE_SCS) return m_entity->GetSCSClientMdl();
  return m_entity->GetServerMgrMdl();
}

// Goes through the message queue instead of sending directly: each type becomes its own message to
// this module, with the module from ConsumerOfServerType passed along. A message without a body
// skips that type and the rest still go out.
void CMSClientMdl::RequestServerLists(const std::vector<int32_t>& types) {
  if (m_entity == nullptr) return;
  for (int32_t type : types) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_GET_SERVER_LIST);
    auto* body = msg->Body<GetServerListMsg>();
    if (body == nullptr) continue;
    body->m_cmd = VPSDK_CMD_GET_SERVER_LIST;
    body->m_serverType = type;
    body->m_sequence = static_cast<int32_t>(NextSequence());
    msg->Post(this, ConsumerOfServerType(type), 0);
  }
}

int32_t CMSClientMdl::HandleGetServerList(VPSDKMessage* msg) {
  auto* body = msg->Body<GetServerListMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetServerListRequest>();
  request->type = static_cast<uint32_t>(body->m_serverType);
  // On success msg stays waiting under a fresh sequence number, not the one in its body, until
  // OnGetServerListResponse fills and answers it.
  return SendAndWait(std::move(request), msg, NextSequence(), true);
}

void CMSClientMdl::OnGetServerListResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* largeBody) {
  auto* body = waiting->Body<GetServerListMsg>();
  if (body == nullptr) return;
  const int32_t type = static_cast<int32_t>(body->m_serverType);
  const cfl::HTTPCommon& pdu = reply->pdu();
  // Text and length must come from the same source: ContentLength goes with the separate large
  // body, getBodyLength with the body held inside the PDU.
  const char* text = largeBody ? largeBody : reinterpret_cast<const char*>(pdu.getBody());
  const int32_t length = largeBody ? pdu.ContentLength : pdu.getBodyLength();
  // Hosts that are no plain address text are dropped here, before any URL
  // or connect can see them.
  const ServerListRecords records = ParseServerListReply(text, length, static_cast<uint32_t>(type));
  if (records.refused > 0) DSL_LOG_WARN("[PSDK] server list type %d: %d entries refused", type, records.refused);

  std::map<std::string, ServerAddressList> lists;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
    for (const auto& [id, addresses] : records.addresses) {
      // Indexing creates the entry before an address is accepted, so an id whose PCS addresses all
      // fail the probe still appears in the answer, with an empty list.
      ServerAddressList& out = lists[id];
      for (const ServerListAddress& a : addresses) {
        if (type == VPSDK_SERVER_TYPE_PCS && !PcsAddressReachable(a.host, a.port)) continue;
        ServerAddress entry;
        BoundedCopy(entry.addr, a.host.c_str());
        entry.port = a.port;
        out.push_back(entry);
        if (type == kServerTypeMgw) {
          m_mgwAddr = entry.addr;
          m_mgwPort = entry.port;
        }
        m_lastServerOfType[type] = LastServer{type, entry.addr, entry.port};
        if (type == VPSDK_SERVER_TYPE_DMS || type == VPSDK_SERVER_TYPE_PES || type == VPSDK_SERVER_TYPE_ADS) {
          m_serverAddressSet.emplace(entry.addr, entry.port);  // the first port seen stays
        }
      }
    }
  }
  // The body is completed before Reply, since Reply hands the result to the requester.
  body->m_addresses = std::move(lists);
  body->m_orgs = records.orgCodes;
  waiting->Reply(0);
}

int32_t CMSClientMdl::HandleQueryDevServer(VPSDKMessage* msg) {
  auto* body = msg->Body<QueryDevServerMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  std::string device;
  // Drops the characters that separate form fields or lines and stops at 63 kept characters. For
  // example, "A&B=1" becomes "AB1", so the id cannot add a field to the form built below.
  for (const char* p = body->m_deviceId; *p && device.size() < 63; ++p) {
    if (*p != '&' && *p != '=' && *p != '\r' && *p != '\n') device += *p;
  }
  const std::string form = "id=" + std::to_string(static_cast<uint32_t>(m_userId)) + "&devid=" + device +
                           "&reserved=" + std::to_string(body->m_unitKind);
  return SendRawAndWait("cuGetDevDms", form, msg, NextSequence(), true);
}

// Answers 0 even when the reply is empty or not parsable; both output fields are then empty
// strings, which is how the requester can tell that no server was named.
void CMSClientMdl::OnGetDevDmsResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large) {
  auto* body = waiting->Body<QueryDevServerMsg>();
  if (body == nullptr) return;
  const cfl::HTTPCommon& pdu = reply->pdu();
  const char* text = large ? large : reinterpret_cast<const char*>(pdu.getBody());
  const int32_t length = large ? pdu.ContentLength : pdu.getBodyLength();
  pugi::xml_document doc;
  if (text != nullptr && length > 0) doc.load_buffer(text, static_cast<size_t>(length));
  auto element = [&doc](const char* name) {
    // Searches the whole document depth-first and takes the first node of that name, so the
    // nesting of the reply does not matter. The returned text belongs to doc and must be copied
    // while doc lives.
    pugi::xml_node node = doc.find_node([name](pugi::xml_node n) { return std::strcmp(n.name(), name) == 0; });
    return node ? node.text().get() : "";
  };
  BoundedCopy(body->m_serverId, element("dmsId"));
  BoundedCopy(body->m_serverAddr, element("dmsAddr"));
  waiting->Reply(0);
}

int32_t CMSClientMdl::HandleGetServerInfo(VPSDKMessage* msg) {
  auto* body = msg->Body<GetServerInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  if (!m_loggedIn.load()) return VPSDK_RET_NOT_LOGGED_IN;
  dsl::DAutoLock<dsl::DMutex> lock(m_directMutex);
  auto it = m_lastServerOfType.find(body->m_serverType);
  if (it == m_lastServerOfType.end()) return kNoServerOfType;
  body->m_answer = it->second.addr.substr(0, kAddressLen - 1) + ":" + std::to_string(it->second.port);
  msg->Reply(0);
  return 0;
}

}  // namespace VPSdk
