#pragma once
// Alarms: the bodies the core's admission filter and router read (ADS reports,
// alarm enabling), alarm schemes, time templates, alarm queries and requests.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/core/bodies/ReplyRecords.h"

namespace VPSdk {

// ---- Alarm (the bodies the core's filter and router read) ---------------

struct TvWallNotifyEntry {
  char id[64] = {};
  OwnedBuffer name;
  OwnedBuffer value;
  int32_t number = 0;
};

class PicDpAlarmMsg : public VPSDKCBMessage {
 public:
  // The traffic alarm's fields (their layout belongs to the module that
  // fills them), then a value that starts as 556.
  struct Record {
    uint8_t area[kTrafficTextRecordLen] = {};
    int32_t value = 556;
  };
  std::unique_ptr<Record> m_record{new Record()};
};

class SendAppAlarmMsg : public VPSDKCBMessage {
 public:
  static constexpr int kBufferBytes = 512000;
  SendAppAlarmMsg() : m_appAlarmText(new char[kBufferBytes]) {
    m_appAlarmText[0] = m_appAlarmText[1] = m_appAlarmText[2] = m_appAlarmText[3] = 0;
  }
  std::unique_ptr<char[]> m_appAlarmText;  // the facade copies at most kBufferBytes - 1 characters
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

// Alarm types 201 to 299 are answered with the short record.
class QueryAlarmMsg : public VPSDKCBMessage {
 public:
  AlarmQueryCondition m_condition;
  int32_t m_firstNo = 0;
  int32_t m_count = 0;
  char m_planName[512] = {};
  int32_t m_recordCount = 0;                      // reply
  std::vector<AlarmRecord> m_records;             // reply of "cuQueryAlarm"
  std::vector<ShortAlarmRecord> m_shortRecords;   // reply for alarm types 201 to 299
  int64_t m_reserved = 0;
  std::vector<PartAlarmRecord> m_partRecords;     // reply of the extended query, one per part
};

class QueryZhAlarmMsg : public VPSDKCBMessage {
 public:
  AlarmQueryCondition m_condition;
  int32_t m_firstNum = 0;   // "firstNum"
  int32_t m_queryCount = 0; // "queryCount"
  int32_t m_alarmType = 0;  // "AlarmType"
  int32_t m_dbsn = 0;       // "dbsn"
  int32_t m_recordCount = 0;             // reply
  std::vector<DutyAlarmRecord> m_records;  // reply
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
  // The alarm server's notice of an alarm handled elsewhere fills these (the
  // alarm id goes into m_confirmData); a caller's confirmation leaves them.
  int32_t m_dealWith = 0;
  int64_t m_confTime = 0;
  std::string m_alarmType;
  std::string m_dealMess;
  std::string m_user;
  std::string m_memo;
  std::string m_user2;
  std::string m_memo2;
  std::string m_dealMess2;
  std::string m_dealSubMess;
  std::string m_dealSubMess2;
};

// The caller's alarm request: the request body's fields from channelNo to picPath.
struct RequestAlarmRecord {
  int32_t channelNo = -1;
  char requestChannelId[64] = {};
  char deviceId[kDeviceIdLen] = {};
  int32_t alarmType = -1;
  uint8_t alarmStatus = 0;
  int32_t alarmLevel = 0;
  int32_t alarmTime = 0;
  int32_t devType = 0;
  char message[4096] = {};
  int32_t gpsType = 0;
  char picPath[256] = {};
};

// The caller's alarm to forward to another user: the report's fields, with
// its alarm data and picture as caller memory.
struct TransferAlarmRecord {
  char cameraId[kChannelIdLen] = {};
  char deviceName[256] = {};
  char channelName[256] = {};
  int32_t alarmType = 0;
  int32_t channelAlarmType = 0;
  int32_t alarmStatus = 1;
  int64_t alarmTime = 0;
  int32_t deviceType = 0;
  char coding[4096] = {};
  int32_t alarmLevel = 0;
  char message[4096] = {};
  char msgExtra[4096] = {};  // not forwarded
  char alarmId[128] = {};
  const void* alarmData = nullptr;
  int32_t alarmDataLength = 0;
  const void* picData = nullptr;
  int32_t picDataLength = 0;
  int32_t subValue2 = -1;
  int32_t subValue1 = -1;
  char transferUserName[64] = {};
  int32_t dstId = 0;
  int32_t handle = 0;
  char alarmChkMessage[4096] = {};
};

// One alarm server's answer to a subscription or a cancellation that the
// server manager handed to every alarm server: the server's id and the
// answer its module gave (0, a refusal, "not logged in", or the connection
// closed before the answer).
struct AlarmServerAnswer {
  std::string serverId;
  int32_t result = 0;
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/AlarmBodies.def"

}  // namespace VPSdk
