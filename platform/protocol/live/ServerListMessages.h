#pragma once
// After the login the central-management client asks for the addresses of the
// platform's other servers ("cuGetServerList", 156), loads stored data files
// ("cuLoadData", 87), fetches named files ("cuGetFile", 44) and exchanges coded
// function messages ("cuFunMessage", 47); "cuGetGroup" (173) is only received.
// The server-list reply is read into two maps by parseServerList, the data
// reply into its size and XML by parseBody.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/protocol/live/LiveBody.h"

namespace cfl {

class CFLCUGetFileRequest : public CFLLiveRequest {
 public:
  CFLCUGetFileRequest();
  uint32_t id = 0;
  uint32_t type = 0;  // the kind of file asked for
  uint32_t compresstype = 0;
  char filename[256] = {};
  char _orgCode[256] = {};
};

// The reply body is the file.
class CFLCUGetFileResponse : public CFLLiveResponse {
 public:
  CFLCUGetFileResponse();
};

class CFLCUMessageRequest : public CFLLiveRequest {
 public:
  CFLCUMessageRequest();
  int16_t code = 0;  // travels as the unsigned value of its sign extension
  uint8_t fromtype = 0;
  uint8_t totype = 0;
  uint64_t param1 = 0;
  uint64_t param2 = 0;
  char msg1[3072] = {};
  char msg2[3072] = {};
};

class CFLCUMessageResponse : public CFLLiveResponse {
 public:
  CFLCUMessageResponse();
  int16_t code = 0;
  char msg1[3072] = {};
  char msg2[3072] = {};
};

class CFLCULoadDataRequest : public CFLLiveRequest {
 public:
  CFLCULoadDataRequest();
  uint32_t clientid = 0;
  char filename[256] = {};  // e.g. "rightconfig-m.xml"
};

// The reply body is a form with "size" and "xml", read by parseBody.
class CFLCULoadDataResponse : public CFLLiveResponse {
 public:
  CFLCULoadDataResponse();

  // Reads the body text (length bytes): 0, or -1 for a null text.
  int32_t parseBody(const char* text, int32_t length);
  // The XML read by parseBody (NUL-terminated), null before it ran.
  const char* getXml() const { return xml.get(); }
  uint32_t getSize() const { return size; }

  uint32_t size = 0;
  std::unique_ptr<char[]> xml;  // owned; length bytes of the last parsed body
};

class CFLCUGetServerListRequest : public CFLLiveRequest {
 public:
  CFLCUGetServerListRequest();
  uint32_t type = 0;  // the server type whose list is asked for
};

struct ServerAddress {
  char host[64] = {};
  int32_t port = 0;
};

// parseServerList results.
constexpr int32_t kServerListRead = 0;
constexpr int32_t kServerListBadArgument = -1;  // null text, negative length, unknown type
constexpr int32_t kServerListNoList = -2;       // no list element or no server element in it
constexpr int32_t kServerListMalformed = -3;    // not XML, or a server without "Id" / "TcpListenInfo"

class CFLCUGetServerListResponse : public CFLLiveResponse {
 public:
  CFLCUGetServerListResponse();

  // Reads the reply's server-list XML for one server type into the maps
  // (which it does not clear). Entries read before a malformed element stay.
  int32_t parseServerList(const char* text, int32_t length, uint32_t serverType);

  std::map<std::string, std::vector<ServerAddress>> m_serverAddrs;  // server id -> addresses
  std::map<std::string, std::string> m_serverOrgCodes;              // server id -> organisation code
};

// The unit name a server type's list uses ("DMS" for 4), or nullptr.
const char* serverListUnitName(uint32_t serverType);

class CFLCUGetGroupRequest : public CFLLiveRequest {
 public:
  CFLCUGetGroupRequest();
  uint32_t id = 0;
  uint32_t type = 0;
  int32_t subType = 0;
  char code[256] = {};
  uint32_t reserved = 0;
};

class CFLCUGetGroupResponse : public CFLLiveResponse {
 public:
  CFLCUGetGroupResponse();
};

}  // namespace cfl
