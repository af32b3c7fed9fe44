/*
 * Describes the bodies for file, message, stored-data, server-list and group exchanges, and parses
 * two replies that a field table does not cover. The requests and the message reply use field
 * tables; the other replies take the raw layout and leave their text to the caller. For stored
 * data that text goes to parseBody, which fills a size and an owned XML buffer. For server lists
 * it goes to parseServerList, which adds to two maps keyed by server id, so results build up over
 * several calls.
 */
#include "platform/protocol/live/ServerListMessages.h"

#include <cstdlib>
#include <cstring>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerLength.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

namespace {

const CFLField kGetFileFields[] = {
    CFL_FIELD(CFLCUGetFileRequest, id, "id"),
    CFL_FIELD(CFLCUGetFileRequest, type, "type"),
    CFL_FIELD(CFLCUGetFileRequest, compresstype, "compresstype"),
    CFL_FIELD(CFLCUGetFileRequest, filename, "filename"),
    CFL_FIELD(CFLCUGetFileRequest, _orgCode, "_orgCode"),
};
const CFLBodyLayout kGetFileBody = formBody(kGetFileFields, 384, 384);

// `code` is signed but flagged to travel unsigned, and the two 64-bit parameters carry CFL_ATOLL.
// `msg2` stands before `msg1` here, the reverse of the reply table.
const CFLField kMessageFields[] = {
    CFL_FIELD(CFLCUMessageRequest, code, "code", CFL_AS_UNSIGNED),
    CFL_FIELD(CFLCUMessageRequest, fromtype, "fromtype"),
    CFL_FIELD(CFLCUMessageRequest, totype, "totype"),
    CFL_FIELD(CFLCUMessageRequest, param1, "param1", CFL_ATOLL),
    CFL_FIELD(CFLCUMessageRequest, param2, "param2", CFL_ATOLL),
    CFL_FIELD(CFLCUMessageRequest, msg2, "msg2"),
    CFL_FIELD(CFLCUMessageRequest, msg1, "msg1"),
};
const CFLBodyLayout kMessageBody = formBody(kMessageFields, 3200, 3200);

const CFLField kMessageReplyFields[] = {
    CFL_FIELD(CFLCUMessageResponse, code, "code"),
    CFL_FIELD(CFLCUMessageResponse, msg1, "msg1"),
    CFL_FIELD(CFLCUMessageResponse, msg2, "msg2"),
};
const CFLBodyLayout kMessageReplyBody = elementXmlBody(kMessageReplyFields);

const CFLField kLoadDataFields[] = {
    CFL_FIELD(CFLCULoadDataRequest, clientid, "clientid"),
    CFL_FIELD(CFLCULoadDataRequest, filename, "filename"),
};
const CFLBodyLayout kLoadDataBody = formBody(kLoadDataFields, 384, 512);

const CFLField kServerListFields[] = {CFL_FIELD(CFLCUGetServerListRequest, type, "type")};
const CFLBodyLayout kServerListBody = formBody(kServerListFields, 128, 128);

const CFLField kGetGroupFields[] = {
    CFL_FIELD(CFLCUGetGroupRequest, id, "id"),
    CFL_FIELD(CFLCUGetGroupRequest, type, "type"),
    CFL_FIELD(CFLCUGetGroupRequest, subType, "subType"),
    CFL_FIELD(CFLCUGetGroupRequest, code, "code"),
    CFL_FIELD(CFLCUGetGroupRequest, reserved, "reserved"),
};
const CFLBodyLayout kGetGroupBody = formBody(kGetGroupFields, 256, 256);

struct ServerUnit {
  uint32_t type;
  const char* unit;
};
// The server list names type 28 "SCS" (the header's unit table says "SC").
constexpr ServerUnit kServerUnits[] = {
    {4, "DMS"},       {11, "PES"},      {12, "PCS"},          {13, "PTS"},         {15, "ASC"},
    {16, "ADS"},      {21, "ADP"},      {23, "VQDS"},         {24, "APP_SNAP"},    {25, "APP_ALARMOUT"},
    {28, "SCS"},      {29, "IVSFPTS"},  {30, "MCDDOOR"},      {31, "MCDALARM"},    {32, "MCDGATE"},
    {33, "MCDLED"},   {34, "MCDPE"},    {40, "FQS"},          {103, "MGW"},        {105, "DGW"},
    {106, "PATROL"},
};

}  // namespace

CFLCUGetFileRequest::CFLCUGetFileRequest() : CFLLiveRequest(44, kGetFileBody) {}
CFLCUGetFileResponse::CFLCUGetFileResponse() : CFLLiveResponse(44, kRawReplyBody) {}
CFLCUMessageRequest::CFLCUMessageRequest() : CFLLiveRequest(47, kMessageBody) {}
CFLCUMessageResponse::CFLCUMessageResponse() : CFLLiveResponse(47, kMessageReplyBody) {}
CFLCULoadDataRequest::CFLCULoadDataRequest() : CFLLiveRequest(87, kLoadDataBody) {}
CFLCULoadDataResponse::CFLCULoadDataResponse() : CFLLiveResponse(87, kRawReplyBody) {}
CFLCUGetServerListRequest::CFLCUGetServerListRequest() : CFLLiveRequest(156, kServerListBody) {}
CFLCUGetServerListResponse::CFLCUGetServerListResponse() : CFLLiveResponse(156, kRawReplyBody) {}
CFLCUGetGroupRequest::CFLCUGetGroupRequest() : CFLLiveRequest(173, kGetGroupBody) {}
CFLCUGetGroupResponse::CFLCUGetGroupResponse() : CFLLiveResponse(173, kRawReplyBody) {}

int32_t CFLCULoadDataResponse::parseBody(const char* text, int32_t length) {
  if (text == nullptr) return -1;
  if (length < 0) length = 0;
  // An empty body still gets one byte, so getXml returns an empty string and not null. Otherwise
  // the body length is enough: the key "xml" takes at least three characters of it, which leaves
  // room for the value's terminator.
  const size_t capacity = static_cast<size_t>(length) > 0 ? static_cast<size_t>(length) : 1;
  // This frees the buffer of an earlier call, so a pointer obtained from getXml before must not be
  // used afterwards.
  xml = std::make_unique<char[]>(capacity);  // zeroed
  bool refused = false;  // a stated size no body can have
  // strnlen ends the text at the first NUL but never reads past `length`, so the text need not be
  // terminated.
  walkFormPieces(std::string_view(text, strnlen(text, static_cast<size_t>(length))), true,
                 [this, capacity, &refused](std::string_view key, std::string_view value) {
                   if (key == "size") {
                     const PeerLength stated = readPeerLength(value, UINT32_MAX);
                     // A refusal sticks: a valid "size" later in the body does not clear it. The
                     // walk goes on, so `xml` can be filled even when the result is -1.
                     refused = refused || !stated.ok();
                     size = static_cast<uint32_t>(stated.value);
                   } else if (key == "xml") {
                     boundedCopy(xml.get(), capacity, value.data(), value.size());
                   }
                 });
  return refused ? -1 : 0;
}

// Linear search over the table; the returned name is a string literal, so it stays valid and must
// not be freed. parseServerList treats nullptr as a bad argument.
const char* serverListUnitName(uint32_t serverType) {
  for (const ServerUnit& u : kServerUnits) {
    if (u.type == serverType) return u.unit;
  }
  return nullptr;
}

// Type 4 gives the unit "DMS", so the parser enters "DMSList" and then visits its "DMS" elements
// one after another. The addresses of an element are appended under its "Id".
int32_t CFLCUGetServerListResponse::parseServerList(const char* text, int32_t length, uint32_t serverType) {
  if (text == nullptr || length < 0) return kServerListBadArgument;
  const char* unit = serverListUnitName(serverType);
  if (unit == nullptr) return kServerListBadArgument;
  const std::string listName = std::string(unit) + "List";
  // Not XML, a server element without "Id" or "TcpListenInfo", or a port
  // that is no number: a failed reply. What was read before stays in the maps.
  XmlDoc doc;
  if (!doc.loadString(std::string(text, strnlen(text, static_cast<size_t>(length))))) return kServerListMalformed;
  if (!doc.hasNode(listName.c_str())) return kServerListNoList;
  doc.enterNode(listName.c_str());
  if (!doc.hasNode(unit)) return kServerListNoList;
  doc.enterNode(unit);
  // The hasNode check above has established that a first element exists, so the body may run
  // before nextNode is asked for another.
  do {
    const std::string id = doc.getAttr("Id");
    if (!doc.ok()) return kServerListMalformed;
    // The entry is created before the addresses are read, so a server without a usable address
    // still appears with an empty vector. Reading the same id again appends, and repeated
    // addresses are kept.
    std::vector<ServerAddress>& addrs = m_serverAddrs[id];
    std::string list = doc.getAttr("TcpListenInfo");
    if (!doc.ok()) return kServerListMalformed;
    std::string host;
    int32_t port = 0;
    for (bool last = false; !last && !list.empty();) {
      // Both are reset so that an incomplete entry cannot inherit the host or port of the one
      // before it.
      host.clear();
      port = 0;
      last = splitHostPort(list, host, port);
      if (port < 0) return kServerListMalformed;  // a port that is no number
      // An empty host or a zero port skips just this entry, whereas the negative port above ends
      // the whole parse.
      if (host.empty() || port == 0) continue;
      ServerAddress a;
      boundedCopy(a.host, sizeof a.host, host.c_str());
      a.port = port;
      addrs.push_back(a);
    }
    // "OrgCode" is optional: without it no entry is made and an earlier one stays, while a later
    // code for the same id replaces the old one.
    if (doc.hasAttr("OrgCode")) m_serverOrgCodes[id] = doc.getAttr("OrgCode");
  } while (doc.nextNode(unit));
  return kServerListRead;
}

}  // namespace cfl
