#pragma once
// `PESClientSession`: the connection of the power-environment module to one
// power-environment server (PES). Over the login session (address list,
// probe and connect, hand-over of socket events to the module, the internal
// login message; the platform knows the client by the CFL header's user id)
// it logs in with the device servers' confirmation "cuConnectToDMS" (the
// user id as "clientid", "extend" 1, no client name, "token" 0), not with the
// alarm servers' "Login", and sends the power-environment requests: the
// alarm-host setting ("cuSetAlarmHost") and a door's program
// ("cuDoorProgram"), each a channel of the tree as "<device>$<number>" set
// to a state for a period; the environment queries of a device
// ("cuEnvQuery": an alarm host's abilities or defence zones, a door's
// information); a power-grid command ("cuSetElectricNet"), a monitoring
// device's control ("mcdDevControl") and the SCS service's status of a
// channel ("cuGetSCSChnStatus"). The large messages carry their Params
// document as a body given apart. Each request sends one CFL request and
// keeps its VPSDK message waiting in the module's table under the request's
// sequence; the module reads the replies.
//
// Ownership: the module's tables hold it by counted reference (see
// ListedServerSession). Threads: requests run on the module's worker.
#include <cstdint>
#include <string>

#include "platform/client/dms/LoginServerSession.h"

namespace VPSdk {

class PESClientSession final : public LoginServerSession {
 public:
  // The alarm-host setting's document could not be built: nothing is sent.
  static constexpr int32_t kNotBuilt = 45;

  PESClientSession(VPSDKEntityImpl* entity, VPSDKModule* module, const ServerAddressList& addresses,
                   const std::string& serverId, int32_t userId, dsl::DNetEngine* engine);
  ~PESClientSession() override;

  // VPSDK_CMD_SET_A_HOST: 9 when a host channel the request names (target
  // kinds 2 to 4) is not in the tree, kValueDoesNotFit (FieldFit.h) for a
  // state or time its field cannot hold, kNotBuilt, or the send's code.
  int32_t HandleSetAlarmHost(VPSDKMessage* msg);
  // VPSDK_CMD_SET_DOOR_CMD: the program of the tree's door channel (9 when
  // the tree holds no such door), kValueDoesNotFit, kNotBuilt, or the send's
  // code.
  int32_t HandleDoorProgram(VPSDKMessage* msg);
  // VPSDK_CMD_QUERY_A_HOST_ABILITY, VPSDK_CMD_QUERY_DEF_INFO and
  // VPSDK_CMD_QUERY_DOOR_INFO: the query of that device kind and sub-type
  // about the device of the request's id (9 when the tree does not hold it).
  int32_t HandleEnvQuery(VPSDKMessage* msg, uint32_t devtype, uint32_t subType);
  // VPSDK_CMD_POWER_GRID_CONTROL: the command to the device of the request's
  // id (9 when the tree does not hold it), kValueDoesNotFit, kNotBuilt, or
  // the send's code.
  int32_t HandlePowerGridControl(VPSDKMessage* msg);
  // VPSDK_CMD_MCD_DEV_CONTROL: the control of the device of the request's id
  // (9 when the tree does not hold it), or the send's code.
  int32_t HandleMcdDevControl(VPSDKMessage* msg);
  // VPSDK_CMD_GET_SCS_CHN_STATUS: the device, channel and label of the
  // request as they stand (the server decides what it knows), or the send's
  // code.
  int32_t HandleSCSChnStatus(VPSDKMessage* msg);

 protected:
  dsl::DRef<cfl::CFLMessageRequest> LoginRequest() override;

 private:
  // The device id and channel number of the tree's channel of that unit type
  // (2 decoder output, 3 alarm input, 4 alarm output, 7 door control); false
  // when the tree has none.
  bool ChannelOfUnit(const char* channelId, int32_t unitType, std::string* device, int32_t* channel);
  // The tree's device an id names: the device itself, or the device of one
  // of its channels; false when the tree holds neither.
  bool DeviceOfId(const char* id, std::string* device);
};

}  // namespace VPSdk
