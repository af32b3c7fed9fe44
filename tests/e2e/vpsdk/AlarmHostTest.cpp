// The power-environment requests, end to end: the PEC interface's request
// goes through the server manager, which asks the central stand-in which
// power-environment server serves the device, to the PES module of that
// server, which logs in to the PES stand-in (with the device servers'
// confirmation, as the platform's PES takes its clients) and sends it as the
// platform's request: an alarm host's setting, a door's program, the three
// environment queries, a power-grid command, a monitoring device's
// control and the SCS service's status of a channel. The stand-in checks every field against the devices it serves,
// and the caller hears its answer with what the reply filled in. A road
// gate's command is no request of any server: answered "not served". What
// the PES server pushes reaches the PEC interface's caller as notices: the
// device states (which also set the device's status in the tree the caller
// reads), the environment reports and a monitoring device's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKFuncBase.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKPec.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/cms/tests/CmsTrees.h"
#include "platform/protocol/framework/Base64.h"
#include "tests/e2e/vpsdk/FacadeAnswers.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

using namespace VPSdk;

// The platform's server type of the power-environment servers.
constexpr int kPesServerType = 11;
// The tree the central stand-in serves: the gate NVR's camera, alarm input
// and alarm output, and the gate's door control.
std::string GateWithDoor() {
  std::string device = cms_test::kGateNvrDevice;
  const std::string door =
      R"(<UnitNodes type=\"7\" index=\"0\" channelnum=\"1\">)"
      R"(<Channel id=\"1000002$7$0$1\" name=\"Gate lock\" status=\"1\" rights=\"111\" /></UnitNodes>)";
  return device.insert(device.rfind("</Device>"), door);
}
const std::string kTree = cms_test::TreeDocument({"1000002"}, GateWithDoor());
constexpr const char* kAlarmIn = "1000002$3$0$1";
constexpr const char* kAlarmOut = "1000002$4$0$1";
constexpr const char* kDoor = "1000002$7$0$1";
// The target kinds of the channels named by their unit type.
constexpr int32_t kHostItself = 1, kAlarmInKind = 3, kAlarmOutKind = 4;
// The PES stand-in's refusal (400), as the caller hears it.
constexpr int32_t kRefused = 1001400;

// Posts a peripheral request as the interface does, through the server manager.
class PecPoster : public VPSDKFuncBaseImp {
 public:
  explicit PecPoster(VPSDKEntityImpl* entity) : VPSDKFuncBaseImp(0, entity) {}
  int32_t Post(VPSDKMessage* msg) { return Send(msg, m_pSdkEntity->GetServerMgrMdl()); }
};

class AlarmHost : public Stage {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms());
    ASSERT_TRUE(cms_->layTree(kTree));
    pes_ = std::make_unique<cms_test::CmsStandIn>(std::vector<std::string>{"--devices", "1000002:1"},
                                                  "tools/pes_server/pes_server.py");
    ASSERT_TRUE(pes_->started());
    ASSERT_TRUE(cms_->command(ServerLine(kPesServerType, "pes1", pes_->port())));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(OpenFacade(VPSDK_INTERFACE_PEC, &pec_));
    ASSERT_EQ(0, pec_->SetCallback(&FacadeAnswers::OnCallback, &answers_));
    // The PES module logs in once the central server lists its server: until
    // then no session serves the request.
    int32_t answer = -1;
    const bool served = Eventually([&] {
      answer = Set(kAlarmIn, kAlarmInKind, 1, 10, 20);
      return answer != VPSDK_RET_NO_MODULE;
    });
    ASSERT_TRUE(served && answer == VPSDK_RET_SUCCESS) << "the PES server's answer: " << answer;
  }
  void TearDown() override {
    if (pec_) pec_->RemoveCallback(&FacadeAnswers::OnCallback, &answers_);
    Stage::TearDown();
  }

  int32_t Set(const char* target, int32_t kind, int32_t state, int64_t start, int64_t end) {
    return answers_.ResultOf(pec_->SetAHost(target, kind, state, start, end));
  }
  std::string LastLine() {
    const std::vector<std::string> lines = pes_->linesOf("cuSetAlarmHost");
    return lines.empty() ? "" : lines.back();
  }

  // The status of a device of the tree, as a caller of the client interface
  // reads it (-1: not in the tree's department).
  int32_t TreeStatus(const std::string& deviceId) {
    VPSDKDepChildCount count{};
    BoundedCopy(count.coding, kDepartment);
    if (VPSDK_GetDepChildCount(handle_, &count) != VPSDK_RET_SUCCESS) return -1;
    std::vector<VPSDKDepInfo> deps(static_cast<size_t>(count.depCount));
    std::vector<VPSDKDeviceInfo> devices(static_cast<size_t>(count.devCount));
    VPSDKDepChildren children{};
    BoundedCopy(children.coding, kDepartment);
    children.depCount = count.depCount;
    children.deps = deps.data();
    children.devCount = count.devCount;
    children.devices = devices.data();
    if (VPSDK_GetDepChildren(handle_, &children) != VPSDK_RET_SUCCESS) return -1;
    for (const VPSDKDeviceInfo& d : devices) {
      if (deviceId == d.id) return d.status;
    }
    return -1;
  }

  // The device-status notices the PEC interface's caller heard, "id:status;"
  // each, once there are n of them (what there is after the guard).
  std::string StatusNotices(size_t n) {
    std::unique_lock<std::mutex> lock(answers_.mutex);
    const auto notices = [&] {
      std::string out;
      size_t count = 0;
      for (const FacadeAnswers::Heard& h : answers_.notices) {
        auto* b = dynamic_cast<PecDevStatusNotifyMsg*>(h.body.get());
        if (h.type != VPSDK_CMD_PEC_DEV_STATUS_NOTIFY || b == nullptr) continue;
        out += std::string(b->m_deviceId) + ":" + std::to_string(b->m_status) + ";";
        ++count;
      }
      return std::make_pair(count, out);
    };
    answers_.cv.wait_for(lock, FacadeAnswers::kGuard, [&] { return notices().first >= n; });
    return notices().second;
  }

  static constexpr const char* kDepartment = "001";
  std::unique_ptr<cms_test::CmsStandIn> pes_;
  IVPSDKPec* pec_ = nullptr;
  FacadeAnswers answers_;
};

TEST_F(AlarmHost, ASettingReachesThePesServerOfTheHostsDevice) {
  EXPECT_EQ("11", FormField(cms_->linesOf("cuGetDevDms").back(), "reserved")) << "the kind of server asked for";
  EXPECT_EQ("1000002", FormField(cms_->linesOf("cuGetDevDms").back(), "devid"));
  struct Row {
    const char* what;
    const char* target;
    int32_t kind;
    int64_t start, end;
    int32_t heard;
    const char* device;  // what the platform got as the host ("" when nothing was sent)
  };
  const Row rows[] = {
      {"an alarm input", kAlarmIn, kAlarmInKind, 100, 200, VPSDK_RET_SUCCESS, "1000002$1"},
      {"an alarm output", kAlarmOut, kAlarmOutKind, 300, 300, VPSDK_RET_SUCCESS, "1000002$1"},
      {"a period that ends before it starts", kAlarmIn, kAlarmInKind, 300, 200, kRefused, "1000002$1"},
      {"the host by an id that is no host", kAlarmOut, kHostItself, 1, 2, kRefused, kAlarmOut},
      {"a channel the tree does not hold", "1000002$3$0$9", kAlarmInKind, 1, 2, VPSDK_RET_NOT_IN_TREE, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const size_t before = pes_->linesOf("cuSetAlarmHost").size();
    EXPECT_EQ(row.heard, Set(row.target, row.kind, 2, row.start, row.end));
    if (row.device[0] == 0) {
      EXPECT_EQ(before, pes_->linesOf("cuSetAlarmHost").size()) << "nothing was sent";
      continue;
    }
    ASSERT_EQ(before + 1, pes_->linesOf("cuSetAlarmHost").size());
    EXPECT_TRUE(FormFieldsAre(LastLine(), {{"UserId", "0"},
                                           {"DeviceId", row.device},
                                           {"Type", "2"},
                                           {"StartTime", std::to_string(row.start)},
                                           {"EndTime", std::to_string(row.end)}}));
  }
  EXPECT_EQ(-1, pec_->SetAHost(nullptr, kAlarmInKind, 2, 1, 2)) << "no host, nothing posted";
}

// The PES takes its clients by the device servers' confirmation, named by
// their user id alone; it refuses the alarm servers' login, so a client
// that sent that would never be served (the set-up's setting proves the
// login went through).
TEST_F(AlarmHost, ThePesClientLogsInWithTheDeviceServersConfirmation) {
  EXPECT_TRUE(pes_->linesOf("Login").empty()) << "the alarm servers' login";
  const std::vector<std::string> logins = pes_->linesOf("cuConnectToDMS");
  ASSERT_EQ(1u, logins.size());
  EXPECT_TRUE(FormFieldsAre(logins[0], {{"clientid", std::to_string(client_->Queue()->GetLoginUserId())},
                                        {"extend", "1"},
                                        {"clientname", ""},
                                        {"token", "***"}}))
      << "the stand-ins never journal a token's value, only that it came";
}

// A pushed device state: the device's status in the tree the caller reads
// (1 online, 2 any other state, read in 32 bits: 257 is not online), then the notice the PEC interface's caller
// hears; a list of states does the same for each device it names (a flag
// other than "true" is offline, an entry without a device id is no entry).
TEST_F(AlarmHost, PushedDeviceStatesReachTheCallerAndTheTree) {
  ASSERT_EQ(1, TreeStatus("1000002")) << "online as the tree was loaded";
  const auto all = [](const std::string& flags) {
    const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>\n" + flags + "</body>\n";
    return "pushb64 AllDeviceStatus " + cfl::base64Encode(doc.data(), doc.size());
  };
  struct Row {
    const char* what;
    std::string push;
    std::string heard;  // the notices the push adds, "id:status;" each
    int32_t tree;       // device 1000002's status in the tree afterwards
  };
  const Row rows[] = {
      {"offline", "push cuDeviceStatus status=0&id=1000002", "1000002:2;", 2},
      {"online", "push cuDeviceStatus status=1&id=1000002", "1000002:1;", 1},
      {"a status whose low byte alone is 1", "push cuDeviceStatus status=257&id=1000002", "1000002:2;", 2},
      {"a device the tree does not hold", "push cuDeviceStatus status=1&id=1000009", "1000009:1;", 2},
      {"a list", all("\t<flag>1000009=TRUE</flag>\n\t<flag>=true</flag>\n\t<flag>1000002=true</flag>\n"),
       "1000002:1;1000009:2;", 1},
      {"a list naming a device twice", all("\t<flag>1000002=false</flag>\n\t<flag>1000002=true</flag>\n"),
       "1000002:2;", 2},
  };
  std::string heard;
  size_t notices = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(pes_->command(row.push));
    heard += row.heard;
    notices += static_cast<size_t>(std::count(row.heard.begin(), row.heard.end(), ';'));
    EXPECT_EQ(heard, StatusNotices(notices));
    EXPECT_EQ(row.tree, TreeStatus("1000002"));
  }
  EXPECT_TRUE(pes_->linesOf("cuDeviceStatus").empty() && pes_->linesOf("AllDeviceStatus").empty())
      << "no answer goes back";
}

TEST_F(AlarmHost, ARoadGateCommandIsNotServed) {
  PecPoster poster(client_->Entity());
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_SET_ROAD_GATE_CMD);
  ASSERT_TRUE(msg->GetInnerMsg());
  BoundedCopy(static_cast<PesBaseMsg*>(msg->GetInnerMsg())->m_channelId, kAlarmIn);
  EXPECT_EQ(VPSDK_RET_UNKNOWN_TYPE, answers_.ResultOf(poster.Post(msg.get())));
}

// Each power-environment request through the server manager to the PES
// stand-in: the fields the platform got, the answer and what the reply
// filled into the body the caller hears; a device the server does not
// serve is refused, a channel the tree lacks is not sent.
TEST_F(AlarmHost, PowerEnvironmentRequestsReachThePesServerOfTheDevice) {
  ASSERT_TRUE(pes_->command("env 1000002 103/3 1:zones^8"));
  ASSERT_TRUE(pes_->command("env 1000002 103/1 1:Gate^3^4^1^0 2:skipped:0"));
  ASSERT_TRUE(pes_->command("env 1000002 101/5 5:lock^closed^extra:11"));
  PecPoster poster(client_->Entity());
  const auto ask = [&](int32_t type, const char* id, const std::function<void(VPSDKCBMessage&)>& fill) {
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
    EXPECT_TRUE(msg->GetInnerMsg()) << type;
    BoundedCopy(static_cast<PesBaseMsg*>(msg->GetInnerMsg())->m_channelId, id);
    fill(*msg->GetInnerMsg());
    return answers_.AnswerOf(poster.Post(msg.get()));
  };
  const auto result = [](const std::optional<FacadeAnswers::Heard>& heard) { return heard ? heard->result : -1; };

  const auto door = ask(VPSDK_CMD_SET_DOOR_CMD, kDoor, [](VPSDKCBMessage& b) {
    auto& d = static_cast<SetDoorCmdMsg&>(b);
    d.m_command = 2;
    d.m_values[0] = 30;
    d.m_values[1] = 40;
  });
  EXPECT_EQ(VPSDK_RET_SUCCESS, result(door));
  ASSERT_EQ(1u, pes_->linesOf("cuDoorProgram").size());
  EXPECT_TRUE(FormFieldsAre(pes_->linesOf("cuDoorProgram")[0], {{"UserId", "0"},
                                                                {"DeviceId", "1000002$1"},
                                                                {"Type", "2"},
                                                                {"StartTime", "30"},
                                                                {"EndTime", "40"}}));
  EXPECT_EQ(VPSDK_RET_NOT_IN_TREE, result(ask(VPSDK_CMD_SET_DOOR_CMD, "1000002$7$0$5", [](VPSDKCBMessage&) {})));

  const auto ability = ask(VPSDK_CMD_QUERY_A_HOST_ABILITY, kAlarmIn, [](VPSDKCBMessage&) {});
  ASSERT_EQ(VPSDK_RET_SUCCESS, result(ability));
  EXPECT_EQ("zones^8\n", dynamic_cast<QueryAHostAbilityMsg&>(*ability->body).m_result);
  const auto zones = ask(VPSDK_CMD_QUERY_DEF_INFO, kAlarmOut, [](VPSDKCBMessage&) {});
  ASSERT_EQ(VPSDK_RET_SUCCESS, result(zones));
  const auto& defences = dynamic_cast<QueryDefInfoMsg&>(*zones->body).m_defences;
  ASSERT_EQ(1u, defences.size());
  EXPECT_STREQ("Gate", defences[0].name);
  EXPECT_EQ(3, defences[0].values[0]);
  EXPECT_EQ(4, defences[0].values[1]);
  const auto info = ask(VPSDK_CMD_QUERY_DOOR_INFO, kDoor, [](VPSDKCBMessage&) {});
  ASSERT_EQ(VPSDK_RET_SUCCESS, result(info));
  EXPECT_EQ("lock^closed\n", dynamic_cast<QueryDoorInfoMsg&>(*info->body).m_result);
  const std::vector<std::string> queries = pes_->linesOf("cuEnvQuery");
  ASSERT_EQ(3u, queries.size());
  EXPECT_TRUE(FormFieldsAre(queries[2], {{"userId", "0"},
                                         {"id", "1000002"},
                                         {"devtype", "101"},
                                         {"subType", "5"},
                                         {"startTime", "0"},
                                         {"endtime", "0"}}));

  const auto grid = ask(VPSDK_CMD_POWER_GRID_CONTROL, kAlarmIn,
                        [](VPSDKCBMessage& b) { static_cast<PowerGridControlMsg&>(b).m_value = 6; });
  EXPECT_EQ(VPSDK_RET_SUCCESS, result(grid));
  ASSERT_EQ(1u, pes_->linesOf("cuSetElectricNet").size());
  EXPECT_TRUE(FormFieldsAre(pes_->linesOf("cuSetElectricNet")[0],
                            {{"UserId", std::to_string(client_->Queue()->GetLoginUserId())},
                             {"DeviceId", "1000002"},
                             {"Type", "6"},
                             {"StartTime", "0"},
                             {"EndTime", "0"},
                             {"ChnlId", "0"}}));

  const auto control = ask(VPSDK_CMD_MCD_DEV_CONTROL, kAlarmIn, [](VPSDKCBMessage& b) {
    auto& c = static_cast<McdDevControlMsg&>(b);
    BoundedCopy(c.m_ctrId, "pump-2");
    c.m_label = 1;
    c.m_op = 0;
  });
  EXPECT_EQ(VPSDK_RET_SUCCESS, result(control));
  ASSERT_EQ(1u, pes_->linesOf("mcdDevControl").size());
  EXPECT_TRUE(FormFieldsAre(pes_->linesOf("mcdDevControl")[0],
                            {{"id", "1000002"}, {"_ctrID", "pump-2"}, {"label", "1"}, {"op", "0"}, {"param", ""}}));

  // The SCS service's status of a channel, routed by the channel to its
  // device's server; the device and label go as the caller gave them.
  ASSERT_TRUE(pes_->command("scs 1000002$1$0$1 res=0&devType=1&time=2026-05-06 07:08:09&var=3&des=recording"));
  const auto status = ask(VPSDK_CMD_GET_SCS_CHN_STATUS, "1000002$1$0$1", [](VPSDKCBMessage& b) {
    auto& s = static_cast<GetSCSChnStatusMsg&>(b);
    BoundedCopy(s.m_deviceId, "1000002");
    s.m_label = 2;
  });
  ASSERT_EQ(VPSDK_RET_SUCCESS, result(status));
  const auto& heard = dynamic_cast<GetSCSChnStatusMsg&>(*status->body);
  EXPECT_EQ(0, heard.m_res);
  EXPECT_EQ(1, heard.m_devType);
  EXPECT_STREQ("2026-05-06 07:08:09", heard.m_time);
  EXPECT_EQ(3, heard.m_var);
  EXPECT_STREQ("recording", heard.m_des);
  ASSERT_EQ(1u, pes_->linesOf("cuGetSCSChnStatus").size());
  EXPECT_TRUE(FormFieldsAre(pes_->linesOf("cuGetSCSChnStatus")[0],
                            {{"deviceId", "1000002"}, {"chnId", "1000002$1$0$1"}, {"label", "2"}}));

  ASSERT_TRUE(pes_->command("devices 1000009:1"));
  EXPECT_EQ(kRefused, result(ask(VPSDK_CMD_QUERY_DOOR_INFO, kDoor, [](VPSDKCBMessage&) {})))
      << "the server no longer serves the device";
}

// The environment reports and a monitoring device's values the PES server
// pushes reach the PEC interface's caller as their notices.
TEST_F(AlarmHost, PushedReportsReachTheCaller) {
  ASSERT_TRUE(pes_->command("envreport id=1000002&devtype=1&subType=2&dataType=0&length=0&time=9&message=1"));
  ASSERT_TRUE(pes_->command("envreport id=1000002&devtype=2&subType=1&dataType=0&length=0&time=9&message=0"));
  ASSERT_TRUE(pes_->command("envreport id=1000002&devtype=4&subType=5&dataType=0&length=0&time=9&message=tripped"));
  const std::string doc = "<root><devId>1000002</devId><devType>7</devType><Data id=\"t\" val=\"2.5\"/></root>";
  ASSERT_TRUE(pes_->command("devdata " + cfl::base64Encode(doc.data(), doc.size())));
  const auto heard = [&](int32_t type) {
    return answers_.NoticeWhere([type](const FacadeAnswers::Heard& h) { return h.type == type; });
  };
  const auto host = heard(VPSDK_CMD_A_HOST_REPORT);
  ASSERT_TRUE(host);
  EXPECT_STREQ("1000002", dynamic_cast<AHostReportMsg&>(*host->body).m_hostId);
  EXPECT_EQ(2, dynamic_cast<AHostReportMsg&>(*host->body).m_values[0]);
  const auto door = heard(VPSDK_CMD_D_CTRL_REPORT);
  ASSERT_TRUE(door);
  EXPECT_EQ(0, dynamic_cast<DCtrlReportMsg&>(*door->body).m_value);
  const auto grid = heard(VPSDK_CMD_POWER_GRID_REPORT);
  ASSERT_TRUE(grid);
  EXPECT_STREQ("tripped", dynamic_cast<PowerGridReportMsg&>(*grid->body).m_message);
  const auto data = heard(VPSDK_CMD_MCD_DEV_DATA_REPORT);
  ASSERT_TRUE(data);
  const auto& report = dynamic_cast<McdDevDataReportMsg&>(*data->body);
  EXPECT_EQ("1000002", report.m_devId);
  EXPECT_EQ(7, report.m_devType);
  ASSERT_EQ(1u, report.m_records.size());
  EXPECT_EQ(2.5, report.m_records[0].val);
}

}  // namespace
}  // namespace periphery
