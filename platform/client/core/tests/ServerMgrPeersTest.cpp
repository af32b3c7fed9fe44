// The server manager between the real central-management, device-management
// and alarm modules and their stand-ins on loopback: the central stand-in
// lists two device servers (each serving one department of its organisation
// tree, as the platform places devices) and two alarm servers. A device's
// request must reach the device server its department is on and no other
// (also once a server that registers later takes the department over);
// the alarm rows reach the first alarm server, or each; a device server
// that goes down makes its devices be asked for again and their requests
// fail until it is back. What counts is what each stand-in received. The
// client's timers run on the virtual clock; every wait has a time-out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/dms/DMSClientMdl.h"
#include "platform/client/dms/ListedServerMdl.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::CmsStandIn;
using ::cms_test::JournalField;

// Devices of two departments; each department has its own device server.
struct Placement {
  const char* device;
  const char* camera;
  const char* serverId;  // the device server listed for its department
  const char* coding;    // the department
};
const Placement kEast = {"1000001", "1000001$1$0$1", "dmsA", "001001"};
const Placement kWest = {"1000002", "1000002$1$0$1", "dmsB", "001002"};
// The alarm servers; the first is the one of the smallest id.
const char* const kAlarmServers[] = {"adsA", "adsB"};
constexpr int kDeviceServerType = 4;
// The code of the platform's notice that a server registered (param1: its type).
constexpr int kServerRegistered = 90;
constexpr int kAlarmServerType = 16;
// An alarm type and level the alarm module takes for a count.
constexpr int32_t kAlarmType = 5;
constexpr int32_t kAlarmLevel = 1;

std::string OrgTree() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Organization><Department coding=\"001\" name=\"HQ\">";
  for (const Placement* p : {&kEast, &kWest}) {
    xml += std::string("<Department coding=\"") + p->coding + "\" name=\"" + p->serverId + "\"><Device id=\"" +
           p->device + "\" /></Department>";
  }
  return xml + "</Department></Organization>";
}

class ServerMgrPeers : public CmsRequestTest {
 protected:
  static void SetUpTestSuite() {
    RegisterCMSClientModule();
    RegisterDMSClientModule();
    RegisterADSClientModule();
  }

  void TearDown() override {
    CmsRequestTest::TearDown();
    if (!treeFile_.empty()) unlink(treeFile_.c_str());
  }

  // Every stand-in, the central one told the tree and the servers, the
  // login and the tree load; then waits until each device server has
  // confirmed the client and each alarm server logged it in.
  void StartPlatform() {
    for (const Placement* p : {&kEast, &kWest}) {
      auto dms = std::make_unique<CmsStandIn>(std::vector<std::string>{}, "tools/dms_server/dms_server.py");
      ASSERT_TRUE(dms->started());
      // Each manages its own device only: a request routed to the other
      // server is refused there as the real server refuses it.
      ASSERT_TRUE(dms->command(std::string("devices ") + p->device + ":1"));
      dms_.push_back(std::move(dms));
    }
    for (size_t i = 0; i < std::size(kAlarmServers); ++i) {
      auto ads = std::make_unique<CmsStandIn>(std::vector<std::string>{}, "tools/ads_server/ads_server.py");
      ASSERT_TRUE(ads->started());
      ads_.push_back(std::move(ads));
    }
    ASSERT_NO_FATAL_FAILURE(Start({}));
    treeFile_ = ::testing::TempDir() + "server_mgr_peers_tree_" + std::to_string(getpid());
    Json::Value tree;
    tree["org"] = OrgTree();
    tree["devices"] = server_test::DeviceTreeXml({{kEast.device}, {kWest.device}});
    std::ofstream(treeFile_) << Json::writeString(Json::StreamWriterBuilder(), tree);
    ASSERT_TRUE(server_->command("tree " + treeFile_));
    // Listed in the order opposite to their ids: the list's order decides nothing.
    ASSERT_TRUE(server_->command(ServerLine(kDeviceServerType, kWest.serverId, dms(kWest).port(), kWest.coding)));
    ASSERT_TRUE(server_->command(ServerLine(kDeviceServerType, kEast.serverId, dms(kEast).port(), kEast.coding)));
    for (size_t i = 0; i < ads_.size(); ++i) {
      ASSERT_TRUE(server_->command(ServerLine(kAlarmServerType, kAlarmServers[i], ads_[i]->port(), "")));
    }
    ASSERT_EQ(0, LoginResult());
    ASSERT_NO_FATAL_FAILURE(LoadTree());
    for (auto& dms : dms_) ASSERT_TRUE(dms->waitFor([&] { return !dms->linesOf("cuConnectToDMS").empty(); }, kGuard));
    // Once logged in, each alarm module sends an empty scheme of its own.
    for (auto& ads : ads_) ASSERT_TRUE(ads->waitFor([&] { return !ads->linesOf("SetAlarmEnable").empty(); }, kGuard));
  }

  static std::string ServerLine(int type, const std::string& id, uint16_t port, const std::string& coding) {
    std::string line = "server " + std::to_string(type) + " " + id + " 127.0.0.1:" + std::to_string(port);
    return coding.empty() ? line : line + " " + coding;
  }
  CmsStandIn& dms(const Placement& p) { return *dms_.at(&p == &kEast ? 0 : 1); }
  CmsStandIn& otherDms(const Placement& p) { return *dms_.at(&p == &kEast ? 1 : 0); }

  // Posts a request to the server manager with the callback module as
  // sender, as the facades do, and waits for its answer (-99: none).
  int32_t AskManager(const VPSDKMessagePtr& msg) {
    VPSDKCBMessage* body = msg->GetInnerMsg();
    body->m_sequence = static_cast<int32_t>(entity_->NextSequence());
    body->m_msgKind = VPSDK_MSG_REQUEST;
    EXPECT_EQ(0, msg->Post(entity_->GetServerMgrMdl(), entity_->GetMsgCallbackModule(), 0));
    const std::optional<Event> answer = Answer(body->m_sequence);
    return answer ? answer->retVal : -99;
  }
  int32_t Direction(const Placement& p) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_PTZ_DIRECTION);
    auto* body = msg->Body<PtzDirectionMsg>();
    BoundedCopy(body->m_channelId, p.camera);
    body->m_direct = 3;
    body->m_step = 4;
    return AskManager(msg);
  }
  // Steers the camera until its device server has confirmed the client
  // (before that the module answers that no server serves it).
  int32_t DirectionOnceConfirmed(const Placement& p) {
    int32_t answer = -99;
    const auto end = std::chrono::steady_clock::now() + kGuard;
    do {
      answer = Direction(p);
    } while (answer == VPSDK_RET_NO_DMS_MODULE && std::chrono::steady_clock::now() < end);
    return answer;
  }
  // The steering requests of a device that a device stand-in received.
  static size_t SteeringOf(CmsStandIn& dms, const Placement& p) {
    size_t n = 0;
    for (const std::string& line : dms.linesOf("cuPtz")) n += JournalField(line, "id") == p.device ? 1 : 0;
    return n;
  }
  size_t DeviceServerQueries(const Placement& p) {
    size_t n = 0;
    for (const std::string& line : server_->linesOf("cuGetDevDms")) n += JournalField(line, "devid") == p.device;
    return n;
  }

  std::vector<std::unique_ptr<CmsStandIn>> dms_;
  std::vector<std::unique_ptr<CmsStandIn>> ads_;
  std::string treeFile_;
};

TEST_F(ServerMgrPeers, ADevicesRequestReachesTheServerOfItsDepartmentOnly) {
  ASSERT_NO_FATAL_FAILURE(StartPlatform());
  for (const Placement* p : {&kWest, &kEast}) {
    SCOPED_TRACE(p->camera);
    EXPECT_EQ(0, DirectionOnceConfirmed(*p));
    EXPECT_EQ(1u, SteeringOf(dms(*p), *p)) << "at " << p->serverId;
    EXPECT_EQ(0u, SteeringOf(otherDms(*p), *p)) << "nothing at the other server";
    EXPECT_EQ(1u, DeviceServerQueries(*p)) << "the device's server asked for once";
  }
  // Known now: each goes straight to its server, nobody is asked again.
  for (const Placement* p : {&kEast, &kWest}) {
    SCOPED_TRACE(p->camera);
    EXPECT_EQ(0, Direction(*p));
    EXPECT_EQ(2u, SteeringOf(dms(*p), *p));
    EXPECT_EQ(0u, SteeringOf(otherDms(*p), *p));
    EXPECT_EQ(1u, DeviceServerQueries(*p));
  }
}

TEST_F(ServerMgrPeers, AlarmRequestsReachTheFirstAlarmServerOrEachOfThem) {
  ASSERT_NO_FATAL_FAILURE(StartPlatform());
  // A count goes to the alarm server of the smallest id only.
  VPSDKMessagePtr count = NewMessage(VPSDK_CMD_QUERY_ALARM_COUNT);
  auto* condition = &count->Body<QueryAlarmCountMsg>()->m_condition;
  BoundedCopy(condition->cameraId, kEast.camera);
  condition->alarmType = kAlarmType;
  condition->alarmLevel = kAlarmLevel;
  EXPECT_EQ(0, AskManager(count));
  EXPECT_EQ(1u, ads_[0]->linesOf("cuQueryAlarmCount").size()) << kAlarmServers[0];
  EXPECT_EQ(0u, ads_[1]->linesOf("cuQueryAlarmCount").size()) << kAlarmServers[1];

  // A subscription goes to each, as its own copy, and each server's answer
  // reaches the caller once: the request's answer at the first acceptance,
  // the others' as notices of its sequence.
  const std::string scheme = "<AlarmScheme><Scheme id=\"7\" /></AlarmScheme>";
  VPSDKMessagePtr enable = NewMessage(VPSDK_CMD_SET_ALARM_ENABLE);
  auto* body = enable->Body<SetAlarmEnableMsg>();
  body->m_alarmXml.Assign(scheme.data(), static_cast<int32_t>(scheme.size()));
  body->m_alarmXmlLength = static_cast<int32_t>(scheme.size());
  EXPECT_EQ(0, AskManager(enable));
  const int32_t sequence = body->m_sequence;
  EXPECT_TRUE(WaitCount([&](const Event& e) { return e.sequence == sequence; }, ads_.size()));
  EXPECT_EQ(1u, CountEvents([&](const Event& e) { return e.sequence == sequence && e.kind == VPSDK_MSG_RESPONSE; }))
      << "the request is answered once";
  for (size_t i = 0; i < ads_.size(); ++i) {
    SCOPED_TRACE(kAlarmServers[i]);
    ASSERT_TRUE(ads_[i]->waitFor([&] { return ads_[i]->linesOf("SetAlarmEnable").size() == 2; }, kGuard));
    EXPECT_EQ(scheme, JournalField(ads_[i]->linesOf("SetAlarmEnable").back(), "xml"));
  }
}

TEST_F(ServerMgrPeers, ADeviceWhoseServerWentDownIsAskedForAgainAndFailsUntilItIsBack) {
  ASSERT_NO_FATAL_FAILURE(StartPlatform());
  for (const Placement* p : {&kEast, &kWest}) ASSERT_EQ(0, DirectionOnceConfirmed(*p));

  ASSERT_TRUE(dms(kWest).command("down"));
  ASSERT_TRUE(dms(kWest).command("drop"));
  // The module tells of the lost server; the manager forgets its devices.
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_DIS_CONNECT_TO_DMS; }));
  EXPECT_EQ(VPSDK_RET_NO_DMS_MODULE, Direction(kWest)) << "no server to steer it";
  EXPECT_EQ(2u, DeviceServerQueries(kWest)) << "the device's server asked for again";
  EXPECT_EQ(1u, SteeringOf(dms(kWest), kWest));
  EXPECT_EQ(0u, SteeringOf(dms(kEast), kWest)) << "never the other server";
  // The other department's server is untouched.
  EXPECT_EQ(0, Direction(kEast));
  EXPECT_EQ(1u, DeviceServerQueries(kEast));

  // Back: the module connects again at its next attempt.
  ASSERT_TRUE(dms(kWest).command("up"));
  const size_t confirmations = dms(kWest).linesOf("cuConnectToDMS").size();
  clock_.advance(ListedServerMdl::kReconnectPeriodMs);
  ASSERT_TRUE(dms(kWest).waitFor([&] { return dms(kWest).linesOf("cuConnectToDMS").size() > confirmations; }, kGuard));
  EXPECT_EQ(0, DirectionOnceConfirmed(kWest));
  EXPECT_EQ(2u, SteeringOf(dms(kWest), kWest));
  EXPECT_EQ(0u, SteeringOf(dms(kEast), kWest));
}

// A third device server registers and takes the east department over: the
// list asked for again makes a module for it alone, the devices are asked
// for again, and the east camera is steered there.
TEST_F(ServerMgrPeers, AServerThatRegistersGetsAModuleAndTakesOverItsDepartment) {
  ASSERT_NO_FATAL_FAILURE(StartPlatform());
  ASSERT_EQ(0, DirectionOnceConfirmed(kEast));
  CmsStandIn third({}, "tools/dms_server/dms_server.py");
  ASSERT_TRUE(third.started());
  ASSERT_TRUE(third.command(std::string("devices ") + kEast.device + ":1"));
  ASSERT_TRUE(server_->command(ServerLine(kDeviceServerType, kEast.serverId, dms(kEast).port(), "")));
  ASSERT_TRUE(server_->command(ServerLine(kDeviceServerType, "dmsC", third.port(), kEast.coding)));
  ASSERT_TRUE(server_->command("push cuFunMessage code=" + std::to_string(kServerRegistered) + "&param1=" +
                               std::to_string(kDeviceServerType) + "&param2=0&msg1=&msg2="));
  ASSERT_TRUE(third.waitFor([&] { return !third.linesOf("cuConnectToDMS").empty(); }, kGuard));

  EXPECT_EQ(0, DirectionOnceConfirmed(kEast));
  EXPECT_EQ(1u, SteeringOf(third, kEast)) << "steered at the server that took the department over";
  EXPECT_EQ(1u, SteeringOf(dms(kEast), kEast)) << "nothing more at the one that had it";
  EXPECT_EQ(2u, DeviceServerQueries(kEast)) << "asked for again after the new list";
  for (const Placement* p : {&kEast, &kWest}) {
    EXPECT_EQ(1u, dms(*p).linesOf("cuConnectToDMS").size()) << p->serverId << " kept its module";
  }
  EXPECT_EQ(1u, third.linesOf("cuConnectToDMS").size());
}

}  // namespace
}  // namespace VPSdk::cms_test
