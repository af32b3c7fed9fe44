// A caller's number goes out as its field holds it, on every request road
// that writes a caller's number into a narrower or unsigned field: one row a
// field, each tried at its bounds (0, its largest value, one past it, -1 and
// the caller's smallest) through the real module to its stand-in. A value
// the field holds reaches the server as it stands (its journal shows what
// it read), -1 as every bit set where the field has such a value of its own
// (a range's no end, every channel, every level), a number the platform
// handed out back as it came; any other value is answered kValueDoesNotFit
// and nothing is sent, never wrapped into another number the server takes.
// The central server's table families are in FieldBoundsFamilyTest.cpp, the
// client interface's own byte fields in FieldBoundsFacadeTest.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/ads/tests/FieldBoundsFixture.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/dms/DMSClientMdl.h"
#include "platform/client/dms/LoginServerMdl.h"
#include "platform/client/dms/PESClientMdl.h"

namespace VPSdk::server_test {
namespace {

// A short local name for the fixture's password. Only the central stage takes it in these tests;
// the others start through StartListed, which is given none here.
constexpr const char* kPassword = kFieldBoundsPassword;

// ---- The central-management server ---------------------------------------------------

TEST_F(FieldBoundsTest, CentralRequestsCarryTheCallersNumbersAsTheirFieldsHoldThem) {
  // The stage has to be up before any row runs: a road captures the fixture's this and reads
  // module_ when it is called, not when the table is built. dev1 must stay in the tree, because
  // the camera, talk, clock and device-server requests of this test all name it or its channel
  // dev1$1$0$1.
  module_ = StartCentral(kPassword, {{"dev1", 1, 1, 2}});
  // An ASSERT leaves the test at once. With a null module each of the rows below would post to
  // nothing and fail for a reason that has nothing to do with its field.
  ASSERT_NE(nullptr, module_);
  // The record queries ask for no records: only what the server read counts.
  ASSERT_TRUE(server_->command("records 0"));
  // A pointer to a literal, so the fills can copy it by value. The literal lives as long as the
  // program, and the pointer stays good inside the roads, which run long after these lambdas were
  // made.
  const char* camera = "dev1$1$0$1";
  // This and the next few lambdas are the fills of the roads, one for each body type because Road
  // takes a function of exactly its own Body. A fill runs before the row's number is set, and it
  // names the channel, so the number under test is the only thing that changes between two sends
  // of a row.
  const auto record = [=](QueryRecordMsg& b) { BoundedCopy(b.m_cameraId, camera); };
  const auto file = [=](StartPbByFileMsg& b) { BoundedCopy(b.m_cameraId, camera); };
  const auto timed = [=](StartPbByTimeMsg& b) { BoundedCopy(b.m_cameraId, camera); };
  const auto url = [=](GetPbByTimeUrlMsg& b) { BoundedCopy(b.m_cameraId, camera); };
  const auto video = [=](OpenVideoMsg& b) { BoundedCopy(b.m_cameraId, camera); };
  // A talk is opened with the bare device id here, not with a channel id as the video and playback
  // fills use. The stop of a talk further down names dev1 in the same way.
  const auto talk = [=](StartTalkExMsg& b) { BoundedCopy(b.m_cameraId, "dev1"); };
  const auto videoEx = [=](OpenVideoExMsgEx& b) { BoundedCopy(b.m_cameraId, camera); };
  const auto stream = [=](GetStreamUrlMsg& b) { BoundedCopy(b.m_cameraId, camera); };
  // The fill for bodies that need nothing beside the number under test. Its parameter is auto&, so
  // this one lambda converts to the fill type of whichever Body a road names; the body then goes
  // out with the values it was created with.
  const auto none = [](auto&) {};
  using W = Wire;
  using K = Caller;
  using R = Rule;
  // Makes one table row and builds its name from the operation and the short label, so "begin"
  // under cuQueryRecord becomes "cuQueryRecord begin". The same operation string is both the
  // name's prefix and the journal entry to look under, so the two cannot drift apart. A row that
  // gives no rule gets kFits, under which a negative number has no place in an unsigned field.
  const auto row = [](std::string what, std::function<std::optional<int32_t>(int64_t)> send, std::string operation,
                      std::string key, Wire wire, Caller caller, Rule rule = Rule::kFits) {
    // Only send is moved. The operation is read twice, once for the name and once for the member,
    // so it has to be copied; moving it in the first place would leave the second one empty.
    return FieldBound{operation + " " + what, std::move(send), operation, key, wire, caller, rule};
  };
  // Marks a row whose road brings no answer. NoticeRoad posts without a sender and returns an
  // empty optional whatever happened, so such a row can be judged by the journal but not by a
  // return code. The row is taken by value and handed back, which lets the call wrap row(...)
  // directly inside the table.
  const auto notice = [](FieldBound f) {
    f.notice = true;
    return f;
  };
  // A route's client id is the caller's number; its -1 asks for the login's
  // own (as the information query carries it).
  FieldBound cruise = row("client", Road<PtzCruiseQueryMsg>(VPSDK_CMD_PTZ_CRUISE_QUERY,
                                                            [=](PtzCruiseQueryMsg& b) {
                                                              // The cruise query names its channel in m_channelId,
                                                              // where the playback bodies use m_cameraId, so it
                                                              // has a fill of its own here.
                                                              BoundedCopy(b.m_channelId, camera);
                                                            },
                                                            [](PtzCruiseQueryMsg& b, int64_t v) { Put(b.m_cruiseId, v); }),
                          "cuLoadCruise", "clientid", W::kU32, K::kI32);
  // Some rows cannot be judged by a plain rule, and held replaces it: it gives the text the server
  // must have read for a value, or nothing where the value must be refused. For this row 7 gives
  // "7", -1 gives the login's id and -2147483648 gives nothing. It captures this because the
  // login's id has to be looked up in the journal when the check runs.
  cruise.held = [this](int64_t v) -> std::optional<std::string> {
    // Index 0 is the first information query of the session. The type and depth rows of this same
    // table send more requests under that operation, so the index must stay at the first one and
    // not move to the latest.
    if (v == -1) return Field("VSSTCUQueryInformation", 0, "id");
    // The test for -1 must come before this one, or the request for the login's own id would be
    // counted among the refused negatives.
    if (v < 0) return std::nullopt;
    return std::to_string(v);
  };
  // A tag's record source goes as the platform's code of the caller's
  // (query: 3 2 1 as 2 1 3; operation: 2 3 as 1 2), any other as 0.
  const auto mapped = [](std::initializer_list<std::pair<int64_t, int>> codes) {
    return [codes](int64_t v) -> std::optional<std::string> {
      for (const auto& [from, to] : codes) {
        if (from == v) return std::to_string(to);
      }
      return "0";
    };
  };
  // Built apart from the table because its expected text needs held, which row does not take as a
  // parameter. The finished row is put at the end of the list below, next to the cruise row and
  // the other tag row.
  FieldBound tagQuerySource = row("source", Road<QueryTagInfoMsg>(VPSDK_CMD_QUERY_TAG_INFO, none,
                                                                 [](QueryTagInfoMsg& b, int64_t v) {
                                                                   // Put casts to the member's own type, so the same
                                                                   // int64 value can feed a 32-bit or a 64-bit field.
                                                                   // The cast loses nothing as long as the row's Caller
                                                                   // matches the type of the member it writes.
                                                                   Put(b.m_recordSource, v);
                                                                 }),
                                  "queryRecordTag", "source", W::kU32, K::kI32);
  tagQuerySource.held = mapped({{3, 2}, {2, 1}, {1, 3}});
  // The source of a tag operation sits inside the nested m_tag, unlike that of the tag query,
  // which is a member of the body itself. Both go out under the key "source", but in different
  // operations and with different code tables.
  FieldBound tagSource = row("source", Road<OperatorTagInfoMsg>(VPSDK_CMD_OPERATOR_TAG_INFO, none,
                                                                [](OperatorTagInfoMsg& b, int64_t v) {
                                                                  Put(b.m_tag.source, v);
                                                                }),
                             "operateRecordTag", "source", W::kU32, K::kI32);
  tagSource.held = mapped({{2, 1}, {3, 2}});
  // Building the list sends nothing; the roads run inside this call, all against the one session.
  // A begin time shows the plain rule: from a 64-bit caller into 32 bits, 4294967295 goes out,
  // while 4294967296 and -1 are refused. A record source has one byte, so 255 goes and 256 does
  // not. An int32 caller cannot pass the top of a 32-bit field, so only its negatives can be
  // refused. Under kBits a session of -1 goes back as 4294967295, the same 32 bits.
  ExpectFieldBounds({
      row("begin", Road<QueryRecordMsg>(VPSDK_CMD_QUERY_RECORD, record,
                                        [](QueryRecordMsg& b, int64_t v) { Put(b.m_beginTime, v); }),
          "cuQueryRecord", "begintime", W::kU32, K::kI64),
      row("end", Road<QueryRecordMsg>(VPSDK_CMD_QUERY_RECORD, record,
                                      [](QueryRecordMsg& b, int64_t v) { Put(b.m_endTime, v); }),
          "cuQueryRecord", "endtime", W::kU32, K::kI64),
      row("source", Road<QueryRecordMsg>(VPSDK_CMD_QUERY_RECORD, record,
                                         [](QueryRecordMsg& b, int64_t v) { Put(b.m_recordSource, v); }),
          "cuQueryRecord", "source", W::kU8, K::kI32),
      row("type", Road<QueryRecordMsg>(VPSDK_CMD_QUERY_RECORD, record,
                                       [](QueryRecordMsg& b, int64_t v) { Put(b.m_recordType, v); }),
          "cuQueryRecord", "type", W::kU32, K::kI32),
      row("stream", Road<QueryRecordMsg>(VPSDK_CMD_QUERY_RECORD, record,
                                         [](QueryRecordMsg& b, int64_t v) { Put(b.m_streamType, v); }),
          "cuQueryRecord", "_subStream", W::kU32, K::kI32),
      row("flag", Road<QueryRecordMsg>(VPSDK_CMD_QUERY_RECORD, record,
                                       [](QueryRecordMsg& b, int64_t v) { Put(b.m_flag, v); }),
          "cuQueryRecord", "flag", W::kU32, K::kI32),
      row("source", Road<StartPbByFileMsg>(VPSDK_CMD_START_PB_BY_FILE, file,
                                           [](StartPbByFileMsg& b, int64_t v) { Put(b.m_recordSource, v); }),
          "cuStartPlayBack", "source", W::kU8, K::kI32),
      // The record's storage and handle are the platform's, from its record list.
      row("storage", Road<StartPbByFileMsg>(VPSDK_CMD_START_PB_BY_FILE, file,
                                            [](StartPbByFileMsg& b, int64_t v) { Put(b.m_ssId, v); }),
          "cuStartPlayBack", "ssId", W::kU32, K::kI32, R::kBits),
      row("handle", Road<StartPbByFileMsg>(VPSDK_CMD_START_PB_BY_FILE, file,
                                           [](StartPbByFileMsg& b, int64_t v) { Put(b.m_handle, v); }),
          "cuStartPlayBack", "handle", W::kU32, K::kI64, R::kBits),
      row("source", Road<StartPbByTimeMsg>(VPSDK_CMD_START_PB_BY_TIME, timed,
                                           [](StartPbByTimeMsg& b, int64_t v) { Put(b.m_recordSource, v); }),
          "cuStartTimePlayback", "source", W::kU8, K::kI32),
      row("begin", Road<StartPbByTimeMsg>(VPSDK_CMD_START_PB_BY_TIME, timed,
                                          [](StartPbByTimeMsg& b, int64_t v) { Put(b.m_beginTime, v); }),
          "cuStartTimePlayback", "begintime", W::kU32, K::kI64),
      row("end", Road<StartPbByTimeMsg>(VPSDK_CMD_START_PB_BY_TIME, timed,
                                        [](StartPbByTimeMsg& b, int64_t v) { Put(b.m_endTime, v); }),
          "cuStartTimePlayback", "endtime", W::kU32, K::kI64),
      row("stream", Road<StartPbByTimeMsg>(VPSDK_CMD_START_PB_BY_TIME, timed,
                                           [](StartPbByTimeMsg& b, int64_t v) { Put(b.m_streamType, v); }),
          "cuStartTimePlayback", "streamtype", W::kU32, K::kI32),
      row("begin of an address", Road<GetPbByTimeUrlMsg>(VPSDK_CMD_GET_PB_BY_TIME_URL, url,
                                                         [](GetPbByTimeUrlMsg& b, int64_t v) { Put(b.m_beginTime, v); }),
          "cuStartTimePlayback", "begintime", W::kU32, K::kI64),
      row("end of an address", Road<GetPbByTimeUrlMsg>(VPSDK_CMD_GET_PB_BY_TIME_URL, url,
                                                       [](GetPbByTimeUrlMsg& b, int64_t v) { Put(b.m_endTime, v); }),
          "cuStartTimePlayback", "endtime", W::kU32, K::kI64),
      row("session", Road<ClosePbByTimeUrlMsg>(VPSDK_CMD_CLOSE_PB_BY_TIME_URL, none,
                                               [](ClosePbByTimeUrlMsg& b, int64_t v) { Put(b.m_sessionForCMS, v); }),
          "cuStopPlayBack", "session", W::kU32, K::kI32, R::kBits),
      row("media", Road<OpenVideoMsg>(VPSDK_CMD_OPEN_VIDEO, video,
                                      [](OpenVideoMsg& b, int64_t v) { Put(b.m_mediaType, v); }),
          "cuRequestVideo", "type", W::kU32, K::kI32),
      row("stream", Road<OpenVideoMsg>(VPSDK_CMD_OPEN_VIDEO, video,
                                       [](OpenVideoMsg& b, int64_t v) { Put(b.m_streamType, v); }),
          "cuRequestVideo", "streamtype", W::kU32, K::kI32),
      row("kind", Road<StartTalkExMsg>(VPSDK_CMD_START_TALK, talk,
                                       [](StartTalkExMsg& b, int64_t v) { Put(b.m_talkType, v); }),
          "cuStartTalk", "type", W::kU32, K::kI32),
      row("audio", Road<StartTalkExMsg>(VPSDK_CMD_START_TALK, talk,
                                        [](StartTalkExMsg& b, int64_t v) { Put(b.m_audioType, v); }),
          "cuStartTalk", "autiotype", W::kU32, K::kI32),
      row("bits", Road<StartTalkExMsg>(VPSDK_CMD_START_TALK, talk,
                                       [](StartTalkExMsg& b, int64_t v) { Put(b.m_audioBits, v); }),
          "cuStartTalk", "audiobit", W::kU32, K::kI32),
      row("rate", Road<StartTalkExMsg>(VPSDK_CMD_START_TALK, talk,
                                       [](StartTalkExMsg& b, int64_t v) { Put(b.m_sampleRate, v); }),
          "cuStartTalk", "auSampleRate", W::kU32, K::kI32),
      row("begin", Road<QueryTalkFileInfoMsg>(VPSDK_CMD_QUERY_TALK_FILE_INFO, none,
                                              [](QueryTalkFileInfoMsg& b, int64_t v) { Put(b.m_startTime, v); }),
          "cuQueryTalkRecord", "startTime", W::kU64, K::kI64),
      row("end", Road<QueryTalkFileInfoMsg>(VPSDK_CMD_QUERY_TALK_FILE_INFO, none,
                                            [](QueryTalkFileInfoMsg& b, int64_t v) { Put(b.m_endTime, v); }),
          "cuQueryTalkRecord", "endTime", W::kU64, K::kI64),
      row("command", Road<PtzLockCameraMsg>(VPSDK_CMD_PTZ_LOCK_CAMERA,
                                            [=](PtzLockCameraMsg& b) { BoundedCopy(b.m_channelId, camera); },
                                            [](PtzLockCameraMsg& b, int64_t v) { Put(b.m_command, v); }),
          "cuPtzArrange", "command", W::kU32, K::kI32),
      row("begin", Road<QueryTagInfoMsg>(VPSDK_CMD_QUERY_TAG_INFO, none,
                                         [](QueryTagInfoMsg& b, int64_t v) { Put(b.m_beginTime, v); }),
          "queryRecordTag", "begintime", W::kU64, K::kI64),
      row("end", Road<QueryTagInfoMsg>(VPSDK_CMD_QUERY_TAG_INFO, none,
                                       [](QueryTagInfoMsg& b, int64_t v) { Put(b.m_endTime, v); }),
          "queryRecordTag", "endtime", W::kU64, K::kI64),
      row("owner", Road<QueryTagInfoMsg>(VPSDK_CMD_QUERY_TAG_INFO, none,
                                         [](QueryTagInfoMsg& b, int64_t v) { Put(b.m_ownerId, v); }),
          "queryRecordTag", "owner", W::kU32, K::kI32),
      row("operation", Road<OperatorTagInfoMsg>(VPSDK_CMD_OPERATOR_TAG_INFO, none,
                                                [](OperatorTagInfoMsg& b, int64_t v) { Put(b.m_operationType, v); }),
          "operateRecordTag", "operationType", W::kU32, K::kI32),
      row("tag", Road<OperatorTagInfoMsg>(VPSDK_CMD_OPERATOR_TAG_INFO, none,
                                          [](OperatorTagInfoMsg& b, int64_t v) { Put(b.m_tag.tagId, v); }),
          "operateRecordTag", "id", W::kU32, K::kI32, R::kBits),
      row("owner", Road<OperatorTagInfoMsg>(VPSDK_CMD_OPERATOR_TAG_INFO, none,
                                            [](OperatorTagInfoMsg& b, int64_t v) { Put(b.m_tag.ownerId, v); }),
          "operateRecordTag", "owner", W::kU32, K::kI32),
      row("storage", Road<DeleteRecordMsg>(VPSDK_CMD_DELETE_RECORD, none,
                                           [](DeleteRecordMsg& b, int64_t v) { Put(b.m_ssId, v); }),
          "cuDeleteRecord", "ssId", W::kU32, K::kI32, R::kBits),
      row("handle", Road<DeleteRecordMsg>(VPSDK_CMD_DELETE_RECORD, none,
                                          [](DeleteRecordMsg& b, int64_t v) { Put(b.m_handle, v); }),
          "cuDeleteRecord", "handle", W::kU32, K::kI32, R::kBits),
      row("flag", Road<SyncTimeMsg>(VPSDK_CMD_SYNC_TIME, [](SyncTimeMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); },
                                    [](SyncTimeMsg& b, int64_t v) { Put(b.m_flag, v); }),
          "CU_SyncTime", "flag1", W::kU32, K::kI32),
      row("parameter", Road<GetSchemeListMsg>(VPSDK_CMD_GET_SCHEME_LIST, none,
                                              [](GetSchemeListMsg& b, int64_t v) { Put(b.m_param, v); }),
          "cuGetSchemeList", "Param", W::kU32, K::kI32),
      row("scheme", Road<GetSchemeFileMsg>(VPSDK_CMD_GET_SCHEME_FILE, none,
                                           [](GetSchemeFileMsg& b, int64_t v) { Put(b.m_schemeId, v); }),
          "cuGetSchemeInfo", "id", W::kU32, K::kI32, R::kBits),
      row("parameter", Road<DelSchemeFileMsg>(VPSDK_CMD_DEL_SCHEME_FILE, none,
                                              [](DelSchemeFileMsg& b, int64_t v) { Put(b.m_param, v); }),
          "deleteSchemeInfo", "Param", W::kU32, K::kI32),
      row("template (-1: none)", Road<OperateOSDTemplatMsg>(VPSDK_CMD_OPERATE_OSD_TEMPLAT, none,
                                                            [](OperateOSDTemplatMsg& b, int64_t v) {
                                                              // Under kAllOnes -1 is a value of its own and goes
                                                              // out as 4294967295, meaning no template. The other
                                                              // negatives are not covered by that: -2147483648 is
                                                              // still refused.
                                                              Put(b.m_templateId, v);
                                                            }),
          "CU_OSD_Operation", "tgID", W::kU32, K::kI32, R::kAllOnes),
      row("begin", Road<GetHistoryOSDInfoMsg>(VPSDK_CMD_GET_HISTORY_OSD_INFO, none,
                                              [](GetHistoryOSDInfoMsg& b, int64_t v) { Put(b.m_beginTime, v); }),
          "CU_Query_SMS", "begintime", W::kU64, K::kI64),
      row("end", Road<GetHistoryOSDInfoMsg>(VPSDK_CMD_GET_HISTORY_OSD_INFO, none,
                                            [](GetHistoryOSDInfoMsg& b, int64_t v) { Put(b.m_endTime, v); }),
          "CU_Query_SMS", "endtime", W::kU64, K::kI64),
      row("time", Road<SendSMSMsg>(VPSDK_CMD_SEND_SMS, none, [](SendSMSMsg& b, int64_t v) { Put(b.m_time, v); }),
          "CU_SaveSMS", "time", W::kU64, K::kI64),
      row("user", Road<SendSMSMsg>(VPSDK_CMD_SEND_SMS, none, [](SendSMSMsg& b, int64_t v) { Put(b.m_userId, v); }),
          "CU_SaveSMS", "userId", W::kU32, K::kI32),
      row("user", Road<GetUserCameraIdMsg>(VPSDK_CMD_GET_USER_CAMERA_ID, none,
                                           [](GetUserCameraIdMsg& b, int64_t v) { Put(b.m_userId, v); }),
          "CU_GetUserCameraId", "_userId", W::kU32, K::kI32),
      row("type", Road<GetGroupByTypeMsg>(VPSDK_CMD_GET_GROUP_BY_TYPE, none,
                                          [](GetGroupByTypeMsg& b, int64_t v) { Put(b.m_type, v); }),
          "VSSTCUQueryInformation", "type", W::kU32, K::kI32),
      row("depth (-1: all levels)", Road<GetGroupByTypeMsg>(VPSDK_CMD_GET_GROUP_BY_TYPE, none,
                                                            [](GetGroupByTypeMsg& b, int64_t v) {
                                                              // The depth and the type in the row above share a
                                                              // body and an operation but not a rule: -1 is a
                                                              // legal depth and goes as all ones, while a type of
                                                              // -1 is refused. Giving both rows the same rule
                                                              // would fail one of them.
                                                              Put(b.m_subType, v);
                                                            }),
          "VSSTCUQueryInformation", "subType", W::kU32, K::kI32, R::kAllOnes),
      row("user", Road<SaveRoutingFileMsg>(VPSDK_CMD_SAVE_ROUTING_FILE, none,
                                           [](SaveRoutingFileMsg& b, int64_t v) { Put(b.m_userId, v); }),
          "CU_PATROLTASK", "userId", W::kU32, K::kI32),
      row("start", Road<SaveRoutingFileMsg>(VPSDK_CMD_SAVE_ROUTING_FILE, none,
                                            [](SaveRoutingFileMsg& b, int64_t v) { Put(b.m_startTime, v); }),
          "CU_PATROLTASK", "StartTime", W::kU64, K::kI64),
      row("end", Road<SaveRoutingFileMsg>(VPSDK_CMD_SAVE_ROUTING_FILE, none,
                                          [](SaveRoutingFileMsg& b, int64_t v) { Put(b.m_endTime, v); }),
          "CU_PATROLTASK", "EndTime", W::kU64, K::kI64),
      row("total", Road<SaveRoutingFileMsg>(VPSDK_CMD_SAVE_ROUTING_FILE, none,
                                            [](SaveRoutingFileMsg& b, int64_t v) { Put(b.m_total, v); }),
          "CU_PATROLTASK", "TotalNum", W::kU32, K::kI32),
      row("wall", Road<GetTvWallSchemeListMsg>(VPSDK_CMD_GET_TV_WALL_SCHEME_LIST, none,
                                               [](GetTvWallSchemeListMsg& b, int64_t v) { Put(b.m_tvwallId, v); }),
          "querytvwalltasklist", "tvwallId", W::kU32, K::kI32, R::kBits),
      row("unit", Road<ChangeUserPswMsg>(VPSDK_CMD_CHANGE_USER_PSW, none,
                                         [](ChangeUserPswMsg& b, int64_t v) { Put(b.m_unitId, v); }),
          "cuChangePassword", "unitId", W::kU32, K::kI32),
      row("port", Road<TvWallSNVDPlayPortMsg>(VPSDK_CMD_TV_WALL_SNVD_PLAY_PORT, none,
                                              [](TvWallSNVDPlayPortMsg& b, int64_t v) { Put(b.m_port, v); }),
          "cfl_matrixplaypack", "port", W::kU32, K::kI32),
      row("type", Road<AddAreaMsg>(VPSDK_CMD_ADD_AREA, none, [](AddAreaMsg& b, int64_t v) { Put(b.m_areaType, v); }),
          "cuSaveAreaInfo", "type", W::kU32, K::kI32),
      row("speed", Road<AddAreaMsg>(VPSDK_CMD_ADD_AREA, none,
                                    [](AddAreaMsg& b, int64_t v) { Put(b.m_areaValues[0], v); }),
          "cuSaveAreaInfo", "speed", W::kU32, K::kI32),
      row("source of an address", Road<GetPbByTimeUrlMsg>(VPSDK_CMD_GET_PB_BY_TIME_URL, url,
                                                          [](GetPbByTimeUrlMsg& b, int64_t v) {
                                                            // Asking for an address and starting a playback by
                                                            // time are two commands with two bodies, yet both
                                                            // end in cuStartTimePlayback. The same wire fields
                                                            // are therefore tried once for each road, since a
                                                            // check made on one road says nothing about the
                                                            // other.
                                                            Put(b.m_recordSource, v);
                                                          }),
          "cuStartTimePlayback", "source", W::kU8, K::kI32),
      // Every road to a stream's address writes the same two fields.
      row("media of an extended open", Road<OpenVideoExMsgEx>(VPSDK_CMD_OPEN_VIDEO_EX, videoEx,
                                                              [](OpenVideoExMsgEx& b, int64_t v) {
                                                                // The extended open has its own body type and
                                                                // command but reaches the same "type" field of
                                                                // cuRequestVideo as the plain open. A caller's -1
                                                                // must be refused on this road as well.
                                                                Put(b.m_mediaType, v);
                                                              }),
          "cuRequestVideo", "type", W::kU32, K::kI32),
      row("stream of an extended open", Road<OpenVideoExMsgEx>(VPSDK_CMD_OPEN_VIDEO_EX, videoEx,
                                                               [](OpenVideoExMsgEx& b, int64_t v) {
                                                                 // As on the plain open, the stream goes as a 32-bit
                                                                 // "streamtype". The label says "of an extended open"
                                                                 // so that this row's name differs from the plain one
                                                                 // under the same operation.
                                                                 Put(b.m_streamType, v);
                                                               }),
          "cuRequestVideo", "streamtype", W::kU32, K::kI32),
      row("media of an address", Road<GetStreamUrlMsg>(VPSDK_CMD_GET_STREAM_URL, stream,
                                                       [](GetStreamUrlMsg& b, int64_t v) { Put(b.m_mediaType, v); }),
          "cuRequestVideo", "type", W::kU32, K::kI32),
      row("stream of an address", Road<GetStreamUrlMsg>(VPSDK_CMD_GET_STREAM_URL, stream,
                                                        [](GetStreamUrlMsg& b, int64_t v) { Put(b.m_streamType, v); }),
          "cuRequestVideo", "streamtype", W::kU32, K::kI32),
      // The stops the media sessions hand on carry the platform's sessions
      // back as they came (the talk's kind as its start sent it).
      notice(row("session", NoticeRoad<CloseVideoExMsg>(VPSDK_CMD_CLOSE_VIDEO, [](CloseVideoExMsg& b, int64_t v) {
                   // A notice road has no separate fill, so what is written here is all the body
                   // gets beside its command and sequence number. The session is a number the
                   // platform gave out, so a negative one is not an error: -1 must arrive as
                   // 4294967295 or the stop would name another session.
                   Put(b.m_sessionForCMS, v);
                 }),
                 "cuStopVideo", "session", W::kU32, K::kI32, R::kBits)),
      notice(row("session", NoticeRoad<StopPlaybackExMsg>(VPSDK_CMD_STOP_PLAYBACK, [](StopPlaybackExMsg& b, int64_t v) {
                   // cuStopPlayBack is also reached by the close of a playback address above,
                   // which is a request with an answer. Both rows come out named "cuStopPlayBack
                   // session", one tried by request and one by notice.
                   Put(b.m_sessionForCMS, v);
                 }),
                 "cuStopPlayBack", "session", W::kU32, K::kI32, R::kBits)),
      notice(row("session", NoticeRoad<StopTalkExMsg>(VPSDK_CMD_STOP_TALK, [](StopTalkExMsg& b, int64_t v) {
                   // The device is written in the setter because NoticeRoad offers no fill. It is
                   // the same bare device id that the start of a talk uses.
                   BoundedCopy(b.m_cameraId, "dev1");
                   // The talk's session follows the kBits rule like the other stops, so its 32
                   // bits are kept whether or not they read as a negative number.
                   Put(b.m_sessionForCMS, v);
                 }),
                 "cuStopTalk", "session", W::kU32, K::kI32, R::kBits)),
      notice(row("kind", NoticeRoad<StopTalkExMsg>(VPSDK_CMD_STOP_TALK, [](StopTalkExMsg& b, int64_t v) {
                   // Repeated from the row above because each notice is a new message: nothing set
                   // for the session row is still there when the kind is tried.
                   BoundedCopy(b.m_cameraId, "dev1");
                   // The kind is the caller's choice and not a number of the platform, so this row
                   // keeps the default rule although the session in the same body goes as bits.
                   // When a value is refused no return code comes back; the sign is that no stop
                   // with it shows up in the journal.
                   Put(b.m_talkType, v);
                 }),
                 "cuStopTalk", "type", W::kU32, K::kI32)),
      // The server kinds of a list and of a device's server.
      row("kind", Road<GetServerListMsg>(VPSDK_CMD_GET_SERVER_LIST, none,
                                         [](GetServerListMsg& b, int64_t v) { Put(b.m_serverType, v); }),
          "cuGetServerList", "type", W::kU32, K::kI64),
      row("kind", Road<QueryDevServerMsg>(VPSDK_CMD_QUERY_DEV_SERVER,
                                          [](QueryDevServerMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); },
                                          [](QueryDevServerMsg& b, int64_t v) { Put(b.m_serverType, v); }),
          "cuGetDevDms", "reserved", W::kU32, K::kI32),
      cruise,
      tagQuerySource,
      tagSource,
  });
}

// ---- The alarm server ----------------------------------------------------------------

TEST_F(FieldBoundsTest, AlarmRequestsCarryTheCallersNumbersAsTheirFieldsHoldThem) {
  // The module kind and the cast in the last argument belong together: static_cast does not check
  // the object's real type, so another kind here would need another class in the lambda. The name
  // srv1 is the server the module is asked about, and dev1 carries the two channels the fills
  // below address.
  module_ = StartListed("tools/ads_server/ads_server.py", {}, {{"dev1", 1, 1, 2}}, VPSDK_MODULE_KIND_ADS,
                        [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
  ASSERT_NE(nullptr, module_);
  // Makes a fill for one of the two forms of the alarm query. Channel, type and level get ordinary
  // values first, and the row's number is set afterwards, so a row for the type simply replaces
  // the 5 while the rest of the condition stays the same.
  const auto query = [](int32_t extended) {
    // The inner lambda copies extended. It has to, because the parameter is gone once query
    // returns, while the fill lives on inside the road.
    return [=](QueryAlarmMsg& b) {
      BoundedCopy(b.m_condition.cameraId, "dev1$1$0$2");
      b.m_condition.alarmType = 5;
      b.m_condition.alarmLevel = 2;
      // This flag decides which operation the same command ends in: 0 goes out as cuQueryAlarm and
      // 1 as cuQueryAlarmEx. A row that looks under the wrong one would find no request of its own
      // in the journal.
      b.m_condition.extended = extended;
    };
  };
  // The count query has its own body around a condition of the same field names. The level is not
  // set here; the level row below supplies it when that is the number under test.
  const auto count = [](QueryAlarmCountMsg& b) {
    BoundedCopy(b.m_condition.cameraId, "dev1$1$0$1");
    b.m_condition.alarmType = 5;
  };
  // The today queries are sent with nothing prepared, so every field except the one under test
  // keeps the value the body was created with.
  const auto today = [](TodayVideoAlarmMsg&) {};
  // Makes a fill that names the alarm by its channel. The flag picks the operation: 0 leads to
  // cuAlarmUpdate and 1 to CU_AlarmUpdateConfirm, so a row needs the flag that matches the
  // operation it looks under.
  const auto confirm = [](uint8_t flag) {
    return [=](ConfirmAlarmMsg& b) {
      // The data is reached through a pointer-like member, so it must already exist when the fill
      // runs; the fill only writes into it and does not create it.
      BoundedCopy(b.m_confirmData->cameraId, "dev1$1$0$1");
      b.m_confirmData->alarmType = 5;
      b.m_confirmData->confirmFlag = flag;
    };
  };
  // Names only the device and leaves the channel id alone. The channel and type rows need this
  // form: with a channel id the channel number would be the tree's and not the caller's, and the
  // value under test would not be the one sent.
  const auto byDevice = [](uint8_t flag) {
    return [=](ConfirmAlarmMsg& b) {
      BoundedCopy(b.m_confirmData->deviceId, "dev1");
      b.m_confirmData->alarmType = 5;
      b.m_confirmData->confirmFlag = flag;
    };
  };
  // A transferred alarm is addressed by channel alone. Its type, level, status and device type are
  // left untouched, since each of them gets a row of its own further down.
  const auto transfer = [](ADSTransferAlarmMsg& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); };
  // The rows are collected over several loops and then run in one call at the end. By that time
  // the loop variables are gone, so each road must own copies of everything it uses.
  std::vector<FieldBound> rows;
  // Both forms of the alarm query carry the same condition, so every field is tried under each
  // operation. The number beside the name is the value for the condition's extended flag.
  for (const auto& [operation, form] : {std::pair{"cuQueryAlarm", 0}, std::pair{"cuQueryAlarmEx", 1}}) {
    // A std::string and not the bare literal, because the row names are built with + and two
    // character pointers cannot be added.
    const std::string page = operation;
    const int32_t extended = form;
    // Catching the loop's variables by reference is fine here because this lambda is only called
    // within the same pass. Road is run at once and keeps its own copy of the fill and the setter,
    // so what ends up in rows does not refer back to the loop.
    const auto road = [&](auto set) { return Road<QueryAlarmMsg>(VPSDK_CMD_QUERY_ALARM, query(extended), set); };
    // Start and end look alike but differ at -1. A start of -1 is refused, while an end of -1
    // means no end and goes out as 4294967295. An end of 4294967296 is one past the field and is
    // refused on both forms, even though the 64-bit caller's field holds it without trouble.
    rows.insert(rows.end(), {
        {page + " start", road([](QueryAlarmMsg& b, int64_t v) { Put(b.m_condition.startTime, v); }), page,
         "startTime", Wire::kU32, Caller::kI64},
        {page + " end (-1: no end)", road([](QueryAlarmMsg& b, int64_t v) { Put(b.m_condition.endTime, v); }), page,
         "endtime", Wire::kU32, Caller::kI64, Rule::kAllOnes},
        {page + " source", road([](QueryAlarmMsg& b, int64_t v) { Put(b.m_condition.source, v); }), page, "source",
         Wire::kU32, Caller::kI32},
        {page + " type", road([](QueryAlarmMsg& b, int64_t v) { Put(b.m_condition.alarmType, v); }), page, "type",
         Wire::kU32, Caller::kI32},
        {page + " device type (-1: every type)",
         road([](QueryAlarmMsg& b, int64_t v) { Put(b.m_condition.deviceType, v); }), page, "devtype", Wire::kU32,
         Caller::kI32, Rule::kAllOnes},
        {page + " first", road([](QueryAlarmMsg& b, int64_t v) { Put(b.m_firstNo, v); }), page, "firstNo",
         Wire::kU32, Caller::kI32},
        {page + " count", road([](QueryAlarmMsg& b, int64_t v) { Put(b.m_count, v); }), page, "count", Wire::kU32,
         Caller::kI32},
    });
    // The condition's "any level" (-1) goes as level 0 with no level handle.
    FieldBound level{page + " level (-1: any)", road([](QueryAlarmMsg& b, int64_t v) { Put(b.m_condition.alarmLevel, v); }),
                     page, "alarmLevel", Wire::kU32, Caller::kI32};
    // Here -1 does not become all ones but "0", so the row needs its own expectation in place of
    // kAllOnes. Traced through: -1 gives "0", 0 gives "0" too, 2 gives "2" and -2147483648 gives
    // nothing, which means refused.
    level.held = [](int64_t v) -> std::optional<std::string> {
      // Must stay ahead of the test for negatives, or "any level" would be expected to be refused.
      if (v == -1) return "0";
      if (v < 0) return std::nullopt;
      return std::to_string(v);
    };
    // Added after held is set, because push_back copies the row; a change to level after this line
    // would not reach the table.
    rows.push_back(level);
  }
  // The setter is a template parameter of the lambda, so each row can pass its own closure, which
  // then converts to the function type Road expects for this body.
  const auto countRoad = [&](auto set) { return Road<QueryAlarmCountMsg>(VPSDK_CMD_QUERY_ALARM_COUNT, count, set); };
  const std::string c = "cuQueryAlarmCount";
  // The count query treats two fields unlike the alarm query above: a level of -1 goes as all ones
  // and not as 0, and its end has no special -1. It also has two type keys that are easy to swap:
  // the condition's alarm type goes out as "alarmtype", while "type" carries what kind of count is
  // wanted.
  rows.insert(rows.end(), {
      {c + " start", countRoad([](QueryAlarmCountMsg& b, int64_t v) { Put(b.m_condition.startTime, v); }), c,
       "startTime", Wire::kU32, Caller::kI64},
      {c + " end", countRoad([](QueryAlarmCountMsg& b, int64_t v) { Put(b.m_condition.endTime, v); }), c, "endtime",
       Wire::kU32, Caller::kI64},
      {c + " level (-1: any)", countRoad([](QueryAlarmCountMsg& b, int64_t v) { Put(b.m_condition.alarmLevel, v); }),
       c, "alarmLevel", Wire::kU32, Caller::kI32, Rule::kAllOnes},
      {c + " source", countRoad([](QueryAlarmCountMsg& b, int64_t v) { Put(b.m_condition.source, v); }), c,
       "source", Wire::kU32, Caller::kI32},
      {c + " device type (-1: every type)",
       countRoad([](QueryAlarmCountMsg& b, int64_t v) { Put(b.m_condition.deviceType, v); }), c, "devtype",
       Wire::kU32, Caller::kI32, Rule::kAllOnes},
      {c + " alarm type", countRoad([](QueryAlarmCountMsg& b, int64_t v) { Put(b.m_condition.alarmType, v); }), c,
       "alarmtype", Wire::kU32, Caller::kI32},
      {c + " count type", countRoad([](QueryAlarmCountMsg& b, int64_t v) { Put(b.m_countAlarmType, v); }), c, "type",
       Wire::kU32, Caller::kI32},
  });
  // One body serves two commands, the list of the day's alarms and their count, and the command
  // alone decides the operation. The loop holds the fields tried on both; those tried on the list
  // alone follow after it.
  for (const auto& [type, operation] : {std::pair{VPSDK_CMD_TODAY_VIDEO_ALARM, "CU_QueryAllAlarm"},
                                         std::pair{VPSDK_CMD_VIDEO_ALARM_COUNT, "CU_QueryAllAlarmCount"}}) {
    const std::string t = operation;
    // The command is kept as int32_t, the type Road takes, and as a plain variable that the road
    // lambda below can refer to.
    const int32_t command = type;
    const auto road = [&](auto set) { return Road<TodayVideoAlarmMsg>(command, today, set); };
    // Three kinds of -1 meet here: a level of any and an order of none go as all ones, while a
    // source or a device type of -1 is refused. The alarm query takes -1 as every device type, so
    // the rule for that field belongs to the operation and cannot be carried over by its name.
    rows.insert(rows.end(), {
        {t + " start", road([](TodayVideoAlarmMsg& b, int64_t v) { Put(b.m_record.beginTime, v); }), t, "startTime",
         Wire::kU32, Caller::kI64},
        {t + " end", road([](TodayVideoAlarmMsg& b, int64_t v) { Put(b.m_record.endTime, v); }), t, "endtime",
         Wire::kU32, Caller::kI64},
        {t + " level (-1: any)", road([](TodayVideoAlarmMsg& b, int64_t v) { Put(b.m_alarmLevel, v); }), t,
         "alarmLevel", Wire::kU32, Caller::kI32, Rule::kAllOnes},
        {t + " source", road([](TodayVideoAlarmMsg& b, int64_t v) { Put(b.m_record.source, v); }), t, "source",
         Wire::kU32, Caller::kI32},
        {t + " device type", road([](TodayVideoAlarmMsg& b, int64_t v) { Put(b.m_record.deviceType, v); }), t,
         "devtype", Wire::kU32, Caller::kI32},
        {t + " order (-1: none)", road([](TodayVideoAlarmMsg& b, int64_t v) { Put(b.m_orderType, v); }), t,
         "orderType", Wire::kU32, Caller::kI32, Rule::kAllOnes},
    });
  }
  const std::string all = "CU_QueryAllAlarm";
  // The road for the list alone, used for the paging and type fields below that have no row under
  // the count operation.
  const auto page = [&](auto set) { return Road<TodayVideoAlarmMsg>(VPSDK_CMD_TODAY_VIDEO_ALARM, today, set); };
  // The last row of this group uses another body and another command but is looked up under the
  // same CU_QueryAllAlarm. The first index and the count are plain numbers, so a -1 there is
  // refused and never turned into a page of 4294967295 alarms.
  rows.insert(rows.end(), {
      {all + " type", page([](TodayVideoAlarmMsg& b, int64_t v) { Put(b.m_record.type, v); }), all, "type",
       Wire::kU32, Caller::kI32},
      {all + " channel alarm type (-1: every type)",
       page([](TodayVideoAlarmMsg& b, int64_t v) { Put(b.m_record.channelAlarmType, v); }), all, "channelAlarmType",
       Wire::kU32, Caller::kI32, Rule::kAllOnes},
      {all + " first", page([](TodayVideoAlarmMsg& b, int64_t v) { Put(b.m_record.firstIndex, v); }), all, "firstNo",
       Wire::kU32, Caller::kI32},
      {all + " count", page([](TodayVideoAlarmMsg& b, int64_t v) { Put(b.m_record.count, v); }), all, "count",
       Wire::kU32, Caller::kI32},
      {all + " structure (-1: none)",
       Road<TodayVideoAlarmMsgNew>(VPSDK_CMD_TODAY_VIDEO_ALARM_MSG_NEW, [](TodayVideoAlarmMsgNew&) {},
                                   [](TodayVideoAlarmMsgNew& b, int64_t v) { Put(b.m_structureType, v); }),
       all, "structType", Wire::kU32, Caller::kI32, Rule::kAllOnes},
  });
  // The two confirmations spell the channel's key differently, "channelno" and "channel", so the
  // key travels in the tuple with the operation. The flag in front must match the operation,
  // because it is what makes the module choose it.
  for (const auto& [confirmed, operation, channelKey] : {std::tuple{uint8_t{0}, "cuAlarmUpdate", "channelno"},
                                                        std::tuple{uint8_t{1}, "CU_AlarmUpdateConfirm", "channel"}}) {
    const std::string u = operation;
    const uint8_t flag = confirmed;
    // Fills by channel id, which suits every row of this loop but one. The channel number row
    // builds its road by hand with byDevice.
    const auto road = [&](auto set) { return Road<ConfirmAlarmMsg>(VPSDK_CMD_CONFIRM_ALARM, confirm(flag), set); };
    // The status has one byte, so an int32 caller can overshoot it: 255 goes and 256 is refused.
    // Level and times come from 64-bit fields into 32 bits, so 4294967296 is a value the caller
    // can really give. The channel row names the device only, which is what makes m_channelNo the
    // number that is sent.
    rows.insert(rows.end(), {
        {u + " status", road([](ConfirmAlarmMsg& b, int64_t v) { Put(b.m_confirmData->status, v); }), u, "status",
         Wire::kU8, Caller::kI32},
        {u + " level", road([](ConfirmAlarmMsg& b, int64_t v) { Put(b.m_confirmData->alarmLevel, v); }), u,
         "alarmLevel", Wire::kU32, Caller::kI64},
        {u + " time", road([](ConfirmAlarmMsg& b, int64_t v) { Put(b.m_confirmData->alarmTime, v); }), u,
         "alarmTime", Wire::kU32, Caller::kI64},
        {u + " confirmed", road([](ConfirmAlarmMsg& b, int64_t v) { Put(b.m_confirmData->confirmTime, v); }), u,
         "confirmTime", Wire::kU32, Caller::kI64},
        {u + " channel of the caller's device",
         Road<ConfirmAlarmMsg>(VPSDK_CMD_CONFIRM_ALARM, byDevice(flag),
                               [](ConfirmAlarmMsg& b, int64_t v) { Put(b.m_confirmData->channelNo, v); }),
         u, channelKey, Wire::kU32, Caller::kI32},
    });
  }
  // Outside the loop because the new level is tried only with the flag at 0, the form that goes
  // out as cuAlarmUpdate.
  const std::string u = "cuAlarmUpdate";
  // The door times go into 64-bit fields, where every non-negative int64 fits: a begin can only
  // fail by being negative, and an end of -1 goes as 18446744073709551615. The numbers of a
  // transferred alarm follow kBits since they repeat a report, so -1 goes as 4294967295, but the
  // destination is the caller's own choice and a negative one is refused. CU_ClientAlarm is
  // reached from two bodies, one with a 64-bit time and one with a 32-bit time, hence the
  // different Caller.
  rows.insert(rows.end(), {
      {u + " new level",
       Road<ConfirmAlarmMsg>(VPSDK_CMD_CONFIRM_ALARM, confirm(0),
                             [](ConfirmAlarmMsg& b, int64_t v) { Put(b.m_confirmData->alarmNewLevel, v); }),
       u, "alarmNewLevel", Wire::kU32, Caller::kI32},
      // Both roads of the client alarm: a channel of the tree, and the caller's own record.
      {"CU_ClientAlarm time of a channel",
       Road<ClientAlarmToServerMsg>(
           VPSDK_CMD_CLIENT_ALARM_TO_SERVER,
           [](ClientAlarmToServerMsg& b) { BoundedCopy(b.m_channelId, "dev1$1$0$2"); },
           [](ClientAlarmToServerMsg& b, int64_t v) { Put(b.m_alarmTime, v); }),
       "CU_ClientAlarm", "alarmTime", Wire::kU32, Caller::kI64},
      {"CU_ClientAlarm time of the caller's record",
       Road<RequestAlarmMsg>(
           VPSDK_CMD_REQUEST_ALARM, [](RequestAlarmMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); },
           [](RequestAlarmMsg& b, int64_t v) { Put(b.m_alarmTime, v); }),
       "CU_ClientAlarm", "alarmTime", Wire::kU32, Caller::kI32},
      {"QueryDoorInAndOut begin",
       Road<QueryDoorInAndOutMsg>(VPSDK_CMD_QUERY_DOOR_IN_AND_OUT, [](QueryDoorInAndOutMsg&) {},
                                  [](QueryDoorInAndOutMsg& b, int64_t v) { Put(b.m_timeBegin, v); }),
       "QueryDoorInAndOut", "timeBegin", Wire::kU64, Caller::kI64},
      {"QueryDoorInAndOut end (-1: no end)",
       Road<QueryDoorInAndOutMsg>(VPSDK_CMD_QUERY_DOOR_IN_AND_OUT, [](QueryDoorInAndOutMsg&) {},
                                  [](QueryDoorInAndOutMsg& b, int64_t v) { Put(b.m_timeEnd, v); }),
       "QueryDoorInAndOut", "timeEnd", Wire::kU64, Caller::kI64, Rule::kAllOnes},
      {"NotifyAlarmSchemeChange kind",
       Road<NotifySchemeInvalidateMsg>(VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE, [](NotifySchemeInvalidateMsg&) {},
                                       [](NotifySchemeInvalidateMsg& b, int64_t v) { Put(b.m_notifyType, v); }),
       "NotifyAlarmSchemeChange", "NotifyType", Wire::kU32, Caller::kI32},
      {"cuTransferAlarm destination",
       Road<ADSTransferAlarmMsg>(VPSDK_CMD_ADS_TRANSFER_ALARM, transfer,
                                 [](ADSTransferAlarmMsg& b, int64_t v) { Put(b.m_dstId, v); }),
       "cuTransferAlarm", "dstId", Wire::kU32, Caller::kI32},
      // The alarm's own numbers are those of the report it was told.
      {"cuTransferAlarm type",
       Road<ADSTransferAlarmMsg>(VPSDK_CMD_ADS_TRANSFER_ALARM, transfer,
                                 [](ADSTransferAlarmMsg& b, int64_t v) { Put(b.m_alarmType, v); }),
       "cuTransferAlarm", "Type", Wire::kU32, Caller::kI32, Rule::kBits},
      {"cuTransferAlarm level",
       Road<ADSTransferAlarmMsg>(VPSDK_CMD_ADS_TRANSFER_ALARM, transfer,
                                 [](ADSTransferAlarmMsg& b, int64_t v) { Put(b.m_alarmLevel, v); }),
       "cuTransferAlarm", "AlarmLevel", Wire::kU32, Caller::kI32, Rule::kBits},
      {"cuTransferAlarm channel alarm type",
       Road<ADSTransferAlarmMsg>(VPSDK_CMD_ADS_TRANSFER_ALARM, transfer,
                                 [](ADSTransferAlarmMsg& b, int64_t v) { Put(b.m_channelAlarmType, v); }),
       "cuTransferAlarm", "channelAlarmType", Wire::kU32, Caller::kI32, Rule::kBits},
      {"cuTransferAlarm status",
       Road<ADSTransferAlarmMsg>(VPSDK_CMD_ADS_TRANSFER_ALARM, transfer,
                                 [](ADSTransferAlarmMsg& b, int64_t v) { Put(b.m_alarmStatus, v); }),
       "cuTransferAlarm", "Status", Wire::kU32, Caller::kI32, Rule::kBits},
      {"cuTransferAlarm device type",
       Road<ADSTransferAlarmMsg>(VPSDK_CMD_ADS_TRANSFER_ALARM, transfer,
                                 [](ADSTransferAlarmMsg& b, int64_t v) { Put(b.m_deviceType, v); }),
       "cuTransferAlarm", "DeviceType", Wire::kU32, Caller::kI32, Rule::kBits},
  });
  // The confirmed alarm's type: the caller names the device, so the type
  // does not choose where the confirmation goes.
  for (const auto& [confirmed, operation] : {std::pair{uint8_t{0}, "cuAlarmUpdate"},
                                             std::pair{uint8_t{1}, "CU_AlarmUpdateConfirm"}}) {
    // The type gets both operations with byDevice in place of the channel fill used for the other
    // confirmation fields. The fill sets 5 first and the setter replaces it, so the value under
    // test is what leaves.
    rows.push_back({std::string(operation) + " type",
                    Road<ConfirmAlarmMsg>(VPSDK_CMD_CONFIRM_ALARM, byDevice(confirmed),
                                          [](ConfirmAlarmMsg& b, int64_t v) { Put(b.m_confirmData->alarmType, v); }),
                    operation, "type", Wire::kU32, Caller::kI32});
  }
  // Everything gathered above runs here on one session, and module_ is read by the roads only now.
  // Rows added after this call would never be tried.
  ExpectFieldBounds(rows);
}

// The regression the door counts met: the caller's "no end" (-1) and a begin
// past 32 bits reach the server whole, and the counts come back.
TEST_F(FieldBoundsTest, DoorCountsWithoutAnEndAreCounted) {
  // gtest makes a new fixture object for each test, so this test cannot lean on the stage of the
  // one before it and starts the same alarm server again.
  module_ = StartListed("tools/ads_server/ads_server.py", {}, {{"dev1", 1, 1, 2}}, VPSDK_MODULE_KIND_ADS,
                        [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
  ASSERT_NE(nullptr, module_);
  struct Row {
    int64_t begin;
    // A value of -1 leaves the range open. If it were taken as an ordinary time it would lie
    // before every begin, and the first row could not count 12 and 5.
    int64_t end;
    int32_t in;
    int32_t out;
  } const rows[] = {
      {0, -1, 12, 5},
      {1700000180, -1, 9, 2},
      {0, 1700000100, 2, 2},
      {(int64_t{1} << 32) + 5, -1, 0, 0},
  };
  for (const Row& row : rows) {
    // Puts the range, such as "0..-1", into each failure message of this pass; the checks below
    // are the same for all rows and would not tell which one failed.
    SCOPED_TRACE(std::to_string(row.begin) + ".." + std::to_string(row.end));
    const VPSDKMessagePtr answer = AskModule(module_, VPSDK_CMD_QUERY_DOOR_IN_AND_OUT, [&](VPSDKCBMessage& raw) {
      auto& b = static_cast<QueryDoorInAndOutMsg&>(raw);
      // All rows ask about the same department, so the counts differ only through the time range.
      BoundedCopy(b.m_depId, "001");
      b.m_timeBegin = row.begin;
      b.m_timeEnd = row.end;
    });
    // The answer is dereferenced right after this, so a request that got none has to end the test
    // here.
    ASSERT_TRUE(answer);
    // Also an ASSERT: after a failed request the counts in the body say nothing, and comparing
    // them would only hide the real error.
    ASSERT_EQ(0, answer->GetInnerMsg()->m_retVal);
    // The answer comes back in the same body type as the request, with the counts filled in beside
    // the range that was asked for.
    EXPECT_EQ(row.in, answer->Body<QueryDoorInAndOutMsg>()->m_inDoorCount);
    EXPECT_EQ(row.out, answer->Body<QueryDoorInAndOutMsg>()->m_outDoorCount);
  }
}

// ---- The device-management server ----------------------------------------------------

TEST_F(FieldBoundsTest, DeviceRequestsCarryTheCallersNumbersAsTheirFieldsHoldThem) {
  // dev2 has a channel past what one byte holds.
  module_ = StartListed("tools/dms_server/dms_server.py", {}, {{"dev1", 1, 1, 2}, {"dev2", 1, 1, 256}},
                        VPSDK_MODULE_KIND_DMS,
                        [](VPSDKModule* m) { return static_cast<DMSClientMdl*>(m)->IsConfirmed("srv1"); });
  // The readiness question above is IsConfirmed on DMSClientMdl, not IsLoggedIn as for the alarm
  // and power servers, so the lambda's cast has to name this class.
  ASSERT_NE(nullptr, module_);
  using W = Wire;
  using K = Caller;
  using R = Rule;
  // The face library's batch operation (3) is the one the server knows as 1.
  FieldBound faceLibrary = DeviceField<OperateFaceLibMsg>(
      "operation", VPSDK_CMD_OPERATE_FACE_LIB, "CUFaceRecongnitionReg", "type", W::kU32, K::kI32, R::kFits,
      [](OperateFaceLibMsg& b, int64_t v) { Put(b.m_operateType, v); });
  // Two of the caller's numbers share one on the wire: both 1 and 3 are expected as "1". All other
  // non-negative values are expected unchanged, so 2 gives "2" and 2147483647 stays as it is.
  faceLibrary.held = [](int64_t v) -> std::optional<std::string> {
    // No negative has a meaning for this field, -1 included, so all of them must be refused before
    // the translation below is considered.
    if (v < 0) return std::nullopt;
    return std::to_string(v == 3 ? 1 : v);
  };
  // DeviceField fills srv1 and the channel where the body has such a member; the optional last
  // argument then adds what a row still needs, and the number is set last. The second command
  // needs that: with m_type at 2 the "command" on the wire is taken from m_altCommand. The alarm's
  // status is a byte on both sides, so no value of the caller can overshoot it, while the PTZ
  // codes are int32 on the caller's side and must be refused from 256 on.
  ExpectFieldBounds({
      DeviceField<PtzCtrlOutMsg>("channel", VPSDK_CMD_PTZ_CTRL_OUT, "cuControlOut", "channelno", W::kU32, K::kI32,
                                      R::kFits, [](PtzCtrlOutMsg& b, int64_t v) { Put(b.m_channelNo, v); }),
      DeviceField<PtzCtrlOutMsg>("command", VPSDK_CMD_PTZ_CTRL_OUT, "cuControlOut", "command", W::kU32, K::kI32,
                                      R::kFits, [](PtzCtrlOutMsg& b, int64_t v) { Put(b.m_command, v); }),
      DeviceField<PtzCtrlOutMsg>("second command", VPSDK_CMD_PTZ_CTRL_OUT, "cuControlOut", "command", W::kU32,
                                      K::kI32, R::kFits, [](PtzCtrlOutMsg& b, int64_t v) { Put(b.m_altCommand, v); },
                                      [](PtzCtrlOutMsg& b) { b.m_type = 2; }),
      DeviceField<PtzCtrlOutMsg>("type", VPSDK_CMD_PTZ_CTRL_OUT, "cuControlOut", "type", W::kU32, K::kI32, R::kFits,
                                      [](PtzCtrlOutMsg& b, int64_t v) { Put(b.m_type, v); }),
      DeviceField<RequestAlarmMsg>("channel (-1: none)", VPSDK_CMD_REQUEST_ALARM, "cuAlarm", "channelno", W::kU32,
                                        K::kI32, R::kAllOnes,
                                        [](RequestAlarmMsg& b, int64_t v) { Put(b.m_channelNo, v); }),
      DeviceField<RequestAlarmMsg>("type (-1: none)", VPSDK_CMD_REQUEST_ALARM, "cuAlarm", "type", W::kU32,
                                        K::kI32, R::kAllOnes,
                                        [](RequestAlarmMsg& b, int64_t v) { Put(b.m_alarmType, v); }),
      DeviceField<RequestAlarmMsg>("level", VPSDK_CMD_REQUEST_ALARM, "cuAlarm", "alarmLevel", W::kU32, K::kI32,
                                        R::kFits, [](RequestAlarmMsg& b, int64_t v) { Put(b.m_alarmLevel, v); }),
      DeviceField<RequestAlarmMsg>("time", VPSDK_CMD_REQUEST_ALARM, "cuAlarm", "alarmTime", W::kU32, K::kI32,
                                        R::kFits, [](RequestAlarmMsg& b, int64_t v) { Put(b.m_alarmTime, v); }),
      DeviceField<RequestAlarmMsg>("device type", VPSDK_CMD_REQUEST_ALARM, "cuAlarm", "devtype", W::kU32, K::kI32,
                                        R::kFits, [](RequestAlarmMsg& b, int64_t v) { Put(b.m_devType, v); }),
      DeviceField<RequestAlarmMsg>("position kind", VPSDK_CMD_REQUEST_ALARM, "cuAlarm", "gpsType", W::kU32,
                                        K::kI32, R::kFits, [](RequestAlarmMsg& b, int64_t v) { Put(b.m_gpsType, v); }),
      DeviceField<IntelligentManualTrackMsg>(
          "object (-1: none)", VPSDK_CMD_INTELLIGENT_MANUAL_TRACK, "cuTracker", "object", W::kU32, K::kI32,
          R::kAllOnes, [](IntelligentManualTrackMsg& b, int64_t v) { Put(b.m_value, v); }),
      DeviceField<IntelligentManualTrackMsg>(
          "left", VPSDK_CMD_INTELLIGENT_MANUAL_TRACK, "cuTracker", "left", W::kU32, K::kI32, R::kFits,
          [](IntelligentManualTrackMsg& b, int64_t v) { Put(b.m_points[0], v); }),
      DeviceField<IntelligentManualTrackMsg>(
          "bottom", VPSDK_CMD_INTELLIGENT_MANUAL_TRACK, "cuTracker", "bottom", W::kU32, K::kI32, R::kFits,
          [](IntelligentManualTrackMsg& b, int64_t v) { Put(b.m_points[3], v); }),
      DeviceField<QueryPersonCountMsg>("start", VPSDK_CMD_QUERY_PERSON_COUNT, "cuStartQPersonCount", "startTime",
                                            W::kU32, K::kI32, R::kFits,
                                            [](QueryPersonCountMsg& b, int64_t v) { Put(b.m_values[0], v); }),
      DeviceField<QueryPersonCountMsg>("end", VPSDK_CMD_QUERY_PERSON_COUNT, "cuStartQPersonCount", "endtime",
                                            W::kU32, K::kI32, R::kFits,
                                            [](QueryPersonCountMsg& b, int64_t v) { Put(b.m_values[1], v); }),
      DeviceField<QueryPersonCountMsg>("granularity", VPSDK_CMD_QUERY_PERSON_COUNT, "cuStartQPersonCount",
                                            "granularity", W::kU32, K::kI32, R::kFits,
                                            [](QueryPersonCountMsg& b, int64_t v) { Put(b.m_values[2], v); }),
      DeviceField<StopQueryPersonCountMsg>(
          "session", VPSDK_CMD_STOP_QUERY_PERSON_COUNT, "cuStopQPersonCount", "querySession", W::kU32, K::kI32,
          R::kBits, [](StopQueryPersonCountMsg& b, int64_t v) { Put(b.m_value, v); }),
      DeviceField<QueryPersonCountByPageMsg>(
          "session", VPSDK_CMD_QUERY_PERSON_COUNT_BY_PAGE, "cuQPersonCount", "querySession", W::kU32, K::kI32,
          R::kBits, [](QueryPersonCountByPageMsg& b, int64_t v) { Put(b.m_values[0], v); }),
      DeviceField<QueryPersonCountByPageMsg>(
          "first", VPSDK_CMD_QUERY_PERSON_COUNT_BY_PAGE, "cuQPersonCount", "beginNum", W::kU32, K::kI32, R::kFits,
          [](QueryPersonCountByPageMsg& b, int64_t v) { Put(b.m_values[1], v); }),
      DeviceField<QueryPersonCountByPageMsg>(
          "count", VPSDK_CMD_QUERY_PERSON_COUNT_BY_PAGE, "cuQPersonCount", "count", W::kU32, K::kI32, R::kFits,
          [](QueryPersonCountByPageMsg& b, int64_t v) { Put(b.m_values[2], v); }),
      DeviceField<ControlDevBurnerMsg>("control", VPSDK_CMD_CONTROL_DEV_BURNER, "CU_ControlDevBurner",
                                            "_controlType", W::kU32, K::kI32, R::kFits,
                                            [](ControlDevBurnerMsg& b, int64_t v) { Put(b.m_controlType, v); }),
      DeviceField<ControlDevBurnerMsg>("mode (-1: none)", VPSDK_CMD_CONTROL_DEV_BURNER, "CU_ControlDevBurner",
                                            "_emMode", W::kU32, K::kI32, R::kAllOnes,
                                            [](ControlDevBurnerMsg& b, int64_t v) { Put(b.m_mode, v); }),
      DeviceField<ControlDevBurnerMsg>("packing (-1: none)", VPSDK_CMD_CONTROL_DEV_BURNER,
                                            "CU_ControlDevBurner", "_emPack", W::kU32, K::kI32, R::kAllOnes,
                                            [](ControlDevBurnerMsg& b, int64_t v) { Put(b.m_pack, v); }),
      DeviceField<GetDevBurnerCDStateMsg>(
          "burner (-1: every one)", VPSDK_CMD_GET_DEV_BURNER_CD_STATE, "CU_GetDevBurnerCDState", "_burnerId", W::kU32,
          K::kI32, R::kAllOnes, [](GetDevBurnerCDStateMsg& b, int64_t v) { Put(b.m_burnerId, v); }),
      DeviceField<QueryIvsfAlarmCountMsg>(
          "alarm type (-1: any)", VPSDK_CMD_QUERY_IVSF_ALARM_COUNT, "CU_StartFindIvsfAlarm", "_alarmType", W::kU32,
          K::kI32, R::kAllOnes, [](QueryIvsfAlarmCountMsg& b, int64_t v) { Put(b.m_alarmType, v); }),
      DeviceField<QueryIvsfAlarmDataMsg>(
          "sequence", VPSDK_CMD_QUERY_IVSF_ALARM_DATA, "CU_DoFindIvsfAlarm", "_querySequence", W::kU32, K::kI32,
          R::kBits, [](QueryIvsfAlarmDataMsg& b, int64_t v) { Put(b.m_querySequence, v); }),
      DeviceField<QueryIvsfAlarmDataMsg>(
          "first", VPSDK_CMD_QUERY_IVSF_ALARM_DATA, "CU_DoFindIvsfAlarm", "_beginNum", W::kU32, K::kI32, R::kFits,
          [](QueryIvsfAlarmDataMsg& b, int64_t v) { Put(b.m_beginNum, v); }),
      DeviceField<QueryIvsfAlarmDataMsg>(
          "count", VPSDK_CMD_QUERY_IVSF_ALARM_DATA, "CU_DoFindIvsfAlarm", "_needCount", W::kU32, K::kI32, R::kFits,
          [](QueryIvsfAlarmDataMsg& b, int64_t v) { Put(b.m_needCount, v); }),
      DeviceField<StopIvsfAlarmQueryMsg>(
          "sequence", VPSDK_CMD_STOP_IVSF_ALARM_QUERY, "CU_StopFindIvsfAlarm", "_querySequence", W::kU32, K::kI32,
          R::kBits, [](StopIvsfAlarmQueryMsg& b, int64_t v) { Put(b.m_querySequence, v); }),
      DeviceField<QueryFaceDataMsg>("sequence", VPSDK_CMD_QUERY_FACE_DATA, "CU_DoFindFace", "_querySequence",
                                         W::kU32, K::kI32, R::kBits,
                                         [](QueryFaceDataMsg& b, int64_t v) { Put(b.m_querySequence, v); }),
      DeviceField<QueryFaceDataMsg>("count", VPSDK_CMD_QUERY_FACE_DATA, "CU_DoFindFace", "_needCount", W::kU32,
                                         K::kI32, R::kFits,
                                         [](QueryFaceDataMsg& b, int64_t v) { Put(b.m_needCount, v); }),
      DeviceField<StopFaceQueryMsg>("sequence", VPSDK_CMD_STOP_FACE_QUERY, "CU_StopFindFace", "_querySequence",
                                         W::kU32, K::kI32, R::kBits,
                                         [](StopFaceQueryMsg& b, int64_t v) { Put(b.m_querySequence, v); }),
      DeviceField<FocuseControlMsg>("control (-1: none)", VPSDK_CMD_FOCUSE_CONTROL, "focuseControl",
                                         "focuseControl", W::kU32, K::kI32, R::kAllOnes,
                                         [](FocuseControlMsg& b, int64_t v) { Put(b.m_focuseControl, v); }),
      DeviceField<GetEncodePlanMsg>("channel", VPSDK_CMD_GET_ENCODE_PLAN, "CU_GetEncodePlan", "_channel", W::kU32,
                                         K::kI32, R::kFits, [](GetEncodePlanMsg& b, int64_t v) { Put(b.m_channel, v); }),
      DeviceField<GetEncodePlanMsg>("expected time", VPSDK_CMD_GET_ENCODE_PLAN, "CU_GetEncodePlan", "_expectTime",
                                         W::kU32, K::kI32, R::kFits,
                                         [](GetEncodePlanMsg& b, int64_t v) { Put(b.m_expectedTime, v); }),
      DeviceField<GetEncodePlanMsg>("capacity", VPSDK_CMD_GET_ENCODE_PLAN, "CU_GetEncodePlan", "_capacity",
                                         W::kU32, K::kI32, R::kFits,
                                         [](GetEncodePlanMsg& b, int64_t v) { Put(b.m_capacity, v); }),
      DeviceField<SetEncodePlanMsg>("bit rate", VPSDK_CMD_SET_ENCODE_PLAN, "CU_SetEncodePlan", "_bitRate",
                                         W::kU32, K::kI32, R::kFits,
                                         [](SetEncodePlanMsg& b, int64_t v) { Put(b.m_bitRate, v); }),
      DeviceField<PtzSaveCruiseMsg>("route (-1: none)", VPSDK_CMD_PTZ_SAVE_CRUISE_EX, "cuSaveCruise", "CruiseId",
                                         W::kU32, K::kI32, R::kAllOnes,
                                         [](PtzSaveCruiseMsg& b, int64_t v) { Put(b.m_cruiseId, v); }),
      DeviceField<PtzSitMsg>("x", VPSDK_CMD_PTZ_SIT, "cuSit", "pointX", W::kU32, K::kI32, R::kFits,
                                  [](PtzSitMsg& b, int64_t v) { Put(b.m_pointX, v); }),
      DeviceField<PtzSitMsg>("extend", VPSDK_CMD_PTZ_SIT, "cuSit", "extend", W::kU32, K::kI32, R::kFits,
                                  [](PtzSitMsg& b, int64_t v) { Put(b.m_extend, v); }),
      DeviceField<PtzSitMsg>("y", VPSDK_CMD_PTZ_SIT, "cuSit", "pointY", W::kU32, K::kI32, R::kFits,
                             [](PtzSitMsg& b, int64_t v) { Put(b.m_pointY, v); }),
      DeviceField<PtzSitMsg>("z", VPSDK_CMD_PTZ_SIT, "cuSit", "pointZ", W::kU32, K::kI32, R::kFits,
                             [](PtzSitMsg& b, int64_t v) { Put(b.m_pointZ, v); }),
      // The operation codes are one byte on the wire.
      DeviceField<PtzOpenOperMsg>("code", VPSDK_CMD_PTZ_OPEN_OPER, "cuPtz", "direct", W::kU8, K::kI32, R::kFits,
                                  [](PtzOpenOperMsg& b, int64_t v) { Put(b.m_operCode, v); }),
      DeviceField<PtzPrePointOperMsg>("operation", VPSDK_CMD_PTZ_PRE_POINT_OPER, "cuPrePoint", "type", W::kU8,
                                      K::kI32, R::kFits,
                                      [](PtzPrePointOperMsg& b, int64_t v) { Put(b.m_pointType, v); }),
      DeviceField<PtzTimePrePointOperMsg>("timed operation", VPSDK_CMD_PTZ_TIME_PRE_POINT_OPER, "cuPrePoint", "type",
                                          W::kU8, K::kI32, R::kFits,
                                          [](PtzTimePrePointOperMsg& b, int64_t v) { Put(b.m_pointType, v); }),
      DeviceField<RequestAlarmMsg>("status", VPSDK_CMD_REQUEST_ALARM, "cuAlarm", "status", W::kU8, K::kU8, R::kFits,
                                   [](RequestAlarmMsg& b, int64_t v) { Put(b.m_alarmStatus, v); }),
      DeviceField<IntelligentManualTrackMsg>(
          "top", VPSDK_CMD_INTELLIGENT_MANUAL_TRACK, "cuTracker", "top", W::kU32, K::kI32, R::kFits,
          [](IntelligentManualTrackMsg& b, int64_t v) { Put(b.m_points[1], v); }),
      DeviceField<IntelligentManualTrackMsg>(
          "right", VPSDK_CMD_INTELLIGENT_MANUAL_TRACK, "cuTracker", "right", W::kU32, K::kI32, R::kFits,
          [](IntelligentManualTrackMsg& b, int64_t v) { Put(b.m_points[2], v); }),
      DeviceField<QueryFaceDataMsg>("first", VPSDK_CMD_QUERY_FACE_DATA, "CU_DoFindFace", "_beginNum", W::kU32,
                                    K::kI32, R::kFits, [](QueryFaceDataMsg& b, int64_t v) { Put(b.m_beginNum, v); }),
      DeviceField<SetDeviceOsdInfoMsgEx>("remaining", VPSDK_CMD_SET_DEVICE_OSD_INFO_EX, "cuSaveData", "remaintime",
                                         W::kU32, K::kI32, R::kFits,
                                         [](SetDeviceOsdInfoMsgEx& b, int64_t v) { Put(b.m_remaining, v); },
                                         [](SetDeviceOsdInfoMsgEx& b) { b.m_camera = "dev1$1$0$2"; }),
      DeviceField<SetEncodePlanMsg>("channel", VPSDK_CMD_SET_ENCODE_PLAN, "CU_SetEncodePlan", "_channel", W::kU32,
                                    K::kI32, R::kFits, [](SetEncodePlanMsg& b, int64_t v) { Put(b.m_channel, v); }),
      DeviceField<SetEncodePlanMsg>("expected time", VPSDK_CMD_SET_ENCODE_PLAN, "CU_SetEncodePlan", "_expectTime",
                                    W::kU32, K::kI32, R::kFits,
                                    [](SetEncodePlanMsg& b, int64_t v) { Put(b.m_expectedTime, v); }),
      DeviceField<ExtractFacePicMsg>("height", VPSDK_CMD_EXTRACT_FACE_PIC, "CU_DetectFace", "_picHeight", W::kU32,
                                     K::kI32, R::kFits, [](ExtractFacePicMsg& b, int64_t v) { Put(b.m_picHeight, v); }),
      DeviceField<ExtractFacePicMsg>("width", VPSDK_CMD_EXTRACT_FACE_PIC, "CU_DetectFace", "_picWidth", W::kU32,
                                     K::kI32, R::kFits, [](ExtractFacePicMsg& b, int64_t v) { Put(b.m_picWidth, v); }),
      faceLibrary,
      DeviceField<PtzLockCameraMsg>("command", VPSDK_CMD_PTZ_LOCK_CAMERA, "cuPtzArrange", "command", W::kU32,
                                         K::kI32, R::kFits, [](PtzLockCameraMsg& b, int64_t v) { Put(b.m_command, v); }),
  });
  // A snapshot's channel is the tree's, one byte on the wire: the tree's
  // channel 256 is refused, never sent as channel 0.
  for (const auto& [number, sent] : {std::pair{255, true}, std::pair{256, false}}) {
    // The number under test is not a field of the body here but the last part of the channel id,
    // so it cannot be a table row and is tried by hand at the byte's largest value and one past
    // it.
    const std::string channel = std::to_string(number);
    SCOPED_TRACE("snapshot of channel " + channel);
    // The journal keeps growing over the test, so the count before the request is the base for
    // both outcomes: one line more, or none.
    const size_t before = server_->linesOf("cuSnapPic").size();
    const VPSDKMessagePtr answer = AskModule(module_, VPSDK_CMD_REMOTE_DEVICE_SNAP, [&](VPSDKCBMessage& raw) {
      auto& b = static_cast<RemoteDeviceSnapMsg&>(raw);
      BoundedCopy(b.m_serverId, "srv1");
      // The last part of the id becomes the one-byte channel number. For 256 the low eight bits
      // are 0, so a plain cut would photograph a different channel without any error.
      b.m_camera = ("dev2$1$0$" + channel).c_str();
    });
    ASSERT_TRUE(answer);
    if (sent) {
      // Compares against the one refusal code and not with 0, since this check is only about
      // whether the number was accepted, not about how the snapshot itself ended.
      EXPECT_NE(kValueDoesNotFit, answer->GetInnerMsg()->m_retVal);
      // Waits for the new line before it is read. An ASSERT is needed because the next check reads
      // the entry at index before, which does not exist until the count reaches before + 1.
      ASSERT_TRUE(WaitJournalCount("cuSnapPic", before + 1));
      // Entries are counted from 0, so index before is the first line added by this request: with
      // 4 lines already there, it is the entry at index 4.
      EXPECT_EQ("255", Field("cuSnapPic", before, "channelno"));
    } else {
      // The return code alone would not prove that nothing went out, so the refusal is checked
      // twice: by the code, and by the number of journal lines having stayed the same.
      EXPECT_EQ(kValueDoesNotFit, answer->GetInnerMsg()->m_retVal);
      EXPECT_EQ(before, server_->linesOf("cuSnapPic").size()) << "nothing was sent";
    }
  }
}

// ---- The power-environment server ----------------------------------------------------

TEST_F(FieldBoundsTest, PowerEnvironmentRequestsCarryTheCallersNumbersAsTheirFieldsHoldThem) {
  module_ = StartListed("tools/pes_server/pes_server.py",
                        {"--users", std::to_string(kClientId), "--devices", "host1:2"}, {{"host1", 1, 1, 1, 0, 2}},
                        VPSDK_MODULE_KIND_PES,
                        [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
  ASSERT_NE(nullptr, module_);
  // A door is a channel of the host, so the full channel id is needed here, whereas the alarm host
  // and the electric net are addressed by the bare host1.
  const auto door = [](SetDoorCmdMsg& b) { BoundedCopy(b.m_channelId, "host1$7$0$2"); };
  // The body carries a small array whose slots differ in meaning: slot 0 says what is being
  // switched and slot 1 is the new state. The fill fixes slot 0, and the state row then writes
  // slot 1 without disturbing it.
  const auto host = [](SetAHostMsg& b) {
    BoundedCopy(b.m_channelId, "host1");
    b.m_values[0] = 1;  // the host itself
  };
  // The times sit in different arrays: the door command has start and end in m_values, the alarm
  // host in m_params, because its m_values are taken by target and state. They are 64-bit on the
  // caller's side and 32-bit on the wire, so 4294967295 still goes and 4294967296 is refused. No
  // row here gives -1 a meaning, so an end of -1 is refused, unlike the open end of an alarm
  // query.
  ExpectFieldBounds({
      {"cuDoorProgram command", Road<SetDoorCmdMsg>(VPSDK_CMD_SET_DOOR_CMD, door,
                                                    [](SetDoorCmdMsg& b, int64_t v) { Put(b.m_command, v); }),
       "cuDoorProgram", "Type", Wire::kU32, Caller::kI32},
      {"cuDoorProgram start", Road<SetDoorCmdMsg>(VPSDK_CMD_SET_DOOR_CMD, door,
                                                  [](SetDoorCmdMsg& b, int64_t v) { Put(b.m_values[0], v); }),
       "cuDoorProgram", "StartTime", Wire::kU32, Caller::kI64},
      {"cuDoorProgram end", Road<SetDoorCmdMsg>(VPSDK_CMD_SET_DOOR_CMD, door,
                                                [](SetDoorCmdMsg& b, int64_t v) { Put(b.m_values[1], v); }),
       "cuDoorProgram", "EndTime", Wire::kU32, Caller::kI64},
      {"cuSetAlarmHost state", Road<SetAHostMsg>(VPSDK_CMD_SET_A_HOST, host,
                                                 [](SetAHostMsg& b, int64_t v) { Put(b.m_values[1], v); }),
       "cuSetAlarmHost", "Type", Wire::kU32, Caller::kI32},
      {"cuSetAlarmHost start", Road<SetAHostMsg>(VPSDK_CMD_SET_A_HOST, host,
                                                 [](SetAHostMsg& b, int64_t v) { Put(b.m_params[0], v); }),
       "cuSetAlarmHost", "StartTime", Wire::kU32, Caller::kI64},
      {"cuSetAlarmHost end", Road<SetAHostMsg>(VPSDK_CMD_SET_A_HOST, host,
                                               [](SetAHostMsg& b, int64_t v) { Put(b.m_params[1], v); }),
       "cuSetAlarmHost", "EndTime", Wire::kU32, Caller::kI64},
      {"cuSetElectricNet command",
       Road<PowerGridControlMsg>(VPSDK_CMD_POWER_GRID_CONTROL,
                                 [](PowerGridControlMsg& b) { BoundedCopy(b.m_channelId, "host1"); },
                                 [](PowerGridControlMsg& b, int64_t v) { Put(b.m_value, v); }),
       "cuSetElectricNet", "Type", Wire::kU32, Caller::kI32},
  });
}

}  // namespace
}  // namespace VPSdk::server_test
