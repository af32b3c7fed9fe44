#pragma once
// Talk and broadcast: starting and stopping talks, talk exceptions, device
// status notices and talk recordings.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKMedia.h"
#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- Talk and broadcast ----------------------------------------------------

// One device of a broadcast as the platform answered for it.
struct BroadcastTarget {
  std::string devId;      // "DevId"
  int32_t channelId = 0;  // "ChannelId"
  std::string rtspUrl;    // "RtspUrl"
  int32_t sessionId = 0;  // "SessionId": the platform session
  int32_t token = 0;      // "Token"
  int32_t audioType = 0;  // "AudioType"
  int32_t audioBit = 0;   // "AudioBit"
  int32_t sampleRate = 0; // "SampleRate"
  int32_t result = 0;     // "result"
  std::string desc;       // "desc"
};

// One distinct media address of a broadcast, with the first target's
// session, token and audio format; the flag is the transit's.
struct BroadcastStream {
  std::string url;
  int32_t sessionForCMS = 0;
  int32_t token = 0;
  int32_t audioType = 0;
  int32_t audioBits = 0;
  int32_t sampleRate = 0;
  bool flag = false;
};

// Start a broadcast: the caller's whole JSON request, and what the
// platform's answer lists (the streams keyed by their address).
class StartBroadcastMsg : public GeneralJsonTransportMsg {
 public:
  std::string m_text;
  VPSDKMediaCallback m_mediaCallback = nullptr;
  void* m_userData = nullptr;  // not owned; the callback's last argument
  std::vector<BroadcastTarget> m_targets;
  std::map<std::string, BroadcastStream> m_streams;
};

// ---- Talk recordings ----------------------------------------------------

// One talk recording as the platform stores it.
struct TalkRecordInfo {
  std::string talkRecId;
  std::string chnlId;
  std::string alarmId;
  std::string fileName;
  std::string fileFtpPath;
  int32_t provider = 0;
  int32_t recLength = 0;
  int64_t recStartTime = 0;
  int64_t recEndTime = 0;
  std::string deptId;
  std::string devId;
  std::string audioFile;
  int32_t recType = 0;
  std::string remark;
  int32_t userId = 0;
  int64_t uploadTime = 0;
  std::string channelName;
  std::string deviceName;
};

class SaveTalkFileInfoMsg : public VPSDKCBMessage {
 public:
  TalkRecordInfo m_record;
};

class QueryTalkFileInfoMsg : public VPSDKCBMessage {
 public:
  int64_t m_startTime = 0;
  int64_t m_endTime = 0;
  std::string m_channelId;
  std::string m_alarmId;
  int32_t m_recordCount = 0;             // reply
  std::list<TalkRecordInfo> m_records;  // reply
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/TalkBodies.def"

}  // namespace VPSdk
