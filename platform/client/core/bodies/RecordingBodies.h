#pragma once
// Recording query and playback (types 302 to 351): record and calendar
// queries, playback by file and by time with its control, playback URLs,
// record tags, alarm records, and the request records callers pass to the
// playback facade.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h
// hold. `right` is the no-check word: 1 when the caller vouches for the
// channel, so no channel-right or device-tree check is made.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKMedia.h"
#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/core/bodies/ReplyRecords.h"

namespace VPSdk {

// ---- Request records of the playback facade -----------------------------

// One recorded file as the caller took it from a record query; copied whole
// into the by-file body. The layout is the caller's: 196 bytes, 4-aligned.
#pragma pack(push, 4)
struct PlaybackFileInfo {
  int32_t recordSource = 0;
  int32_t playMode = 0;  // 1 playback, other values download
  char fileName[64] = {};
  int32_t ssId = 0;
  char diskId[64] = {};
  uint8_t reserved[4] = {};
  int64_t handle = 0;
  int64_t beginTime = 0;  // seconds
  int64_t endTime = 0;
  char trackID[28] = {};
};
#pragma pack(pop)
static_assert(sizeof(PlaybackFileInfo) == 196, "the caller's file record");

// The first two fields 1, everything else zero.
PlaybackFileInfo* InitPlaybackParam(PlaybackFileInfo* info);

// The file record of the playback sent to a destination.
struct PlaybackFileInfoEx {
  int32_t recordSource = 0;
  int32_t playMode = 0;
  char fileName[64] = {};
  int32_t ssId = 0;
  char diskId[64] = {};
  int64_t handle = 0;
  int64_t beginTime = 0;
  int64_t endTime = 0;
  char destAddr[46] = {};
  char trackID[22] = {};
  int32_t destPort = 0;
  int32_t destKind = 0;
};

struct PlaybackByFileRequest {
  char cameraId[kChannelIdLen] = {};
  const PlaybackFileInfo* fileInfo = nullptr;  // required; the caller's
  VPSDKMediaCallback mediaCallback = nullptr;
  void* userData = nullptr;
  int32_t right = 0;
  int32_t transMode = 0;
  uint8_t reverse = 0;
  uint8_t flag = 0;  // carried, not read
  int32_t eSpeedMode = 0;
};

struct PlaybackByTimeRequest {
  char cameraId[kChannelIdLen] = {};
  int32_t recordSource = 0;
  int64_t beginTime = 0;
  int64_t endTime = 0;
  int32_t playMode = 0;
  VPSDKMediaCallback mediaCallback = nullptr;
  void* userData = nullptr;
  int32_t right = 0;
  int32_t streamType = 0;
  char trackID[20] = {};
  int32_t transMode = 0;
  uint8_t reverse = 0;
  uint8_t pbRight = 0;
  uint8_t flag = 0;  // carried, not read
  int32_t eSpeedMode = 0;
};

// ---- Record tags -------------------------------------------------------------

// One record tag (1,504 bytes). A new tag has source 1 and everything else zero.
struct RecordTagInfo {
  int32_t source = 1;  // the client's record-source code
  int32_t tagId = 0;
  char cameraId[kChannelIdLen] = {};
  int64_t tagTime = 0;
  char subject[128] = {};
  char content[256] = {};
  int32_t ownerId = 0;
  int64_t ownerTime = 0;
  char picUrl[1024] = {};
};
static_assert(sizeof(RecordTagInfo) == 1504, "record-tag entry");
RecordTagInfo* InitRecordTagInfo(RecordTagInfo* tag);

class OperatorTagInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_operationType = 0;
  RecordTagInfo m_tag;  // the reply writes the tag id into it
};

// ---- Playback by file ------------------------------------------------------

class StartPbByFileMsg : public VPSDKCBMessage {
 public:
  int32_t m_recordSource = 1;
  int32_t m_playMode = 1;
  int32_t m_sessionId = 0;  // written by the transit module
  char m_cameraId[kChannelIdLen] = {};
  uint8_t m_flag = 1;
  int32_t m_right = 0;
  char m_fileName[64] = {};
  int32_t m_ssId = 0;
  char m_diskId[64] = {};
  int64_t m_handle = 0;
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  VPSDKMediaCallback m_mediaCallback = nullptr;
  void* m_userData = nullptr;  // not owned
  std::unique_ptr<PlaybackFileInfo> m_fileInfo{new PlaybackFileInfo()};  // owned
  int32_t m_transMode = 1;
  uint8_t m_reverse = 0;
  int32_t m_eSpeedMode = 0;
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/RecordingBodies.def"

}  // namespace VPSdk
