#pragma once
// The extra, GB28181 and SNVD families: areas, device configuration and OSD,
// GB28181 device control, organisation-tree and domain notices, RTSP URL sharing,
// schedules, dispatch and messages between clients.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"
#include "platform/dsl/DClock.h"
#include "platform/dsl/DStr.h"

namespace VPSdk {

// ---- Extra, GB28181, SNVD and second extra families -------------------------

// A downloaded platform file or raw reply: the bytes followed by a NUL; the
// length counts that NUL (the byte count plus one).
struct ReplyData {
  OwnedBuffer block;
  int32_t length = 0;
  void Assign(const void* bytes, int32_t count) {
    if (bytes == nullptr || count < 0) return;
    block.Assign(bytes, count);
    length = count + 1;
  }
};

class AskForAreaInfoMsg : public VPSDKCBMessage {
 public:
  ReplyData m_reply;
};
class AskForDevAreaRelationMsg : public AskForAreaInfoMsg {};
class AskForAreaRightsMsg : public AskForAreaInfoMsg {};
class AskForLastGpsStatusMsg : public AskForAreaInfoMsg {};
class AskForLastDevStatusMsg : public AskForAreaInfoMsg {};
class AskForLastGasStatusMsg : public AskForAreaInfoMsg {};
class UploadRelationMsg : public AskForAreaInfoMsg {};
class Dev3GFlowInfoMsg : public AskForAreaInfoMsg {};
class GetUserInfoListMsg : public AskForAreaInfoMsg {};
class GetClassChangeInfoMsg : public AskForAreaInfoMsg {};
class GetOSDTemplatMsg : public AskForAreaInfoMsg {};

class AskForAreaPointsMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_areaId;
  ReplyData m_reply;
};

class AreaTimeRangeMsg : public AskForAreaPointsMsg {};

class AddAreaMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_areaId;
  int32_t m_areaType = 0;
  char m_areaName[32] = {};
  char m_areaAttribute[64] = {};
  int32_t m_areaValues[2] = {};
  OwnedBuffer m_points;
  int32_t m_pointCount = 0;
};

class ModAreaMsg : public AddAreaMsg {};

class DelAreaMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_areaId;
};

class AddAreaInDevMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_deviceId;
  dsl::DStr m_areaId;
  int32_t m_value = 0;
};

class DelAreaInDevMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_deviceId;
  dsl::DStr m_areaId;
};

class SetDeviceOsdInfoMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_camera;
  dsl::DStr m_osdText;
  OwnedBuffer m_data;
};

class SetDeviceOsdInfoMsgEx : public MServerBaseMsg {
 public:
  dsl::DStr m_camera;
  dsl::DStr m_osdText;
  int32_t m_osdKind = 0;
  OwnedBuffer m_data;
  int32_t m_remaining = 0;
};

class StartRecordMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_cameraId;
  int32_t m_streamType = 1;
};

class StopRecordMsg : public StartRecordMsg {};

class SetDeviceCfgInfoMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_camera;
  dsl::DStr m_config;
  ReplyData m_reply;
};

class RemoteDeviceSnapMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_camera;
  dsl::DStr m_snapParam;
};

class DeviceSnapNotifyMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_text1;
  int32_t m_value = 0;
  dsl::DStr m_text2;
  OwnedBuffer m_picture;
};

class DeviceRecord2PlatformMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_channelId;
  int32_t m_value = 0;
  int64_t m_startTime = 0;
  int64_t m_endTime = 0;
};

class DeviceRecordUploadResultMsg : public DeviceRecord2PlatformMsg {
 public:
  int32_t m_result1 = 0;
  int32_t m_result2 = 0;
};

class DeviceGps2CmsMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_deviceId;
  dsl::DStr m_gps;
};

class DevConfigInfoMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_deviceId;
  int32_t m_value = 0;
};

class DevVersionInfoMsg : public VPSDKCBMessage {
 public:
  uint8_t m_reply[448] = {};
};

class DevHardDiskInfoMsg : public VPSDKCBMessage {
 public:
  std::vector<uint8_t> m_reply = std::vector<uint8_t>(7236);
};
class DevStreamConfigInfoMsg : public DevHardDiskInfoMsg {};
class DevSnapPicConfigInfoMsg : public DevHardDiskInfoMsg {};

class SaveDevAllConfigInfoMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_deviceId;
  int32_t m_value = 0;
  int32_t m_channel = 0;
  std::string m_recordPlan;  // a JSON text of at most 7167 characters
};

class ClearDevAlarmMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_deviceId;
  int32_t m_channel = 0;
  int32_t m_alarmType = 0;
};

class GetAllDevThirdStreamMsg : public MServerBaseMsg {
 public:
  ReplyData m_reply;
};

class SaveClassChangeMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;
  dsl::DStr m_texts[4];
};

class OperateOSDTemplatMsg : public VPSDKCBMessage {
 public:
  int32_t m_templateId = -1;
  int32_t m_operation = -1;
  int32_t m_msgType = -1;
  dsl::DStr m_name;
  dsl::DStr m_content;
  dsl::DStr m_memo;
};

class GetHistoryOSDInfoMsg : public VPSDKCBMessage {
 public:
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  int32_t m_type = -1;
  dsl::DStr m_deviceCode;
  int32_t m_count = 0;
  OwnedBuffer m_records;
  int32_t m_value = 0;
};

class SendSMSMsg : public MServerBaseMsg {
 public:
  int32_t m_userId = 0;
  dsl::DStr m_content;
  dsl::DStr m_deviceCode;
  dsl::DStr m_deviceName;
  dsl::DStr m_phone;
  int64_t m_time = 0;
};

class SetAreaTimeRangeMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_areaId;
  OwnedBuffer m_timeRange;
  int32_t m_value = 0;
};

class GetDataBaseTypeMsg : public VPSDKCBMessage {
 public:
  int32_t m_dbType = 0;
};

class DevAutoCheckInfoMsg : public VPSDKCBMessage {
 public:
  char m_deviceId[kDeviceIdLen] = {};
  std::string m_checkInfo;  // at most 7167 characters
};

class DevRecordTimeRangeMsg : public MServerBaseMsg {
 public:
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_channel = 0;
  std::string m_reply;  // at most 7167 characters
};

class GetOwnLineInfoMsg : public GeneralJsonTransportMsg {
 public:
  Json::Value m_lines;
};

class GetBusScheduleMsg : public GeneralJsonTransportMsg {
 public:
  dsl::DStr m_beginTime;
  dsl::DStr m_endTime;
  std::vector<int32_t> m_lineIds;
  Json::Value m_schedule;
};

class GetLastStationsMsg : public GeneralJsonTransportMsg {
 public:
  int32_t m_lineId = 0;
  Json::Value m_stations;
};

class GetDriverMobileNumberMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_deviceId;
  Json::Value m_reply;
};

class NotifyCUStartPatrolMsg : public VPSDKCBMessage {
 public:
  int64_t m_param1 = 0;
  int64_t m_param2 = 0;
  char m_msg1[3072] = {};
  char m_msg2[3072] = {};
};

class NotifyCUUpdateReplyFast : public NotifyCUStartPatrolMsg {};

// GB28181: the base's first text carries the platform's text of a refusal.
class AdjustTimeMsg : public GBTBaseMsg {
 public:
  char m_time[64] = {};
};

class GetDeviceStatusInfoMsg : public GBTBaseMsg {
 public:
  struct Reply {
    uint8_t lead[64];
    char record[32];
    char deviceTime[64];
    char devId[32];
    char status[32];
    char alarmNum[32];
    char online[32];
    char alarmId1[32];
    char alarmStatus1[32];
    char alarmId2[32];
    char alarmStatus2[32];
  };
  Reply m_status{};
};

class GetDeviceStatusInfoExMsg : public GetDeviceStatusInfoMsg {
 public:
  char m_serialNumber[64] = {};
};

class GetDecorderDeviceStatusInfoExMsg : public GetDeviceStatusInfoExMsg {};

class GetDeviceInfoMsg : public GBTBaseMsg {
 public:
  struct Reply {
    char devId[32];
    char sn[32];
    char devType[32];
    char manu[32];
    char model[32];
    char firmware[32];
    char maxCamera[32];
    char maxAlarm[32];
    char diskNum[32];
    char diskTotal[32];
    char diskUsed[32];
    char diskRemained[32];
    char encode[32];
    char record[32];
  };
  Reply m_info{};
};

class GetDeviceInfoExMsg : public GetDeviceInfoMsg {
 public:
  char m_serialNumber[64] = {};
};

class GetDecorderDeviceInfoExMsg : public GetDeviceInfoExMsg {};

class StartManualRecordMsg : public GBTBaseMsg {
 public:
  char m_serialNumber[64] = {};
};
class StopManualRecordMsg : public StartManualRecordMsg {};
class DeviceRebootMsg : public StartManualRecordMsg {};

class DeviceRecoveryMsg : public GBTBaseMsg {
 public:
  char m_serialNumber[64] = {};
  int32_t m_kind = 0;  // recovery or reset type
  int32_t m_channel = 0;
};
class StopRecoveryMsg : public DeviceRecoveryMsg {};
class DeviceAlarmResetMsg : public DeviceRecoveryMsg {};

class GbtDeviceAlarmNotifyMsg : public VPSDKCBMessage {
 public:
  uint8_t m_alarm[352] = {};
};

// SNVD.
class RegisterToCmsMsg : public VPSDKCBMessage {
 public:
  int32_t m_params[12] = {};
  int16_t m_short = 0;
  int32_t m_value = 0;
};

class MatrixControlMsg : public VPSDKCBMessage {
 public:
  ~MatrixControlMsg() override { memset(m_control, 0, sizeof m_control); }
  uint8_t m_control[72] = {};
  OwnedBuffer m_data;
};

class MatrixPlaybackControlMsg : public VPSDKCBMessage {
 public:
  int32_t m_command = 0;
  int32_t m_value = -1;
};

// Second extra family.
class GetOrgTreeMsg : public VPSDKCBMessage {
 public:
  char m_orgCode[256] = {};
  int32_t m_subType = -1;
  OwnedBuffer m_reply;
};

// The organisation entries of a change that the full tree does not hold:
// m_length entries of kOrgTreeEntryLen bytes each in m_data, each terminated.
class NotifyOrgTreeMsg : public VPSDKCBMessage {
 public:
  static constexpr int kOrgTreeEntryLen = 256;
  int32_t m_changeType = 0;
  int32_t m_length = 0;
  OwnedBuffer m_data;
  // The entry at index (0 <= index < m_length), or "".
  const char* EntryAt(int32_t index) const;
  // Fills the entry count and the array, each entry cut to 255 characters.
  void SetEntries(const std::vector<std::string>& entries);
};

class NotifyRelationMsg : public NotifyOrgTreeMsg {};

class NotifyAllDomainInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;  // 1 for notice 26, 2 for 28, 3 for 27
  int32_t m_count = 0;
  std::vector<int32_t> m_domainIds;
  // Fills count and ids from a comma-separated list ("3,7,12").
  void SetDomainList(const char* list);
};

class NotifyNewsMsg : public NotifyAllDomainInfoMsg {
 public:
  NotifyNewsMsg() { m_changeType = 2; }
};

class NotifyDomainStatusMsg : public VPSDKCBMessage {
 public:
  int32_t m_domainId = 0;
  int32_t m_status = 0;
  char m_domainName[64] = {};
};

class TalkLogMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[4] = {-1, 0, 1, 1};
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  char m_cameraId[kChannelIdLen] = {};
  char m_log[1024] = {};
};

class ShareRtspUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_operation = 0;  // 1 or 2
  int32_t m_ids[2] = {};
  char m_cameraIds[3][kChannelIdLen] = {};
};

class NotifyRtspUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_operation = 0;
  int32_t m_ids[2] = {};
  char m_url[1024] = {};
  int32_t m_value = 0;
};

class PlayRtspUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_ids[2] = {};
  char m_url[1024] = {};
  int32_t m_token = 0;
  int64_t m_dataCallback = 0;
  int64_t m_userData = 0;
  int32_t m_sessionId = 0;  // written by the transit module
};

class TeardownRtspUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_ids[2] = {};
};

class GetNewsMsg : public VPSDKCBMessage {
 public:
  int32_t m_newsType = -1;
  int32_t m_value = 0;
  OwnedBuffer m_reply;
};

// The one synchronous body: with the wait flag set, the facade posts the
// request and waits on the body's own signal for the reply text instead of
// a callback. The signal and the wait run on the dsl clock.
class GetDevInfoByRegDevIdMsg : public VPSDKCBMessage {
 public:
  static constexpr int64_t kReplyWaitMs = 20000;
  dsl::DStr m_regId;
  dsl::DStr m_reply;
  uint8_t m_wait = 0;
  // Stores the reply and wakes the waiter (the serving module's worker).
  void SetReply(const char* text);
  // Waits for SetReply up to timeoutMs; true with *out holding the text.
  bool WaitForReply(int64_t timeoutMs, std::string* out);

 private:
  std::mutex m_signalMutex;
  dsl::DCondition m_signal;
  bool m_replied = false;
};

// ---- Extra family: schedules, dispatch, domains, messages between clients --

class NotifyScheduleChangeMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;  // from the pushed message's text
};

class NotifyScheduleStateChangeMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  dsl::DStr m_text1;
  int32_t m_values[3] = {};
  dsl::DStr m_text2;
};

class NotifyDispatchInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  dsl::DStr m_text1;
  dsl::DStr m_text2;
  int32_t m_values[3] = {};
};

class GetAllDomainInfoMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_reply;
};

class GetUserCameraIdMsg : public VPSDKCBMessage {
 public:
  int32_t m_userId = 0;
  int32_t m_replyCount = 0;  // reply
  OwnedBuffer m_cameraIds;    // reply
};

struct ToCUEntry {
  char first[64] = {};
  char second[64] = {};
};

// A message to another client (direction 0) or the answer to one (1).
class ToCUMsg : public VPSDKCBMessage {
 public:
  int32_t m_direction = 0;
  int32_t m_replyId = 0;   // used when answering
  int32_t m_targetId = 0;  // used when sending
  char m_texts[3][64] = {};
  int32_t m_entryCount = 0;
  std::vector<ToCUEntry> m_entries;
};

class GetMenuToolMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  OwnedBuffer m_reply1;
  OwnedBuffer m_reply2;
};

}  // namespace VPSdk
