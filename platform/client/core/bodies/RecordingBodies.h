#pragma once
// Recording query and playback: file and time queries, playback control,
// playback URLs, tags and the recording extras.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- Recording query and playback -----------------------------------------

class QueryRecordMsg : public VPSDKCBMessage {
 public:
  static constexpr int kRecordBytes = 240;
  int32_t m_value = 1;
  char m_channelId[kChannelIdLen] = {};
  int32_t m_skipRight = 0;
  int32_t m_source = 0;
  int32_t m_recordType = 0;
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  int32_t m_subStream = 0;
  std::vector<int32_t> m_recordTypes;
  int32_t m_fileCount = 0;                // result
  std::vector<uint8_t> m_records;         // result: m_fileCount records of kRecordBytes
  char m_alarmId[64] = {};
  int32_t m_longRecords = 0;              // 1: the platform answers with 264-byte records
};

class StartPbByFileMsg : public VPSDKCBMessage {
 public:
  int32_t m_source = 1;
  int32_t m_value = 0;
  int32_t m_value2 = 1;
  char m_channelId[kChannelIdLen] = {};
  uint8_t m_flag = 1;
  int32_t m_skipRight = 0;
  char m_fileName[64] = {};
  int32_t m_ssId = 0;
  char m_diskId[64] = {};
  int64_t m_handle = 0;
  int64_t m_fileValue1 = 0;
  int64_t m_fileValue2 = 0;
  void* m_dataCallback = nullptr;  // not owned
  void* m_userData = nullptr;      // not owned
  std::unique_ptr<uint8_t[]> m_sub{new uint8_t[256]()};  // owned sub-object
  int32_t m_value3 = 1;
  uint8_t m_byte = 0;
  int32_t m_value4 = 0;
};

// ---- Recording extras ---------------------------------------------------

// One record tag. A new tag has source 1 and everything else zero.
struct RecordTagInfo {
  int32_t source = 1;
  int32_t tagId = 0;
  char cameraId[kChannelIdLen] = {};
  int64_t tagTime = 0;
  char subject[128] = {};
  char content[256] = {};
  int32_t ownerId = 0;
  int64_t ownerTime = 0;
  char picUrl[1024] = {};
};

// A record of an alarm's recordings, as the platform sends it.
struct AlarmRecordEntry {
  char fileName[64] = {};
  int64_t beginTime = 0;
  int64_t endTime = 0;
};

class OperatorTagInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_operationType = 0;
  RecordTagInfo m_tag;  // the reply writes the tag id into it
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/RecordingBodies.def"

}  // namespace VPSdk
