#pragma once
// `DMSClientSession`: the connection of the device-management module to one
// device-management (DMS) server. Over the listed-server session (address
// list, probe and connect, hand-over of socket events to the module) it adds
// the confirmation request "cuConnectToDMS" and the builders of the PTZ,
// lens, PTZ-lock, preset and PTZ-configuration requests: each resolves the
// message's camera id to the device id, channel number and serial number,
// fills its request, sends it and keeps the message waiting in the module's
// table under the request's sequence.
//
// Ownership: the module's tables hold it by counted reference (see
// ListedServerSession). Threads: the builders run on the module's worker.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/dms/ListedServerSession.h"

namespace VPSdk {

// A camera id taken apart for a request.
struct ResolvedChannel {
  std::string deviceId;
  uint32_t channelNo = 0;
  std::string sn;
};

class DMSClientSession final : public ListedServerSession {
 public:
  static constexpr int kClientNameMax = 63;
  static constexpr int32_t kNotAnNvr = 8;  // not in the tree, or not an NVR type

  // clientName: the user name of the central-management login, sent as
  // "clientname" of the confirmation.
  DMSClientSession(VPSDKEntityImpl* entity, VPSDKModule* module, const ServerAddressList& addresses,
                   const std::string& serverId, int32_t clientId, dsl::DNetEngine* engine,
                   const std::string& clientName);
  ~DMSClientSession() override;

  // The client id the requests carry ("clientid").
  int32_t ClientId() const { return m_userId; }
  // 1 connected, 0 no address could be connected.
  int32_t ConnectToDmsServer() { return ConnectToListedServer(); }
  // Sends "cuConnectToDMS" and keeps a 238 with the server id waiting under
  // its sequence. The send's code, or -1 when the 238 could not be made.
  int32_t SendConnectToDms(const std::string& serverId);

  // The request builders: 0 sent and waiting; 9 the camera id does not
  // resolve; otherwise the send's code.
  int32_t PtzDirection(VPSDKMessage* msg);          // 203
  int32_t PtzCameraOperation(VPSDKMessage* msg);    // 211
  int32_t PtzSit(VPSDKMessage* msg);                // 212
  int32_t PtzLockCamera(VPSDKMessage* msg);         // 213
  int32_t PtzOpenOper(VPSDKMessage* msg);           // 214
  int32_t PtzPrePointOper(VPSDKMessage* msg);       // 215
  int32_t PtzTimePrePointOper(VPSDKMessage* msg);   // 216
  int32_t SetPrePointTime(VPSDKMessage* msg);       // 217
  int32_t PtzTimeTaskSet(VPSDKMessage* msg);        // 206
  int32_t PtzTimeTaskQuery(VPSDKMessage* msg);      // 207

  // Sends an option command; with msg, keeps it waiting. The send's code.
  int32_t SendOption(const std::string& command, const std::vector<std::pair<std::string, std::string>>& params,
                     VPSDKMessage* msg);
  // The NVR channel-status query for a device: "QueryAlarmIPCStatus" with
  // its encoder channel count, sent for device types 6, 10 and 14 only; with
  // msg, msg waits for its reply (the states themselves come as pushed
  // reports). 0 sent; 8 not in the tree or of another type; else the send's
  // code.
  int32_t QueryNvrChannelStatus(const std::string& deviceId, VPSDKMessage* msg = nullptr);
  // The device's view query ("DevViewInfoRequest" with "DevId"); msg waits
  // for its reply. 0 sent, else the send's code.
  int32_t QueryDeviceViewInfo(const std::string& deviceId, VPSDKMessage* msg);

  // Resolves a camera id: device-tree mode always; camera-id mode (the DMS
  // server list enabled) only when byCameraId is set. sn: the message's own
  // serial number, used in camera-id mode. False when it does not resolve.
  bool ResolveChannel(const char* cameraId, bool byCameraId, const char* sn, ResolvedChannel* out);

 protected:
  int32_t Introduce() override { return SendConnectToDms(ServerId()); }
  VPSDKMessagePtr CloseNotice() override;

 private:
  // The message's body of its kind with its camera id resolved (by the
  // body's own serial number in camera-id mode), or null.
  template <class Body>
  Body* ResolvedBody(VPSDKMessage* msg, bool byCameraId, ResolvedChannel* ch);
  // The framing every channel request shares: the body resolved, a request
  // of the class with the client id, channel number, device id and "extend"
  // 1, then fill(body, request, channel) for the rest, sent and waiting.
  // 9 when the body does not resolve; otherwise the send's code.
  template <class Body, class Request, class Fill>
  int32_t SendForChannel(VPSDKMessage* msg, bool byCameraId, Fill fill);

  const std::string m_clientName;
};

}  // namespace VPSdk
