// The bodies written out field by field start with their documented values:
// one row per type, built through the factory as the modules build them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/core/VPSDKCmd.h"

using namespace VPSdk;

namespace {

// Prints a number in its shortest form so that integers and floats can share one expected text.
// std::to_string gives six decimals, so 2048 starts as "2048.000000", loses its trailing zeros to
// become "2048.", and then loses the point. Zeros before the point are kept because the search
// stops at the point. A fraction below half a millionth prints as 0.
std::string N(double v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The body of a new message of the type as T, or null.
template <typename T>
T* New(uint32_t type, VPSDKMessagePtr* keep) {
  *keep = NewMessage(type);
  // The pointer is borrowed from the message, not owned. The message is therefore stored in *keep
  // first, and the caller must hold on to it for as long as it uses the body.
  return (*keep)->Body<T>();
}

// One row of the defaults table. The body classes differ from row to row, so each row hides its
// class behind a function that returns text, and one loop can then check them all by comparing
// strings.
struct Case {
  // Handed to describe, which builds the message from it, and printed as a number when the row
  // fails.
  uint32_t type;
  std::function<std::string(uint32_t)> describe;  // "" when the body is not of the class
  // The described fields joined in the order the row lists them, with no separator unless the row
  // adds a "|". Read it beside the row's expression: "-17168" is a cruise id of -1 followed by a
  // size of 7168, and "101024" is source 1, tag id 0 and a size of 1024.
  std::string expected;
};

// Makes the describe function of a row; the expression after the class name reads the new body
// through b. It is variadic so that commas in the expression do not split it into further
// arguments. The message lives in the local keep until the text has been built. A body of another
// class gives an empty text, which no row expects, so a wrong class shows up as a failed
// comparison and not as a null dereference.
#define DESCRIBE(Class, ...)                            \
  [](uint32_t type) -> std::string {                    \
    VPSDKMessagePtr keep;                               \
    const Class* b = New<Class>(type, &keep);           \
    if (b == nullptr) return std::string();             \
    return __VA_ARGS__;                                 \
  }

// Pins the starting values of the bodies, and in many rows the width of a fixed array through
// sizeof, so resizing such a member fails here too. Text members are simply appended: an empty one
// adds nothing, while leftover characters would break the match. Where sizes are added together, a
// 0 means that every container in the sum is empty.
TEST(BodyDefaults, NewBodiesCarryTheirDocumentedValues) {
  // The factory picks the class from the command type, so a class that serves several commands has
  // a row for each one listed here. AlarmInReportMsg, for example, is checked for both the
  // alarm-in and the alarm-out report. To add a row, give the type, the fields to print and the
  // text they make; put a "|" between numbers that would otherwise be hard to tell apart.
  const Case cases[] = {
      {VPSDK_CMD_CMS_ALARM_NOTIFY,
       DESCRIBE(CMSAlarmNotifyMsg, N(b->m_notifyKind) + N(b->m_param1) + N(b->m_param2) + N(b->m_number) + "|" +
                                       b->m_notifyText + "|" + N(sizeof b->m_notifyText)),
       "0000||2048"},
      {VPSDK_CMD_LINK_RES_NOTIFY, DESCRIBE(LinkResNotifyMsg, N(b->m_kind) + "|" + b->m_text), "1|"},
      {VPSDK_CMD_SS_EXPECTION, DESCRIBE(SSExpctionMsg, N(sizeof b->m_urlList) + "|" + N(b->m_sessionId)), "1024|0"},
      {VPSDK_CMD_TALK_EXPECTION,
       DESCRIBE(TalkExpctionMsg, N(b->m_noticeKind) + "|" + N(b->m_sessionId) + N(b->m_talkType) + b->m_urlList),
       "-1|00"},
      {VPSDK_CMD_VIDEO_EXPECTION,
       DESCRIBE(VideoExpctionMsg, N(b->m_noticeKind) + "|" + N(b->m_sessionId) + b->m_cameraId + b->m_urlList),
       "-1|0"},
      {VPSDK_CMD_TV_WALL_PROJ_RUN_INFO,
       DESCRIBE(TvWallProjRunInfoMsg, N(b->m_count) + "|" + N(b->m_records.size())), "0|0"},
      {VPSDK_CMD_NOTIFY_LOCK_TVWALL,
       DESCRIBE(NotifyLockTvwallMsg, N(b->m_tvWallId) + N(b->m_lockStatus) + N(b->m_clientId) + b->m_clientName),
       "-1-1-1"},
      {VPSDK_CMD_NOTIFY_ORG_TREE,
       DESCRIBE(NotifyOrgTreeMsg, N(b->m_changeType) + "|" + N(b->m_length) + "|" + b->EntryAt(0)), "0|0|"},
      {VPSDK_CMD_MANAGE_BROADCAST_NOTIFY,
       DESCRIBE(ManageBroadcastNotifyMsg, N(b->m_mdlType) + "|" + N(b->m_transferType) + "|" + N(b->m_caseNum) +
                                              N(b->m_status) + b->m_caseCode + b->m_judge),
       "-1|-1|00"},
      {VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE,
       DESCRIBE(AlarmTypeTextMsg, N(b->m_typeTextLength) + "|" + b->m_typeText.c_str()), "0|"},
      {VPSDK_CMD_SYSTEM_ALARM_TYPE, DESCRIBE(AlarmTypeTextMsg, N(b->m_typeTextLength)), "0"},
      {VPSDK_CMD_SOCIAL_ALARM,
       DESCRIBE(SocialAlarmMsg, N(b->m_alarmStatus) + (b->m_hasPicture || b->m_hasVideo || b->m_hasCamera ? "f" : "") +
                                    N(b->m_pictures.size() + b->m_videos.size() + b->m_videoDevices.size())),
       "00"},
      {VPSDK_CMD_ALARM_IN_REPORT, DESCRIBE(AlarmInReportMsg, std::string(b->m_channelId) + N(b->m_enabled)), "0"},
      {VPSDK_CMD_ALARM_OUT_REPORT, DESCRIBE(AlarmInReportMsg, std::string(b->m_channelId) + N(b->m_enabled)), "0"},
      {VPSDK_CMD_QUERY_FOCUS_CONTROL_STATUE,
       DESCRIBE(QueryFocusControlStatue, N(b->m_zoom) + N(b->m_focus) + N(b->m_focusState) + "|" + N(b->m_mdlType)),
       "000|-1"},
      {VPSDK_CMD_PTZ_SIT_ALARM_INFO,
       DESCRIBE(PtzSitAlarmInfoMsg, N(b->m_channelNo) + N(b->m_fFocusPosition) + N(b->m_bZoomState)), "000"},
      {VPSDK_CMD_QUERY_CHANNEL_VIEW_INFO,
       DESCRIBE(QueryChannelViewInfoMsg, N(b->m_distance) + N(b->m_viewAngle) + N(b->m_viewAzimuth)), "000"},
      {VPSDK_CMD_OPERATOR_TAG_INFO,
       DESCRIBE(OperatorTagInfoMsg, N(b->m_operationType) + "|" + N(b->m_tag.source) + N(b->m_tag.tagId) +
                                        N(sizeof b->m_tag.picUrl)),
       "0|101024"},
      {VPSDK_CMD_QUERY_TAG_INFO, DESCRIBE(QueryTagInfoMsg, N(b->m_tagCount) + N(b->m_tags.size())), "00"},
      {VPSDK_CMD_QUERY_TALK_FILE_INFO,
       DESCRIBE(QueryTalkFileInfoMsg, N(b->m_recordCount) + N(b->m_records.size()) + b->m_channelId), "00"},
      {VPSDK_CMD_SAVE_TALK_FILE_INFO,
       DESCRIBE(SaveTalkFileInfoMsg, N(b->m_record.provider) + N(b->m_record.uploadTime) + b->m_record.deviceName),
       "00"},
      {VPSDK_CMD_GET_SCHEME_LIST, DESCRIBE(GetSchemeListMsg, N(b->m_schemeCount) + "|" + N(b->m_param)), "0|0"},
      {VPSDK_CMD_GET_SCHEME_FILE,
       DESCRIBE(GetSchemeFileMsg, N(b->m_schemeId) + N(b->m_schemeData.length) + b->m_schemeData.c_str()), "00"},
      {VPSDK_CMD_CLIENT_ALARM_TO_SERVER,
       DESCRIBE(ClientAlarmToServerMsg, N(b->m_alarmType) + N(b->m_alarmStatus) + N(b->m_alarmTime) + b->m_message),
       "010"},
      {VPSDK_CMD_CONFIRM_ALARM,
       DESCRIBE(ConfirmAlarmMsg, std::string(b->m_confirmData ? "record" : "none") + N(b->m_confirmData->confirmFlag) +
                                     N(b->m_confirmData->alarmNewLevel)),
       "record00"},
      {VPSDK_CMD_QUERY_ALARM,
       DESCRIBE(QueryAlarmMsg, N(sizeof b->m_condition) + "|" + N(b->m_recordCount) + N(b->m_records.size())),
       "112|00"},
      {VPSDK_CMD_QUERY_ALARM_COUNT,
       DESCRIBE(QueryAlarmCountMsg, N(b->m_totalCount) + N(b->m_levelCounts[QueryAlarmCountMsg::kLevelCount - 1])),
       "00"},
      {VPSDK_CMD_PTZ_SAVE_CRUISE_EX,
       DESCRIBE(PtzSaveCruiseMsg, N(b->m_cmd) + "|" + N(b->m_cruiseId) + "|" + b->m_cruiseText.c_str()), "209|-1|"},
      {VPSDK_CMD_PTZ_CRUISE_QUERY, DESCRIBE(PtzCruiseQueryMsg, N(b->m_cruiseId) + N(sizeof b->m_cruiseText)),
       "-17168"},
      {VPSDK_CMD_PTZ_LOCK_CAMERA, DESCRIBE(PtzLockCameraMsg, N(b->m_command) + N(b->m_lockMode)), "10"},
      {VPSDK_CMD_PTZ_PRE_POINT_OPER, DESCRIBE(PtzPrePointOperMsg, N(b->m_pointType) + N(b->m_point)), "10"},
      {VPSDK_CMD_PTZ_TIME_PRE_POINT_OPER, DESCRIBE(PtzTimePrePointOperMsg, N(b->m_pointType)), "1"},
      {VPSDK_CMD_FISH_EYE_SET_INFO,
       DESCRIBE(FishEyeSetInfoMsg, N(b->m_fishEyeChannel) + N(b->m_mountMode) + N(b->m_calibrateMode)), "-1-1-1"},
      {VPSDK_CMD_PTZ_NOTIFY, DESCRIBE(PtzNotifyMsg, N(b->m_level) + "|" + N(b->m_msgType)), "-1|0"},
      {VPSDK_CMD_PTZ_POINT_QUERY_EX,
       DESCRIBE(PtzPointQueryEXMsg, N(b->m_pointCount) + "|" + N(sizeof b->m_points)), "0|6144"},
      {VPSDK_CMD_TIME_PTZ_POINT_QUERY, DESCRIBE(TimePtzPointQueryMsg, N(sizeof b->m_points)), "12800"},
      {VPSDK_CMD_REQUEST_ALARM, DESCRIBE(RequestAlarmMsg, N(b->m_channelNo) + N(b->m_alarmType)), "-1-1"},
      {VPSDK_CMD_QUERY_IVSF_ALARM_COUNT, DESCRIBE(QueryIvsfAlarmCountMsg, N(b->m_alarmType)), "-1"},
      {VPSDK_CMD_ADS_TRANSFER_ALARM,
       DESCRIBE(ADSTransferAlarmMsg, N(b->m_alarmStatus) + N(b->m_subValue1) + N(b->m_transferChannel)), "1-1-1"},
      {VPSDK_CMD_QUERY_RECORD, DESCRIBE(QueryRecordMsg, N(b->m_reserved) + N(b->m_recordSource) + N(b->m_flag)),
       "110"},
      {VPSDK_CMD_GET_PB_BY_TIME_URL, DESCRIBE(GetPbByTimeUrlMsg, N(b->m_recordSource)), "3"},
      {VPSDK_CMD_START_PB_BY_TIME_EX,
       DESCRIBE(StartPbByTimeExMsgEx, N(b->m_destKind) + N(b->m_transMode) + N(b->m_streamType)), "111"},
      {VPSDK_CMD_SET_A_HOST, DESCRIBE(SetAHostMsg, N(b->m_values[0]) + N(b->m_values[1]) + b->m_channelId), "10"},
      {VPSDK_CMD_QUERY_A_HOST_ABILITY, DESCRIBE(QueryAHostAbilityMsg, N(b->m_value) + N(b->m_flag)), "11"},
      {VPSDK_CMD_A_HOST_REPORT, DESCRIBE(AHostReportMsg, N(b->m_values[0]) + N(b->m_values[1])), "11"},
      {VPSDK_CMD_D_CTRL_REPORT, DESCRIBE(DCtrlReportMsg, N(b->m_value)), "2"},
      {VPSDK_CMD_SAVE_PIC_URL, DESCRIBE(SavePicUrlMsg, N(b->m_value) + b->m_url), "2"},
      {VPSDK_CMD_SAVE_ALARM_PIC_URL, DESCRIBE(SavePicUrlMsg, N(b->m_value) + b->m_url), "2"},
      {VPSDK_CMD_TV_WALL_SNVD_PLAY_PORT, DESCRIBE(TvWallSNVDPlayPortMsg, N(b->m_speed) + "|" + N(b->m_port)), "-1|0"},
      {VPSDK_CMD_MODIFY_SCHEME_BASE_INFO,
       DESCRIBE(ModifySchemeBaseInfoMsg, N(b->m_taskId) + N(b->m_tvwallId) + "|" + N(b->m_tasksortpri)), "00|-1"},
      {VPSDK_CMD_TV_WALL_INFO_BY_SN,
       DESCRIBE(TvWallInfoBySNMsg, N(b->m_mdlType) + "|" + N(sizeof b->m_serialNumber)), "-1|64"},
      {VPSDK_CMD_FACE_DATA_OPT,
       DESCRIBE(FaceDataOptMsg, N(b->m_value64) + N(b->m_value) + (b->m_request.isNull() ? "null" : "set")), "00null"},
      {VPSDK_CMD_VOICE_IMPEL,
       DESCRIBE(VoiceImpelMsg, N(b->m_msgKind) + "|" + N(b->m_transferType) + "|" + N(b->m_operation)), "0|-1|0"},
      {VPSDK_CMD_NOTIFY_ALL,
       DESCRIBE(NotifyAllMsg, N(sizeof b->m_room.ipAddress) + "|" + N(b->m_onlineCount) + N(b->m_online.size())),
       "46|00"},
      {VPSDK_CMD_RING_RESPONSE, DESCRIBE(RingResponseMsg, N(sizeof b->m_values / sizeof(int32_t))), "16"},
      {VPSDK_CMD_START_PIC_MONITOR,
       DESCRIBE(StartPicMonitorExMsg, N(b->m_value) + (b->m_picCallback ? "cb" : "") + b->m_text), "1"},
      {VPSDK_CMD_PIC_WANTED_ALARM,
       DESCRIBE(OwnedTextRecordMsg,
                std::string(b->m_record ? "record" : "none") + N((*b->m_record)[0]) + "|" + N(b->m_record->size())),
       "record0|12288"},
      {VPSDK_CMD_REPORT_SPAN_TEST, DESCRIBE(OwnedTextRecordMsg, N(b->m_record->size())), "12288"},
      {VPSDK_CMD_REPORT_TRAFFIC_FLOW,
       DESCRIBE(OwnedRecordMsg, std::string(b->m_record ? "record" : "none") + N(b->m_record->size())), "record1024"},
      {VPSDK_CMD_TIME_TEMPLATE, DESCRIBE(TimeTemplateMsg, N(b->m_templateCount) + N(b->m_templates.size())), "00"},
  };
  for (const Case& c : cases) {
    // Without the trace a failure would show two short strings and no hint of the row, since every
    // row is compared on the same line.
    SCOPED_TRACE(c.type);
    // A non-fatal check, so one wrong default does not hide the rows after it.
    EXPECT_EQ(c.expected, c.describe(c.type));
  }
}

// Entries are stored in one block at a fixed stride of kOrgTreeEntryLen bytes, and EntryAt finds
// them by index. The test covers a normal entry, one that is too long, an empty one, and indexes
// on both sides of the valid range.
TEST(BodyDefaults, OrganisationTreeEntriesAreCutAndTerminated) {
  VPSDKMessagePtr keep;
  NotifyOrgTreeMsg* b = New<NotifyOrgTreeMsg>(VPSDK_CMD_NOTIFY_ORG_TREE, &keep);
  // Fatal on purpose: the lines below dereference b.
  ASSERT_NE(nullptr, b);
  const std::string longEntry(400, 'x');
  b->SetEntries({"061001", longEntry, ""});
  // The two lengths use different units: m_length counts entries, while m_data.length counts the
  // bytes of the whole block, here three full strides whatever the length of the texts.
  EXPECT_EQ(3, b->m_length);
  EXPECT_EQ(3 * NotifyOrgTreeMsg::kOrgTreeEntryLen, b->m_data.length);
  EXPECT_STREQ("061001", b->EntryAt(0));
  // The 400 characters are cut to 255 plus a NUL. Without the cut, the long entry would run on
  // into the slot of entry 2.
  EXPECT_EQ(longEntry.substr(0, 255), b->EntryAt(1));
  EXPECT_STREQ("", b->EntryAt(2));
  // Valid indexes are 0 to 2. One past the end and a negative index both give an empty text, so
  // callers need no range check of their own before reading an entry.
  EXPECT_STREQ("", b->EntryAt(3));
  EXPECT_STREQ("", b->EntryAt(-1));
}

// The stored length counts the terminating NUL, except for an empty text, whose length is 0 and
// not 1. Code that uses m_typeTextLength as a character count would be one too high.
TEST(BodyDefaults, AlarmTypeTextKeepsLengthPlusOneAndNothingWhenEmpty) {
  VPSDKMessagePtr keep;
  AlarmTypeTextMsg* b = New<AlarmTypeTextMsg>(VPSDK_CMD_CUSTOM_ALARM_TYPE, &keep);
  ASSERT_NE(nullptr, b);
  // The empty text goes first and the same body is then used again, which also shows that a body
  // left without data can still take a text later.
  b->SetText("");
  EXPECT_EQ(0, b->m_typeTextLength);
  // No buffer may be left, not even one that holds just a NUL.
  EXPECT_EQ(nullptr, b->m_typeText.data);
  b->SetText("12,13");
  // "12,13" has five characters, and the NUL makes six.
  EXPECT_EQ(6, b->m_typeTextLength);
  EXPECT_STREQ("12,13", b->m_typeText.c_str());
}

// This file's macros end with it: a unit compiled after it in one batch must not see them.
#undef DESCRIBE

}  // namespace
