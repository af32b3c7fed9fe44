// The session manager with a real connection against the stand-in gateway on
// loopback, on the virtual clock: reconnection after a close, reachability,
// and the ordered delivery of synced folders.
#include "messaging/session/tests/SessionFixture.h"

namespace messaging::session {
namespace {

using kit::net::ReachabilityStatus;
using testing::RecordingDelegate;

class SessionTest : public testing::SessionFixture {};

TEST_F(SessionTest, ACloseFailsPendingWorkOnceAndRetriesOnTheScheduleWithTheGatewayCredential) {
  start();
  signedIn();
  queue_->sync([&] {
    ASSERT_TRUE(session_->trackPending(KWPendingTable::Message, "10001", 77, 600));
    ASSERT_TRUE(session_->trackPending(KWPendingTable::AppService, "10002", 78, 600));
    EXPECT_FALSE(session_->trackPending(KWPendingTable::Message, "10003", -2, 600)) << "a reserved tag";
  });
  gateway_->control(R"({"command": "hangup", "roles": ["primary"]})");
  gateway_->control(R"({"command": "close"})");
  ASSERT_TRUE(delegate_->waitFor("disconnect")) << dump();
  ASSERT_TRUE(delegate_->waitFor("sendMsg:77:31")) << dump();
  ASSERT_TRUE(delegate_->waitFor("appService:78:31")) << dump();

  const int delays[] = {4, 8, 10, 15, 15};
  size_t attempts = 0;
  for (int delay : delays) {
    settle();  // the reconnect is scheduled
    clock_->advance(std::chrono::seconds(delay - 1));
    settle();
    ASSERT_EQ(gateway_->journal("refused").size(), attempts) << "too early after " << delay - 1 << " s\n" << dump();
    clock_->advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitJournal("refused", ++attempts)) << "no attempt after " << delay << " s\n" << dump();
    ASSERT_TRUE(delegate_->waitFor("disconnect", attempts + 1)) << dump();
  }
  gateway_->control(R"({"command": "hangup", "roles": []})");
  settle();
  clock_->advance(std::chrono::seconds(15));
  ASSERT_TRUE(delegate_->waitFor("connected", 2)) << dump();

  for (const auto& c : gateway_->journal("connect")) EXPECT_EQ(c["role"].textOr(""), "primary");
  const auto handshakes = gateway_->journal("handshake");
  ASSERT_GE(handshakes.size(), 2u);
  EXPECT_EQ(handshakes.back()["authorization"].textOr("").rfind("MAuth ***(", 0), 0u) << dump();
  // The unread query follows the handshake that signed the session back in.
  ASSERT_TRUE(waitFor([&] { return unreadQueryAfterLastHandshake(); })) << dump();
  EXPECT_EQ(delegate_->count("sendMsg:77:31"), 1u);
  EXPECT_EQ(delegate_->count("appService:78:31"), 1u);
  EXPECT_EQ(delegate_->count("disconnect"), 6u) << "the close and each failed attempt";
  queue_->sync([&] { EXPECT_EQ(session_->retryConnectTimes(), 0); });
  EXPECT_EQ(analytics_->count("finishRecordLogin:1"), 1u) << "a reconnection is no new sign-in";
}

TEST_F(SessionTest, ReachabilityLossStopsRetryingAndItsReturnRetriesAtOnce) {
  start();
  signedIn();
  monitor_->setStatus(ReachabilityStatus::NotReachable);
  kit::RunLoop::main().runOnce();  // the monitor reports on the main run loop
  ASSERT_TRUE(delegate_->waitFor("state:1")) << dump();
  EXPECT_EQ(transport::KWCoreManager::sharedInstance()->fields().netState, "");
  clock_->advance(std::chrono::seconds(60));
  settle();
  EXPECT_EQ(gateway_->journal("connect").size(), 1u) << "no retry while unreachable";

  monitor_->setStatus(ReachabilityStatus::ReachableViaWiFi);
  kit::RunLoop::main().runOnce();
  ASSERT_TRUE(delegate_->waitFor("connected", 2)) << dump();
  EXPECT_EQ(gateway_->journal("connect").size(), 2u);
  EXPECT_EQ(gateway_->journal("connect").back()["role"].textOr(""), "primary");
  EXPECT_EQ(transport::KWCoreManager::sharedInstance()->fields().netState, "WiFi");
}

// The three folders of the sync scenarios, with the delegate line each record gives.
struct Folder {
  std::string id;
  int records;
  std::string linePrefix;
};
const Folder kFolders[] = {
    {"10086-conv-bob", 400, "msg:10086-conv-bob-"},
    {"10086-grou-G$7$1", 350, "groupMsg:7:10086-grou-G$7$1-"},
    {"10086-conv-carol", 250, "msg:10086-conv-carol-"},
};

// Every folder's records arrived once each, in the server's order.
void expectDeliveredInOrder(const RecordingDelegate& delegate) {
  std::map<std::string, std::vector<int>> seen;
  for (const auto& line : delegate.lines())
    for (const auto& f : kFolders)
      if (line.rfind(f.linePrefix, 0) == 0) seen[f.id].push_back(std::stoi(line.substr(f.linePrefix.size())));
  for (const auto& f : kFolders) {
    std::vector<int> expected(static_cast<size_t>(f.records));
    for (int i = 0; i < f.records; ++i) expected[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(seen[f.id], expected) << f.id;
  }
}

size_t totalRecords() {
  size_t n = 0;
  for (const auto& f : kFolders) n += static_cast<size_t>(f.records);
  return n;
}

// Requests a folder of n records takes in pages of 50: one per page, plus the
// one that finds the key empty and unchanged.
size_t pagedRequests(int records) { return static_cast<size_t>((records + 49) / 50 + 1); }

TEST_F(SessionTest, AThousandRecordsInThreeFoldersArriveOnceInServerOrder) {
  start();
  for (const auto& f : kFolders) addRecords(f.id, f.records);
  signedIn();
  ASSERT_TRUE(waitFor([&] { return recordsDelivered() >= totalRecords(); })) << dump();
  ASSERT_TRUE(waitFor([&] {
    auto n = syncsPerFolder();
    for (const auto& f : kFolders)
      if (n[f.id] < pagedRequests(f.records)) return false;
    return true;
  })) << dump();
  settle();
  expectDeliveredInOrder(*delegate_);
  const auto requests = syncsPerFolder();
  for (const auto& f : kFolders) EXPECT_EQ(requests.at(f.id), pagedRequests(f.records)) << f.id;
  for (const auto& s : gateway_->journal("sync"))
    if (s["key"].textOr("") == "0") {
      EXPECT_EQ(s["sent"].intOr(0), 50) << "the first page";
    }
}

TEST_F(SessionTest, ANoticeMidChainGivesExactlyOneExtraRequest) {
  start();
  signedIn();
  settle();
  for (const auto& f : kFolders) addRecords(f.id, f.records);
  gateway_->control(R"({"command": "stall"})");
  gateway_->control(R"({"command": "notice", "folders": ["10086-conv-bob", "10086-grou-G$7$1", "10086-conv-carol"]})");
  // While the first requests wait, bob's folder is announced twice more.
  gateway_->control(R"({"command": "notice", "folders": ["10086-conv-bob"]})");
  gateway_->control(R"({"command": "notice", "folders": ["10086-conv-bob"]})");
  ASSERT_TRUE(waitFor([&] {
    std::optional<std::string> flag;
    queue_->sync([&] { flag = session_->syncFlow().flag("10086-conv-bob"); });
    return flag == "1";
  })) << "announced while its request is out\n" << dump();
  gateway_->control(R"({"command": "stall", "on": false})");
  ASSERT_TRUE(waitFor([&] {
    auto n = syncsPerFolder();
    return n["10086-conv-bob"] >= pagedRequests(400) + 1 && n["10086-conv-carol"] >= pagedRequests(250) &&
           n["10086-grou-G$7$1"] >= pagedRequests(350);
  })) << dump();
  settle();
  expectDeliveredInOrder(*delegate_);
  const auto requests = syncsPerFolder();
  EXPECT_EQ(requests.at("10086-conv-bob"), pagedRequests(400) + 1);
  EXPECT_EQ(requests.at("10086-grou-G$7$1"), pagedRequests(350));
  EXPECT_EQ(requests.at("10086-conv-carol"), pagedRequests(250));
  queue_->sync([&] {
    for (const auto& f : kFolders) EXPECT_FALSE(session_->syncFlow().flag(f.id)) << "chain over: " << f.id;
  });
}

TEST_F(SessionTest, ACloseMidChainResumesFromTheStoredKeyWithoutLossOrRepeat) {
  // The 120th record of bob's folder closes the gateway's side mid-chain.
  std::atomic<bool> closed{false};
  delegate_->onLine = [&](const std::string& line) {
    if (line == "msg:10086-conv-bob-120" && !closed.exchange(true)) gateway_->control(R"({"command": "close"})");
  };
  start();
  for (const auto& f : kFolders) addRecords(f.id, f.records);
  signedIn();
  ASSERT_TRUE(delegate_->waitFor("disconnect")) << dump();
  settle();  // the reconnect is scheduled
  clock_->advance(std::chrono::seconds(4));
  ASSERT_TRUE(delegate_->waitFor("connected", 2)) << dump();
  ASSERT_TRUE(waitFor([&] { return recordsDelivered() >= totalRecords(); })) << dump();
  ASSERT_TRUE(waitFor([&] {
    auto n = syncsPerFolder();
    for (const auto& f : kFolders)
      if (n[f.id] < pagedRequests(f.records)) return false;
    return true;
  })) << dump();
  settle();
  expectDeliveredInOrder(*delegate_);
  // Bob's folder went on from its stored key, not from "0".
  int handshakes = 0;
  std::optional<std::string> resumedWith;
  for (const auto& e : gateway_->journal()) {
    const std::string event = e["event"].textOr("");
    handshakes += event == "handshake";
    if (handshakes >= 2 && event == "sync" && e["folder"].textOr("") == "10086-conv-bob" && !resumedWith)
      resumedWith = e["key"].textOr("");
  }
  ASSERT_TRUE(resumedWith) << dump();
  EXPECT_NE(*resumedWith, "0");
}

// A host that stops listening while a page of records is told to it (its run
// released inside the second record's callback) has not heard the page
// whole: the reply's next key, which marks the page read at the gateway, is
// neither sent nor kept, so the folder is read again from where it was.
TEST_F(SessionTest, APageToldWhileTheHostStopsListeningIsNotMarkedRead) {
  const std::string folder = "10086-conv-bob";
  std::atomic<bool> listening{true};
  telling_ = [&] { return listening.load(); };
  delegate_->onLine = [&](const std::string& line) {
    if (line == "msg:" + folder + "-2") listening = false;
  };
  start();
  addRecords(folder, 5);
  signedIn();
  ASSERT_TRUE(delegate_->waitFor("msg:" + folder + "-5")) << dump();
  settle();
  size_t syncs = 0;
  for (const auto& s : gateway_->journal("sync"))
    if (s["folder"].textOr("") == folder) {
      ++syncs;
      EXPECT_EQ(s["key"].textOr(""), "0") << "a key went out\n" << dump();
    }
  EXPECT_EQ(syncs, 1u) << dump();
  queue_->sync([&] { EXPECT_EQ(session_->syncFlow().getSyncKey(folder), "0") << "the next key was kept"; });
}

TEST_F(SessionTest, ControlOperationsAreReportedOnceByTheirReplyOrTheirTimeout) {
  // A delegate may start work from inside a callback: the work is queued, so
  // the connection queue that waits for the callback is not waited on.
  std::atomic<bool> keptAlive{false};
  delegate_->onLine = [&](const std::string& line) {
    if (line == "connected" && !keptAlive.exchange(true)) session_->sendKeepAlive(5);
  };
  start();
  signedIn();
  ASSERT_TRUE(delegate_->waitFor("keepAlive:ok")) << dump();

  gateway_->control(R"({"command": "stall"})");
  session_->sendKeepAlive(5);
  // Each written before the clock moves: a write still under way would time out instead.
  ASSERT_TRUE(waitJournal("stalled_frame", 1)) << dump();
  clock_->advance(std::chrono::seconds(5));
  ASSERT_TRUE(delegate_->waitFor("keepAlive:32")) << dump();
  session_->sendLogout(3);
  ASSERT_TRUE(waitJournal("stalled_frame", 2)) << dump();
  clock_->advance(std::chrono::seconds(3));
  ASSERT_TRUE(delegate_->waitFor("timeout:-4:32")) << "a logout times out as a tagged operation\n" << dump();
  gateway_->control(R"({"command": "stall", "on": false})");
  // The late replies: no second keep-alive report, no logout report, but the
  // logout still ends the session's retries and the closed socket leaves it off-line.
  ASSERT_TRUE(delegate_->waitFor("state:6")) << dump();
  EXPECT_EQ(delegate_->count("keepAlive:32"), 1u);
  EXPECT_EQ(delegate_->count("keepAlive:ok"), 1u);
  EXPECT_EQ(delegate_->countPrefix("logout:"), 0u);
  queue_->sync([&] {
    EXPECT_FALSE(session_->isRetry());
    EXPECT_EQ(session_->retryConnectTimes(), 0);
  });
  clock_->advance(std::chrono::seconds(60));
  settle();
  EXPECT_EQ(gateway_->journal("connect").size(), 1u) << "no reconnection after a logout";
}

TEST_F(SessionTest, TheBackgroundFlagIsRecorded) {
  start();
  EXPECT_FALSE(session_->backGround());
  session_->setBackgroudTask(true);
  EXPECT_TRUE(session_->backGround());
  session_->setBackgroudTask(false);
  EXPECT_FALSE(session_->backGround());
}

// The root folder's two answers: listed folders start from "0", the sign-in
// is reported again and every folder is asked; or only the listed ones.
TEST_F(SessionTest, RootAnswersResetTheListedFoldersAndAskForUnreadCounts) {
  start();
  signedIn();
  settle();
  const size_t queries = gateway_->journal("unread_query").size();
  queue_->sync([&] {
    session_->syncFlow().initFolder("10086-conv-bob", "p7");
    session_->processRootSyncResp({"10086-conv-bob", "10086-conv-carol"});
    EXPECT_EQ(session_->syncFlow().getSyncKey("10086-conv-bob"), "0");
    EXPECT_EQ(session_->syncFlow().getSyncKey("10086-conv-carol"), "0");
    session_->processRootNoticeSyncResp({"10086-conv-dave", "10086-grou-G$7$1"});
  });
  ASSERT_TRUE(delegate_->waitFor("auth:ok", 2)) << dump();
  ASSERT_TRUE(waitJournal("unread_query", queries + 2)) << dump();
  const auto asked = gateway_->journal("unread_query");
  EXPECT_EQ(asked[queries]["folders"].size(), 0u) << "every folder";
  ASSERT_EQ(asked[queries + 1]["folders"].size(), 2u);
  EXPECT_EQ(asked[queries + 1]["folders"][0].textOr(""), "10086-conv-dave");
  EXPECT_EQ(asked[queries + 1]["folders"][1].textOr(""), "10086-grou-G$7$1");
}

}  // namespace
}  // namespace messaging::session
