#pragma once
// The server lists the central management server hands out, as records the
// client keeps: for each server id its addresses (host text and port) and its
// organisation code. Hosts come from the platform and later go into URLs and
// connects, so only plain address text passes: a numeric IPv4 or IPv6 address
// or a host name of letters, digits, "-" and "." (no CR, LF, blanks, "/",
// "@" or anything else). Pure functions; any thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
};

// True for a host text that may enter a URL or a connect.
bool IsAddressText(const std::string& host);

// Reads a `cuGetServerList` reply body for a server type (the root element
// is the type's name followed by "List"; type 28 is "SCS"). An unparsable
// reply gives empty records. Entries with a refused host are dropped and
// counted.
ServerListRecords ParseServerListReply(const char* text, int32_t length, uint32_t serverType);

}  // namespace VPSdk
