// The power-environment module against the stand-in PES on loopback: each
// request from its message type to the fields the server got and the answer
// the caller hears (refusals, a reply that never comes on the virtual clock,
// a reply that does not read, devices the tree or the server does not know),
// and each report the server pushes to the notice the caller hears.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/dms/PESClientMdl.h"
#include "platform/client/dms/PESReadings.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"
#include "platform/protocol/framework/Base64.h"

namespace VPSdk::server_test {
namespace {

inline constexpr const char* kPesScript = "tools/pes_server/pes_server.py";
// The tree: an alarm host with a door channel, and a device the PES server
// does not serve.
inline const std::vector<TreeDevice> kPesDevices = {{"host1", 1, 1, 1, 2, 2}, {"other1", 1, 1, 1, 0, 0}};
inline constexpr const char* kDoor = "host1$7$0$2";
// The stand-in's refusal, as the caller hears it.
constexpr int32_t kRefused = PESClientMdl::kRefusedBase + 400;

class PESClientTest : public ServerModuleTest {
 protected:
  static void SetUpTestSuite() { RegisterPESClientModule(); }

  void StartLoggedIn(const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"--control", "--users", std::to_string(kClientId), "--devices", "host1:2"};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_NO_FATAL_FAILURE(StartStage(kPesScript, all, kPesDevices));
    module_ = MakeStartedModule(VPSDK_MODULE_KIND_PES);
    pes_ = dynamic_cast<PESClientMdl*>(module_.get());
    ASSERT_NE(nullptr, pes_);
    TellServer(pes_, 1, "pes1", {{"127.0.0.1", server_->port()}});
    ASSERT_TRUE(server_->waitFor([&] { return pes_->IsLoggedIn("pes1"); }));
  }

  // Posts a request of the type for the id to the module; the message, whose
  // answer the recorder collects.
  template <class Body>
  VPSDKMessagePtr Post(int32_t type, const char* id, const std::function<void(Body&)>& fill, int32_t* sequence) {
    Body* body = nullptr;
    *sequence = static_cast<int32_t>(entity_->NextSequence());
    VPSDKMessagePtr msg = cms_test::Request<Body>(type, *sequence, &body);
    BoundedCopy(body->m_channelId, id);
    fill(*body);
    EXPECT_EQ(0, msg->Post(pes_, recorder_.get(), 0));
    return msg;
  }
  template <class Body>
  VPSDKMessagePtr Ask(int32_t type, const char* id, const std::function<void(Body&)>& fill = [](Body&) {}) {
    int32_t seq = 0;
    Post<Body>(type, id, fill, &seq);
    return recorder_->WaitAnswer(seq);
  }
  static int32_t ResultOf(const VPSDKMessagePtr& answer) { return answer ? answer->GetInnerMsg()->m_retVal : -1; }

  // The events of the notice type so far, described.
  std::vector<cms_test::Event> Notices(int32_t type) {
    return EventsWhere([type](const cms_test::Event& e) { return e.type == type; });
  }

  VPSDKModulePtr module_;
  PESClientMdl* pes_ = nullptr;
};

// A door's program: the tree's door channel as "<device>$<number>", the
// program's type and period, user 0; a channel the tree lacks is not sent.
TEST_F(PESClientTest, ADoorProgramNamesTheTreesDoorChannel) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  struct Row {
    const char* what;
    const char* channel;
    int64_t start, end;
    int32_t heard;
    const char* device;  // what the server got ("" when nothing was sent)
  } const rows[] = {
      {"the second door", kDoor, 100, 200, 0, "host1$2"},
      {"a door whose channel the server does not serve", "host1$7$0$1", 1, 2, kRefused, "host1$1"},
      {"a door the tree lacks", "host1$7$0$9", 1, 2, VPSDK_RET_NOT_IN_TREE, ""},
      {"an alarm input is no door", "host1$3$0$1", 1, 2, VPSDK_RET_NOT_IN_TREE, ""},
      {"a camera is no door", "other1$1$0$1", 1, 2, VPSDK_RET_NOT_IN_TREE, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const size_t before = server_->linesOf("cuDoorProgram").size();
    const VPSDKMessagePtr answer = Ask<SetDoorCmdMsg>(VPSDK_CMD_SET_DOOR_CMD, row.channel, [&](SetDoorCmdMsg& b) {
      b.m_command = 3;
      b.m_values[0] = row.start;
      b.m_values[1] = row.end;
    });
    EXPECT_EQ(row.heard, ResultOf(answer));
    if (row.device[0] == 0) {
      EXPECT_EQ(before, server_->linesOf("cuDoorProgram").size()) << "nothing was sent";
      continue;
    }
    ASSERT_EQ(before + 1, server_->linesOf("cuDoorProgram").size());
    EXPECT_EQ("0", Field("cuDoorProgram", before, "UserId"));
    EXPECT_EQ(row.device, Field("cuDoorProgram", before, "DeviceId"));
    EXPECT_EQ("3", Field("cuDoorProgram", before, "Type"));
    EXPECT_EQ(std::to_string(row.start), Field("cuDoorProgram", before, "StartTime"));
    EXPECT_EQ(std::to_string(row.end), Field("cuDoorProgram", before, "EndTime"));
  }
}

// The three environment queries ask the server of the device the id names
// (a channel's device, or the device itself), and fill the caller's body
// from the entries the server holds: the used characters of each entry's
// data (DataLen of them), entries without data skipped.
TEST_F(PESClientTest, EnvironmentQueriesFillTheBodyFromTheEntries) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_TRUE(server_->command("env host1 103/3 1:zones^8 2:outputs^2^spare:9 3:none:0 4:gone:-1"));
  ASSERT_TRUE(server_->command("env host1 103/1 1:Gate^3^4^1^0 1:Hall^5^-1^255^0 1:Cut^1^2^0^1^9:11"));
  ASSERT_TRUE(server_->command("env host1 101/5 5:door^open"));

  const VPSDKMessagePtr ability = Ask<QueryAHostAbilityMsg>(VPSDK_CMD_QUERY_A_HOST_ABILITY, "host1$1$0$1");
  ASSERT_EQ(0, ResultOf(ability));
  EXPECT_EQ("zones^8\noutputs^2\n", ability->Body<QueryAHostAbilityMsg>()->m_result);
  ASSERT_EQ(1u, server_->linesOf("cuEnvQuery").size());
  const std::vector<std::pair<std::string, std::string>> asked = {
      {"userId", "0"}, {"id", "host1"}, {"devtype", "103"}, {"subType", "3"}, {"startTime", "0"}, {"endtime", "0"}};
  for (const auto& [key, value] : asked) EXPECT_EQ(value, Field("cuEnvQuery", 0, key)) << key;

  const VPSDKMessagePtr zones = Ask<QueryDefInfoMsg>(VPSDK_CMD_QUERY_DEF_INFO, "host1");
  ASSERT_EQ(0, ResultOf(zones));
  EXPECT_EQ("1", Field("cuEnvQuery", 1, "subType"));
  std::string heard;
  for (const DefenceRecord& z : zones->Body<QueryDefInfoMsg>()->m_defences) {
    heard += std::string(z.name) + ":" + std::to_string(z.values[0]) + "," + std::to_string(z.values[1]) + "," +
             std::to_string(z.flags[0]) + "," + std::to_string(z.flags[1]) + ";";
  }
  EXPECT_EQ("Gate:3,4,1,0;Hall:5,-1,255,0;Cut:1,2,0,1;", heard)
      << "a DataLen of 11 cuts \"Cut^1^2^0^1^9\" to \"Cut^1^2^0^1\"";

  const VPSDKMessagePtr door = Ask<QueryDoorInfoMsg>(VPSDK_CMD_QUERY_DOOR_INFO, kDoor);
  ASSERT_EQ(0, ResultOf(door));
  EXPECT_EQ("door^open\n", door->Body<QueryDoorInfoMsg>()->m_result);
  EXPECT_EQ("101", Field("cuEnvQuery", 2, "devtype"));
  EXPECT_EQ("5", Field("cuEnvQuery", 2, "subType"));
}

// What the caller hears when the query goes wrong: a refusal, a reply that
// does not read, a device the tree lacks (nothing sent), a device the server
// does not serve (its refusal), an entry's forged DataLen.
TEST_F(PESClientTest, EnvironmentQueryFailuresReachTheCaller) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  struct Row {
    const char* what;
    const char* command;  // told the stand-in first ("" none)
    const char* id;
    int32_t heard;
    size_t sent;  // requests the server got
  } const rows[] = {
      {"refused", "refuse cuEnvQuery 500", "host1", PESClientMdl::kRefusedBase + 500, 1},
      {"an accepted reply without the entries' document", "refuse cuEnvQuery 200 useless=x", "host1",
       VPSDK_RET_BAD_REPLY, 1},
      {"a device the tree lacks", "", "host9", VPSDK_RET_NOT_IN_TREE, 0},
      {"a device the server does not serve", "", "other1", kRefused, 1},
      // A DataLen past 32 bits that a 32-bit conversion wraps to 5 (the
      // zone "Long^1", not one that does not read).
      {"an entry's DataLen no entry can have", "env host1 103/1 1:Long^1^2:4294967301", "host1",
       VPSDK_RET_BAD_REPLY, 1},
      // Wrapped to 5 the other way: an entry without data all the same.
      {"an entry's negative DataLen past 32 bits", "env host1 103/1 1:Long^1^2:-4294967291", "host1", 0, 1},
      // A zone's field that is no number of its width: no zones at all
      // (never a value or flag of 0, nor a flag cut to its low byte).
      {"a zone's value that is no number", "env host1 103/1 1:Gate^3^4^1^0 1:Hall^5^x^1", "host1",
       VPSDK_RET_BAD_REPLY, 1},
      {"a zone's flag beyond 8 bits", "env host1 103/1 1:Gate^3^4^257^0", "host1", VPSDK_RET_BAD_REPLY, 1},
      // A zone without a field, or an entry whose data is shorter than its
      // DataLen: no zones at all (never a field of 0, never what the data held).
      {"a zone's field missing", "env host1 103/1 1:Gate^3^4^1^0 1:Hall^5^-1^1", "host1", VPSDK_RET_BAD_REPLY, 1},
      {"an entry's data shorter than its DataLen", "env host1 103/1 1:Gate^3^4^1^0:99", "host1",
       VPSDK_RET_BAD_REPLY, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.command[0] != 0) ASSERT_TRUE(server_->command(row.command));
    const size_t before = server_->linesOf("cuEnvQuery").size();
    const VPSDKMessagePtr answer = Ask<QueryDefInfoMsg>(VPSDK_CMD_QUERY_DEF_INFO, row.id);
    EXPECT_EQ(row.heard, ResultOf(answer));
    EXPECT_TRUE(answer && answer->Body<QueryDefInfoMsg>()->m_defences.empty());
    EXPECT_EQ(before + row.sent, server_->linesOf("cuEnvQuery").size());
  }
}

// A query the server never answers (an environment query, a channel
// status) waits for its reply until the waiting time-out has passed on the
// virtual clock, then is dropped: the caller hears nothing (its own wait
// ends it), and the module serves on.
TEST_F(PESClientTest, AQueryWithoutAReplyIsDroppedAfterTheTimeOut) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn({"--fault", "cuEnvQuery#1:silent", "--fault", "cuGetSCSChnStatus#1:silent"}));
  const auto toHost = [](GetSCSChnStatusMsg& b) { BoundedCopy(b.m_deviceId, "host1"); };
  int32_t query = 0;
  int32_t status = 0;
  Post<QueryAHostAbilityMsg>(VPSDK_CMD_QUERY_A_HOST_ABILITY, "host1", [](QueryAHostAbilityMsg&) {}, &query);
  Post<GetSCSChnStatusMsg>(VPSDK_CMD_GET_SCS_CHN_STATUS, "chn-a", toHost, &status);
  ASSERT_TRUE(WaitJournalCount("cuEnvQuery", 1));
  ASSERT_TRUE(WaitJournalCount("cuGetSCSChnStatus", 1));
  ASSERT_TRUE(server_->waitFor([&] { return pes_->WaitingCount() == 2; }));
  const int64_t timeout = config_.waitingTimeoutMs;
  // The purge ticks up to the time-out itself keep them: they are dropped
  // once older than the time-out, at the tick after.
  const int waiters = clock_.waiterCount();
  clock_.advance(timeout);
  ASSERT_TRUE(clock_.settle(waiters)) << "the timers have posted the ticks' clean-ups";
  // A request queued after the clean-ups is answered once they are done.
  EXPECT_EQ(PESClientMdl::kNotServed, ResultOf(Ask<SetRoadGateCmdMsg>(VPSDK_CMD_SET_ROAD_GATE_CMD, "host1")));
  EXPECT_EQ(2u, pes_->WaitingCount()) << "not yet older than the time-out";
  EXPECT_FALSE(recorder_->Answered(query) || recorder_->Answered(status)) << "before the tick";
  clock_.advance(VPSDKModule::kWaitingPurgePeriodMs);
  EXPECT_TRUE(server_->waitFor([&] { return pes_->WaitingCount() == 0; }));
  EXPECT_FALSE(recorder_->Answered(query) || recorder_->Answered(status)) << "after the tick";
  EXPECT_EQ(0, ResultOf(Ask<QueryAHostAbilityMsg>(VPSDK_CMD_QUERY_A_HOST_ABILITY, "host1"))) << "served on";
  EXPECT_EQ(0, ResultOf(Ask<GetSCSChnStatusMsg>(VPSDK_CMD_GET_SCS_CHN_STATUS, "chn-a", toHost))) << "served on";
}

// A power-grid command: the session's user, the device, the command, the
// rest 0; the server's refusal reaches the caller.
TEST_F(PESClientTest, APowerGridCommandGoesOutAsTheSessionsUser) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const auto command = [&](const char* id, int32_t value) {
    return ResultOf(Ask<PowerGridControlMsg>(VPSDK_CMD_POWER_GRID_CONTROL, id,
                                             [value](PowerGridControlMsg& b) { b.m_value = value; }));
  };
  EXPECT_EQ(0, command("host1$1$0$1", 2));
  ASSERT_EQ(1u, server_->linesOf("cuSetElectricNet").size());
  const std::vector<std::pair<std::string, std::string>> sent = {{"UserId", std::to_string(kClientId)},
                                                                 {"DeviceId", "host1"},
                                                                 {"Type", "2"},
                                                                 {"StartTime", "0"},
                                                                 {"EndTime", "0"},
                                                                 {"ChnlId", "0"}};
  for (const auto& [key, value] : sent) EXPECT_EQ(value, Field("cuSetElectricNet", 0, key)) << key;
  EXPECT_EQ(kRefused, command("other1", 2)) << "a device the server does not serve";
  EXPECT_EQ(VPSDK_RET_NOT_IN_TREE, command("host9", 2));
  ASSERT_TRUE(server_->command("refuse cuSetElectricNet 436"));
  EXPECT_EQ(PESClientMdl::kRefusedBase + 436, command("host1", 1));
  EXPECT_EQ(3u, server_->linesOf("cuSetElectricNet").size());
}

// A monitoring device's control: the device, the item (at most 63
// characters), the label and operation, no parameter.
TEST_F(PESClientTest, ADeviceControlNamesTheDeviceAndItsItem) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const auto control = [&](const char* id, const std::string& item, int32_t op) {
    return ResultOf(Ask<McdDevControlMsg>(VPSDK_CMD_MCD_DEV_CONTROL, id, [&](McdDevControlMsg& b) {
      BoundedCopy(b.m_ctrId, item.c_str());
      b.m_label = 4;
      b.m_op = op;
    }));
  };
  EXPECT_EQ(0, control("host1", "fan-1", -1));
  const std::string longest(63, 'c');
  EXPECT_EQ(0, control("host1$1$0$1", longest + "more", 1)) << "the item is cut, not refused";
  ASSERT_EQ(2u, server_->linesOf("mcdDevControl").size());
  const std::vector<std::pair<std::string, std::string>> first = {
      {"id", "host1"}, {"_ctrID", "fan-1"}, {"label", "4"}, {"op", "-1"}, {"param", ""}};
  for (const auto& [key, value] : first) EXPECT_EQ(value, Field("mcdDevControl", 0, key)) << key;
  EXPECT_EQ(longest, Field("mcdDevControl", 1, "_ctrID"));
  EXPECT_EQ(0, control("host1", "", 1)) << "no item goes out as none";
  EXPECT_EQ("", Field("mcdDevControl", 2, "_ctrID"));
  EXPECT_EQ(kRefused, control("other1", "fan-1", 1));
  EXPECT_EQ(VPSDK_RET_NOT_IN_TREE, control("host9", "fan-1", 1));
}

// The SCS service's status of a channel: the caller's device, channel and
// label go out as they stand, and the reply's result code, device type,
// time, number and description come back into the body (a reply without a
// description leaves it empty).
TEST_F(PESClientTest, AChannelStatusAsksWithTheCallersIdsAndReturnsTheStatus) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_TRUE(server_->command("scs chn-a res=0&devType=3&time=2026-01-02 03:04:05&var=7&des=online"));
  const auto status = [&](const char* channel, const char* device, int32_t label) {
    return Ask<GetSCSChnStatusMsg>(VPSDK_CMD_GET_SCS_CHN_STATUS, channel, [&](GetSCSChnStatusMsg& b) {
      BoundedCopy(b.m_deviceId, device);
      if (label != 1) b.m_label = label;
    });
  };
  const auto heard = [](const VPSDKMessagePtr& answer) {
    const auto& b = *answer->Body<GetSCSChnStatusMsg>();
    return std::to_string(b.m_res) + "|" + std::to_string(b.m_devType) + "|" + b.m_time + "|" +
           std::to_string(b.m_var) + "|" + b.m_des;
  };
  struct Row {
    const char* what;
    const char* channel;
    int32_t label;
    const char* forged;  // base64 of an accepted reply the stand-in sends instead ("" none)
    const char* status;  // what the body holds afterwards
  } const rows[] = {
      {"a channel the server knows", "chn-a", -7, "", "0|3|2026-01-02 03:04:05|7|online"},
      {"a channel it was told nothing of", "host1$1$0$1", 1, "", "-1|0||-1|"},
      {"a reply without the description", "chn-a", 2147483647, "cmVzPTQmY2huSWQ9Y2huLWEmZGV2VHlwZT0yJnRpbWU9dCZ2YXI9OQ==",
       "4|2|t|9|"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.forged[0] != 0) ASSERT_TRUE(server_->command(std::string("forge cuGetSCSChnStatus 200 ") + row.forged));
    const size_t before = server_->linesOf("cuGetSCSChnStatus").size();
    const VPSDKMessagePtr answer = status(row.channel, "host1", row.label);
    ASSERT_EQ(0, ResultOf(answer));
    EXPECT_EQ(row.status, heard(answer));
    ASSERT_EQ(before + 1, server_->linesOf("cuGetSCSChnStatus").size());
    EXPECT_EQ("host1", Field("cuGetSCSChnStatus", before, "deviceId"));
    EXPECT_EQ(row.channel, Field("cuGetSCSChnStatus", before, "chnId"));
    EXPECT_EQ(std::to_string(row.label), Field("cuGetSCSChnStatus", before, "label"));
  }
}

// What the caller hears when the channel status goes wrong; the body keeps
// its defaults. An unknown device is the server's to refuse: the request
// names it as the caller gave it.
TEST_F(PESClientTest, ChannelStatusFailuresReachTheCaller) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  struct Row {
    const char* what;
    const char* command;  // told the stand-in first ("" none)
    const char* device;
    int32_t heard;
  } const rows[] = {
      {"refused", "refuse cuGetSCSChnStatus 500", "host1", PESClientMdl::kRefusedBase + 500},
      {"a device the server does not serve", "", "other1", kRefused},
      {"a device nobody knows", "", "host9", kRefused},
      {"no device", "", "", kRefused},
      // Answered under an operation whose reader does not take the body.
      {"a reply that does not decode", "forge cuGetSCSChnStatus 200 cmVzPTA= cuDoorProgram", "host1",
       VPSDK_RET_BAD_REPLY},
      {"a reply of another operation", "forge cuGetSCSChnStatus 200 cmVzPTA= mcdDevControl", "host1",
       VPSDK_RET_BAD_REPLY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.command[0] != 0) ASSERT_TRUE(server_->command(row.command));
    const size_t before = server_->linesOf("cuGetSCSChnStatus").size();
    const VPSDKMessagePtr answer = Ask<GetSCSChnStatusMsg>(VPSDK_CMD_GET_SCS_CHN_STATUS, "chn-a",
                                                           [&](GetSCSChnStatusMsg& b) { BoundedCopy(b.m_deviceId, row.device); });
    EXPECT_EQ(row.heard, ResultOf(answer));
    ASSERT_TRUE(answer);
    const auto& b = *answer->Body<GetSCSChnStatusMsg>();
    EXPECT_EQ(-1, b.m_res);
    EXPECT_EQ(-1, b.m_var);
    EXPECT_EQ(before + 1, server_->linesOf("cuGetSCSChnStatus").size());
  }
  EXPECT_EQ(0, ResultOf(Ask<GetSCSChnStatusMsg>(VPSDK_CMD_GET_SCS_CHN_STATUS, "chn-a",
                                                 [](GetSCSChnStatusMsg& b) { BoundedCopy(b.m_deviceId, "host1"); })))
      << "served on";
}

// The environment reports the server pushes become the caller's notices by
// the reporting device's kind; kinds the client does not handle, and a
// power device's other reports, are heard by no one. No answer goes back.
TEST_F(PESClientTest, PushedEnvironmentReportsBecomeTheirNotices) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const auto report = [&](const std::string& form) { ASSERT_TRUE(server_->command("envreport " + form)); };
  report("id=9&devtype=3&subType=1&dataType=0&length=0&time=1&message=1");
  report("id=grid1&devtype=4&subType=2&dataType=0&length=0&time=1&message=1");
  report("id=host1&devtype=1&subType=6&dataType=9&length=9&time=-5&message=17 armed");
  report("id=door1&devtype=2&subType=1&dataType=0&length=0&time=4294967296&message=99999999999");
  report("id=grid1&devtype=4&subType=5&dataType=0&length=0&time=7&message=" + std::string(2000, 'm'));
  ASSERT_TRUE(WaitCount([](const cms_test::Event& e) { return e.type == VPSDK_CMD_POWER_GRID_REPORT; }, 1));
  const std::vector<cms_test::Event> hosts = Notices(VPSDK_CMD_A_HOST_REPORT);
  ASSERT_EQ(1u, hosts.size());
  EXPECT_EQ("host1|6|17", hosts[0].text);
  EXPECT_EQ(-5, hosts[0].value);
  const std::vector<cms_test::Event> doors = Notices(VPSDK_CMD_D_CTRL_REPORT);
  ASSERT_EQ(1u, doors.size());
  EXPECT_EQ("door1|1|2147483647", doors[0].text) << "a value beyond 32 bits is held at the bound";
  EXPECT_EQ(4294967296, doors[0].value);
  const std::vector<cms_test::Event> grid = Notices(VPSDK_CMD_POWER_GRID_REPORT);
  ASSERT_EQ(1u, grid.size());
  EXPECT_EQ("grid1|5|" + std::string(1023, 'm'), grid[0].text);
  EXPECT_EQ(7, grid[0].value);
  EXPECT_TRUE(server_->linesOf("cuEnvReport").empty()) << "no answer goes back";
}

// A monitoring device's measured values reach the caller with every record;
// a document that does not read is heard by no one.
TEST_F(PESClientTest, PushedDeviceDataReachesTheCallerWithEveryRecord) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const auto push = [&](const std::string& doc) {
    ASSERT_TRUE(server_->command("devdata " + cfl::base64Encode(doc.data(), doc.size())));
  };
  push("<root><devId>m1</devId><devType>3</devType><num>9</num>");  // no end: not XML
  push("<root><devId>m1</devId><devType>3</devType><num>9</num>"
       "<Data id=\"t1\" time=\"2026-01-02 03:04:05\" isAlarm=\"1\" aType=\"2\" level=\"3\" val=\"21.5\" unit=\"C\" "
       "desc=\"hot &amp; dry\"/><Data id=\"h1\" val=\"40\"/></root>");
  // A body past the PDU's own buffer comes collected apart.
  std::string many = "<root><devId>m2</devId><devType>4</devType>";
  for (int i = 0; i < 400; ++i) many += "<Data id=\"r" + std::to_string(i) + "\" val=\"" + std::to_string(i) + "\"/>";
  push(many + "</root>");
  ASSERT_TRUE(WaitCount([](const cms_test::Event& e) { return e.type == VPSDK_CMD_MCD_DEV_DATA_REPORT; }, 2));
  const std::vector<cms_test::Event> heard = Notices(VPSDK_CMD_MCD_DEV_DATA_REPORT);
  ASSERT_EQ(2u, heard.size()) << "the unreadable document is heard by no one";
  EXPECT_EQ("m1|3|t1,2026-01-02 03:04:05,1,2,3,21.5,C,hot & dry|h1,,0,0,0,40,,", heard[0].text);
  EXPECT_EQ(400, heard[1].value);
  EXPECT_EQ(0u, heard[1].text.find("m2|4|r0,,0,0,0,0,,|r1,"));
  EXPECT_TRUE(server_->linesOf("mcdReportDevData").empty()) << "no answer goes back";
}

// The types of the family this server takes no request for.
TEST_F(PESClientTest, ARoadGateCommandIsNotServed) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  EXPECT_EQ(PESClientMdl::kNotServed, ResultOf(Ask<SetRoadGateCmdMsg>(VPSDK_CMD_SET_ROAD_GATE_CMD, "host1")));
}

// ---- The readings, as tables --------------------------------------------------------------

cfl::EnvInfo Info(int32_t type, int32_t length, const std::string& data) {
  cfl::EnvInfo info;
  info.DataType = type;
  info.DataLen = length;
  BoundedCopy(info.Data, data.c_str());
  return info;
}

// DataLen names the data's length: data shorter than it (as the reply
// carried it, or as the record holds it) does not read.
TEST(PESReadings, EntriesUseTheirCountedCharactersAndShorterDataDoesNotRead) {
  struct Row {
    int32_t length;
    std::string data;
    std::optional<std::string> line;  // "" when skipped; none: does not read
  } const rows[] = {
      {3, "a^b^c", "a^b\n"},       {5, "a^b^c", "a^b^c\n"},     {99999, "a^b", std::nullopt},
      {0, "a", ""},                {-1, "a", ""},               {1, "", std::nullopt},
      {2, "^^^", "^^\n"},          {1023, std::string(1500, 'x'), std::string(1023, 'x') + "\n"},
      {1024, std::string(1500, 'x'), std::nullopt},             {INT32_MAX, "z", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.data.substr(0, 16) + " / " + std::to_string(row.length));
    const std::optional<std::vector<EnvEntry>> used = UsedEnvEntries({Info(7, row.length, row.data)});
    ASSERT_EQ(row.line.has_value(), used.has_value());
    if (!used) continue;
    EXPECT_EQ(*row.line, EnvLines(*used));
    if (!used->empty()) EXPECT_EQ(7, (*used)[0].dataType);
  }
}

TEST(PESReadings, EnvironmentReportsByKind) {
  struct Row {
    uint32_t devtype, subType;
    const char* message;
    EnvReportKind kind;
    int32_t value;
  } const rows[] = {
      {1, 0, "12", EnvReportKind::kAlarmHost, 12},  {2, 3, " -4x", EnvReportKind::kDoor, -4},
      {4, 5, "on", EnvReportKind::kPowerGrid, 0},  {4, 4, "1", EnvReportKind::kNone, 1},
      {3, 5, "1", EnvReportKind::kNone, 1},        {2, 0, "-99999999999", EnvReportKind::kDoor, INT32_MIN},
      {0, 0, "", EnvReportKind::kNone, 0},
  };
  for (const Row& row : rows) {
    cfl::CFLCUEnvReportRequest report;
    report.devtype = row.devtype;
    report.subType = row.subType;
    BoundedCopy(report.message, row.message);
    const EnvReportReading r = ReadEnvReport(report);
    EXPECT_EQ(row.kind, r.kind) << row.devtype << "/" << row.subType;
    EXPECT_EQ(row.value, r.value) << row.message;
  }
}

}  // namespace
}  // namespace VPSdk::server_test
