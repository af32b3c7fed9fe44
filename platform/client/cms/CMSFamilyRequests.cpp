/*
 * Joins every served command type to a wire operation, a step that fills the outgoing request and
 * a step that reads the reply, all through one table. Handle looks the message's command up, runs
 * the fill step and hands the result to SendOutgoing; when the platform replies, OnReply looks up
 * the waiting message's row, checks the operation and runs the read step, which writes into the
 * waiting message's body before it is answered. Pushed shared addresses run the other way:
 * OnShareRtspUrl keeps the push in m_shares and posts a notice, and AnswerShare later builds the
 * response from that entry. A play or teardown can therefore only follow its push.
 */
#include "platform/client/cms/CMSFamilyRequests.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/client/cms/CMSDataRequests.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSMediaRequests.h"
#include "platform/client/cms/CMSOutgoing.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/alarm/AlarmHostMessages.h"
#include "platform/protocol/alarm/AlarmQueryMessages.h"
#include "platform/protocol/alarm/SchemeMessages.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/recording/RecordStatusMessages.h"
#include "platform/protocol/recording/ShareVideoMessages.h"
#include "platform/protocol/sessions/UserMessages.h"

namespace VPSdk {

namespace {

// Used twice, as the row's operation and as the raw operation FillLotPoints sends. OnReply
// compares the reply's operation with the row's, so the two have to be the same text or the answer
// would never be claimed.
constexpr const char* kLotPointsOperation = "cuQueryLogPoints";
constexpr const char* kShowLevelCommand = "ShowLevelAlarmType";
constexpr const char* kCustomCommand = "CustomAlarmType";
constexpr const char* kSystemCommand = "SystemAlarmType";
// These two codes serve both directions: AnswerShare writes them into its response, and
// ReadShareAnswer accepts no other value from the platform.
constexpr int32_t kSharePlaying = 1;  // operate code of a push answered while its address plays
constexpr int32_t kShareEnded = 2;    // operate code of a push whose address was torn down
// OnShareRtspUrl writes the play id into this word of the notice, and AnswerShare reads it from
// the same word of the play and teardown bodies. Both sides must agree on it, or no push is found
// again.
constexpr int kPlayIdWord = 1;        // the play-id word of the played and ended addresses' ids
constexpr int kShareSessionWord = 0;  // a share's ids: the stream's platform session,
constexpr int kShareGradeWord = 1;    // and the grade

// The option command of an alarm-type list, and the parameter its reply
// carries the list in.
const char* AlarmTypeCommand(int32_t type) {
  // The default stands for the system list. In the table only the three alarm-type rows use the
  // steps that call this, so no unrelated type falls into it from there.
  switch (type) {
    case VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE: return kShowLevelCommand;
    case VPSDK_CMD_CUSTOM_ALARM_TYPE: return kCustomCommand;
    default: return kSystemCommand;
  }
}
// Must be asked with the same type as AlarmTypeCommand: the level list comes under one parameter
// name, and the custom and system lists share the other.
const char* AlarmTypeParam(int32_t type) {
  return type == VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE ? "AlarmTypeId" : "AlarmTypeInfo";
}

}  // namespace

// ---- The table --------------------------------------------------------------------------------

struct CMSFamilyRequests::Row {
  // The key RowOf searches by. The first match wins, so a second row with the same type would
  // never be reached.
  int32_t type;
  const char* operation;  // the wire operation sent; its replies come back here
  bool withAddress;       // the start line names the server
  // Null marks a command that sends no request but answers an earlier push; Handle passes it to
  // AnswerShare, and OnReply never claims a reply for it.
  Fill fill;
  // The step receives the object as its first argument, and ReadReplyOf passes null there. A step
  // that needs the object must test it first, as ReadAlarmTypes does.
  Read read;  // null: a successful reply answers 0
};

namespace {
using F = CMSFamilyRequests;
}  // namespace

// Finds a channel in the entity's main tree and fills the record. A null or empty id, a missing
// entity, a missing tree and an unknown channel all give false, which the fill steps turn into
// kCameraUnknown. After true, the caller may use context.entity without testing it again.
bool CMSFamilyRequests::LookUpChannel(const CMSContext& context, const char* channelId,
                                      DGP::EncChannelInfo* record) {
  if (channelId == nullptr || channelId[0] == 0 || context.entity == nullptr) return false;
  DGP::DGroupParser* tree = ParserOf(context.entity->GetMainTree());
  return tree != nullptr && tree->GetChannelInfo(channelId, record) == 0;
}

// Returns the row of a command type, or null when the table does not serve it. The search is
// linear and runs for each request and each reply.
const CMSFamilyRequests::Row* CMSFamilyRequests::RowOf(int32_t type) {
  // Static storage is what lets RowOf hand out a pointer into the table; with an ordinary local
  // array the pointer would dangle as soon as the function returned. Several rows may share an
  // operation (cuOption, cuGetFile, generalJsonTransport), because the row is chosen by the
  // waiting message's type and not by the operation.
  static constexpr Row kRows[] = {
      {VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, "UploadPicture", true, &F::FillUploadPicture, &F::ReadUploadPicture},
      {VPSDK_CMD_USER_CLIENT_CHANGE_PSW, "CU_UserPwdUpdate", true, &F::FillUserPwdUpdate, nullptr},
      {VPSDK_CMD_TIME_PTZ_POINT_QUERY, "queryPointTime", true, &F::FillTimePoints, &F::ReadTimePoints},
      {VPSDK_CMD_LOT_POINTS_QUERY, kLotPointsOperation, true, &F::FillLotPoints, &F::ReadLotPoints},
      {VPSDK_CMD_GET_SCHEME_LIST, "cuGetSchemeList", true, &F::FillSchemeList, &F::ReadSchemeList},
      {VPSDK_CMD_GET_SCHEME_FILE, "cuGetSchemeInfo", true, &F::FillSchemeInfo, &F::ReadSchemeInfo},
      {VPSDK_CMD_SAVE_SCHEME_FILE, "saveSchemeFile", true, &F::FillSaveScheme, &F::ReadSavedScheme},
      {VPSDK_CMD_DEL_SCHEME_FILE, "deleteSchemeInfo", true, &F::FillDeleteScheme, nullptr},
      {VPSDK_CMD_TIME_TEMPLATE, "datetimeTempQuery", true, &F::FillTimeTemplate, &F::ReadTimeTemplates},
      {VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE, "cuOption", true, &F::FillAlarmTypes, &F::ReadAlarmTypes},
      {VPSDK_CMD_CUSTOM_ALARM_TYPE, "cuOption", true, &F::FillAlarmTypes, &F::ReadAlarmTypes},
      {VPSDK_CMD_SYSTEM_ALARM_TYPE, "cuOption", true, &F::FillAlarmTypes, &F::ReadAlarmTypes},
      // Doors, cards, linked resources, road gates and vehicles.
      {VPSDK_CMD_SAVE_DOOR_INFO, "cuSaveCarInfo", true, &F::FillSaveDoor, nullptr},
      {VPSDK_CMD_QUERY_CARD_INFO, "cuQueryCarInfo", true, &F::FillHolderQuery, &F::ReadHolder},
      {VPSDK_CMD_GET_LINK_RESOURCE, "linkedResource", true, &F::FillLinkedResource, &F::ReadLinkedResource},
      {VPSDK_CMD_GET_LINK_CHANGE_RESOURCE, "linkedResource", true, &F::FillLinkedResource, &F::ReadLinkedResource},
      {VPSDK_CMD_SAVE_ROAD_GATE_INFO, "cuSaveCarInfo", true, &F::FillSaveRoadGate, nullptr},
      {VPSDK_CMD_QUERY_CAR_INFO, "cuQueryCarInfo", true, &F::FillHolderQuery, &F::ReadHolder},
      // The matrix behind a TV wall: every control is one matrix control.
      {VPSDK_CMD_MAP_TO_TV_WALL, "cuControlMatrix", true, &F::FillMatrixMapping, nullptr},
      {VPSDK_CMD_TV_WALL_POWER_CONTROL, "cuControlMatrix", true, &F::FillMatrixPower, nullptr},
      {VPSDK_CMD_TV_WALL_SCREEN_ADD_FRAME, "cuControlMatrix", true, &F::FillMatrixAddFrame, nullptr},
      // A wall's tasks, a decoder port's playback (no reply awaited), the
      // picture-in-picture layout of a matrix's screens, the running tasks.
      {VPSDK_CMD_DEL_TV_WALL_TASK, "deletuserfile", true, &F::FillDeleteTvWallTask, nullptr},
      {VPSDK_CMD_MODIFY_SCHEME_BASE_INFO, "updatetvwalltask", true, &F::FillModifyTvWallTask, nullptr},
      {VPSDK_CMD_TV_WALL_SNVD_PLAY_PORT, "cfl_matrixplaypack", true, &F::FillMatrixPlayPort, nullptr},
      {VPSDK_CMD_PIP_MAP_TO_TV_WALL, "SanLianPicInPic", true, &F::FillPicInPic, &F::ReadPicInPicState},
      {VPSDK_CMD_TV_WALL_PROJ_RUN_INFO, "cuOption", true, &F::FillTvWallRunInfo, &F::ReadTvWallRunInfo},
      {VPSDK_CMD_CUSTOMER_INFO_EX, "CU_QueryCustomer", true, &F::FillCustomer, &F::ReadCustomer},
      // Areas.
      {VPSDK_CMD_ASK_FOR_AREA_INFO, "cuLoadAreaInfo", true, &F::FillAreaList, &F::ReadAreaDocument},
      {VPSDK_CMD_ASK_FOR_DEV_AREA_RELATION, "cuGetDeviceAreaRelation", true, &F::FillDeviceAreas,
       &F::ReadAreaDocument},
      {VPSDK_CMD_ASK_FOR_AREA_POINTS, "cuGetAreaPoints", true, &F::FillAreaPoints, &F::ReadAreaDocument},
      {VPSDK_CMD_ASK_FOR_AREA_RIGHTS, "cuLoadData", true, &F::FillAreaRights, &F::ReadAreaRights},
      {VPSDK_CMD_ADD_AREA, "cuSaveAreaInfo", true, &F::FillSaveArea, &F::ReadSavedArea},
      {VPSDK_CMD_MOD_AREA, "cuSaveAreaInfo", true, &F::FillSaveArea, nullptr},
      {VPSDK_CMD_DEL_AREA, "cuDeleteAreaInfo", true, &F::FillDeleteArea, nullptr},
      {VPSDK_CMD_UPLOAD_RELATION, "cuModifyDevAreaInfos", true, &F::FillUploadRelation, nullptr},
      // Stored files: the module's stored-file part reads every cuGetFile reply.
      {VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS, "cuGetFile", true, &F::FillStoredFile, &F::ReadElsewhere},
      {VPSDK_CMD_ASK_FOR_LAST_DEV_STATUS, "cuGetFile", true, &F::FillStoredFile, &F::ReadElsewhere},
      {VPSDK_CMD_ASK_FOR_LAST_GAS_STATUS, "cuGetFile", true, &F::FillStoredFile, &F::ReadElsewhere},
      {VPSDK_CMD_GET_ALL_DEV_THIRD_STREAM, "cuGetFile", true, &F::FillStoredFile, &F::ReadElsewhere},
      {VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID, "cuGetFile", true, &F::FillStoredFile, &F::ReadElsewhere},
      {VPSDK_CMD_GET_USER_INFO_LIST, "cuGetFile", true, &F::FillStoredFile, &F::ReadElsewhere},
      {VPSDK_CMD_GET_CLASS_CHANGE_INFO, "cuGetFile", true, &F::FillStoredFile, &F::ReadElsewhere},
      {VPSDK_CMD_GET_OSD_TEMPLAT, "cuGetFile", true, &F::FillStoredFile, &F::ReadElsewhere},
      {VPSDK_CMD_AREA_TIME_RANGE, "cuGetFile", true, &F::FillStoredFile, &F::ReadElsewhere},
      // Recording control and the database type.
      {VPSDK_CMD_START_RECORD, "cuStartRecord", true, &F::FillStartRecord, nullptr},
      {VPSDK_CMD_STOP_RECORD, "cuStopRecord", true, &F::FillStopRecord, nullptr},
      {VPSDK_CMD_SET_DEVICE_CFG_INFO, "cuOsdAlarm", true, &F::FillOsdAlarm, nullptr},
      {VPSDK_CMD_DEVICE_RECORD2_PLATFORM, "cuFunMessage", true, &F::FillRecordUpload, nullptr},
      {VPSDK_CMD_DEVICE_GPS2_CMS, "TrafficMsg", true, &F::FillTrafficData, nullptr},
      {VPSDK_CMD_SAVE_CLASS_CHANGE, "cuFunMessage", true, &F::FillClassChange, nullptr},
      {VPSDK_CMD_OPERATE_OSD_TEMPLAT, "CU_OSD_Operation", true, &F::FillOsdOperation, nullptr},
      {VPSDK_CMD_GET_HISTORY_OSD_INFO, "CU_Query_SMS", true, &F::FillQuerySms, &F::ReadSmsList},
      {VPSDK_CMD_SEND_SMS, "CU_SaveSMS", true, &F::FillSaveSms, nullptr},
      {VPSDK_CMD_SET_AREA_TIME_RANGE, "TrafficMsg", true, &F::FillTrafficData, nullptr},
      {VPSDK_CMD_GET_DATA_BASE_TYPE, "GetUserAuthority", true, &F::FillDataBaseType, &F::ReadDataBaseType},
      // Server information.
      {VPSDK_CMD_QUERY_SERVER_LIST, "GetServersStatus", true, &F::FillServersStatus, &F::ReadServersStatus},
      {VPSDK_CMD_QUERY_CMS_INFO, "GetServerDesc", true, &F::FillServerDesc, &F::ReadServerDesc},
      {VPSDK_CMD_QUERY_DMS_INFO, "GetServerDesc", true, &F::FillServerDesc, &F::ReadServerDesc},
      {VPSDK_CMD_QUERY_ADS_INFO, "GetServerDesc", true, &F::FillServerDesc, &F::ReadServerDesc},
      {VPSDK_CMD_QUERY_MTS_INFO, "GetServerDesc", true, &F::FillServerDesc, &F::ReadServerDesc},
      {VPSDK_CMD_QUERY_SS_INFO, "GetServerDesc", true, &F::FillServerDesc, &F::ReadServerDesc},
      {VPSDK_CMD_QUERY_VMS_INFO, "GetServerDesc", true, &F::FillServerDesc, &F::ReadServerDesc},
      {VPSDK_CMD_RESTART_SERVER, "RestartServer", true, &F::FillRestartServer, nullptr},
      // The interrogation rooms: case and person queries and saves, notes,
      // templates, sentences, rooms, record tags, burn parameters, the court
      // snapshot and the live broadcast.
      {VPSDK_CMD_INTERROGATION_PERSON_INFO, "CU_QueryInterrogationPersonInfo", true, &F::FillCaseQuery, nullptr},
      {VPSDK_CMD_INTERROGATION_CASE_INFO, "queryInterrogationCase", true, &F::FillCaseQuery, nullptr},
      {VPSDK_CMD_SAVE_INTERROGATION_PERSON_INFO, "interrogationPerson", true, &F::FillSavePerson, nullptr},
      {VPSDK_CMD_SAVE_INTERROGATION_INFO, "interrogationInfo", true, &F::FillSaveInterrogation, nullptr},
      {VPSDK_CMD_SAVE_INTERROGATION_CASE_INFO, "interrogationCase", true, &F::FillSaveCase, nullptr},
      {VPSDK_CMD_DOWN_LOAD_NOTE, "CU_DownLoadNote", true, &F::FillDownLoadNote, nullptr},
      {VPSDK_CMD_GENERAL_MESSAGE, "CU_GeneralMessage", true, &F::FillGeneralMessage, &F::ReadGeneralMessage},
      {VPSDK_CMD_GET_INTERROGATE_LABEL_INFO, "CU_GetInterrogateLabelInfo", true, &F::FillLabelQuery,
       &F::ReadLabelReply},
      {VPSDK_CMD_GET_INTERROGATION_USER_GROUPS, "CU_GetInterrogationUserGroups", true, &F::FillUserGroups, nullptr},
      {VPSDK_CMD_GET_SINGLE_CASE_INFO, "CU_GetSingleCaseInfo", true, &F::FillLabelQuery, &F::ReadLabelReply},
      {VPSDK_CMD_INTERROGATION_SEQ, "CU_InterrogationSeq", true, &F::FillInterrogationSeq, &F::ReadInterrogationSeq},
      {VPSDK_CMD_NOTE_TEMPLATE, "CU_NoteTemplate", true, &F::FillNoteTemplate, &F::ReadNoteTemplate},
      {VPSDK_CMD_COMMON_SENTENCE, "CU_CommonSentence", true, &F::FillCommonSentence, &F::ReadCommonSentence},
      {VPSDK_CMD_NOTIFY_ALL, "CU_NotifyAll", true, &F::FillNotifyAll, &F::ReadNotifyAll},
      {VPSDK_CMD_LOGIN_INTERROGATION, "CU_LoginInterrogation", true, &F::FillLoginInterrogation,
       &F::ReadLoginInterrogation},
      {VPSDK_CMD_GET_TEMPLATE_LIST, "CU_GetTemplateList", true, &F::FillTemplateList, &F::ReadTemplateList},
      {VPSDK_CMD_QUERY_TAG, "CU_P_OperateRecordTag", true, &F::FillRecordTag, &F::ReadRecordTag},
      {VPSDK_CMD_ADD_TRIAL_TAG, "CU_P_OperateRecordTag", true, &F::FillRecordTag, &F::ReadRecordTag},
      {VPSDK_CMD_SAVE_BURN_PARAM, "CU_DiskRecordParam", true, &F::FillBurnParam, &F::ReadBurnParam},
      {VPSDK_CMD_QUERY_BURN_PARAM, "CU_DiskRecordParam", true, &F::FillBurnParam, &F::ReadBurnParam},
      {VPSDK_CMD_COURT_SNAP, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_CONTROL_LIVE, "cuOption", true, &F::FillControlLive, &F::ReadControlLive},
      // The second extra family and the phone subscription.
      {VPSDK_CMD_GET_ALL_DOMAIN_INFO, "CUGetAllDomainInfo", true, &F::FillAllDomains, &F::ReadReplyBlock},
      {VPSDK_CMD_GET_NEWS, "CU_GetNews", true, &F::FillNews, &F::ReadReplyBlock},
      {VPSDK_CMD_GET_ORG_TREE, "cuGetOrgTree", true, &F::FillOrgTree, &F::ReadReplyBlock},
      {VPSDK_CMD_GET_USER_CAMERA_ID, "CU_GetUserCameraId", true, &F::FillUserCameras, &F::ReadRawReply},
      {VPSDK_CMD_SHARE_RTSP_URL, "ShareRtspUrl", true, &F::FillShareRtspUrl, &F::ReadShareAnswer},
      {VPSDK_CMD_GET_MENU_TOOL, "CU_GetMenuTool", true, &F::FillMenuTool, &F::ReadRawReply},
      {VPSDK_CMD_TO_CU, "CU_CUToCU", true, &F::FillToCU, &F::ReadToCUAnswer},
      {VPSDK_CMD_TALK_LOG, "CU_TalkLog", true, &F::FillTalkLog, nullptr},
      {VPSDK_CMD_SET_PHONE_SUBSCRIBE, "cuPhoneSubscribe", true, &F::FillPhoneSubscribe, nullptr},
      // The alarm business's queries.
      {VPSDK_CMD_CHN_ALARM_TYPE_QUERY, "CU_ChnAlarmTypeQuery", true, &F::FillChannelAlarmTypes, &F::ReadReplyText},
      {VPSDK_CMD_VIDEO_ALARM_HOST, "CU_QueryVideoAlarmDevice", true, &F::FillVideoAlarmHost, &F::ReadReplyText},
      {VPSDK_CMD_DEFEND_CUSTOMER_INFO, "CU_QueryDefendCustomer", true, &F::FillCustomerPage, &F::ReadReplyText},
      {VPSDK_CMD_ONLINE_CUSTOMER_INFO, "CU_QueryOnlineCustomer", true, &F::FillCustomerPage, &F::ReadReplyText},
      {VPSDK_CMD_GET_ALARM_RE_DEAL_TIME, "CU_GeneralMessage", true, &F::FillGeneralMessage, &F::ReadGeneralMessage},
      {VPSDK_CMD_SM_S_SEND_MESSAGE, "AppAlarm", true, &F::FillAppAlarm, nullptr},
      // People counting.
      {VPSDK_CMD_REPORT_PEOPLE_COUNT, "cuReportPeopleCount", true, &F::FillReportPeopleCount, nullptr},
      {VPSDK_CMD_GET_PEOPLE_COUNT, "cuGetPeopleCount", true, &F::FillGetPeopleCount, &F::ReadPeopleCount},
      // General JSON methods: the module keeps each reply's document in the body.
      {VPSDK_CMD_GET_OWN_LINE_INFO, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_GET_BUS_SCHEDULE, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_GET_LAST_STATIONS, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_GET_DRIVER_MOBILE_NUMBER, "generalJsonTransport", true, &F::FillDriverMobile, &F::ReadElsewhere},
      {VPSDK_CMD_ONLINE_USERS_BY_ROLE, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_WRITE_CASE_INFO, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_GET110_ONLINE_USER_ROLE, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_GET_ALL_USERS, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_UPLOAD_LOGOF_ONDUTY, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_QUERY_USER_DUTY_LOGIN_INFO, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_QUERRY_LOG_INOF_ONDUTY, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_UPLOAD_SENSITIVE_REC, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      {VPSDK_CMD_QUERRY_SENSITIVE_REC, "generalJsonTransport", true, &F::FillJsonMethod, &F::ReadElsewhere},
      // The answers to a pushed shared address: no request, a response.
      {VPSDK_CMD_PLAY_RTSP_URL, "ShareRtspUrl", true, nullptr, nullptr},
      {VPSDK_CMD_TEARDOWN_RTSP_URL, "ShareRtspUrl", true, nullptr, nullptr},
  };
  for (const Row& row : kRows) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// Lists the table's commands by trying every number up to a bound, so the result is in order of
// type and not in the order of the rows.
std::vector<CMSFamilyRequests::Served> CMSFamilyRequests::ServedTypes() {
  std::vector<Served> served;
  // The bound is a command of the table. A row whose type is numbered above it would still be
  // served by Handle but would be absent from this list, so a new, higher type needs the bound
  // raised.
  for (int32_t type = 0; type <= VPSDK_CMD_GET_PEOPLE_COUNT; ++type) {
    // The last field is true for any row with a read step, including the ReadElsewhere rows, whose
    // replies OnReply does not claim. It is false for the play and teardown rows.
    if (const Row* row = RowOf(type)) served.push_back({row->type, row->operation, row->read != nullptr});
  }
  return served;
}

// Runs only the read step of a type, without an object and without answering the waiting message.
// It does not compare the reply's operation as OnReply does, so the caller must pair type and
// reply correctly. A row with no read step gives 0, the same answer OnReply would send.
int32_t CMSFamilyRequests::ReadReplyOf(int32_t type, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body) {
  const Row* row = RowOf(type);
  if (row == nullptr || reply == nullptr || waiting == nullptr) return -2;
  // Another part of the module reads these replies, so there is no step here to run; the result is
  // the same -2 as for an unknown type or a null argument.
  if (row->read == &F::ReadElsewhere) return -2;
  return row->read ? row->read(nullptr, reply, waiting, body) : 0;
}

// The return value says whether the command belongs to this table, and rc says how it went. When
// false is returned rc has not been written, so the caller must not read it.
bool CMSFamilyRequests::Handle(VPSDKMessage* msg, int32_t* rc) {
  const Row* row = RowOf(msg->GetInnerMsg()->m_cmd);
  if (row == nullptr) return false;
  // Only the play and teardown rows have no fill step. This test has to come before the call
  // through row->fill below.
  if (row->fill == nullptr) {
    *rc = AnswerShare(msg);
    return true;
  }
  // A fill step leaves one of three shapes here: a request alone; a request with a body already
  // built, as FillSaveScheme does; or a raw operation name with its body and no request, as
  // FillLotPoints does.
  CMSOutgoing out;
  // Any result other than 0 goes straight back to the caller and nothing is sent, so a fill step
  // may refuse at any point, even with a request half filled.
  const int32_t refused = (this->*row->fill)(msg, out);
  *rc = refused != 0 ? refused : SendOutgoing(m_context, msg, out, row->withAddress);
  return true;
}

// Claims a reply for a waiting message of this table. False means that the reply was not handled
// here and the waiting message is untouched; true means that it was consumed, even when the read
// step found it unusable.
bool CMSFamilyRequests::OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body) {
  const Row* row = RowOf(waiting->GetInnerMsg()->m_cmd);
  if (row == nullptr || row->fill == nullptr || row->read == &F::ReadElsewhere) return false;
  // A customer query may go out as either of its two operations.
  const char* name = cfl::operationName(reply->operation);
  const bool customer = row->type == VPSDK_CMD_CUSTOMER_INFO_EX && std::strcmp(name, "CU_QueryContact") == 0;
  // A reply of another operation is left alone even though the waiting message's type is in the
  // table; without this check its body would be given to a read step written for a different
  // document.
  if (std::strcmp(name, row->operation) != 0 && !customer) return false;
  // A row without a read step answers 0 and leaves the body as it is.
  const int32_t answer = row->read ? row->read(this, reply, waiting, body) : 0;
  // A negative result means that no answer is given from here. ReadAlarmTypes uses this: the
  // option reply handler has answered by then, and a second Reply on the same message must not
  // follow.
  if (answer >= 0) waiting->Reply(answer);
  return true;
}

// ---- Request steps ----------------------------------------------------------------------------

// The picture record's channel is looked up in the tree: its device, unit and
// channel numbers and names; the operator is the logged-in user.
int32_t CMSFamilyRequests::FillUploadPicture(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SaveUploadPictureInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  DGP::EncChannelInfo channel;
  // The first text of the body is the channel id. An unknown camera is refused before a request
  // exists, and success also shows that the entity used for the tree below is there.
  if (!LookUpChannel(m_context, body->m_text1, &channel)) return kCameraUnknown;
  auto request = dsl::MakeRef<cfl::CFLUploadPictureRequest>();
  BoundedCopy(request->deviceId, channel.deviceId.c_str());
  DGP::DeviceInfo device;
  // The device name is optional: when the device has no record in the tree, the request goes out
  // without it, whereas an unknown channel is refused above.
  if (DGP::DGroupParser* tree = ParserOf(m_context.entity->GetMainTree());
      tree && tree->GetDeviceInfo(channel.deviceId.c_str(), &device) == 0) {
    BoundedCopy(request->deviceName, device.name.c_str());
  }
  request->unit_seq = channel.unitIndex;
  request->chn_seq = channel.channelIndex;
  BoundedCopy(request->chnName, channel.name.c_str());
  request->operateTime = body->m_value;
  // The operator is written as text, so user 42 is sent as the characters 42. It comes from the
  // session, and nothing in the body can name another operator.
  BoundedCopy(request->opratorId, std::to_string(m_context.session.m_userId).c_str());
  BoundedCopy(request->operateReason, body->m_text2);
  BoundedCopy(request->alarmCode, body->m_text3);
  BoundedCopy(request->remark, body->m_text4);
  BoundedCopy(request->picUrl, body->m_text5);
  out.request = std::move(request);
  return 0;
}

// The user's own password: the old and the new one, never logged; the
// request's copies are wiped with it.
int32_t CMSFamilyRequests::FillUserPwdUpdate(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<UserClientChangePswMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUUserPwdUpdateRequest>();
  // The account is the session's own user, so the caller supplies only the two passwords and
  // cannot choose whose password is changed.
  request->userId = static_cast<uint32_t>(m_context.session.m_userId);
  BoundedCopy(request->oldPwd, body->m_first);
  BoundedCopy(request->newPwd, body->m_second);
  out.request = std::move(request);
  return 0;
}

// Asks for the timed points of one camera. The caller's channel id is resolved through the tree,
// because the request needs the device id and the channel's index separately as well as joined.
int32_t CMSFamilyRequests::FillTimePoints(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<TimePtzPointQueryMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  DGP::EncChannelInfo channel;
  if (!LookUpChannel(m_context, body->m_channelId, &channel)) return kCameraUnknown;
  auto request = dsl::MakeRef<cfl::CFLCUQueryPointTimeRequest>();
  request->clientid = static_cast<uint32_t>(m_context.session.m_userId);
  request->channelno = static_cast<uint32_t>(channel.channelIndex);
  BoundedCopy(request->devid, channel.deviceId.c_str());
  // The camera id is the device id, a dollar sign and the channel's index: device 1000005 with
  // index 3 gives 1000005$3.
  const std::string camera = std::string(channel.deviceId.c_str()) + "$" + std::to_string(channel.channelIndex);
  BoundedCopy(request->cameraid, camera.c_str());
  out.request = std::move(request);
  return 0;
}

// The query text travels as the body, as the caller wrote it.
int32_t CMSFamilyRequests::FillLotPoints(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<LotPointsQueryMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const char* text = body->m_queryText.c_str();
  // There is no request object for this query; the operation is named directly and the body below
  // is the whole content.
  out.raw = kLotPointsOperation;
  // The length is a limit and not a promise: copying stops at the first zero byte or at the limit,
  // whichever comes first. For the text abc, a length of 10 sends abc, a length of 2 sends ab, and
  // a negative length counts as 0 and sends an empty body.
  out.body.assign(text, strnlen(text, static_cast<size_t>(std::max(body->m_queryTextLength, 0))));
  return 0;
}

int32_t CMSFamilyRequests::FillSchemeList(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<GetSchemeListMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCuGetSchemeListRequest>();
  // A parameter that the request's field cannot hold is refused here, so it is never sent as a
  // different number.
  if (!FieldFit()(request->Param, body->m_param)) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// Fetches one scheme by the id that ReadSchemeList put into the caller's list.
int32_t CMSFamilyRequests::FillSchemeInfo(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<GetSchemeFileMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetSchemeInfoRequest>();
  // Bits carries the pattern and not the value. If the server numbers a scheme 3000000000, the
  // caller's signed 32-bit field shows -1294967296, and the same bits go back as 3000000000; a
  // check by value would refuse that negative number.
  if (!FieldFit().Bits(request->id, body->m_schemeId)) return kValueDoesNotFit;  // the server's id
  out.request = std::move(request);
  return 0;
}

// Saves a scheme with its data. The fields are set first, then the body is built from them, and
// last the finished body is copied out, so a field set after buildBody would not be in what is
// sent.
int32_t CMSFamilyRequests::FillSaveScheme(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SaveSchemeFileMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUSaveSchemeFileRequest>();
  // The scheme's and template's ids are the server's: back as they came.
  FieldFit fit;
  fit.Bits(request->id, body->m_schemeId).Bits(request->templateid, body->m_templateId);
  // The fit object remembers an earlier failure, so this one test covers the two ids above as well
  // as the status and the parameter.
  if (!fit(request->status, body->m_status)(request->Param, body->m_param)) return kValueDoesNotFit;
  BoundedCopy(request->schemename, body->m_schemeName);
  BoundedCopy(request->desc, body->m_desc);
  const OwnedBuffer& data = body->m_schemeData;
  // With no data the length is forced to 0, whatever the buffer's own length says, so a null
  // pointer is never paired with a positive length.
  request->setData(data.data.get(), data.data ? data.length : 0);
  // A name or description that would start a new pair is refused, not sent
  // as another scheme.
  if (request->buildBody() != 0) return VPSDK_RET_ENCODE_FAILED;
  // Copied with an explicit length, so that zero bytes inside the scheme's data do not cut the
  // body short.
  out.body.assign(request->getBody(), static_cast<size_t>(request->getBodyLength()));
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillDeleteScheme(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<DelSchemeFileMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUDeleteSchemeInfoRequest>();
  // The id goes back bit for bit, as in FillSchemeInfo, while the parameter must fit by value; one
  // failure refuses the whole delete.
  if (!FieldFit().Bits(request->id, body->m_schemeId)(request->Param, body->m_param)) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillTimeTemplate(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<TimeTemplateMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUDatetimeTemplateQueryRequest>();
  if (!FieldFit().Bits(request->id, body->m_templateId)) return kValueDoesNotFit;  // the server's id
  out.request = std::move(request);
  return 0;
}

// Three commands share this step, the body type and the cuOption operation. Only the command text
// inside the option document tells the platform which list is wanted, so it is taken from the
// message's own command.
int32_t CMSFamilyRequests::FillAlarmTypes(VPSDKMessage* msg, CMSOutgoing& out) {
  if (msg->Body<AlarmTypeTextMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand(AlarmTypeCommand(msg->GetInnerMsg()->m_cmd));
  out.request = std::move(request);
  return 0;
}

// A contact query when the request asks for one, else the customer's own
// record; either names the record (-1: every record) and the user.
int32_t CMSFamilyRequests::FillCustomer(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<CustomerInfoMsgEx>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const auto user = static_cast<uint32_t>(m_context.session.m_userId);
  // The two queries use the body's customer id differently: the contact query sends it as
  // customerId, the other as customerCode. Taking this branch changes the operation on the wire,
  // which is why OnReply accepts a second name for this row.
  if (body->m_contact != 0) {
    auto request = dsl::MakeRef<cfl::CFLCUQueryContactRequest>();
    BoundedCopy(request->id, body->m_recordId);
    BoundedCopy(request->customerId, body->m_customerId);
    request->userId = user;
    out.request = std::move(request);
    return 0;
  }
  auto request = dsl::MakeRef<cfl::CFLCUQueryCustomerRequest>();
  BoundedCopy(request->id, body->m_recordId);
  BoundedCopy(request->customerCode, body->m_customerId);
  request->userId = user;
  out.request = std::move(request);
  return 0;
}

// ---- Reply steps ------------------------------------------------------------------------------

// The reply's pairs name the record's database id.
int32_t CMSFamilyRequests::ReadUploadPicture(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                             const char* text) {
  auto* body = waiting->Body<SaveUploadPictureInfoMsg>();
  const std::string id = FormField(BodyText(reply, text), "dbId");
  // A missing dbId and an empty one are treated alike: without an id the caller could not refer to
  // the saved record. A pair such as dbId=57 leaves the text 57 in the body.
  if (body == nullptr || id.empty()) return VPSDK_RET_BAD_REPLY;
  BoundedCopy(body->m_dbId, id.c_str());
  return 0;
}

// Copies the platform's fixed-size point records into the body's array, making every text end in a
// zero on the way.
int32_t CMSFamilyRequests::ReadTimePoints(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                          const char* text) {
  auto* body = waiting->Body<TimePtzPointQueryMsg>();
  if (body == nullptr) return VPSDK_RET_BAD_REPLY;
  // The records are read from the body whatever class the registry made.
  const BodyView view = BodyOf(reply, text);
  cfl::CFLCUQueryPointTimeResponse points;
  if (points.parseBody(view.data ? view.data : "", static_cast<int32_t>(view.length)) != 0) return VPSDK_RET_BAD_REPLY;
  // The count comes from the reply while m_points has a fixed size, so the smaller number limits
  // the loop; records beyond kMaxPoints are dropped without an error.
  const size_t count = std::min<size_t>(points.pointCount, PtzPointQueryHead::kMaxPoints);
  static_assert(sizeof(TimePtzPointEntry) == cfl::PointTimeRecord::kSize, "the entries are the records");
  for (size_t i = 0; i < count; ++i) {
    const cfl::PointTimeRecord r = points.record(i);
    TimePtzPointEntry& to = body->m_points[i];
    to.point = r.code;
    // The attribute is copied as a block, whatever bytes it holds, and its last byte is then
    // overwritten with a zero. A record that uses the full width therefore loses its final byte
    // but can still be read as text.
    std::memcpy(to.attribute, r.text, sizeof to.attribute);
    to.attribute[sizeof to.attribute - 1] = 0;
    // A text in the record may fill its field with no ending zero, so strnlen bounds it by the
    // field's size before it becomes a string.
    BoundedCopy(to.name, std::string(r.first, strnlen(r.first, sizeof r.first)).c_str());
    BoundedCopy(to.beginTime, std::string(r.second, strnlen(r.second, sizeof r.second)).c_str());
    BoundedCopy(to.endTime, std::string(r.third, strnlen(r.third, sizeof r.third)).c_str());
  }
  // The cast relies on kMaxPoints being at most 255; a count of 256 would be stored as 0.
  body->m_pointCount = static_cast<uint8_t>(count);
  return 0;
}

int32_t CMSFamilyRequests::ReadLotPoints(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                         const char* text) {
  auto* body = waiting->Body<LotPointsQueryMsg>();
  const std::string result = BodyText(reply, text);
  // The lot's document, whatever it holds; a reply without one is no answer.
  if (body == nullptr || result.empty()) return VPSDK_RET_BAD_REPLY;
  // The document is kept unparsed. Its length in bytes, without an ending zero, is stored with it,
  // so a document of 5 bytes gives 5.
  body->m_resultText.Assign(result.data(), static_cast<int32_t>(result.size()));
  body->m_resultTextLength = static_cast<int32_t>(result.size());
  return 0;
}

int32_t CMSFamilyRequests::ReadSchemeList(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                          const char* text) {
  auto* body = waiting->Body<GetSchemeListMsg>();
  const BodyView view = BodyOf(reply, text);
  cfl::CFLCuGetSchemeListResponse list;
  if (body == nullptr || list.parseBody(view.data, static_cast<int32_t>(view.length)) != 0) return VPSDK_RET_BAD_REPLY;
  // The old entries are cleared only after the reply was parsed, so a bad reply leaves the body's
  // list as it was. The count below is taken from the filled list, which keeps the two in step.
  body->m_schemes.clear();
  for (const cfl::SchemeListItem& item : list.schemes) {
    AlarmSchemeEntry entry;
    entry.status = item.status;
    // The scheme's and its template's ids go back as they came (a scheme is
    // fetched, saved and deleted by them): the caller keeps their bits.
    entry.dbid = static_cast<int32_t>(item.dbid);
    BoundedCopy(entry.schemename, item.schemename);
    entry.templateid = static_cast<int32_t>(item.templateid);
    BoundedCopy(entry.desc, item.desc);
    body->m_schemes.push_back(entry);
  }
  body->m_schemeCount = static_cast<int32_t>(body->m_schemes.size());
  return 0;
}

int32_t CMSFamilyRequests::ReadSchemeInfo(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                          const char* text) {
  auto* body = waiting->Body<GetSchemeFileMsg>();
  const BodyView view = BodyOf(reply, text);
  cfl::CFLCUGetSchemeInfoResponse info;
  // A reply without the file's pair is no scheme, not an empty one (the
  // reply's reader refuses it).
  if (body == nullptr || view.data == nullptr || info.parseBody(view.data, static_cast<int32_t>(view.length)) != 0) {
    return VPSDK_RET_BAD_REPLY;
  }
  // The state is a value the caller keeps signed: one it cannot hold makes
  // the scheme unreadable, never a negative state that a save then refuses.
  int32_t status = 0;
  if (!FieldFit()(status, info.status)) return VPSDK_RET_BAD_REPLY;
  // The body is first written here, after every check has passed, so a refused reply changes
  // nothing in it.
  body->m_status = status;
  BoundedCopy(body->m_schemeName, info.schemename);
  // The template's id goes back as it came: its bits kept.
  body->m_templateId = static_cast<int32_t>(info.templateid);
  BoundedCopy(body->m_desc, info.desc);
  // The reader is a local object that ends with this function, so the body needs its own copy of
  // the data; the length goes along because the data need not be text.
  body->m_schemeData.Assign(info.getData(), static_cast<int32_t>(info.getDataLength()));
  return 0;
}

// Takes the id from the root element of the reply and stores it as the scheme's id, so the caller
// can fetch, save again or delete the scheme through the same body value.
int32_t CMSFamilyRequests::ReadSavedScheme(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                           const char* text) {
  auto* body = waiting->Body<SaveSchemeFileMsg>();
  pugi::xml_document doc;
  int32_t id = 0;
  // The scheme's id goes back as the platform numbered it: its bits kept.
  if (body == nullptr || !LoadBodyXml(doc, reply, text) ||
      !ReplyRead().NeededBits(doc.document_element(), "id", &id).ok()) {
    return VPSDK_RET_BAD_REPLY;
  }
  // Stored only after the read succeeded; on a bad reply the body keeps the id the caller sent.
  body->m_schemeId = id;
  return 0;
}

int32_t CMSFamilyRequests::ReadTimeTemplates(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                             const char* text) {
  auto* body = waiting->Body<TimeTemplateMsg>();
  const BodyView view = BodyOf(reply, text);
  cfl::CFLCUDatetimeTemplateQueryResponse templates;
  if (body == nullptr || view.data == nullptr ||
      templates.parseLargeBody(view.data, static_cast<int32_t>(view.length)) != 0) {
    return VPSDK_RET_BAD_REPLY;
  }
  // As with the scheme list, the previous templates go only once the new ones have been parsed.
  body->m_templates.clear();
  for (const cfl::DateTimeTemplateInfo& t : templates.DTTList) {
    TimeTemplateEntry entry;
    entry.DTIId = t.DTIId;
    BoundedCopy(entry.DTIName, t.DTIName);
    BoundedCopy(entry.DTIRemark, t.DTIRemark);
    BoundedCopy(entry.DTIFlag, t.DTIFlag);
    body->m_templates.push_back(entry);
  }
  body->m_templateCount = static_cast<int32_t>(body->m_templates.size());
  return 0;
}

// The list is the reply's parameter of the command asked (needed: an empty
// one lists no types, an absent one is no list); the option reply of the
// data part then does what every such reply does (the custom and system
// lists are also posted as notices) and answers.
int32_t CMSFamilyRequests::ReadAlarmTypes(CMSFamilyRequests* self, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                          const char* text) {
  auto* body = waiting->Body<AlarmTypeTextMsg>();
  cfl::OptionCommand command;
  const int32_t type = waiting->GetInnerMsg()->m_cmd;
  command.fromXml(BodyText(reply, text).c_str());
  // All cuOption replies carry the same operation name, so OnReply cannot tell them apart.
  // Comparing the command inside the document keeps, for example, a CustomAlarmType list out of a
  // request waiting for ShowLevelAlarmType.
  if (body == nullptr || command.command != AlarmTypeCommand(type) || !command.has(AlarmTypeParam(type))) {
    return VPSDK_RET_BAD_REPLY;
  }
  // The text must be in the body before OnOptionResponse runs, because that call answers the
  // waiting message and the application may then read the list.
  body->SetText(command.getParam(AlarmTypeParam(type)));
  // Without an object, as when ReadReplyOf calls, there is no data part to pass the reply to: the
  // list is filled in and the step ends with 0.
  if (self == nullptr) return 0;
  self->m_data.OnOptionResponse(reply, waiting, text);
  // Keeps OnReply from answering a second time, while it still reports the reply as handled.
  return -1;
}

int32_t CMSFamilyRequests::ReadCustomer(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                        const char* text) {
  // Serves both the customer query and the contact query, since either answer is kept as unparsed
  // text in the same field.
  auto* body = waiting->Body<CustomerInfoMsgEx>();
  std::string record = BodyText(reply, text);
  // The record's document (an empty list when none); a reply without one is no answer.
  if (body == nullptr || record.empty()) return VPSDK_RET_BAD_REPLY;
  body->m_reply1 = std::move(record);
  return 0;
}

// ---- Shared addresses ---------------------------------------------------------------------------

// A share of one of this client's open live streams with another client:
// the operation, the stream's platform session and the grade, the three
// cameras, and the stream's address and token as the platform handed them
// out. A session with no open stream is refused here.
int32_t CMSFamilyRequests::FillShareRtspUrl(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<ShareRtspUrlMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const int32_t session = body->m_ids[kShareSessionWord];
  std::string url;
  uint32_t token = 0;
  // The address and token come from the client's own record of the open stream and not from the
  // body, so only a stream that this client has open can be shared.
  if (!m_media.OpenedStream(session, &url, &token)) return kUnknownShare;
  auto request = dsl::MakeRef<cfl::CFLShareRtspUrlRequest>();
  request->_operateCode = body->m_operation;
  request->_sessionId = static_cast<uint32_t>(session);
  request->_grade = body->m_ids[kShareGradeWord];
  // The order of the body's three cameras is fixed: the one sharing from, the one shared to, then
  // the camera being shared. Swapping two of them would still be sent without an error.
  BoundedCopy(request->_fromCameraID, body->m_cameraIds[0]);
  BoundedCopy(request->_toCameraID, body->m_cameraIds[1]);
  BoundedCopy(request->_shareCameraID, body->m_cameraIds[2]);
  BoundedCopy(request->_rtspUrl, url.c_str());
  request->_token = token;
  out.request = std::move(request);
  return 0;
}

// The platform's answer names the share's state: playing (1) or ended (2).
int32_t CMSFamilyRequests::ReadShareAnswer(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                           const char* text) {
  auto* body = waiting->Body<ShareRtspUrlMsg>();
  cfl::UrlHelper form;
  form.parse(BodyText(reply, text).c_str());
  int32_t code = 0;
  // A reply without the code and one with any code other than 1 or 2 are both bad replies, and the
  // body keeps the operation that was asked for.
  if (body == nullptr || !ReplyRead().Needed(form, "_operateCode", &code).ok() ||
      (code != kSharePlaying && code != kShareEnded)) {
    return VPSDK_RET_BAD_REPLY;
  }
  // Overwrites the operation the caller sent, so after the answer this field holds the share's
  // state.
  body->m_operation = code;
  return 0;
}

// Receives an address another client shares, keeps what a later answer needs and tells the
// application. No response is sent here: that waits until the application plays the address or
// tears it down.
void CMSFamilyRequests::OnShareRtspUrl(cfl::CFLMessage* request, const char* body) {
  auto* share = dynamic_cast<cfl::CFLShareRtspUrlRequest*>(request);
  if (share == nullptr) return;
  // The push's sequence number serves as the play id, the one value the application has to hand
  // back.
  const auto playId = static_cast<int32_t>(request->sequence);
  // A push with a sequence number that is already in the map takes over that entry, and the
  // earlier push can no longer be answered. The entry is complete before the notice is posted, so
  // a play that follows at once finds it.
  Share& kept = m_shares[playId];
  // The push itself is kept because AnswerShare creates the response from it, possibly long after
  // this call has returned.
  kept.request = dsl::DRef<cfl::CFLMessage>(request);
  kept.session = static_cast<int32_t>(share->_sessionId);
  kept.from = share->_fromCameraID;
  kept.to = share->_toCameraID;
  m_context.PostNoticeOf<NotifyRtspUrlMsg>(VPSDK_CMD_NOTIFY_RTSP_URL, false, [&](NotifyRtspUrlMsg& n) {
    n.m_operation = share->_operateCode;
    n.m_ids[0] = static_cast<int32_t>(share->_sessionId);
    n.m_ids[kPlayIdWord] = playId;
    BoundedCopy(n.m_url, share->_rtspUrl);
    n.m_value = static_cast<int32_t>(share->_token);
  });
  (void)body;
}

// The push a play or teardown names is answered on the wire now; the caller
// hears whether the answer went out.
int32_t CMSFamilyRequests::AnswerShare(VPSDKMessage* msg) {
  const int32_t type = msg->GetInnerMsg()->m_cmd;
  int32_t playId = 0;
  int32_t session = 0;
  if (auto* play = msg->Body<PlayRtspUrlMsg>()) {
    playId = play->m_ids[kPlayIdWord];
    // Only a play brings a session of its own. For a teardown the local value stays 0 and is not
    // used; the session of the push is sent instead.
    session = play->m_sessionId;
  } else if (auto* teardown = msg->Body<TeardownRtspUrlMsg>()) {
    playId = teardown->m_ids[kPlayIdWord];
  } else {
    return VPSDK_RET_NULL_MESSAGE;
  }
  auto it = m_shares.find(playId);
  // Reached by a play id that was never pushed, and by one whose teardown has already been
  // answered, since that removes the entry.
  if (it == m_shares.end()) {
    DSL_LOG_INFO("[PSDK] CMSClientMdl: no shared address under play id %d", playId);
    return kUnknownShare;
  }
  const Share& kept = it->second;
  dsl::DRef<cfl::CFLMessageResponse> response = cfl::createResponseFor(kept.request.get(), 200, "OK");
  auto* answer = dynamic_cast<cfl::CFLShareRtspUrlResponse*>(response.get());
  if (answer == nullptr) return VPSDK_RET_ENCODE_FAILED;
  BoundedCopy(answer->_fromCameraID, kept.from.c_str());
  BoundedCopy(answer->_toCameraID, kept.to.c_str());
  const bool playing = type == VPSDK_CMD_PLAY_RTSP_URL;
  // If the push carried session 12 and the play reports session 40, the play is answered with 40
  // and a later teardown with 12; the play's session is not stored in the entry.
  answer->_sessionId = static_cast<uint32_t>(playing ? session : kept.session);
  answer->_operateCode = playing ? kSharePlaying : kShareEnded;
  const int32_t sent = m_context.session.Send(dsl::DRef<cfl::CFLMessage>(response));
  // A failed send leaves the entry in place, so the application can try the same play or teardown
  // again.
  if (sent != 0) return sent;
  // A play keeps the entry because its teardown still needs it. The erase comes after the last use
  // of kept, which is a reference into that entry and would otherwise dangle.
  if (!playing) m_shares.erase(it);
  // Nothing further comes back from the platform for these commands and OnReply turns their rows
  // away, so the waiting message is completed here, once the response has gone out.
  msg->Reply(0);
  return 0;
}

}  // namespace VPSdk
