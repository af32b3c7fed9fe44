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

class SeverChangeNotifyMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;  // 1 added or changed, 3 removed
  ServerAddressList m_addresses;
  char m_serverId[kServerIdLen] = {};
  int32_t m_serverType = 0;
};

class CleanupMsg : public VPSDKCBMessage {
 public:
  CleanupMsg();
  int64_t m_time;  // waiting entries older than this many ms are dropped
  // Or, with an owner, the connections that closed: the requests that went
  // out on the owner's connections numbered up to m_closedUpTo are answered
  // (VPSDKModule::PostClosedLink).
  uint64_t m_closedOwner = 0;
  uint64_t m_closedUpTo = 0;
};

class NetSipPduMsg : public VPSDKCBMessage {
 public:
  std::shared_ptr<void> m_packet;  // owned copy of the received packet
  int32_t m_register = 0;
  int32_t m_response = 0;
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/InternalBodies.def"

}  // namespace VPSdk
