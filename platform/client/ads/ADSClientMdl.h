#pragma once
// `ADSClientMdl`: the client core's module for the platform's alarm servers
// (queue "adsMdl"). The server manager makes one per alarm server id with
// RegisterADSClientModule's maker, hands it the central-management login's
// user name and tells it the server's addresses. Over the login module (its
// sessions log in; the first logged-in one serves every request; heartbeat
// and reconnect pass) it answers the waiting requests from the replies, tells
// the callback module of each login and lost connection, and turns the alarm reports,
// transfers and option notices the servers push into notices for the
// callback module (ADSReports).
//
// Ownership: the server manager holds the module; the module holds its
// sessions by counted reference and a plain pointer to the entity, which
// outlives it. Threads: every handler runs on the worker; OnTimer and the
// sessions' socket events only post.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/ads/ADSClientSession.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/dms/LoginServerMdl.h"

namespace VPSdk {

// Installs the ADS module's maker (and the message families it decodes).
// Call once before creating entities.
void RegisterADSClientModule();

class ADSClientMdl : public LoginServerMdl {
 public:
  static constexpr const char* kQueueName = "adsMdl";
  static constexpr int32_t kNotLoggedIn = 20;
  static constexpr int32_t kFirstNotFlagged = 21;
  // The statuses of the connection notice (VPSDK_CMD_ADS_COMM_STATUS).
  static constexpr int32_t kCommLoggedIn = 1;
  static constexpr int32_t kCommLost = 2;
  static constexpr int32_t kNotServed = 50;
  static constexpr int32_t kUpdateRefused = 69;
  static constexpr int32_t kTransferRefused = 72;
  static constexpr int32_t kQueryRefused = 1000556;  // a refused alarm page or count, of any form
  static constexpr int32_t kRefusedBase = 1001000;  // + the server's status: every refusal without a code of its own

  ADSClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId);
  ~ADSClientMdl() override;

  // The server manager's setter: the user name the sessions send.
  void SetServerId(const char* userName) override { SetUserName(userName); }
  void SetUserName(const char* userName);

  // The request types the module sends on (each its operation), in order.
  static std::vector<int32_t> ServedRequestTypes();

  // Observers (any thread).
  // The server id requests go to, or "" with none logged in.
  std::string ServingServer();

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;
  SessionPtr MakeSession(const std::string& serverId, const ServerAddressList& addresses) override;
  int32_t NoSessionResult() const override { return kNotLoggedIn; }
  int32_t UnflaggedSessionResult() const override { return kFirstNotFlagged; }
  // The empty scheme clears the server's subscription, and the callback
  // module hears that the server is reachable. The notice's sequence is
  // taken before the scheme goes: a request numbered after it is sent after
  // that scheme (this module sends one message at a time), which therefore
  // did not clear it.
  void OnLoggedIn(LoginServerSession& session) override;
  void OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, int32_t status, bool ok, const char* body,
               int32_t bodyLength) override;

 private:
  void OnServerDisConnect(const std::string& serverId, const std::string& address);
  void PostCommStatus(const std::string& serverId, const std::string& address, int32_t status, uint32_t sequence);
  void HandlePduDataNotify(NetSessionOnPduMsg* notice);

  std::string m_userName;  // set before the queue runs
};

}  // namespace VPSdk
