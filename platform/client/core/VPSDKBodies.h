#pragma once
// The body classes of the client core's messages.
//
// Each message type has one body class (VPSDKCatalogue.def maps types to
// classes; the factory builds them). The classes written out here are the
// shared bases, the general family, the bodies the core's own modules read
// or write (routing fields, internal notices, alarm flood rules), those
// whose construction-time values matter, and every body with fields of its
// own. The rest are plain bodies declared in one line of
// VPSDKPlainBodies.def over their family base: bodies without fields of
// their own, and notices whose content is plain data that only the module
// serving the family lays out.
//
// Conventions: text[N] fields are char arrays filled with BoundedCopy (at
// most N - 1 characters, always terminated); owned buffers are released by
// the body's destructor; fields not given a default start zero or empty.
// Bodies are plain data with public fields, filled by one party at a time.
#include <array>
#include <cstring>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/client/core/VPSDKMessage.h"
#include "platform/dsl/DClock.h"
#include "platform/dsl/DStr.h"
#include "platform/protocol/framework/CFL_Message.h"


namespace VPSdk {

constexpr int kServerIdLen = 32;
constexpr int kChannelIdLen = 64;
constexpr int kDeviceIdLen = 64;
constexpr int kAddressLen = 46;

// An owned byte buffer: one byte longer than its data and NUL-terminated.
struct OwnedBuffer {
  std::unique_ptr<char[]> data;
  int32_t length = 0;
  // Copies length bytes and a terminating zero; nothing for null or length < 0.
  void Assign(const void* bytes, int32_t length);
  // Copies at most length characters of a text up to its first NUL into a
  // buffer of length + 1 bytes.
  void AssignText(const char* text, int32_t length);
  const char* c_str() const { return data ? data.get() : ""; }
};

// ---- Shared bases -------------------------------------------------------

// The general JSON transport (type 3) and the base of every JSON-carrying
// body. Module kind: the module the JSON goes to; transfer kind: 0 request,
// 1 response, 2 notice.
class GeneralJsonTransportMsg : public VPSDKCBMessage {
 public:
  int32_t m_mdlType = -1;
  int32_t m_transferType = -1;
  Json::Value m_jsonReq;
  Json::Value m_jsonResp;
  char m_serverId[kServerIdLen] = {};  // written by the server manager
};

// Device-management requests addressed by channel (or device) id.
class ServerBaseMsg : public GeneralJsonTransportMsg {
 public:
  char m_channelId[kChannelIdLen] = {};
  char m_deviceId[kDeviceIdLen] = {};
};

// The PTZ requests that report who holds the PTZ lock.
class PtzLockUserInfoMsg : public ServerBaseMsg {
 public:
  int32_t m_lockUserId = 0;
  char m_lockUserName[64] = {};
  int32_t m_lockLevel = 0;
};

// Session notices (82, 83); the callback category follows the media type.
class SessionNotfiyMsg : public VPSDKCBMessage {
 public:
  int32_t m_session = 0;
  int32_t m_mediaType = 0;  // 1 real-time, 2 playback, 3/6 talk, 4 bay pictures
};

class HDServerBaseMsg : public VPSDKCBMessage {
 public:
  char m_area[32] = {};
  char m_deviceId[256] = {};
  char m_serverId[kServerIdLen] = {};
};

class IntelligentBaseMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  char m_serverId[kServerIdLen] = {};
};

class PesBaseMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
};

class MServerBaseMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
  char m_cameraId[kChannelIdLen] = {};
};

class GBTBaseMsg : public VPSDKCBMessage {
 public:
  char m_reserved[64] = {};
  char m_serverId[kServerIdLen] = {};
  char m_deviceId[kDeviceIdLen] = {};
};

class PrisonBaseMsg : public GeneralJsonTransportMsg {
 public:
  char m_cameraId[kChannelIdLen] = {};
};

class AlarmBusinessBaseMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
  char m_cameraId[kChannelIdLen] = {};
};

class FaceBaseMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
  char m_cameraId[kChannelIdLen] = {};
  char m_deviceId[kDeviceIdLen] = {};
};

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

// ---- Real-time video ------------------------------------------------------

class OpenVideoMsg : public VPSDKCBMessage {
 public:
  int32_t m_sessionId = 0;  // written by the transit module
  char m_channelId[kChannelIdLen] = {};
  int32_t m_skipRight = 0;
  int32_t m_streamType = 0;
  int32_t m_mediaType = 0;
  int32_t m_transportType = 1;
  void* m_dataCallback = nullptr;  // not owned
  void* m_userData = nullptr;      // not owned
  int32_t m_trackId = 701;
  uint8_t m_explicitChannel = 0;
  int32_t m_channelNo = 0;
  uint8_t m_reserved[64] = {};
  int32_t m_value = 0;
  uint8_t m_rtspFlag = 0;  // chooses the RTSP module of the session
};

class OpenVideoExMsg : public OpenVideoMsg {
 public:
  std::string m_urlList;  // "|"-separated RTSP addresses of the reply
  int32_t m_videoSession = 0;
  int32_t m_token = 0;
  std::string m_extraParam;
};

class OpenVideoExMsgEx : public OpenVideoMsg {
 public:
  std::string m_text1;
  int32_t m_int1 = 0;
  int32_t m_int2 = 0;
  uint8_t m_flag = 0;
  std::string m_text2;
  int32_t m_int3 = 0;
  std::string m_text3;
  int32_t m_int4 = 1;
  std::string m_text4;
};

class OpenVideoExMgw : public OpenVideoExMsg {
 public:
  int32_t m_mgwValue = 0;
  int32_t m_pair1[2] = {};
  int32_t m_pair2[2] = {1, 256};
};

class CloseVideoMsg : public VPSDKCBMessage {
 public:
  int32_t m_sessionId = 0;
};

class CloseVideoExMsg : public CloseVideoMsg {
 public:
  int32_t m_videoSession = 0;  // filled by the transit module from the session
};

class PauseVideoMsg : public VPSDKCBMessage {
 public:
  int32_t m_sessionSeq = 0;
};

class ResumeVideoMsg : public PauseVideoMsg {};

// A stream exception, handed to the transit module. Notice kind 1: one
// platform session failed (m_sessionId names it on the way in; the transit
// module writes its own session id and the camera before passing the notice
// on); 0: the media servers of m_urlList failed.
class VideoExpctionMsg : public VPSDKCBMessage {
 public:
  int32_t m_noticeKind = -1;
  char m_cameraId[kChannelIdLen] = {};
  int32_t m_sessionId = 0;
  char m_urlList[1024] = {};
};

class LockVideoMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_lockState = 1;
};

class LockVideoNotifyMsg : public LockVideoMsg {};

class VideoRecordMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 1;
  char m_channelId[kChannelIdLen] = {};
  int32_t m_value2 = 0;
};

class GetStreamUrlMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_int1 = 0;
  int32_t m_int2 = 0;
  int32_t m_int3 = 1;
  std::string m_url;  // result
};

class CloseStreamUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_urlSession = 0;
};

class GetExternalStreamUrlMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_ints1[4] = {0, 0, 1, 701};
  uint8_t m_flag = 0;
  int32_t m_ints2[4] = {1, 1, 0, 0};
  std::string m_url;  // result
};

// ---- PTZ and device management -------------------------------------------

class PtzDirectionMsg : public PtzLockUserInfoMsg {
 public:
  uint8_t m_command = 0;
  uint8_t m_step = 0;
  uint8_t m_stop = 0;
  char m_extra[64] = {};
};

class PtzCameraOperationMsg : public PtzLockUserInfoMsg {
 public:
  uint8_t m_operation1 = 0;
  uint8_t m_operation2 = 0;
  uint8_t m_step = 0;
  uint8_t m_stop = 0;
  char m_extra[64] = {};
  // Maps the caller's operation 0..5 to the two operation bytes
  // ((1,1) (2,1) (3,1) (1,2) (2,2) (3,2)); other values leave both 0.
  void SetOperation(int32_t operation) {
    if (operation < 0 || operation > 5) return;
    m_operation1 = static_cast<uint8_t>(operation % 3 + 1);
    m_operation2 = static_cast<uint8_t>(operation / 3 + 1);
  }
};

class PtzSitMsg : public PtzLockUserInfoMsg {
 public:
  int32_t m_points[4] = {};
  char m_extend[64] = {};
  int32_t m_sn = 0;
};

class PtzLockCameraMsg : public PtzLockUserInfoMsg {
 public:
  int32_t m_lock = 1;
  int32_t m_entityValue = 0;
  int32_t m_value = 0;
};

class PtzOpenOperMsg : public PtzLockUserInfoMsg {
 public:
  int32_t m_code = 0;  // 19, 20 or 21
  uint8_t m_flag = 0;
};

class PtzPrePointOperMsg : public PtzLockUserInfoMsg {
 public:
  uint8_t m_point = 0;
  char m_name[256] = {};
  int32_t m_operation = 1;
};

class PtzTimePrePointOperMsg : public ServerBaseMsg {
 public:
  uint8_t m_point = 0;
  char m_name[256] = {};
  char m_time1[32] = {};
  char m_time2[32] = {};
  int32_t m_operation = 1;
};

class SetPrePointTimeMsg : public ServerBaseMsg {
 public:
  uint8_t m_point = 0;
  char m_name[256] = {};
  char m_time1[32] = {};
  char m_time2[32] = {};
};

// The PTZ queries that carry their channel id outside ServerBaseMsg.
class PtzPointQueryMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  char m_serverId[kServerIdLen] = {};
  std::vector<std::string> m_points;  // result
};

class TimePtzPointQueryMsg : public PtzPointQueryMsg {};
class PtzPointQueryEXMsg : public PtzPointQueryMsg {};

class PtzCruiseQueryMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  char m_serverId[kServerIdLen] = {};
  std::vector<std::string> m_cruises;  // result
  int32_t m_value = -1;
};

class PtzTimeTaskSetMsg : public ServerBaseMsg {
 public:
  static constexpr int kDocumentBytes = 1048576;
  std::string m_document;  // at most kDocumentBytes - 1 characters
};

class PtzTimeTaskQueryMsg : public PtzTimeTaskSetMsg {};

class PtzSaveCruiseMsg : public ServerBaseMsg {
 public:
  OwnedBuffer m_cruise;
  int32_t m_value = 0;
  int32_t m_value2 = -1;
};

class PtzCtrlOutMsg : public ServerBaseMsg {
 public:
  int32_t m_command = 1;
  int32_t m_values[3] = {};
};

class QueryAlarmInMsg : public ServerBaseMsg {
 public:
  int32_t m_value = 0;
};

class SubPtzSitInfoMsg : public QueryAlarmInMsg {};
class SetChannelViewInfoMsg : public QueryAlarmInMsg {};

class AlarmInEnableMsg : public ServerBaseMsg {
 public:
  uint8_t m_flag = 0;
  int32_t m_value = 0;
  dsl::DStr m_text;
};

class FocuseControlMsg : public ServerBaseMsg {
 public:
  int32_t m_values[3] = {-1, 0, 0};
};

class PtzStatusQueryMsg : public ServerBaseMsg {
 public:
  char m_text2[64] = {};
  int32_t m_values[2] = {};
};

class FishEyeSetInfoMsg : public ServerBaseMsg {
 public:
  int32_t m_values[3] = {-1, -1, -1};
};

class FishEyeControlMsg : public ServerBaseMsg {
 public:
  int32_t m_values[4] = {-1, -1, -1, -1};
};

class PtzNotifyMsg : public ServerBaseMsg {
 public:
  int32_t m_value = 0;
  int32_t m_value2 = -1;
  char m_text[64] = {};
  uint8_t m_flag = 0;
};

class ChnlStatusNotifyMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_status = 2;
};

class LotPointsQueryMsg : public ServerBaseMsg {
 public:
  OwnedBuffer m_buffer1;
  OwnedBuffer m_buffer2;
  int32_t m_value = 0;
};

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

class QueryDateHasRecordMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  char m_channelId[kChannelIdLen] = {};
  int32_t m_value2 = 1;
  int64_t m_begin = 0;
  int64_t m_end = 0;
  std::string m_result;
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

class StartPbByFileExMsg : public StartPbByFileMsg {
 public:
  std::string m_text1;
  std::string m_text2;
};

class StartPbByFileExMsgEx : public StartPbByFileMsg {
 public:
  uint8_t m_flagEx = 0;
  std::string m_text1;
  int32_t m_intEx = 0;
  int32_t m_intEx2 = 1;
  std::string m_text2;
  std::string m_text3;
};

class StartPbByTimeMsg : public VPSDKCBMessage {
 public:
  int32_t m_source = 1;
  int32_t m_value = 1;
  int32_t m_value2 = 0;
  char m_channelId[kChannelIdLen] = {};
  uint8_t m_flag = 1;
  int32_t m_skipRight = 0;
  int32_t m_streamType = 1;
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  int64_t m_more1 = 0;
  int64_t m_more2 = 0;
  int32_t m_value3 = 1;
  uint8_t m_bytes[2] = {};
  int32_t m_value4 = 0;
};

class StartPbByTimeExMsg : public StartPbByTimeMsg {
 public:
  std::string m_text1;
  std::string m_text2;
};

class StartPbByTimeExMsgEx : public StartPbByTimeMsg {
 public:
  uint8_t m_flagEx = 0;
  std::string m_text1;
  int32_t m_intEx = 0;
  std::string m_text2;
  int32_t m_intEx2 = 1;
  int32_t m_intEx3 = 1;
  std::string m_text3;
  std::string m_text4;
};

class StopPlaybackMsg : public VPSDKCBMessage {
 public:
  int32_t m_playbackSeq = 0;
  int32_t m_value = 0;
};

class StopPlaybackExMsg : public StopPlaybackMsg {};
class PausePlaybackMsg : public StopPlaybackMsg {};

class ResumePlaybackMsg : public VPSDKCBMessage {
 public:
  int32_t m_playbackSeq = 0;
  float m_speed = 1.0f;
  int32_t m_value = 0;
};

class SetSpeedPlaybackMsg : public ResumePlaybackMsg {};

class SeekPlaybackMsg : public VPSDKCBMessage {
 public:
  int32_t m_playbackSeq = 0;
  int64_t m_position1 = 0;
  int64_t m_position2 = 0;
};

class GetPbByTimeUrlMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_value = 3;
  int64_t m_begin = 0;
  int64_t m_end = 0;
  int32_t m_value2 = 0;
  std::string m_url;  // result
};

class ClosePbByTimeUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_urlSession = 0;
};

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

// ---- Server information --------------------------------------------------

struct ServerStatusRecord {
  int32_t serverType = 0;
  char serverCode[64] = {};
  int32_t status = 0;
  char name[150] = {};
  char org[270] = {};
  char ip[kAddressLen] = {};
  int32_t port = 0;
};

struct SubPlatformRecord {
  char domainId[64] = {};
  int32_t status = 0;
};

class QueryServerListMsg : public VPSDKCBMessage {
 public:
  char m_domainId[64] = {};
  int32_t m_level = 1;
  char m_platformVersion[64] = {};
  int32_t m_platformStatus = 0;
  int32_t m_serverCount = 0;
  std::vector<ServerStatusRecord> m_servers;
  int32_t m_subPlatformCount = 0;
  std::vector<SubPlatformRecord> m_subPlatforms;
};

class QueryServerInfoBaseMsg : public VPSDKCBMessage {
 public:
  char m_serverCode[64] = {};
  char m_domainId[64] = {};
  int32_t m_serverType = 0;
  int32_t m_status = 0;
  char m_version[64] = {};
  int32_t m_cpu = 0;
  int32_t m_memUsed = 0;
  int64_t m_diskUsed = 0;
  int64_t m_diskTotal = 0;
};

class QueryCMSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_onlineUsers = 0;
};

class QueryDMSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_onlineDevices = 0;
  int32_t m_totalDevices = 0;
  int32_t m_onlineChannels = 0;
  int64_t m_alarmTotal = 0;
};

class QueryADSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int64_t m_alarmTotal = 0;
};

class QueryMTSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_streamInputs = 0;
  int32_t m_streamOutputs = 0;
  int64_t m_netIn = 0;
  int64_t m_netOut = 0;
};

class QuerySSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_recordInputs = 0;
  int32_t m_recordStorage = 0;
  int32_t m_recordOutputs = 0;
  int64_t m_netIn = 0;
  int64_t m_netOut = 0;
  int64_t m_diskIn = 0;
  int64_t m_diskOut = 0;
  int64_t m_diskUsedTotal = 0;
  int64_t m_diskTotalAll = 0;
  int64_t m_diskRatio = 0;  // disk total / disk used; 0 when nothing is used
  // Sets the ratio from the two disk figures.
  void UpdateDiskRatio() { m_diskRatio = m_diskUsedTotal == 0 ? 0 : m_diskTotalAll / m_diskUsedTotal; }
};

class QueryVMSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_onlineDevices = 0;
  int32_t m_totalDevices = 0;
};

class RestartServerMsg : public VPSDKCBMessage {
 public:
  char m_serverCode[64] = {};
  char m_domainId[64] = {};
  int32_t m_serverType = 0;
};

class ServerStatusNotifyMsg : public VPSDKCBMessage {
 public:
  char m_domainId[64] = {};
  char m_platformVersion[64] = {};
  int32_t m_platformStatus = 0;
  int32_t m_serverCount = 0;
  std::vector<ServerStatusRecord> m_servers;
};

// ---- Extra, GB28181, SNVD and second extra families -------------------------

// A downloaded platform file or raw reply: the bytes followed by a NUL; the
// length counts that NUL (the byte count plus one).
struct ReplyData {
  OwnedBuffer block;
  int32_t length = 0;
  void Assign(const void* bytes, int32_t count) {
    if (bytes == nullptr || count < 0) return;
    block.Assign(bytes, count);
    length = count + 1;
  }
};

class AskForAreaInfoMsg : public VPSDKCBMessage {
 public:
  ReplyData m_reply;
};
class AskForDevAreaRelationMsg : public AskForAreaInfoMsg {};
class AskForAreaRightsMsg : public AskForAreaInfoMsg {};
class AskForLastGpsStatusMsg : public AskForAreaInfoMsg {};
class AskForLastDevStatusMsg : public AskForAreaInfoMsg {};
class AskForLastGasStatusMsg : public AskForAreaInfoMsg {};
class UploadRelationMsg : public AskForAreaInfoMsg {};
class Dev3GFlowInfoMsg : public AskForAreaInfoMsg {};
class GetUserInfoListMsg : public AskForAreaInfoMsg {};
class GetClassChangeInfoMsg : public AskForAreaInfoMsg {};
class GetOSDTemplatMsg : public AskForAreaInfoMsg {};

class AskForAreaPointsMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_areaId;
  ReplyData m_reply;
};

class AreaTimeRangeMsg : public AskForAreaPointsMsg {};

class AddAreaMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_areaId;
  int32_t m_areaType = 0;
  char m_areaName[32] = {};
  char m_areaAttribute[64] = {};
  int32_t m_areaValues[2] = {};
  OwnedBuffer m_points;
  int32_t m_pointCount = 0;
};

class ModAreaMsg : public AddAreaMsg {};

class DelAreaMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_areaId;
};

class AddAreaInDevMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_deviceId;
  dsl::DStr m_areaId;
  int32_t m_value = 0;
};

class DelAreaInDevMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_deviceId;
  dsl::DStr m_areaId;
};

class SetDeviceOsdInfoMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_camera;
  dsl::DStr m_osdText;
  OwnedBuffer m_data;
};

class SetDeviceOsdInfoMsgEx : public MServerBaseMsg {
 public:
  dsl::DStr m_camera;
  dsl::DStr m_osdText;
  int32_t m_osdKind = 0;
  OwnedBuffer m_data;
  int32_t m_remaining = 0;
};

class StartRecordMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_cameraId;
  int32_t m_streamType = 1;
};

class StopRecordMsg : public StartRecordMsg {};

class SetDeviceCfgInfoMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_camera;
  dsl::DStr m_config;
  ReplyData m_reply;
};

class RemoteDeviceSnapMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_camera;
  dsl::DStr m_snapParam;
};

class DeviceSnapNotifyMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_text1;
  int32_t m_value = 0;
  dsl::DStr m_text2;
  OwnedBuffer m_picture;
};

class DeviceRecord2PlatformMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_channelId;
  int32_t m_value = 0;
  int64_t m_startTime = 0;
  int64_t m_endTime = 0;
};

class DeviceRecordUploadResultMsg : public DeviceRecord2PlatformMsg {
 public:
  int32_t m_result1 = 0;
  int32_t m_result2 = 0;
};

class DeviceGps2CmsMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_deviceId;
  dsl::DStr m_gps;
};

class DevConfigInfoMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_deviceId;
  int32_t m_value = 0;
};

class DevVersionInfoMsg : public VPSDKCBMessage {
 public:
  uint8_t m_reply[448] = {};
};

class DevHardDiskInfoMsg : public VPSDKCBMessage {
 public:
  std::vector<uint8_t> m_reply = std::vector<uint8_t>(7236);
};
class DevStreamConfigInfoMsg : public DevHardDiskInfoMsg {};
class DevSnapPicConfigInfoMsg : public DevHardDiskInfoMsg {};

class SaveDevAllConfigInfoMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_deviceId;
  int32_t m_value = 0;
  int32_t m_channel = 0;
  std::string m_recordPlan;  // a JSON text of at most 7167 characters
};

class ClearDevAlarmMsg : public MServerBaseMsg {
 public:
  dsl::DStr m_deviceId;
  int32_t m_channel = 0;
  int32_t m_alarmType = 0;
};

class GetAllDevThirdStreamMsg : public MServerBaseMsg {
 public:
  ReplyData m_reply;
};

class SaveClassChangeMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;
  dsl::DStr m_texts[4];
};

class OperateOSDTemplatMsg : public VPSDKCBMessage {
 public:
  int32_t m_templateId = -1;
  int32_t m_operation = -1;
  int32_t m_msgType = -1;
  dsl::DStr m_name;
  dsl::DStr m_content;
  dsl::DStr m_memo;
};

class GetHistoryOSDInfoMsg : public VPSDKCBMessage {
 public:
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  int32_t m_type = -1;
  dsl::DStr m_deviceCode;
  int32_t m_count = 0;
  OwnedBuffer m_records;
  int32_t m_value = 0;
};

class SendSMSMsg : public MServerBaseMsg {
 public:
  int32_t m_userId = 0;
  dsl::DStr m_content;
  dsl::DStr m_deviceCode;
  dsl::DStr m_deviceName;
  dsl::DStr m_phone;
  int64_t m_time = 0;
};

class SetAreaTimeRangeMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_areaId;
  OwnedBuffer m_timeRange;
  int32_t m_value = 0;
};

class GetDataBaseTypeMsg : public VPSDKCBMessage {
 public:
  int32_t m_dbType = 0;
};

class DevAutoCheckInfoMsg : public VPSDKCBMessage {
 public:
  char m_deviceId[kDeviceIdLen] = {};
  std::string m_checkInfo;  // at most 7167 characters
};

class DevRecordTimeRangeMsg : public MServerBaseMsg {
 public:
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_channel = 0;
  std::string m_reply;  // at most 7167 characters
};

class GetOwnLineInfoMsg : public GeneralJsonTransportMsg {
 public:
  Json::Value m_lines;
};

class GetBusScheduleMsg : public GeneralJsonTransportMsg {
 public:
  dsl::DStr m_beginTime;
  dsl::DStr m_endTime;
  std::vector<int32_t> m_lineIds;
  Json::Value m_schedule;
};

class GetLastStationsMsg : public GeneralJsonTransportMsg {
 public:
  int32_t m_lineId = 0;
  Json::Value m_stations;
};

class GetDriverMobileNumberMsg : public VPSDKCBMessage {
 public:
  dsl::DStr m_deviceId;
  Json::Value m_reply;
};

class NotifyCUStartPatrolMsg : public VPSDKCBMessage {
 public:
  int64_t m_param1 = 0;
  int64_t m_param2 = 0;
  char m_msg1[3072] = {};
  char m_msg2[3072] = {};
};

class NotifyCUUpdateReplyFast : public NotifyCUStartPatrolMsg {};

// GB28181: the base's first text carries the platform's text of a refusal.
class AdjustTimeMsg : public GBTBaseMsg {
 public:
  char m_time[64] = {};
};

class GetDeviceStatusInfoMsg : public GBTBaseMsg {
 public:
  struct Reply {
    uint8_t lead[64];
    char record[32];
    char deviceTime[64];
    char devId[32];
    char status[32];
    char alarmNum[32];
    char online[32];
    char alarmId1[32];
    char alarmStatus1[32];
    char alarmId2[32];
    char alarmStatus2[32];
  };
  Reply m_status{};
};

class GetDeviceStatusInfoExMsg : public GetDeviceStatusInfoMsg {
 public:
  char m_serialNumber[64] = {};
};

class GetDecorderDeviceStatusInfoExMsg : public GetDeviceStatusInfoExMsg {};

class GetDeviceInfoMsg : public GBTBaseMsg {
 public:
  struct Reply {
    char devId[32];
    char sn[32];
    char devType[32];
    char manu[32];
    char model[32];
    char firmware[32];
    char maxCamera[32];
    char maxAlarm[32];
    char diskNum[32];
    char diskTotal[32];
    char diskUsed[32];
    char diskRemained[32];
    char encode[32];
    char record[32];
  };
  Reply m_info{};
};

class GetDeviceInfoExMsg : public GetDeviceInfoMsg {
 public:
  char m_serialNumber[64] = {};
};

class GetDecorderDeviceInfoExMsg : public GetDeviceInfoExMsg {};

class StartManualRecordMsg : public GBTBaseMsg {
 public:
  char m_serialNumber[64] = {};
};
class StopManualRecordMsg : public StartManualRecordMsg {};
class DeviceRebootMsg : public StartManualRecordMsg {};

class DeviceRecoveryMsg : public GBTBaseMsg {
 public:
  char m_serialNumber[64] = {};
  int32_t m_kind = 0;  // recovery or reset type
  int32_t m_channel = 0;
};
class StopRecoveryMsg : public DeviceRecoveryMsg {};
class DeviceAlarmResetMsg : public DeviceRecoveryMsg {};

class GbtDeviceAlarmNotifyMsg : public VPSDKCBMessage {
 public:
  uint8_t m_alarm[352] = {};
};

// SNVD.
class RegisterToCmsMsg : public VPSDKCBMessage {
 public:
  int32_t m_params[12] = {};
  int16_t m_short = 0;
  int32_t m_value = 0;
};

class MatrixControlMsg : public VPSDKCBMessage {
 public:
  ~MatrixControlMsg() override { memset(m_control, 0, sizeof m_control); }
  uint8_t m_control[72] = {};
  OwnedBuffer m_data;
};

class MatrixPlaybackControlMsg : public VPSDKCBMessage {
 public:
  int32_t m_command = 0;
  int32_t m_value = -1;
};

// Second extra family.
class GetOrgTreeMsg : public VPSDKCBMessage {
 public:
  char m_orgCode[256] = {};
  int32_t m_subType = -1;
  OwnedBuffer m_reply;
};

// The organisation entries of a change that the full tree does not hold:
// m_length entries of kOrgTreeEntryLen bytes each in m_data, each terminated.
class NotifyOrgTreeMsg : public VPSDKCBMessage {
 public:
  static constexpr int kOrgTreeEntryLen = 256;
  int32_t m_changeType = 0;
  int32_t m_length = 0;
  OwnedBuffer m_data;
  // The entry at index (0 <= index < m_length), or "".
  const char* EntryAt(int32_t index) const;
  // Fills the entry count and the array, each entry cut to 255 characters.
  void SetEntries(const std::vector<std::string>& entries);
};

class NotifyRelationMsg : public NotifyOrgTreeMsg {};

class NotifyAllDomainInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;  // 1 for notice 26, 2 for 28, 3 for 27
  int32_t m_count = 0;
  std::vector<int32_t> m_domainIds;
  // Fills count and ids from a comma-separated list ("3,7,12").
  void SetDomainList(const char* list);
};

class NotifyNewsMsg : public NotifyAllDomainInfoMsg {
 public:
  NotifyNewsMsg() { m_changeType = 2; }
};

class NotifyDomainStatusMsg : public VPSDKCBMessage {
 public:
  int32_t m_domainId = 0;
  int32_t m_status = 0;
  char m_domainName[64] = {};
};

class TalkLogMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[4] = {-1, 0, 1, 1};
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  char m_cameraId[kChannelIdLen] = {};
  char m_log[1024] = {};
};

class ShareRtspUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_operation = 0;  // 1 or 2
  int32_t m_ids[2] = {};
  char m_cameraIds[3][kChannelIdLen] = {};
};

class NotifyRtspUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_operation = 0;
  int32_t m_ids[2] = {};
  char m_url[1024] = {};
  int32_t m_value = 0;
};

class PlayRtspUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_ids[2] = {};
  char m_url[1024] = {};
  int32_t m_token = 0;
  int64_t m_dataCallback = 0;
  int64_t m_userData = 0;
  int32_t m_sessionId = 0;  // written by the transit module
};

class TeardownRtspUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_ids[2] = {};
};

class GetNewsMsg : public VPSDKCBMessage {
 public:
  int32_t m_newsType = -1;
  int32_t m_value = 0;
  OwnedBuffer m_reply;
};

// The one synchronous body: with the wait flag set, the facade posts the
// request and waits on the body's own signal for the reply text instead of
// a callback. The signal and the wait run on the dsl clock.
class GetDevInfoByRegDevIdMsg : public VPSDKCBMessage {
 public:
  static constexpr int64_t kReplyWaitMs = 20000;
  dsl::DStr m_regId;
  dsl::DStr m_reply;
  uint8_t m_wait = 0;
  // Stores the reply and wakes the waiter (the serving module's worker).
  void SetReply(const char* text);
  // Waits for SetReply up to timeoutMs; true with *out holding the text.
  bool WaitForReply(int64_t timeoutMs, std::string* out);

 private:
  std::mutex m_signalMutex;
  dsl::DCondition m_signal;
  bool m_replied = false;
};

// ---- Interrogation, alarm-business, face, people counting, intercom ------

class CourtSnapMsg : public PrisonBaseMsg {
 public:
  CourtSnapMsg() { m_transferType = 0; }
  std::string m_request;  // the caller's JSON text
};

class VoiceBroadCastMsg : public PrisonBaseMsg {
 public:
  VoiceBroadCastMsg() { m_transferType = 0; }
  char m_deviceId[32] = {};
  int32_t m_start = 1;  // 1 starts the broadcast, any other value stops it
  Json::Value m_params;
};

// Interrogation and burner family: records copied whole from the caller.
class SyncTimeMsg : public VPSDKCBMessage {
 public:
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_flag = 0;
  int32_t m_platformTime = 0;  // reply
};

struct CaseRecord {
  char caseId[32];
  char caseName[32];
  char caseReason[256];
  char caseDepartment[32];
  char caseUndertaker[32];
};
struct CaseDetailRecord {
  int32_t caseSequence;
  char referringPerson[256];
  char remark[256];
  char recordName[256];
  char discId[32];
  char recordingPerson[32];
};
struct InterrogationRecord {
  char personName[32];
  char interrogationType[64];
  char address[32];
  char name[32];
  char department[32];
  char person[32];
  int32_t startTime;
  int32_t endTime;
};

class InterrogationPersonInfoMsg : public VPSDKCBMessage {
 public:
  CaseRecord m_case{};
  CaseDetailRecord m_caseDetail{};
  InterrogationRecord m_interrogation{};
  int32_t m_dbOperation = 0;
};

class InterrogationCaseInfoMsg : public InterrogationPersonInfoMsg {};

class DownLoadNoteMsg : public VPSDKCBMessage {
 public:
  char m_caseId[32] = {};
  int32_t m_trialSequence = 0;
  int32_t m_dbOperation = 0;
};

class GeneralMessageMsg : public VPSDKCBMessage {
 public:
  int32_t m_param1 = 0;
  int32_t m_param2 = 0;
  char m_text1[64] = {};
  char m_text2[128] = {};
  std::string m_reply;
};

class GetInterrogateLabelInfoMsg : public GeneralMessageMsg {};
class GetSingleCaseInfoMsg : public GeneralMessageMsg {};

class GetInterrogationUserGroupsMsg : public VPSDKCBMessage {
 public:
  int32_t m_role = 0;
};

class InterrogationSeqMsg : public VPSDKCBMessage {
 public:
  char m_caseId[32] = {};
  int32_t m_dbOperation = 0;
  char m_replyCaseId[32] = {};
  int32_t m_replySequence = 0;
};

class CommonSentenceMsg : public VPSDKCBMessage {
 public:
  char m_userId[32] = {};
  int32_t m_dbOperation = 0;
  int32_t m_dataLength = 0;
  OwnedBuffer m_request;
  char m_replyUserId[32] = {};
  int32_t m_value = 0;
  OwnedBuffer m_reply;
};

class LoginInterrogationMsg : public VPSDKCBMessage {
 public:
  char m_userName[32] = {};
  int32_t m_roomCount = 0;
  OwnedBuffer m_rooms;
};

class QueryTagMsg : public VPSDKCBMessage {
 public:
  std::string m_caseId;
  int32_t m_trialSequence = 0;
  std::string m_departmentCode;
  std::string m_reply;
};

class AddTrialTagMsg : public VPSDKCBMessage {
 public:
  std::string m_caseId;
  int32_t m_trialSequence = 0;
  int64_t m_tagTime = 0;
  std::string m_content;
  std::string m_departmentCode;
  int32_t m_replied = 0;
};

class FtpSxMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 2;
  uint8_t m_area[2268] = {};
};

class ControlDevBurnerMsg : public PrisonBaseMsg {
 public:
  int32_t m_controlType = 0;
  int32_t m_channelMask = 0;
  int32_t m_burnerMask = 0;
  int32_t m_mode = -1;
  int32_t m_pack = -1;
};

class GetDevBurnerCDStateMsg : public PrisonBaseMsg {
 public:
  int32_t m_burnerId = -1;
  std::string m_reply;
};

class GetBurnStatusNotifyMsg : public VPSDKCBMessage {
 public:
  char m_status1[32] = {};
  char m_status2[256] = {};
  char m_status3[256] = {};
  int32_t m_values[4] = {0, 0, -1, 0};
};

class SetMatrixSwitchMsg : public PrisonBaseMsg {
 public:
  static constexpr int kMaxOutputs = 24;
  int32_t m_channelId = 0;
  int32_t m_outputCount = 0;
  int32_t m_outputs[kMaxOutputs] = {};
};

class ControlLiveMsg : public VPSDKCBMessage {
 public:
  char m_caseCode[128] = {};
  int32_t m_caseNumber = 0;
  char m_judge[64] = {};
  int32_t m_status = 0;
};

class CMSBeginCaseNotifyMsg : public VPSDKCBMessage {
 public:
  std::string m_caseText;
};

class CMSEndCaseNotifyMsg : public CMSBeginCaseNotifyMsg {};

class UploadFileBurnedMsg : public PrisonBaseMsg {
 public:
  int32_t m_burnerId = -1;
  char m_fileName[256] = {};
  int32_t m_action = -1;
  OwnedBuffer m_file;
};

// Alarm-business family.
class ChnAlarmTypeQueryMsg : public VPSDKCBMessage {
 public:
  std::string m_reply;
};

class CustomerInfoMsg : public VPSDKCBMessage {
 public:
  char m_customerId[64] = {};
  int32_t m_value = 0;
  std::string m_reply1;
  std::string m_reply2;
};

class CustomerInfoMsgEx : public CustomerInfoMsg {
 public:
  CustomerInfoMsgEx() { BoundedCopy(m_recordId, "-1"); }
  int32_t m_contact = 0;
  char m_recordId[64] = {};
};

class CustomerInfoNotifyMsg : public CustomerInfoMsg {};

class VideoAlarmHostMsg : public VPSDKCBMessage {
 public:
  VideoAlarmHostMsg() { BoundedCopy(m_recordId, "-1"); }
  char m_recordId[64] = {};
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_value = 0;
  std::string m_reply;
};

// The video alarm record of the video-alarm queries.
struct VideoAlarmRecord {
  char alarmId[64] = {};
  int64_t beginTime = 0;
  int64_t endTime = 0;
  int32_t dealStateMask = 0;
  int32_t source = 1;
  int32_t type = 0;
  int32_t deviceType = 2;
  int32_t channelAlarmType = -1;
  uint8_t flag = 0;
  int32_t firstIndex = 0;
  int32_t count = 0;
  char planName[512] = {};
};

class TodayVideoAlarmMsg : public VPSDKCBMessage {
 public:
  static constexpr int32_t kTodayCount = 500;
  VideoAlarmRecord m_record;
  int32_t m_form = -1;
  std::string m_deviceIds;
  std::string m_alarmTypes;
  std::string m_channelAlarmTypes;
  int32_t m_alarmLevel = -1;
  std::string m_handlingUsers;
  std::string m_dealStates;
  std::string m_levels;
  std::string m_channelIds;
  int32_t m_orderType = -1;
  int32_t m_values[3] = {};
};

class VideoAlarmCountMsg : public TodayVideoAlarmMsg {};

class TodayVideoAlarmMsgNew : public TodayVideoAlarmMsg {
 public:
  int32_t m_structureType = -1;
  int64_t m_value64 = 0;
};

class ReportAlarmHostStatusMsg : public VPSDKCBMessage {
 public:
  char m_hostId[64] = {};
  int32_t m_status = -1;
  int32_t m_value = 0;
  int64_t m_value64 = 0;
  int32_t m_value2 = 0;
};

class DefendCustomerInfoMsg : public VPSDKCBMessage {
 public:
  struct Query {
    int32_t flag;
    char orgCode[64];
    char customerCode[64];
    int32_t customerType;
    int64_t beginTime;
    int64_t endTime;
    int32_t beginIndex;
    int32_t endIndex;
    uint8_t carried[8];
  };
  Query m_query{};
  std::string m_reply;
};

class OnlineCustomerInfoMsg : public DefendCustomerInfoMsg {};

// A service time-out the platform reports: its two texts share the 128-byte
// text area; the two parameters go into the first two ints.
class ServiceTimeOutNotifyMsg : public VPSDKCBMessage {
 public:
  char m_msg1[64] = {};
  char m_msg2[64] = {};
  int32_t m_values[4] = {-1, -1, -1, -1};
};

class WriteCaseInfoMsg : public GeneralJsonTransportMsg {
 public:
  char m_caseObject[32] = {};
  char m_caseName[32] = {};
  char m_caseDesc[128] = {};
  char m_caseTime[32] = {};
  int32_t m_caseLevel = -1;
  int32_t m_caseType = -1;
  uint8_t m_closed = 0;
};

// The JSON requests of this family that wait for their reply.
class JsonRequestBody : public GeneralJsonTransportMsg {
 public:
  JsonRequestBody() { m_transferType = 0; }
};

class Get110OnlineUserRole : public JsonRequestBody {};
class GetAllUsers : public JsonRequestBody {};
class QueryUserDutyLoginInfoMsg : public JsonRequestBody {};

class UploadLogofOndutyMsg : public JsonRequestBody {
 public:
  char m_dbId[32] = {};
  int32_t m_name = -1;
  char m_log[1024] = {};
  int64_t m_time = 0;
  int32_t m_operateType = -1;
  int32_t m_userId = 0;
  int64_t m_dealTime = 0;
  int32_t m_dealState = -1;
};

class QuerryLogInofOndutyMsg : public JsonRequestBody {
 public:
  int32_t m_userId = 0;
};

class QuerrySensitiveRecMsg : public QuerryLogInofOndutyMsg {};

class UploadSensitiveRecMsg : public JsonRequestBody {
 public:
  int32_t m_dbId = 0;
  int64_t m_recDate = 0;
  int32_t m_recPeople = 0;
  char m_regionName[128] = {};
  char m_orgCode[128] = {};
  int64_t m_invadeDate = 0;
  char m_companyName[64] = {};
  char m_excuse[32] = {};
  int64_t m_leaveDate = 0;
  int32_t m_optType = -1;
};

class SetPhoneSubscribeMsg : public VPSDKCBMessage {
 public:
  struct Subscription {
    int32_t userId;
    char phoneId[256];
    int32_t applicationId;
    char pushType[64];
    int32_t subscribe;
    char language[32];
    char timeFormat[32];
    int32_t dbOperation;
  };
  Subscription m_subscription{};
};

class ControlAlarmHostMsg : public AlarmBusinessBaseMsg {
 public:
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_channel = -1;
  int32_t m_controlType = 0;
  int32_t m_value = -1;
};

class GetAlarmReDealTimeMsg : public VPSDKCBMessage {
 public:
  int32_t m_reDealTime = 30;
};

class SmSSendMessageMsg : public VPSDKCBMessage {
 public:
  static constexpr int kTextBytes = 2048;
  SmSSendMessageMsg() : m_text(new char[kTextBytes]()) {}
  std::unique_ptr<char[]> m_text;  // always kTextBytes bytes
};

// A picture or data block of the face family: one byte longer than the
// caller's data, zero-filled; its stored length counts that byte.
struct FaceBlock {
  OwnedBuffer block;
  int64_t length = 0;
  void Assign(const void* data, int32_t size) {
    if (data == nullptr || size < 0) return;
    block.Assign(data, size);
    length = static_cast<int64_t>(size) + 1;
  }
};

class ExtractFacePicMsg : public FaceBaseMsg {
 public:
  FaceBlock m_picture;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int64_t m_value = 0;
  OwnedBuffer m_reply;
};

class OperateFaceLibMsg : public FaceBaseMsg {
 public:
  int32_t m_operation = 0;
  FaceBlock m_data;
  int64_t m_value = 0;
};

class QueryIvsfAlarmCountMsg : public FaceBaseMsg {
 public:
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  char m_address[128] = {};
  int32_t m_alarmType = -1;
  int64_t m_value = 0;
  int64_t m_reply = 0;
};

class QueryFaceCountMsg : public FaceBaseMsg {
 public:
  FaceBlock m_condition;
  int64_t m_value = 0;
  int64_t m_reply = 0;
};

class QueryFaceDataMsg : public FaceBaseMsg {
 public:
  int32_t m_querySequence = 0;
  int32_t m_firstIndex = 0;
  int32_t m_count = 0;
  OwnedBuffer m_reply;
  int32_t m_value = 0;
};

class QueryIvsfAlarmDataMsg : public QueryFaceDataMsg {};

class StopFaceQueryMsg : public FaceBaseMsg {
 public:
  int32_t m_querySequence = 0;
};

class StopIvsfAlarmQueryMsg : public StopFaceQueryMsg {};

class GetIvsfAlarmPicMsg : public FaceBaseMsg {
 public:
  FaceBlock m_locator;
  int64_t m_value = 0;
  OwnedBuffer m_picture;  // reply
};

struct PeopleCountRecord {
  std::string beginTime;
  std::string endTime;
  int32_t countIn = 0;
  int32_t countOut = 0;
  std::string memo;
  std::string departmentCode;
};

class GetPeopleCountMsg : public VPSDKCBMessage {
 public:
  char m_beginTime[24] = {};
  char m_endTime[24] = {};
  int32_t m_recordCount = 0;
  std::vector<PeopleCountRecord> m_records;
};

// Intercom family.
class ScsLoginMsg : public VPSDKCBMessage {
 public:
  char m_userName[48] = {};  // at most 45 characters from the module's login name
  int32_t m_value = 0;
};

class ScsLogoutMsg : public ScsLoginMsg {};

class StartCallMsg : public VPSDKCBMessage {
 public:
  char m_calleeId[64] = {};
  std::string m_texts[3];
  int32_t m_ints[3] = {0, 1, 0};
  int32_t m_value = 1;
  int64_t m_dataCallback = 0;
  int64_t m_userData = 0;
  int64_t m_more[2] = {};
  int32_t m_callType = 1;
};

class StopCallMsg : public VPSDKCBMessage {
 public:
  char m_callId[64] = {};
  int32_t m_values[3] = {};
};

class ByeCallMsg : public VPSDKCBMessage {
 public:
  char m_callId[64] = {};
  int32_t m_values[2] = {};
};

class CallInviteNotifyMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[3] = {1, 0, 0};
  std::string m_texts[5];
};

class SCSMessageNotifyMsg : public VPSDKCBMessage {
 public:
  Json::Value m_message;
};

class SCSTextNotifyMsg : public SCSMessageNotifyMsg {};

class VtCallInfoMsg : public VPSDKCBMessage {
 public:
  Json::Value m_info;
};

class StopVtCallMsg : public VPSDKCBMessage {
 public:
  char m_callId[64] = {};
  int32_t m_values[4] = {};
};

class BusyVtCallMsg : public StopVtCallMsg {};
class CancelVtCallMsg : public StopVtCallMsg {};

class RejectVtCallMsg : public VPSDKCBMessage {
 public:
  char m_callId[64] = {};
  int32_t m_values[3] = {};
};

class ByeVtCallMsg : public RejectVtCallMsg {};

class VtCallInviteNotifyMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[3] = {1, 0, 0};
  std::string m_text1;
  int32_t m_more[2] = {};
  std::string m_text2;
};

class ReportPeopleCountMsg : public VPSDKCBMessage {
 public:
  char m_beginTime[24] = {};
  char m_endTime[24] = {};
  char m_departmentCode[64] = {};
  char m_memo[512] = {};
  int32_t m_countIn = 0;
  int32_t m_countOut = 0;
};

class StartVtCallMsg : public VPSDKCBMessage {
 public:
  // The two call ids come from a proper random source: ids drawn from a
  // generator reseeded with the time collided for calls within one second.
  StartVtCallMsg();
  int32_t m_random1 = 0;
  int32_t m_random2 = 0;
  int32_t m_value = 0;
  char m_calleeId[64] = {};
  std::string m_text;
  int32_t m_int1 = 0;
  int32_t m_int2 = 1;
  int32_t m_int3 = 1;
  int64_t m_dataCallback = 0;
  int64_t m_userData = 0;
  int64_t m_more[4] = {};
  int32_t m_callType = 2;
};

class SendTextMsg : public GeneralJsonTransportMsg {
 public:
  char m_receiverId[64] = {};
  int32_t m_value = 0;
  char m_text[2048] = {};
};

// ---- Module-internal bodies (5101 to 5125) -------------------------------

class NetPduMsg : public VPSDKCBMessage {
 public:
  // Copies the received bytes plus a terminating zero; a null source or a
  // length of 0 or less keeps the previous contents.
  void SetData(const char* source, int32_t length);
  std::unique_ptr<char[]> m_data;
  int32_t m_length = 0;
  char m_serverId[kServerIdLen] = {};
};

class NetSessionOnPduMsg : public VPSDKCBMessage {
 public:
  // Stores the PDU with a reference of the body's own.
  void SetPdu(cfl::CFLMessage* pdu);
  cfl::CFLMessage* GetPdu() const { return m_pdu.get(); }

  int64_t m_sessionId = 0;
  int32_t m_streamId = -1;
  int32_t m_subId = -1;
  OwnedBuffer m_body;  // a large body collected apart, else empty
  char m_serverId[kServerIdLen] = {};

 private:
  dsl::DRef<cfl::CFLMessage> m_pdu;
};

class RtstMsg : public VPSDKCBMessage {
 public:
  int32_t m_sessionKind = 1;
  uint32_t m_sessionId = 0;
  int32_t m_rtspModuleId = 0;
  int32_t m_command = 0;
  std::string m_track;
  int32_t m_token = 0;
  int32_t m_clientPort = 0;
  std::string m_rtspSession;
  std::string m_setupValue;
  int32_t m_playMode = 1;
  int32_t m_resumeValue = 0;
  int64_t m_start = 0;
  int64_t m_end = 0;
  float m_speed = 1.0f;
  uint8_t m_paused = 0;
  uint8_t m_urlExtra = 0;
  std::string m_destAddr;
  int32_t m_destPort = 0;
  std::string m_mediaText;
  int32_t m_transportMode = 1;
  std::string m_optionsReply;
  uint8_t m_reverse = 0;
  uint8_t m_directUrl = 0;
  std::string m_domainId;
  int32_t m_scaleMode = 0;
  std::string m_describeReply;
  std::vector<std::string> m_tracks;
  uint8_t m_trackFlag = 0;
};

class CheckNetMsg : public VPSDKCBMessage {};
class CheckHBMsg : public VPSDKCBMessage {};
class ReconServerMsg : public VPSDKCBMessage {};
class CheckConnMsg : public VPSDKCBMessage {};
class ServerLoginMsg : public VPSDKCBMessage {};
class NetCloseMsg : public VPSDKCBMessage {};

// One address of a server list.
struct ServerAddress {
  char addr[kAddressLen] = {};
  int32_t port = 0;
};
using ServerAddressList = std::list<ServerAddress>;

class GetServerListMsg : public VPSDKCBMessage {
 public:
  int64_t m_serverType = 0;
  std::map<std::string, ServerAddressList> m_addresses;  // server id -> addresses
  std::map<std::string, std::string> m_orgs;             // server id -> organisation code
};

class QueryDevServerMsg : public VPSDKCBMessage {
 public:
  char m_queryId[64] = {};
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_recordOnly = 2;  // 1: only record the answer
  int32_t m_unitKind = 1;
  int32_t m_serverType = 0;
  char m_serverId[kServerIdLen] = {};
  char m_serverAddr[512] = {};
};

class SeverChangeNotifyMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;  // 1 added or changed, 3 removed
  ServerAddressList m_addresses;
  char m_serverId[kServerIdLen] = {};
  int32_t m_serverType = 0;
};

class ServerDisConnectMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
  char m_serverAddr[kAddressLen] = {};
};

class FtpServerInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_picType = 0;
  char m_reply[512] = {};
};

class CleanupMsg : public VPSDKCBMessage {
 public:
  CleanupMsg();
  int64_t m_time;  // waiting entries older than this many ms are dropped
};

class NotifyMediaTalkMsg : public VPSDKCBMessage {
 public:
  int32_t m_talkSession = 0;
};

class NetSipPduMsg : public VPSDKCBMessage {
 public:
  std::shared_ptr<void> m_packet;  // owned copy of the received packet
  int32_t m_register = 0;
  int32_t m_response = 0;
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

// ---- Device-management notices and replies ------------------------------

// An alarm input or output of a channel switched on or off.
class AlarmInReportMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  uint8_t m_enabled = 0;
};

class AlarmOutReportMsg : public AlarmInReportMsg {};

class QueryPtzSitInfoMsg : public ServerBaseMsg {
 public:
  int32_t m_locationX = 0;  // reply
  int32_t m_locationY = 0;
  int32_t m_locationZoom = 0;
};

class QueryFocusControlStatue : public ServerBaseMsg {
 public:
  float m_zoom = 0.0f;  // reply
  float m_focus = 0.0f;
  int32_t m_focusState = 0;
};

// The values of a device's "ChnPTZStatusInfo" report, each under the key of
// its own name (the channel number under "ChannelNO").
class PtzSitAlarmInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  char m_deviceId[kDeviceIdLen] = {};
  int32_t m_channelNo = 0;
  int32_t m_nPTZPan = 0;
  int32_t m_nPTZTilt = 0;
  int32_t m_nPTZZoom = 0;
  int32_t m_bState = 0;
  int32_t m_bAction = 0;
  int32_t m_bFocusState = 0;
  int32_t m_bEffectiveInTimeSection = 0;
  int32_t m_nPtzActionID = 0;
  int32_t m_dwPresetID = 0;
  double m_fFocusPosition = 0.0;
  int32_t m_bZoomState = 0;
};

// Posted after a control-output request succeeded, with its channel.
class PtzCtrlOutResultMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
};

class QueryDeviceClusterStatusMsg : public ServerBaseMsg {
 public:
  int32_t m_clusterState = 0;  // reply
};

class QueryChannelViewInfoMsg : public ServerBaseMsg {
 public:
  int32_t m_distance = 0;  // reply
  int32_t m_viewAngle = 0;
  int32_t m_viewAzimuth = 0;
};

class ChannelViewInfoReport : public QueryChannelViewInfoMsg {};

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

class QueryAlarmRecordMsg : public VPSDKCBMessage {
 public:
  char m_alarmId[64] = {};
  int32_t m_recordCount = 0;                 // reply
  std::vector<AlarmRecordEntry> m_records;  // reply, released with the body
};

class QueryTagInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_source = 0;
  char m_cameraId[kChannelIdLen] = {};
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  int32_t m_ownerId = 0;
  char m_subject[128] = {};
  int32_t m_tagCount = 0;                // reply
  std::vector<RecordTagInfo> m_tags;  // reply, released with the body
};

class OperatorTagInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_operationType = 0;
  RecordTagInfo m_tag;  // the reply writes the tag id into it
};

class OptionPlaybackMsg : public VPSDKCBMessage {
 public:
  int32_t m_sessionId = 0;
  char m_range[64] = {};  // reply
};

class FirstRecordMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int64_t m_firstRecordTime = 0;  // reply
};

class DeleteRecordMsg : public VPSDKCBMessage {
 public:
  int32_t m_ssId = 0;
  char m_diskId[64] = {};
  int32_t m_handle = 0;
  char m_fileName[64] = {};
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

// ---- Peripheral equipment: doors, alarm hosts, power grid, road gates ---

class SetDoorCmdMsg : public PesBaseMsg {
 public:
  int32_t m_command = 0;
  int64_t m_values[2] = {};
};

class SetRoadGateCmdMsg : public SetDoorCmdMsg {};

class SetAHostMsg : public PesBaseMsg {
 public:
  int32_t m_values[2] = {1, 0};
  int64_t m_params[2] = {};
};

class QueryAHostAbilityMsg : public PesBaseMsg {
 public:
  std::string m_result;  // reply
  int32_t m_value = 1;
  uint8_t m_flag = 1;
};

class QueryDefInfoMsg : public PesBaseMsg {
 public:
  int32_t m_value = 0;
};

class PowerGridControlMsg : public QueryDefInfoMsg {};

class AHostReportMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[2] = {1, 1};
};

class DCtrlReportMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 2;
};

// Data reported by the storage server, owned by the body.
class SCSDataReportMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_data;
};

// A card or vehicle looked up by its id.
class QueryCardInfoMsg : public VPSDKCBMessage {
 public:
  char m_id[64] = {};
  std::string m_result;  // reply
};

class QueryCarInfoMsg : public QueryCardInfoMsg {};

class SavePicUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 2;
  char m_url[1024] = {};
};

class SaveAlarmPicUrlMsg : public SavePicUrlMsg {};

class GetLinkChangeResourceMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_data;  // sent as the request's body
  int32_t m_length = 0;
};

// ---- TV wall ------------------------------------------------------------

class GetTvWallInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[2] = {};
};

class GetTvWallSchemeListMsg : public VPSDKCBMessage {
 public:
  int32_t m_tvwallId = 0;
};

class TvWallLayoutCfgMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
};

class MapToTvWallMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  int32_t m_type = 0;  // the mapping kind: the facade entries store 3 to 7
  char m_matrixId[32] = {};
  int32_t m_values[4] = {};
  OwnedBuffer m_task;  // the task text, attached as the payload when not empty
  int32_t m_more[4] = {};
};

class DecoderConfigMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_data;
  int32_t m_length = 0;
};

class TvWallGetRunTaskMsg : public VPSDKCBMessage {
 public:
  char m_id[32] = {};
};

class TvWallSignalAdjustMsg : public VPSDKCBMessage {
 public:
  char m_id[32] = {};
  int32_t m_values[4] = {};  // copied from the caller's record
  int32_t m_value = 0;
  int64_t m_param = 0;
};

class TvWallSNVDPlayPortMsg : public VPSDKCBMessage {
 public:
  char m_devid[32] = {};
  int32_t m_speed = -1;
  int32_t m_port = 0;
};

class GetTvWallSchemeInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_taskId = 0;
  int32_t m_tvwallId = 0;
  char m_deviceCode[64] = {};
  int32_t m_type = 0;
};

class DelTvWallTaskMsg : public VPSDKCBMessage {
 public:
  int32_t m_tvwallId = 0;
  int32_t m_taskId = 0;
};

class ModifySchemeBaseInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_taskId = 0;
  int32_t m_tvwallId = 0;
  char m_name[64] = {};
  char m_desc[256] = {};
  int32_t m_tasksortpri = -1;
};

class PIPMapToTvWallMsg : public VPSDKCBMessage {
 public:
  char m_matrixId[32] = {};
  int32_t m_values[32] = {};  // the caller's picture-in-picture record
};

class TvWallScreenAddFrameMsg : public VPSDKCBMessage {
 public:
  char m_matrixId[32] = {};
  int32_t m_screenId = 0;
  int32_t m_subTvIndex = 0;
  int32_t m_tvWallDBId = 0;
  int32_t m_tvIndex = 0;
  int32_t m_tvType = 0;
  uint8_t m_splitNum = 0;
};

class TvWallInfoBySNMsg : public GeneralJsonTransportMsg {
 public:
  char m_serialNumber[64] = {};
};

// ---- Bay: parking and checkpoint pictures --------------------------------

class StopPicMonitorExMsg : public VPSDKCBMessage {
 public:
  int32_t m_session = 0;  // of the monitor stream to close
};

class PicRtpCloseMsg : public VPSDKCBMessage {
 public:
  int32_t m_session = 0;
};

class ParkingStatusQueryMsg : public VPSDKCBMessage {
 public:
  char m_id[64] = {};
};

// Traffic-flow and area speed-detection subscriptions.
class SubscribeTrafficFlowMsg : public VPSDKCBMessage {
 public:
  int32_t m_flag1 = 0;
};

class SubscribeAreaSpeedDetectMsg : public SubscribeTrafficFlowMsg {};

class QueryTrafficViolationMsg : public VPSDKCBMessage {
 public:
  char m_condition[128] = {};
  OwnedBuffer m_result;  // reply record
};

class FaceDataOptMsg : public VPSDKCBMessage {
 public:
  int64_t m_value64 = 0;
  int32_t m_value = 0;
  Json::Value m_request;
  Json::Value m_response;
};

class BayGeneralJsonNotifyMsg : public VPSDKCBMessage {
 public:
  Json::Value m_json;
};

// ---- Extra family: schedules, dispatch, domains, messages between clients --

class NotifyScheduleChangeMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;  // from the pushed message's text
};

class NotifyScheduleStateChangeMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  dsl::DStr m_text1;
  int32_t m_values[3] = {};
  dsl::DStr m_text2;
};

class NotifyDispatchInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  dsl::DStr m_text1;
  dsl::DStr m_text2;
  int32_t m_values[3] = {};
};

class GetAllDomainInfoMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_reply;
};

class GetUserCameraIdMsg : public VPSDKCBMessage {
 public:
  int32_t m_userId = 0;
  int32_t m_replyCount = 0;  // reply
  OwnedBuffer m_cameraIds;    // reply
};

struct ToCUEntry {
  char first[64] = {};
  char second[64] = {};
};

// A message to another client (direction 0) or the answer to one (1).
class ToCUMsg : public VPSDKCBMessage {
 public:
  int32_t m_direction = 0;
  int32_t m_replyId = 0;   // used when answering
  int32_t m_targetId = 0;  // used when sending
  char m_texts[3][64] = {};
  int32_t m_entryCount = 0;
  std::vector<ToCUEntry> m_entries;
};

class GetMenuToolMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  OwnedBuffer m_reply1;
  OwnedBuffer m_reply2;
};

// ---- Interrogation and burners ------------------------------------------

// The caller's records, copied byte for byte: each holds exactly the listed
// fields in order, each aligned to its own width.
struct InterrogationPersonRecord {
  int32_t id = 0;
  char caseId[32] = {};
  char name[32] = {};
  int32_t age = 0;
  uint8_t sex = 0;
  char type[32] = {};
  int32_t trialSeq = 0;
};

struct InterrogationPersonDetail {
  char identityCard[32] = {};
  char nation[32] = {};
  char birthday[32] = {};
  char address[256] = {};
  char workUnit[64] = {};
  char telephone[32] = {};
  uint8_t carried[32] = {};  // carried, not sent
};

class SaveInterrogationPersonInfoMsg : public VPSDKCBMessage {
 public:
  InterrogationPersonRecord m_person;
  InterrogationPersonDetail m_detail;
  int32_t m_dbOperation = 0;
};

struct InterrogationSessionRecord {
  int32_t id = 0;
  char caseId[32] = {};
  int32_t interrogationSeq = 0;
  char interrogationType[64] = {};
  char interrogationAddress[256] = {};  // the request takes at most 31 characters
  char interrogationName[32] = {};
  char department[32] = {};
  char interrogatingPerson[32] = {};
  char noteTaker[32] = {};
  char recordingPerson[32] = {};
  char discId[32] = {};
  int32_t startTime = 0;
  int32_t endTime = 0;
  int32_t roomId = 0;
  int32_t status = 0;
  int32_t dbOperation = 0;
};

class SaveInterrogationInfoMsg : public VPSDKCBMessage {
 public:
  InterrogationSessionRecord m_record;
  OwnedBuffer m_attachment;
  int32_t m_attachmentLength = 0;
};

struct InterrogationCaseRecord {
  int32_t id = 0;
  char caseId[32] = {};
  char caseName[32] = {};
  char caseReason[256] = {};
  char caseDepartment[32] = {};
  char caseUndertaker[32] = {};
  char remark[256] = {};
  int32_t caseSeq = 0;
  char referringPerson[256] = {};
  char recordName[256] = {};
  int32_t dbOperation = 0;
};

class SaveInterrogationCaseInfoMsg : public VPSDKCBMessage {
 public:
  InterrogationCaseRecord m_case;
};

struct NoteTemplateRecord {
  int32_t id = 0;
  char templateType[256] = {};
  char templateName[256] = {};
  int32_t dbOperation = 0;
};

class NoteTemplateMsg : public VPSDKCBMessage {
 public:
  NoteTemplateRecord m_template;
  OwnedBuffer m_note;  // sent as the electronic note
  int32_t m_noteLength = 0;
  char m_replyTemplateType[256] = {};
  char m_replyTemplateName[256] = {};
};

struct InterrogationRoomUser {
  char userName[64] = {};
  char ipAddress[kAddressLen] = {};
  char roomName[32] = {};
  char roomId[32] = {};
  int32_t status = 0;
};

class NotifyAllMsg : public VPSDKCBMessage {
 public:
  InterrogationRoomUser m_room;  // the request takes at most 31 characters of each text
  int32_t m_firstRequest = 0;
  int32_t m_onlineCount = 0;                  // reply
  std::vector<InterrogationRoomUser> m_online;  // reply
};

struct NoteTemplateEntry {
  int32_t id = 0;
  char templateType[256] = {};
  char templateName[256] = {};
};

class GetTemplateListMsg : public VPSDKCBMessage {
 public:
  int32_t m_dbOperation = 0;
  int32_t m_templateCount = 0;                // reply
  std::vector<NoteTemplateEntry> m_templates;  // reply
};

class SetDevBurnerHeaderMsg : public PrisonBaseMsg {
 public:
  uint8_t m_header[2440] = {};  // the caller's header record
  uint8_t m_extra[640] = {};    // the caller's extra record
};

class GetEncodePlanMsg : public PrisonBaseMsg {
 public:
  char m_planDeviceId[32] = {};
  int32_t m_channel = 0;
  int32_t m_expectedTime = 0;
  int32_t m_capacity = 0;
  std::string m_encodeType;
  int32_t m_bitRate = 0;
  std::vector<std::string> m_replyPlans1;  // reply
  std::vector<std::string> m_replyPlans2;
  std::string m_replyText;
};

class SetEncodePlanMsg : public PrisonBaseMsg {
 public:
  char m_planDeviceId[32] = {};
  int32_t m_channel = 0;
  int32_t m_expectedTime = 0;
  int32_t m_capacity = 0;
  std::string m_encodeType;
  int32_t m_bitRate = 0;
};

class SetBurnRecordFormatMsg : public PrisonBaseMsg {
 public:
  char m_recordFormat[32] = {};
};

class SaveBurnParamMsg : public VPSDKCBMessage {
 public:
  char m_deviceId[32] = {};
  int32_t m_expectedTime = 0;
  char m_discPassword[64] = {};  // the request takes at most 31 characters; never logged
  int32_t m_dataCheckOsd = 0;
  uint8_t m_multiBurnerCheck = 0;
  int32_t m_multiBurnerCheckSpeed = 0;
  uint8_t m_appendFile = 0;
};

class QueryBurnParamMsg : public SaveBurnParamMsg {};

class VoiceImpelMsg : public PrisonBaseMsg {
 public:
  int32_t m_operation = 0;
};

class DVDControlMsg : public PrisonBaseMsg {
 public:
  int32_t m_operChannelId = 0;
  int32_t m_operation = 0;
};

class SetCombinedScreenMsg : public PrisonBaseMsg {
 public:
  int32_t m_compMode = 0;
  int32_t m_chId = 0;
  std::vector<int32_t> m_screens;
};

class GetCombinedScreenMsg : public PrisonBaseMsg {
 public:
  int32_t m_value = 0;
  int32_t m_chId = 0;
  std::vector<int32_t> m_screens;  // reply
};

// ---- Alarm business and intercom ----------------------------------------

class OnlineUsersByRoleMsg : public GeneralJsonTransportMsg {
 public:
  uintptr_t m_replyWords[4] = {};
};

class InviteCallMsg : public VPSDKCBMessage {
 public:
  char m_callerId[64] = {};
  char m_calleeId[64] = {};
  std::string m_text;
  int32_t m_values[2] = {};
  int64_t m_params[2] = {};
  int32_t m_more[3] = {};
};

class ModifyCallStatusMsg : public VPSDKCBMessage {
 public:
  int32_t m_status = 0;
  int32_t m_value = 0;
};

// The caller's video-call record, copied whole.
struct VtCallRecord {
  int32_t values[3] = {};
  int32_t facadeValues[2] = {};  // set by the facade
  int64_t params[2] = {};
  char text[64] = {};
  int32_t more[6] = {};
  int32_t last[2] = {};
};

class InviteVtCallMsg : public VPSDKCBMessage {
 public:
  std::string m_text;
  VtCallRecord m_call;
};

class ModifyVtCallStatusMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[3] = {};
};

class RingCallMsg : public VPSDKCBMessage {
 public:
  int32_t m_request[5] = {};         // from the SIP request
  int32_t m_sessionParams[3] = {};  // from its session parameters
};

class RingResponseMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[16] = {};
};

// ---- Intelligent analysis: people counting and tracking ------------------

class QueryPersonCountMsg : public IntelligentBaseMsg {
 public:
  int32_t m_values[3] = {};  // from the caller
  std::string m_result;      // reply
};

class QueryPersonCountByPageMsg : public QueryPersonCountMsg {};

class StopQueryPersonCountMsg : public IntelligentBaseMsg {
 public:
  int32_t m_value = 0;
};

class IntelligentFixedPointTrackMsg : public IntelligentBaseMsg {
 public:
  int32_t m_values[2] = {};
};

// ---- Bay notices with an owned record -------------------------------------

class StartPicMonitorExMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  void* m_picCallback = nullptr;  // not owned
  void* m_userData = nullptr;     // not owned
  int32_t m_value = 1;
  std::string m_text;
};

// A notice whose record the constructor creates and the body releases; the
// record's inner layout belongs to the module that fills it.
class OwnedRecordMsg : public VPSDKCBMessage {
 public:
  static constexpr size_t kRecordLen = 1024;
  std::unique_ptr<std::array<uint8_t, kRecordLen>> m_record{new std::array<uint8_t, kRecordLen>()};
};

}  // namespace VPSdk

// The plain bodies, one line each over their family base.
#define VPSDK_PLAIN_BODY(Class, Base) \
  namespace VPSdk {                   \
  class Class : public Base {};       \
  }
#include "platform/client/core/VPSDKPlainBodies.def"
#undef VPSDK_PLAIN_BODY
