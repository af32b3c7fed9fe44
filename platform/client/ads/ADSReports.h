#pragma once
// What an alarm server pushes, turned into notices for the callback module:
// an alarm report ("ReportAlarm") becomes a 459 with the camera id the alarm
// type names (a table of type ranges: alarm-input, door-control, device,
// unit-type-10 or encoder channel of the device tree) followed by a 480 with
// the raw device id and channel; a transferred alarm ("cuTransferAlarm")
// becomes a 470; an option command ("cuOption") an alarm-output mode notice
// (234); a handled-alarm function message ("cuFunMessage" 529) a 464; a
// traffic violation ("peccancyAlarm") a 467.
// Nothing is answered to the server.
//
// Plain functions over the entity (its device tree, sequence numbers and
// callback module); the alarm module's worker calls them.
#include <cstdint>
#include <string>

namespace cfl {
class CFLMessage;
}

namespace DGP {
class DGroupParser;
}

namespace VPSdk {

class VPSDKEntityImpl;

constexpr int32_t kReportDataInvalid = 54;

// The camera id of an alarm of the type on the device's channel (after the
// type-1652 channel rule). False when the channel is not in the tree.
bool AlarmCameraId(DGP::DGroupParser* tree, const std::string& deviceId, int32_t channel, int32_t type,
                   std::string* cameraId);

// 0 posted; -1 the body does not decode or the channel is unknown (nothing
// posted); 54 the data or picture is no Base64 (nothing posted).
int32_t OnAlarmReportRequest(VPSDKEntityImpl* entity, cfl::CFLMessage* request, const char* body, int32_t length);
int32_t OnTransferAlarmRequest(VPSDKEntityImpl* entity, cfl::CFLMessage* request, const char* body, int32_t length);
int32_t OnAdsOptionRequest(VPSDKEntityImpl* entity, cfl::CFLMessage* request);
// A pushed function message: code 529 (an alarm handled elsewhere) becomes a
// 464 notice from the attributes of its "DealMessage" document (msg1, read as
// GBK); any other code, or a text that does not convert or parse, nothing. 0.
int32_t OnFunMessageNotify(VPSDKEntityImpl* entity, cfl::CFLMessage* request);
// A traffic-violation alarm ("peccancyAlarm") becomes a 467 notice. 0; -1
// when the request is not one.
int32_t OnPeccancyAlarmRequest(VPSDKEntityImpl* entity, cfl::CFLMessage* request);

}  // namespace VPSdk
