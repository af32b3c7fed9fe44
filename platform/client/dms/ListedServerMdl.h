#pragma once
// `ListedServerMdl`: what the device-management and the alarm modules share
// about the listed servers they serve: one `ListedServerSession` per server
// id in three tables (every session; the active ones, confirmed or logged in,
// which carry requests and the heartbeat; the waiting ones, which the
// reconnect tick connects and introduces again), the heartbeat timer (started
// by the first activation) and the reconnect timer (running while any session
// waits, killed by the first tick that finds none), server-change notices,
// received bytes and the stop. A subclass makes its sessions and says what
// an activation and a lost connection mean for it. A session's lost, removed
// or stopped connection answers every request that went out on it at once
// (VPSDK_RET_CONNECTION_CLOSED), after the replies it delivered before it
// closed; a stopped module answers its queued requests as not sent.
//
// Ownership: the server manager holds the module; the module holds its
// sessions by counted reference and a plain pointer to the entity, which
// outlives it. Threads: everything but the observers and OnTimer runs on the
// module's worker; OnTimer (timer thread) only posts; m_tablesMutex guards
// the tables for the observers other threads call.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/dms/ListedServerSession.h"

namespace VPSdk {

class ListedServerMdl : public VPSDKModule {
 public:
  static constexpr int kHeartbeatPeriodMs = 15000;
  static constexpr int kReconnectPeriodMs = 60000;

  // label: the server kind in log lines ("DMS", "ADS").
  ListedServerMdl(int32_t kind, VPSDKEntityImpl* entity, dsl::DNetEngine* engine, const char* label);
  ~ListedServerMdl() override;

  int32_t StartMdl();
  // Kills both timers and stops every session.
  int32_t StopMdl() override;
  void SetNetEngine(dsl::DNetEngine* engine) override { m_netEngine = engine; }
  void OnTimer(int timerId) override;

  // Observers (any thread).
  bool IsActive(const std::string& serverId) { return static_cast<bool>(Find(m_active, serverId)); }
  bool IsWaiting(const std::string& serverId) { return static_cast<bool>(Find(m_waiting, serverId)); }
  size_t SessionCount();
  bool HeartbeatTimerRunning() const { return m_timerHeartBeat.load() >= 0; }
  bool ReconnectTimerRunning() const { return m_timerReconnect.load() >= 0; }

 protected:
  using SessionPtr = dsl::DRef<ListedServerSession>;
  using SessionTable = std::map<std::string, SessionPtr>;

  // A new session of the subclass for the server.
  virtual SessionPtr MakeSession(const std::string& serverId, const ServerAddressList& addresses) = 0;
  // A removal notice (kind 2) drops the server; a module that keeps its
  // servers until they change answers false.
  virtual bool DropsRemovedServers() const { return true; }

  // The tick notices, server changes and received bytes; false for a notice
  // of another type.
  bool DealWithSharedNotify(VPSDKCBMessage* body);

  // Makes the server's session (stopping any session the id had, so that its
  // socket no longer posts under the id), lets it wait, connects and
  // introduces it, and keeps the reconnect timer running: a refused
  // introduction is tried again.
  void AddServer(const std::string& serverId, const ServerAddressList& addresses);
  void RemoveServer(const std::string& serverId);
  // A waiting session becomes active and the heartbeat starts; the session,
  // or null when the id was not waiting.
  SessionPtr Activate(const std::string& serverId);
  // An active session lost its connection: it waits again, the reconnect
  // timer runs, and what waited on that connection hears so.
  void Deactivate(const std::string& serverId);

  SessionPtr Find(const SessionTable& table, const std::string& serverId);
  std::vector<SessionPtr> Sessions(const SessionTable& table);
  // The first active session in id order, or null.
  SessionPtr FirstActive();

  SessionTable m_sessions;
  SessionTable m_active;
  SessionTable m_waiting;

 private:
  void StartTimer(std::atomic<int32_t>& timer, int periodMs);
  void OnHeartbeatTick();
  void OnReconnectTick();

  dsl::DNetEngine* m_netEngine;  // the entity's; outlives the module
  const char* const m_label;     // a string literal
  std::mutex m_tablesMutex;      // guards the three tables against the observers
  std::atomic<int32_t> m_timerHeartBeat{-1};
  std::atomic<int32_t> m_timerReconnect{-1};

 protected:
  dsl::DNetEngine* NetEngine() const { return m_netEngine; }
};

}  // namespace VPSdk
