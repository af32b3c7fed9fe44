// The message translation on its own: a body in, the events it posts and the
// values it keeps out, in the order they happened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/vpsdk/PDLLTranslate.h"

namespace VPSdk::pdll {
namespace {

// Records what the translation did, in order.
class Sink final : public IPDLLEventSink {
 public:
  void Post(dsl::DMessage* event) override {
    events.emplace_back(event);
    log.push_back("post " + std::to_string(event->GetId()));
  }
  void SetLoginUserId(int32_t userId) override { log.push_back("user " + std::to_string(userId)); }
  void SetLoginValue(int32_t level) override { log.push_back("level " + std::to_string(level)); }
  void SetLoginInfo(const PDLLLoginInfo& info) override { log.push_back(std::string("info ") + info.orgName); }

  template <class E>
  E* At(size_t i) {
    return i < events.size() ? dynamic_cast<E*>(events[i].get()) : nullptr;
  }

  std::vector<dsl::DRef<dsl::DMessage>> events;
  std::vector<std::string> log;
};

// A body of the type's class with header fields set.
template <class Body>
dsl::DRef<Body> Make(int32_t cmd, int32_t kind, int32_t seq, int32_t ret) {
  VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(cmd));
  dsl::DRef<Body> body(msg->Body<Body>());
  EXPECT_TRUE(body) << cmd;
  if (body) {
    body->m_cmd = cmd;
    body->m_msgKind = kind;
    body->m_sequence = seq;
    body->m_retVal = ret;
  }
  return body;
}

TEST(Translate, PostsTheKindEachTypeCallsFor) {
  struct Case {
    int32_t cmd;
    int32_t bodyKind;
    int32_t ret;
    std::vector<std::string> log;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(c.cmd));
    VPSDKCBMessage* body = msg->GetInnerMsg();
    ASSERT_NE(nullptr, body);
    body->m_cmd = c.cmd;
    body->m_msgKind = c.bodyKind;
    body->m_sequence = 55;
    body->m_retVal = c.ret;
    Sink sink;
    EXPECT_EQ(0, TranslateMessage(*body, sink));
    EXPECT_EQ(c.log, sink.log);
    if (auto* plain = sink.At<PDLLCallbackInfo>(0); plain && plain->GetId() == 1) {
      EXPECT_EQ(55, plain->m_nSeq);
      EXPECT_EQ(c.ret, plain->m_nResult);
      EXPECT_EQ(c.cmd, plain->m_nCmd);
    }
  }
}

TEST(Translate, LoginIsKeptBeforeTheCallerCanWake) {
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

TEST(Translate, ABrokenMediaSessionEndsItsWaitWithSeventy) {
  auto notice = Make<VideoRtspDisconnectMsg>(VPSDK_CMD_VIDEO_RTSP_DISCONNECT, VPSDK_MSG_NOTIFY, 0, 0);
  notice->m_session = 812;
  Sink sink;
  TranslateMessage(*notice, sink);
  auto* e = sink.At<PDLLCallbackInfo>(0);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(812, e->m_nSeq);
  EXPECT_EQ(kRtspDisconnectResult, e->m_nResult);
  EXPECT_EQ(VPSDK_CMD_VIDEO_RTSP_DISCONNECT, e->m_nCmd);
}

TEST(Translate, TalkParametersFollowOnlyAStartAnsweredWithSeventeen) {
  for (int32_t ret : {17, 0, 5}) {
    SCOPED_TRACE(ret);
    auto talk = Make<StartTalkExMsg>(VPSDK_CMD_START_TALK, VPSDK_MSG_RESPONSE, 9, ret);
    talk->m_talkType = 2;
    talk->m_audioType = 14;
    talk->m_audioBits = 16;
    talk->m_sampleRate = 8000;
    talk->m_transportType = 1;
    Sink sink;
    TranslateMessage(*talk, sink);
    if (ret != 17) {
      EXPECT_EQ((std::vector<std::string>{"post 1"}), sink.log);
      continue;
    }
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
    if (status != 1 && status != 2) {
      EXPECT_TRUE(sink.log.empty()) << status;
      continue;
    }
    auto* e = sink.At<PDLLDeviceStatusInfo>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(status, e->m_nStatus);
    EXPECT_STREQ("dev9", e->m_szId);
  }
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
  for (int32_t count : {1024, 5000}) {
    auto list = Make<IssueInfoMsg>(48, VPSDK_MSG_NOTIFY, 0, 0);
    list->m_count = count;
    BoundedCopy(list->m_issues[0].statName, "first");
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
  const std::string longText(200, 'x');
  BoundedCopy(alarm->m_deviceId, "dev01");
  BoundedCopy(alarm->m_coding, longText.c_str());
  alarm->m_alarmLevel = 6;
  Sink sink;
  TranslateMessage(*alarm, sink);
  auto* e = sink.At<PDLLReportAlarmInfo>(0);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(std::string(63, 'x'), e->m_szShortText);
  EXPECT_EQ(6, e->m_nAfterShortText) << "the field after the cut text keeps its value";
  EXPECT_TRUE(e->m_buffer1.empty());
  EXPECT_TRUE(e->m_buffer2.empty());
  EXPECT_EQ(0, e->m_nSeq);
}

TEST(Translate, MobileDataFlowDocuments) {
  struct Case {
    const char* name;
    int32_t ret;
    std::string xml;
    bool posted;
    std::string flows;  // "id:used/limit;" in key order
  };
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
    flow->m_reply.Assign(c.xml.data(), static_cast<int32_t>(c.xml.size()));
    Sink sink;
    TranslateMessage(*flow, sink);
    ASSERT_EQ(c.posted ? 1u : 0u, sink.events.size());
    if (!c.posted) continue;
    std::string flows;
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
    ASSERT_TRUE(reader.parse(e->m_strJson, rendered));
    const std::string group = rendered.isObject() ? rendered["params"]["GroupID"].asString() : "";
    EXPECT_EQ(c.group, group);
    EXPECT_NE(std::string::npos, e->m_strJson.find('\n')) << "styled: one member a line";
  }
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
    for (int32_t ret : {0, 5}) {
      auto presets = Make<PtzPointQueryMsg>(cmd, VPSDK_MSG_RESPONSE, 31, ret);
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

TEST(Translate, EveryKindHasItsClass) {
  int32_t kinds = 0;
  for (int32_t kind = 0; kind < 40; ++kind) kinds += IsEventKind(kind) ? 1 : 0;
  EXPECT_EQ(32, kinds) << "1, 6 to 19, 21 to 37";
  EXPECT_FALSE(IsEventKind(2));
  EXPECT_FALSE(IsEventKind(20));
  EXPECT_EQ(22, PDLLDev3GFlowInfo().GetId());
  EXPECT_EQ(6, PDLLCallbackPlaybackInfo().GetId());
  EXPECT_TRUE(PDLLCallbackPlaybackInfo().m_bFlag);
  EXPECT_EQ(-1, PDLLNetAlarmHostStatus().m_nValues[2]);
}

}  // namespace
}  // namespace VPSdk::pdll
