#pragma once
// `PESClientMdl`: the client core's module for the platform's
// power-environment servers (PES; queue "PESMdl"). The server manager makes
// one per PES server id with RegisterPESClientModule's maker and tells it the
// server's addresses; it routes the peripheral family's requests of a device
// that server serves here. Over the login module (its sessions log in with
// "cuConnectToDMS", see PESClientSession; the first logged-in one serves
// every request, the general JSON documents addressed to the PES and the raw
// data handed to it; heartbeat and reconnect pass) it sends the alarm-host
// setting (VPSDK_CMD_SET_A_HOST as "cuSetAlarmHost") and answers each from
// its reply. The other peripheral types name no request the server takes:
// they are answered kNotServed. The server's pushed device states
// ("cuDeviceStatus", and each entry of "AllDeviceStatus" with a device id)
// set the device's status in the main tree (1 online, 2 any other state) and
// become VPSDK_CMD_PEC_DEV_STATUS_NOTIFY notices; no answer goes back.
//
// Ownership: the server manager holds the module; the module holds its
// sessions by counted reference and a plain pointer to the entity, which
// outlives it. Threads: every handler runs on the worker; OnTimer and the
// sessions' socket events only post.
#include <cstdint>
#include <string>

#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/dms/LoginServerMdl.h"
#include "platform/client/dms/PESClientSession.h"

namespace VPSdk {

// Installs the PES module's maker. Call once before creating entities.
void RegisterPESClientModule();

class PESClientMdl : public LoginServerMdl {
 public:
  static constexpr const char* kQueueName = "PESMdl";
  static constexpr int32_t kNotServed = 50;
  static constexpr int32_t kRefusedBase = 1001000;  // + the server's status

  PESClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId);
  ~PESClientMdl() override;

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;
  SessionPtr MakeSession(const std::string& serverId, const ServerAddressList& addresses) override;
  // No logged-in session: no module serves the request.
  int32_t NoSessionResult() const override { return VPSDK_RET_NO_MODULE; }
  void OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, int32_t status, bool ok, const char* body,
               int32_t bodyLength) override;

 private:
  void OnPushedRequest(cfl::CFLMessage* request);
  // Sets the device's status in the main tree and posts the notice.
  void ReportDeviceStatus(const char* deviceId, int32_t status);
};

}  // namespace VPSdk
