// One rule for every server session of the client: an accepted reply whose
// body its class cannot read answers the request waiting for it at once with
// "reply unreadable" (51), instead of leaving the caller to the waiting
// time-out. One row per session kind (central, device-management, alarm,
// power-environment), each a real request through the real module and
// session to its stand-in, which answers it once with a forged body; the
// virtual clock never moves, so no purge can answer for the session. The
// next request of the same kind is answered as usual: the session read past
// the unreadable reply.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/cms/CMSLogin.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/dms/DMSClientMdl.h"
#include "platform/client/dms/LoginServerMdl.h"
#include "platform/client/dms/PESClientMdl.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"
#include "platform/protocol/framework/Base64.h"

namespace VPSdk::server_test {
namespace {

constexpr const char* kPassword = "s3cret-pw";
// Neither an XML document nor a form: no reader of these replies takes it.
constexpr const char* kUnreadable = "<body><unfinished";

class UnreadableReplyTest : public ServerModuleTest {
 protected:
  static void SetUpTestSuite() {
    RegisterADSClientModule();
    RegisterDMSClientModule();
    RegisterPESClientModule();
  }

  // One session kind: how its stage starts, the module its requests go to,
  // and one request of it with the operation it sends.
  struct Kind {
    const char* name;
    std::function<VPSDKModule*()> start;  // null module: the stage did not come up
    const char* operation;
    std::function<void(VPSDKCBMessage&)> fill;
    int32_t type;
  };

  VPSDKModule* StartCentral() { return ServerModuleTest::StartCentral(kPassword, {{"dev1", 1, 1, 2}}); }
  VPSDKModule* StartDms() {
    return StartListed("tools/dms_server/dms_server.py", {}, {{"dev1", 1, 1, 2}}, VPSDK_MODULE_KIND_DMS,
                       [](VPSDKModule* m) { return static_cast<DMSClientMdl*>(m)->IsConfirmed("srv1"); });
  }
  VPSDKModule* StartAds() {
    return StartListed("tools/ads_server/ads_server.py", {}, {{"dev1", 1, 1, 2}}, VPSDK_MODULE_KIND_ADS,
                       [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
  }
  VPSDKModule* StartPes() {
    return StartListed("tools/pes_server/pes_server.py",
                       {"--users", std::to_string(kClientId), "--devices", "host1:2"}, {{"host1", 1, 1, 1, 0, 2}},
                       VPSDK_MODULE_KIND_PES,
                       [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
  }

  // Posts the kind's request to the module; its answer (null: none came).
  VPSDKMessagePtr Ask(const Kind& kind, VPSDKModule* module) { return AskModule(module, kind.type, kind.fill); }

  // Starts the kind's stage, has its stand-in answer the next request of the
  // kind once with the forged body (accepted, status 200) and asks: the
  // request is answered "reply unreadable" without the clock moving (no
  // document handed on), nothing waits for the purge, and, when next says
  // the stand-in serves the request, the next one is answered 0.
  void ExpectAnsweredUnread(const Kind& kind, const std::string& forgedBody, bool next) {
    VPSDKModule* module = kind.start();
    ASSERT_NE(nullptr, module) << "the stage came up";
    const std::string forged = cfl::base64Encode(forgedBody.data(), forgedBody.size());
    ASSERT_TRUE(server_->command(std::string("forge ") + kind.operation + " 200 " + forged));
    const size_t before = server_->linesOf(kind.operation).size();
    const VPSDKMessagePtr unread = Ask(kind, module);
    ASSERT_TRUE(unread) << "not answered without the clock moving";
    EXPECT_EQ(VPSDK_RET_BAD_REPLY, unread->GetInnerMsg()->m_retVal);
    if (auto* document = unread->Body<GeneralJsonTransportMsg>()) EXPECT_TRUE(document->m_jsonResp.isNull());
    EXPECT_EQ(before + 1, server_->linesOf(kind.operation).size()) << "the request reached the stand-in";
    EXPECT_EQ(0u, module->WaitingCountOf(kind.type)) << "nothing left for the purge";
    if (!next) return;
    const VPSDKMessagePtr answer = Ask(kind, module);
    ASSERT_TRUE(answer);
    EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal) << "the session reads on";
  }
};

TEST_F(UnreadableReplyTest, AnAcceptedReplyThatDoesNotReadIsAnsweredAtOnceOnEverySession) {
  const std::vector<Kind> kinds = {
      {"central", [this] { return StartCentral(); }, "shareVideo",
       [](VPSDKCBMessage& b) {
         auto& s = static_cast<ShareVideoMsg&>(b);
         ShareVideoRecord video;
         BoundedCopy(video.id, "dev1$1$0$2");
         s.m_videos.push_back(video);
         s.m_videoCount = 1;
         s.m_userIds = {1001};
         s.m_userCount = 1;
         BoundedCopy(s.m_message, "look");
       },
       VPSDK_CMD_SHARE_VIDEO},
      {"device management",
       [this] { return StartDms(); },
       "cuTracker",
       [](VPSDKCBMessage& b) {
         auto& track = static_cast<IntelligentManualTrackMsg&>(b);
         BoundedCopy(track.m_channelId, "dev1$1$0$2");
         BoundedCopy(track.m_serverId, "srv1");
         track.m_value = 4;
       },
       VPSDK_CMD_INTELLIGENT_MANUAL_TRACK},
      {"alarm",
       [this] { return StartAds(); },
       "cuAlarmUpdate",
       [](VPSDKCBMessage& b) {
         AlarmConfirmRecord& r = *static_cast<ConfirmAlarmMsg&>(b).m_confirmData;
         BoundedCopy(r.cameraId, "dev1$1$0$1");
         r.alarmType = 5;
         BoundedCopy(r.alarmId, "A1");
       },
       VPSDK_CMD_CONFIRM_ALARM},
      {"power-environment",
       [this] { return StartPes(); },
       "cuDoorProgram",
       [](VPSDKCBMessage& b) {
         auto& door = static_cast<SetDoorCmdMsg&>(b);
         BoundedCopy(door.m_channelId, "host1$7$0$2");
         door.m_command = 3;
         door.m_values[0] = 100;
         door.m_values[1] = 200;
       },
       VPSDK_CMD_SET_DOOR_CMD},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ExpectAnsweredUnread(kind, kUnreadable, true);
    TearDown();
  }
}

// The same rule for a reply whose body the module reads later, after its
// class took the head: a general JSON document (on every session), a
// device-management JSON command and a form without the pair its reader
// needs. Each such reply is answered "reply unreadable" at once, never 0
// with an empty document or zero values, and never left to the purge; the
// next request reads its reply as usual (where the stand-in serves it: the
// power-environment stand-in takes no JSON documents).
TEST_F(UnreadableReplyTest, AReplyReadLaterThatDoesNotReadIsAnsweredAtOnceOnEverySession) {
  const std::string notJson = "{\"method\": \"no end";
  const auto json = [](const char* method) {
    return [=](VPSDKCBMessage& b) {
      auto& j = static_cast<GeneralJsonTransportMsg&>(b);
      j.m_transferType = 0;
      j.m_jsonReq["method"] = method;
      j.m_jsonReq["params"] = Json::Value(Json::objectValue);
      BoundedCopy(j.m_serverId, "srv1");
    };
  };
  const auto central = [this] { return StartCentral(); };
  const auto dms = [this] { return StartDms(); };
  const auto ads = [this] { return StartAds(); };
  const auto pes = [this] { return StartPes(); };
  struct Later {
    Kind kind;
    std::string forged;  // the accepted reply's body the stand-in sends once
    bool next;           // the stand-in serves the request: the next one is answered 0
  };
  const std::vector<Later> rows = {
      {{"central, a JSON document", central, "generalJsonTransport", json("userCMS.getInfo"),
        VPSDK_CMD_GENERAL_JSON_TRANSPORT},
       notJson, true},
      {{"central, an empty JSON reply", central, "generalJsonTransport", json("userCMS.getInfo"),
        VPSDK_CMD_GENERAL_JSON_TRANSPORT},
       "", true},
      {{"device management, a JSON document", dms, "generalJsonTransport", json("dmsInfo.get"),
        VPSDK_CMD_GENERAL_JSON_TRANSPORT},
       notJson, true},
      {{"device management, a JSON command", dms, "generalJsonForDMS",
        [](VPSDKCBMessage& b) {
          auto& impel = static_cast<VoiceImpelMsg&>(b);
          BoundedCopy(impel.m_cameraId, "dev1$1$0$2");
          BoundedCopy(impel.m_serverId, "srv1");
          impel.m_operation = 1;
        },
        VPSDK_CMD_VOICE_IMPEL},
       notJson, true},
      {{"alarm, a JSON document", ads, "generalJsonTransport", json("alarm.get"), VPSDK_CMD_GENERAL_JSON_TRANSPORT},
       notJson, true},
      {{"power-environment, a JSON document", pes, "generalJsonTransport", json("pes.get"),
        VPSDK_CMD_GENERAL_JSON_TRANSPORT},
       notJson, false},
      {{"power-environment, a channel status without its result", pes, "cuGetSCSChnStatus",
        [](VPSDKCBMessage& b) {
          auto& status = static_cast<GetSCSChnStatusMsg&>(b);
          BoundedCopy(status.m_channelId, "chn-a");
          BoundedCopy(status.m_deviceId, "host1");
        },
        VPSDK_CMD_GET_SCS_CHN_STATUS},
       "chnId=chn-a&des=lost", true},
  };
  for (const Later& row : rows) {
    SCOPED_TRACE(row.kind.name);
    ExpectAnsweredUnread(row.kind, row.forged, row.next);
    TearDown();
  }
}

// A general JSON reply the server refuses (a status outside 2xx), with a
// document of its own or none, is a refusal on every session: answered at
// once with the session's refusal of that status (as a refused request of
// another kind is answered), never 0 with the refusal's document handed on
// as an answer, and never "reply unreadable".
TEST_F(UnreadableReplyTest, ARefusedJsonReplyIsARefusalOnEverySession) {
  const auto json = [](VPSDKCBMessage& b) {
    auto& j = static_cast<GeneralJsonTransportMsg&>(b);
    j.m_transferType = 0;
    j.m_jsonReq["method"] = "info.get";
    j.m_jsonReq["params"] = Json::Value(Json::objectValue);
    BoundedCopy(j.m_serverId, "srv1");
  };
  struct Row {
    const char* name;
    std::function<VPSDKModule*()> start;
    int32_t status;
    int32_t refusal;  // what the session answers a refusal of that status with
  };
  const std::vector<Row> rows = {
      {"central", [this] { return StartCentral(); }, 500, MapServerStatus(500, false)},
      {"device management, a status of its own",
       [this] { return StartDms(); },
       421, DMSClientMdl::kRefusedBase + 421},
      {"device management, another status",
       [this] { return StartDms(); },
       500, DMSClientMdl::kRefusedOther},
      {"alarm",
       [this] { return StartAds(); },
       500, ADSClientMdl::kRefusedBase + 500},
      {"power-environment",
       [this] { return StartPes(); },
       500, PESClientMdl::kRefusedBase + 500},
  };
  for (const Row& row : rows) {
    for (const std::string document : {"{\"error\": \"refused\"}", ""}) {
      SCOPED_TRACE(std::string(row.name) + (document.empty() ? ", no document" : ", a document"));
      VPSDKModule* module = row.start();
      ASSERT_NE(nullptr, module) << "the stage came up";
      const std::string forged = cfl::base64Encode(document.data(), document.size());
      ASSERT_TRUE(server_->command("forge generalJsonTransport " + std::to_string(row.status) + " " + forged));
      const VPSDKMessagePtr answer = AskModule(module, VPSDK_CMD_GENERAL_JSON_TRANSPORT, json);
      ASSERT_TRUE(answer) << "not answered without the clock moving";
      EXPECT_EQ(row.refusal, answer->GetInnerMsg()->m_retVal);
      EXPECT_TRUE(answer->Body<GeneralJsonTransportMsg>()->m_jsonResp.isNull()) << "the refusal's document handed on";
      EXPECT_EQ(0u, module->WaitingCountOf(VPSDK_CMD_GENERAL_JSON_TRANSPORT)) << "nothing left for the purge";
      TearDown();
    }
  }
}

}  // namespace
}  // namespace VPSdk::server_test
