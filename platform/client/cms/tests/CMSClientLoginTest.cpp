// The CMS module's session, login, server lists and requests inside a real
// SDK entity against the stand-in central management server on loopback;
// timers run on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Settings.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/protocol/framework/Base64.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

TEST_F(CmsClientTest, DigestLoginBeatsEveryQuarterOfExpiresAndLogoutCloses) {
  Start({"--expires", "8", "--nonce", "n1"});
  const std::optional<Event> answer = Login();
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->retVal);
  EXPECT_EQ(VPSDK_CMD_LOGIN_ENCRYPTED, answer->type);
  EXPECT_GE(answer->value, 1000);
  EXPECT_TRUE(cms()->IsLoggedIn());
  EXPECT_EQ(2000, cms()->GetHeartbeatPeriodMs());
  const std::optional<Event> twice = Login();
  ASSERT_TRUE(twice);
  EXPECT_EQ(VPSDK_RET_ALREADY_LOGGED_IN, twice->retVal);

  const std::vector<std::string> logins = server_->linesOf("cuLogin");
  ASSERT_EQ(2u, logins.size());
  EXPECT_EQ("duv", JournalField(logins[0], "realm"));
  EXPECT_EQ("", JournalField(logins[0], "response"));
  EXPECT_EQ("duv", JournalField(logins[1], "realm"));
  EXPECT_EQ("200", JournalField(logins[1], "status"));

  EXPECT_TRUE(server_->linesOf("cuHeartbeat").empty());
  for (size_t beats = 1; beats <= 3; ++beats) {
    clock_.advance(2000);
    ASSERT_TRUE(WaitJournalCount("cuHeartbeat", beats)) << beats;
  }
  EXPECT_EQ(3u, server_->linesOf("cuHeartbeat").size());

  const int32_t bye = general_->Logout(77);
  EXPECT_EQ(0, bye);
  const std::optional<Event> out = Answer(77);
  ASSERT_TRUE(out);
  EXPECT_EQ(0, out->retVal);
  EXPECT_TRUE(WaitJournalCount("cuLogout", 1));
  EXPECT_FALSE(cms()->IsLoggedIn());
  EXPECT_FALSE(cms()->IsConnected());

  // A second login restarts the running heartbeat timer with its period.
  const std::optional<Event> again = Login();
  ASSERT_TRUE(again);
  EXPECT_EQ(0, again->retVal);
  const size_t before = server_->linesOf("cuHeartbeat").size();
  clock_.advance(2000);
  EXPECT_TRUE(WaitJournalCount("cuHeartbeat", before + 1));
}

TEST_F(CmsClientTest, RefusalsMapToAnswerCodes) {
  struct Case {
    const char* fault;
    int32_t answer;
    bool connected;
  };
  const Case cases[] = {
      {"cuLogin#2:status=423", 1000423, false}, {"cuLogin#2:status=426", 1000426, false},
      {"cuLogin#2:status=531", 1000531, false}, {"cuLogin#2:status=500", 65, true},
      {"cuLogin#2:status=400", 70, true},       {"cuLogin#1:status=200", -1, false},
      {"cuLogin#1:status=424", 1000424, false},  // the plain login is off by default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Start({"--fault", c.fault});
    const std::optional<Event> answer = Login();
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.answer, answer->retVal);
    EXPECT_FALSE(cms()->IsLoggedIn());
    EXPECT_EQ(c.connected, cms()->IsConnected());
    TearDown();
    events_.clear();
  }
}

TEST_F(CmsClientTest, PlainLoginOnlyWhenTheSettingAllowsIt) {
  kit::Settings::shared().loadText(R"({"platform":{"cms":{"allowPlainLogin":true}}})");
  Start({"--plain"});
  const std::optional<Event> answer = Login();
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->retVal);
  EXPECT_EQ(VPSDK_CMD_LOGIN_PLAIN, answer->type);
  const std::vector<std::string> logins = server_->linesOf("cuLogin");
  ASSERT_EQ(2u, logins.size());
  EXPECT_EQ("0", JournalField(logins[1], "auth"));
  EXPECT_EQ("***", JournalField(logins[1], "password"));
}

TEST_F(CmsClientTest, DroppedSocketGivesOneCloseNoticeThenALoginEveryTenSeconds) {
  Start({"--expires", "60"});
  ASSERT_EQ(0, LoginResult());
  auto isClose = [](const Event& e) { return e.type == VPSDK_CMD_CMS_CLOSE; };
  auto isRetry = [](const Event& e) {
    return (e.type == VPSDK_CMD_LOGIN_ENCRYPTED || e.type == VPSDK_CMD_LOGIN_PLAIN) && e.kind == VPSDK_MSG_NOTIFY;
  };
  ClearEvents();  // the first login's own answer is a notice typed 6 as well
  ASSERT_TRUE(server_->command("down"));
  ASSERT_TRUE(WaitEvent(isClose));
  EXPECT_FALSE(cms()->IsLoggedIn());
  EXPECT_TRUE(cms()->ReconnectTimerRunning());

  for (size_t attempt = 1; attempt <= 2; ++attempt) {
    clock_.advance(CMSClientMdl::kReconnectPeriodMs - 1);
    clock_.advance(1);
    ASSERT_TRUE(WaitCount(isRetry, attempt)) << attempt;
    EXPECT_EQ(attempt, CountEvents(isRetry));
  }
  EXPECT_EQ(1u, CountEvents(isClose));
  // Failed connects leave no sockets behind.
  EXPECT_LE(entity_->GetNetEngine()->SocketCount(), 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Event& e : events_) {
      if (isRetry(e)) {
        EXPECT_EQ(VPSDK_RET_CONNECT_FAILED, e.retVal);
      }
    }
  }

  ASSERT_TRUE(server_->command("up"));
  const size_t logins = server_->linesOf("cuLogin").size();
  clock_.advance(CMSClientMdl::kReconnectPeriodMs);
  ASSERT_TRUE(WaitEvent([&](const Event& e) { return isRetry(e) && e.retVal == 0; }));
  EXPECT_TRUE(cms()->IsLoggedIn());
  EXPECT_FALSE(cms()->ReconnectTimerRunning());
  EXPECT_EQ(logins + 2, server_->linesOf("cuLogin").size());
  EXPECT_EQ(1u, CountEvents(isClose));
}

TEST_F(CmsClientTest, ReconnectionRepeatsTheStoredLoginTypeAndPhoneFields) {
  // Logins: 1 and 2 the first login, 3 the reconnection's first step (refused
  // with 500), 4 the second step sent at once with the stored challenge.
  Start({"--expires", "60", "--nonce", "n1", "--fault", "cuLogin#3:status=500"});
  VPSDKLoginRecord record;
  BoundedCopy(record.addr, "127.0.0.1");
  record.port = server_->port();
  BoundedCopy(record.userName, kUser);
  BoundedCopy(record.password, kPassword);
  record.loginType = kPhoneLoginType;
  BoundedCopy(record.phoneNumber, "13800000000");
  BoundedCopy(record.phoneMac, "aa:bb");
  const int32_t seq = general_->LoginWithInfo(record);
  ASSERT_TRUE(WaitEvent([seq](const Event& e) { return e.sequence == seq && e.retVal == 0; }));
  ClearEvents();
  ASSERT_TRUE(server_->command("drop"));
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_CMS_CLOSE; }));
  clock_.advance(CMSClientMdl::kReconnectPeriodMs);
  const std::optional<Event> relogin = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_LOGIN_ENCRYPTED; });
  ASSERT_TRUE(relogin);
  EXPECT_EQ(0, relogin->retVal);
  EXPECT_TRUE(cms()->IsLoggedIn());
  const std::vector<std::string> logins = server_->linesOf("cuLogin");
  ASSERT_EQ(4u, logins.size());
  for (size_t i : {2u, 3u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ("2", JournalField(logins[i], "loginType"));
    EXPECT_EQ("13800000000", JournalField(logins[i], "userPhone"));
  }
  EXPECT_EQ("aa:bb", JournalField(logins[3], "_macAddr"));
  EXPECT_EQ("200", JournalField(logins[3], "status"));
}

TEST_F(CmsClientTest, ZeroExpiresStillBeatsAtTheFloorPeriod) {
  Start({"--expires", "0"});
  ASSERT_EQ(0, LoginResult());
  EXPECT_EQ(kMinHeartbeatPeriodMs, cms()->GetHeartbeatPeriodMs());
  clock_.advance(kMinHeartbeatPeriodMs);
  EXPECT_TRUE(WaitJournalCount("cuHeartbeat", 1));
}


TEST_F(CmsClientTest, ServerListsReachTheirConsumersWithPlainHostsOnly) {
  char path[] = "/tmp/cms_client_scriptXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The PCS list names the stand-in's own port (reachable, and listed as
  // loopback) and a port nothing listens on.
  const std::string script = R"({"servers": {
      "12": [{"Id": "pcs1", "TcpListenInfo": "127.0.0.1:{port}|127.0.0.1:1"}],
      "4": [{"Id": "dms1", "TcpListenInfo": "127.0.0.1:9000"}, {"Id": "dms2", "TcpListenInfo": "127.0.0.1:9001|10.0.0.7:9002"}],
      "16": [{"Id": "ads1", "TcpListenInfo": "127.0.0.2:9100|bad\r\nhost:1", "OrgCode": "001"}],
      "103": [{"Id": "mgw1", "TcpListenInfo": "127.0.0.3:7000"}]}})";
  ASSERT_EQ(static_cast<ssize_t>(script.size()), write(fd, script.data(), script.size()));
  close(fd);
  Start({"--script", path});
  unlink(path);
  ASSERT_EQ(0, LoginResult());
  ASSERT_TRUE(server_->waitFor([&] { return server_->linesOf("cuGetServerList").size() >= 4; }));
  std::vector<std::string> types;
  for (const std::string& line : server_->linesOf("cuGetServerList")) types.push_back(JournalField(line, "type"));
  EXPECT_EQ((std::vector<std::string>{"16", "12", "11", "28"}), types);

  dsl::DRef<Recorder> recorder(new Recorder());
  ASSERT_EQ(0, recorder->Start());
  auto ask = [&](int64_t type, int32_t sequence) {
    GetServerListMsg* body = nullptr;
    VPSDKMessagePtr msg = Request(VPSDK_CMD_GET_SERVER_LIST, sequence, &body);
    body->m_serverType = type;
    EXPECT_EQ(0, msg->Post(cms(), recorder.get(), 0));
    VPSDKMessagePtr answer = recorder->WaitAnswer(sequence);
    return answer ? answer->Body<GetServerListMsg>() : nullptr;
  };
  GetServerListMsg* pcs = ask(12, 8000);
  ASSERT_NE(nullptr, pcs);
  ASSERT_EQ(1u, pcs->m_addresses.at("pcs1").size());
  EXPECT_STREQ("127.0.0.1", pcs->m_addresses.at("pcs1").front().addr);
  EXPECT_EQ(server_->port(), pcs->m_addresses.at("pcs1").front().port);
  GetServerListMsg* dms = ask(4, 8001);
  ASSERT_NE(nullptr, dms);
  EXPECT_EQ(0, dms->m_retVal);
  ASSERT_EQ(2u, dms->m_addresses.size());
  EXPECT_EQ(2u, dms->m_addresses.at("dms2").size());
  GetServerListMsg* ads = ask(16, 8002);
  ASSERT_NE(nullptr, ads);
  ASSERT_EQ(1u, ads->m_addresses.at("ads1").size());
  EXPECT_STREQ("127.0.0.2", ads->m_addresses.at("ads1").front().addr);
  EXPECT_EQ("001", ads->m_orgs.at("ads1"));
  ASSERT_NE(nullptr, ask(103, 8003));
  char mgw[46] = {};
  cms()->GetMgwIp(mgw, sizeof mgw);
  EXPECT_STREQ("127.0.0.3", mgw);
  EXPECT_EQ(7000, cms()->GetMgwPort());
  std::list<std::string> addresses;
  cms()->TakeServerAddresses(addresses);
  EXPECT_EQ((std::list<std::string>{"10.0.0.7", "127.0.0.1", "127.0.0.2"}), addresses);

  GetServerInfoMsg* info = nullptr;
  VPSDKMessagePtr infoMsg = Request(VPSDK_CMD_GET_SERVER_INFO, 8004, &info);
  info->m_serverType = 4;
  ASSERT_EQ(0, infoMsg->Post(cms(), entity_->GetMsgCallbackModule(), 0));
  std::optional<Event> e = Answer(8004);
  ASSERT_TRUE(e);
  EXPECT_EQ(0, e->retVal);
  EXPECT_EQ("10.0.0.7:9002", e->text);
  VPSDKMessagePtr unknownMsg = Request(VPSDK_CMD_GET_SERVER_INFO, 8005, &info);
  info->m_serverType = 13;
  ASSERT_EQ(0, unknownMsg->Post(cms(), entity_->GetMsgCallbackModule(), 0));
  ASSERT_TRUE((e = Answer(8005)));
  EXPECT_EQ(1000524, e->retVal);

  QueryDevServerMsg* query = nullptr;
  VPSDKMessagePtr queryMsg = Request(VPSDK_CMD_QUERY_DEV_SERVER, 8006, &query);
  BoundedCopy(query->m_deviceId, "1000001");
  ASSERT_EQ(0, queryMsg->Post(cms(), recorder.get(), 0));
  VPSDKMessagePtr answer = recorder->WaitAnswer(8006);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  EXPECT_STREQ("dms1", answer->Body<QueryDevServerMsg>()->m_serverId);
  EXPECT_STREQ("127.0.0.1:9000", answer->Body<QueryDevServerMsg>()->m_serverAddr);
  EXPECT_EQ("1000001", JournalField(server_->linesOf("cuGetDevDms").at(0), "devid"));
  recorder->Stop();
}

TEST_F(CmsClientTest, PlatformStatusAndJsonRequests) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  MsgCallbackModule* callback = entity_->GetMsgCallbackModule();

  HDPlatformFlowMsg* flow = nullptr;
  VPSDKMessagePtr flowMsg = Request(VPSDK_CMD_HD_PLATFORM_FLOW, 9001, &flow);
  BoundedCopy(flow->m_coding, "001");
  ASSERT_EQ(0, flowMsg->Post(cms(), callback, 0));
  std::optional<Event> e = Answer(9001);
  ASSERT_TRUE(e);
  EXPECT_EQ(0, e->retVal);
  EXPECT_EQ("stand-in platform|1000|250|64|0", e->text);
  EXPECT_EQ("001", JournalField(server_->linesOf("queryPlatformFlow").at(0), "_orgCode"));

  SetPoliceStatusMsg* police = nullptr;
  VPSDKMessagePtr policeMsg = Request(VPSDK_CMD_SET_POLICE_STATUS, 9002, &police);
  police->m_receiptAlarmId = "R-1";
  police->m_status = 3;
  ASSERT_EQ(0, policeMsg->Post(cms(), callback, 0));
  ASSERT_TRUE((e = Answer(9002)));
  EXPECT_EQ(0, e->retVal);
  const std::string option = server_->linesOf("cuOption").at(0);
  EXPECT_EQ("R-1", JournalField(option, "ReceiptAlarmID"));
  EXPECT_EQ("3", JournalField(option, "AlarmStatus"));

  // The caller's "id" is replaced by the request's sequence; comments are kept.
  GeneralJsonSendToCMSMsg* json = nullptr;
  VPSDKMessagePtr jsonMsg = Request(VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS, 9003, &json);
  json->m_json = "{\"method\":\"test.echo\",\"id\":5,\"params\":{\"a\":7}} // from the caller";
  ASSERT_EQ(0, jsonMsg->Post(cms(), callback, 0));
  ASSERT_TRUE((e = Answer(9003)));
  EXPECT_EQ(0, e->retVal);
  EXPECT_EQ(7, e->value);
  EXPECT_EQ("test.echo", e->text);
  const std::string sent = server_->linesOf("generalJsonTransport").at(0);
  EXPECT_NE("5", JournalField(sent, "id"));
  EXPECT_EQ(JournalField(sent, "sequence"), JournalField(sent, "id"));

  GeneralJsonSendToCMSMsg* bad = nullptr;
  VPSDKMessagePtr badMsg = Request(VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS, 9004, &bad);
  bad->m_json = "{not json";
  ASSERT_EQ(0, badMsg->Post(cms(), callback, 0));
  ASSERT_TRUE((e = Answer(9004)));
  EXPECT_EQ(73, e->retVal);
  EXPECT_EQ(1u, server_->linesOf("generalJsonTransport").size());
}

TEST_F(CmsClientTest, ClientStartedTimeSyncAndSleepSettings) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  MsgCallbackModule* callback = entity_->GetMsgCallbackModule();
  SyncTimeToCmsMsg* sync = nullptr;
  VPSDKMessagePtr syncMsg = Request(VPSDK_CMD_SYNC_TIME_TO_CMS, 9101, &sync);
  ASSERT_EQ(0, syncMsg->Post(cms(), callback, 0));
  std::optional<Event> e = Answer(9101);
  ASSERT_TRUE(e);
  EXPECT_EQ(0, e->retVal);
  std::vector<std::string> steps;
  for (const std::string& line : server_->linesOf("syncTime")) steps.push_back(JournalField(line, "step"));
  EXPECT_EQ((std::vector<std::string>{"1", "3"}), steps);

  SleepMsg* sleep = nullptr;
  VPSDKMessagePtr sleepMsg = Request(VPSDK_CMD_SLEEP, 9102, &sleep);
  sleep->m_first = 5;
  BoundedCopy(sleep->m_name, "night&day");
  ASSERT_EQ(0, sleepMsg->Post(cms(), callback, 0));
  ASSERT_TRUE((e = Answer(9102)));
  EXPECT_EQ(0, e->retVal);
  const std::string line = server_->linesOf("CU_GeneralMessage").at(0);
  EXPECT_EQ("1", JournalField(line, "_subType"));
  EXPECT_EQ("5", JournalField(line, "_iParam1"));
  EXPECT_EQ("nightday", JournalField(line, "_strMsg1"));
}

TEST_F(CmsClientTest, PushedTimeSyncMovesOnlyTheClientsOffset) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  const int32_t before = GetClockOffset();
  const int64_t server = PlatformNowSeconds() + 10;
  auto replies = [&] {
    std::vector<std::string> steps;
    for (const std::string& line : server_->linesOf("syncTime")) steps.push_back(JournalField(line, "step"));
    return steps;
  };
  const std::string step1 = "push syncTime ip=&level=0&step=1&time=" + std::to_string(server) + "&_devId=";
  const std::string step3 = "push syncTime ip=&level=0&step=3&time=" + std::to_string(server) + "&_devId=";

  // Not allowed yet: refused with step 4, nothing moves.
  ASSERT_TRUE(server_->command(step1));
  ASSERT_TRUE(server_->waitFor([&] { return replies().size() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"4"}, replies());
  EXPECT_EQ(before, GetClockOffset());

  VPSDKMessagePtr allow = NewMessage(VPSDK_CMD_SET_SYNC_TIME);
  allow->GetInnerMsg()->m_cmd = VPSDK_CMD_SET_SYNC_TIME;
  allow->GetInnerMsg()->m_sequence = 4242;
  allow->Body<SetSyncTimeMsg>()->m_enable = true;
  ASSERT_EQ(0, allow->Post(cms(), entity_->GetMsgCallbackModule(), 0));
  ASSERT_TRUE(Answer(4242));

  ASSERT_TRUE(server_->command(step1));
  ASSERT_TRUE(server_->command(step3));
  ASSERT_TRUE(server_->waitFor([&] { return replies().size() == 3; }));
  EXPECT_EQ((std::vector<std::string>{"4", "2", "4"}), replies());
  // (T1s + T3s - T3l - T1l) / 2 + (T3s - T1s + T3l - T1l) / 4 with both server
  // stamps 10 s ahead and no time passing between the steps.
  EXPECT_EQ(before + 10, GetClockOffset());
  SetClockOffset(-10);
}

}  // namespace
}  // namespace VPSdk::cms_test
