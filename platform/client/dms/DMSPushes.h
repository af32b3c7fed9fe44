#pragma once
// `DMSPushes`: what the device-management servers push and the feature
// requests off the PTZ road. Pushed requests become notices for the callback
// module: device status ("cuDeviceStatus" -> 240), PTZ control notices
// ("cuPtzNotify" -> 239), snapshots ("cuSnapPicBak" -> 1022 to the extra
// module), a burner's progress ("CU_SET_BurnRecordStatus" -> 1429), an
// alarm host's state ("CU_ReportAlarmHostStatus" -> 1608) and the option
// commands of the servers ("cuOption": alarm-input
// and -output reports, NVR channel states, PTZ states, channel views, GB28181
// device alarms, alarm-output trigger modes), each a row of one table. The
// feature requests this part serves are option commands built from their
// message bodies (a row each), and their option replies fill the waiting
// request or emit a notice.
//
// Ownership: a member of `DMSClientMdl`; keeps a plain pointer to the
// entity, which outlives the module. Threads: the module's worker only.
#include <cstdint>
#include <string>
#include <vector>

namespace cfl {
class CFLMessage;
class CFLOptionResponse;
}  // namespace cfl

namespace VPSdk {

class DMSClientSession;
class VPSDKEntityImpl;
class VPSDKMessage;
class VPSDKCBMessage;

class DMSPushes {
 public:
  static constexpr int32_t kOpDeviceStatus = 64;
  static constexpr int32_t kOpPtzNotify = 107;
  static constexpr int32_t kOpSnapBak = 1001;
  static constexpr int32_t kOpOption = 2023;
  static constexpr int32_t kOpBurnStatus = 2099;
  static constexpr int32_t kOpAlarmHostStatus = 2165;

  explicit DMSPushes(VPSDKEntityImpl* entity) : m_entity(entity) {}

  // A request the server pushed (never answered here). session: the
  // confirmed session it came in on, or null.
  void OnPushedRequest(cfl::CFLMessage* request, const char* body, int32_t bodyLength, DMSClientSession* session);
  // A pushed option command: at most one notice. 0.
  int32_t OnOptionRequest(cfl::CFLMessage* request);

  // Feature requests served as option commands.
  bool ServesRequest(int32_t type) const;
  // Every type of the option rows, in order.
  static std::vector<int32_t> RequestTypes();
  // Builds and sends the request's option command; the send's code, or 9
  // when the body's ids do not resolve.
  int32_t SendRequest(DMSClientSession& session, VPSDKMessage* msg);
  // A successful reply to a feature request: true when handled (answered or
  // deliberately left unanswered), false to let the module answer 0.
  bool OnFeatureReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body, int32_t bodyLength);

 private:
  void PostToCallback(VPSDKMessage* msg);
  // bodyText: the reply's whole body.
  void OnOptionResponse(cfl::CFLOptionResponse* reply, const std::string& bodyText, VPSDKMessage* waiting);

  VPSDKEntityImpl* const m_entity;  // not owned; outlives the module
};

}  // namespace VPSdk
