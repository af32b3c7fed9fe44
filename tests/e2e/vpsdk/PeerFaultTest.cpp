// Peers that answer badly or not at all, end to end through one handle
// (entity, central-management client, server manager, device-management
// modules) against the central and device-management stand-ins: the
// queries asked of every device server answer with the server that could
// ask (a module whose server is down does not answer first), and once only
// with a failure when none could; an empty platform file answers its caller
// with a failure instead of leaving it waiting. Real time on loopback; every
// wait has a time-out.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>


#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKMessage.h"
#include "platform/client/core/VPSDKPtz.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/cms/tests/CmsTrees.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

constexpr const char* kNvr = "1000002";
// The tree the central stand-in serves: a camera (the stage's confirmation
// asks for it) and an NVR (device type 6, written as the platform writes it:
// 1 << 16 | 6), whose channel states can be asked.
const std::string kTree = cms_test::TreeDocument(
    {"1000001", "1000002"},
    std::string(cms_test::kHallDevice) +
        R"(<Device id=\"1000002\" type=\"65542\" name=\"Gate NVR\" status=\"1\">)"
        R"(<UnitNodes type=\"1\" index=\"0\" channelnum=\"1\">)"
        R"(<Channel id=\"1000002$1$0$1\" name=\"Gate 1\" status=\"1\" rights=\"111\" /></UnitNodes>)"
        R"(</Device>)");
constexpr int32_t kNoServerToAsk = 50;   // no device server connected to ask
constexpr int32_t kEmptyFile = 51;
constexpr int32_t kLayoutFileKind = 30;
constexpr int32_t kWall = 7;

// A query asked of every device server, and the option command it sends.
struct EveryServerQuery {
  const char* what;
  std::function<int32_t(VPSdk::IVPSDKPtz*)> ask;
  const char* command;
};

const EveryServerQuery kQueries[] = {
    {"NVR channel states", [](VPSdk::IVPSDKPtz* ptz) { return ptz->QueryNVRChnlStatusInfo(kNvr); },
     "QueryAlarmIPCStatus"},
    {"device view", [](VPSdk::IVPSDKPtz* ptz) { return ptz->QueryDeviceViewInfo(kNvr); }, "DevViewInfoRequest"},
};

// The answers the PTZ facade's callback saw, by sequence, in their order.
class Answers {
 public:
  static int32_t On(int32_t, VPSdk::VPSDKCBMessage* body, void* user) {
    if (body == nullptr || body->m_msgKind != VPSdk::VPSDK_MSG_RESPONSE) return 0;
    auto* self = static_cast<Answers*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->bySequence_[body->m_sequence].push_back(body->m_retVal);
    self->cv_.notify_all();
    return 0;
  }
  // The first answer of a sequence, waiting for it; -99 when none came.
  int32_t First(int32_t sequence) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, kGuard, [&] { return bySequence_.count(sequence) != 0; })) return -99;
    return bySequence_[sequence].front();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<int32_t, std::vector<int32_t>> bySequence_;
};

class PeerFault : public Stage {
 protected:
  void TearDown() override {
    if (ptz_ != nullptr) ptz_->RemoveCallback(&Answers::On, &answers_);
    client_.reset();
    Stage::TearDown();
  }

  // The central stand-in serving the NVR's tree.
  void StartCmsWithTheNvr() {
    ASSERT_NO_FATAL_FAILURE(StartCms());
    ASSERT_TRUE(cms_->layTree(kTree));
  }
  // A device-management stand-in listed under the id, then taken down
  // before the login: its module finds nobody at its address.
  void ListADownDeviceServer(const std::string& id) {
    auto down = std::make_unique<cms_test::CmsStandIn>(std::vector<std::string>{}, "tools/dms_server/dms_server.py");
    ASSERT_TRUE(down->started());
    ASSERT_TRUE(cms_->command(ServerLine(kDeviceServerType, id, down->port())));
  }
  void Attach() {
    client_ = VPSdk::LookupHandle(handle_);
    ASSERT_TRUE(client_);
    ptz_ = dynamic_cast<VPSdk::IVPSDKPtz*>(client_->Interface(VPSdk::VPSDK_INTERFACE_PTZ));
    ASSERT_NE(nullptr, ptz_);
    ASSERT_EQ(0, ptz_->SetCallback(&Answers::On, &answers_));
  }
  int32_t FirstAnswer(int32_t seq) { return seq < 0 ? seq : answers_.First(seq); }
  // The option commands of that name the device stand-in received.
  size_t CommandsAtDms(const std::string& command) {
    size_t n = 0;
    for (const std::string& line : dms_->linesOf("cuOption")) n += FormField(line, "command") == command ? 1 : 0;
    return n;
  }

  // Posts a request to the central-management module with the callback
  // module as sender (what the facades do) and waits for its answer.
  int32_t AskCms(const VPSdk::VPSDKMessagePtr& msg) {
    VPSdk::VPSDKEntityImpl* entity = client_->Entity();
    VPSdk::VPSDKCBMessage* body = msg->GetInnerMsg();
    body->m_sequence = static_cast<int32_t>(entity->GetSequence());
    body->m_msgKind = VPSdk::VPSDK_MSG_REQUEST;
    if (msg->Post(entity->GetCMSClientMdl(), entity->GetMsgCallbackModule(), 0) != 0) return -1;
    return client_->Queue()->WaitForReply(kTimeoutMs, body->m_sequence);
  }

  VPSdk::IVPSDKPtz* ptz_ = nullptr;
  Answers answers_;
};

TEST_F(PeerFault, AQueryOfEveryDeviceServerAnswersWithTheServerThatIsUp) {
  ASSERT_NO_FATAL_FAILURE(StartCmsWithTheNvr());
  ASSERT_NO_FATAL_FAILURE(StartDeviceAndAlarmServers());
  ASSERT_NO_FATAL_FAILURE(ListADownDeviceServer("dms2"));
  ASSERT_NO_FATAL_FAILURE(LogInEverywhere());
  ASSERT_NO_FATAL_FAILURE(Attach());
  for (const EveryServerQuery& q : kQueries) {
    SCOPED_TRACE(q.what);
    const size_t before = CommandsAtDms(q.command);
    EXPECT_EQ(VPSDK_RET_SUCCESS, FirstAnswer(q.ask(ptz_))) << "the first answer is the server's";
    // (The device's own status may have asked for the NVR's channels too.)
    EXPECT_TRUE(dms_->waitFor([&] { return CommandsAtDms(q.command) > before; }, kGuard))
        << ::testing::PrintToString(dms_->linesOf("cuOption"));
  }
}

TEST_F(PeerFault, AQueryOfEveryDeviceServerWithAllDownAnswersOnceThatNoneCouldAsk) {
  ASSERT_NO_FATAL_FAILURE(StartCmsWithTheNvr());
  ASSERT_NO_FATAL_FAILURE(ListADownDeviceServer("dms1"));
  ASSERT_NO_FATAL_FAILURE(ListADownDeviceServer("dms2"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_NO_FATAL_FAILURE(Attach());
  // The modules come with the server list, which follows the login.
  ASSERT_TRUE(Eventually([&] { return FirstAnswer(kQueries[0].ask(ptz_)) != VPSdk::VPSDK_RET_NO_DMS_MODULE; }));
  for (const EveryServerQuery& q : kQueries) {
    SCOPED_TRACE(q.what);
    EXPECT_EQ(kNoServerToAsk, FirstAnswer(q.ask(ptz_)));
  }
}

TEST_F(PeerFault, AnEmptyPlatformFileAnswersItsCallerWithAFailure) {
  ASSERT_NO_FATAL_FAILURE(StartCms());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_NO_FATAL_FAILURE(Attach());
  ASSERT_TRUE(cms_->command("answer cuGetFile"));  // every file the platform hands out is empty
  struct Case {
    const char* what;
    std::function<VPSdk::VPSDKMessagePtr()> make;
  };
  const Case cases[] = {
      {"the user's organisation file", [] { return VPSdk::NewMessage(VPSdk::VPSDK_CMD_USER_ORG_INFO); }},
      {"a TV wall's layout",
       [] {
         VPSdk::VPSDKMessagePtr msg = VPSdk::NewMessage(VPSdk::VPSDK_CMD_GET_TV_WALL_INFO);
         auto* body = msg->Body<VPSdk::GetTvWallInfoMsg>();
         body->m_values[0] = kWall;
         body->m_values[1] = kLayoutFileKind;
         return msg;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t asked = cms_->linesOf("cuGetFile").size();
    EXPECT_EQ(kEmptyFile, AskCms(c.make()));
    EXPECT_EQ(asked + 1, cms_->linesOf("cuGetFile").size()) << "the platform was asked";
  }
}

}  // namespace
}  // namespace periphery
