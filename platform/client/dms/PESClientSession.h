#pragma once
// `PESClientSession`: the connection of the power-environment module to one
// power-environment server (PES). Over the login session (address list,
// probe and connect, hand-over of socket events to the module, the internal
// login message; the platform knows the client by the CFL header's user id)
// it logs in with the device servers' confirmation "cuConnectToDMS" (the
// user id as "clientid", "extend" 1, no client name, "token" 0), not with the
// alarm servers' "Login", and adds the alarm-host setting ("cuSetAlarmHost":
// the host, or one of its channels, set to a state for a period, as the
// Params document of a large message). Each request sends one CFL request
// and keeps its VPSDK message waiting in the module's table under the
// request's sequence.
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
  // kinds 2 to 4) is not in the tree, kNotBuilt, or the send's code.
  int32_t HandleSetAlarmHost(VPSDKMessage* msg);

 protected:
  dsl::DRef<cfl::CFLMessageRequest> LoginRequest() override;

 private:
  // The device id and channel number of the tree's channel of that unit type
  // (2 decoder output, 3 alarm input, 4 alarm output); false when the tree
  // has none.
  bool ChannelOfUnit(const char* channelId, int32_t unitType, std::string* device, int32_t* channel);
};

}  // namespace VPSdk
