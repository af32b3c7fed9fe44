#pragma once
// `DMSClientMdl`: the client core's module for the platform's
// device-management (DMS) servers. The server manager makes one with
// RegisterDMSClientModule's maker, tells it its servers through server-change
// notices and forwards every device-scoped request with the target server's
// id written into the body. The module keeps one `DMSClientSession` per
// server in three tables (every session; the confirmed ones, through which
// requests are routed; the pending ones, waiting for a connection or for the
// "cuConnectToDMS" confirmation), beats a heartbeat every 15 s over the
// confirmed sessions and retries the pending ones every 60 s. Server replies
// answer the waiting requests; what the servers push becomes notices for the
// callback module (DMSPushes).
//
// Ownership: the entity's server manager holds the module; the module holds
// its sessions by counted reference and keeps a plain pointer to the entity,
// which outlives it. Threads: every handler runs on the module's worker
// ("DMSMdl"); OnTimer (timer thread) and the sessions' socket events only
// post. m_tablesMutex guards the tables for the observers other threads call.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/dms/DMSClientSession.h"
#include "platform/client/dms/DMSPushes.h"

namespace VPSdk {

// Installs the DMS module's maker (and the message families it decodes).
// Call once before creating entities.
void RegisterDMSClientModule();

class DMSClientMdl : public VPSDKModule {
 public:
  static constexpr int kHeartbeatPeriodMs = 15000;
  static constexpr int kReconnectPeriodMs = 60000;
  static constexpr const char* kQueueName = "DMSMdl";
  static constexpr int32_t kRefusedBase = 1001000;  // + the server's HTTP status
  static constexpr int32_t kRefusedOther = 66;
  static constexpr int32_t kNoServer = 19;
  static constexpr int32_t kNotServed = 50;

  DMSClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t clientId);
  ~DMSClientMdl() override;

  int32_t StartMdl();
  int32_t StopMdl() override;
  void SetNetEngine(dsl::DNetEngine* engine) override { m_netEngine = engine; }
  // The server manager hands over the central-management login's user name,
  // which the sessions send as "clientname".
  void SetServerId(const char* userName) override;
  void OnTimer(int timerId) override;

  // Observers (any thread).
  bool IsConfirmed(const std::string& serverId);
  bool IsPending(const std::string& serverId);
  size_t SessionCount();
  bool HeartbeatTimerRunning() const { return m_timerHeartBeat.load() >= 0; }
  bool ReconnectTimerRunning() const { return m_timerReconnect.load() >= 0; }

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;
  int32_t DealWithSendJson(VPSDKMessage* msg) override;
  int32_t DealWithSendData(VPSDKMessage* msg) override;

 private:
  using SessionPtr = dsl::DRef<DMSClientSession>;
  using SessionTable = std::map<std::string, SessionPtr>;

  SessionPtr Find(const SessionTable& table, const std::string& serverId);
  SessionPtr Confirmed(const std::string& serverId) { return Find(m_connected, serverId); }

  // Server changes (5109).
  void AddServer(const std::string& serverId, const ServerAddressList& addresses);
  void UpdateServer(const std::string& serverId, const ServerAddressList& addresses);
  // Confirmation, heartbeat, reconnection.
  void OnConnectToDmsResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting);
  void QueryNvrAlarmIpcStatus(DMSClientSession& session);
  void StartHBTimer();
  void StartReconTimer();
  void OnHeartbeatTick();
  void OnDmsReconnect();
  void OnConnectionLost(VPSDKMessage* msg);
  // Received bytes (5101) and decoded messages (5106).
  void OnNetPdu(NetPduMsg* body);
  void HandlePduDataNotify(NetSessionOnPduMsg* notice);
  void OnReply(cfl::CFLMessage* reply, const char* body, int32_t bodyLength);
  void AnswerRefusal(cfl::CFLMessage* reply, int32_t status, VPSDKMessage* waiting);
  // 243: the NVR channel-status query on every confirmed session.
  int32_t QueryNvrOnEverySession(VPSDKMessage* msg);

  dsl::DNetEngine* m_netEngine;  // the entity's; outlives the module
  const int32_t m_clientId;
  std::string m_clientName;  // worker-owned once the queue runs
  std::mutex m_tablesMutex;  // guards the three tables against the observers
  SessionTable m_sessions;
  SessionTable m_connected;
  SessionTable m_pending;
  std::atomic<int32_t> m_timerHeartBeat{-1};
  std::atomic<int32_t> m_timerReconnect{-1};
  DMSPushes m_pushes;
};

}  // namespace VPSdk
