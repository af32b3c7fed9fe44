#pragma once
// `ADSClientMdl`: the client core's module for the platform's alarm servers
// (queue "adsMdl"). The server manager makes one per alarm server id with
// RegisterADSClientModule's maker, hands it the central-management login's
// user name and tells it the server's addresses. Over the listed-server
// module's tables (every session; the logged-in ones, of which the one with
// the smallest id serves every request; the waiting ones, which the reconnect
// tick retries), heartbeat and reconnect pass it logs its sessions in, answers
// the waiting requests from the replies and turns the alarm reports,
// transfers and option notices the servers push into notices for the
// callback module (ADSReports).
//
// Ownership: the server manager holds the module; the module holds its
// sessions by counted reference and a plain pointer to the entity, which
// outlives it. Threads: every handler runs on the worker; OnTimer and the
// sessions' socket events only post.
#include <cstdint>
#include <string>

#include "platform/client/ads/ADSClientSession.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/dms/ListedServerMdl.h"

namespace VPSdk {

// Installs the ADS module's maker (and the message families it decodes).
// Call once before creating entities.
void RegisterADSClientModule();

class ADSClientMdl : public ListedServerMdl {
 public:
  static constexpr const char* kQueueName = "adsMdl";
  static constexpr int32_t kNotLoggedIn = 20;
  static constexpr int32_t kFirstNotFlagged = 21;
  static constexpr int32_t kNotServed = 50;
  static constexpr int32_t kUpdateRefused = 69;
  static constexpr int32_t kTransferRefused = 72;
  static constexpr int32_t kQueryRefused = 1000556;  // a refused alarm page or count, of any form
  static constexpr int32_t kRefusedBase = 1001000;  // + the server's status, for the door and user queries

  ADSClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId);
  ~ADSClientMdl() override;

  // The server manager's setter: the user name the sessions send.
  void SetServerId(const char* userName) override { SetUserName(userName); }
  void SetUserName(const char* userName);

  // Observers (any thread).
  bool IsLoggedIn(const std::string& serverId) { return IsActive(serverId); }
  // The server id requests go to, or "" with none logged in.
  std::string ServingServer();

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;
  int32_t DealWithSendJson(VPSDKMessage* msg) override;
  int32_t DealWithSendData(VPSDKMessage* msg) override;
  SessionPtr MakeSession(const std::string& serverId, const ServerAddressList& addresses) override;

 private:
  using AdsSessionPtr = dsl::DRef<ADSClientSession>;

  // The first logged-in session, and the result when there is none usable.
  AdsSessionPtr ServingSession(int32_t* failure);

  void OnLoginAdsResponse(VPSDKMessage* waiting);
  void OnServerDisConnect(const std::string& serverId, const std::string& address);
  void PostCommStatus(const std::string& serverId, const std::string& address, int32_t status);
  void HandlePduDataNotify(NetSessionOnPduMsg* notice);
  void OnResponse(cfl::CFLMessage* reply, const char* body, int32_t bodyLength);

  const int32_t m_userId;
  std::string m_userName;  // set before the queue runs
};

}  // namespace VPSdk
