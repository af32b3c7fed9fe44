// The CMS module's login, heartbeat, logout and reconnection inside a real
// SDK entity against the stand-in central management server on loopback;
// timers run on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/protocol/framework/Base64.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

TEST_F(CmsClientTest, DigestLoginBeatsEveryQuarterOfExpiresAndLogoutCloses) {
  ASSERT_NO_FATAL_FAILURE(Start({"--expires", "8", "--nonce", "n1"}));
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
  // The connection closes once the server has answered the logout.
  EXPECT_TRUE(server_->waitFor([&] { return !cms()->IsConnected(); }));

  // A second login restarts the running heartbeat timer with its period.
  const std::optional<Event> again = Login();
  ASSERT_TRUE(again);
  EXPECT_EQ(0, again->retVal);
  const size_t before = server_->linesOf("cuHeartbeat").size();
  clock_.advance(2000);
  EXPECT_TRUE(WaitJournalCount("cuHeartbeat", before + 1));
}

// A login right after a logout whose refusal comes late goes out on the
// connection the logout still holds: the refusal, when it comes, ends
// nothing of the new login (its connection stays, the server holds its
// session).
TEST_F(CmsClientTest, ALoginBeforeALateRefusedLogoutsAnswerKeepsItsConnection) {
  ASSERT_NO_FATAL_FAILURE(Start({"--nonce", "n1", "--fault", "cuLogout#1:status=500", "--fault", "cuLogout#1:hold"}));
  ASSERT_TRUE(Login());
  ASSERT_EQ(0, general_->Logout(77));
  ASSERT_TRUE(Answer(77));
  ASSERT_TRUE(WaitJournalCount("cuLogout", 1));
  const std::optional<Event> again = Login();
  ASSERT_TRUE(again);
  EXPECT_EQ(0, again->retVal);
  ASSERT_TRUE(server_->command("release"));
  // Two heartbeats after the refusal went out: the second is sent after the
  // client read the refusal, on the login's connection.
  const size_t beats = server_->linesOf("cuHeartbeat").size();
  for (size_t n = 1; n <= 2; ++n) {
    clock_.advance(cms()->GetHeartbeatPeriodMs());
    ASSERT_TRUE(WaitJournalCount("cuHeartbeat", beats + n)) << n;
  }
  EXPECT_TRUE(cms()->IsLoggedIn());
  EXPECT_TRUE(cms()->IsConnected());
  EXPECT_EQ(1, server_->sessionsUp());
}

// After every login the client asks for the FTP configuration of five
// picture types, without a target address; the replies change nothing.
TEST_F(CmsClientTest, EachLoginAsksForFiveFtpConfigurations) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  const std::vector<std::string> picTypes = {"1", "2", "3", "6", "47"};
  for (size_t login = 1; login <= 2; ++login) {
    const std::optional<Event> answer = Login();
    ASSERT_TRUE(answer);
    ASSERT_EQ(0, answer->retVal);
    ASSERT_TRUE(WaitJournalCount("queryFTPConfig", 5 * login)) << login;
    const std::vector<std::string> queries = server_->linesOf("queryFTPConfig");
    ASSERT_EQ(5 * login, queries.size());
    std::vector<std::string> sequences;
    for (size_t i = 0; i < 5; ++i) {
      const std::string& line = queries[5 * (login - 1) + i];
      EXPECT_EQ(picTypes[i], JournalField(line, "picType")) << line;
      EXPECT_EQ("http://:0/queryFTPConfig", JournalField(line, "target")) << line;
      EXPECT_EQ("200", JournalField(line, "status")) << line;
      sequences.push_back(JournalField(line, "sequence"));
    }
    std::sort(sequences.begin(), sequences.end());
    EXPECT_EQ(sequences.end(), std::unique(sequences.begin(), sequences.end()));
    EXPECT_TRUE(cms()->IsLoggedIn());
    ASSERT_EQ(0, general_->Logout(80 + static_cast<int32_t>(login)));
    ASSERT_TRUE(Answer(80 + static_cast<int32_t>(login)));
  }
  EXPECT_EQ(10u, server_->linesOf("queryFTPConfig").size());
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
    ASSERT_NO_FATAL_FAILURE(Start({"--fault", c.fault}));
    const std::optional<Event> answer = Login();
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.answer, answer->retVal);
    EXPECT_FALSE(cms()->IsLoggedIn());
    EXPECT_EQ(c.connected, cms()->IsConnected());
    TearDown();
    ClearEvents();
  }
}

TEST_F(CmsClientTest, PlainLoginOnlyWhenTheSettingAllowsIt) {
  config_.allowPlainLogin = true;
  ASSERT_NO_FATAL_FAILURE(Start({"--plain"}));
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
  ASSERT_NO_FATAL_FAILURE(Start({"--expires", "60"}));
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
  for (const Event& e : EventsWhere(isRetry)) EXPECT_EQ(VPSDK_RET_CONNECT_FAILED, e.retVal);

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
  // with 500, which issues no challenge), 4 the second step sent at once with
  // the stored challenge (refused: no challenge stands on the new
  // connection), 5 and 6 the next tick's login.
  ASSERT_NO_FATAL_FAILURE(Start({"--expires", "60", "--nonce", "n1", "--fault", "cuLogin#3:status=500"}));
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
  ASSERT_TRUE(server_->waitFor([&] { return server_->linesOf("cuLogin").size() >= 4; }));
  clock_.advance(CMSClientMdl::kReconnectPeriodMs);
  const std::optional<Event> relogin =
      WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_LOGIN_ENCRYPTED && e.retVal == 0; });
  ASSERT_TRUE(relogin);
  EXPECT_TRUE(cms()->IsLoggedIn());
  const std::vector<std::string> logins = server_->linesOf("cuLogin");
  ASSERT_EQ(6u, logins.size());
  for (size_t i : {2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ("2", JournalField(logins[i], "loginType"));
    EXPECT_EQ("13800000000", JournalField(logins[i], "userPhone"));
  }
  EXPECT_EQ("aa:bb", JournalField(logins[5], "_macAddr"));
  EXPECT_EQ("200", JournalField(logins[5], "status"));
}

TEST_F(CmsClientTest, ZeroExpiresStillBeatsAtTheFloorPeriod) {
  ASSERT_NO_FATAL_FAILURE(Start({"--expires", "0"}));
  ASSERT_EQ(0, LoginResult());
  EXPECT_EQ(kMinHeartbeatPeriodMs, cms()->GetHeartbeatPeriodMs());
  clock_.advance(kMinHeartbeatPeriodMs);
  EXPECT_TRUE(WaitJournalCount("cuHeartbeat", 1));
}

}  // namespace
}  // namespace VPSdk::cms_test
