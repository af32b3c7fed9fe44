#pragma once
// Server information: queries of the platform's servers and their state.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- Server information --------------------------------------------------

struct ServerStatusRecord {
  int32_t serverType = 0;
  char serverCode[64] = {};
  int32_t status = 0;
  char name[150] = {};
  char org[270] = {};
  char ip[kAddressLen] = {};
  int32_t port = 0;
};

struct SubPlatformRecord {
  char domainId[64] = {};
  int32_t status = 0;
};

class QueryServerInfoBaseMsg : public VPSDKCBMessage {
 public:
  char m_serverCode[64] = {};
  char m_domainId[64] = {};
  int32_t m_serverType = 0;
  int32_t m_status = 0;
  char m_version[64] = {};
  int32_t m_cpu = 0;
  int32_t m_memUsed = 0;
  int64_t m_diskUsed = 0;
  int64_t m_diskTotal = 0;
};

class QuerySSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_recordInputs = 0;
  int32_t m_recordStorage = 0;
  int32_t m_recordOutputs = 0;
  int64_t m_netIn = 0;
  int64_t m_netOut = 0;
  int64_t m_diskIn = 0;
  int64_t m_diskOut = 0;
  int64_t m_diskUsedTotal = 0;
  int64_t m_diskTotalAll = 0;
  int64_t m_diskRatio = 0;  // disk total / disk used; 0 when nothing is used
  // Sets the ratio from the two disk figures.
  void UpdateDiskRatio() { m_diskRatio = m_diskUsedTotal == 0 ? 0 : m_diskTotalAll / m_diskUsedTotal; }
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/ServerInfoBodies.def"

}  // namespace VPSdk
