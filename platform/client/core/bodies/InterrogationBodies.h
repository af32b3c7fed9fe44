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
#include "platform/client/core/bodies/ReplyRecords.h"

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

class SetMatrixSwitchMsg : public PrisonBaseMsg {
 public:
  static constexpr int kMaxOutputs = 24;
  int32_t m_channelId = 0;
  int32_t m_outputCount = 0;
  int32_t m_outputs[kMaxOutputs] = {};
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
  // The reply: the records of the type-1607 query (extra-word form) or of the
  // type-1621 query (structured form), with their count; or, for the count
  // query (1612), the count.
  int32_t m_recordCount = 0;
  std::vector<ExtraWordAlarmRecord> m_records;
  std::vector<StructVideoAlarmRecord> m_structRecords;
  int32_t m_totalCount = 0;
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

// The JSON requests of this family that wait for their reply.
class JsonRequestBody : public GeneralJsonTransportMsg {
 public:
  JsonRequestBody() { m_transferType = 0; }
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

class SmSSendMessageMsg : public VPSDKCBMessage {
 public:
  static constexpr int kTextBytes = 2048;
  SmSSendMessageMsg() : m_text(new char[kTextBytes]()) {}
  std::unique_ptr<char[]> m_text;  // always kTextBytes bytes
};

struct PeopleCountRecord {
  std::string beginTime;
  std::string endTime;
  int32_t countIn = 0;
  int32_t countOut = 0;
  std::string memo;
  std::string departmentCode;
};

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

class CallInviteNotifyMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[3] = {1, 0, 0};
  std::string m_texts[5];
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

struct NoteTemplateRecord {
  int32_t id = 0;
  char templateType[256] = {};
  char templateName[256] = {};
  int32_t dbOperation = 0;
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

// ---- Alarm business and intercom ----------------------------------------

class OnlineUsersByRoleMsg : public GeneralJsonTransportMsg {
 public:
  uintptr_t m_replyWords[4] = {};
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

// ---- Disc burners ---------------------------------------------------------

// One burner of a device as the device-management server lists it.
struct DevBurnerEntry {
  int32_t driveType = 0;
  int32_t busType = 0;
  int32_t totalSpace = 0;
  int32_t remainSpace = 0;
  char driveName[64] = {};
  char deviceId[32] = {};  // the request's device
};

// The caller's burn header, copied whole (2,440 bytes): the case texts,
// the disc password and the burn switches. Texts need not be terminated;
// a reader stops at the field's end.
struct BurnerHeaderRecord {
  char caseNo[256];
  char caseName[256];
  char officialMan[256];
  char position[256];
  char relatedMan[256];
  char diskNo[256];
  char password[64];  // a credential: never logged
  int32_t dataCheckOsd;
  int32_t attachFile;
  int32_t multiBurnerDataCheck;
  uint32_t multiBurnerDataCheckSpeed;
  int32_t channelNum;
  uint8_t reserved[820];
};
static_assert(sizeof(BurnerHeaderRecord) == 2440);

// The caller's extra burn record (640 bytes): custom case entries in order;
// the first entry with an empty title ends the list.
struct BurnerCustomCasesRecord {
  static constexpr int kEntries = 5;
  struct Entry {
    char title[64];
    char content[64];
  } entries[kEntries];
};
static_assert(sizeof(BurnerCustomCasesRecord) == 640);

// ---- Intelligent analysis: people counting and tracking ------------------

// One record of a people-count page.
struct PersonCountEntry {
  int32_t channel = 0;
  char ruleName[32] = {};
  uint32_t startTime = 0;
  uint32_t endTime = 0;
  int32_t entered = 0;
  int32_t exited = 0;
  int32_t avgInside = 0;
  int32_t maxInside = 0;
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/InterrogationBodies.def"

}  // namespace VPSdk
