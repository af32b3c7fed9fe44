// The central-management client's file, data and e-map replies (stored by the
// waiting message's type, checked against the bytes that arrived), and,
// against the stand-in: the decoder queries, a device's configuration
// document, the pushed FTP codes, and replies routed by their operation with
// good and bad bodies.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsl/DLog.h"

#include "platform/client/cms/CMSDataRequests.h"
#include "platform/client/cms/CMSFileReplies.h"
#include "platform/client/cms/CMSInformationQuery.h"
#include "platform/client/cms/CMSLogin.h"
#include "platform/client/cms/CMSUserRequests.h"
#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/traffic/InformationMessages.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

// A listening socket on loopback (closed with the object) and a port where
// nothing listens.
struct LoopbackListener {
  // Port zero in the zeroed address lets the kernel pick a free port, and getsockname reads back
  // which one it took. If any step fails, port stays 0, so a caller has to check it before using
  // it, as the e-map test does with ASSERT_GT.
  LoopbackListener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Nothing accepts the connections. The kernel completes them into the listen backlog, which is
    // enough for a probe that just connects.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(fd, 4) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port = ntohs(a.sin_port);
    }
  }
  ~LoopbackListener() { close(fd); }
  int fd = -1;
  int32_t port = 0;
};

int32_t ClosedPort() {
  LoopbackListener gone;
  return gone.port;  // closed again when this returns
}

// Runs one text through StoreReceivedFile for messages of different types and reads it back from
// the field that type uses. The results seen here are 0 for stored, 1 for handed to a waiter and
// -1 for an empty file.
TEST(FileReplies, StoredByTheWaitingType) {
  // The text is 17 bytes: eight, the line break, and eight more. The explicit size keeps the
  // terminator out of the string, so file.size() is what a connection would deliver.
  const std::string file("line one\nline two", 17);
  struct Case {
    int32_t type;
    std::function<std::string(VPSDKMessage&)> stored;
  };
  // Serves the body classes that keep their text in m_reply. The organisation and TV wall bodies
  // hold it in m_data and so need their own readers in the table.
  const auto reply = [](auto* body) {
    return std::string(body->m_reply.block.c_str()) + "#" + std::to_string(body->m_reply.length);
  };
  const Case cases[] = {
      {VPSDK_CMD_USER_ORG_INFO,
       [](VPSDKMessage& m) {
         auto* b = m.Body<UserOrgInfoMsg>();
         return std::string(b->m_data.c_str()) + "#" + std::to_string(b->m_data.length);
       }},
      {VPSDK_CMD_GET_TV_WALL_INFO,
       [](VPSDKMessage& m) {
         auto* b = m.Body<GetTvWallInfoMsg>();
         return std::string(b->m_data.c_str()) + "#" + std::to_string(b->m_data.length);
       }},
      {VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS, [&](VPSDKMessage& m) { return reply(m.Body<AskForAreaInfoMsg>()); }},
      {VPSDK_CMD_GET_OSD_TEMPLAT, [&](VPSDKMessage& m) { return reply(m.Body<AskForAreaInfoMsg>()); }},
      {VPSDK_CMD_GET_ALL_DEV_THIRD_STREAM, [&](VPSDKMessage& m) { return reply(m.Body<GetAllDevThirdStreamMsg>()); }},
      {VPSDK_CMD_AREA_TIME_RANGE, [&](VPSDKMessage& m) { return reply(m.Body<AskForAreaPointsMsg>()); }},
  };
  for (const Case& c : cases) {
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(c.type));
    // The command is also set on the inner message, to the same value NewMessage was given, so
    // that the type and the body agree when the store picks its target.
    msg->GetInnerMsg()->m_cmd = c.type;
    EXPECT_EQ(0, StoreReceivedFile(msg.get(), file.data(), file.size())) << c.type;
    // The stored length counts the terminating zero: 17 bytes of text are reported as 18. Code
    // that reads the length as the size of the text would be one too long.
    EXPECT_EQ(file + "#18", c.stored(*msg)) << c.type;
    EXPECT_EQ(-1, StoreReceivedFile(msg.get(), file.data(), 0)) << "an empty file is not stored";
  }

  VPSDKMessagePtr icon = NewMessage(VPSDK_CMD_GET_EMAP_CAR_ICON_TYPE);
  icon->GetInnerMsg()->m_cmd = VPSDK_CMD_GET_EMAP_CAR_ICON_TYPE;
  // This type keeps a number instead of a buffer: the two characters "42" end up as the integer 42
  // in m_value.
  EXPECT_EQ(0, StoreReceivedFile(icon.get(), "42", 2));
  EXPECT_EQ(42, icon->Body<GetEmapCarIconTypeMSg>()->m_value);

  // A waiter is woken with the text instead of an answer.
  VPSDKMessagePtr dev = NewMessage(VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID);
  dev->GetInnerMsg()->m_cmd = VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID;
  // Setting m_wait marks the body as having a waiter. That changes the result from 0 to 1 and
  // sends the text to WaitForReply rather than leaving the message to be answered in the usual
  // way.
  dev->Body<GetDevInfoByRegDevIdMsg>()->m_wait = 1;
  EXPECT_EQ(1, StoreReceivedFile(dev.get(), "<dev/>", 6));
  std::string woken;
  EXPECT_TRUE(dev->Body<GetDevInfoByRegDevIdMsg>()->WaitForReply(0, &woken));
  EXPECT_EQ("<dev/>", woken);
}

// Feeds size and xml forms to StoreLoadedData. The declared size may cut the text but may not
// exceed it: size=2 with the four characters <a/> stores "<a", while size=400 gives 51 and leaves
// the buffer reading as empty text.
TEST(FileReplies, LoadedDataFormsAreCheckedAgainstTheTextReceived) {
  struct Case {
    const char* what;
    std::string form;
    int32_t result;
    std::string stored;
  };
  const Case cases[] = {
      {"whole", "size=4&xml=<a/>", 0, "<a/>"},
      {"size below the text", "size=2&xml=<a/>", 0, "<a"},
      {"size beyond the text received", "size=400&xml=<a/>", 51, ""},
      {"no size", "xml=<a/>", 51, ""},
      {"no xml", "size=3", 51, ""},
      {"empty body", "", 51, ""},
  };
  for (const Case& c : cases) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_GET_OWNER_FILE);
    EXPECT_EQ(c.result, StoreLoadedData(msg.get(), c.form)) << c.what;
    const OwnedBuffer& data = msg->Body<GetOwnerFileMsg>()->m_data;
    EXPECT_EQ(c.stored, data.c_str()) << c.what;
    if (c.result == 0) {
      // The length includes the terminator here too, so "<a/>" gives 5 and the shortened "<a"
      // gives 3. It is compared on success alone, because a refused form has stored no text to
      // measure.
      EXPECT_EQ(static_cast<int32_t>(c.stored.size()) + 1, data.length) << c.what;
    }
  }
}

// Checks how ChooseEmapServer picks an address out of lists separated by bars. Entries in addr
// carry their own port, entries in ip are tried with the reply's port, and with neither list the
// result is 2 and the body stays without host or port.
TEST(FileReplies, EmapServerIsTheFirstReachableCandidate) {
  // The listener has to live until the loop ends, since each call probes the port for real. The
  // closed port comes from a second listener that is already gone by the time the table is built.
  LoopbackListener open;
  ASSERT_GT(open.port, 0);
  const std::string up = std::to_string(open.port);
  const std::string down = std::to_string(ClosedPort());
  struct Case {
    const char* what;
    std::string ip, addr;
    int32_t port;
    int32_t result;
    std::string host;
    int32_t chosenPort;
  };
  // Port 9 is the reply's own port in most rows, which makes a fallback visible: a chosen port of
  // 9 means no candidate was taken, and open.port means the probe succeeded. In the row with the
  // malformed host the port itself is open, so getting 9 back shows that the entry was passed over
  // because of its host.
  const Case cases[] = {
      {"addr: the reachable entry", "", "127.0.0.1:" + down + "|127.0.0.1:" + up, 9, 0, "127.0.0.1", open.port},
      {"addr: an entry without host is the CMS", "", ":" + up, 9, 0, "127.0.0.1", open.port},
      {"addr: none reachable gives the CMS and the reply's port", "", "127.0.0.1:" + down, 9, 0, "127.0.0.1", 9},
      {"addr: a host that is no plain name is never probed", "", "evil/host@x:" + up, 9, 0, "127.0.0.1", 9},
      {"ip: probed with the reply's port", "127.0.0.2|127.0.0.1", "", open.port, 0, "127.0.0.1", open.port},
      {"neither", "", "", 9, 2, "", 0},
  };
  for (const Case& c : cases) {
    GetConfigInfoMsg body;
    EXPECT_EQ(c.result, ChooseEmapServer(c.ip, c.addr, c.port, "127.0.0.1", body)) << c.what;
    EXPECT_EQ(c.host, body.m_addr) << c.what;
    EXPECT_EQ(c.chosenPort, body.m_port) << c.what;
  }
}

// ---- Against the stand-in --------------------------------------------------------------

TEST_F(CmsClientTest, DecoderQueriesAreOptionCommands) {
  // An ASSERT inside a helper leaves just that helper. ASSERT_NO_FATAL_FAILURE makes a failed
  // Start end the test as well, before anything uses a server that is not running.
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  dsl::DRef<Recorder> recorder(new Recorder());
  ASSERT_EQ(0, recorder->Start());
  struct Case {
    int32_t type;
    const char* command;
    int32_t refusal;  // the stand-in's status, 0 for none
    int32_t answer;
  };
  // The reboot command appears twice, accepted and then refused with 500, so the same request
  // shows both outcomes. The refused row comes last and no later row has to undo the refusal.
  const Case cases[] = {
      {VPSDK_CMD_GET_DECORDER_DEVICE_STATUS_INFO, "QueryDecoderStatus", 0, 0},
      {VPSDK_CMD_GET_DECORDER_DEVICE_INFO, "QueryDecoderSysInfo", 0, 0},
      {VPSDK_CMD_DECORDER_DEVICE_REBOOT, "ReStartDecoderDevice", 0, 0},
      {VPSDK_CMD_DECORDER_DEVICE_REBOOT, "ReStartDecoderDevice", 500, kAnswerOtherRefusal},
  };
  int32_t sequence = 9500;
  size_t sent = 0;
  for (const Case& c : cases) {
    // The refusal has to be in place before the request is posted, otherwise the server could
    // answer first with its normal reply.
    if (c.refusal) {
      ASSERT_TRUE(server_->command("refuse cuOption " + std::to_string(c.refusal)));
    }
    GBTBaseMsg* body = nullptr;
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(c.type));
    // The bodies of all three command types are reached through their common base GBTBaseMsg,
    // which holds the device id, so one loop can fill them without knowing the concrete class.
    body = msg->Body<GBTBaseMsg>();
    ASSERT_NE(nullptr, body);
    body->m_cmd = c.type;
    body->m_sequence = ++sequence;
    BoundedCopy(body->m_deviceId, "dec-1");
    ASSERT_EQ(0, msg->Post(cms(), recorder.get(), 0));
    VPSDKMessagePtr answer = recorder->WaitAnswer(sequence);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal) << c.command;
    // The decoder's report reaches the caller.
    if (auto* status = answer->Body<GetDeviceStatusInfoMsg>(); status && c.answer == 0) {
      EXPECT_STREQ("dec-1", status->m_status.devId);
      EXPECT_STREQ("2026-01-01 00:00:00", status->m_status.deviceTime);
    }
    if (auto* info = answer->Body<GetDeviceInfoMsg>(); info && c.answer == 0) {
      EXPECT_STREQ("SN-0001", info->m_info.sn);
      EXPECT_STREQ("1500", info->m_info.diskRemained);
    }
    // The count runs over the whole test, one entry per case, and the refused request is journaled
    // as well, so the fourth case waits for four. Waiting first makes sure that the last line
    // belongs to this case.
    ASSERT_TRUE(WaitJournalCount("cuOption", ++sent));
    const std::string line = server_->linesOf("cuOption").back();
    EXPECT_EQ("dec-1", JournalField(line, "DevId")) << line;
    // Option commands go out with an empty host and port 0 in the start line. Other operations
    // carry a real address there, and the data request test tells the two apart with its
    // withAddress column.
    EXPECT_EQ("http://:0/cuOption", JournalField(line, "target")) << line;
  }
  recorder->Stop();
}

// Posts a JSON document and reads its fields back from the server's journal. The answer comes
// through the entity's own callback module as an event, not through a separate recorder, and the
// two refusal codes must stay distinguishable: 500 gives kAnswerOtherRefusal and 400 gives
// kAnswerBadRequest.
TEST_F(CmsClientTest, DeviceConfigurationGoesOutUnchanged) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  struct Case {
    int32_t refusal;
    int32_t answer;
  };
  int32_t sequence = 9600;
  size_t sent = 0;
  for (Case c : {Case{0, 0}, Case{500, kAnswerOtherRefusal}, Case{400, kAnswerBadRequest}}) {
    if (c.refusal) {
      ASSERT_TRUE(server_->command("refuse generalJsonTransport " + std::to_string(c.refusal)));
    }
    DevConfigInfoMsg* body = nullptr;
    VPSDKMessagePtr msg = Request(VPSDK_CMD_DEV_CONFIG_INFO, ++sequence, &body);
    // The caller supplies the whole document, method and parameters alike. The checks below rely
    // on this, since they look for exactly these values and for no id beside them.
    body->m_json["method"] = "dev.config.query";
    body->m_json["params"]["DevId"] = "d1";
    ASSERT_EQ(0, msg->Post(cms(), entity_->GetMsgCallbackModule(), 0));
    std::optional<Event> e = Answer(sequence);
    ASSERT_TRUE(e);
    EXPECT_EQ(c.answer, e->retVal);
    ASSERT_TRUE(WaitJournalCount("generalJsonTransport", ++sent));
    const std::string line = server_->linesOf("generalJsonTransport").back();
    EXPECT_EQ("dev.config.query", JournalField(line, "method"));
    EXPECT_EQ("d1", JournalField(line, "params.DevId"));
    EXPECT_EQ("", JournalField(line, "id")) << "no id is added: " << line;
    EXPECT_NE("http://:0/generalJsonTransport", JournalField(line, "target"));
  }
}

// Pushes two notice codes and counts the configuration queries they cause. Code 91 leads to a
// query with picType 2 and code 92 to one with picType 1.
TEST_F(CmsClientTest, PushedFtpCodesQueryTheConfigurationAgain) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  // Five queries belong to the login. They must all be in the journal before the first push, or a
  // late one would be taken for the sixth query that the push should cause.
  ASSERT_TRUE(WaitJournalCount("queryFTPConfig", 5));
  // The remaining notice fields are the same for both pushes, zero or empty, so the code alone
  // decides which picture type is asked for.
  const std::string form = "&fromtype=0&totype=0&param1=0&param2=0&msg1=&msg2=";
  ASSERT_TRUE(server_->command("push cuFunMessage code=91" + form));
  // Waiting here before the second push fixes the order of the queries, which lets the checks
  // below use index 5 for code 91 and index 6 for code 92.
  ASSERT_TRUE(WaitJournalCount("queryFTPConfig", 6));
  ASSERT_TRUE(server_->command("push cuFunMessage code=92" + form));
  ASSERT_TRUE(WaitJournalCount("queryFTPConfig", 7));
  const std::vector<std::string> queries = server_->linesOf("queryFTPConfig");
  EXPECT_EQ("2", JournalField(queries.at(5), "picType"));
  EXPECT_EQ("1", JournalField(queries.at(6), "picType"));
  // The exact total shows that each push caused a single query: five from the login and two from
  // the pushes.
  EXPECT_EQ(7u, server_->linesOf("queryFTPConfig").size());
}

// Compares the two ways of splitting a list of ids. In mode 0 a count of 600 becomes 300, 300 and
// a closing batch of 0, while in mode 1 a count of 300 is one batch with nothing after it. Zero
// and negative counts give no batch.
TEST(DevicesInfoBatches, EveryIdGoesOutInBatchesOfAtMost300) {
  struct Case {
    int32_t n, mode;
    std::vector<int32_t> counts;
  };
  const Case cases[] = {
      {650, 0, {300, 300, 50}}, {600, 0, {300, 300, 0}}, {1, 0, {1}},      {0, 0, {}},
      {650, 1, {300, 300, 50}}, {300, 1, {300}},         {299, 1, {299}}, {-4, 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.counts, DevicesInfoBatches(c.n, c.mode)) << c.n << "/" << c.mode;
}

// Device details against the stand-in: the batches on the wire, one answer.
TEST_F(CmsClientTest, DeviceDetailsAreAskedInBatchesAndAnsweredOnce) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2"}));
  ASSERT_EQ(0, LoginResult());
  dsl::DRef<Recorder> recorder(new Recorder());
  ASSERT_EQ(0, recorder->Start());
  struct Case {
    int32_t n, mode;
    std::vector<std::string> counts;
  };
  const Case cases[] = {{650, 0, {"300", "300", "50"}}, {650, 1, {"300", "300", "50"}}, {2, 1, {"2"}}};
  int32_t sequence = 9950;
  size_t journaled = 0;
  for (const Case& c : cases) {
    // The first argument is the batching mode, the same value that DevicesInfoBatches takes. It is
    // set before the request is posted because the batches are made from it.
    entity_->SetConfig(c.mode, 0, 0, 0);
    GetDevicesInfoMsg* body = nullptr;
    VPSDKMessagePtr msg = Request(VPSDK_CMD_GET_DEVICES_INFO, ++sequence, &body);
    body->m_deviceIds.push_back("1000001");
    // One id is already in the list, so the loop starts at 1 and the list ends with exactly n ids,
    // matching m_count. For n = 2 that is "1000001" and "gone1".
    for (int32_t i = 1; i < c.n; ++i) body->m_deviceIds.push_back("gone" + std::to_string(i));
    body->m_count = c.n;
    ASSERT_EQ(0, msg->Post(cms(), recorder.get(), 0));
    VPSDKMessagePtr answer = recorder->WaitAnswer(sequence);
    ASSERT_TRUE(answer) << c.n << "/" << c.mode;
    EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
    journaled += c.counts.size();
    // The answer may arrive before the last batches are on the wire, so the journal is awaited
    // separately. The expected total grows from 3 to 6 to 7 over the three cases.
    ASSERT_TRUE(WaitJournalCount("cuGetDevTree", journaled)) << c.n << "/" << c.mode;
    const std::vector<std::string> lines = server_->linesOf("cuGetDevTree");
    std::vector<std::string> counts;
    // The journal keeps the lines of earlier cases, so just the last ones, as many as this case
    // has batches, are read. In the third case that is one line out of seven.
    for (size_t i = lines.size() - c.counts.size(); i < lines.size(); ++i) counts.push_back(JournalField(lines[i], "count"));
    EXPECT_EQ(c.counts, counts) << c.n << "/" << c.mode;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // later batches' replies come back unanswered
  recorder->Stop();
}

// The password change after each kind of login: the HA1 digests with the
// challenge's realm after a digest login, the texts after a plain one; the
// unit's own change always sends the texts.
TEST_F(CmsClientTest, PasswordChangeSendsDigestsOnlyAfterADigestLogin) {
  // Works out the expected digest from user, realm and password with MakeDigestHA1, so the table
  // can state each value by its realm. The same password under another realm gives another digest,
  // which is how a wrong realm would show.
  auto ha1 = [](const char* realm, const char* password) {
    char digest[kDigestBufferSize] = {};
    MakeDigestHA1(kUser, realm, password, digest, sizeof digest);
    return std::string(digest);
  };
  struct Case {
    std::vector<std::string> args;
    int32_t type;
    std::string sentOld, sentNew;
  };
  // Rows differ in how the login is challenged and in which command follows. The last row logs in
  // by digest exactly like the first but uses VPSDK_CMD_CHANGE_USER_PWD, and so expects the plain
  // texts: the command decides there, not the login.
  const Case cases[] = {
      {{"--realm", "site-a"}, VPSDK_CMD_CHANGE_USER_PSW, ha1("site-a", kPassword), ha1("site-a", "n3w-pw")},
      {{}, VPSDK_CMD_CHANGE_USER_PSW, ha1(kDefaultRealm, kPassword), ha1(kDefaultRealm, "n3w-pw")},
      // A challenge that names no realm: the digests with "duv".
      {{"--realm", ""}, VPSDK_CMD_CHANGE_USER_PSW, ha1("duv", kPassword), ha1("duv", "n3w-pw")},
      {{"--plain"}, VPSDK_CMD_CHANGE_USER_PSW, kPassword, "n3w-pw"},
      {{"--realm", "site-a"}, VPSDK_CMD_CHANGE_USER_PWD, kPassword, "n3w-pw"},
  };
  for (const Case& c : cases) {
    ClearEvents();  // the login of this stage, not of the one before
    // Plain login is allowed for the one row that starts the server with --plain and switched off
    // again for the row after it. The setting has to precede Start, which performs the login with
    // this configuration.
    config_.allowPlainLogin = c.args == std::vector<std::string>{"--plain"};
    ASSERT_NO_FATAL_FAILURE(Start(c.args));
    ASSERT_EQ(0, LoginResult());
    dsl::DRef<Recorder> recorder(new Recorder());
    ASSERT_EQ(0, recorder->Start());
    ChangeUserPswMsg* body = nullptr;
    // The fixed sequence can be used again in each round because both the recorder and the started
    // stage are new, so no earlier answer can match it.
    VPSDKMessagePtr msg = Request(c.type, 9990, &body);
    body->m_unitId = 7;
    BoundedCopy(body->m_oldPassword, kPassword);
    BoundedCopy(body->m_newPassword, "n3w-pw");
    ASSERT_EQ(0, msg->Post(cms(), recorder.get(), 0));
    VPSDKMessagePtr answer = recorder->WaitAnswer(9990);
    ASSERT_TRUE(answer) << c.type;
    EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
    // The first line is the right one because each round restarts the server and sends a single
    // password change. A journal kept across rounds would show the first round's values here.
    const std::string line = server_->linesOf("cuChangePassword").at(0);
    EXPECT_EQ(c.sentOld, JournalField(line, "oldpassword")) << c.type;
    EXPECT_EQ(c.sentNew, JournalField(line, "newpassword")) << c.type;
    EXPECT_EQ("7", JournalField(line, "unitId"));
    recorder->Stop();
    // Called by hand so that the next round can start from nothing. The test framework calls
    // TearDown again after the test body, so it has to tolerate being called on a stage that is
    // already down.
    TearDown();
  }
}

// A request waits under its sequence; the stand-in then answers that
// sequence with a reply of another operation. A reply answers only the
// request it names: whatever its body, good or bad for its own operation,
// the request hears 51 and no handler of that operation reads it.
TEST_F(CmsClientTest, ReplyOfAnotherOperationAnswersNoRequest) {
  // The silent fault keeps the server from answering option commands by itself. The request
  // therefore stays waiting until the test sends a reply of its own choosing.
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "cuOption:silent"}));
  ASSERT_EQ(0, LoginResult());
  dsl::DRef<Recorder> recorder(new Recorder());
  ASSERT_EQ(0, recorder->Start());
  struct Case {
    const char* operation;
    std::string body;
    int32_t answer;
  };
  // The first cuLoadData row is the telling one: StoreLoadedData accepts that form with 0 in the
  // test above, so a 51 here can come only from the operation not matching. The oversized and the
  // unreadable form show that a bad body changes nothing.
  const Case cases[] = {
      {"cuGetFile", "<file/>", VPSDK_RET_BAD_REPLY},
      {"cuLoadData", "size=4&xml=<a/>", VPSDK_RET_BAD_REPLY},
      {"cuLoadData", "size=40&xml=<a/>", VPSDK_RET_BAD_REPLY},
      {"cuLoadData", "garbage", VPSDK_RET_BAD_REPLY},
  };
  int32_t sequence = 9700;
  size_t sent = 0;
  for (const Case& c : cases) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_GET_DECORDER_DEVICE_INFO);
    auto* body = msg->Body<GBTBaseMsg>();
    body->m_cmd = VPSDK_CMD_GET_DECORDER_DEVICE_INFO;
    body->m_sequence = ++sequence;
    ASSERT_EQ(0, msg->Post(cms(), recorder.get(), 0));
    ASSERT_TRUE(WaitJournalCount("cuOption", ++sent));
    // The sequence is taken from the journaled request, because the reply must name the number
    // that was on the wire, whatever number the caller gave the message.
    const std::string wire = JournalField(server_->linesOf("cuOption").back(), "sequence");
    // The command is one line with fields separated by spaces, so the body travels in Base64,
    // which contains neither spaces nor line breaks.
    ASSERT_TRUE(server_->command("reply " + std::string(c.operation) + " " + wire + " 200 " +
                                 cfl::base64Encode(c.body.data(), c.body.size())));
    VPSDKMessagePtr answer = recorder->WaitAnswer(sequence);
    ASSERT_TRUE(answer) << c.operation << " " << c.body;
    EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal) << c.operation << " " << c.body;
    // The request's own reply, coming late, finds nothing waiting: the next
    // request is still answered by its own sequence alone.
    const std::string own = "<QueryDecoderSysInfo><SN>SN-1</SN></QueryDecoderSysInfo>";
    ASSERT_TRUE(server_->command("reply cuOption " + wire + " 200 " + cfl::base64Encode(own.data(), own.size())));
    EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal) << "answered once";
  }
  recorder->Stop();
}

}  // namespace
}  // namespace VPSdk::cms_test

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

// Information records: whole records of the type's size or nothing.
TEST(InformationRecords, WholeRecordsOnly) {
  struct Case {
    int32_t type;
    size_t length;
    int32_t result;
  };
  // The lengths show the record sizes: 3760 bytes of type 0 are two records of 1880, and 512 bytes
  // of type 7 are two of 256. One byte more or less makes the whole input invalid with -1. Zero
  // bytes are a valid empty result, and type 6 gives 0 whatever arrives.
  for (Case c : {Case{0, 3760, 2}, Case{0, 3761, -1}, Case{0, 1879, -1}, Case{0, 0, 0}, Case{5, 1344, 1},
                 Case{7, 512, 2}, Case{7, 300, -1}, Case{6, 77, 0}}) {
    GetGroupByTypeMsg body;
    body.m_type = c.type;
    const std::string bytes(c.length, 'x');
    EXPECT_EQ(c.result, StoreInformationRecords(body, bytes.data(), bytes.size())) << c.type << "/" << c.length;
    // A refused input must leave no partial result: 3761 bytes hold two whole type 0 records, yet
    // none of them may be kept.
    if (c.result < 0) {
      EXPECT_TRUE(body.m_reply1.empty() && body.m_reply2.empty() && body.m_reply3.empty());
    }
  }
}

// Takes the same record rules through a real request. The type decides which list is filled: 0
// fills m_reply1, 7 fills m_reply2 and 5 fills m_reply3, and the other two stay empty.
TEST_F(CmsClientTest, GroupsByTypeFromInformationRecords) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2"}));
  ASSERT_EQ(0, LoginResult());
  dsl::DRef<Recorder> recorder(new Recorder());
  ASSERT_EQ(0, recorder->Start());
  struct Case {
    int32_t type;
    std::string told;  // the stand-in's body, "" for its own records
    int32_t answer;
    size_t organisations, names, persons;
  };
  const Case cases[] = {
      {0, "", 0, 2, 0, 0},
      {5, "", 0, 0, 0, 2},
      {7, "", 0, 0, 2, 0},
      {0, std::string(1881, 'r'), CMSInformationQuery::kBrokenRecords, 0, 0, 0},
  };
  int32_t sequence = 9800;
  for (const Case& c : cases) {
    // The prepared body must reach the server before the request does. Rows with an empty text
    // leave the server to send its own records.
    if (!c.told.empty()) {
      ASSERT_TRUE(server_->command("answer VSSTCUQueryInformation " + cfl::base64Encode(c.told.data(), c.told.size())));
    }
    GetGroupByTypeMsg* body = nullptr;
    VPSDKMessagePtr msg = Request(VPSDK_CMD_GET_GROUP_BY_TYPE, ++sequence, &body);
    BoundedCopy(body->m_coding, "001");
    body->m_type = c.type;
    ASSERT_EQ(0, msg->Post(cms(), recorder.get(), 0));
    VPSDKMessagePtr answer = recorder->WaitAnswer(sequence);
    ASSERT_TRUE(answer) << c.type;
    EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal) << c.type;
    auto* got = answer->Body<GetGroupByTypeMsg>();
    EXPECT_EQ(c.organisations, got->m_reply1.size()) << c.type;
    EXPECT_EQ(c.names, got->m_reply2.size()) << c.type;
    EXPECT_EQ(c.persons, got->m_reply3.size()) << c.type;
    if (!got->m_reply1.empty()) {
      EXPECT_STREQ("001", got->m_reply1[0].c_str());  // the first text of the record
    }
    // The organisation code and type come from the body filled above. The subType of 1 is set by
    // the client, since the test never gives one.
    const std::string line = server_->linesOf("VSSTCUQueryInformation").back();
    EXPECT_EQ(std::to_string(c.type), JournalField(line, "type"));
    EXPECT_EQ("001", JournalField(line, "orgCode"));
    EXPECT_EQ("1", JournalField(line, "subType"));
  }
  recorder->Stop();
}

}  // namespace
}  // namespace VPSdk::cms_test

namespace VPSdk::cms_test {
namespace {

// Changed information groups pushed as records in Base64: the notice carries
// the kind of the type and every record; a notice that does not decode, or
// holds none, posts nothing.
TEST_F(CmsClientTest, PushedInformationBecomesGroupChangeNotices) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  // The count is passed apart from the record bytes, which lets a test send a notice whose count
  // and content disagree. The whole body is then encoded to fit on one command line.
  auto push = [&](uint16_t type, uint32_t count, const std::string& records) {
    const std::string body = cfl::CFLCUNotifyInformationRequest::bodyText(type, count, records);
    return server_->command("pushb64 CUNotifyInformation " + cfl::base64Encode(body.data(), body.size()));
  };
  cfl::InformationRecords org;
  org.a.resize(1);
  BoundedCopy(org.a[0].text1, "org-1");
  cfl::InformationRecords person;
  person.b.resize(2);
  BoundedCopy(person.b[0].text1, "p-1");
  BoundedCopy(person.b[1].text1, "p-2");
  struct Case {
    uint16_t type;
    const cfl::InformationRecords* records;
    int64_t kind;
    std::string text;
  };
  // The text of an event is the number of records followed by their first texts, so two persons
  // read "2|p-1|p-2". Type 158 still posts a notice, but with kind 0 and no text, although it
  // carries the same record as type 156.
  const Case cases[] = {{156, &org, 1, "1|org-1"}, {160, &person, 5, "2|p-1|p-2"}, {158, &org, 0, ""}};
  for (const Case& c : cases) {
    ClearEvents();
    ASSERT_TRUE(push(c.type, static_cast<uint32_t>(c.records->size()), cfl::writeInformationRecords(*c.records)));
    std::optional<Event> e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_VSST_GROUP_CHANGED; });
    ASSERT_TRUE(e) << c.type;
    EXPECT_EQ(c.kind, e->value) << c.type;
    EXPECT_EQ(c.text, e->text) << c.type;
  }
  // Records whose count the bytes cannot hold, and a notice without records:
  // nothing is posted; the next good one still is.
  ClearEvents();
  // A count of 3 cannot fit in 100 bytes, and the next push has a count of zero. Type 157 follows
  // as a marker: it has a kind of its own, 2, so its notice cannot be mistaken for one from the
  // two pushes before it.
  ASSERT_TRUE(push(156, 3, std::string(100, 'x')));
  ASSERT_TRUE(push(156, 0, ""));
  ASSERT_TRUE(push(157, 1, cfl::writeInformationRecords(org)));
  std::optional<Event> e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_VSST_GROUP_CHANGED; });
  ASSERT_TRUE(e);
  EXPECT_EQ(2, e->value);
  // Counted after the marker's notice has arrived, so a notice posted for either of the earlier
  // pushes would be included and make the total more than one.
  EXPECT_EQ(1u, CountEvents([](const Event& x) { return x.type == VPSDK_CMD_VSST_GROUP_CHANGED; }));
}

}  // namespace
}  // namespace VPSdk::cms_test

// ---- The data, rights and user family ----------------------------------------------------------

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

// Collects the log lines written while it lives.
struct LogLines {
  // The sink holds a pointer to this object and may be called from the client's threads, hence the
  // lock. Each line is copied into a string because a view need not outlive the call.
  LogLines() {
    dsl::DLogger::SetSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.emplace_back(line);
    });
  }
  // The sink is taken away before the mutex and the list are destroyed, since members go after the
  // destructor's body. Left in place, it would write into a dead object.
  ~LogLines() { dsl::DLogger::SetSink({}); }
  bool Contains(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// An entry is an id, a colon and a name, and later colons belong to the name: "7:a:b" is 7 and
// "a:b". Without a colon there is no id at all, so "30" is read successfully as id 0 with an empty
// name, not as 30.
TEST(DataFamily, LeaderEntriesSplitAtTheFirstColon) {
  struct Case {
    std::string entry;
    int32_t id;
    std::string name;
  };
  const Case cases[] = {{"12:Li", 12, "Li"}, {"30", 0, ""}, {"7:a:b", 7, "a:b"}, {"", 0, ""}};
  for (const Case& c : cases) {
    // The outputs start with values that no row expects, so a call that returns true without
    // writing both of them is noticed.
    int32_t id = -1;
    std::string name = "left";
    EXPECT_TRUE(SplitLeaderEntry(c.entry, &id, &name)) << c.entry;
    EXPECT_EQ(c.id, id) << c.entry;
    EXPECT_EQ(c.name, name) << c.entry;
  }
  // An id that is there must be a number: an empty one, or one that is not,
  // makes the entry unreadable (never leader 0).
  for (const char* entry : {":x", "x1:Li", "12a:Li", "4294967296:Li"}) {
    int32_t id = -1;
    std::string name = "left";
    EXPECT_FALSE(SplitLeaderEntry(entry, &id, &name)) << entry;
  }
}

// The reply area as the callback reads it: records of 388 bytes, the count
// after the 256th.
struct PictureArea {
  // As read in this file, a record has the device id at 0, the channel number at 64, the capture
  // time at 68 and the path at 132. The count follows the last record, at 256 times 388, which is
  // byte 99328, however few records are filled.
  static constexpr size_t kRecord = 388;
  // Keeps a reference to the body's bytes, not a copy, so the body must outlive this reader.
  explicit PictureArea(const QueryRespFtpPicMsg& b) : area(b.m_area) {}
  int32_t Count() const {
    int32_t n = 0;
    // The numbers are copied out because the area is plain bytes, and reading them through an
    // integer pointer would break the language's aliasing rules.
    std::memcpy(&n, area.data() + 256 * kRecord, sizeof n);
    return n;
  }
  std::string Text(int32_t index, size_t offset) const {
    return reinterpret_cast<const char*>(area.data() + static_cast<size_t>(index) * kRecord + offset);
  }
  int32_t Channel(int32_t index) const {
    int32_t n = 0;
    std::memcpy(&n, area.data() + static_cast<size_t>(index) * kRecord + 64, sizeof n);
    return n;
  }
  const std::vector<uint8_t>& area;
};

TEST(DataFamily, PictureRepliesKeepAtMost256RecordsAndLogTheCut) {
  // Covers a short list, one that fits exactly and one that is too long. With 300 pictures 256 are
  // kept, so the last record is dev255; with exactly 256 nothing is lost and no line is logged.
  for (int32_t n : {2, 256, 300}) {
    SCOPED_TRACE(n);
    Json::Value list(Json::arrayValue);
    for (int32_t i = 0; i < n; ++i) {
      Json::Value item;
      item["DeviceID"] = "dev" + std::to_string(i);
      item["ChannelNo"] = "12345678";  // seven characters are read
      item["CapTime"] = "2026-01-02 03:04:05";
      item["PicPath"] = "/ftp/" + std::to_string(i) + ".jpg";
      list.append(item);
    }
    // Made anew in each round, so a line logged for one size cannot satisfy the check of the next.
    LogLines log;
    QueryRespFtpPicMsg body;
    const int32_t kept = std::min(n, 256);
    EXPECT_EQ(kept, FillFtpPictures(list, body));
    PictureArea area(body);
    EXPECT_EQ(kept, area.Count());
    EXPECT_EQ("dev" + std::to_string(kept - 1), area.Text(kept - 1, 0));
    EXPECT_EQ(1234567, area.Channel(kept - 1));
    EXPECT_EQ("2026-01-02 03:04:05", area.Text(0, 68));
    EXPECT_EQ("/ftp/" + std::to_string(kept - 1) + ".jpg", area.Text(kept - 1, 132));
    EXPECT_EQ(n > 256, log.Contains(" userCMS.QueryPicResponse's data size = " + std::to_string(n) + ", max[256]"));
  }
  // A value that is no list is no answer (never no pictures); a null list
  // is how the platform writes none; a channel number that is there must
  // read.
  QueryRespFtpPicMsg none;
  // After a refusal the count in the area must read 0, because a reader of the area sees the count
  // and not the -1.
  EXPECT_EQ(-1, FillFtpPictures(Json::Value("no list"), none));
  EXPECT_EQ(0, PictureArea(none).Count());
  EXPECT_EQ(-1, FillFtpPictures(Json::Value(Json::objectValue), none));
  QueryRespFtpPicMsg empty;
  ASSERT_EQ(0, FillFtpPictures(Json::Value(), empty));
  EXPECT_EQ(0, PictureArea(empty).Count());
  Json::Value badChannel(Json::arrayValue);
  badChannel.append(Json::Value(Json::objectValue));
  badChannel[0]["ChannelNo"] = "channel";
  QueryRespFtpPicMsg unread;
  EXPECT_EQ(-1, FillFtpPictures(badChannel, unread));
  EXPECT_EQ(0, PictureArea(unread).Count());
  badChannel[0]["ChannelNo"] = "7";
  // The same body is filled again after its failure, which shows that a refusal does not spoil it.
  // The item has a channel number and nothing else, so its other members may be absent.
  EXPECT_EQ(1, FillFtpPictures(badChannel, unread));
  EXPECT_EQ(7, PictureArea(unread).Channel(0));
}

// Each member against the stand-in: what goes on the wire, where the start
// line points, the answer and what the reply left in the body.
TEST_F(CmsRequestTest, DataRequestsGoOutAsTheirOperationsAndCopyTheirReplies) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn({}));
  // The user name sent at login is confirmed first, because the function right and shared video
  // rows expect that same name in their requests.
  const std::string user = JournalField(server_->linesOf("cuLogin").back(), "username");
  ASSERT_EQ(kUser, user);
  struct Case {
    const char* what;
    int32_t type;
    // The fill and copied functions cast to the concrete body class without a check, so the class
    // in a row has to be the one that belongs to its command type. A mismatch would be undefined
    // behaviour, not a failed expectation.
    std::function<void(VPSDKCBMessage&)> fill;
    const char* operation;  // null: nothing may be sent
    std::vector<std::pair<std::string, std::string>> fields;
    bool withAddress;
    int32_t answer;
    std::function<std::string(VPSDKCBMessage&)> copied;  // what the reply left, "" when nothing
    std::string expected;
  };
  // One row per request. Where the test sets no user or client id, the id 1000 goes out for the
  // logged-in user, while the row with client 7 shows that a given id replaces it. A null
  // operation marks a request that is answered without being sent.
  const Case cases[] = {
      {"stored file of the user", VPSDK_CMD_GET_OWNER_FILE,
       [](VPSDKCBMessage& b) { BoundedCopy(static_cast<GetOwnerFileMsg&>(b).m_fileName, "layout.xml"); },
       "cuLoadData", {{"clientid", "1000"}, {"filename", "layout.xml"}}, true, 0,
       [](VPSDKCBMessage& b) { return std::string(static_cast<GetOwnerFileMsg&>(b).m_data.c_str()); },
       "<Config><Item>1</Item></Config>"},
      {"stored file of client 7", VPSDK_CMD_GET_OWNER_FILE,
       [](VPSDKCBMessage& b) { static_cast<GetOwnerFileMsg&>(b).m_clientId = 7; }, "cuLoadData",
       {{"clientid", "7"}}, true, 0, nullptr, ""},
      {"configuration of kind 2", VPSDK_CMD_GET_CONFIG_INFO,
       [](VPSDKCBMessage& b) { static_cast<GetConfigInfoMsg&>(b).m_configKind = 2; }, nullptr, {}, true, 31,
       nullptr, ""},
      {"operation log", VPSDK_CMD_SAVE_OPT_LOG,
       [](VPSDKCBMessage& b) {
         auto& log = static_cast<SaveOptLogMsg&>(b);
         log.m_type = 4;
         // The time does not fit in 32 bits, so finding all its digits in the journal shows that
         // it is not cut on the way.
         log.m_time = 1700000000123;
         BoundedCopy(log.m_channelId, "dev1$1$0$2");
         BoundedCopy(log.m_message, "opened");
       },
       "cuOptNotify",
       {{"userId", "1000"}, {"time", "1700000000123"}, {"type", "4"}, {"channelid", "dev1$1$0$2"}, {"msg1", "opened"}},
       true, 0, nullptr, ""},
      {"menu rights", VPSDK_CMD_GET_MENU_RIGHT, [](VPSDKCBMessage&) {}, "getMenuRightEx", {{"userId", "1000"}},
       true, 0,
       [](VPSDKCBMessage& b) {
         auto& m = static_cast<GetMenuRightMsg&>(b);
         // The count and the names are stored separately in the body, so both go into the text:
         // "3|video|playback|ptz" fails if either is wrong.
         std::string text = std::to_string(m.m_rightCount);
         for (const std::string& r : m.m_rights) text += "|" + r;
         return text;
       },
       "3|video|playback|ptz"},
      {"function right, the user's password", VPSDK_CMD_GET_FUN_RIGHT,
       [](VPSDKCBMessage& b) {
         auto& f = static_cast<GetFunRightMsg&>(b);
         BoundedCopy(f.m_userName, kUser);
         BoundedCopy(f.m_password, kPassword);
         f.m_right = 5;
       },
       "cuGetFunRight", {{"userName", kUser}, {"right", "5"}, {"password", "***"}}, true, 0,
       [](VPSDKCBMessage& b) {
         auto& f = static_cast<GetFunRightMsg&>(b);
         return std::to_string(f.m_right) + "/" + std::to_string(f.m_enable);
       },
       "5/1"},
      {"function right, another password", VPSDK_CMD_GET_FUN_RIGHT,
       [](VPSDKCBMessage& b) {
         auto& f = static_cast<GetFunRightMsg&>(b);
         BoundedCopy(f.m_userName, kUser);
         // With a wrong password the request itself still succeeds with 0, and the refusal shows
         // only in m_enable: "6/0" here against "5/1" in the row before.
         BoundedCopy(f.m_password, "guess");
         f.m_right = 6;
       },
       "cuGetFunRight", {}, true, 0,
       [](VPSDKCBMessage& b) {
         auto& f = static_cast<GetFunRightMsg&>(b);
         return std::to_string(f.m_right) + "/" + std::to_string(f.m_enable);
       },
       "6/0"},
      {"user authority", VPSDK_CMD_ASK_FOR_USER_AUTHORITY, [](VPSDKCBMessage&) {}, "GetUserAuthority",
       {{"id", "1000"}, {"type", "1"}}, true, 0,
       [](VPSDKCBMessage& b) {
         auto& a = static_cast<AskForUserAuthorityMsg&>(b);
         return std::to_string(a.m_first) + "/" + std::to_string(a.m_second) + "/" + std::to_string(a.m_third);
       },
       "16/3600/2"},
      {"system time", VPSDK_CMD_ASK_FOR_SYSTEM_TIME, [](VPSDKCBMessage&) {}, "GetUserAuthority",
       {{"id", "1000"}, {"type", "2"}}, true, 0,
       [](VPSDKCBMessage& b) { return std::to_string(static_cast<AskForSystemTimeMsg&>(b).m_flag); }, "1"},
      {"leaders", VPSDK_CMD_GET_MEMBER_BELOG_TO_LEADER, [](VPSDKCBMessage&) {}, "cuGetLeadIds",
       {{"userId", "1000"}}, true, 0,
       [](VPSDKCBMessage& b) {
         auto& l = static_cast<GetMemberBelogToLeaderMsg&>(b);
         std::string text = l.m_isLeader ? "leader" : "member";
         for (size_t i = 0; i < l.m_leaderIds.size(); ++i) {
           // Ids and names are two lists matched by index, and at() throws if the names are fewer.
           // The second leader reads "0:" because an entry without a colon gives id 0 and no name.
           text += "|" + std::to_string(l.m_leaderIds[i]) + ":" + l.m_leaderNames.at(i);
         }
         return text;
       },
       "leader|12:Li|0:"},
      {"directory search", VPSDK_CMD_DIR_SEARCH,
       [](VPSDKCBMessage& b) { BoundedCopy(static_cast<DirSearchMsg&>(b).m_dirCode, "0101"); }, "cuOption",
       {{"DirCode", "0101"}}, false, 0, nullptr, ""},
      {"people count", VPSDK_CMD_REPORT_PEOPLE_NUM,
       [](VPSDKCBMessage& b) {
         auto& p = static_cast<ReportPeopleNumMsg&>(b);
         BoundedCopy(p.m_firstNumber, "41");
         BoundedCopy(p.m_secondNumber, "9");
       },
       "cuFunMessage", {{"code", "586"}, {"param1", "41"}, {"param2", "9"}}, false, 0,
       [](VPSDKCBMessage& b) { return std::to_string(static_cast<ReportPeopleNumMsg&>(b).m_reported); }, "1"},
      {"SPM configuration", VPSDK_CMD_GET_SERVER_SPM_CONFIG, [](VPSDKCBMessage&) {}, "cuGetServerList",
       {{"type", "104"}}, true, 0,
       [](VPSDKCBMessage& b) {
         return std::string(static_cast<GetServerSPMConfigMsg&>(b).m_reply.empty() ? "empty" : "text");
       },
       "text"},
      {"shared videos", VPSDK_CMD_SHARE_VIDEO,
       [](VPSDKCBMessage& b) {
         auto& s = static_cast<ShareVideoMsg&>(b);
         ShareVideoRecord v;
         BoundedCopy(v.id, "dev1$1$0$2");
         // The counts are separate members beside the lists and are set to match what was put in:
         // one video and two users.
         s.m_videos.push_back(v);
         s.m_videoCount = 1;
         s.m_userIds = {1001, 1002};
         s.m_userCount = 2;
         BoundedCopy(s.m_message, "look");
       },
       "shareVideo", {{"Message", "look"}, {"Name", kUser}}, true, 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Some operations come up in more than one row, such as cuLoadData and GetUserAuthority, so
    // each row waits for one line more than there was before it and then reads the last.
    const size_t before = c.operation ? server_->linesOf(c.operation).size() : 0;
    const size_t emapBefore = server_->linesOf("getEmapInfo").size();
    VPSDKMessagePtr answer = Ask<VPSDKCBMessage>(c.type, c.fill);
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal);
    // A row without an operation has no request line to examine. It ends once the answer, 31 for
    // configuration kind 2, has arrived and the number of getEmapInfo lines has not changed.
    if (c.operation == nullptr) {
      EXPECT_EQ(emapBefore, server_->linesOf("getEmapInfo").size()) << "nothing goes out";
      continue;
    }
    ASSERT_TRUE(WaitJournalCount(c.operation, before + 1));
    const std::string line = server_->linesOf(c.operation).back();
    for (const auto& [key, value] : c.fields) {
      // The optional form tells an absent field from an empty one, which JournalField returns
      // alike as empty text.
      const std::optional<std::string> got = ::cms_test::JournalFieldOf(line, key);
      EXPECT_TRUE(got) << key << " absent from " << line;
      EXPECT_EQ(value, got.value_or("")) << key << " in " << line;
    }
    const std::string target = JournalField(line, "target");
    EXPECT_EQ(c.withAddress, target.rfind("http://:0/", 0) != 0) << target;
    // Rows without a copied function have nothing to compare in the body, and calling an empty
    // std::function would throw.
    if (c.copied) EXPECT_EQ(c.expected, c.copied(*answer->GetInnerMsg()));
  }
}

// The sequences a module was answered, kept for looking up without waiting.
class AnswerLog : public VPSDKModule {
 public:
  AnswerLog() : VPSDKModule(VPSDK_MODULE_KIND_EXTRA, nullptr) { SetName("answers"); }
  // Stopped in this destructor, while the map, the lock and the override below still exist. By the
  // time the base destructor runs they are gone, and a late answer would have nowhere to go.
  ~AnswerLog() override { Stop(); }
  bool Wait(int32_t sequence) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition looks at the map, so an answer that came before the call is found at once. The
    // wait is bounded by kGuard, and false means that no answer came in that time.
    return m_cv.wait_for(lock, kGuard, [&] { return m_answered.count(sequence) != 0; });
  }
  bool Answered(int32_t sequence) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answered.count(sequence) != 0;
  }
  // The answer's code (-1000: none).
  int32_t Code(int32_t sequence) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_answered.find(sequence);
    return it == m_answered.end() ? -1000 : it->second;
  }

 protected:
  int32_t DealWithOneResponse(VPSDKMessage* msg) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copies the number and the code and keeps no hold on the message. A second answer to the same
    // sequence would replace the first code.
    m_answered[msg->GetInnerMsg()->m_sequence] = msg->GetInnerMsg()->m_retVal;
    m_cv.notify_all();
    return 0;
  }

 private:
  std::mutex m_mutex;  // guards m_answered
  std::condition_variable m_cv;
  std::map<int32_t, int32_t> m_answered;  // sequence -> the answer's code
};

// Option replies by command: the decoder status copies its parameters or
// stops at the first missing one, writes its error text and answers "reply
// unreadable"; the authority question without its limits is answered
// unreadable too (never left to the caller's time-out); a reply of another
// command is no decoder status either. The stand-in
// keeps silent and is told each reply; a later request answered shows the
// reply was handled before.
TEST_F(CmsClientTest, OptionRepliesAreHandledByTheirCommand) {
  // Both operations used by the table are silenced, so the replies a request sees are the ones the
  // test sends. The menu rights request is not silenced and serves as the follow-up.
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "cuOption:silent", "--fault", "GetUserAuthority:silent"}));
  ASSERT_EQ(0, LoginResult());
  dsl::DRef<AnswerLog> answers(new AnswerLog());
  ASSERT_EQ(0, answers->Start());
  using Params = std::vector<std::pair<std::string, std::string>>;
  const Params status = {{"OutAlarmNum", "2"}, {"Record", "1"},   {"DeviceTime", "2026-01-01 00:00:00"},
                         {"Statu", "ok"},      {"DevId", "dec-1"}, {"Online", "1"}};
  // Returns the full parameter list less one, so each failing row differs from the good one in a
  // single parameter, and the error text can be tied to that name.
  auto without = [&](const char* name) {
    Params p;
    for (const auto& kv : status) {
      if (kv.first != name) p.push_back(kv);
    }
    return p;
  };
  // Builds the reply through OptionCommand itself, so the text has the form that class writes. The
  // string is cut to the reported length, not to the size of the buffer.
  auto xml = [](const std::string& command, const Params& params) {
    cfl::OptionCommand option;
    option.setCommand(command);
    for (const auto& [k, v] : params) option.setParam(k.c_str(), v.c_str());
    char buffer[4096];
    int length = 0;
    option.toXml(buffer, sizeof buffer, &length);
    return std::string(buffer, static_cast<size_t>(length));
  };
  struct Case {
    const char* what;
    int32_t type;
    std::string operation, reply;
    int32_t answer;
    std::string error;  // the decoder body's error text
  };
  constexpr int32_t kUnread = VPSDK_RET_BAD_REPLY;
  const Case cases[] = {
      {"decoder status whole", VPSDK_CMD_GET_DECORDER_DEVICE_STATUS_INFO, "cuOption",
       xml("QueryDecoderStatus", status), 0, ""},
      {"decoder status without Record", VPSDK_CMD_GET_DECORDER_DEVICE_STATUS_INFO, "cuOption",
       xml("QueryDecoderStatus", without("Record")), kUnread, "GetParam Record is NULL"},
      {"decoder status without Online", VPSDK_CMD_GET_DECORDER_DEVICE_STATUS_INFO, "cuOption",
       xml("QueryDecoderStatus", without("Online")), kUnread, "GetParam Online is NULL"},
      // A reply of another command is no decoder status (never 0 with
      // nothing copied).
      {"another command", VPSDK_CMD_GET_DECORDER_DEVICE_STATUS_INFO, "cuOption", xml("Whatever", {}), kUnread, ""},
      {"authority without VideoLenLimit", VPSDK_CMD_ASK_FOR_USER_AUTHORITY, "GetUserAuthority",
       xml("CU_GET_USER_AUTHORITY", {{"VideoLimit", "4"}}), kUnread, ""},
      {"database type", VPSDK_CMD_ASK_FOR_SYSTEM_TIME, "GetUserAuthority", xml("CU_GET_DB_TYPE", {{"DB_TYPE", "3"}}),
       0, ""},
      {"database type without DB_TYPE", VPSDK_CMD_ASK_FOR_SYSTEM_TIME, "GetUserAuthority", xml("CU_GET_DB_TYPE", {}),
       kUnread, ""},
  };
  int32_t sequence = 9300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t sent = server_->linesOf(c.operation).size();
    VPSDKCBMessage* body = nullptr;
    const int32_t seq = ++sequence;
    VPSDKMessagePtr msg = Request(c.type, seq, &body);
    // The cast gives null for the authority and database type bodies, which have no device id to
    // fill.
    if (auto* gbt = dynamic_cast<GBTBaseMsg*>(body)) BoundedCopy(gbt->m_deviceId, "dec-1");
    ASSERT_EQ(0, msg->Post(cms(), answers.get(), 0));
    ASSERT_TRUE(WaitJournalCount(c.operation, sent + 1));
    const std::string wire = JournalField(server_->linesOf(c.operation).back(), "sequence");
    ASSERT_TRUE(server_->command("reply " + c.operation + " " + wire + " 200 " +
                                 cfl::base64Encode(c.reply.data(), c.reply.size())));
    // A request the stand-in answers, after the told reply on the same connection.
    VPSDKCBMessage* later = nullptr;
    const int32_t laterSeq = ++sequence;
    VPSDKMessagePtr follow = Request(VPSDK_CMD_GET_MENU_RIGHT, laterSeq, &later);
    ASSERT_EQ(0, follow->Post(cms(), answers.get(), 0));
    // The follow-up is awaited first because its reply was sent after the told one. Once it is
    // here, the told reply has been handled, and a request still unanswered is one that was
    // dropped.
    ASSERT_TRUE(answers->Wait(laterSeq));
    ASSERT_TRUE(answers->Wait(seq)) << "every reply answers its request";
    EXPECT_EQ(c.answer, answers->Code(seq));
    // Reads the message that was posted, since the reply is written into its body. The error text
    // sits in m_status.lead and must be empty when the status was whole, and also when the reply
    // carried another command.
    if (auto* s = msg->Body<GetDeviceStatusInfoMsg>()) {
      EXPECT_STREQ(c.error.c_str(), reinterpret_cast<const char*>(s->m_status.lead));
      // The copied fields are compared for a whole status alone, because a reply that stops at an
      // absent parameter may have filled some fields before it.
      if (c.answer == 0 && c.reply.find("QueryDecoderStatus") != std::string::npos) {
        EXPECT_STREQ("2026-01-01 00:00:00", s->m_status.deviceTime);
        EXPECT_STREQ("dec-1", s->m_status.devId);
        EXPECT_STREQ("ok", s->m_status.status);
      }
    }
    if (c.answer == 0 && c.type == VPSDK_CMD_ASK_FOR_SYSTEM_TIME) {
      EXPECT_TRUE(msg->Body<AskForSystemTimeMsg>()->m_flag) << "database type 3";
    }
  }
  answers->Stop();
}

// An FTP picture query: the channel's device and number go out, the answer
// listing 300 pictures becomes one notice under the query's sequence, and
// the cut is logged.
TEST_F(CmsRequestTest, FtpPictureAnswerIsCutTo256AndNoticed) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn({}));
  ASSERT_TRUE(server_->command("pictures 300"));
  // Created after the login, so lines from the start-up are not collected. As a local it is
  // destroyed before the fixture's TearDown, so the sink is gone by the time the client shuts
  // down.
  LogLines log;
  QueryRequFtpPicMsg* body = nullptr;
  const int32_t seq = ++sequence_;
  VPSDKMessagePtr msg = Request(VPSDK_CMD_QUERY_REQU_FTP_PIC, seq, &body);
  // The channel id is split at the dollar signs: the first part, dev01, goes out as the device and
  // the last, 2, as the channel number. m_count says that one slot of the array is in use.
  BoundedCopy(body->m_channelIds[0], "dev01$1$0$2");
  body->m_count = 1;
  body->m_beginTime = 1700000000;
  body->m_endTime = 1700003600;
  ASSERT_EQ(0, msg->Post(cms(), recorder_.get(), 0));
  const std::optional<Event> notice =
      WaitEvent([&](const Event& e) { return e.type == VPSDK_CMD_QUERY_RESP_FTP_PIC && e.sequence == seq; });
  ASSERT_TRUE(notice);
  ASSERT_TRUE(WaitJournalCount("userCMS.QueryPicRequest", 1));
  const std::string line = server_->linesOf("userCMS.QueryPicRequest").back();
  EXPECT_EQ("dev01", JournalField(line, "DeviceID"));
  EXPECT_EQ("2", JournalField(line, "ChannelNo"));
  // The seconds are sent as text. The check is on length alone, 19 characters as in "2026-01-02
  // 03:04:05", and does not fix the hour.
  EXPECT_EQ(19u, JournalField(line, "BeginTime").size()) << line;
  EXPECT_TRUE(log.Contains(" userCMS.QueryPicResponse's data size = 300, max[256]"));
  // The same request is journaled under its transport as well as under its method. The id is read
  // from the transport's line, in contrast to the device configuration document, to which no id is
  // added.
  const std::string json = server_->linesOf("generalJsonTransport").back();
  EXPECT_EQ(std::to_string(seq), JournalField(json, "id")) << "the document names the query's own sequence";
  EXPECT_EQ("userCMS.QueryPicRequest", JournalField(json, "method"));
}

}  // namespace
}  // namespace VPSdk::cms_test
