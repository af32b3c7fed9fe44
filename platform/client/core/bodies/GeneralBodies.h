#pragma once
// The general family: login and logout, organisation and configuration requests,
// user notices, sleep and window settings, and the notices the central-management
// client fills from pushed codes.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- General family -----------------------------------------------------

class OrgChangeMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;
  char m_notice[4096] = {};  // "devId$coding,devId$coding,..."
  uint8_t m_changeFlag = 0;
  int32_t m_devTreeRepliesLeft = 0;
  int32_t m_orgRequestsIssued = 0;
  int32_t m_orgRepliesDone = 0;
  std::list<std::pair<std::string, std::string>> m_rights;  // (channel id, right)
  char m_deviceId[kDeviceIdLen] = {};  // the device whose server mapping is stale
};

// The video record of video sharing (96 bytes, also the caller's layout).
struct ShareVideoRecord {
  char id[64] = {};
  int32_t type = 1;
  int32_t subStream = 1;
  int32_t mobile = 0;
  int32_t reserved = 0;
  int64_t planId = 0;
  int64_t playbackTime = 0;
};

struct IssueRecord {
  char statName[256];
  char useClass[256];
  char content[256];
  char issueName[256];
  char deviceId[256];
  char beginTime[256];
  char endTime[256];
  char workCompany[256];
  char linkMan[256];
  char linkMethod[256];
  char allowJob[256];
};

class IssueInfoMsg : public VPSDKCBMessage {
 public:
  static constexpr int kMaxIssues = 1024;
  IssueInfoMsg();
  std::unique_ptr<IssueRecord[]> m_issues;  // kMaxIssues records, zeroed
  int32_t m_count = 0;
};

class QueryRequFtpPicMsg : public VPSDKCBMessage {
 public:
  static constexpr int kMaxChannels = 32;
  static constexpr int kMaxPaths = 256;
  int32_t m_delete = 0;
  char m_channelIds[kMaxChannels][64] = {};
  char m_paths[kMaxPaths][256] = {};
  int32_t m_count = 0;
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
};

class QueryRespFtpPicMsg : public VPSDKCBMessage {
 public:
  std::vector<uint8_t> m_area = std::vector<uint8_t>(99332);
};

// One picture of a society alarm: its kind, the picture bytes as text, and
// where it can be fetched.
struct SocialAlarmPicture {
  std::string type;
  std::string byteStream;
  std::string url;
};

// One video of a society alarm: the device and the time span.
struct SocialAlarmVideo {
  std::string deviceId;
  std::string beginTime;
  std::string endTime;
};

class GetSPMServerListMsg : public VPSDKCBMessage {
 public:
  std::map<std::string, std::string> m_map1;
  std::map<std::string, std::string> m_map2;
};

class GeneralJsonSendToDMSMsg : public ServerBaseMsg {
 public:
  GeneralJsonSendToDMSMsg() { m_mdlType = VPSDK_MODULE_KIND_DMS; }
  std::string m_json;
};

// ---- Notices the central-management client fills ----------------------

// Alarm notices of the platform's function messages. Kinds 1-3 carry only the
// text; 4 param1; 5 param1, param2, number and text; 6 param1 and text.
class CMSAlarmNotifyMsg : public VPSDKCBMessage {
 public:
  static constexpr int kNotifyTextLen = 2048;
  int32_t m_notifyKind = 0;
  int64_t m_param1 = 0;
  int64_t m_param2 = 0;
  int32_t m_number = 0;
  int32_t m_reserved = 0;
  char m_notifyText[kNotifyTextLen] = {};
};

struct TvWallProjRunRecord {
  int32_t tvWallId = 0;
  char projName[256] = {};
  char taskId[256] = {};
};

// The alarm-type lists the platform pushes: one text and its length + 1
// (no text and length 0 when the list is empty). The plain bodies of the
// three lists derive from it.
class AlarmTypeTextMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_typeText;
  int32_t m_typeTextLength = 0;
  // Copies text and sets the length + 1; nothing for an empty text.
  void SetText(const std::string& text);
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/GeneralBodies.def"

}  // namespace VPSdk
