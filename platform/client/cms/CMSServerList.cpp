#include "platform/client/cms/CMSServerList.h"

#include <arpa/inet.h>

#include <cctype>

#include "platform/protocol/live/ServerListMessages.h"

namespace VPSdk {

bool IsAddressText(const std::string& host) {
  if (host.empty() || host.size() > static_cast<size_t>(kServerHostMax)) return false;
  unsigned char buffer[sizeof(in6_addr)];
  if (inet_pton(AF_INET, host.c_str(), buffer) == 1) return true;
  if (inet_pton(AF_INET6, host.c_str(), buffer) == 1) return true;
  // A host name: labels of letters, digits and "-", joined by ".".
  if (host.front() == '.' || host.front() == '-' || host.back() == '.' || host.back() == '-') return false;
  bool sawLetter = false;
  for (size_t i = 0; i < host.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(host[i]);
    if (std::isalpha(c)) {
      sawLetter = true;
    } else if (!std::isdigit(c) && c != '-' && c != '.') {
      return false;
    }
    if (c == '.' && i + 1 < host.size() && host[i + 1] == '.') return false;
  }
  // All digits and dots but not a valid IPv4 address: no host name either.
  return sawLetter;
}

ServerListRecords ParseServerListReply(const char* text, int32_t length, uint32_t serverType) {
  ServerListRecords records;
  if (text == nullptr || length < 1) return records;
  cfl::CFLCUGetServerListResponse reply;
  reply.parseServerList(text, length, serverType);
  for (const auto& [id, list] : reply.m_serverAddrs) {
    std::vector<ServerListAddress>& out = records.addresses[id];
    for (const cfl::ServerAddress& a : list) {
      std::string host(a.host);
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
