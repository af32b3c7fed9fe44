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

class QueryServerListMsg : public VPSDKCBMessage {
 public:
  char m_domainId[64] = {};
  int32_t m_level = 1;
  char m_platformVersion[64] = {};
  int32_t m_platformStatus = 0;
  int32_t m_serverCount = 0;
  std::vector<ServerStatusRecord> m_servers;
  int32_t m_subPlatformCount = 0;
  std::vector<SubPlatformRecord> m_subPlatforms;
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

class QueryCMSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_onlineUsers = 0;
};

class QueryDMSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_onlineDevices = 0;
  int32_t m_totalDevices = 0;
  int32_t m_onlineChannels = 0;
  int64_t m_alarmTotal = 0;
};

class QueryADSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int64_t m_alarmTotal = 0;
};

class QueryMTSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_streamInputs = 0;
  int32_t m_streamOutputs = 0;
  int64_t m_netIn = 0;
  int64_t m_netOut = 0;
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

class QueryVMSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_onlineDevices = 0;
  int32_t m_totalDevices = 0;
};

class RestartServerMsg : public VPSDKCBMessage {
 public:
  char m_serverCode[64] = {};
  char m_domainId[64] = {};
  int32_t m_serverType = 0;
};

class ServerStatusNotifyMsg : public VPSDKCBMessage {
 public:
  char m_domainId[64] = {};
  char m_platformVersion[64] = {};
  int32_t m_platformStatus = 0;
  int32_t m_serverCount = 0;
  std::vector<ServerStatusRecord> m_servers;
};

}  // namespace VPSdk
