#pragma once
// PTZ and device management: camera movement, preset points, cruises, timed
// tasks, alarm inputs, fish-eye control, and the device-management notices and
// replies.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"
#include "platform/dsl/DStr.h"

namespace VPSdk {

// ---- PTZ and device management -------------------------------------------

class PtzDirectionMsg : public PtzLockUserInfoMsg {
 public:
  uint8_t m_command = 0;
  uint8_t m_step = 0;
  uint8_t m_stop = 0;
  char m_extra[64] = {};
};

class PtzCameraOperationMsg : public PtzLockUserInfoMsg {
 public:
  uint8_t m_operation1 = 0;
  uint8_t m_operation2 = 0;
  uint8_t m_step = 0;
  uint8_t m_stop = 0;
  char m_extra[64] = {};
  // Maps the caller's operation 0..5 to the two operation bytes
  // ((1,1) (2,1) (3,1) (1,2) (2,2) (3,2)); other values leave both 0.
  void SetOperation(int32_t operation) {
    if (operation < 0 || operation > 5) return;
    m_operation1 = static_cast<uint8_t>(operation % 3 + 1);
    m_operation2 = static_cast<uint8_t>(operation / 3 + 1);
  }
};

class PtzSitMsg : public PtzLockUserInfoMsg {
 public:
  int32_t m_points[4] = {};
  char m_extend[64] = {};
  int32_t m_sn = 0;
};

class PtzLockCameraMsg : public PtzLockUserInfoMsg {
 public:
  int32_t m_lock = 1;
  int32_t m_entityValue = 0;
  int32_t m_value = 0;
};

class PtzOpenOperMsg : public PtzLockUserInfoMsg {
 public:
  int32_t m_code = 0;  // 19, 20 or 21
  uint8_t m_flag = 0;
};

class PtzPrePointOperMsg : public PtzLockUserInfoMsg {
 public:
  uint8_t m_point = 0;
  char m_name[256] = {};
  int32_t m_operation = 1;
};

class PtzTimePrePointOperMsg : public ServerBaseMsg {
 public:
  uint8_t m_point = 0;
  char m_name[256] = {};
  char m_time1[32] = {};
  char m_time2[32] = {};
  int32_t m_operation = 1;
};

class SetPrePointTimeMsg : public ServerBaseMsg {
 public:
  uint8_t m_point = 0;
  char m_name[256] = {};
  char m_time1[32] = {};
  char m_time2[32] = {};
};

// The PTZ queries that carry their channel id outside ServerBaseMsg.
class PtzPointQueryMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  char m_serverId[kServerIdLen] = {};
  std::vector<std::string> m_points;  // result
};

class TimePtzPointQueryMsg : public PtzPointQueryMsg {};
class PtzPointQueryEXMsg : public PtzPointQueryMsg {};

class PtzCruiseQueryMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  char m_serverId[kServerIdLen] = {};
  std::vector<std::string> m_cruises;  // result
  int32_t m_value = -1;
};

class PtzTimeTaskSetMsg : public ServerBaseMsg {
 public:
  static constexpr int kDocumentBytes = 1048576;
  std::string m_document;  // at most kDocumentBytes - 1 characters
};

class PtzTimeTaskQueryMsg : public PtzTimeTaskSetMsg {};

class PtzSaveCruiseMsg : public ServerBaseMsg {
 public:
  OwnedBuffer m_cruise;
  int32_t m_value = 0;
  int32_t m_value2 = -1;
};

class PtzCtrlOutMsg : public ServerBaseMsg {
 public:
  int32_t m_command = 1;
  int32_t m_values[3] = {};
};

class QueryAlarmInMsg : public ServerBaseMsg {
 public:
  int32_t m_value = 0;
};

class SubPtzSitInfoMsg : public QueryAlarmInMsg {};
class SetChannelViewInfoMsg : public QueryAlarmInMsg {};

class AlarmInEnableMsg : public ServerBaseMsg {
 public:
  uint8_t m_flag = 0;
  int32_t m_value = 0;
  dsl::DStr m_text;
};

class FocuseControlMsg : public ServerBaseMsg {
 public:
  int32_t m_values[3] = {-1, 0, 0};
};

class PtzStatusQueryMsg : public ServerBaseMsg {
 public:
  char m_text2[64] = {};
  int32_t m_values[2] = {};
};

class FishEyeSetInfoMsg : public ServerBaseMsg {
 public:
  int32_t m_values[3] = {-1, -1, -1};
};

class FishEyeControlMsg : public ServerBaseMsg {
 public:
  int32_t m_values[4] = {-1, -1, -1, -1};
};

class PtzNotifyMsg : public ServerBaseMsg {
 public:
  int32_t m_value = 0;
  int32_t m_value2 = -1;
  char m_text[64] = {};
  uint8_t m_flag = 0;
};

class ChnlStatusNotifyMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_status = 2;
};

class LotPointsQueryMsg : public ServerBaseMsg {
 public:
  OwnedBuffer m_buffer1;
  OwnedBuffer m_buffer2;
  int32_t m_value = 0;
};

// ---- Device-management notices and replies ------------------------------

// An alarm input or output of a channel switched on or off.
class AlarmInReportMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  uint8_t m_enabled = 0;
};

class AlarmOutReportMsg : public AlarmInReportMsg {};

class QueryPtzSitInfoMsg : public ServerBaseMsg {
 public:
  int32_t m_locationX = 0;  // reply
  int32_t m_locationY = 0;
  int32_t m_locationZoom = 0;
};

class QueryFocusControlStatue : public ServerBaseMsg {
 public:
  float m_zoom = 0.0f;  // reply
  float m_focus = 0.0f;
  int32_t m_focusState = 0;
};

// The values of a device's "ChnPTZStatusInfo" report, each under the key of
// its own name (the channel number under "ChannelNO").
class PtzSitAlarmInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_channelNo = 0;
  int32_t m_nPTZPan = 0;
  int32_t m_nPTZTilt = 0;
  int32_t m_nPTZZoom = 0;
  int32_t m_bState = 0;
  int32_t m_bAction = 0;
  int32_t m_bFocusState = 0;
  int32_t m_bEffectiveInTimeSection = 0;
  int32_t m_nPtzActionID = 0;
  int32_t m_dwPresetID = 0;
  double m_fFocusPosition = 0.0;
  int32_t m_bZoomState = 0;
};

// Posted after a control-output request succeeded, with its channel.
class PtzCtrlOutResultMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
};

class QueryDeviceClusterStatusMsg : public ServerBaseMsg {
 public:
  int32_t m_clusterState = 0;  // reply
};

class QueryChannelViewInfoMsg : public ServerBaseMsg {
 public:
  int32_t m_distance = 0;  // reply
  int32_t m_viewAngle = 0;
  int32_t m_viewAzimuth = 0;
};

class ChannelViewInfoReport : public QueryChannelViewInfoMsg {};

}  // namespace VPSdk
