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

#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- Talk and broadcast ----------------------------------------------------

class StartTalkMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_talkType = 1;
  int32_t m_audioType = 1;
  int32_t m_audioBits = 0;
  int32_t m_sampleRate = 0;
  int32_t m_transportType = 1;
  void* m_dataCallback = nullptr;  // not owned
  void* m_userData = nullptr;      // not owned
  uint8_t m_flags[2] = {};
  int32_t m_value = 0;
};

class StartTalkExMsg : public StartTalkMsg {
 public:
  std::string m_extraParam;
  int32_t m_value2 = 0;
  int32_t m_value3 = 0;
};

class StopTalkMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 1;
  int32_t m_talkSeq = 0;
  int32_t m_value2 = 0;
};

class StopTalkExMsg : public StopTalkMsg {};

class PauseTalkMsg : public VPSDKCBMessage {
 public:
  int32_t m_talkSeq = 0;
};

class ResumeTalkMsg : public PauseTalkMsg {};

// A talk exception: the notice kinds of VideoExpctionMsg, and the talk type.
class TalkExpctionMsg : public VPSDKCBMessage {
 public:
  int32_t m_noticeKind = -1;
  char m_cameraId[kChannelIdLen] = {};
  int32_t m_sessionId = 0;
  int32_t m_talkType = 0;
  char m_urlList[1024] = {};
};

struct BroadcastTargetRecord {
  std::string channelId;
  std::string text2;
  std::string text3;
  int32_t status = 0;
};

class StartBroadcastMsg : public GeneralJsonTransportMsg {
 public:
  std::string m_text;
  std::vector<BroadcastTargetRecord> m_targets;
  std::map<std::string, std::string> m_results;
};

class StopBroadcastMsg : public GeneralJsonTransportMsg {
 public:
  std::string m_text;
};

class QueryAlarmOutMsg : public ServerBaseMsg {
 public:
  int32_t m_value = 0;
};

class QueryAlarmOutModleMsg : public QueryAlarmOutMsg {
 public:
  int32_t m_first = -1;
  int32_t m_second = -1;
};

class DisConnectToDmsMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
  char m_serverAddr[kAddressLen] = {};
};

class ConnectToDmsMsg : public DisConnectToDmsMsg {};

class DevStatusNotifyMsg : public VPSDKCBMessage {
 public:
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_status = 2;
  int32_t m_value = 1;
};

class QueryNVRChnlStatusInfoMsg : public ServerBaseMsg {
 public:
  char m_id[64] = {};
};

class QueryDeviceViewInfoMsg : public ServerBaseMsg {};

class DataOverMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 1;
  int32_t m_sessionSeq = 0;
  int32_t m_playMode = 0;      // written by the transit module
  int32_t m_rtspModuleId = 0;  // written by the RTSP client module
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

}  // namespace VPSdk
