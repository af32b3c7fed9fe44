// The message translation on its own: a body in, the events it posts and the
// values it keeps out, in the order they happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/ReplyRecords.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/client/vpsdk/PDLLTranslate.h"
#include "platform/client/vpsdk/tests/TranslateSink.h"

namespace VPSdk::pdll {
namespace {

// Runs bodies through the translation and compares the complete log, so an extra event, a missing
// one or a changed order fails. "post N" is an event of kind N; "kept" and "user" are values
// stored on the way.
TEST(Translate, PostsTheKindEachTypeCallsFor) {
  struct Case {
    int32_t cmd;
    int32_t bodyKind;
    int32_t ret;
    std::vector<std::string> log;
  };
  // The same command can depend on the kind of body: VPSDK_CMD_GET_GROUP posts as a response and
  // is silent as a notice. A failed result does not silence a row by itself, as the video row with
  // 7 and the picture row with 3 show. Logout clears the user after its event, the reverse of
  // login, which stores first.
  const Case cases[] = {
      {VPSDK_CMD_OPEN_VIDEO, VPSDK_MSG_RESPONSE, 7, {"post 1"}},
      {VPSDK_CMD_CLOSE_VIDEO, VPSDK_MSG_RESPONSE, 0, {"post 1"}},
      {VPSDK_CMD_CMS_CLOSE, VPSDK_MSG_NOTIFY, 0, {"post 1"}},
      {VPSDK_CMD_GET_GROUP, VPSDK_MSG_NOTIFY, 0, {}},
      {VPSDK_CMD_GET_GROUP, VPSDK_MSG_RESPONSE, 0, {"post 1"}},
      {VPSDK_CMD_LOGOUT, VPSDK_MSG_RESPONSE, 0, {"post 1", "user 0"}},
      {203, VPSDK_MSG_RESPONSE, 0, {"post 1"}},
      {211, VPSDK_MSG_RESPONSE, 0, {"post 1"}},
      {82, VPSDK_MSG_NOTIFY, 0, {}},
      {302, VPSDK_MSG_RESPONSE, 0, {}},
      {407, VPSDK_MSG_RESPONSE, 0, {}},
      {408, VPSDK_MSG_RESPONSE, 0, {}},
      {409, VPSDK_MSG_RESPONSE, 0, {}},
      {316, VPSDK_MSG_NOTIFY, 0, {}},
      {1015, VPSDK_MSG_RESPONSE, 0, {"post 29"}},
      {1016, VPSDK_MSG_RESPONSE, 0, {"post 30"}},
      {VPSDK_CMD_SHARE_VIDEO_NOTIFY, VPSDK_MSG_NOTIFY, 0, {"post 24"}},
      {VPSDK_CMD_QUERY_RESP_FTP_PIC, VPSDK_MSG_RESPONSE, 3, {"kept", "post 17"}},
      {VPSDK_CMD_OPERATOR_REMOTE_FILE, VPSDK_MSG_RESPONSE, 0, {"post 23"}},
      {VPSDK_CMD_PTZ_SIT_ALARM_INFO, VPSDK_MSG_NOTIFY, 0, {"post 19"}},
      {VPSDK_CMD_CMS_ALARM_NOTIFY, VPSDK_MSG_NOTIFY, 0, {"post 33"}},
      {VPSDK_CMD_A_HOST_REPORT, VPSDK_MSG_NOTIFY, 0, {"post 28"}},
      {VPSDK_CMD_DEVICE_SNAP_NOTIFY, VPSDK_MSG_NOTIFY, 0, {"post 26"}},
      {VPSDK_CMD_NOTIFY_SCHEDULE_CHANGE, VPSDK_MSG_NOTIFY, 0, {"post 34"}},
      {VPSDK_CMD_NOTIFY_SCHEDULE_STATE_CHANGE, VPSDK_MSG_NOTIFY, 0, {"post 35"}},
      {VPSDK_CMD_NOTIFY_DISPATCH_INFO, VPSDK_MSG_NOTIFY, 0, {"post 36"}},
      {VPSDK_CMD_REPORT_ALARM_HOST_STATUS, VPSDK_MSG_NOTIFY, 0, {"post 27"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    // The body is made from the command number, so each row gets the class registered for it. The
    // message holds the body and has to stay alive while the body is used.
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(c.cmd));
    VPSDKCBMessage* body = msg->GetInnerMsg();
    ASSERT_NE(nullptr, body);
    // The header is filled in by hand, since no request or answer has passed through a module that
    // would have set it.
    body->m_cmd = c.cmd;
    body->m_msgKind = c.bodyKind;
    body->m_sequence = 55;
    body->m_retVal = c.ret;
    Sink sink;
    // The result is 0 for the silent rows too; a caller cannot learn from it whether an event was
    // posted.
    EXPECT_EQ(0, TranslateMessage(*body, sink));
    EXPECT_EQ(c.log, sink.log);
    // A silent row has no first event, hence the null check. The sequence, result and command are
    // compared for kind 1, the plain event a waiting caller is matched by; the other kinds are
    // checked here by their log.
    if (auto* plain = sink.At<PDLLCallbackInfo>(0); plain && plain->GetId() == 1) {
      EXPECT_EQ(55, plain->m_nSeq);
      EXPECT_EQ(c.ret, plain->m_nResult);
      EXPECT_EQ(c.cmd, plain->m_nCmd);
    }
  }
}

TEST(Translate, LoginIsKeptBeforeTheCallerCanWake) {
  // A refused login stores its user, level and text just as a successful one does, so both results
  // expect the same log. The stored values must come before "post 1", because a caller woken by
  // that event may read them at once.
  for (int32_t ret : {0, 1000423}) {
    auto login = Make<LoginMsg>(VPSDK_CMD_LOGIN_ENCRYPTED, VPSDK_MSG_NOTIFY, 3, ret);
    login->m_userId = 1001;
    login->m_level = 4;
    BoundedCopy(login->m_codeName, "org");
    Sink sink;
    TranslateMessage(*login, sink);
    EXPECT_EQ((std::vector<std::string>{"user 1001", "level 4", "info org", "post 1"}), sink.log);
  }
}

// A broken media session and a talk exception both end the wait they name:
// the session's (or the talk's) sequence, answered 70 and never success.
TEST(Translate, ABrokenMediaSessionOrAnEndedTalkEndsItsWaitWithSeventy) {
  // The body's own sequence is 0 here and the session is 812. The event has to name the session,
  // or the wait for 812 would not end.
  auto broken = Make<VideoRtspDisconnectMsg>(VPSDK_CMD_VIDEO_RTSP_DISCONNECT, VPSDK_MSG_NOTIFY, 0, 0);
  broken->m_session = 812;
  // This notice has no separate session: its own sequence, 813, is the one to end.
  auto talk = Make<TalkExpctionMsg>(VPSDK_CMD_TALK_EXPECTION, VPSDK_MSG_NOTIFY, 813, 0);
  // The rows refer to the two bodies above instead of copying them, so both must outlive the loop.
  const struct {
    const VPSDKCBMessage& notice;
    int32_t seq;
    int32_t cmd;
  } rows[] = {{*broken, 812, VPSDK_CMD_VIDEO_RTSP_DISCONNECT}, {*talk, 813, VPSDK_CMD_TALK_EXPECTION}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cmd);
    Sink sink;
    TranslateMessage(row.notice, sink);
    auto* e = sink.At<PDLLCallbackInfo>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(row.seq, e->m_nSeq);
    // Both bodies carry result 0. Passing that on would tell the waiting caller that its request
    // had succeeded.
    EXPECT_EQ(kRtspDisconnectResult, e->m_nResult);
    EXPECT_EQ(row.cmd, e->m_nCmd);
  }
}

TEST(Translate, TalkParametersFollowOnlyAStartAnsweredWithSeventeen) {
  // 17 is the one result of the three that brings a second event. Neither plain success, 0, nor
  // the failure, 5, does.
  for (int32_t ret : {17, 0, 5}) {
    SCOPED_TRACE(ret);
    auto talk = Make<StartTalkExMsg>(VPSDK_CMD_START_TALK, VPSDK_MSG_RESPONSE, 9, ret);
    talk->m_talkType = 2;
    talk->m_audioType = 1;  // asked for
    talk->m_audioBits = 8;
    talk->m_sampleRate = 48000;
    // The answered values all differ from the requested ones, 14 against 1, 16 against 8 and 8000
    // against 48000, so an event filled from the request would fail.
    talk->m_answerAudioType = 14;  // answered
    talk->m_answerAudioBits = 16;
    talk->m_answerSampleRate = 8000;
    talk->m_transportType = 1;
    Sink sink;
    TranslateMessage(*talk, sink);
    if (ret != 17) {
      EXPECT_EQ((std::vector<std::string>{"post 1"}), sink.log);
      continue;
    }
    // The parameters come second, after the plain event for the same request, which is why they
    // are read at index 1.
    ASSERT_EQ((std::vector<std::string>{"post 1", "post 25"}), sink.log);
    auto* p = sink.At<PDLLTalkParam>(1);
    EXPECT_EQ(2, p->m_nTalkType);
    EXPECT_EQ(14, p->m_nAudioType);
    EXPECT_EQ(16, p->m_nAudioBits);
    EXPECT_EQ(8000, p->m_nSampleRate);
    EXPECT_EQ(1, p->m_nTransMode);
  }
}

TEST(Translate, DeviceAndChannelStatus) {
  for (int32_t status : {0, 1, 2, 3}) {
    auto d = Make<DevStatusNotifyMsg>(240, VPSDK_MSG_NOTIFY, 0, 0);
    d->m_status = status;
    BoundedCopy(d->m_deviceId, "dev9");
    Sink sink;
    TranslateMessage(*d, sink);
    // Device status passes as 1 or 2 with its value unchanged. The neighbours 0 and 3 post nothing
    // at all, not even an event with a default status.
    if (status != 1 && status != 2) {
      EXPECT_TRUE(sink.log.empty()) << status;
      continue;
    }
    auto* e = sink.At<PDLLDeviceStatusInfo>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(status, e->m_nStatus);
    EXPECT_STREQ("dev9", e->m_szId);
  }
  // Channel states are mapped, not filtered: 0 is posted as 2 and 5 is posted as 1, so each of the
  // two gives an event.
  for (int32_t state : {0, 5}) {
    auto c = Make<ChnlStatusNotifyMsg>(242, VPSDK_MSG_NOTIFY, 0, 0);
    c->m_status = state;
    Sink sink;
    TranslateMessage(*c, sink);
    auto* e = sink.At<PDLLNVRChnStatusInfo>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(state == 0 ? 2 : 1, e->m_nStatus);
  }
}

TEST(Translate, AnIssueListFillsTheWholeArrayAndIsCut) {
  // 1024 is exactly the size of the event's array and 5000 is past it. Both must end at 1024, as a
  // larger count would send readers beyond the entries.
  for (int32_t count : {1024, 5000}) {
    auto list = Make<IssueInfoMsg>(48, VPSDK_MSG_NOTIFY, 0, 0);
    list->m_count = count;
    BoundedCopy(list->m_issues[0].statName, "first");
    // Marks the final entry, so that a loop ending one too early is noticed even when the count is
    // right.
    BoundedCopy(list->m_issues[1023].allowJob, "last");
    Sink sink;
    TranslateMessage(*list, sink);
    auto* e = sink.At<PDLLIssueInfo>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1024, e->m_info.count);
    EXPECT_STREQ("first", e->m_info.entries[0].statName);
    EXPECT_STREQ("last", e->m_info.entries[1023].allowJob);
  }
}

TEST(Translate, AnAlarmCutsItsTextsToTheirFields) {
  auto alarm = Make<ADSReportAlarmMsg>(459, VPSDK_MSG_NOTIFY, 0, 0);
  // 200 characters are more than the 64-byte text of the event holds; 63 and the terminator
  // remain.
  const std::string longText(200, 'x');
  BoundedCopy(alarm->m_cameraId, "dev01");
  BoundedCopy(alarm->m_coding, longText.c_str());
  alarm->m_alarmLevel = 6;
  Sink sink;
  TranslateMessage(*alarm, sink);
  auto* e = sink.At<PDLLReportAlarmInfo>(0);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(std::string(63, 'x'), e->m_szShortText);
  EXPECT_EQ(6, e->m_nAfterShortText) << "the field after the cut text keeps its value";
  // An alarm without data or picture gives two empty buffers.
  EXPECT_TRUE(e->m_buffer1.empty());
  EXPECT_TRUE(e->m_buffer2.empty());
  EXPECT_EQ(0, e->m_nSeq);
}

TEST(Translate, AnAlarmCarriesItsDataThenItsPictureAsTheTwoBuffers) {
  auto alarm = Make<ADSReportAlarmMsg>(459, VPSDK_MSG_NOTIFY, 0, 0);
  alarm->m_alarmData.Assign("abc", 3);
  alarm->m_alarmDataLength = 3;
  // The picture has a zero byte in its middle. All six bytes must arrive, so they have to be
  // copied by length; a copy as text would end after "PNG!".
  alarm->m_picData.Assign("PNG!\0x", 6);
  alarm->m_picDataLength = 6;
  Sink sink;
  TranslateMessage(*alarm, sink);
  auto* e = sink.At<PDLLReportAlarmInfo>(0);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ("abc", std::string(e->m_buffer1.begin(), e->m_buffer1.end()));
  // The expected string is built with its length as well, because the literal alone would stop at
  // the zero byte.
  EXPECT_EQ(std::string("PNG!\0x", 6), std::string(e->m_buffer2.begin(), e->m_buffer2.end()));
}

TEST(Translate, MobileDataFlowDocuments) {
  struct Case {
    const char* name;
    int32_t ret;
    std::string xml;
    bool posted;
    std::string flows;  // "id:used/limit;" in key order
  };
  // A bad document does not hold back the event: the caller is woken with an empty list. That
  // covers a missing root, broken XML and a device without its limit. A failed result is different
  // and posts nothing, even with a good document.
  const Case cases[] = {
      {"two devices", 0,
       R"(<DeviceFlow><Device deviceId="b" upLimit="100" used="7"/><Device deviceId="a" upLimit="50" used="1"/></DeviceFlow>)",
       true, "a:1/50;b:7/100;"},
      {"first record of an id stays", 0,
       R"(<DeviceFlow><Device deviceId="a" upLimit="1" used="1"/><Device deviceId="a" upLimit="2" used="2"/></DeviceFlow>)",
       true, "a:1/1;"},
      {"no DeviceFlow", 0, "<Other/>", true, ""},
      {"not well-formed", 0, "<DeviceFlow><Device deviceId=", true, ""},
      {"missing attribute", 0, R"(<DeviceFlow><Device deviceId="a" used="1"/></DeviceFlow>)", true, ""},
      {"failed", 3, R"(<DeviceFlow><Device deviceId="a" upLimit="1" used="1"/></DeviceFlow>)", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto flow = Make<Dev3GFlowInfoMsg>(1037, VPSDK_MSG_RESPONSE, 4, c.ret);
    // The reply is given by length, without the terminator of the string.
    flow->m_reply.Assign(c.xml.data(), static_cast<int32_t>(c.xml.size()));
    Sink sink;
    TranslateMessage(*flow, sink);
    ASSERT_EQ(c.posted ? 1u : 0u, sink.events.size());
    if (!c.posted) continue;
    std::string flows;
    // The flows are walked in the order of their ids, so the document that lists b before a is
    // expected as "a:1/50;b:7/100;". When an id occurs twice, the earlier record wins: 1/1 stays
    // and 2/2 is ignored.
    for (const auto& [id, r] : sink.At<PDLLDev3GFlowInfo>(0)->m_flows) {
      flows += id + ":" + std::to_string(r.used) + "/" + std::to_string(r.upLimit) + ";";
    }
    EXPECT_EQ(c.flows, flows);
  }
}

TEST(Translate, JsonRepliesCarryTheRequestsGroup) {
  struct Case {
    const char* name;
    const char* request;
    const char* reply;
    const char* group;  // the reply's params.GroupID as rendered, "" for none
  };
  // The group is taken from the request and put into the reply's params, which are created when
  // the reply has none. A reply that is an array cannot take a member and is passed on without the
  // group.
  const Case cases[] = {
      {"carried over", R"({"params":{"GroupID":"g7"}})", R"({"params":{"a":1}})", "g7"},
      {"reply without params", R"({"params":{"GroupID":"g7"}})", R"({"result":0})", "g7"},
      {"request without a group", R"({"params":{}})", R"({"params":{"a":1}})", ""},
      {"reply of another shape", R"({"params":{"GroupID":"g7"}})", R"([1,2])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto json = Make<GeneralJsonTransportMsg>(VPSDK_CMD_GENERAL_JSON_TRANSPORT, VPSDK_MSG_RESPONSE, 12, 0);
    Json::Reader reader;
    ASSERT_TRUE(reader.parse(c.request, json->m_jsonReq));
    ASSERT_TRUE(reader.parse(c.reply, json->m_jsonResp));
    Sink sink;
    TranslateMessage(*json, sink);
    auto* e = sink.At<PDLLGeneralJsonResult>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(12, e->m_nSeq);
    Json::Value rendered;
    // The event's text is parsed again, so the check depends on the content and not on spacing or
    // the order of members.
    ASSERT_TRUE(reader.parse(e->m_strJson, rendered));
    // Looking up a member by name is not valid on an array, so the array reply is told apart
    // first. A missing group yields a null value, whose text is empty.
    const std::string group = rendered.isObject() ? rendered["params"]["GroupID"].asString() : "";
    EXPECT_EQ(c.group, group);
    EXPECT_NE(std::string::npos, e->m_strJson.find('\n')) << "styled: one member a line";
  }
  // A text notice carries its JSON in the same event class but has no request behind it, so there
  // is no group to add.
  auto notice = Make<SCSTextNotifyMsg>(3014, VPSDK_MSG_NOTIFY, 0, 0);
  notice->m_message["text"] = "hi";
  Sink sink;
  TranslateMessage(*notice, sink);
  auto* e = sink.At<PDLLGeneralJsonResult>(0);
  ASSERT_NE(nullptr, e);
  EXPECT_NE(std::string::npos, e->m_strJson.find("\"text\" : \"hi\""));
}

TEST(Translate, APresetListWakesItsCallerWhateverTheResult) {
  for (int32_t cmd : {204, 205}) {
    // A failed query must still post, with its result, or the caller waiting on sequence 31 would
    // not be woken.
    for (int32_t ret : {0, 5}) {
      auto presets = Make<PtzPointQueryHead>(cmd, VPSDK_MSG_RESPONSE, 31, ret);
      BoundedCopy(presets->m_channelId, "dev01$1$0$3");
      Sink sink;
      TranslateMessage(*presets, sink);
      auto* e = sink.At<PDLLCallbackPlaybackInfo>(0);
      ASSERT_NE(nullptr, e);
      EXPECT_EQ(31, e->m_nSeq);
      EXPECT_EQ(ret, e->m_nResult);
      EXPECT_EQ("dev01$1$0$3", e->m_strChannelId);
    }
  }
}

// The raw reply area: entries of the event's layout, then their count.
void PutPicture(QueryRespFtpPicMsg& reply, int index, const std::string& id, int32_t value, const std::string& path) {
  // Starting from a zeroed entry leaves a zero after an id shorter than its field; an id of
  // exactly 64 characters gets none.
  PDLLFtpPicEntry entry{};
  std::memcpy(entry.id, id.data(), std::min(id.size(), sizeof entry.id));  // unterminated when it fills the field
  entry.value = value;
  BoundedCopy(entry.path, path.c_str());
  // The area has room for 256 entries before the count, so index must stay below 256 or the entry
  // would overwrite it.
  std::memcpy(reply.m_area.data() + index * sizeof entry, &entry, sizeof entry);
}

TEST(Translate, APictureListWakesItsCallerWithItsEntriesCutToTheArray) {
  // The count is the peer's and is cut to 0 to 256: 2 stays, 300 becomes 256 and -4 becomes 0.
  // Each case still posts its event.
  for (int32_t count : {2, 300, -4}) {
    SCOPED_TRACE(count);
    auto reply = Make<QueryRespFtpPicMsg>(VPSDK_CMD_QUERY_RESP_FTP_PIC, VPSDK_MSG_RESPONSE, 41, 0);
    PutPicture(*reply, 0, "pic-a", 7, "/ftp/a.jpg");
    PutPicture(*reply, 1, std::string(64, 'z'), 8, "/ftp/b.jpg");
    // The count has a fixed place behind the full array of 256 entries, however few of them are
    // used.
    std::memcpy(reply->m_area.data() + 256 * sizeof(PDLLFtpPicEntry), &count, sizeof count);
    Sink sink;
    TranslateMessage(*reply, sink);
    auto* e = sink.At<PDLLFtpPicInfo>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(41, e->m_nSeq);
    EXPECT_EQ(VPSDK_CMD_QUERY_RESP_FTP_PIC, e->m_nCmd);
    EXPECT_EQ(std::clamp(count, 0, 256), e->m_nCount);
    if (count <= 0) continue;
    EXPECT_STREQ("pic-a", e->m_entries[0].id);
    EXPECT_EQ(7, e->m_entries[0].value);
    EXPECT_STREQ("/ftp/a.jpg", e->m_entries[0].path);
    EXPECT_EQ(std::string(63, 'z'), e->m_entries[1].id) << "a full field from the peer is cut, not run past";
  }
}

TEST(Translate, SharedVideosNeverCountMoreEntriesThanTheNoticeCarries) {
  auto share = Make<ShareVideoNotifyMsg>(VPSDK_CMD_SHARE_VIDEO_NOTIFY, VPSDK_MSG_NOTIFY, 0, 0);
  share->m_videos.resize(2);
  BoundedCopy(share->m_videos[1].id, "dev01$1$0$3");
  share->m_videos[1].mobile = 1;
  share->m_videos[1].playbackTime = 1700000000;
  BoundedCopy(share->m_message, "look");
  share->m_senderId = 12;
  BoundedCopy(share->m_senderName, "ann");
  // The notice carries two videos in both rounds. A claimed count of 9 must come out as 2, because
  // entries 3 to 9 do not exist in the vector.
  for (int32_t count : {2, 9}) {
    share->m_videoCount = count;
    Sink sink;
    TranslateMessage(*share, sink);
    auto* e = sink.At<PDLLShareVideoInfo>(0);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(2, e->m_nCount);
    ASSERT_EQ(2u, e->m_entries.size());
    EXPECT_STREQ("dev01$1$0$3", e->m_entries[1].id);
    EXPECT_EQ(1, e->m_entries[1].values[0]);
    EXPECT_EQ(1, e->m_entries[1].values[2]);
    EXPECT_EQ(1700000000, e->m_entries[1].times[1]);
    EXPECT_STREQ("look", e->m_szMessage);
    EXPECT_EQ(12, e->m_nSender);
    EXPECT_STREQ("ann", e->m_szSenderName);
  }
}

TEST(Translate, AlarmNoticesCarryTheirValuesInBodyOrder) {
  auto ptz = Make<PtzSitAlarmInfoMsg>(VPSDK_CMD_PTZ_SIT_ALARM_INFO, VPSDK_MSG_NOTIFY, 0, 0);
  BoundedCopy(ptz->m_deviceId, "dev07");
  ptz->m_channelNo = 3;
  // A negative pan tests how two 32-bit values are joined. The pan is expected as 0xFFFFFFFF in
  // the high word, and the channel, 3, must stay whole in the low word.
  ptz->m_nPTZPan = -1;
  ptz->m_nPTZTilt = 40;
  ptz->m_nPTZZoom = 2;
  ptz->m_bState = 1;
  ptz->m_bEffectiveInTimeSection = 1;
  ptz->m_nPtzActionID = 9;
  ptz->m_dwPresetID = 4;
  ptz->m_fFocusPosition = 2.5;
  ptz->m_bZoomState = 1;
  Sink sink;
  TranslateMessage(*ptz, sink);
  auto* p = sink.At<PDLLPtzSitAlarmInfo>(0);
  ASSERT_NE(nullptr, p);
  EXPECT_STREQ("dev07", p->m_szChannelId);
  EXPECT_EQ(static_cast<int64_t>(0xFFFFFFFF00000003ull), p->m_llValues[0]) << "channel, then pan in the high word";
  // Tilt is the low word and zoom the high one: 40 and 2 give 8589934632.
  EXPECT_EQ((int64_t{2} << 32) | 40, p->m_llValues[1]);
  // The bytes are widened to int, so a failure prints numbers and not characters.
  EXPECT_EQ((std::vector<int>{1, 0, 0, 1}), std::vector<int>(p->m_byValues, p->m_byValues + 4));
  EXPECT_EQ(9, p->m_nValues[0]);
  EXPECT_EQ(4, p->m_nValues[1]);
  // 2.5 has an exact binary form, so storing it as a float loses nothing.
  EXPECT_FLOAT_EQ(2.5f, p->m_fValue);
  EXPECT_EQ(1, p->m_byLast);

  auto cms = Make<CMSAlarmNotifyMsg>(VPSDK_CMD_CMS_ALARM_NOTIFY, VPSDK_MSG_NOTIFY, 6, 0);
  cms->m_notifyKind = 5;
  cms->m_param1 = 7;
  cms->m_param2 = 1LL << 40;
  cms->m_number = 42;
  BoundedCopy(cms->m_notifyText, "door open");
  TranslateMessage(*cms, sink);
  // One sink collects the events of the whole test, so the index grows with each translated
  // message. Adding a message in between shifts the indexes after it.
  auto* c = sink.At<PDLLAlarmSchemeInfo>(1);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(6, c->m_nSeq);
  EXPECT_EQ(VPSDK_CMD_CMS_ALARM_NOTIFY, c->m_nCmd);
  EXPECT_EQ(5, c->m_nValue);
  EXPECT_EQ((std::vector<int64_t>{7, 1LL << 40, 42}), std::vector<int64_t>(c->m_llValues, c->m_llValues + 3));
  // The text lies at the start of a block of raw bytes and is read back up to its terminator.
  EXPECT_STREQ("door open", reinterpret_cast<const char*>(c->m_block));

  auto net = Make<AHostReportMsg>(VPSDK_CMD_A_HOST_REPORT, VPSDK_MSG_NOTIFY, 0, 0);
  BoundedCopy(net->m_hostId, std::string(80, 'h').c_str());
  // Just the third value is set here. The two ones expected before it are not given by the test,
  // so they come from defaults.
  net->m_values[2] = 5;
  TranslateMessage(*net, sink);
  auto* n = sink.At<PDLLNetAlarmHostStatus>(2);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(std::string(63, 'h'), n->m_szHostId);
  EXPECT_EQ((std::vector<int>{1, 1, 5}), std::vector<int>(n->m_nValues, n->m_nValues + 3));

  auto video = Make<ReportAlarmHostStatusMsg>(VPSDK_CMD_REPORT_ALARM_HOST_STATUS, VPSDK_MSG_NOTIFY, 0, 0);
  BoundedCopy(video->m_hostId, "host9");
  video->m_status = 2;
  video->m_value = 11;
  video->m_value64 = 99;
  TranslateMessage(*video, sink);
  auto* v = sink.At<PDLLVideoAlarmHostStatus>(3);
  ASSERT_NE(nullptr, v);
  EXPECT_STREQ("host9", v->m_szHostId);
  EXPECT_EQ(2, v->m_nValues[0]);
  EXPECT_EQ(11, v->m_nValues[1]);
}

TEST(Translate, FileSnapshotScheduleAndDispatchResults) {
  // The sink is shared by all the messages below, and each index is the number of events posted
  // before.
  Sink sink;
  // The operation failed with 1000404, yet its event is posted and carries both paths along with
  // the result.
  auto file = Make<OperatorRemoteFileMsg>(VPSDK_CMD_OPERATOR_REMOTE_FILE, VPSDK_MSG_RESPONSE, 3, 1000404);
  BoundedCopy(file->m_firstText, "/remote/a.cfg");
  BoundedCopy(file->m_secondText, std::string(600, 's').c_str());
  TranslateMessage(*file, sink);
  auto* f = sink.At<PDLLRemoteFileResult>(0);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(1000404, f->m_nResult);
  EXPECT_STREQ("/remote/a.cfg", f->m_szFirst);
  EXPECT_EQ(std::string(511, 's'), f->m_szSecond);

  auto snap = Make<DeviceSnapNotifyMsg>(VPSDK_CMD_DEVICE_SNAP_NOTIFY, VPSDK_MSG_NOTIFY, 17, 0);
  // The event's channel id is put together from the device and the channel number: "dev01" and 3
  // give "dev01$1$0$3".
  snap->m_text1 = "dev01";
  snap->m_value = 3;
  snap->m_text2 = "/pic/snap.jpg";
  TranslateMessage(*snap, sink);
  auto* p = sink.At<PDLLRemoteDeviceSnapResult>(1);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(17, p->m_nSeq);
  EXPECT_STREQ("dev01$1$0$3", p->m_szChannelId);
  EXPECT_STREQ("/pic/snap.jpg", p->m_szPicturePath);
  // The device name alone is longer than the 64-byte id, so the cut at 63 also removes the channel
  // part that is added behind it.
  snap->m_text1 = std::string(70, 'd').c_str();
  TranslateMessage(*snap, sink);
  EXPECT_EQ(std::string(63, 'd'), sink.At<PDLLRemoteDeviceSnapResult>(2)->m_szChannelId);

  auto change = Make<NotifyScheduleChangeMsg>(VPSDK_CMD_NOTIFY_SCHEDULE_CHANGE, VPSDK_MSG_NOTIFY, 4, 0);
  change->m_value = 88;
  TranslateMessage(*change, sink);
  auto* c = sink.At<PDLLBusScheduleChange>(3);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(4, c->m_nSeq);
  EXPECT_EQ(0, c->m_nCmd) << "the schedule notices carry no type";
  EXPECT_EQ(88, c->m_nScheduleId);

  auto state = Make<NotifyScheduleStateChangeMsg>(VPSDK_CMD_NOTIFY_SCHEDULE_STATE_CHANGE, VPSDK_MSG_NOTIFY, 0, 0);
  state->m_value = 1;
  state->m_text1 = "line 5";
  state->m_values[0] = 10;
  state->m_values[1] = 20;
  state->m_values[2] = 30;
  // The second text is cut to 63 characters like the other texts of that size, while the values
  // before it must stay as they are.
  state->m_text2 = std::string(100, 'b').c_str();
  TranslateMessage(*state, sink);
  auto* st = sink.At<PDLLBusScheduleStateChange>(4);
  ASSERT_NE(nullptr, st);
  EXPECT_EQ(1, st->m_nLeading);
  EXPECT_STREQ("line 5", st->m_szFirst);
  EXPECT_EQ(0, st->m_nZero);
  EXPECT_EQ(10, st->m_nValues[0]);
  EXPECT_EQ(20, st->m_nValues[1]);
  EXPECT_EQ(std::string(63, 'b'), st->m_szSecond);

  auto dispatch = Make<NotifyDispatchInfoMsg>(VPSDK_CMD_NOTIFY_DISPATCH_INFO, VPSDK_MSG_NOTIFY, 0, 0);
  dispatch->m_value = 2;
  dispatch->m_text1 = "bus 12";
  dispatch->m_text2 = "depart";
  // The third value alone is set, so a shift by one place in the copy would leave 0 at the index
  // checked.
  dispatch->m_values[2] = 7;
  TranslateMessage(*dispatch, sink);
  auto* d = sink.At<PDLLNotifyDispatchInfo>(5);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(2, d->m_nLeading);
  EXPECT_STREQ("bus 12", d->m_szFirst);
  EXPECT_STREQ("depart", d->m_szSecond);
  EXPECT_EQ(7, d->m_nValues[2]);
}

TEST(Translate, RepliesAreKeptBeforeTheirCallerWakes) {
  // All six replies go through one sink, so its log shows the order within each reply and between
  // them.
  Sink sink;
  auto org = Make<UserOrgInfoMsg>(VPSDK_CMD_USER_ORG_INFO, VPSDK_MSG_RESPONSE, 1, 0);
  // The length of 14 counts the 13 characters and their terminator. The kept text is expected
  // without that last zero byte.
  org->m_data.Assign("<Org id=\"7\"/>", 14);
  TranslateMessage(*org, sink);
  auto task = Make<PtzTimeTaskQueryMsg>(VPSDK_CMD_PTZ_TIME_TASK_QUERY, VPSDK_MSG_RESPONSE, 2, 0);
  task->m_document = "<Tasks/>";
  TranslateMessage(*task, sink);
  auto gps = Make<AskForLastGpsStatusMsg>(VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS, VPSDK_MSG_RESPONSE, 3, 0);
  // Seven is the bare length of the text, with no terminator counted, so the end has to be taken
  // from the length.
  gps->m_reply.Assign("gps;1;2", 7);
  TranslateMessage(*gps, sink);
  auto toCms = Make<GeneralJsonSendToCMSMsg>(VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS, VPSDK_MSG_RESPONSE, 4, 0);
  toCms->m_jsonResp["result"] = 0;
  TranslateMessage(*toCms, sink);
  auto stations = Make<GetLastStationsMsg>(VPSDK_CMD_GET_LAST_STATIONS, VPSDK_MSG_RESPONSE, 5, 0);
  stations->m_stations["station"] = "north";
  TranslateMessage(*stations, sink);
  auto config = Make<GetConfigInfoMsg>(VPSDK_CMD_GET_CONFIG_INFO, VPSDK_MSG_RESPONSE, 6, 0);
  // 60 characters go in and 45 are kept. The port set next must survive the cut.
  BoundedCopy(config->m_addr, std::string(60, '9').c_str());
  config->m_port = 8000;
  TranslateMessage(*config, sink);
  EXPECT_EQ((std::vector<std::string>{"kept", "post 1", "kept", "post 1", "kept", "post 1", "kept", "post 1", "kept",
                                      "post 1", "kept", "post 1"}),
            sink.log);
  EXPECT_EQ("<Org id=\"7\"/>", sink.kept.Text(KeptText::kUserOrgInfo));
  EXPECT_EQ("<Tasks/>", sink.kept.Text(KeptText::kPtzTimeTask));
  EXPECT_EQ("gps;1;2", sink.kept.Text(KeptText::kLastGpsStatus));
  // The JSON replies are kept as styled text, so the expected string is rendered by the same
  // function and not written out by hand.
  EXPECT_EQ(toCms->m_jsonResp.toStyledString(), sink.kept.Text(KeptText::kGeneralJson));
  EXPECT_EQ(stations->m_stations.toStyledString(), sink.kept.Text(KeptText::kLastStations));
  EXPECT_EQ(std::string(45, '9'), sink.kept.ConfigInfo().text);
  EXPECT_EQ(8000, sink.kept.ConfigInfo().value);
}

TEST(Translate, PtzAlarmDefenceAreaAndSubscriptionResultsAreKeptBeforeTheirCallerWakes) {
  Sink sink;
  auto sit = Make<QueryPtzSitInfoMsg>(VPSDK_CMD_QUERY_PTZ_SIT_INFO, VPSDK_MSG_RESPONSE, 1, 0);
  // The position is kept under this channel id, and the lookup near the end has to use the same
  // one.
  BoundedCopy(sit->m_channelId, "d1$1$0$1");
  sit->m_locationX = 10;
  sit->m_locationY = -20;
  sit->m_locationZoom = 3;
  TranslateMessage(*sit, sink);
  auto sub = Make<SubPtzSitInfoMsg>(VPSDK_CMD_SUB_PTZ_SIT_INFO, VPSDK_MSG_RESPONSE, 2, 0);
  sub->m_subFlag = 1;
  TranslateMessage(*sub, sink);
  auto schemes = Make<GetSchemeListMsg>(VPSDK_CMD_GET_SCHEME_LIST, VPSDK_MSG_RESPONSE, 3, 0);
  schemes->m_schemes.resize(2);
  // The second scheme is the one filled in, so the check covers the order of the list as well as
  // its length.
  BoundedCopy(schemes->m_schemes[1].schemename, "night");
  schemes->m_schemes[1].templateid = 11;
  TranslateMessage(*schemes, sink);
  auto file = Make<GetSchemeFileMsg>(VPSDK_CMD_GET_SCHEME_FILE, VPSDK_MSG_RESPONSE, 4, 0);
  file->m_schemeId = 7;
  BoundedCopy(file->m_desc, "weekday cover");
  file->m_schemeData.Assign("<S>\0x</S>", 9);  // kept by its length, not to its first NUL
  TranslateMessage(*file, sink);
  auto templates = Make<TimeTemplateMsg>(VPSDK_CMD_TIME_TEMPLATE, VPSDK_MSG_RESPONSE, 5, 0);
  templates->m_templates.resize(1);
  BoundedCopy(templates->m_templates[0].DTIName, "weekdays");
  TranslateMessage(*templates, sink);
  auto count = Make<QueryAlarmCountMsg>(VPSDK_CMD_QUERY_ALARM_COUNT, VPSDK_MSG_RESPONSE, 6, 0);
  // The count is stored under the camera of the query that the reply still carries, so counts for
  // different cameras do not replace each other.
  BoundedCopy(count->m_condition.cameraId, "d1$1$0$1");
  count->m_totalCount = 42;
  TranslateMessage(*count, sink);
  auto alarms = Make<QueryAlarmMsg>(VPSDK_CMD_QUERY_ALARM, VPSDK_MSG_RESPONSE, 7, 0);
  BoundedCopy(alarms->m_condition.cameraId, "d1$1$0$1");
  alarms->m_records.resize(1);
  // The reference points into the vector, so the records must not be resized while it is in use.
  AlarmRecord& r = alarms->m_records[0];
  // An alarm record is raw bytes in little-endian order. The numbers are written at their offsets
  // through helpers, so the test does not depend on the byte order of the machine.
  WriteLE32(r.bytes, 5);
  WriteLE32(r.bytes + 4, 1);
  // Ten bytes are the text without a terminator, so the byte behind them must already be zero for
  // the text to end there.
  std::memcpy(r.bytes + AlarmRecord::kTextOffset, "gate alarm", 10);
  WriteLE32(r.bytes + AlarmRecord::kInt72, 3);
  WriteLE64(r.bytes + AlarmRecord::kInt64At80, 1700000000);
  WriteLE32(r.bytes + AlarmRecord::kInt4452, 16);
  TranslateMessage(*alarms, sink);
  auto defences = Make<QueryDefInfoMsg>(VPSDK_CMD_QUERY_DEF_INFO, VPSDK_MSG_RESPONSE, 8, 0);
  defences->m_defences.resize(3);
  // The middle zone gets no name. It is left out of the kept list, which moves "south" from index
  // 2 to index 1 together with its values.
  BoundedCopy(defences->m_defences[0].name, "north");
  BoundedCopy(defences->m_defences[2].name, "south");
  defences->m_defences[2].values[1] = 9;
  TranslateMessage(*defences, sink);
  auto area = Make<AddAreaMsg>(VPSDK_CMD_ADD_AREA, VPSDK_MSG_RESPONSE, 9, 0);
  area->m_areaId.Assign("A101");
  TranslateMessage(*area, sink);
  auto phone = Make<SetPhoneSubscribeMsg>(VPSDK_CMD_SET_PHONE_SUBSCRIBE, VPSDK_MSG_RESPONSE, 10, 0);
  phone->m_subscription.userId = 7;
  BoundedCopy(phone->m_subscription.phoneId, "phone-1");
  phone->m_subscription.dbOperation = 2;
  TranslateMessage(*phone, sink);

  std::vector<std::string> expected;
  // Ten messages were translated, and each must give the pair "kept", "post 1" in that order,
  // twenty entries in all.
  for (int i = 0; i < 10; ++i) expected.insert(expected.end(), {"kept", "post 1"});
  EXPECT_EQ(expected, sink.log) << "each result is kept before its caller wakes";
  PDLLPtzSitInfo kept;
  // The lookup reports through its return value whether something is kept for the channel, and
  // fills the structure behind the pointer.
  ASSERT_TRUE(sink.kept.PtzSitInfo("d1$1$0$1", &kept));
  EXPECT_EQ(10, kept.x);
  EXPECT_EQ(-20, kept.y);
  EXPECT_EQ(3, kept.zoom);
  EXPECT_EQ(1, sink.kept.PtzSitSubscribe());
  ASSERT_EQ(2u, sink.kept.SchemeList().size());
  EXPECT_STREQ("night", sink.kept.SchemeList()[1].schemename);
  EXPECT_EQ(7, sink.kept.SchemeFile().schemeId);
  EXPECT_STREQ("weekday cover", sink.kept.SchemeFile().desc);
  EXPECT_EQ(std::string("<S>\0x</S>", 9), sink.kept.SchemeFile().data);
  ASSERT_EQ(1u, sink.kept.TimeTemplates().size());
  EXPECT_STREQ("weekdays", sink.kept.TimeTemplates()[0].DTIName);
  int32_t total = 0;
  ASSERT_TRUE(sink.kept.AlarmCount("d1$1$0$1", &total));
  EXPECT_EQ(42, total);
  std::vector<PDLLAlarmSummary> list;
  ASSERT_TRUE(sink.kept.AlarmList("d1$1$0$1", &list));
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(5, list[0].first);
  EXPECT_EQ(1, list[0].second);
  EXPECT_STREQ("gate alarm", list[0].text);
  EXPECT_EQ(3, list[0].third);
  EXPECT_EQ(1700000000, list[0].time);
  EXPECT_EQ(16, list[0].last);
  ASSERT_EQ(2u, sink.kept.DefenceList().size()) << "zones without a name are dropped";
  EXPECT_STREQ("south", sink.kept.DefenceList()[1].name);
  EXPECT_EQ(9, sink.kept.DefenceList()[1].values[1]);
  EXPECT_EQ("A101", sink.kept.AreaInfo());
  EXPECT_EQ(7, sink.kept.PhoneSubscribe().userId);
  EXPECT_STREQ("phone-1", sink.kept.PhoneSubscribe().phoneId);
  EXPECT_EQ(2, sink.kept.PhoneSubscribe().dbOperation);

  // A later list replaces the kept one, emptied first; another query's list
  // is kept beside it.
  auto fewer = Make<GetSchemeListMsg>(VPSDK_CMD_GET_SCHEME_LIST, VPSDK_MSG_RESPONSE, 11, 0);
  // The new reply has no schemes at all. The two kept before must be gone afterwards, so the list
  // is replaced and not added to.
  TranslateMessage(*fewer, sink);
  EXPECT_TRUE(sink.kept.SchemeList().empty());
  auto other = Make<QueryAlarmMsg>(VPSDK_CMD_QUERY_ALARM, VPSDK_MSG_RESPONSE, 12, 0);
  BoundedCopy(other->m_condition.cameraId, "d2$1$0$1");
  TranslateMessage(*other, sink);
  ASSERT_TRUE(sink.kept.AlarmList("d1$1$0$1", &list));
  EXPECT_EQ(1u, list.size());
  // The vector still holds the one alarm of the first camera. The lookup has to succeed and also
  // empty it, because an empty list was kept for the second camera.
  ASSERT_TRUE(sink.kept.AlarmList("d2$1$0$1", &list));
  EXPECT_TRUE(list.empty());
  // A missing camera id and a missing list are refused with an error code; neither call may read
  // through the null pointer.
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, sink.kept.SetAlarmCount(nullptr, 1));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, sink.kept.SetAlarmList("x", nullptr));
}

TEST(Translate, ServerInfoIsKeptAfterTheCallerWakesAndOnlyFavoritesAreKeptAsTheOwnerFile) {
  Sink sink;
  auto info = Make<GetServerInfoMsg>(VPSDK_CMD_GET_SERVER_INFO, VPSDK_MSG_RESPONSE, 1, 0);
  info->m_serverType = 4;
  info->m_answer = "10.0.0.9";
  TranslateMessage(*info, sink);
  // Here the event comes first and the value second, the reverse of the replies above. A caller
  // that reads the kept server info right after waking may therefore still find the older value.
  EXPECT_EQ((std::vector<std::string>{"post 1", "kept"}), sink.log);
  EXPECT_STREQ("10.0.0.9", sink.kept.ServerInfo().text);
  EXPECT_EQ(4, sink.kept.ServerInfo().value);

  // The favorites come first and the other file second. If the name were not checked, the second
  // would replace the first and the final comparison would fail.
  for (const char* name : {"favorite.xml", "other.xml"}) {
    auto file = Make<GetOwnerFileMsg>(VPSDK_CMD_GET_OWNER_FILE, VPSDK_MSG_RESPONSE, 2, 0);
    BoundedCopy(file->m_fileName, name);
    // The file's name is part of its content, so the kept text shows which of the two it came
    // from.
    const std::string text = std::string("<Fav>") + name + "</Fav>";
    file->m_data.Assign(text.data(), static_cast<int32_t>(text.size()));
    TranslateMessage(*file, sink);
  }
  EXPECT_EQ("<Fav>favorite.xml</Fav>", sink.kept.OwnerFile()) << "whole, and not replaced by another file";
}

TEST(Translate, APictureListIsKeptWithItsEvent) {
  auto reply = Make<QueryRespFtpPicMsg>(VPSDK_CMD_QUERY_RESP_FTP_PIC, VPSDK_MSG_RESPONSE, 9, 0);
  PutPicture(*reply, 0, "pic-a", 7, "/ftp/a.jpg");
  const int32_t count = 1;
  // The count goes behind all 256 entry places although a single entry is used.
  std::memcpy(reply->m_area.data() + 256 * sizeof(PDLLFtpPicEntry), &count, sizeof count);
  Sink sink;
  TranslateMessage(*reply, sink);
  const PDLLFtpPicList kept = sink.kept.FtpPicList();
  ASSERT_EQ(1, kept.count);
  // The kept list is as long as the count, 1, and does not carry the unused places of the area.
  ASSERT_EQ(1u, kept.entries.size());
  EXPECT_STREQ("/ftp/a.jpg", kept.entries[0].path);
  // The null list is refused although the count says 1. The stations below refuse null too, but
  // with -1 and not the parameter error.
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, sink.kept.SetFtpPicList(nullptr, 1));
  EXPECT_EQ(-1, sink.kept.SetLastStations(nullptr));
  EXPECT_EQ(1, sink.kept.FtpPicList().count) << "a refused write changes nothing";
}

TEST(Translate, EveryKindHasItsClass) {
  int32_t kinds = 0;
  // Counts the valid kinds from 0 to 39, which goes past the last one, 37, so that a kind added up
  // to 39 is noticed: 1 + 14 + 17 = 32.
  for (int32_t kind = 0; kind < 40; ++kind) kinds += IsEventKind(kind) ? 1 : 0;
  EXPECT_EQ(32, kinds) << "1, 6 to 19, 21 to 37";
  EXPECT_FALSE(IsEventKind(2));
  EXPECT_FALSE(IsEventKind(20));
  // A new event already knows its kind, before any field is filled in.
  EXPECT_EQ(22, PDLLDev3GFlowInfo().GetId());
  EXPECT_EQ(6, PDLLCallbackPlaybackInfo().GetId());
  // These defaults are not zero: the flag starts as true and the third host value as -1, so code
  // that clears the whole event to zero would change its meaning.
  EXPECT_TRUE(PDLLCallbackPlaybackInfo().m_bFlag);
  EXPECT_EQ(-1, PDLLNetAlarmHostStatus().m_nValues[2]);
}

}  // namespace
}  // namespace VPSdk::pdll
