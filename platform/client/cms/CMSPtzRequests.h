#pragma once
// `CMSPtzRequests`: the PTZ queries the central-management client sends for
// the PTZ facade: a camera's preset points ("cuQueryPoint", and
// "cuQueryPointEx" with watch point, leisure time and enable), and its cruise
// route, loaded ("cuLoadCruise") and saved ("cuSaveCruise"). Each looks the
// channel up in the device tree (an unknown channel answers 9 and sends
// nothing), sends the typed request and waits under its sequence; the reply
// fills the waiting message.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context. Threads: the module's worker only; it keeps no state.
#include <cstdint>

#include "platform/client/cms/CMSContext.h"

namespace cfl {
class CFLMessage;
}

namespace VPSdk {

class CMSPtzRequests : private CMSPart {
 public:
  static constexpr int32_t kCameraUnknown = 9;

  explicit CMSPtzRequests(const CMSContext& context) : CMSPart(context) {}

  // ---- Requests (worker) ----
  int32_t HandlePointQuery(VPSDKMessage* msg);    // VPSDK_CMD_PTZ_POINT_QUERY, _EX
  int32_t HandleCruiseQuery(VPSDKMessage* msg);   // VPSDK_CMD_PTZ_CRUISE_QUERY
  int32_t HandleSaveCruise(VPSDKMessage* msg);    // VPSDK_CMD_PTZ_SAVE_CRUISE

  // ---- Replies with a status of 200 to 299 (worker) ----
  void OnPointReply(cfl::CFLMessage* reply, VPSDKMessage* waiting);    // cuQueryPoint, cuQueryPointEx
  void OnCruiseReply(cfl::CFLMessage* reply, VPSDKMessage* waiting);   // cuLoadCruise
};

}  // namespace VPSdk
