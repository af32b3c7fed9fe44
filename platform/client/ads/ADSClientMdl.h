#pragma once
// `ADSClientMdl`: the client core's module for the platform's alarm servers
// (queue "adsMdl"). The server manager makes one per alarm server id with
// RegisterADSClientModule's maker, hands it the central-management login's
// user name and tells it the server's addresses. The module keeps one
// `ADSClientSession` per server id in three maps (every session; the logged-in
// ones, of which the one with the smallest id serves every request; the
// waiting ones, which the reconnect tick retries), beats a heartbeat every
// 15 s and retries every 60 s while any session waits. Replies answer the
// waiting requests; alarm reports, transfers and option notices the servers
// push become notices for the callback module (ADSReports).
//
// Ownership: the server manager holds the module; the module holds its
// sessions by counted reference and a plain pointer to the entity, which
// outlives it. Threads: every handler runs on the worker; OnTimer and the
// sessions' socket events only post. m_mapsMutex guards the maps for the
// observers other threads call.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/client/ads/ADSClientSession.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/bodies/InternalBodies.h"

namespace VPSdk {

// Installs the ADS module's maker (and the message families it decodes).
// Call once before creating entities.
void RegisterADSClientModule();

class ADSClientMdl : public VPSDKModule {
 public:
  static constexpr int kHeartbeatPeriodMs = 15000;
  static constexpr int kReconnectPeriodMs = 60000;
  static constexpr const char* kQueueName = "adsMdl";
  static constexpr int32_t kNotLoggedIn = 20;
  static constexpr int32_t kFirstNotFlagged = 21;
  static constexpr int32_t kNotServed = 50;
  static constexpr int32_t kUpdateRefused = 69;
  static constexpr int32_t kTransferRefused = 72;

  ADSClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId);
  ~ADSClientMdl() override;

  int32_t StartMdl();
  int32_t StopMdl() override;
  void SetNetEngine(dsl::DNetEngine* engine) override { m_netEngine = engine; }
  // The server manager's setter: the user name the sessions send.
  void SetServerId(const char* userName) override { SetUserName(userName); }
  void SetUserName(const char* userName);
  void OnTimer(int timerId) override;

  // Observers (any thread).
  bool IsLoggedIn(const std::string& serverId);
  bool IsWaiting(const std::string& serverId);
  // The server id requests go to, or "" with none logged in.
  std::string ServingServer();
  bool ReconnectTimerRunning() const { return m_timerReconnect.load() >= 0; }

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;
  int32_t DealWithSendJson(VPSDKMessage* msg) override;
  int32_t DealWithSendData(VPSDKMessage* msg) override;

 private:
  using SessionPtr = dsl::DRef<ADSClientSession>;
  using SessionMap = std::map<std::string, SessionPtr>;

  SessionPtr Find(const SessionMap& map, const std::string& serverId);
  // The first logged-in session, and the result when there is none usable.
  SessionPtr ServingSession(int32_t* failure);

  void AddAdsServer(const std::string& serverId, const ServerAddressList& addresses);
  void RemoveAdsServer(const std::string& serverId);
  void OnLoginAdsResponse(VPSDKMessage* waiting);
  void OnServerDisConnect(const std::string& serverId, const std::string& address);
  void PostCommStatus(const std::string& serverId, const std::string& address, int32_t status);
  void StartHBTimer();
  void StartReconTimer();
  void OnHeartbeatTick();
  void OnAdsReconnect();
  void HandlePduDataNotify(NetSessionOnPduMsg* notice);
  void OnResponse(cfl::CFLMessage* reply, const char* body, int32_t bodyLength);

  dsl::DNetEngine* m_netEngine;  // the entity's; outlives the module
  const int32_t m_userId;
  std::string m_userName;  // set before the queue runs
  std::mutex m_mapsMutex;  // guards the three maps against the observers
  SessionMap m_sessions;
  SessionMap m_loggedIn;
  SessionMap m_waiting;
  std::atomic<int32_t> m_timerHeartBeat{-1};
  std::atomic<int32_t> m_timerReconnect{-1};
};

}  // namespace VPSdk
