// The central client's further-family types end to end: device texts,
// recordings and class changes handed to the platform, GPS texts and area
// time ranges, OSD templates and text messages, the driver's phone, the
// interrogation rooms' requests, a user's cameras, commands between clients,
// talk logs, a shared live stream, menu tools, the alarm re-handling time, application alarms and
// people counts. Each is posted through the real entity as its facade posts
// it (the callback module as sender), reaches the central stand-in through
// the real central module, and is answered to the family's callback: per
// row, the fields the platform got, the caller's answer against the status
// the platform answered, and, where the platform answers a text, what the
// caller kept against that text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKFamilies.h"
#include "platform/client/core/VPSDKFuncBase.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "tests/e2e/vpsdk/CentralPosting.h"
#include "tests/e2e/vpsdk/FacadeAnswers.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

using namespace VPSdk;
using Fields = std::map<std::string, std::string>;

// The caller's number of the platform's refusal 400.
constexpr int32_t kRefused400 = 70;

// One type: the caller's fill, the fields the platform must get, and, where
// the platform answers a text, what the caller kept and that text in the
// same form.
struct FamilyRow {
  const char* name;
  // Serves twice: NewMessage picks the body by it, and the test recognises by it the talk log and
  // the user's cameras, which need extra handling.
  int32_t type;
  const char* operation;
  // May be null for a request that needs nothing from the caller; the body is then posted as
  // NewMessage made it.
  std::function<void(VPSDKCBMessage&)> fill;
  // The pairs the row compares, not the whole request: a fill may set members that have no pair
  // here, and a pair may name something the client adds by itself.
  Fields fields;
  // When this is set, fromPeer must be set too, since the test calls it without asking. Both have
  // to build the same form, separators included, because the two strings are compared as they are.
  std::function<std::string(VPSDKCBMessage&)> kept = nullptr;        // null: the answer alone
  std::function<std::string(const std::string&)> fromPeer = nullptr;  // the peer's answer, in the kept form
  bool bare = false;  // a request that carries nothing: the peer must get no pair
};


// A journal line's status and answered text ("" when none).
Json::Value LineOf(const std::string& line) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  // A line that is not JSON gives a null value, on which a const lookup by name yields null again,
  // so the two readers below return "" instead of failing. The error text is not collected.
  if (!reader->parse(line.data(), line.data() + line.size(), &value, nullptr)) return Json::Value();
  return value;
}
std::string StatusOf(const std::string& line) {
  const Json::Value v = LineOf(line);
  // The value is const so that looking up a missing member does not insert it. A status that is
  // absent or not an integer reads as "", which then fails the comparison with "200".
  return v["status"].isInt() ? std::to_string(v["status"].asInt()) : "";
}
std::string AnswerOf(const std::string& line) {
  const Json::Value v = LineOf(line);
  return v["answer"].isString() ? v["answer"].asString() : "";
}

// The text of the first element of that name in an XML text ("" when none).
std::string ElementText(const std::string& xml, const std::string& name) {
  // Matches a tag without attributes and returns the raw text, entities not decoded. For
  // "<to>bob</to>" and "to", at is 0, the opening tag is 4 long and the closing one starts at 7,
  // so 3 characters from position 4 give "bob".
  const std::string open = "<" + name + ">";
  const size_t at = xml.find(open);
  if (at == std::string::npos) return "";
  const size_t end = xml.find("</" + name + ">", at);
  return end == std::string::npos ? "" : xml.substr(at + open.size(), end - at - open.size());
}

// An acknowledged command between clients: its name, sender and receiver,
// and its further parameters, as the caller's body kept them and as the
// platform's document held them.
std::string Acknowledged(ToCUMsg& b) {
  // Gives texts such as "Call duty-desk->alice count=1". The loop trusts m_entryCount, so a body
  // whose count is larger than its entries must not be passed in.
  std::string s = std::string(b.m_texts[0]) + " " + b.m_texts[1] + "->" + b.m_texts[2];
  for (int32_t i = 0; i < b.m_entryCount; ++i) s += std::string(" ") + b.m_entries[i].first + "=" + b.m_entries[i].second;
  return s;
}
std::string AcknowledgedByPeer(const std::string& xml) {
  // The search for the root starts behind the XML declaration if there is one, otherwise at the
  // start, so that "<?xml" is not taken for the root element.
  const size_t root = xml.find('<', xml.find("?>") == std::string::npos ? 0 : xml.find("?>"));
  // The name of the root is the command's name. It ends at a blank, a slash or ">", which covers a
  // root with attributes, an empty one and a plain one.
  const size_t end = xml.find_first_of(" />", root + 1);
  // When no "<" was found, root + 1 wraps to 0 and the search above merely starts at the
  // beginning; this check then turns the case into "".
  if (root == std::string::npos || end == std::string::npos) return "";
  // The count is the one parameter written out, so the two forms agree only if the caller's body
  // kept exactly one entry, named count, with the same value.
  return xml.substr(root + 1, end - root - 1) + " " + ElementText(xml, "from") + "->" + ElementText(xml, "to") +
         " count=" + ElementText(xml, "count");
}

// Five interfaces report to one collector, and answers are matched by sequence number. The live
// video interface is not among them: the sweep registers there itself while it opens its stream.
class FamilySweep : public Stage {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms({"--devices", "2"}));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    client_ = LookupHandle(handle_);
    ASSERT_TRUE(client_);
    for (int32_t number : {VPSDK_INTERFACE_EXTRA_M, VPSDK_INTERFACE_PRISON, VPSDK_INTERFACE_EXTRA_A,
                           VPSDK_INTERFACE_ALARM_BUSINESS, VPSDK_INTERFACE_IVSPC_STAT}) {
      IVPSDKFuncBase* f = client_->Entity()->GetInterface(number);
      ASSERT_TRUE(f) << number;
      ASSERT_EQ(0, f->SetCallback(&FacadeAnswers::OnCallback, &answers_));
      // Added once the callback is in place, so TearDown undoes only registrations that were made,
      // even if a later interface is missing.
      families_.push_back(f);
    }
  }
  void TearDown() override {
    // answers_ is registered by address, so it has to be detached while the entity can still be
    // reached and before the fixture goes.
    for (IVPSDKFuncBase* f : families_) f->RemoveCallback(&FacadeAnswers::OnCallback, &answers_);
    Stage::TearDown();
  }

  std::vector<IVPSDKFuncBase*> families_;
  FacadeAnswers answers_;
};

// The rows in an order that builds on the platform's state: a case is
// saved before its persons, records and queries, a template, a text, a tag
// and burn parameters before they are read back, a talk log (which names
// the logged-in user) before that user's cameras are asked for.
// user: the logged-in user's id; session: the platform session of a live
// stream the client holds open (a share names it).
std::vector<FamilyRow> Rows(const std::string& user, int32_t session) {
  // The list expected from the text history query: it repeats the code, phone, time and content
  // that the SendSms row posts, so a change there must be made here too. The history row captures
  // it by value, because the lambda outlives this function.
  const std::string texts =
      "<SMSList><SMS deviceCode=\"1000001\" phone=\"13800000002\" time=\"1797206500\" content=\"door forced\"/>"
      "</SMSList>";
  return {
      {"DeviceText", VPSDK_CMD_SET_DEVICE_CFG_INFO, "cuOsdAlarm", Filling<SetDeviceCfgInfoMsg>([](SetDeviceCfgInfoMsg& b) {
         // The channel number is not filled in, yet the platform must get it as "0".
         b.m_camera = kCameraA;
         b.m_config = "gate closed";
       }),
       {{"id", kCameraA}, {"message", "gate closed"}, {"channelno", "0"}}},
      {"RecordToPlatform", VPSDK_CMD_DEVICE_RECORD2_PLATFORM, "cuFunMessage",
       Filling<DeviceRecord2PlatformMsg>([](DeviceRecord2PlatformMsg& b) {
         // The caller gives the camera and the two times, here an hour apart. The code and the
         // fromtype compared below are not part of the fill: the client has to supply them.
         b.m_channelId = kCameraB;
         b.m_startTime = 1797206400;
         b.m_endTime = 1797210000;
       }),
       {{"code", "2194"}, {"fromtype", "7"}, {"msg1", kCameraB}, {"param1", "1797206400"}, {"param2", "1797210000"}}},
      {"ClassChange", VPSDK_CMD_SAVE_CLASS_CHANGE, "cuFunMessage", Filling<SaveClassChangeMsg>([](SaveClassChangeMsg& b) {
         // Only texts 2 and 3 are filled, and they must arrive as msg1 and msg2; a shift in the
         // index would show as a wrong or empty text.
         b.m_changeType = 3;
         b.m_texts[2] = "day shift";
         b.m_texts[3] = "night shift";
       }),
       {{"code", "2174"}, {"param1", "3"}, {"msg1", "day shift"}, {"msg2", "night shift"}}},
      {"GpsText", VPSDK_CMD_DEVICE_GPS2_CMS, "TrafficMsg", Filling<DeviceGps2CmsMsg>([](DeviceGps2CmsMsg& b) {
         // The count compared below is the length of this text: "N31.2" is 5 characters, the comma
         // 1 and "E121.5" 6, which makes 12. Another text needs another count.
         b.m_deviceId = "1000001";
         b.m_gps = "N31.2,E121.5";
       }),
       {{"type", "200"}, {"count", "12"}}},
      {"AreaTimeRange", VPSDK_CMD_SET_AREA_TIME_RANGE, "TrafficMsg", Filling<SetAreaTimeRangeMsg>([](SetAreaTimeRangeMsg& b) {
         b.m_areaId = "A1";
         // The length is passed by hand: "08:00-18:00" has 11 characters, and the same 11 is
         // expected as the count at the platform.
         b.m_timeRange.AssignText("08:00-18:00", 11);
       }),
       {{"type", "202"}, {"count", "11"}}},
      {"OsdTemplate", VPSDK_CMD_OPERATE_OSD_TEMPLAT, "CU_OSD_Operation",
       Filling<OperateOSDTemplatMsg>([](OperateOSDTemplatMsg& b) {
         b.m_operation = 1;
         b.m_name = "notice";
         b.m_content = "exam in hall 2";
       }),
       {{"type", "1"}, {"name", "notice"}, {"content", "exam in hall 2"}}},
      {"SendSms", VPSDK_CMD_SEND_SMS, "CU_SaveSMS", Filling<SendSMSMsg>([](SendSMSMsg& b) {
         b.m_userId = 12;
         b.m_content = "door forced";
         b.m_deviceCode = "1000001";
         b.m_deviceName = "gate";
         b.m_phone = "13800000002";
         // This time must stay inside the range the HistoryOsd row asks for, 1797206400 to
         // 1797210000, as that row expects this text in its answer.
         b.m_time = 1797206500;
       }),
       {{"userId", "12"}, {"content", "door forced"}, {"deviceCode", "1000001"}, {"phone", "13800000002"},
        {"time", "1797206500"}}},
      {"HistoryOsd", VPSDK_CMD_GET_HISTORY_OSD_INFO, "CU_Query_SMS",
       Filling<GetHistoryOSDInfoMsg>([](GetHistoryOSDInfoMsg& b) {
         // Asks by time range and device code, both chosen to cover the text sent one row before.
         // Any other answer is turned into "another list: ..." so that the failure shows what
         // came.
         b.m_beginTime = 1797206400;
         b.m_endTime = 1797210000;
         b.m_deviceCode = "1000001";
       }),
       {{"begintime", "1797206400"}, {"endtime", "1797210000"}, {"deviceCode", "1000001"}},
       Keeping<GetHistoryOSDInfoMsg>([](GetHistoryOSDInfoMsg& b) { return std::string(b.m_records.c_str()); }),
       [texts](const std::string& a) { return a == texts ? a : "another list: " + a; }},
      {"DriverMobile", VPSDK_CMD_GET_DRIVER_MOBILE_NUMBER, "generalJsonTransport",
       Filling<GetDriverMobileNumberMsg>([](GetDriverMobileNumberMsg& b) { b.m_deviceId = "1000002"; }),
       {{"method", "user.QueryMobileNumber"}, {"params.devId", "1000002"}}},
      // The interrogation rooms.
      {"SaveCase", VPSDK_CMD_SAVE_INTERROGATION_CASE_INFO, "interrogationCase",
       Filling<SaveInterrogationCaseInfoMsg>([](SaveInterrogationCaseInfoMsg& b) {
         // The case id C-7 ties the interrogation rows together: the persons, records, queries,
         // notes and tags below name it, so it has to be changed in all of them at once.
         BoundedCopy(b.m_case.caseId, "C-7");
         BoundedCopy(b.m_case.caseName, "theft");
         b.m_case.caseSeq = 4;
         b.m_case.dbOperation = 1;
       }),
       {{"m_CaseID", "C-7"}, {"m_CaseName", "theft"}, {"m_CaseSeq", "4"}, {"m_dbOperator", "1"}}},
      {"SavePerson", VPSDK_CMD_SAVE_INTERROGATION_PERSON_INFO, "interrogationPerson",
       Filling<SaveInterrogationPersonInfoMsg>([](SaveInterrogationPersonInfoMsg& b) {
         BoundedCopy(b.m_person.caseId, "C-7");
         BoundedCopy(b.m_person.name, "Wang");
         b.m_person.age = 40;
         b.m_dbOperation = 1;
       }),
       {{"m_CaseID", "C-7"}, {"m_Name", "Wang"}, {"m_Age", "40"}}},
      {"SaveInterrogation", VPSDK_CMD_SAVE_INTERROGATION_INFO, "interrogationInfo",
       Filling<SaveInterrogationInfoMsg>([](SaveInterrogationInfoMsg& b) {
         BoundedCopy(b.m_record.caseId, "C-7");
         b.m_record.interrogationSeq = 1;
         BoundedCopy(b.m_record.noteTaker, "Liu");
         b.m_record.roomId = 3;
         // Three bytes with an "&" in the middle, the character that separates pairs in a form.
         // What is compared is the length, which the caller states separately in the next line and
         // must keep equal to the bytes assigned.
         b.m_attachment.Assign("a&b", 3);
         b.m_attachmentLength = 3;
       }),
       {{"m_CaseID", "C-7"}, {"m_InterrogateSeq", "1"}, {"m_NotePerson", "Liu"}, {"m_InterrogateRoomId", "3"},
        {"_len", "3"}}},
      {"CaseQuery", VPSDK_CMD_INTERROGATION_CASE_INFO, "queryInterrogationCase",
       Filling<InterrogationCaseInfoMsg>([](InterrogationCaseInfoMsg& b) {
         // Names the case and the person saved by the rows above, so the query has something to
         // find.
         BoundedCopy(b.m_case.caseId, "C-7");
         BoundedCopy(b.m_interrogation.personName, "Wang");
         b.m_dbOperation = 3;
       }),
       {{"m_CaseID", "C-7"}, {"m_PersonName", "Wang"}, {"m_dbOperator", "3"}}},
      {"PersonQuery", VPSDK_CMD_INTERROGATION_PERSON_INFO, "CU_QueryInterrogationPersonInfo",
       Filling<InterrogationPersonInfoMsg>([](InterrogationPersonInfoMsg& b) {
         BoundedCopy(b.m_case.caseId, "C-7");
         BoundedCopy(b.m_caseDetail.discId, "D-1");
       }),
       {{"m_CaseID", "C-7"}, {"m_CDID", "D-1"}}},
      {"Note", VPSDK_CMD_DOWN_LOAD_NOTE, "CU_DownLoadNote", Filling<DownLoadNoteMsg>([](DownLoadNoteMsg& b) {
         BoundedCopy(b.m_caseId, "C-7");
         b.m_trialSequence = 2;
         b.m_dbOperation = 1;
       }),
       {{"m_caseID", "C-7"}, {"m_trialSeq", "2"}, {"m_dbOperator", "1"}}},
      {"Sequence", VPSDK_CMD_INTERROGATION_SEQ, "CU_InterrogationSeq",
       Filling<InterrogationSeqMsg>([](InterrogationSeqMsg& b) {
         BoundedCopy(b.m_caseId, "C-7");
         b.m_dbOperation = 1;
       }),
       {{"m_caseId", "C-7"}, {"m_dbOperator", "1"}},
       Keeping<InterrogationSeqMsg>([](InterrogationSeqMsg& b) {
         // Reads the reply's own members, not the m_caseId the fill wrote, so the request's value
         // cannot stand in for an answer. The peer's form takes m_caseId and m_seq from its XML,
         // joined by the same single blank.
         return std::string(b.m_replyCaseId) + " " + std::to_string(b.m_replySequence);
       }),
       [](const std::string& a) { return ElementText(a, "m_caseId") + " " + ElementText(a, "m_seq"); }},
      {"GeneralMessage", VPSDK_CMD_GENERAL_MESSAGE, "CU_GeneralMessage", Filling<GeneralMessageMsg>([](GeneralMessageMsg& b) {
         b.m_param1 = 5;
         b.m_param2 = 6;
         BoundedCopy(b.m_text1, "first");
         BoundedCopy(b.m_text2, "second");
       }),
       {{"_iParam1", "5"}, {"_iParam2", "6"}, {"_strMsg1", "first"}, {"_strMsg2", "second"}},
       Keeping<GeneralMessageMsg>([](GeneralMessageMsg& b) {
         // Here the answer is read from the members that also carry the request. The four parts
         // are joined by single blanks in the order number, number, text, text, and the peer's
         // form below must keep that order.
         return std::to_string(b.m_param1) + " " + std::to_string(b.m_param2) + " " + b.m_text1 + " " + b.m_text2;
       }),
       [](const std::string& a) {
         return ElementText(a, "_iParam1") + " " + ElementText(a, "_iParam2") + " " + ElementText(a, "_strMsg1") + " " +
                ElementText(a, "_strMsg2");
       }},
      {"LabelInfo", VPSDK_CMD_GET_INTERROGATE_LABEL_INFO, "CU_GetInterrogateLabelInfo",
       Filling<GetInterrogateLabelInfoMsg>([](GetInterrogateLabelInfoMsg& b) {
         b.m_param1 = 7;
         BoundedCopy(b.m_text1, "labels");
       }),
       {{"m_iParam1", "7"}, {"m_strMsg1", "labels"}}},
      {"SingleCase", VPSDK_CMD_GET_SINGLE_CASE_INFO, "CU_GetSingleCaseInfo",
       Filling<GetSingleCaseInfoMsg>([](GetSingleCaseInfoMsg& b) { BoundedCopy(b.m_text2, "C-7"); }),
       {{"m_strMsg2", "C-7"}}},
      {"UserGroups", VPSDK_CMD_GET_INTERROGATION_USER_GROUPS, "CU_GetInterrogationUserGroups",
       Filling<GetInterrogationUserGroupsMsg>([](GetInterrogationUserGroupsMsg& b) { b.m_role = 1; }),
       {{"m_role", "1"}}},
      {"NoteTemplate", VPSDK_CMD_NOTE_TEMPLATE, "CU_NoteTemplate", Filling<NoteTemplateMsg>([](NoteTemplateMsg& b) {
         BoundedCopy(b.m_template.templateType, "court");
         BoundedCopy(b.m_template.templateName, "standard");
         b.m_template.dbOperation = 1;
         // The note holds an "&" as well, and its length of 3 must arrive as elecNoteLen.
         b.m_note.Assign("n&1", 3);
         b.m_noteLength = 3;
       }),
       {{"dbOperator", "1"}, {"m_templateType", "court"}, {"m_templateName", "standard"}, {"elecNoteLen", "3"}}},
      {"TemplateList", VPSDK_CMD_GET_TEMPLATE_LIST, "CU_GetTemplateList",
       Filling<GetTemplateListMsg>([](GetTemplateListMsg& b) { b.m_dbOperation = 3; }), {{"m_dbOperator", "3"}}},
      {"CommonSentence", VPSDK_CMD_COMMON_SENTENCE, "CU_CommonSentence", Filling<CommonSentenceMsg>([](CommonSentenceMsg& b) {
         BoundedCopy(b.m_userId, "clerk");
         b.m_dbOperation = 1;
         // "yes&no" is 6 bytes, stated again in m_dataLength and expected at the platform as _len.
         b.m_request.Assign("yes&no", 6);
         b.m_dataLength = 6;
       }),
       {{"m_userId", "clerk"}, {"m_dbOperator", "1"}, {"_len", "6"}}},
      {"OnlineUsers", VPSDK_CMD_NOTIFY_ALL, "CU_NotifyAll", Filling<NotifyAllMsg>([](NotifyAllMsg& b) {
         BoundedCopy(b.m_room.userName, "Li");
         BoundedCopy(b.m_room.roomId, "1");
         b.m_room.status = 1;
         b.m_firstRequest = 1;
       }),
       {{"m_userName", "Li"}, {"m_roomId", "1"}, {"m_status", "1"}, {"m_firstTimeAsk", "1"}}},
      {"Rooms", VPSDK_CMD_LOGIN_INTERROGATION, "CU_LoginInterrogation",
       Filling<LoginInterrogationMsg>([](LoginInterrogationMsg& b) { BoundedCopy(b.m_userName, kUser); }),
       {{"m_loginUserName", kUser}}},
      {"AddTag", VPSDK_CMD_ADD_TRIAL_TAG, "CU_P_OperateRecordTag", Filling<AddTrialTagMsg>([](AddTrialTagMsg& b) {
         // Adding and querying a tag share one platform operation; the _operateType tells them
         // apart, 1 here and 3 in the next row. The fill does not set it, so it must follow from
         // the message type.
         b.m_caseId = "C-7";
         b.m_trialSequence = 2;
         b.m_tagTime = 1797206400;
         b.m_content = "objection";
         b.m_departmentCode = "D1";
       }),
       {{"_operateType", "1"}, {"_caseid", "C-7"}, {"_trialseq", "2"}, {"_content", "objection"}}},
      {"QueryTag", VPSDK_CMD_QUERY_TAG, "CU_P_OperateRecordTag", Filling<QueryTagMsg>([](QueryTagMsg& b) {
         // Case, trial sequence and department repeat those of the tag added just before; with
         // other values the query would ask for something this sweep never stored.
         b.m_caseId = "C-7";
         b.m_trialSequence = 2;
         b.m_departmentCode = "D1";
       }),
       {{"_operateType", "3"}, {"_caseid", "C-7"}},
       Keeping<QueryTagMsg>([](QueryTagMsg& b) { return b.m_reply; }), Whole},
      {"SaveBurnParam", VPSDK_CMD_SAVE_BURN_PARAM, "CU_DiskRecordParam", Filling<SaveBurnParamMsg>([](SaveBurnParamMsg& b) {
         // Saving and querying share an operation too, told apart by _dbOper, 1 and 3. The values
         // 60 and 8 are what the next row reads back for the same device.
         BoundedCopy(b.m_deviceId, "1000001");
         b.m_expectedTime = 60;
         b.m_multiBurnerCheckSpeed = 8;
       }),
       {{"_devId", "1000001"}, {"_dbOper", "1"}, {"_expectTime", "60"}, {"_multiBurnerDataCheckSpeed", "8"}}},
      {"QueryBurnParam", VPSDK_CMD_QUERY_BURN_PARAM, "CU_DiskRecordParam",
       Filling<QueryBurnParamMsg>([](QueryBurnParamMsg& b) { BoundedCopy(b.m_deviceId, "1000001"); }),
       {{"_devId", "1000001"}, {"_dbOper", "3"}},
       Keeping<SaveBurnParamMsg>([](SaveBurnParamMsg& b) {
         // The request is filled as a QueryBurnParamMsg, but the answer is read as a
         // SaveBurnParamMsg, so the body handed to the callback has to be usable as that type.
         return std::to_string(b.m_expectedTime) + " " + std::to_string(b.m_multiBurnerCheckSpeed);
       }),
       [](const std::string& a) { return ElementText(a, "expectTime") + " " + ElementText(a, "multiBurnerDataCheckSpeed"); }},
      {"CourtSnap", VPSDK_CMD_COURT_SNAP, "generalJsonTransport",
       Filling<CourtSnapMsg>([](CourtSnapMsg& b) { b.m_request = std::string("{\"cameraId\": \"") + kCameraA + "\"}"; }),
       {{"method", "clientSnap.courtSnapPicture"}, {"params.cameraId", kCameraA}}},
      {"ControlLive", VPSDK_CMD_CONTROL_LIVE, "cuOption", Filling<ControlLiveMsg>([](ControlLiveMsg& b) {
         BoundedCopy(b.m_caseCode, "K-1");
         b.m_caseNumber = 3;
         BoundedCopy(b.m_judge, "Zhao");
         b.m_status = 1;
       }),
       {{"caseCode", "K-1"}, {"caseNum", "3"}, {"judge", "Zhao"}}},
      // The second extra family: talk logs, a user's cameras, commands
      // between clients and the menu tools.
      {"TalkLog", VPSDK_CMD_TALK_LOG, "CU_TalkLog", Filling<TalkLogMsg>([](TalkLogMsg& b) {
         // The talk type, talk count, audio type and result are not filled, so the values compared
         // for them are those the client sends by default. The log text has an "&" that must
         // arrive as part of the message. The test also takes the user's id from this row's line.
         BoundedCopy(b.m_cameraId, kCameraB);
         b.m_beginTime = 1797206400;
         b.m_endTime = 1797206460;
         BoundedCopy(b.m_log, "gate & yard");
       }),
       {{"_talktype", "-1"}, {"_starttime", "1797206400"}, {"_endtime", "1797206460"}, {"_nTalkCount", "0"},
        {"_nAudioType", "1"}, {"_nResult", "1"}, {"_message", "gate & yard"}, {"_camera", kCameraB}}},
      {"UserCameras", VPSDK_CMD_GET_USER_CAMERA_ID, "CU_GetUserCameraId",
       Filling<GetUserCameraIdMsg>([user](GetUserCameraIdMsg& b) { b.m_userId = user.empty() ? -1 : std::stoi(user); }),
       {{"_userId", user}},
       Keeping<GetUserCameraIdMsg>([](GetUserCameraIdMsg& b) { return std::string(b.m_cameraIds.c_str()); }), Whole},
      {"ToCU", VPSDK_CMD_TO_CU, "CU_CUToCU", Filling<ToCUMsg>([](ToCUMsg& b) {
         // The target id travels as the grade and texts 1 and 2 as from and to. The command's name
         // in text 0 has no pair below.
         b.m_direction = 0;
         b.m_targetId = 7;
         BoundedCopy(b.m_texts[0], "OpenDoor");
         BoundedCopy(b.m_texts[1], kUser);
         BoundedCopy(b.m_texts[2], "bob");
         ToCUEntry door;
         BoundedCopy(door.first, "door");
         BoundedCopy(door.second, "east gate");
         b.m_entries = {door};
         // The count goes with the entries and must be set by hand; the entry itself reaches the
         // platform as a pair of its own, door with "east gate".
         b.m_entryCount = 1;
       }),
       {{"from", kUser}, {"to", "bob"}, {"grade", "7"}, {"door", "east gate"}}, Keeping<ToCUMsg>(Acknowledged),
       AcknowledgedByPeer},
      {"ShareRtspUrl", VPSDK_CMD_SHARE_RTSP_URL, "ShareRtspUrl", Filling<ShareRtspUrlMsg>([session](ShareRtspUrlMsg& b) {
         // The first id is the session of the stream the test opened and the second the grade. Of
         // the three cameras the compared one is the second, as _toCameraID, which is why it
         // differs from its neighbours.
         b.m_operation = 1;
         b.m_ids[0] = session;
         b.m_ids[1] = 3;
         BoundedCopy(b.m_cameraIds[0], kCameraA);
         BoundedCopy(b.m_cameraIds[1], kCameraB);
         BoundedCopy(b.m_cameraIds[2], kCameraA);
       }),
       {{"_operateCode", "1"}, {"_sessionId", std::to_string(session)}, {"_grade", "3"}, {"_toCameraID", kCameraB}},
       Keeping<ShareRtspUrlMsg>([](ShareRtspUrlMsg& b) { return std::to_string(b.m_operation); }),
       [](const std::string& a) {
         // The 13 is the length of "_operateCode=". In "_operateCode=1&..." the "&" is at 14, so
         // 14 - 0 - 13 leaves one character, "1". Without a following "&" the length becomes huge
         // and substr stops at the end of the text.
         const size_t at = a.find("_operateCode=");
         return at == std::string::npos ? std::string() : a.substr(at + 13, a.find('&', at) - at - 13);
       }},
      {"MenuTool", VPSDK_CMD_GET_MENU_TOOL, "CU_GetMenuTool", nullptr, {},
       Keeping<GetMenuToolMsg>([](GetMenuToolMsg& b) { return std::string(b.m_reply1.c_str()); }), Whole, true},
      // The alarm business, application alarms and people counts.
      {"ReDealTime", VPSDK_CMD_GET_ALARM_RE_DEAL_TIME, "CU_GeneralMessage", nullptr,
       {{"_strMsg1", CMSFamilyRequests::kReDealTimeWord}},
       Keeping<GetAlarmReDealTimeMsg>([](GetAlarmReDealTimeMsg& b) { return std::to_string(b.m_reDealTime); }),
       [](const std::string& a) { return ElementText(a, "_strMsg1"); }},
      {"AppAlarm", VPSDK_CMD_SM_S_SEND_MESSAGE, "AppAlarm", Filling<SmSSendMessageMsg>([](SmSSendMessageMsg& b) {
         // The buffer is reached through a pointer, so its size has to be given. The text is
         // itself a form, and its two pairs must arrive as separate fields.
         BoundedCopy(b.m_text.get(), SmSSendMessageMsg::kTextBytes, "kind=smoke&where=hall 2");
       }),
       {{"kind", "smoke"}, {"where", "hall 2"}}},
      {"ReportPeopleCount", VPSDK_CMD_REPORT_PEOPLE_COUNT, "cuReportPeopleCount",
       Filling<ReportPeopleCountMsg>([](ReportPeopleCountMsg& b) {
         BoundedCopy(b.m_beginTime, "2026-12-15 08:00:00");
         BoundedCopy(b.m_endTime, "2026-12-15 09:00:00");
         BoundedCopy(b.m_departmentCode, "001002");
         b.m_countIn = 12;
         b.m_countOut = 7;
       }),
       {{"_begin_time", "2026-12-15 08:00:00"}, {"_department_code", "001002"}, {"_count_in_ship", "12"},
        {"_count_out_ship", "7"}}},
      {"GetPeopleCount", VPSDK_CMD_GET_PEOPLE_COUNT, "cuGetPeopleCount",
       Filling<GetPeopleCountMsg>([](GetPeopleCountMsg& b) {
         // Covers the whole day of the count reported in the row before.
         BoundedCopy(b.m_beginTime, "2026-12-15 00:00:00");
         BoundedCopy(b.m_endTime, "2026-12-15 23:59:59");
       }),
       {{"_begin_time", "2026-12-15 00:00:00"}, {"_end_time", "2026-12-15 23:59:59"}},
       Keeping<GetPeopleCountMsg>([](GetPeopleCountMsg& b) {
         // With no record the text is "none", which can never equal the peer's form, since that
         // one always contains a slash. Otherwise the first record is compared.
         return b.m_records.empty() ? std::string("none")
                                    : std::to_string(b.m_records.front().countIn) + "/" +
                                          std::to_string(b.m_records.front().countOut);
       }),
       [](const std::string& a) {
         // Finds the first attribute of that name and returns what is between its quotes. For
         // count_in_ship="12" the name has 13 characters, the value starts 15 after the match and
         // the closing quote is at 17, which leaves 2 characters. A missing attribute gives "".
         const auto attribute = [&a](const std::string& name) {
           const size_t at = a.find(name + "=\"");
           return at == std::string::npos ? std::string() : a.substr(at + name.size() + 2, a.find('"', at + name.size() + 2) - at - name.size() - 2);
         };
         return attribute("count_in_ship") + "/" + attribute("count_out_ship");
       }},
  };
}

TEST_F(FamilySweep, EachFurtherFamilyTypeReachesThePlatformAndAnswersWhatItAnswered) {
  CentralPoster poster(client_->Entity());
  // A live stream of the hall camera, opened at the platform: a share names
  // its platform session (the media itself is not needed for that).
  IVPSDKFuncBase* real = client_->Entity()->GetInterface(VPSDK_INTERFACE_REAL);
  ASSERT_TRUE(real);
  // Registered for the opening alone, as the answer to it comes through this interface and not
  // through the five of the fixture.
  ASSERT_EQ(0, real->SetCallback(&FacadeAnswers::OnCallback, &answers_));
  VPSDKMessagePtr open = NewMessage(VPSDK_CMD_OPEN_VIDEO);
  ASSERT_TRUE(open->GetInnerMsg());
  BoundedCopy(open->Body<OpenVideoExMsg>()->m_cameraId, kCameraA);
  open->Body<OpenVideoExMsg>()->m_noCheck = 1;
  const std::optional<FacadeAnswers::Heard> opened = answers_.AnswerOf(poster.Post(open.get()));
  // Taken off before the result is judged, so a failed opening does not leave the test with the
  // callback still registered.
  real->RemoveCallback(&FacadeAnswers::OnCallback, &answers_);
  // The optional is tested first, since a missing answer has no result to read.
  ASSERT_TRUE(opened && opened->result == VPSDK_RET_SUCCESS) << "the stream was not opened";
  const int32_t session = dynamic_cast<OpenVideoExMsg&>(*opened->body).m_sessionForCMS;

  std::string user;  // the logged-in user, as the talk log named it
  // Built without a user, whose id is not known before the talk log has been sent. The row for the
  // user's cameras is built again later and picked by the same index, so Rows must return the same
  // order whatever its arguments, and the talk log must stay ahead.
  const std::vector<FamilyRow> rows = Rows("", session);
  // A row raises the second and third counter only if its checks held, so a shortfall against
  // driven shows how many rows did not.
  int driven = 0, checkedAtPeer = 0, answeredByPeer = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The user's cameras are asked for with the id the talk log carried.
    const FamilyRow row = rows[i].type == VPSDK_CMD_GET_USER_CAMERA_ID ? Rows(user, session)[i] : rows[i];
    SCOPED_TRACE(row.name);
    // Counted before posting, because earlier rows may have left lines under the same operation.
    const size_t before = cms_->linesOf(row.operation).size();
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(row.type));
    ASSERT_TRUE(msg->GetInnerMsg()) << "no body";
    if (row.fill) row.fill(*msg->GetInnerMsg());
    const int32_t seq = poster.Post(msg.get());
    ++driven;
    const std::optional<FacadeAnswers::Heard> heard = answers_.AnswerOf(seq);
    ASSERT_TRUE(heard) << "no answer";
    // The count must grow beyond the earlier one; otherwise the last line could be that of a
    // previous row with the same operation. Rows are posted one at a time, so the newest line is
    // then this row's.
    ASSERT_TRUE(cms_->waitFor([&] { return cms_->linesOf(row.operation).size() > before; }))
        << "the platform never got " << row.operation;
    const std::string line = cms_->linesOf(row.operation).back();
    // A row counts as checked only when it compared something.
    const bool compared = ComparedAtPeer(line, row.bare, row.fields);
    // Not fatal, so the remaining rows still run, but such a row stays out of checkedAtPeer and
    // the totals fail as well.
    EXPECT_TRUE(compared) << "nothing of the request compared";
    if (compared && FormFieldsAre(line, row.fields)) ++checkedAtPeer;
    // Read from the journal, not from the client, so the cameras are later asked for with the id
    // the platform was given.
    if (row.type == VPSDK_CMD_TALK_LOG) user = FormField(line, "_nUserId");
    // The platform took each request (200) and the caller heard success.
    EXPECT_EQ("200", StatusOf(line));
    EXPECT_EQ(VPSDK_RET_SUCCESS, heard->result);
    // Starts from the status and the caller's result. For a row without kept this alone decides;
    // for the others the texts must agree too and the peer's must not be empty, or two empty texts
    // would pass as equal.
    bool sameAsPeer = StatusOf(line) == "200" && heard->result == VPSDK_RET_SUCCESS;
    // An answer can come with status 200 and still carry an error in its text, which the status
    // check would let through.
    EXPECT_EQ(std::string::npos, AnswerOf(line).find("\"error\"")) << AnswerOf(line);
    if (row.kept) {
      const std::string peer = row.fromPeer(AnswerOf(line));
      EXPECT_FALSE(peer.empty()) << "the peer's answer was not journaled";
      EXPECT_EQ(peer, row.kept(*heard->body)) << "the caller kept something else than the peer answered";
      sameAsPeer = sameAsPeer && !peer.empty() && peer == row.kept(*heard->body);
    }
    if (sameAsPeer) ++answeredByPeer;
  }
  std::printf("[ families ] types driven %d, checked at the peer %d, answered by the peer %d\n", driven,
              checkedAtPeer, answeredByPeer);
  EXPECT_EQ(driven, checkedAtPeer);
  EXPECT_EQ(driven, answeredByPeer);
}

// The second extra family's own operations for commands between clients and
// talk logs: what the platform got from each, and the acknowledgement the
// caller holds.
TEST_F(FamilySweep, CommandsBetweenClientsAndTalkLogsGoThroughTheirFacade) {
  auto* extra = dynamic_cast<IVPSDKExtra_A*>(client_->Entity()->GetInterface(VPSDK_INTERFACE_EXTRA_A));
  // The cast gives null if the interface is of another type, and the calls below would then go
  // through a null pointer.
  ASSERT_TRUE(extra);
  struct Row {
    const char* name;
    const char* operation;
    // Makes the call and returns its sequence number, by which the answer is awaited. It captures
    // by reference, which is fine because the rows do not outlive the test body.
    std::function<int32_t()> call;
    Fields fields;
    // What the caller hears: 0, or the caller's own number when the platform refuses.
    int32_t answer;
    std::string kept;  // the acknowledgement the caller holds ("" for none)
  };
  // In the acknowledgements sender and receiver are swapped against the request: what went to
  // duty-desk comes back from it. The third row sends in the name of bob instead of the logged-in
  // user and expects the refusal, so it has no acknowledgement.
  const Row rows[] = {
      {"a command", "CU_CUToCU", [&] { return extra->SendToCU(12, "Call", kUser, "duty-desk"); },
       {{"from", kUser}, {"to", "duty-desk"}, {"grade", "12"}}, 0, "Call duty-desk->alice count=1"},
      {"an answer", "CU_CUToCU", [&] { return extra->ReplyToCU(88, "CallTaken", kUser, "duty-desk"); },
       {{"from", kUser}, {"to", "duty-desk"}, {"grade", "88"}}, 0, "CallTaken duty-desk->alice count=2"},
      {"a command in another's name", "CU_CUToCU", [&] { return extra->SendToCU(12, "Call", "bob", "duty-desk"); },
       {{"from", "bob"}}, kRefused400, ""},
      {"a talk log", "CU_TalkLog", [&] { return extra->TalkLog(kCameraA, 1797206400, 1797206430, "hello"); },
       {{"_camera", kCameraA}, {"_starttime", "1797206400"}, {"_endtime", "1797206430"}, {"_message", "hello"}}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = cms_->linesOf(row.operation).size();
    const std::optional<FacadeAnswers::Heard> heard = answers_.AnswerOf(row.call());
    ASSERT_TRUE(heard) << "no answer";
    EXPECT_EQ(row.answer, heard->result);
    // Exactly one new line is required, for the refused command as well: a refusal has to come
    // from the platform and not from a check in the client, and nothing may be sent twice.
    ASSERT_EQ(before + 1, cms_->linesOf(row.operation).size());
    const std::string line = cms_->linesOf(row.operation).back();
    FormFieldsAre(line, row.fields);
    // Rows without an acknowledgement skip the cast, which would throw for a body that is not a
    // ToCUMsg, such as a talk log's.
    if (!row.kept.empty()) {
      EXPECT_EQ(row.kept, Acknowledged(dynamic_cast<ToCUMsg&>(*heard->body)));
      // Caller and platform are each held against the row's fixed text, so a failure shows which
      // of the two went astray.
      EXPECT_EQ(row.kept, AcknowledgedByPeer(AnswerOf(line)));
    }
  }
}

}  // namespace
}  // namespace periphery
