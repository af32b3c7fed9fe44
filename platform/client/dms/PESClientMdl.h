#pragma once
// `PESClientMdl`: the client core's module for the platform's
// power-environment servers (PES; queue "PESMdl"). The server manager makes
// one per PES server id with RegisterPESClientModule's maker and tells it the
// server's addresses; it routes the peripheral family's requests of a device
// that server serves here. Over the login module (its sessions log in with
// "cuConnectToDMS", see PESClientSession; the first logged-in one serves
// every request, the general JSON documents addressed to the PES and the raw
// data handed to it; heartbeat and reconnect pass) it sends, each as the
// platform's request, the alarm-host setting (VPSDK_CMD_SET_A_HOST,
// "cuSetAlarmHost"), a door's program (VPSDK_CMD_SET_DOOR_CMD,
// "cuDoorProgram"), the three environment queries (VPSDK_CMD_QUERY_A_HOST_ABILITY,
// VPSDK_CMD_QUERY_DEF_INFO, VPSDK_CMD_QUERY_DOOR_INFO: "cuEnvQuery", whose
// reply's entries fill the body), a power-grid command
// (VPSDK_CMD_POWER_GRID_CONTROL, "cuSetElectricNet"), a monitoring
// device's control (VPSDK_CMD_MCD_DEV_CONTROL, "mcdDevControl") and the SCS
// service's status of a channel (VPSDK_CMD_GET_SCS_CHN_STATUS,
// "cuGetSCSChnStatus", whose reply's result code, device type, time, number
// and description fill the body), and answers each from its reply. A road gate's command and a device's reboot are no
// request of this server: they are answered kNotServed.
//
// The server's pushes get no answer. Device states ("cuDeviceStatus", and
// each entry of "AllDeviceStatus" with a device id) set the device's status
// in the main tree (1 online, 2 any other state) and become
// VPSDK_CMD_PEC_DEV_STATUS_NOTIFY notices; environment reports
// ("cuEnvReport") of an alarm host, a door or the power grid become
// VPSDK_CMD_A_HOST_REPORT, VPSDK_CMD_D_CTRL_REPORT and
// VPSDK_CMD_POWER_GRID_REPORT notices; a monitoring device's measured values
// ("mcdReportDevData") become a VPSDK_CMD_MCD_DEV_DATA_REPORT notice with
// every record.
//
// Ownership: the server manager holds the module; the module holds its
// sessions by counted reference and a plain pointer to the entity, which
// outlives it. Threads: every handler runs on the worker; OnTimer and the
// sessions' socket events only post.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/dms/LoginServerMdl.h"
#include "platform/client/dms/PESClientSession.h"

namespace cfl {
class CFLCUEnvReportRequest;
class CFLMCDReportDevDataRequest;
}  // namespace cfl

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

  // The request types the module sends on, each to its operation.
  static std::vector<int32_t> ServedRequestTypes();

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;
  SessionPtr MakeSession(const std::string& serverId, const ServerAddressList& addresses) override;
  // No logged-in session: no module serves the request.
  int32_t NoSessionResult() const override { return VPSDK_RET_NO_MODULE; }
  void OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, int32_t status, bool ok, const char* body,
               int32_t bodyLength) override;

 private:
  // body: the pushed request's body (the one collected apart, or its PDU's).
  void OnPushedRequest(cfl::CFLMessage* request, std::string_view body);
  // Sets the device's status in the main tree and posts the notice.
  void ReportDeviceStatus(const char* deviceId, int32_t status);
  void ReportEnvironment(const cfl::CFLCUEnvReportRequest& report);
  void ReportDeviceData(cfl::CFLMCDReportDevDataRequest& data, std::string_view body);
  // Posts a notice to the callback module under a fresh sequence.
  void PostNotice(const VPSDKMessagePtr& notice);
  // Fills the waiting channel status from its accepted reply and answers it.
  void AnswerSCSChnStatus(cfl::CFLMessage* reply, VPSDKMessage* waiting);
};

}  // namespace VPSdk
