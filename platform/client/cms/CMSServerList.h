#pragma once
// The server lists the central management server hands out.
//
// The parser below turns a list reply into records the client keeps: for
// each server id its addresses (host text and port) and its organisation
// code. Hosts come from the platform and later go into URLs and connects, so
// only plain address text passes: a numeric IPv4 or IPv6 address or a host
// name of letters, digits, "-" and "." (no CR, LF, blanks, "/", "@" or
// anything else). Pure functions; any thread.
//
// `CMSServerLists` asks for the lists after a login and after the first tree
// of a login, answers each list request to the module that consumes it (the
// server manager, the PCS client, the SCS client; one row per server type),
// and keeps what the client core reads directly: the media gateway, the last
// server of each type and the address set of the device, alarm and PES
// servers. It also stops and starts those consumers around a lost connection.
// A part of the module (`CMSClientMdl`), which owns it; its handlers run on
// the module's worker, its direct calls on any thread under its own lock.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "platform/client/cms/CMSContext.h"
#include "platform/dsl/DMutex.h"

namespace VPSdk {

constexpr int32_t kServerHostMax = 45;  // the address fields hold 46 bytes

struct ServerListAddress {
  std::string host;
  int32_t port = 0;
};

struct ServerListRecords {
  std::map<std::string, std::vector<ServerListAddress>> addresses;  // server id -> addresses, in list order
  std::map<std::string, std::string> orgCodes;                      // server id -> organisation code
  int32_t refused = 0;                                              // entries dropped for their host text
  bool malformed = false;  // no XML, or a server without its id or addresses: the reply does not read
};

// True for a host text that may enter a URL or a connect.
bool IsAddressText(const std::string& host);

// Reads a `cuGetServerList` reply body for a server type (the root element
// is the type's name followed by "List"; type 28 is "SCS"). A reply without
// the type's list gives empty records; one that is no XML, or whose server
// lacks its id or addresses, is marked malformed. Entries with a refused
// host are dropped and counted.
ServerListRecords ParseServerListReply(const char* text, int32_t length, uint32_t serverType);

class CMSServerLists : private CMSPart {
 public:
  explicit CMSServerLists(const CMSContext& context);

  // ---- Requests (worker) ----
  int32_t HandleGetServerList(VPSDKMessage* msg);   // VPSDK_CMD_GET_SERVER_LIST
  int32_t HandleGetServerInfo(VPSDKMessage* msg);   // VPSDK_CMD_GET_SERVER_INFO
  int32_t HandleQueryDevServer(VPSDKMessage* msg);  // VPSDK_CMD_QUERY_DEV_SERVER

  // ---- Replies (worker) ----
  void OnGetServerListResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void OnGetDevDmsResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);

  // ---- Steps of the login, the trees and the pushes (worker) ----
  void RequestPostLoginLists();
  void RequestPostTreeLists();
  // One VPSDK_CMD_GET_SERVER_LIST per type to the module, each with its
  // consumer as sender.
  void RequestServerLists(const std::vector<int32_t>& types);
  // A server (or a device server) registered: cuFunMessage codes 90 and 167.
  void OnServRegisterNotify(cfl::CFLCUMessageRequest* request);
  // The modules that consume the lists (and hold the sessions made from
  // them), stopped by a lost connection and by a logout, and started by every
  // accepted login. Both may run twice: a running module is left running, a
  // stopped one stays stopped.
  void StopDependentModules();
  void StartDependentModules();

  // ---- Direct calls (any thread) ----
  int32_t GetMgwIp(char* buffer, int32_t length);
  int32_t GetMgwPort();
  void TakeServerAddresses(std::list<std::string>& list);
  void DisableAdsServerList();
  void EnableDmsServerList();

 private:
  VPSDKModule* ConsumerOfServerType(int32_t type) const;
  bool PcsAddressReachable(const std::string& host, int32_t port);
  // Keeps what the direct calls read of one listed address (lock held).
  void Remember(int32_t type, const char* addr, int32_t port);

  dsl::DMutex m_mutex;  // guards every member below
  std::vector<int32_t> m_postLoginTypes;
  std::string m_mgwAddr;
  int32_t m_mgwPort = 0;
  std::map<std::string, int32_t> m_serverAddressSet;  // address -> the first port seen
  struct LastServer {
    int32_t type = 0;
    std::string addr;
    int32_t port = 0;
  };
  std::map<int32_t, LastServer> m_lastServerOfType;
};

}  // namespace VPSdk
