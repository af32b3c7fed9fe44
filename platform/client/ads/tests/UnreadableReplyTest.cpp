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
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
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

  // A listed server's module of the kind, told the stand-in as "srv1" and
  // serving once it logged in or was confirmed.
  VPSDKModule* StartListed(const char* script, const std::vector<std::string>& args,
                           const std::vector<TreeDevice>& devices, int32_t kind,
                           const std::function<bool(VPSDKModule*)>& serving) {
    StartStage(script, args, devices);
    if (HasFatalFailure()) return nullptr;
    VPSDKModulePtr module = MakeStartedModule(kind);
    TellServer(module.get(), 1, "srv1", {{"127.0.0.1", server_->port()}});
    if (!server_->waitFor([&] { return serving(module.get()); })) return nullptr;
    return module.get();
  }

  // The entity's own central module, logged in to the central stand-in.
  VPSDKModule* StartCentral() {
    StartStage("tools/cms_server/cms_server.py", {"--user", kUserName, "--password", kPassword}, {{"dev1", 1, 1, 2}});
    if (HasFatalFailure()) return nullptr;
    auto* general = dynamic_cast<VPSDKGeneral*>(entity_->GetInterface(VPSDK_INTERFACE_GENERAL));
    if (general == nullptr) return nullptr;
    const int32_t seq = general->Login("127.0.0.1", server_->port(), kUserName, kPassword, 1);
    const auto login = WaitEvent([seq](const Event& e) {
      return e.sequence == seq && e.type >= VPSDK_CMD_LOGIN && e.type <= VPSDK_CMD_LOGIN_ENCRYPTED;
    });
    if (!login || login->retVal != 0) return nullptr;
    return entity_->GetCMSClientMdl();
  }

  // Posts the kind's request to the module; its answer (null: none came).
  VPSDKMessagePtr Ask(const Kind& kind, VPSDKModule* module) {
    const int32_t seq = static_cast<int32_t>(entity_->NextSequence());
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(kind.type));
    VPSDKCBMessage* body = msg->GetInnerMsg();
    body->m_cmd = kind.type;
    body->m_sequence = seq;
    kind.fill(*body);
    EXPECT_EQ(0, msg->Post(module, recorder_.get(), 0));
    return recorder_->WaitAnswer(seq);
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
       [this] {
         return StartListed("tools/dms_server/dms_server.py", {}, {{"dev1", 1, 1, 2}}, VPSDK_MODULE_KIND_DMS,
                              [](VPSDKModule* m) { return static_cast<DMSClientMdl*>(m)->IsConfirmed("srv1"); });
       },
       "cuTracker",
       [](VPSDKCBMessage& b) {
         auto& track = static_cast<IntelligentManualTrackMsg&>(b);
         BoundedCopy(track.m_channelId, "dev1$1$0$2");
         BoundedCopy(track.m_serverId, "srv1");
         track.m_value = 4;
       },
       VPSDK_CMD_INTELLIGENT_MANUAL_TRACK},
      {"alarm",
       [this] {
         return StartListed("tools/ads_server/ads_server.py", {}, {{"dev1", 1, 1, 2}}, VPSDK_MODULE_KIND_ADS,
                              [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
       },
       "cuAlarmUpdate",
       [](VPSDKCBMessage& b) {
         AlarmConfirmRecord& r = *static_cast<ConfirmAlarmMsg&>(b).m_confirmData;
         BoundedCopy(r.cameraId, "dev1$1$0$1");
         r.alarmType = 5;
         BoundedCopy(r.alarmId, "A1");
       },
       VPSDK_CMD_CONFIRM_ALARM},
      {"power-environment",
       [this] {
         return StartListed("tools/pes_server/pes_server.py",
                              {"--users", std::to_string(kClientId), "--devices", "host1:2"}, {{"host1", 1, 1, 1, 0, 2}},
                              VPSDK_MODULE_KIND_PES,
                              [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
       },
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
    VPSDKModule* module = kind.start();
    ASSERT_NE(nullptr, module) << "the stage came up";
    const std::string forged = cfl::base64Encode(kUnreadable, std::string(kUnreadable).size());
    ASSERT_TRUE(server_->command(std::string("forge ") + kind.operation + " 200 " + forged));
    const size_t before = server_->linesOf(kind.operation).size();
    const VPSDKMessagePtr unread = Ask(kind, module);
    if (!unread) {
      ADD_FAILURE() << "not answered without the clock moving";
      TearDown();
      continue;
    }
    EXPECT_EQ(VPSDK_RET_BAD_REPLY, unread->GetInnerMsg()->m_retVal);
    EXPECT_EQ(before + 1, server_->linesOf(kind.operation).size()) << "the request reached the stand-in";
    EXPECT_EQ(0u, module->WaitingCountOf(kind.type)) << "nothing left for the purge";
    const VPSDKMessagePtr next = Ask(kind, module);
    ASSERT_TRUE(next);
    EXPECT_EQ(0, next->GetInnerMsg()->m_retVal) << "the session reads on";
    TearDown();
  }
}

}  // namespace
}  // namespace VPSdk::server_test
