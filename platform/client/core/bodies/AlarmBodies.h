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

struct TvWallNotifyEntry {
  char id[64] = {};
  OwnedBuffer name;
  OwnedBuffer value;
  int32_t number = 0;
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

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/AlarmBodies.def"

}  // namespace VPSdk
