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
