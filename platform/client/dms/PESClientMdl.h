#pragma once
// `PESClientMdl`: the client core's module for the platform's
// power-environment servers (PES; queue "PESMdl"). The server manager makes
// one per PES server id with RegisterPESClientModule's maker and tells it the
// server's addresses; it routes the peripheral family's requests of a device
// that server serves here. Over the listed-server module's tables (every
// session; the logged-in ones, of which the one with the smallest id serves
// every request; the waiting ones, which the reconnect tick retries),
// heartbeat and reconnect pass it logs its sessions in and sends the
// alarm-host setting (VPSDK_CMD_SET_A_HOST as "cuSetAlarmHost"), the general
// JSON documents addressed to the PES and the raw data handed to it, and
// answers each from its reply. The other peripheral types name no request
// the server takes: they are answered kNotServed.
//
// Ownership: the server manager holds the module; the module holds its
// sessions by counted reference and a plain pointer to the entity, which
// outlives it. Threads: every handler runs on the worker; OnTimer and the
// sessions' socket events only post.
#include <cstdint>
#include <string>

#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/dms/ListedServerMdl.h"
#include "platform/client/dms/PESClientSession.h"

namespace VPSdk {

// Installs the PES module's maker. Call once before creating entities.
void RegisterPESClientModule();

class PESClientMdl : public ListedServerMdl {
 public:
  static constexpr const char* kQueueName = "PESMdl";
  static constexpr int32_t kNotServed = 50;
  static constexpr int32_t kRefusedBase = 1001000;  // + the server's status

  PESClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId);
  ~PESClientMdl() override;

  // Observers (any thread).
  bool IsLoggedIn(const std::string& serverId) { return IsActive(serverId); }

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;
  int32_t DealWithSendJson(VPSDKMessage* msg) override;
  int32_t DealWithSendData(VPSDKMessage* msg) override;
  SessionPtr MakeSession(const std::string& serverId, const ServerAddressList& addresses) override;

 private:
  using PesSessionPtr = dsl::DRef<PESClientSession>;

  // The first logged-in session; null (with VPSDK_RET_NO_MODULE in *failure)
  // when none is.
  PesSessionPtr ServingSession(int32_t* failure);
  void OnResponse(cfl::CFLMessage* reply, const char* body);

  const int32_t m_userId;
};

}  // namespace VPSdk
