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

class SendDataToMdlMsg : public VPSDKCBMessage {
 public:
  int32_t m_mdlType = -1;
  std::string m_data;       // the bytes the session sends
  std::string m_extra;      // the device id whose server gets the data
  int32_t m_value = 0;
  char m_serverId[kServerIdLen] = {};
};

class LoginMsg : public VPSDKCBMessage {
 public:
  int32_t m_userId = 0;
  char m_cmsAddr[kAddressLen] = {};
  int32_t m_port = 0;
  char m_userName[64] = {};
  char m_password[64] = {};  // never logged
  int32_t m_level = 0;
  bool m_customer = true;
  char m_clientVersion[64] = {};
  char m_platformVersion[64] = {};
  int32_t m_loginType = 1;
  bool m_hideRecord = false;
  bool m_whiteList = false;
  int32_t m_webPort = 80;
  int32_t m_isLeader = 0;
  char m_coding[128] = {};
  char m_codeName[256] = {};
  char m_phoneNumber[kAddressLen] = {};
  int32_t m_needAlarmType = 0;
  int32_t m_alarmTimeout = 0;
  char m_imei[kAddressLen] = {};
  char m_phoneType[kAddressLen] = {};
  char m_phoneMac[kAddressLen] = {};
};

class LogoutMsg : public VPSDKCBMessage {};

class GetGroupMsg : public VPSDKCBMessage {
 public:
  int32_t m_firstNumber = 0;
  int32_t m_subType = 0;  // -1 all levels
  char m_coding[256] = {};
  int32_t m_devTreeRepliesLeft = 0;
  int32_t m_loaded = 0;
};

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

class ParkingLotChangeMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;
  char m_text[4096] = {};
};

class CmsCloseMsg : public VPSDKCBMessage {};

class GetOwnerFileMsg : public VPSDKCBMessage {
 public:
  char m_fileName[256] = {};
  OwnedBuffer m_data;  // reply
  int32_t m_clientId = -1;
};

class SaveOwnerFileMsg : public VPSDKCBMessage {
 public:
  int32_t m_type = 0;
  char m_fileName[256] = {};
  OwnedBuffer m_data;
  int32_t m_tvWallId = 0;
  int32_t m_taskId = 0;
  char m_description[256] = {};
  int32_t m_clientId = -1;
  int32_t m_taskSortPriority = -1;
};

class GetConfigInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_configKind = 0;
  char m_addr[4096] = {};
  int32_t m_port = 0;
};

class SetSyncTimeMsg : public VPSDKCBMessage {
 public:
  bool m_enable = true;
};

class SaveOptLogMsg : public VPSDKCBMessage {
 public:
  int32_t m_type = 0;
  char m_channelId[kChannelIdLen] = {};
  int64_t m_time = 0;
  char m_message[1024] = {};
};

class GetMenuRightMsg : public VPSDKCBMessage {
 public:
  std::vector<std::string> m_rights;  // reply
  int32_t m_rightCount = 0;
};

class GetFunRightMsg : public VPSDKCBMessage {
 public:
  char m_userName[64] = {};
  char m_password[64] = {};  // never logged
  int32_t m_right = 0;
  int32_t m_enable = 0;
};

class LoadMCaliInfoMsg : public VPSDKCBMessage {
 public:
  char m_fileName[256] = {};
  OwnedBuffer m_data;
};

class SaveMCaliInfoMsg : public VPSDKCBMessage {
 public:
  char m_fileName[256] = {};
  OwnedBuffer m_data;
};

class MCaliInfoChangeMsg : public VPSDKCBMessage {
 public:
  char m_fileName[256] = {};
};

class OperatorFtpFileMsg : public VPSDKCBMessage {
 public:
  uint8_t m_area[2564] = {};
};

class UserOrgInfoMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_data;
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

class ShareVideoMsg : public VPSDKCBMessage {
 public:
  std::vector<ShareVideoRecord> m_videos;
  int32_t m_videoCount = 0;
  std::vector<int32_t> m_userIds;
  int32_t m_userCount = 0;
  char m_message[256] = {};
};

class ShareVideoNotifyMsg : public VPSDKCBMessage {
 public:
  std::vector<ShareVideoRecord> m_videos;
  int32_t m_videoCount = 0;
  char m_message[256] = {};
  int32_t m_senderId = 0;
  char m_senderName[64] = {};
};

class UserStateNotifyMsg : public VPSDKCBMessage {
 public:
  int32_t m_userId = 0;
  int32_t m_state = 0;
};

class SaveUploadPictureInfoMsg : public VPSDKCBMessage {
 public:
  char m_text1[64] = {};
  int64_t m_value = 0;
  char m_text2[256] = {};
  char m_text3[64] = {};
  char m_text4[256] = {};
  char m_text5[256] = {};
};

class UserDateChangeMsg : public VPSDKCBMessage {
 public:
  int64_t m_param1 = 0;
  int64_t m_param2 = 0;
  char m_msg1[3072] = {};
  char m_msg2[3072] = {};
};

class UserPswChangeMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[8] = {};
};

class AskForUserAuthorityMsg : public VPSDKCBMessage {
 public:
  int32_t m_first = 0;
  int32_t m_second = 0;
  int32_t m_third = 0;
};

class AskForSystemTimeMsg : public VPSDKCBMessage {
 public:
  bool m_flag = false;
};

class UserClientChangePswMsg : public VPSDKCBMessage {
 public:
  char m_first[16] = {};
  char m_second[16] = {};
};

class ChangeUserPswMsg : public VPSDKCBMessage {
 public:
  int32_t m_unitId = 0;
  char m_oldPassword[64] = {};  // never logged
  char m_newPassword[64] = {};  // never logged
};

class ChangeUserPwdMsg : public ChangeUserPswMsg {};

class HDDevInfoMsg : public HDServerBaseMsg {
 public:
  char m_reply[960] = {};
};

class HDDevStatusMsg : public HDServerBaseMsg {
 public:
  char m_reply[1024] = {};
};

class HDPlatformFlowMsg : public VPSDKCBMessage {
 public:
  char m_coding[256] = {};
  char m_platformName[256] = {};
  char m_totalBandwidth[64] = {};
  char m_usedBandwidth[64] = {};
  char m_totalWays[64] = {};
  char m_resultFlag[64] = {};
};

class SetMaxPlayWndNumMsg : public VPSDKCBMessage {
 public:
  int32_t m_reserved = 0;
  int32_t m_maxPlayWnd = 36;
  int32_t m_reserved2 = 0;
};

class UpdataSleepMsg : public VPSDKCBMessage {
 public:
  int32_t m_first = 0;
  int32_t m_second = 0;
  char m_name[64] = {};
  char m_text[128] = {};
  uint8_t m_area[396 - 192] = {};
  OwnedBuffer m_data;
};

class SleepMsg : public UpdataSleepMsg {};

class SaveSleepMsg : public VPSDKCBMessage {
 public:
  int32_t m_first = 0;
  int32_t m_second = 0;
  char m_name[64] = {};
  char m_text[128] = {};
  uint8_t m_area[396 - 192] = {};
};

class GetMemberBelogToLeaderMsg : public VPSDKCBMessage {
 public:
  bool m_isLeader = false;
  std::vector<int32_t> m_leaderIds;
  std::vector<std::string> m_leaderNames;
};

class NoifyModifyLeaderMsg : public VPSDKCBMessage {};

class DirSearchMsg : public VPSDKCBMessage {
 public:
  char m_dirCode[256] = {};
};

class GetGroupByTypeMsg : public VPSDKCBMessage {
 public:
  char m_coding[256] = {};
  int32_t m_type = 0;
  int32_t m_subType = 1;
  int32_t m_replyCount = 0;
  std::vector<std::string> m_reply1;
  std::vector<std::string> m_reply2;
  std::vector<std::string> m_reply3;
};

class GetServerInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_serverType = 0;
  std::string m_answer;
};

class VSSTGroupChangedMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;
  char m_text[4096] = {};
  int32_t m_recordCount = 0;
  std::vector<std::string> m_records1;
  std::vector<std::string> m_records2;
  std::vector<std::string> m_records3;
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

class GetDeviceListMsg : public VPSDKCBMessage {
 public:
  int32_t m_firstNumber = 0;
  int32_t m_subType = 0;
  char m_coding[256] = {};
};

class GetDevicesInfoMsg : public VPSDKCBMessage {
 public:
  std::vector<std::string> m_deviceIds;  // each at most 63 characters
  int32_t m_count = 0;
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

// A society alarm pushed by the platform: the option parameters, then the
// alarm document's "Action" element and its "Detail".
class SocialAlarmMsg : public VPSDKCBMessage {
 public:
  std::string m_receiptAlarmId;
  int32_t m_alarmStatus = 0;
  std::string m_domainId;
  std::string m_variable;
  std::string m_alarmType;
  std::string m_beginTime;
  std::string m_reporter;
  std::string m_reporterSex;
  std::string m_reporterOrganization;
  std::string m_reportTel;
  int32_t m_callPoliceType = 0;
  int32_t m_callPoliceSubType = 0;
  std::string m_alarmPushTime;
  int32_t m_callPoliceClass = 0;
  std::string m_caseTime;
  std::string m_place;
  std::string m_platformId;
  std::string m_platformName;
  std::string m_platformPlaceAddress;
  std::string m_platformOrganization;
  std::string m_platformMaintainDepartment;
  std::string m_describe;
  bool m_hasPicture = false;
  bool m_hasVideo = false;
  bool m_hasCamera = false;
  std::vector<SocialAlarmPicture> m_pictures;
  std::vector<SocialAlarmVideo> m_videos;
  std::vector<std::string> m_videoDevices;
};

class SetPoliceStatusMsg : public VPSDKCBMessage {
 public:
  std::string m_receiptAlarmId;
  int32_t m_status = 0;
};

class GetServerSPMConfigMsg : public VPSDKCBMessage {
 public:
  std::string m_reply;
};

class IMRefChangeNotifyMsg : public VPSDKCBMessage {
 public:
  int32_t m_kind = 0;
  std::string m_text1;
  std::string m_text2;
};

class UserOrgChangedNotifyMsg : public IMRefChangeNotifyMsg {};

class SaveRoutingFileMsg : public VPSDKCBMessage {
 public:
  int32_t m_userId = 0;
  int64_t m_startTime = 0;
  int64_t m_endTime = 0;
  int32_t m_total = 0;
  int32_t m_finished = 0;
  int32_t m_offline = 0;
  OwnedBuffer m_data;
};

class SaveUploadFileInfoMsg : public VPSDKCBMessage {
 public:
  Json::Value m_json;
};

class OperatorRemoteFileMsg : public VPSDKCBMessage {
 public:
  bool m_flag = false;
  char m_text[256] = {};
  int32_t m_value = 0;
};

class SyncTimeToCmsMsg : public VPSDKCBMessage {};

class CustomCaseNotifyMsg : public VPSDKCBMessage {
 public:
  char m_notice[9216] = {};
};

class ReportPeopleNumMsg : public VPSDKCBMessage {
 public:
  char m_text[64] = {};
  char m_firstNumber[16] = {};
  char m_secondNumber[16] = {};
  int32_t m_reported = 0;
  int64_t m_value = 0;
};

class GetSPMServerListMsg : public VPSDKCBMessage {
 public:
  std::map<std::string, std::string> m_map1;
  std::map<std::string, std::string> m_map2;
};

class GetEmapCarIconTypeMSg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
};

class GeneralJsonSendToCMSMsg : public GeneralJsonTransportMsg {
 public:
  std::string m_json;
};

class GeneralJsonSendToDMSMsg : public ServerBaseMsg {
 public:
  GeneralJsonSendToDMSMsg() { m_mdlType = VPSDK_MODULE_KIND_DMS; }
  std::string m_json;
};

class MessageRequestMsg : public VPSDKCBMessage {
 public:
  uint32_t m_code = 0;
  int64_t m_param1 = 0;
  int64_t m_param2 = 0;
  char m_msg1[3072] = {};
  char m_msg2[3072] = {};
};

class VideoReceiveFirstDataMsg : public SessionNotfiyMsg {};

class VideoRtspDisconnectMsg : public SessionNotfiyMsg {
 public:
  int32_t m_rtspModuleId = 0;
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

// A linked resource changed: kind 1 added, 2 changed, 3 removed (the text
// names it), 4 everything to be read again (no text).
class LinkResNotifyMsg : public VPSDKCBMessage {
 public:
  int32_t m_kind = 1;
  char m_text[3072] = {};
};

// A storage-server exception, handed to the transit module.
class SSExpctionMsg : public VPSDKCBMessage {
 public:
  char m_urlList[1024] = {};
  int32_t m_sessionId = 0;
};

struct TvWallProjRunRecord {
  int32_t tvWallId = 0;
  char projName[256] = {};
  char taskId[256] = {};
};

class TvWallProjRunInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  int32_t m_count = 0;
  std::vector<TvWallProjRunRecord> m_records;
};

class ManageBroadcastNotifyMsg : public PrisonBaseMsg {
 public:
  char m_caseCode[128] = {};
  int32_t m_caseNum = 0;
  char m_judge[64] = {};
  int32_t m_status = 0;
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

}  // namespace VPSdk
