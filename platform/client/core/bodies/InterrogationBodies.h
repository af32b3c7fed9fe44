#pragma once
// Interrogation, alarm business, face, people counting and intercom: case and
// person records, burners and matrices, customer and alarm-host bodies, face
// library queries, video calls, people counting and tracking.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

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

}  // namespace VPSdk
