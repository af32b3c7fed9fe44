// The device-management module against the stand-in device-management server
// on loopback: confirmation, PTZ requests and their replies, pending and
// unreachable servers, heartbeat and reconnection on the virtual clock, and
// what the server pushes.
#include <string>
#include <vector>

#include "platform/client/dms/tests/DmsFixture.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/client/cms/CMSDeviceTree.h"

namespace VPSdk::server_test {
namespace {

// A confirmed session has two visible marks here: it is no longer pending, and the heartbeat timer
// runs. The journal holds what the server received, so the fields are compared as text, numbers
// included.
TEST_F(DMSClientTest, ConfirmationNamesTheClientAndOpensTheRoute) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  // Field reads entry 0 of the journal, so the entry has to exist before the checks below look at
  // it.
  ASSERT_TRUE(WaitJournalCount("cuConnectToDMS", 1));
  EXPECT_EQ("7", Field("cuConnectToDMS", 0, "clientid"));
  EXPECT_EQ("1", Field("cuConnectToDMS", 0, "extend"));
  EXPECT_EQ(kUserName, Field("cuConnectToDMS", 0, "clientname"));
  EXPECT_FALSE(dms_->IsPending("dms1"));
  EXPECT_TRUE(dms_->HeartbeatTimerRunning());
  // The online NVR of the tree is asked for its alarm channels.
  ASSERT_TRUE(WaitJournalCount("cuOption", 1));
  EXPECT_EQ("nvr1", Field("cuOption", 0, "DevId"));
  EXPECT_EQ("4", Field("cuOption", 0, "nChannelNum"));
}

// Direction(3, 4) gives one direction and one step; the step 4 goes out as both stepX and stepY.
// The request names the channel by its id, and the server sees device, channel number and serial
// number as separate fields.
TEST_F(DMSClientTest, PtzDirectionSendsOneCuPtzWithTheStepTwice) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  VPSDKMessagePtr answer = Direction(3, 4);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  // The answer has already come, so the count is read without waiting. Exactly one line is
  // required because a repeated command would move the camera twice.
  ASSERT_EQ(1u, server_->linesOf("cuPtz").size());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"direct", "3"}, {"stepX", "4"}, {"stepY", "4"}, {"stop", "0"}, {"extend", "1"},
      {"clientid", "7"}, {"channelno", "1"}, {"id", "dev1"}, {"sn", "SNdev1-1"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(value, Field("cuPtz", 0, key)) << key;
}

// A server's refusal: its status, the answer and the lock holder it leaves.
struct RefusalCase {
  // What the server is told before the request; empty leaves it as it is, which makes the first
  // row the accepted one.
  std::string command;
  int32_t answer;
  std::string holder;
  // Stays 0 in the rows where nobody holds the lock, just as the holder's name stays empty.
  int32_t level;
};

// Statuses 401 and 545 keep their number in the answer (1001000 + 401 = 1001401), while 500 and
// 520 both become the general 66. A camera locked by another answers 1001524, and it is the one
// row that also brings back a name and a level.
TEST_F(DMSClientTest, RepliesMapToAnswersAndCarryTheLockHolder) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  const std::vector<RefusalCase> cases = {
      {"", 0, "", 0},
      {"lock bob 5", 1001524, "bob", 5},
      {"refuse cuPtz 500", 66, "", 0},
      {"refuse cuPtz 401", 1001401, "", 0},
      {"refuse cuPtz 545", 1001545, "", 0},
      {"refuse cuPtz 520", 66, "", 0},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.command);
    if (!c.command.empty()) ASSERT_TRUE(server_->command(c.command));
    VPSDKMessagePtr answer = Direction(1, 2);
    ASSERT_TRUE(answer);
    auto* body = answer->Body<PtzDirectionMsg>();
    EXPECT_EQ(c.answer, body->m_retVal);
    EXPECT_EQ(c.holder, std::string(body->m_lockUserName));
    EXPECT_EQ(c.level, body->m_lockUserLevel);
    // Lifts the lock that the "lock bob 5" row sets, or the rows after it would meet bob's lock
    // instead of their own refusal. It is sent after the other rows too, so the server has to
    // accept it with no lock held.
    ASSERT_TRUE(server_->command("unlock"));
  }
}

TEST_F(DMSClientTest, LockRequestCopiesTheHolderOnSuccessAndRefusal) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  // Both requests come from this one lambda, so the server's lock state is the one thing that
  // differs between the two answers. The channel 2 is the last part of the id.
  auto lock = [&] {
    return Ask<PtzLockCameraMsg>(VPSDK_CMD_PTZ_LOCK_CAMERA, "dev1$1$0$2", [](PtzLockCameraMsg& b) { b.m_command = 3; });
  };
  VPSDKMessagePtr free = lock();
  ASSERT_TRUE(free);
  EXPECT_EQ(0, free->GetInnerMsg()->m_retVal);
  EXPECT_EQ("3", Field("cuPtzArrange", 0, "command"));
  EXPECT_EQ("2", Field("cuPtzArrange", 0, "channelno"));
  ASSERT_TRUE(server_->command("lock carol 9"));
  VPSDKMessagePtr held = lock();
  ASSERT_TRUE(held);
  auto* body = held->Body<PtzLockCameraMsg>();
  EXPECT_EQ(1001524, body->m_retVal);
  EXPECT_EQ("carol", std::string(body->m_lockUserName));
  EXPECT_EQ(9, body->m_lockUserLevel);
  // The refusal marks the camera as locked, besides naming the holder and the level given to the
  // server in "lock carol 9".
  EXPECT_EQ(1, body->m_locked);
}

// The server receives the confirmation request but is told to stay silent, so the session exists
// and is never confirmed. A request must then be answered at once with kNoServer instead of being
// held back for later.
TEST_F(DMSClientTest, PendingServerAnswers19AndSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(StartStage(kDmsScript, {"--fault", "cuConnectToDMS:silent"}, kDevices));
  module_ = MakeStartedModule(VPSDK_MODULE_KIND_DMS);
  dms_ = dynamic_cast<DMSClientMdl*>(module_.get());
  TellServer(dms_, 1, "dms1", {{"127.0.0.1", server_->port()}});
  // Shows that the confirmation went out and is waiting for its reply, so the pending check below
  // is about a session in progress.
  ASSERT_TRUE(WaitJournalCount("cuConnectToDMS", 1));
  EXPECT_TRUE(dms_->IsPending("dms1"));
  VPSDKMessagePtr answer = Direction(3, 4);
  ASSERT_TRUE(answer);
  EXPECT_EQ(DMSClientMdl::kNoServer, answer->GetInnerMsg()->m_retVal);
  // An id that was never told gets the same answer as a pending one; a caller cannot tell the two
  // apart by the code.
  VPSDKMessagePtr unknown = Direction(3, 4, "dms9");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(DMSClientMdl::kNoServer, unknown->GetInnerMsg()->m_retVal);
  EXPECT_TRUE(server_->linesOf("cuPtz").empty());
}

TEST_F(DMSClientTest, OfTwoAddressesTheReachableSecondIsUsed) {
  ASSERT_NO_FATAL_FAILURE(StartStage(kDmsScript, {}, kDevices));
  module_ = MakeStartedModule(VPSDK_MODULE_KIND_DMS);
  dms_ = dynamic_cast<DMSClientMdl*>(module_.get());
  // Nothing listens on the first port, so the session has to go on to the second address by
  // itself, without a reconnect tick: the clock is not advanced in this test.
  TellServer(dms_, 1, "dms1", {{"127.0.0.1", ClosedLoopbackPort()}, {"127.0.0.1", server_->port()}});
  ASSERT_TRUE(server_->waitFor([&] { return dms_->IsConfirmed("dms1"); }));
  EXPECT_EQ(1u, server_->linesOf("cuConnectToDMS").size());
}

TEST_F(DMSClientTest, UnreachableServerStaysPendingUntilAReconnectTickFindsIt) {
  ASSERT_NO_FATAL_FAILURE(StartStage(kDmsScript, {"--control"}, kDevices));
  // The server goes down before the module hears of it, so that the first attempt is bound to
  // fail.
  ASSERT_TRUE(server_->command("down"));
  module_ = MakeStartedModule(VPSDK_MODULE_KIND_DMS);
  dms_ = dynamic_cast<DMSClientMdl*>(module_.get());
  TellServer(dms_, 1, "dms1", {{"127.0.0.1", server_->port()}});
  // Both conditions are polled together because the module reaches this state on its own time,
  // after TellServer has returned.
  ASSERT_TRUE(server_->waitFor([&] { return dms_->IsPending("dms1") && dms_->ReconnectTimerRunning(); }));
  ASSERT_TRUE(server_->command("up"));
  // The clock is virtual: the tick comes from this call and not from real time passing. The server
  // must be up again first, or the tick would fail as the first attempt did.
  clock_.advance(DMSClientMdl::kReconnectPeriodMs);
  ASSERT_TRUE(server_->waitFor([&] { return dms_->IsConfirmed("dms1"); }));
  // The next tick finds nothing pending and ends the reconnect timer.
  clock_.advance(DMSClientMdl::kReconnectPeriodMs);
  EXPECT_TRUE(server_->waitFor([&] { return !dms_->ReconnectTimerRunning(); }));
}

TEST_F(DMSClientTest, HeartbeatEveryPeriodOverConfirmedSessions) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  // No virtual time has passed yet, so a heartbeat sent directly on confirmation would show up
  // here.
  EXPECT_TRUE(server_->linesOf("cuHeartbeat").empty());
  clock_.advance(DMSClientMdl::kHeartbeatPeriodMs);
  // The first beat is awaited before the clock moves again, so that each advance accounts for one
  // beat of its own.
  ASSERT_TRUE(WaitJournalCount("cuHeartbeat", 1));
  clock_.advance(DMSClientMdl::kHeartbeatPeriodMs);
  ASSERT_TRUE(WaitJournalCount("cuHeartbeat", 2));
}

TEST_F(DMSClientTest, LostConnectionGoesPendingAndReconnectsOnTheTick) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed({"--control"}));
  ASSERT_TRUE(server_->command("drop"));
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_DIS_CONNECT_TO_DMS && e.text == "dms1"; }));
  // The session's state is polled apart from the notice, so the test does not depend on which of
  // the two comes first.
  ASSERT_TRUE(server_->waitFor([&] { return dms_->IsPending("dms1"); }));
  VPSDKMessagePtr meanwhile = Direction(3, 4);
  ASSERT_TRUE(meanwhile);
  EXPECT_EQ(DMSClientMdl::kNoServer, meanwhile->GetInnerMsg()->m_retVal);
  clock_.advance(DMSClientMdl::kReconnectPeriodMs);
  ASSERT_TRUE(server_->waitFor([&] { return dms_->IsConfirmed("dms1"); }));
  // One confirmation from the start and one from the reconnection.
  EXPECT_EQ(2u, server_->linesOf("cuConnectToDMS").size());
  // One lost connection gives one notice; neither the refused request nor the reconnection may add
  // another.
  EXPECT_EQ(1u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_DIS_CONNECT_TO_DMS; }));
}

TEST_F(DMSClientTest, PushedPtzNotifyIsNoticedAndAnsweredOk) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed({"--control"}));
  ASSERT_TRUE(server_->command("push cuPtzNotify msgtype=2&level=3&channelno=1&id=dev1&clientname=bob"));
  auto notice = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_PTZ_NOTIFY; });
  ASSERT_TRUE(notice);
  EXPECT_EQ(VPSDK_MSG_NOTIFY, notice->kind);
  // Pushed were msgtype 2 and level 3, and 2003 fits msgtype * 1000 + level. The text is the
  // client name, the device id and the channel number, joined by "|".
  EXPECT_EQ(2003, notice->value);
  EXPECT_EQ("bob|dev1|1", notice->text);
  // The reply leaves after or beside the notice, so it is polled for. A journal line counts when
  // it is noted as a reply and has status 200.
  ASSERT_TRUE(server_->waitFor([&] {
    for (const std::string& l : server_->linesOf("cuPtzNotify")) {
      if (JournalField(l, "note") == "reply" && JournalField(l, "status") == "200") return true;
    }
    return false;
  }));
}

// Status 1 is noticed as 1, and the other values tried, 0 and 3, both as 2.
TEST_F(DMSClientTest, PushedDeviceStatusIsNoticedWithoutAnAnswer) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed({"--control"}));
  const std::vector<std::pair<std::string, int64_t>> cases = {{"1", 1}, {"0", 2}, {"3", 2}};
  for (const auto& [status, noticed] : cases) {
    SCOPED_TRACE(status);
    // The second and third rows expect the same value, so a notice left from the row before would
    // satisfy the wait without a new one.
    ClearEvents();
    ASSERT_TRUE(server_->command("push cuDeviceStatus status=" + status + "&id=dev1"));
    auto notice = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_DEV_STATUS_NOTIFY; });
    ASSERT_TRUE(notice);
    EXPECT_EQ(noticed, notice->value);
    EXPECT_EQ("dev1", notice->text);
    EXPECT_NE(0, notice->sequence);
  }
  // A reply would be journaled under the operation's name, as the one to cuPtzNotify is, so an
  // empty list means that none was sent.
  EXPECT_TRUE(server_->linesOf("cuDeviceStatus").empty());
}

// The same report is kept in two forms: the notice passes on the raw status 3, while the tree
// stores 2. The channel's id is built from the device and the channel number, nvr1 and 2 giving
// "nvr1$1$0$2".
TEST_F(DMSClientTest, NvrChannelReportSetsTheTreeAndNotices) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed({"--control"}));
  ASSERT_TRUE(server_->command(cms_test::OptionPush("NVRChannelStatusReport",
                                                    {{"DevId", "nvr1"}, {"Channel", "2"}, {"Status", "3"}})));
  auto notice = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_CHNL_STATUS_NOTIFY; });
  ASSERT_TRUE(notice);
  EXPECT_EQ(3, notice->value);
  EXPECT_EQ("nvr1$1$0$2", notice->text);
  DGP::EncChannelInfo info;
  // The tree is read once, without waiting, so the module must have updated it by the time the
  // notice can be seen.
  ASSERT_EQ(0, ParserOf(entity_->GetMainTree())->GetChannelInfo("nvr1$1$0$2", &info));
  EXPECT_EQ(2, info.status);
}

// The second row also leaves out the three numbers, which then read as 0 in the text. Of the
// 40-character device id 31 characters are kept, of the 300-character burner name 255.
TEST_F(DMSClientTest, PushedBurnerProgressIsNoticedWithoutAnAnswer) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed({"--control"}));
  const std::string longName(300, 'n');
  struct Case {
    std::string form;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"deviceId=dev1&burnerName=drive A&status=burning&totalSpace=4700&remainSpace=1200&remainTime=95",
       "dev1|drive A|burning|4700|1200|95"},
      // Texts longer than the notice holds are cut, not spilled into the next.
      {"deviceId=" + std::string(40, 'd') + "&burnerName=" + longName + "&status=done",
       std::string(31, 'd') + "|" + longName.substr(0, 255) + "|done|0|0|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ClearEvents();
    ASSERT_TRUE(server_->command("push CU_SET_BurnRecordStatus " + c.form));
    auto notice = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_GET_BURN_STATUS_NOTIFY; });
    ASSERT_TRUE(notice);
    EXPECT_EQ(VPSDK_MSG_NOTIFY, notice->kind);
    EXPECT_EQ(c.text, notice->text);
    // The fourth value keeps its default.
    EXPECT_EQ(0, notice->value);
  }
  EXPECT_TRUE(server_->linesOf("CU_SET_BurnRecordStatus").empty());
}

TEST_F(DMSClientTest, UpdateServerStartsANewPendingSession) {
  // The fault hits the second confirmation, so the first session starts normally and the one made
  // by the update stays pending.
  ASSERT_NO_FATAL_FAILURE(StartConfirmed({"--control", "--fault", "cuConnectToDMS#2:silent"}));
  // The 3 is the update of a known server; the tests that add one pass 1.
  TellServer(dms_, 3, "dms1", {{"127.0.0.1", server_->port()}});
  ASSERT_TRUE(WaitJournalCount("cuConnectToDMS", 2));
  ASSERT_TRUE(server_->waitFor([&] { return dms_->IsPending("dms1"); }));
  EXPECT_FALSE(dms_->IsConfirmed("dms1"));
  // The new session takes the place of the old one under the id, so the count stays at one.
  EXPECT_EQ(1u, dms_->SessionCount());
  VPSDKMessagePtr answer = Direction(3, 4);
  ASSERT_TRUE(answer);
  EXPECT_EQ(DMSClientMdl::kNoServer, answer->GetInnerMsg()->m_retVal);
  // The old session's connection is closed: one client is left.
  EXPECT_TRUE(OneClientLeft());
}

TEST_F(DMSClientTest, ServerAddedAgainStopsTheSessionItReplaces) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed({"--control"}));
  TellServer(dms_, 1, "dms1", {{"127.0.0.1", server_->port()}});
  // The old session was confirmed already, so IsConfirmed alone could be true too early. The
  // second confirmation in the journal shows that the new session has begun.
  ASSERT_TRUE(WaitJournalCount("cuConnectToDMS", 2));
  ASSERT_TRUE(server_->waitFor([&] { return dms_->IsConfirmed("dms1"); }));
  EXPECT_TRUE(OneClientLeft());
  // The replaced session's socket reports nothing under the id.
  EXPECT_EQ(0u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_DIS_CONNECT_TO_DMS; }));
}

TEST_F(DMSClientTest, UnknownCameraAnswers9AndSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  // The tree has no dev9, so the request fails at the lookup, before a server comes into play.
  VPSDKMessagePtr answer = Ask<PtzDirectionMsg>(VPSDK_CMD_PTZ_DIRECTION, "dev9$1$0$1", [](PtzDirectionMsg&) {});
  ASSERT_TRUE(answer);
  EXPECT_EQ(VPSDK_RET_NOT_IN_TREE, answer->GetInnerMsg()->m_retVal);
  EXPECT_TRUE(server_->linesOf("cuPtz").empty());
}

TEST_F(DMSClientTest, CameraIdModeTakesTheChannelFromTheId) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  // The last argument switches the camera-id mode on. It is set after the start, so that only the
  // requests below are affected.
  entity_->SetConfig(0, 0, 0, 1);
  VPSDKMessagePtr byId = Ask<PtzDirectionMsg>(VPSDK_CMD_PTZ_DIRECTION, "dev1$1$0$12", [](PtzDirectionMsg& b) {
    BoundedCopy(b.m_sn, "given-sn");
  });
  ASSERT_TRUE(byId);
  EXPECT_EQ(0, byId->GetInnerMsg()->m_retVal);
  EXPECT_EQ("dev1", Field("cuPtz", 0, "id"));
  EXPECT_EQ("12", Field("cuPtz", 0, "channelno"));
  // In this mode the serial number is the caller's own and not the tree's, which would have the
  // form "SNdev1-1".
  EXPECT_EQ("given-sn", Field("cuPtz", 0, "sn"));
  // Without a "$" the id has no channel part to take, so it is answered like an unknown camera.
  VPSDKMessagePtr noDollar = Ask<PtzDirectionMsg>(VPSDK_CMD_PTZ_DIRECTION, "dev1", [](PtzDirectionMsg&) {});
  ASSERT_TRUE(noDollar);
  EXPECT_EQ(VPSDK_RET_NOT_IN_TREE, noDollar->GetInnerMsg()->m_retVal);
}

// The module is started but no server is ever told to it, and the request names none.
TEST_F(DMSClientTest, NvrQueryOfEveryServerWithoutOneAnswers50) {
  ASSERT_NO_FATAL_FAILURE(StartStage(kDmsScript, {}, kDevices));
  module_ = MakeStartedModule(VPSDK_MODULE_KIND_DMS);
  dms_ = dynamic_cast<DMSClientMdl*>(module_.get());
  QueryNVRChnlStatusInfoMsg* body = nullptr;
  VPSDKMessagePtr msg = cms_test::Request<QueryNVRChnlStatusInfoMsg>(VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO_EX, 77, &body);
  BoundedCopy(body->m_nvrDeviceId, "nvr1");
  // Post accepts the message and returns 0; the failure comes later, as the answer with sequence
  // 77.
  ASSERT_EQ(0, msg->Post(dms_, recorder_.get(), 0));
  VPSDKMessagePtr answer = recorder_->WaitAnswer(77);
  ASSERT_TRUE(answer);
  EXPECT_EQ(DMSClientMdl::kNotServed, answer->GetInnerMsg()->m_retVal);
}

}  // namespace
}  // namespace VPSdk::server_test
