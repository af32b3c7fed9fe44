#pragma once
// Alarms: the bodies the core's admission filter and router read (ADS reports,
// alarm enabling), alarm schemes, time templates, alarm queries and requests.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- Alarm (the bodies the core's filter and router read) ---------------

class SetAlarmEnableMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_xml;  // the alarm-subscription document
};

class NotifySchemeInvalidateMsg : public VPSDKCBMessage {
 public:
  int64_t m_scheme = 0;
  int32_t m_notifyType = 0;
};

class RequestAlarmMsg : public VPSDKCBMessage {
 public:
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_values[4] = {-1, -1, -1, -1};
  uint8_t m_flag = 0;
  char m_devKind[64] = {};  // "DEV_IPTALK", "DEV_IPTALKDEVCALLIN", ...
  char m_message[256] = {};
  char m_serverId[kServerIdLen] = {};
};

class ADSReportAlarmMsg : public VPSDKCBMessage {
 public:
  char m_deviceId[kDeviceIdLen] = {};
  char m_deviceName[256] = {};
  char m_channelName[256] = {};
  int32_t m_alarmType = 0;
  int32_t m_channelAlarmType = 0;
  int32_t m_alarmStatus = 1;
  int64_t m_alarmTime = 0;
  int32_t m_deviceType = 0;
  char m_coding[4096] = {};
  int32_t m_alarmLevel = 0;
  char m_message[4096] = {};
  char m_msgExtra[4096] = {};
  char m_alarmId[128] = {};
  OwnedBuffer m_data;
  int32_t m_value1 = -1;
  int32_t m_value2 = -1;
};

class ADSTransferAlarmMsg : public ADSReportAlarmMsg {
 public:
  char m_text1[64] = {};
  int32_t m_int1 = 0;
  int32_t m_int2 = 0;
  char m_text2[4096] = {};
  char m_text3[64] = {};
  int32_t m_int3 = -1;
  int32_t m_int4 = -1;
};

class ADSPeccancyAlarmMsg : public VPSDKCBMessage {
 public:
  int32_t m_ints1[4] = {};
  char m_text1[64] = {};
  char m_text2[64] = {};
  int32_t m_int1 = 0;
  int64_t m_time = 0;
  char m_text3[4096] = {};
  int32_t m_ints2[2] = {};
  char m_text4[64] = {};
  char m_text5[32] = {};
  char m_text6[32] = {};
  int32_t m_ints3[2] = {};
  char m_text7[64] = {};
  char m_text8[64] = {};
};

class NewADSReportAlarmMsg : public VPSDKCBMessage {
 public:
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_channel = -1;
  char m_deviceName[256] = {};
  char m_channelName[256] = {};
  int32_t m_alarmType = 0;
  int32_t m_channelAlarmType = 0;
  int32_t m_alarmStatus = 1;
  int64_t m_alarmTime = 0;
  int32_t m_deviceType = 0;
  char m_coding[4096] = {};
  int32_t m_alarmLevel = 0;
  char m_message[4096] = {};
  char m_msgExtra[4096] = {};
  char m_alarmId[128] = {};
  OwnedBuffer m_data;
  int32_t m_value1 = -1;
  int32_t m_value2 = -1;
};

class ADSLoginMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
};

class ADSCommStatusMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
  char m_serverAddr[kAddressLen] = {};
  int32_t m_status = 0;  // 1 logged in to the alarm server, 2 connection lost
};

class GetIvsRuleMsg : public IntelligentBaseMsg {
 public:
  int32_t m_value = -1;
};

class IntelligentManualTrackMsg : public IntelligentBaseMsg {
 public:
  int32_t m_value = -1;
  int32_t m_points[4] = {};
};

class IntelligentMasterSlaveTrackMsg : public GetIvsRuleMsg {};

class PecDevStatusNotifyMsg : public VPSDKCBMessage {
 public:
  char m_deviceId[65] = {};
  int32_t m_status = 0;
};

class NotifyLockTvwallMsg : public VPSDKCBMessage {
 public:
  int32_t m_tvWallId = -1;
  int32_t m_lockStatus = -1;
  int32_t m_clientId = -1;
  char m_clientName[64] = {};
};

struct TvWallNotifyEntry {
  char id[64] = {};
  OwnedBuffer name;
  OwnedBuffer value;
  int32_t number = 0;
};

class TvWallNotifyMsg : public VPSDKCBMessage {
 public:
  char m_taskId[32] = {};
  int32_t m_count = 0;
  std::vector<TvWallNotifyEntry> m_entries;  // released with the body
};

class TvWallPowerControlMsg : public VPSDKCBMessage {
 public:
  char m_id[32] = {};
  int32_t m_values[2] = {-1, -1};
  uint8_t m_flag = 0;
};

class TvWallLockMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[2] = {-1, -1};
  char m_text[64] = {};
  int32_t m_more[3] = {-1, -1, -1};
};

class MfAlarmMsg : public VPSDKCBMessage {
 public:
  char m_id[64] = {};
  int32_t m_value = 200;
  int32_t m_more[4] = {};
};

class PicDpAlarmMsg : public VPSDKCBMessage {
 public:
  struct Record {
    uint8_t area[1024] = {};
    int32_t value = 556;
  };
  std::unique_ptr<Record> m_record{new Record()};
};

class SendAppAlarmMsg : public VPSDKCBMessage {
 public:
  static constexpr int kBufferBytes = 512000;
  SendAppAlarmMsg() : m_buffer(new char[kBufferBytes]) { m_buffer[0] = m_buffer[1] = m_buffer[2] = m_buffer[3] = 0; }
  std::unique_ptr<char[]> m_buffer;
};

// ---- Alarm schemes and time templates -----------------------------------

struct AlarmSchemeEntry {
  int32_t status = 0;
  int32_t dbid = 0;
  char schemename[256] = {};
  int32_t templateid = 0;
  char desc[512] = {};
};

struct TimeTemplateEntry {
  int32_t DTIId = 0;
  char DTIName[64] = {};
  char DTIRemark[256] = {};
  char DTIFlag[512] = {};
};

class GetSchemeListMsg : public VPSDKCBMessage {
 public:
  int32_t m_schemeCount = 0;                // reply
  std::vector<AlarmSchemeEntry> m_schemes;  // reply
  int32_t m_param = 0;  // the scheme-list request sends 1
};

class GetSchemeFileMsg : public VPSDKCBMessage {
 public:
  int32_t m_schemeId = 0;
  int32_t m_status = 0;  // the rest: reply
  char m_schemeName[256] = {};
  int32_t m_templateId = 0;
  char m_desc[512] = {};
  OwnedBuffer m_schemeData;  // the scheme XML; its length excludes the terminator
};

class SaveSchemeFileMsg : public VPSDKCBMessage {
 public:
  int32_t m_status = 0;
  int32_t m_schemeId = 0;  // the reply writes the saved scheme's id
  char m_schemeName[256] = {};
  int32_t m_templateId = 0;
  char m_desc[512] = {};
  OwnedBuffer m_schemeData;
  int32_t m_param = 0;
};

class DelSchemeFileMsg : public VPSDKCBMessage {
 public:
  int32_t m_schemeId = 0;
  int32_t m_param = 0;
};

class TimeTemplateMsg : public VPSDKCBMessage {
 public:
  int32_t m_templateId = 0;
  int32_t m_templateCount = 0;                // reply
  std::vector<TimeTemplateEntry> m_templates;  // reply
};

// ---- Alarm queries and requests -----------------------------------------

// The caller's alarm query condition (112 bytes, copied whole).
struct AlarmQueryCondition {
  char cameraId[kChannelIdLen] = {};  // a channel or device id
  int64_t startTime = 0;
  int64_t endTime = 0;
  int32_t alarmLevel = 0;
  int32_t source = 0;
  int32_t alarmType = 0;   // sent as "type"
  int32_t deviceType = 0;  // sent as "devtype"
  int32_t unused = 0;
  int32_t extended = 0;      // non-zero: the extended query
  uint8_t countByLevel = 0;  // count query: keep the per-level counts
  uint8_t reserved[7] = {};
};
static_assert(sizeof(AlarmQueryCondition) == 112, "the caller's condition record");

class QueryAlarmCountMsg : public VPSDKCBMessage {
 public:
  static constexpr int kLevelCount = 7;
  AlarmQueryCondition m_condition;
  int32_t m_countAlarmType = 0;
  char m_planName[512] = {};
  int32_t m_totalCount = 0;                  // reply
  int32_t m_levelCounts[kLevelCount] = {};  // reply, when countByLevel is set
};

class QueryAlarmMsg : public VPSDKCBMessage {
 public:
  static constexpr int kRecordLen = 4776;
  static constexpr int kShortRecordLen = 4544;
  static constexpr int kPartRecordLen = 5096;
  AlarmQueryCondition m_condition;
  int32_t m_firstNo = 0;
  int32_t m_count = 0;
  char m_planName[512] = {};
  int32_t m_recordCount = 0;           // reply
  std::vector<uint8_t> m_records;      // reply: m_recordCount records of kRecordLen
  std::vector<uint8_t> m_shortRecords; // reply: records of kShortRecordLen
  int64_t m_reserved = 0;
  std::vector<uint8_t> m_partRecords;  // reply of the extended query: kPartRecordLen each
};

class QueryZhAlarmMsg : public VPSDKCBMessage {
 public:
  static constexpr int kRecordLen = 5624;
  AlarmQueryCondition m_condition;
  int32_t m_firstNum = 0;
  int32_t m_queryCount = 0;
  int32_t m_alarmType = 0;
  int32_t m_dbsn = 0;
  int32_t m_recordCount = 0;       // reply
  std::vector<uint8_t> m_records;  // reply: m_recordCount records of kRecordLen
};

// The caller's alarm confirmation (33,088 bytes, copied whole).
struct AlarmConfirmRecord {
  char deviceId[kDeviceIdLen] = {};
  int32_t channelNo = 0;
  char cameraId[68] = {};
  int64_t alarmTime = 0;
  int64_t confirmTime = 0;
  int64_t alarmLevel = 0;
  int32_t alarmType = 0;
  char message[4096] = {};
  int32_t status = 0;  // sent as one byte
  char alarmId[64] = {};
  char userName[64] = {};
  uint8_t confirmFlag = 0;
  uint8_t block[28679] = {};
  int32_t alarmNewLevel = 0;
  uint8_t tail[12] = {};
};
static_assert(sizeof(AlarmConfirmRecord) == 33088, "the caller's confirmation record");

class ConfirmAlarmMsg : public VPSDKCBMessage {
 public:
  ConfirmAlarmMsg() : m_confirmData(std::make_unique<AlarmConfirmRecord>()) {}
  std::unique_ptr<AlarmConfirmRecord> m_confirmData;  // zeroed, released with the body
};

class QueryDoorInAndOutMsg : public VPSDKCBMessage {
 public:
  char m_depId[64] = {};
  int64_t m_timeBegin = 0;
  int64_t m_timeEnd = 0;
  int32_t m_inDoorCount = 0;  // reply
  int32_t m_outDoorCount = 0;
};

class ClientAlarmToServerMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_alarmType = 0;    // "type"
  int32_t m_alarmStatus = 1;  // "status"
  int64_t m_alarmTime = 0;    // "alarmTime"
  char m_message[4096] = {};  // "messageData"
};

class AlarmPicPathMsg : public VPSDKCBMessage {
 public:
  char m_alarmId[64] = {};   // "AlarmId"
  char m_picPath[256] = {};  // "PicPath"
};

class SetAlarmAcceptCapacityMsg : public VPSDKCBMessage {
 public:
  int32_t m_needAlarmType = 0;  // "NeedAlarmType"
};

class QueryAllUserExtInfoMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_resultText;  // reply, terminated
  int32_t m_resultTextLength = 0;
};

}  // namespace VPSdk
