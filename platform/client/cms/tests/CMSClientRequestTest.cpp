// The CMS module's server lists, platform requests and time synchronisation
// inside a real SDK entity against the stand-in central management server on
// loopback; timers run on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/framework/Base64.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

TEST_F(CmsClientTest, ServerListsReachTheirConsumersWithPlainHostsOnly) {
  // The array has to be writable, because mkstemp replaces the trailing X characters in place with
  // the name it created.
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
  // The byte count is compared so that a short write ends the test here and not as a puzzling
  // mismatch in the lists below.
  ASSERT_EQ(static_cast<ssize_t>(script.size()), write(fd, script.data(), script.size()));
  close(fd);
  // A failed ASSERT inside Start only leaves Start; the macro is what ends this test too, before
  // it uses a server or entity that was not set up.
  ASSERT_NO_FATAL_FAILURE(Start({"--script", path}));
  unlink(path);
  ASSERT_EQ(0, LoginResult());
  // The login's answer does not show that the list requests have arrived, so the test waits for
  // the fourth before it compares the order they were sent in.
  ASSERT_TRUE(server_->waitFor([&] { return server_->linesOf("cuGetServerList").size() >= 4; }));
  std::vector<std::string> types;
  for (const std::string& line : server_->linesOf("cuGetServerList")) types.push_back(JournalField(line, "type"));
  EXPECT_EQ((std::vector<std::string>{"16", "12", "11", "28"}), types);

  dsl::DRef<Recorder> recorder(new Recorder());
  ASSERT_EQ(0, recorder->Start());
  // Posts one list request with the recorder as the receiver of the answer. It gives null when no
  // answer comes in time, so the callers check for null before they read the body.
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
  // Both of dms2's addresses stay in the answer, unlike the PCS list above, where one of two was
  // left.
  EXPECT_EQ(2u, dms->m_addresses.at("dms2").size());
  GetServerListMsg* ads = ask(16, 8002);
  ASSERT_NE(nullptr, ads);
  // In the raw string, \r\n is a JSON escape, so the second host decodes to a name with a line
  // break in it. That entry must be dropped while its good neighbour stays.
  ASSERT_EQ(1u, ads->m_addresses.at("ads1").size());
  EXPECT_STREQ("127.0.0.2", ads->m_addresses.at("ads1").front().addr);
  EXPECT_EQ("001", ads->m_orgs.at("ads1"));
  ASSERT_NE(nullptr, ask(103, 8003));
  char mgw[46] = {};
  // This address is read from the module and not from an answer, so the type 103 request above has
  // to be answered first.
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
  // Type 4 has three addresses, ports 9000, 9001 and 9002; the answer names the last one listed.
  EXPECT_EQ("10.0.0.7:9002", e->text);
  VPSDKMessagePtr unknownMsg = Request(VPSDK_CMD_GET_SERVER_INFO, 8005, &info);
  // The script holds no servers of type 13, so the request is answered with an error code instead
  // of an address.
  info->m_serverType = 13;
  ASSERT_EQ(0, unknownMsg->Post(cms(), entity_->GetMsgCallbackModule(), 0));
  ASSERT_TRUE((e = Answer(8005)));
  EXPECT_EQ(1000524, e->retVal);

  QueryDevServerMsg* query = nullptr;
  VPSDKMessagePtr queryMsg = Request(VPSDK_CMD_QUERY_DEV_SERVER, 8006, &query);
  BoundedCopy(query->m_deviceId, "1000001");
  query->m_serverType = 4;  // the kind of server asked for, as the server manager sets it
  ASSERT_EQ(0, queryMsg->Post(cms(), recorder.get(), 0));
  VPSDKMessagePtr answer = recorder->WaitAnswer(8006);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  EXPECT_STREQ("dms1", answer->Body<QueryDevServerMsg>()->m_serverId);
  EXPECT_STREQ("127.0.0.1:9000", answer->Body<QueryDevServerMsg>()->m_serverAddr);
  EXPECT_EQ("1000001", JournalField(server_->linesOf("cuGetDevDms").at(0), "devid"));
  EXPECT_EQ("4", JournalField(server_->linesOf("cuGetDevDms").at(0), "reserved")) << "the kind of server asked for";
  recorder->Stop();
}

TEST_F(CmsClientTest, PlatformStatusAndJsonRequests) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  MsgCallbackModule* callback = entity_->GetMsgCallbackModule();

  HDPlatformFlowMsg* flow = nullptr;
  VPSDKMessagePtr flowMsg = Request(VPSDK_CMD_HD_PLATFORM_FLOW, 9001, &flow);
  BoundedCopy(flow->m_coding, "001");
  ASSERT_EQ(0, flowMsg->Post(cms(), callback, 0));
  std::optional<Event> e = Answer(9001);
  ASSERT_TRUE(e);
  EXPECT_EQ(0, e->retVal);
  // The text joins the platform's name, total and used bandwidth, number of ways and result flag
  // with bars, so one comparison covers five fields.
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
  // The 7 is params.a, which went to the server and came back in the result, so it proves the
  // round trip of the parameters.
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
  // The count is still 1 from the request before: text that does not parse is answered with 73 by
  // the client and never sent.
  EXPECT_EQ(1u, server_->linesOf("generalJsonTransport").size());
}

TEST_F(CmsClientTest, LongJsonTravelsPackedBothWays) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  MsgCallbackModule* callback = entity_->GetMsgCallbackModule();
  constexpr size_t kPackAbove = 32768;
  // The text's exact length depends on the sequence the client writes as its
  // id; the packing's exact threshold is the shared packer's own test.
  struct Case {
    size_t pad;
    bool packed;
  };
  int32_t sequence = 9020;
  // The two paddings lie well to either side of 32768, so the few characters that the id adds
  // cannot move a case across the limit.
  for (const Case c : {Case{100, false}, Case{40000, true}}) {
    SCOPED_TRACE(c.pad);
    GeneralJsonSendToCMSMsg* json = nullptr;
    VPSDKMessagePtr jsonMsg = Request(VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS, ++sequence, &json);
    json->m_json = "{\"method\":\"test.echo\",\"params\":{\"a\":7,\"pad\":\"" + std::string(c.pad, 'p') + "\"}}";
    ASSERT_EQ(0, jsonMsg->Post(cms(), callback, 0));
    // The stand-in echoes the params: a long answer comes back packed too.
    const std::optional<Event> e = Answer(sequence);
    ASSERT_TRUE(e);
    EXPECT_EQ(0, e->retVal);
    EXPECT_EQ(7, e->value);
    EXPECT_EQ("test.echo", e->text);
    // The journal still holds the line of the case before, so the newest one is read.
    const std::string sent = server_->linesOf("generalJsonTransport").back();
    EXPECT_EQ(c.packed ? "1" : "0", JournalField(sent, "compress"));
    const size_t bytes = std::stoul(JournalField(sent, "bytes"));
    EXPECT_EQ(c.packed, bytes > kPackAbove) << bytes;
    // When the text is packed, the length announced for unpacking must equal the plain text's byte
    // count.
    if (c.packed) EXPECT_EQ(std::to_string(bytes), JournalField(sent, "beforeCompress"));
    EXPECT_EQ("test.echo", JournalField(sent, "method"));
  }
}

TEST_F(CmsClientTest, PackedAnswerThatDoesNotUnpackStillReachesItsCaller) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  MsgCallbackModule* callback = entity_->GetMsgCallbackModule();
  // An announced length short of the text, and one past the largest body:
  // neither is inflated further, and the caller hears at once (a null
  // document) instead of waiting for the clean-up.
  int32_t sequence = 9030;
  for (const char* claim : {"7", "1073741824"}) {
    SCOPED_TRACE(claim);
    ASSERT_TRUE(server_->command(std::string("jsonclaim ") + claim));
    GeneralJsonSendToCMSMsg* json = nullptr;
    VPSDKMessagePtr jsonMsg = Request(VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS, ++sequence, &json);
    json->m_json = "{\"method\":\"test.echo\",\"params\":{\"a\":7,\"pad\":\"" + std::string(40000, 'p') + "\"}}";
    ASSERT_EQ(0, jsonMsg->Post(cms(), callback, 0));
    const std::optional<Event> e = Answer(sequence);
    ASSERT_TRUE(e);
    // A null document reads as 0 and an empty text, so these values show that the event came
    // without any parsed answer.
    EXPECT_EQ(0, e->value);
    EXPECT_EQ("", e->text);
  }
}

TEST_F(CmsClientTest, ClientStartedTimeSyncAndSleepSettings) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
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
  // In an exchange the client starts, it sends steps 1 and 3; a pushed exchange has it reply with
  // 2 and 4 instead.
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
  // The ampersand is taken out of the name and the rest is kept, so "night&day" arrives as
  // "nightday".
  EXPECT_EQ("nightday", JournalField(line, "_strMsg1"));
}

// A process with the device-management client has the case family's classes
// registered, among them the sleep setting's: a body the client made itself
// still goes out as it is.
TEST_F(CmsClientTest, ItsOwnBodiesGoOutAsTheyAreWhateverClassesAreRegistered) {
  // The classes are registered before the entity starts, so the sleep message is built and sent
  // with them already in place.
  cfl::registerCaseOperations();
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  SleepMsg* sleep = nullptr;
  VPSDKMessagePtr sleepMsg = Request(VPSDK_CMD_SLEEP, 9103, &sleep);
  sleep->m_first = 7;
  BoundedCopy(sleep->m_name, "weekend");
  ASSERT_EQ(0, sleepMsg->Post(cms(), entity_->GetMsgCallbackModule(), 0));
  std::optional<Event> e = Answer(9103);
  ASSERT_TRUE(e);
  EXPECT_EQ(0, e->retVal);
  const std::string line = server_->linesOf("CU_GeneralMessage").at(0);
  EXPECT_EQ("7", JournalField(line, "_iParam1"));
  EXPECT_EQ("weekend", JournalField(line, "_strMsg1"));
}

TEST_F(CmsClientTest, PushedTimeSyncMovesOnlyTheClientsOffset) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  const int32_t before = GetClockOffset();
  // With the local time L, both server stamps are L + 10. The formula below then gives (10 + 10) /
  // 2 + 0 / 4 = 10, as long as the virtual clock is not advanced in between.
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
  // The permission must have been handled before step 1 is pushed again, or that push could be
  // refused like the first.
  ASSERT_TRUE(Answer(4242));

  ASSERT_TRUE(server_->command(step1));
  ASSERT_TRUE(server_->command(step3));
  ASSERT_TRUE(server_->waitFor([&] { return replies().size() == 3; }));
  // The first 4 is the earlier refusal. The permitted exchange adds 2 for step 1 and 4 for step 3.
  EXPECT_EQ((std::vector<std::string>{"4", "2", "4"}), replies());
  // (T1s + T3s - T3l - T1l) / 2 + (T3s - T1s + T3l - T1l) / 4 with both server
  // stamps 10 s ahead and no time passing between the steps.
  EXPECT_EQ(before + 10, GetClockOffset());
  SetClockOffset(-10);
}

}  // namespace
}  // namespace VPSdk::cms_test
