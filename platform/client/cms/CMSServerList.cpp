/*
 * Asks the central management server for the addresses of other servers, filters the replies and
 * hands them to the modules that use them. RequestServerLists posts one message per type in the
 * consumer's name; HandleGetServerList sends it, and OnGetServerListResponse fills and answers it.
 * A table row per server type decides who consumes the list, whether addresses are probed or
 * collected, and what a registration notice triggers. Addresses seen on the way are remembered
 * under m_mutex, which the direct calls at the end also take, as do the edits to the post-login
 * types.
 */
#include "platform/client/cms/CMSServerList.h"

#include <arpa/inet.h>

#include <pugixml.hpp>

#include <cctype>
#include <iterator>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSContext.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/devices/StatusMessages.h"
#include "platform/protocol/live/ServerListMessages.h"

namespace VPSdk {

bool IsAddressText(const std::string& host) {
  if (host.empty() || host.size() > static_cast<size_t>(kServerHostMax)) return false;
  // Sized for the larger IPv6 form, which also leaves room for an IPv4 result; only the success of
  // the conversion matters, the bytes are not used.
  unsigned char buffer[sizeof(in6_addr)];
  if (inet_pton(AF_INET, host.c_str(), buffer) == 1) return true;
  if (inet_pton(AF_INET6, host.c_str(), buffer) == 1) return true;
  // A host name: labels of letters, digits and "-", joined by ".".
  if (host.front() == '.' || host.front() == '-' || host.back() == '.' || host.back() == '-') return false;
  bool sawLetter = false;
  for (size_t i = 0; i < host.size(); ++i) {
    // isalpha and isdigit are undefined for negative values other than EOF, which a plain char can
    // hold for bytes above 127.
    const unsigned char c = static_cast<unsigned char>(host[i]);
    if (std::isalpha(c)) {
      sawLetter = true;
    } else if (!std::isdigit(c) && c != '-' && c != '.') {
      return false;
    }
    // Two dots in a row would make an empty label; the dots at either end were already refused
    // above.
    if (c == '.' && i + 1 < host.size() && host[i + 1] == '.') return false;
  }
  // All digits and dots but not a valid IPv4 address: no host name either.
  return sawLetter;
}

// Tells three outcomes apart: no text gives empty records, a broken list sets malformed, and a
// readable list gives its addresses with the number of refused entries. One bad entry does not
// spoil the rest of the list.
ServerListRecords ParseServerListReply(const char* text, int32_t length, uint32_t serverType) {
  ServerListRecords records;
  if (text == nullptr || length < 1) return records;
  cfl::CFLCUGetServerListResponse reply;
  // No list of the type is an empty one; a list that breaks is no list.
  records.malformed = reply.parseServerList(text, length, serverType) == cfl::kServerListMalformed;
  if (records.malformed) return records;
  for (const auto& [id, list] : reply.m_serverAddrs) {
    // The id's entry is created before its addresses are checked, so an id whose addresses are all
    // refused stays in the result with an empty list.
    std::vector<ServerListAddress>& out = records.addresses[id];
    for (const cfl::ServerAddress& a : list) {
      std::string host(a.host);
      // Port 0 and anything above 65535 cannot be connected to, so such an entry is counted and
      // skipped like one with a bad host.
      if (!IsAddressText(host) || a.port <= 0 || a.port > 65535) {
        ++records.refused;
        continue;
      }
      out.push_back({host, a.port});
    }
  }
  records.orgCodes = reply.m_serverOrgCodes;
  return records;
}

}  // namespace VPSdk

// ---- CMSServerLists ------------------------------------------------------------

namespace VPSdk {

namespace {

constexpr int32_t kNoServerOfType = 1000524;
constexpr int32_t kProbeTimeoutMs = 3000;
constexpr const char* kLoopback = "127.0.0.1";
constexpr size_t kDeviceIdMax = 63;

// The module that asks for a type's list and receives it.
enum class ListConsumer { kServerManager, kPcsClient, kScsClient };
// What a registration notice (cuFunMessage 90, 167) of the type does.
enum class OnRegistration { kNothing, kListAgain, kDeviceStatus };

// A device server (SNVD) registered: msg1 names the device, param2 its status.
constexpr int32_t kServerTypeDeviceServer = 6;

// One row gathers what differs between server types, so the request, reply and registration code
// can look a type up instead of testing for it.
struct ServerTypeRow {
  int32_t type;
  ListConsumer consumer;
  bool probed;        // an entry stays only when it answers a connect
  bool collected;     // its addresses join the server address set
  bool mediaGateway;  // its address is the media gateway's
  OnRegistration registration;
};

constexpr ServerTypeRow kServerTypes[] = {
    {VPSDK_SERVER_TYPE_DMS, ListConsumer::kServerManager, false, true, false, OnRegistration::kListAgain},
    {kServerTypeDeviceServer, ListConsumer::kServerManager, false, false, false, OnRegistration::kDeviceStatus},
    {VPSDK_SERVER_TYPE_PES, ListConsumer::kServerManager, false, true, false, OnRegistration::kListAgain},
    {VPSDK_SERVER_TYPE_PCS, ListConsumer::kPcsClient, true, false, false, OnRegistration::kNothing},
    {VPSDK_SERVER_TYPE_ADS, ListConsumer::kServerManager, false, true, false, OnRegistration::kListAgain},
    {VPSDK_SERVER_TYPE_SCS, ListConsumer::kScsClient, false, false, false, OnRegistration::kListAgain},
    {VPSDK_SERVER_TYPE_MGW, ListConsumer::kServerManager, false, false, true, OnRegistration::kNothing},
};
// Used for a type without a row: the server manager gets its list, nothing is probed or collected,
// and a registration notice does nothing.
constexpr ServerTypeRow kOtherServerType = {0, ListConsumer::kServerManager, false, false, false,
                                            OnRegistration::kNothing};

// Takes 64 bits so that a wide value is compared before any narrowing: 4294967302 (2^32 + 6) does
// not pass for type 6. The returned row is a constant of the tables above, so references to it
// stay valid.
const ServerTypeRow& RowOf(int64_t type) {
  for (const ServerTypeRow& row : kServerTypes) {
    if (row.type == type) return row;
  }
  return kOtherServerType;
}

// Asked for after every login, in this order; DisableAdsServerList and
// EnableDmsServerList edit the module's copy.
constexpr int32_t kPostLoginTypes[] = {VPSDK_SERVER_TYPE_ADS, VPSDK_SERVER_TYPE_PCS, VPSDK_SERVER_TYPE_PES,
                                       VPSDK_SERVER_TYPE_SCS};
// Asked for once per login, after its first tree.
constexpr int32_t kPostTreeTypes[] = {VPSDK_SERVER_TYPE_DMS, VPSDK_SERVER_TYPE_ADS};

}  // namespace

CMSServerLists::CMSServerLists(const CMSContext& context)
    : CMSPart(context), m_postLoginTypes(std::begin(kPostLoginTypes), std::end(kPostLoginTypes)) {}

VPSDKModule* CMSServerLists::ConsumerOfServerType(int32_t type) const {
  // Used without a null check, so the caller must make sure there is an entity, as
  // RequestServerLists does.
  VPSDKEntityImpl* entity = m_context.entity;
  switch (RowOf(type).consumer) {
    case ListConsumer::kPcsClient:
      return entity->GetPCSClientMdl();
    case ListConsumer::kScsClient:
      return entity->GetSCSClientMdl();
    case ListConsumer::kServerManager:
      break;
  }
  return entity->GetServerMgrMdl();
}

void CMSServerLists::RequestPostLoginLists() {
  std::vector<int32_t> types;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
    // Copied under the lock and posted after it is released, so m_mutex is not held while messages
    // are made and posted.
    types = m_postLoginTypes;
  }
  RequestServerLists(types);
}

void CMSServerLists::RequestPostTreeLists() {
  RequestServerLists(std::vector<int32_t>(std::begin(kPostTreeTypes), std::end(kPostTreeTypes)));
}

// Without an entity there are no consumer modules, so nothing is posted. A message without a body
// skips just its own type; the remaining types are still asked for.
void CMSServerLists::RequestServerLists(const std::vector<int32_t>& types) {
  if (m_context.entity == nullptr) return;
  for (int32_t type : types) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_GET_SERVER_LIST);
    auto* body = msg->Body<GetServerListMsg>();
    if (body == nullptr) continue;
    body->m_cmd = VPSDK_CMD_GET_SERVER_LIST;
    body->m_serverType = type;
    body->m_sequence = static_cast<int32_t>(m_context.NextSequence());
    // The message goes to this module for sending, and the consumer is named as the one that gets
    // the answer.
    msg->Post(&m_context.module, ConsumerOfServerType(type), 0);
  }
}

int32_t CMSServerLists::HandleGetServerList(VPSDKMessage* msg) {
  auto* body = msg->Body<GetServerListMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetServerListRequest>();
  if (!FieldFit()(request->type, body->m_serverType)) return kValueDoesNotFit;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

// A PCS entry is kept only when it answers; a loopback entry is tried at the
// CMS's own address, as the PCS module will replace it with that address.
bool CMSServerLists::PcsAddressReachable(const std::string& host, int32_t port) {
  ServerAddressEntry probe;
  // Only the probe uses the replaced address; the list entry itself keeps its loopback text.
  BoundedCopy(probe.addr, host == kLoopback ? m_context.session.GetServerAddress() : host.c_str());
  probe.port = port;
  // A single entry is probed, and the mark the probe leaves in it is the result.
  ProbeServerAddresses(&probe, 1, kProbeTimeoutMs, 1);
  return probe.reachable;
}

void CMSServerLists::Remember(int32_t type, const char* addr, int32_t port) {
  const ServerTypeRow& row = RowOf(type);
  if (row.mediaGateway) {
    m_mgwAddr = addr;
    m_mgwPort = port;
  }
  m_lastServerOfType[type] = LastServer{type, addr, port};
  if (row.collected) m_serverAddressSet.emplace(addr, port);  // the first port seen stays
}

void CMSServerLists::OnGetServerListResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* largeBody) {
  auto* body = waiting->Body<GetServerListMsg>();
  if (body == nullptr) {
    AnswerUnreadReply(waiting);
    return;
  }
  const int32_t type = static_cast<int32_t>(body->m_serverType);
  // Takes the text from the reply itself or from the large body passed beside it, so the parser
  // below needs to handle only one form.
  const BodyView text = BodyOf(reply, largeBody);
  // Hosts that are no plain address text are dropped here, before any URL
  // or connect can see them.
  const ServerListRecords records =
      ParseServerListReply(text.data, static_cast<int32_t>(text.length), static_cast<uint32_t>(type));
  if (records.malformed) {
    AnswerUnreadReply(waiting);
    return;
  }
  if (records.refused > 0) DSL_LOG_WARN("[PSDK] server list type %d: %d entries refused", type, records.refused);

  const bool probed = RowOf(type).probed;
  // Built apart from the message and moved in at the end, so the waiting body changes in one step
  // after the filtering is done.
  std::map<std::string, ServerAddressList> lists;
  for (const auto& [id, addresses] : records.addresses) {
    // As in the parser, the id is entered first: a server whose addresses all fail the probe is
    // still listed, without addresses.
    ServerAddressList& out = lists[id];
    for (const ServerListAddress& a : addresses) {
      if (probed && !PcsAddressReachable(a.host, a.port)) continue;
      ServerAddress entry;
      BoundedCopy(entry.addr, a.host.c_str());
      entry.port = a.port;
      out.push_back(entry);
      // The lock is taken after the probe and released at the end of the round, so waiting for a
      // connect does not block callers of the direct methods.
      dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
      Remember(type, entry.addr, entry.port);
    }
  }
  body->m_addresses = std::move(lists);
  body->m_orgs = records.orgCodes;
  // An empty list is also a success; the consumer sees it from the map.
  waiting->Reply(0);
}

int32_t CMSServerLists::HandleGetServerInfo(VPSDKMessage* msg) {
  auto* body = msg->Body<GetServerInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // This answer comes from memory, not from the server, so the login test is what keeps an address
  // from an earlier login from being given out while logged off.
  if (!m_context.session.LoggedIn()) return VPSDK_RET_NOT_LOGGED_IN;
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  auto it = m_lastServerOfType.find(body->m_serverType);
  if (it == m_lastServerOfType.end()) return kNoServerOfType;
  body->m_answer = it->second.addr.substr(0, kAddressLen - 1) + ":" + std::to_string(it->second.port);
  msg->Reply(0);
  return 0;
}

int32_t CMSServerLists::HandleQueryDevServer(VPSDKMessage* msg) {
  auto* body = msg->Body<QueryDevServerMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetDevDmsRequest>();
  request->id = static_cast<uint32_t>(m_context.session.m_userId);
  // The device id is limited to 63 bytes before it is copied into the request.
  BoundedCopy(request->devid, FormValue(body->m_deviceId).substr(0, kDeviceIdMax).c_str());
  // The kind of server asked for (DMS, PES or ADS, as the server manager
  // chose): the platform answers the server of that kind serving the device.
  if (!FieldFit()(request->reserved, body->m_serverType)) return kValueDoesNotFit;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

void CMSServerLists::OnGetDevDmsResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large) {
  auto* body = waiting->Body<QueryDevServerMsg>();
  auto* response = dynamic_cast<cfl::CFLCUGetDevDmsResponse*>(reply);
  // Both the waiting body and the reply's class are checked before either is touched; a mismatch
  // answers the message as unread, so the caller is not left waiting.
  if (body == nullptr || response == nullptr) {
    AnswerUnreadReply(waiting);
    return;
  }
  BoundedCopy(body->m_serverId, response->dmsId);
  BoundedCopy(body->m_serverAddr, response->dmsAddr);
  waiting->Reply(0);
}

void CMSServerLists::OnServRegisterNotify(cfl::CFLCUMessageRequest* request) {
  // Kept at 64 bits until a row has matched; only then is the type narrowed for the new request.
  const int64_t type = static_cast<int64_t>(request->param1);
  const ServerTypeRow& row = RowOf(type);
  if (row.registration == OnRegistration::kListAgain) {
    // The notice is used only as a trigger: the whole list of the type is asked for again and
    // arrives through OnGetServerListResponse.
    RequestServerLists({static_cast<int32_t>(type)});
    return;
  }
  if (row.registration != OnRegistration::kDeviceStatus) return;
  const int32_t status = static_cast<int32_t>(request->param2);
  DSL_LOG_INFO("[PSDK] code[%s],status[%d]\n", request->msg1, status);
  DGP::DGroupParser* main = ParserOf(m_context.entity->GetMainTree());
  DGP::DeviceInfo info;
  // Only devices in the main tree are reported; the looked-up record itself is not used further.
  // Before a tree exists the notice is dropped.
  if (main == nullptr || main->GetDeviceInfo(request->msg1, &info) != 0) return;
  m_context.PostNoticeOf<DevStatusNotifyMsg>(VPSDK_CMD_DEV_STATUS_NOTIFY, true, [&](DevStatusNotifyMsg& b) {
    BoundedCopy(b.m_deviceId, request->msg1);
    // Only the low eight bits are passed on: a status of 0x101 is reported as 1.
    b.m_status = status & 0xff;
    DSL_LOG_INFO("cms report snvd(%s) status: %d", b.m_deviceId, b.m_status);
  });
}

void CMSServerLists::StopDependentModules() {
  VPSDKEntityImpl* entity = m_context.entity;
  // The three modules are independent of one another here: one that does not exist is skipped and
  // the others are still stopped.
  if (VPSDKModule* pcs = entity->GetPCSClientMdl()) pcs->StopMdl();
  if (ServerMgrMdl* manager = entity->GetServerMgrMdl()) manager->StopMdlMgr();
  if (VPSDKModule* scs = entity->GetSCSClientMdl()) scs->StopMdl();
}

void CMSServerLists::StartDependentModules() {
  VPSDKEntityImpl* entity = m_context.entity;
  if (VPSDKModule* pcs = entity->GetPCSClientMdl()) {
    // The name is set before Start, so the module already carries it when it begins to run.
    pcs->SetName("pcsClient");
    pcs->Start();
  }
  if (ServerMgrMdl* manager = entity->GetServerMgrMdl()) {
    manager->SetName("serverMgr");
    manager->Start();
  }
  if (VPSDKModule* scs = entity->GetSCSClientMdl()) {
    scs->SetName("scsClient");
    scs->Start();
  }
}

// ---- Direct calls -------------------------------------------------------------

int32_t CMSServerLists::GetMgwIp(char* buffer, int32_t length) {
  if (buffer == nullptr) return 0;
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  BoundedCopy(buffer, length, m_mgwAddr.c_str());
  // 1 says that the buffer was written, not that a gateway is known; an empty remembered address
  // is copied like any other.
  return 1;
}

int32_t CMSServerLists::GetMgwPort() {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  return m_mgwPort;
}

// Hands over and forgets: hosts are appended to the caller's list without their ports, and the set
// is emptied. A second call returns nothing new until another list of a collected type has
// arrived.
void CMSServerLists::TakeServerAddresses(std::list<std::string>& list) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  for (const auto& entry : m_serverAddressSet) list.push_back(entry.first);
  m_serverAddressSet.clear();
}

void CMSServerLists::DisableAdsServerList() {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  // Takes effect at the next RequestPostLoginLists. The post-tree types are a separate constant
  // list, so ADS is still asked for after the first tree.
  std::erase(m_postLoginTypes, VPSDK_SERVER_TYPE_ADS);
}

void CMSServerLists::EnableDmsServerList() {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  // Appended at the end, so with the default list DMS is asked for after ADS, PCS, PES and SCS.
  m_postLoginTypes.push_back(VPSDK_SERVER_TYPE_DMS);
}

}  // namespace VPSdk
