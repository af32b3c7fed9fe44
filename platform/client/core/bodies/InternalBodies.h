#pragma once
// Module-internal bodies (5101 to 5125): received PDUs, server lists and
// server changes, clean-up and routing notices the core's modules pass among
// themselves; none reaches a callback.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"
#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/CFL_Message.h"

namespace VPSdk {

// ---- Module-internal bodies (5101 to 5125) -------------------------------

class NetPduMsg : public VPSDKCBMessage {
 public:
  // Copies the received bytes plus a terminating zero; a null source or a
  // length of 0 or less keeps the previous contents.
  void SetData(const char* source, int32_t length);
  std::unique_ptr<char[]> m_data;
  int32_t m_length = 0;
  char m_serverId[kServerIdLen] = {};
};

class NetSessionOnPduMsg : public VPSDKCBMessage {
 public:
  // Stores the PDU with a reference of the body's own.
  void SetPdu(cfl::CFLMessage* pdu);
  cfl::CFLMessage* GetPdu() const { return m_pdu.get(); }

  int64_t m_sessionId = 0;
  int32_t m_streamId = -1;
  int32_t m_subId = -1;
  OwnedBuffer m_body;  // a large body collected apart, else empty
  char m_serverId[kServerIdLen] = {};

 private:
  dsl::DRef<cfl::CFLMessage> m_pdu;
};

class RtstMsg : public VPSDKCBMessage {
 public:
  int32_t m_sessionKind = 1;
  uint32_t m_sessionId = 0;
  int32_t m_rtspModuleId = 0;
  int32_t m_command = 0;
  std::string m_track;
  int32_t m_token = 0;
  int32_t m_clientPort = 0;
  std::string m_rtspSession;
  std::string m_setupValue;
  int32_t m_playMode = 1;
  int32_t m_resumeValue = 0;
  int64_t m_start = 0;
  int64_t m_end = 0;
  float m_speed = 1.0f;
  uint8_t m_paused = 0;
  uint8_t m_urlExtra = 0;
  std::string m_destAddr;
  int32_t m_destPort = 0;
  std::string m_mediaText;
  int32_t m_transportMode = 1;
  std::string m_optionsReply;
  uint8_t m_reverse = 0;
  uint8_t m_directUrl = 0;
  std::string m_domainId;
  int32_t m_scaleMode = 0;
  std::string m_describeReply;
  std::vector<std::string> m_tracks;
  uint8_t m_trackFlag = 0;
};

class CheckNetMsg : public VPSDKCBMessage {};
class CheckHBMsg : public VPSDKCBMessage {};
class ReconServerMsg : public VPSDKCBMessage {};
class CheckConnMsg : public VPSDKCBMessage {};
class ServerLoginMsg : public VPSDKCBMessage {};
class NetCloseMsg : public VPSDKCBMessage {};

// One address of a server list.
struct ServerAddress {
  char addr[kAddressLen] = {};
  int32_t port = 0;
};
using ServerAddressList = std::list<ServerAddress>;

class GetServerListMsg : public VPSDKCBMessage {
 public:
  int64_t m_serverType = 0;
  std::map<std::string, ServerAddressList> m_addresses;  // server id -> addresses
  std::map<std::string, std::string> m_orgs;             // server id -> organisation code
};

class QueryDevServerMsg : public VPSDKCBMessage {
 public:
  char m_queryId[64] = {};
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_recordOnly = 2;  // 1: only record the answer
  int32_t m_unitKind = 1;
  int32_t m_serverType = 0;
  char m_serverId[kServerIdLen] = {};
  char m_serverAddr[512] = {};
};

class SeverChangeNotifyMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;  // 1 added or changed, 3 removed
  ServerAddressList m_addresses;
  char m_serverId[kServerIdLen] = {};
  int32_t m_serverType = 0;
};

class ServerDisConnectMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
  char m_serverAddr[kAddressLen] = {};
};

class FtpServerInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_picType = 0;
  char m_reply[512] = {};
};

class CleanupMsg : public VPSDKCBMessage {
 public:
  CleanupMsg();
  int64_t m_time;  // waiting entries older than this many ms are dropped
};

class NotifyMediaTalkMsg : public VPSDKCBMessage {
 public:
  int32_t m_talkSession = 0;
};

class NetSipPduMsg : public VPSDKCBMessage {
 public:
  std::shared_ptr<void> m_packet;  // owned copy of the received packet
  int32_t m_register = 0;
  int32_t m_response = 0;
};

}  // namespace VPSdk
