#include "platform/client/cms/CMSFileReplies.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/ServerSession.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/devices/ResourceMessages.h"
#include "platform/protocol/framework/PeerNumber.h"
#include "platform/protocol/live/ServerListMessages.h"

namespace VPSdk {

namespace {

// Stores the file (its bytes and a zero) in the reply block of the waiting
// body `Body`; false when the waiting message has another body.
template <class Body>
bool StoreInReply(VPSDKMessage* waiting, const BodyView& file) {
  Body* body = waiting->Body<Body>();
  if (body == nullptr) return false;
  body->m_reply.Assign(file.data, static_cast<int32_t>(file.length));
  return true;
}

// The "host[:port]" entries of an e-map address list ("|"-separated): a
// missing or empty host is the CMS's, a missing or empty port 80. Hosts that
// are not plain addresses or names are never probed. *readable turns false
// for a port that is no number.
std::vector<ServerAddressEntry> EmapEntries(const std::string& list, const char* cmsAddress, int32_t defaultPort,
                                            bool* readable) {
  std::vector<ServerAddressEntry> entries;
  size_t start = 0;
  while (start <= list.size()) {
    size_t bar = list.find('|', start);
    if (bar == std::string::npos) bar = list.size();
    const std::string entry = list.substr(start, bar - start);
    start = bar + 1;
    if (entry.empty()) continue;
    const size_t colon = entry.find(':');
    std::string host = entry.substr(0, colon);
    const std::string port = colon == std::string::npos ? "" : entry.substr(colon + 1);
    if (host.empty()) host = cmsAddress;
    ServerAddressEntry e;
    e.port = defaultPort;
    if (!port.empty() && !cfl::readPeerNumber(port, &e.port)) *readable = false;
    if (host.size() > static_cast<size_t>(CMSFileReplies::kEmapHostMax) || !cfl::isPlainHost(host)) continue;
    BoundedCopy(e.addr, host.c_str());
    entries.push_back(e);
  }
  return entries;
}

// The first reachable entry, or null (all are probed together).
const ServerAddressEntry* FirstReachable(std::vector<ServerAddressEntry>& entries) {
  if (entries.empty()) return nullptr;
  ProbeServerAddresses(entries.data(), static_cast<int32_t>(entries.size()), CMSFileReplies::kProbeTimeoutMs, 1);
  for (const ServerAddressEntry& e : entries) {
    if (e.reachable) return &e;
  }
  return nullptr;
}

// A received text kept with its closing zero counted in its length.
void StoreText(OwnedBuffer& into, const char* data, int32_t n) {
  into.Assign(data, n);
  into.length = n + 1;
}

}  // namespace

// ---- Steps ----------------------------------------------------------------------------

int32_t StoreReceivedFile(VPSDKMessage* waiting, const char* data, size_t length) {
  if (data == nullptr || length == 0) return -1;
  const BodyView file{data, length};
  const int32_t n = static_cast<int32_t>(length);
  switch (waiting->GetInnerMsg()->m_cmd) {
    case VPSDK_CMD_USER_ORG_INFO:
      if (auto* org = waiting->Body<UserOrgInfoMsg>()) StoreText(org->m_data, data, n);
      return 0;
    case VPSDK_CMD_GET_TV_WALL_INFO:
      if (auto* wall = waiting->Body<GetTvWallInfoMsg>()) StoreText(wall->m_data, data, n);
      return 0;
    case VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS:
    case VPSDK_CMD_ASK_FOR_LAST_DEV_STATUS:
    case VPSDK_CMD_ASK_FOR_LAST_GAS_STATUS:
    case VPSDK_CMD_GET_USER_INFO_LIST:
    case VPSDK_CMD_GET_CLASS_CHANGE_INFO:
    case VPSDK_CMD_GET_OSD_TEMPLAT:
      StoreInReply<AskForAreaInfoMsg>(waiting, file);
      return 0;
    case VPSDK_CMD_GET_ALL_DEV_THIRD_STREAM:
      StoreInReply<GetAllDevThirdStreamMsg>(waiting, file);
      return 0;
    case VPSDK_CMD_AREA_TIME_RANGE:
      StoreInReply<AskForAreaPointsMsg>(waiting, file);
      return 0;
    case VPSDK_CMD_GET_EMAP_CAR_ICON_TYPE: {
      // The file is the icon type's number: one that is no number, or one
      // the caller's field cannot hold as written, is no answer.
      int32_t type = 0;
      if (!cfl::readPeerValue(std::string_view(data, length), &type)) return kFileUnreadable;
      if (auto* icon = waiting->Body<GetEmapCarIconTypeMSg>()) icon->m_value = type;
      return 0;
    }
    case VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID:
      if (auto* dev = waiting->Body<GetDevInfoByRegDevIdMsg>()) {
        const std::string text(data, length);
        if (dev->m_wait) {
          dev->SetReply(text.c_str());  // the waiter is woken instead of answered
          return 1;
        }
        dev->m_reply = text.c_str();
      }
      return 0;
    default:
      return 0;  // nothing kept for other types
  }
}

int32_t StoreLoadedData(VPSDKMessage* waiting, const std::string& form) {
  auto parsed = dsl::MakeRef<cfl::CFLCULoadDataResponse>();
  if (parsed->parseBody(form.c_str(), static_cast<int32_t>(form.size())) != 0 || FormField(form, "size").empty() ||
      form.find("xml=") == std::string::npos) {
    return CMSFileReplies::kBadDataForm;
  }
  // A size beyond the XML that arrived would copy from past the text.
  const size_t held = std::strlen(parsed->getXml());
  if (parsed->getSize() > held) {
    DSL_LOG_INFO("[PSDK] OnLoadDataResponse: size %u beyond the %zu characters received",
                 static_cast<unsigned>(parsed->getSize()), held);
    return CMSFileReplies::kBadDataForm;
  }
  OwnedBuffer* data = nullptr;
  if (auto* owner = waiting->Body<GetOwnerFileMsg>()) data = &owner->m_data;
  if (auto* cali = waiting->Body<LoadMCaliInfoMsg>()) data = &cali->m_data;
  if (data != nullptr) {
    data->Assign(parsed->getXml(), static_cast<int32_t>(parsed->getSize()));
    data->length = static_cast<int32_t>(parsed->getSize()) + 1;
  }
  if (auto* rights = waiting->Body<AskForAreaRightsMsg>()) {
    rights->m_reply.Assign(parsed->getXml(), static_cast<int32_t>(parsed->getSize()));
  }
  return 0;
}

int32_t ChooseEmapServer(const std::string& ip, const std::string& addr, int32_t port, const char* cmsAddress,
                         GetConfigInfoMsg& body) {
  bool readable = true;
  if (!addr.empty()) {
    std::vector<ServerAddressEntry> entries =
        EmapEntries(addr, cmsAddress, CMSFileReplies::kDefaultEmapPort, &readable);
    if (!readable) return VPSDK_RET_BAD_REPLY;
    if (const ServerAddressEntry* found = FirstReachable(entries)) {
      BoundedCopy(body.m_addr, found->addr);
      body.m_port = found->port;
    } else {
      BoundedCopy(body.m_addr, cmsAddress);
      body.m_port = port;
    }
    return 0;
  }
  if (ip.empty()) return CMSFileReplies::kNoEmapAddress;
  // At most two addresses; every one carries the reply's port.
  static constexpr size_t kMaxIpEntries = 2;
  std::vector<ServerAddressEntry> entries = EmapEntries(ip, cmsAddress, port, &readable);
  if (!readable) return VPSDK_RET_BAD_REPLY;
  if (entries.size() > kMaxIpEntries) entries.resize(kMaxIpEntries);
  for (ServerAddressEntry& e : entries) e.port = port;
  const ServerAddressEntry* found = FirstReachable(entries);
  BoundedCopy(body.m_addr, found ? found->addr : cmsAddress);
  body.m_port = port;
  return 0;
}

// ---- Replies (worker) -----------------------------------------------------------------

int32_t CMSFileReplies::OnGetFileResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large) {
  const BodyView file = BodyOf(reply, large);
  const int32_t r = StoreReceivedFile(waiting, file.data, file.length);
  if (r == kFileUnreadable) {
    waiting->Reply(kEmptyFile);
    return -1;
  }
  if (r < 0) {
    // Nothing to store, but the caller must still hear: left unanswered it
    // would wait out its whole time-out for a file that is not coming.
    DSL_LOG_ERR("[PSDK] OnGetFileResponse, the length of file is 0 or -1");
    waiting->Reply(kEmptyFile);
    return -1;
  }
  if (r == 0) waiting->Reply(0);
  return 0;
}

int32_t CMSFileReplies::OnLoadDataResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large) {
  const BodyView text = BodyOf(reply, large);
  const int32_t r = StoreLoadedData(waiting, std::string(text.data ? text.data : "", text.length));
  waiting->Reply(r);
  return r == 0 ? 0 : -1;
}

int32_t CMSFileReplies::OnGetEmapInfoResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large) {
  auto* body = waiting->Body<GetConfigInfoMsg>();
  pugi::xml_document doc;
  ReplyRead read;
  // Only kind 0 is ever sent: another kind here reads as no answer to it.
  read.Require(body != nullptr && body->m_configKind == 0 && LoadBodyXml(doc, reply, large));
  int32_t port = 0;
  read.Optional(doc.document_element(), "port", &port);  // a port that is there must read
  if (!read.ok()) {
    AnswerUnreadReply(waiting);
    return -1;
  }
  char cms[kAddressLen] = {};
  m_context.session.CopyServerAddress(cms, sizeof cms);
  const int32_t r = ChooseEmapServer(ElementText(doc, "ip"), ElementText(doc, "addr"), port, cms, *body);
  waiting->Reply(r);
  return r == 0 ? 0 : -1;
}

}  // namespace VPSdk
