// The function interface against the stand-in central management server on
// loopback: handles, the codes each function answers, login and logout, the
// connection status, and a destroy that races a waiting call. Timers and
// time-outs run on the virtual clock.
#include "platform/client/vpsdk/tests/VPSDKSessionFixture.h"

namespace VPSdk {
namespace {

using namespace session_test;

TEST_F(VPSDKSession, HandlesAreNumberedOnceAndRefusedAfterDestroy) {
  int a = -5;
  EXPECT_EQ(VPSDK_RET_INVALID_CREATE_TYPE, VPSDK_Create(0, &a));
  EXPECT_EQ(VPSDK_RET_INVALID_CREATE_TYPE, VPSDK_Create(2, &a));
  EXPECT_EQ(-5, a) << "nothing written, nothing counted";
  int b = 0;
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &a));
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &b));
  EXPECT_GT(a, 0);
  EXPECT_EQ(a + 1, b);
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(a));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_Destroy(a));
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(b));

  tagLoginInfo info{};
  VPSDKRealInfo real{};
  int seq = 0;
  for (int gone : {0, a, b}) {
    SCOPED_TRACE(gone);
    EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_Login(gone, &info, 0));
    EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_Logout(gone, 0));
    EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_SetIssueCallback(gone, &OnIssue, nullptr));
    EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_SetAlarmCallback(gone, &OnAlarm, nullptr));
    EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_SetTalkParamCallback(gone, &OnTalkParam, nullptr));
    EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_StartRealStream(gone, &seq, &real, nullptr, nullptr, 0));
    EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_CloseRealStream(gone, 1, 0));
    EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_Destroy(gone));
  }
}

TEST_F(VPSDKSession, NullRecordsAndCallbacksAreRefused) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_Login(handle_, nullptr, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_SetIssueCallback(handle_, nullptr, nullptr));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_SetAlarmCallback(handle_, nullptr, nullptr));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_SetTalkParamCallback(handle_, nullptr, nullptr));
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_SetAlarmCallback(handle_, &OnAlarm, this));
  EXPECT_TRUE(server_->linesOf("cuLogin").empty());
}

TEST_F(VPSDKSession, StreamCallsWithoutAStream) {
  ASSERT_NO_FATAL_FAILURE(Start());
  VPSDKRealInfo info{};
  snprintf(info.channelId, sizeof info.channelId, "1000001$1$0$1");
  int seq = -7;
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_StartRealStream(handle_, &seq, nullptr, nullptr, nullptr, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_StartRealStream(handle_, &seq, &info, nullptr, nullptr, kTimeoutMs))
      << "refused at once before login";
  EXPECT_EQ(-7, seq);
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_CloseRealStream(handle_, 12345, kTimeoutMs));
  EXPECT_EQ(0u, LookupHandle(handle_)->RealStreamCount());
}

TEST_F(VPSDKSession, LoginKeepsTheUserAndLogoutForgetsIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Logout(handle_, kTimeoutMs)) << "before login";
  const tagLoginInfo info = Account(2);
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
  EXPECT_GE(Queue()->GetLoginUserId(), 1000) << "kept before the caller woke";
  EXPECT_EQ(1, LookupHandle(handle_)->Entity()->GetConfigMode()) << "protocol 2 turns the tree merge off";
  // Logged out at once, while the server lists the login asked for still
  // load: the logout reaches the server all the same.
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Logout(handle_, kTimeoutMs));
  // The caller wakes with the id still kept; it is forgotten right after.
  EXPECT_TRUE(Eventually([&] { return Queue()->GetLoginUserId() == 0; }));
  EXPECT_TRUE(server_->waitFor([&] { return server_->linesOf("cuLogout").size() == 1; }));

  const tagLoginInfo keep = Account(1);
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &keep, kTimeoutMs));
  EXPECT_EQ(0, LookupHandle(handle_)->Entity()->GetConfigMode()) << "protocol 1 leaves the tree option";
}

TEST_F(VPSDKSession, PlatformCodesReachTheCaller) {
  struct Case {
    std::string fault;
    int expected;
  };
  const Case cases[] = {{"cuLogin#2:status=423", 1000423}, {"cuLogin#2:status=426", 1000426}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_NO_FATAL_FAILURE(Start({"--fault", c.fault}));
    const tagLoginInfo info = Account();
    EXPECT_EQ(c.expected, VPSDK_Login(handle_, &info, kTimeoutMs));
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(handle_));
    handle_ = 0;
  }
}

TEST_F(VPSDKSession, ASilentServerTimesTheLoginOut) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "cuLogin:silent"}));
  EXPECT_EQ(VPSDK_RET_TIMEOUT, LoginThatTimesOut());
  EXPECT_EQ(1u, Queue()->WaiterCount());
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Logout(handle_, 0));
}

TEST_F(VPSDKSession, DestroyWaitsForACallInFlight) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "cuLogin:silent"}));
  std::atomic<int> destroyed{-99};
  std::thread destroyer;
  const int got = LoginThatTimesOut([&] {
    destroyer = std::thread([&] { destroyed = VPSDK_Destroy(handle_); });
    ASSERT_TRUE(Eventually([&] { return LookupHandle(handle_) == nullptr; }));
    EXPECT_EQ(-99, destroyed.load()) << "the client is torn down only after the call";
  });
  destroyer.join();
  EXPECT_EQ(VPSDK_RET_TIMEOUT, got);
  EXPECT_EQ(VPSDK_RET_SUCCESS, destroyed.load());
  handle_ = 0;
}

TEST_F(VPSDKSession, ConnectionStatusGoesDownWhenTheServerDropsUs) {
  ASSERT_NO_FATAL_FAILURE(Start());
  StatusSeen seen;
  ASSERT_EQ(0, Queue()->SetConnectStatusCallback(&OnStatus, &seen));
  const tagLoginInfo info = Account();
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
  const size_t before = seen.snapshot().size();
  ASSERT_TRUE(server_->command("drop"));
  ASSERT_TRUE(Eventually([&] { return seen.snapshot().size() > before; }));
  EXPECT_EQ(2, seen.snapshot().back());
  {
    std::lock_guard<std::mutex> lock(seen.mutex);
    EXPECT_EQ(VPSDK_RET_SEND_FAILED, seen.waits.back()) << "a wait inside a callback is refused at once";
  }
  // Logging in again goes through the central-management worker once it is
  // done with the lost connection (the teardown must not race that work).
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
}

TEST_F(VPSDKSession, APushedOrganisationChangeFetchesTheUsersOrganisationFile) {
  ASSERT_NO_FATAL_FAILURE(Start({"--control"}));
  const tagLoginInfo info = Account();
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
  struct Case {
    int code;
    const char* msg1;
    const char* msg2;
    bool fetches;
  };
  const Case cases[] = {
      {1, "", "", true},             // the user's leader changed
      {2, "", "bob", true},          // the user changed, and named
      {2, "", "", false},            // a user changed, none named
      {8, "001009", "", true},       // departments added
      {9, "001002", "East", true},   // the user's organisation renamed
      {10, "001003", "", true},      // departments removed
      {142, "", "", true},           // the user's organisation changed
      {3, "", "", false},            // rights
      {233, "1000001$001", "", false},  // devices moved (as 6)
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SCOPED_TRACE(c.msg2);
    // The administrator files a new organisation for the user, then the
    // server pushes the change.
    const std::string file = "<UserOrg user=\"alice\" round=\"" + std::to_string(++round) + "\"/>";
    ASSERT_TRUE(server_->command("userorg alice " + cfl::base64Encode(file.data(), file.size())));
    const size_t asked = server_->linesOf("cuGetFile").size();
    const std::string form = "&fromtype=0&totype=0&param1=0&param2=0&msg1=" + std::string(c.msg1) + "&msg2=" + c.msg2;
    ASSERT_TRUE(server_->command("push cuFunMessage code=" + std::to_string(c.code) + form));
    if (!c.fetches) {
      // The file of the code that fetches it came with that code's request
      // only: the change before asked for nothing.
      ASSERT_TRUE(server_->command("push cuFunMessage code=142&fromtype=0&totype=0&param1=0&param2=0&msg1=&msg2="));
    }
    ASSERT_TRUE(Eventually([&] { return Queue()->Kept().Text(pdll::KeptText::kUserOrgInfo) == file; }))
        << "kept: " << Queue()->Kept().Text(pdll::KeptText::kUserOrgInfo);
    ASSERT_TRUE(server_->waitFor([&] { return server_->linesOf("cuGetFile").size() >= asked + 1; }));
    EXPECT_FALSE(server_->waitFor([&] { return server_->linesOf("cuGetFile").size() > asked + 1; },
                                  std::chrono::milliseconds(300)))
        << "one request per change that names the user's organisation";
    const std::string request = server_->linesOf("cuGetFile").back();
    EXPECT_EQ("101", ::cms_test::JournalField(request, "type")) << request;
  }
}

// The user leaves while the central server is away: the logout is answered at
// once, and the client stays logged out when the server returns, so the
// user's next login is the one that counts, not refused as made already.
TEST_F(VPSDKSession, ALogoutWhileTheServerIsAwayStaysALogout) {
  struct Case {
    const char* name;
    const char* loss;        // how the connection goes
    bool failedTickFirst;    // a reconnection attempt failed before the logout
  };
  const Case cases[] = {
      {"at once after a drop", "drop", false},
      {"during an outage", "down", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Start({"--control"}));
    StatusSeen seen;
    ASSERT_EQ(0, Queue()->SetConnectStatusCallback(&OnStatus, &seen));
    const tagLoginInfo info = Account();
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
    ASSERT_TRUE(server_->command(c.loss));
    ASSERT_TRUE(Eventually([&] { return !seen.snapshot().empty() && seen.snapshot().back() == 2; }));
    if (c.failedTickFirst) {
      const size_t reports = seen.snapshot().size();
      clock_.advance(CMSClientMdl::kReconnectPeriodMs);
      ASSERT_TRUE(Eventually([&] { return Cms()->GetLoginState() == LoginState::kReconnecting; }));
      EXPECT_EQ(reports, seen.snapshot().size()) << "a failed attempt reports nothing";
    }
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Logout(handle_, kTimeoutMs));
    if (std::string(c.loss) == "down") ASSERT_TRUE(server_->command("up"));
    const size_t accepted = AcceptedLogins(*server_);
    ASSERT_NO_FATAL_FAILURE(PassTheReconnectionTick());
    EXPECT_EQ(accepted, AcceptedLogins(*server_)) << "no login behind the user's back";
    EXPECT_EQ(2, seen.snapshot().back()) << "the connection is not reported back";

    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
    EXPECT_EQ(accepted + 1, AcceptedLogins(*server_));
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(handle_));
    handle_ = 0;
  }
}

// After a drop the client logs in again by itself; whoever hears that the
// connection is back finds the tree it had loaded there again, and the
// device servers' lists are asked for again.
TEST_F(VPSDKSession, TheReconnectionReloadsTheTreeBeforeItReportsTheConnection) {
  for (const bool treeLoaded : {true, false}) {
    SCOPED_TRACE(treeLoaded);
    ASSERT_NO_FATAL_FAILURE(Start({"--control"}));
    StatusAndTree seen;
    seen.tree = ParserOf(LookupHandle(handle_)->Entity()->GetMainTree());
    ASSERT_NE(nullptr, seen.tree);
    ASSERT_EQ(0, Queue()->SetConnectStatusCallback(&OnStatusWithTree, &seen));
    const tagLoginInfo info = Account();
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
    int xmlLength = 0;
    if (treeLoaded) ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_LoadGroupInfo(handle_, &xmlLength, kTimeoutMs));
    const size_t trees = server_->linesOf("cuGetOrgTree").size();

    ASSERT_TRUE(server_->command("drop"));
    ASSERT_TRUE(Eventually([&] { return !seen.snapshot().empty() && seen.snapshot().back().first == 2; }));
    EXPECT_FALSE(seen.tree->IsNodeExist("1000001$1$0$1", false)) << "the loss cleared the tree";
    const size_t lists = server_->linesOf("cuGetServerList").size();
    clock_.advance(CMSClientMdl::kReconnectPeriodMs);
    ASSERT_TRUE(Eventually([&] { return seen.snapshot().back().first == 1; }));
    EXPECT_EQ(treeLoaded, seen.snapshot().back().second) << "the camera when the connection was reported back";
    EXPECT_EQ(trees + (treeLoaded ? 1 : 0), server_->linesOf("cuGetOrgTree").size());
    if (treeLoaded) {
      // Asked for before the report, so on its way to the server by then.
      auto dmsAsked = [&] {
        const std::vector<std::string> asked = server_->linesOf("cuGetServerList");
        for (size_t i = lists; i < asked.size(); ++i)
          if (::cms_test::JournalField(asked[i], "type") == "4") return true;
        return false;
      };
      EXPECT_TRUE(server_->waitFor(dmsAsked)) << "the device servers' list follows the tree";
    }
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(handle_));
    handle_ = 0;
  }
}

// The reconnection's reload of the tree is refused, or never answered: the
// connection is not reported back without its tree (whoever hears of it would
// find none of its channels), and the next reconnection tick asks for the
// tree again, not before, without logging in again; once it is answered the
// connection is reported back with the camera in the tree.
TEST_F(VPSDKSession, AReconnectionAsksForARefusedOrLostTreeAgainAtItsNextTick) {
  struct Case {
    const char* what;
    const char* fault;
    bool silent;  // the reload's answer never comes: it is given up after the waiting time-out
  };
  const Case cases[] = {
      {"organisation tree refused", "cuGetOrgTree#2:status=500", false},
      {"device tree refused", "cuGetDevTreeEx#2:status=500", false},
      {"organisation tree never answered", "cuGetOrgTree#2:silent", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Start({"--control", "--fault", c.fault}));
    StatusAndTree seen;
    const tagLoginInfo info = Account();
    ASSERT_NO_FATAL_FAILURE(LoginWithTheTree(info, seen));
    const size_t accepted = AcceptedLogins(*server_);
    auto trees = [&] { return server_->linesOf("cuGetOrgTree").size(); };
    auto last = [&] { return seen.snapshot().empty() ? 0 : seen.snapshot().back().first; };

    ASSERT_TRUE(server_->command("drop"));
    ASSERT_TRUE(Eventually([&] { return last() == 2; }));
    clock_.advance(CMSClientMdl::kReconnectPeriodMs);
    ASSERT_TRUE(server_->waitFor([&] { return trees() == 2; })) << "the reconnection asks for the tree again";
    const std::string refused = std::string(c.fault).substr(0, std::string(c.fault).find('#'));
    if (!c.silent) {
      ASSERT_TRUE(server_->waitFor([&] {
        for (const std::string& line : server_->linesOf(refused))
          if (::cms_test::JournalField(line, "status") == "500") return true;
        return false;
      }));
    }
    EXPECT_FALSE(Eventually([&] { return last() != 2; }, std::chrono::milliseconds(300)))
        << "not reported back without the tree";
    EXPECT_EQ(2u, trees()) << "nothing asked again before the next tick";

    // The next tick asks for the tree again: a refusal at once, a lost
    // reload once its wait has run out with the other waiting requests.
    int64_t passed = 0;
    const int64_t step = c.silent ? VPSDKModule::kWaitingPurgePeriodMs : CMSClientMdl::kReconnectPeriodMs;
    while (trees() < 3 && passed <= VPSDKModule::kDefaultWaitingTimeoutMs + 2 * CMSClientMdl::kReconnectPeriodMs) {
      EXPECT_EQ(2, last()) << "not reported back while the tree is missing";
      clock_.advance(step);
      passed += step;
      server_->waitFor([&] { return trees() >= 3; }, std::chrono::milliseconds(200));
    }
    ASSERT_EQ(3u, trees()) << "asked again at the next tick";
    if (c.silent) EXPECT_GT(passed, VPSDKModule::kDefaultWaitingTimeoutMs) << "only once the reload's wait ran out";
    ASSERT_TRUE(Eventually([&] { return last() == 1; })) << "reported back once the tree is in";
    EXPECT_TRUE(seen.snapshot().back().second) << "with the camera in the tree";
    EXPECT_EQ(accepted + 1, AcceptedLogins(*server_)) << "the tree asked again, not the login";
    const size_t reports = seen.snapshot().size();
    ASSERT_NO_FATAL_FAILURE(PassTheReconnectionTick());
    EXPECT_EQ(3u, trees()) << "the reconnection is over";
    EXPECT_EQ(reports, seen.snapshot().size());

    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Logout(handle_, kTimeoutMs));
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs)) << "the user's next login counts";
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(handle_));
    handle_ = 0;
  }
}

// The user logs in while the client reconnects (the central server was away
// and is back): the caller is answered as soon as the platform accepts the
// login, not held for the tree, even when the reload of the tree the user had
// loaded is refused; the tree comes behind the answer, asked again at the
// next tick without logging in again.
TEST_F(VPSDKSession, ALoginDuringAnOutageIsAnsweredWhenThePlatformAcceptsIt) {
  ASSERT_NO_FATAL_FAILURE(Start({"--control", "--fault", "cuGetOrgTree#2:status=500"}));
  StatusAndTree seen;
  const tagLoginInfo info = Account();
  ASSERT_NO_FATAL_FAILURE(LoginWithTheTree(info, seen));
  const size_t accepted = AcceptedLogins(*server_);
  auto trees = [&] { return server_->linesOf("cuGetOrgTree").size(); };
  auto refused = [&] {
    for (const std::string& line : server_->linesOf("cuGetOrgTree"))
      if (::cms_test::JournalField(line, "status") == "500") return true;
    return false;
  };
  ASSERT_TRUE(server_->command("down"));
  ASSERT_TRUE(Eventually([&] { return !seen.snapshot().empty() && seen.snapshot().back().first == 2; }));
  ASSERT_TRUE(server_->command("up"));

  std::atomic<int> got{-99};
  std::thread caller([&] { got = VPSDK_Login(handle_, &info, kTimeoutMs); });
  ASSERT_TRUE(server_->waitFor(refused)) << "the platform accepted the login and refused the tree";
  // The clock stands meanwhile: a login held for the tree is never answered,
  // however long the wait (a loaded machine may take seconds to answer).
  const bool answered = Eventually([&] { return got.load() != -99; });
  // Held instead, the caller hears when its wait runs out.
  for (int i = 0; i < 4 && got.load() == -99; ++i) {
    clock_.advance(kTimeoutMs);
    Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(200));
  }
  caller.join();
  EXPECT_TRUE(answered) << "answered only when the caller's wait ran out";
  EXPECT_EQ(VPSDK_RET_SUCCESS, got.load());
  EXPECT_EQ(accepted + 1, AcceptedLogins(*server_));
  EXPECT_EQ(LoginState::kLoggedIn, Cms()->GetLoginState());

  // The tree behind the answer: asked again at the next tick, then in place.
  ASSERT_TRUE(Eventually([&] { return Cms()->ReconnectTimerRunning(); })) << "a tick for the tree";
  clock_.advance(CMSClientMdl::kReconnectPeriodMs);
  ASSERT_TRUE(server_->waitFor([&] { return trees() == 3; })) << "the tree asked again at the next tick";
  EXPECT_TRUE(Eventually([&] { return seen.tree->IsNodeExist("1000001$1$0$1", false); })) << "the camera is back";
  EXPECT_EQ(accepted + 1, AcceptedLogins(*server_)) << "the tree asked again, not the login";
  ASSERT_NO_FATAL_FAILURE(PassTheReconnectionTick());
  EXPECT_EQ(3u, trees()) << "nothing owed any more";

  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Logout(handle_, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs)) << "the user's next login counts";
}

// A logout while the reconnection still owes the tree ends it: no tick asks
// for the tree or logs in behind the user's back, and the next login counts.
TEST_F(VPSDKSession, ALogoutWhileTheTreeIsOwedEndsTheReconnection) {
  ASSERT_NO_FATAL_FAILURE(Start({"--control", "--fault", "cuGetOrgTree#2:status=500"}));
  StatusSeen seen;
  ASSERT_EQ(0, Queue()->SetConnectStatusCallback(&OnStatus, &seen));
  const tagLoginInfo info = Account();
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
  int xmlLength = 0;
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_LoadGroupInfo(handle_, &xmlLength, kTimeoutMs));
  ASSERT_TRUE(server_->command("drop"));
  ASSERT_TRUE(Eventually([&] { return !seen.snapshot().empty() && seen.snapshot().back() == 2; }));
  clock_.advance(CMSClientMdl::kReconnectPeriodMs);
  ASSERT_TRUE(server_->waitFor([&] {
    for (const std::string& line : server_->linesOf("cuGetOrgTree"))
      if (::cms_test::JournalField(line, "status") == "500") return true;
    return false;
  }));
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Logout(handle_, kTimeoutMs));
  ASSERT_TRUE(server_->waitFor([&] { return server_->linesOf("cuLogout").size() == 1; }));
  const size_t accepted = AcceptedLogins(*server_), trees = server_->linesOf("cuGetOrgTree").size();
  clock_.advance(CMSClientMdl::kReconnectPeriodMs);
  EXPECT_FALSE(server_->waitFor([&] { return server_->linesOf("cuGetOrgTree").size() > trees; },
                                std::chrono::milliseconds(300)));
  EXPECT_EQ(accepted, AcceptedLogins(*server_)) << "no login behind the user's back";
  EXPECT_EQ(2, seen.snapshot().back()) << "never reported back";
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
  EXPECT_EQ(accepted + 1, AcceptedLogins(*server_));
}

// A seeded walk of the reconnection and its tree. From a seed the test draws
// what the platform and the user do (the server drops the client; a
// reconnection tick passes with the reload of the tree answered, refused or
// never answered; the waiting requests' time-out passes; the user logs out, or
// logs in again and loads the tree), runs it through the real client against
// the stand-in on the virtual clock, and after each step checks a model of the
// connection: up, reconnecting (no login yet), owing the tree (logged in
// again, the reload refused or given up), waiting for a reload never
// answered, logged out. The connection is reported back (1) only with the
// camera in the tree, a tick brings it back exactly when the model says so, and
// nothing is reported or logged in behind a logout. A failing seed prints its
// steps; VT_RECONNECT_WALK_SEEDS runs more seeds than CI does.
class ReconnectionWalk : public VPSDKSession {
 protected:
  // How long (real time) a step waits for the client to have handled it: a
  // guard against a client that never does, not a pace.
  static constexpr auto kStepGuard = std::chrono::seconds(10);
  enum class State { kUp, kReconnecting, kOwed, kSilent, kLoggedOut };
  enum class Act { kDrop, kTick, kTickRefused, kTickSilent, kWaitOut, kLogout, kLogin };
  static const char* Name(Act a) {
    switch (a) {
      case Act::kDrop: return "drop";
      case Act::kTick: return "tick";
      case Act::kTickRefused: return "tick, the tree refused";
      case Act::kTickSilent: return "tick, the tree never answered";
      case Act::kWaitOut: return "the wait runs out";
      case Act::kLogout: return "logout";
      case Act::kLogin: return "login and tree";
    }
    return "?";
  }
  // What may happen in a state.
  static std::vector<Act> Possible(State s) {
    switch (s) {
      case State::kUp: return {Act::kDrop, Act::kTick, Act::kLogout};
      case State::kReconnecting:
      case State::kOwed: return {Act::kTick, Act::kTickRefused, Act::kTickSilent, Act::kDrop, Act::kLogout};
      // No tick while the reload's answer is awaited: a tick passes the time
      // the wait runs out by, which kWaitOut walks whole.
      case State::kSilent: return {Act::kWaitOut, Act::kDrop, Act::kLogout};
      case State::kLoggedOut: return {Act::kLogin, Act::kTick};
    }
    return {};
  }

  int Last() {
    const auto seen = reports_->snapshot();
    return seen.empty() ? 0 : seen.back().first;
  }
  size_t Reports() { return reports_->snapshot().size(); }
  size_t Trees() { return server_->linesOf("cuGetOrgTree").size(); }
  // Nothing more is reported within a short while.
  bool Quiet(size_t reports) {
    return !Eventually([&] { return Reports() != reports; }, std::chrono::milliseconds(40));
  }
  bool Reported(int status) { return Eventually([&] { return Last() == status; }, kStepGuard); }
  // Waits until the tree request n has reached the server (and, refused, been answered).
  bool TreeAsked(size_t n) {
    return server_->waitFor([&] { return Trees() >= n; }, kStepGuard);
  }

  // One step: does it, checks what the model says follows, and moves the
  // model. False (with the reason in why) when the client did otherwise.
  bool Step(Act act, State& state, std::string& why) {
    const size_t reports = Reports(), trees = Trees(), accepted = AcceptedLogins(*server_);
    switch (act) {
      case Act::kDrop:
        if (!server_->command("drop")) return (why = "the drop was not carried out"), false;
        if (state == State::kReconnecting) return Quiet(reports) || ((why = "a report without a connection"), false);
        state = State::kReconnecting;
        // The loss is told last, once the reconnection's timer is set: a
        // report of its own, even where the last one said the connection
        // was down already (a tree still owed), so the next step never
        // moves the time before the client has handled the loss.
        return Eventually([&] { return Reports() > reports && Last() == 2; }, kStepGuard) ||
               ((why = "the loss was not reported"), false);
      case Act::kTickRefused:
      case Act::kTickSilent: {
        const char* how = act == Act::kTickRefused ? "status=500" : "silent";
        if (!server_->command("fault cuGetOrgTree#" + std::to_string(trees + 1) + ":" + how))
          return (why = "the fault was not told"), false;
        clock_.advance(CMSClientMdl::kReconnectPeriodMs);
        if (!TreeAsked(trees + 1)) return (why = "the tick asked for no tree"), false;
        if (act == Act::kTickRefused && !server_->waitFor([&] {
              const auto lines = server_->linesOf("cuGetOrgTree");
              return lines.size() > trees && ::cms_test::JournalField(lines[trees], "status") == "500";
            }))
          return (why = "the refusal was not answered"), false;
        // A refused reload is handled once the next tick is set (the tick
        // that sent it had stopped the timer): only then may the time move.
        if (act == Act::kTickRefused && !Eventually([&] { return Cms()->ReconnectTimerRunning(); }, kStepGuard))
          return (why = "no tick was set after the refusal"), false;
        if (!Quiet(reports) && Last() == 1) return (why = "reported back without its tree"), false;
        state = act == Act::kTickRefused ? State::kOwed : State::kSilent;
        return true;
      }
      case Act::kTick:
        clock_.advance(CMSClientMdl::kReconnectPeriodMs);
        if (state == State::kReconnecting || state == State::kOwed) {
          state = State::kUp;
          return Reported(1) || ((why = "the tick did not bring the connection back"), false);
        }
        if (!Quiet(reports)) return (why = "a tick with nothing to do reported something"), false;
        if (AcceptedLogins(*server_) != accepted) return (why = "a login behind the user's back"), false;
        return true;
      case Act::kWaitOut: {
        // One jump past the reload's wait: the purge timer, behind by several
        // periods, fires once, and that purge gives the reload up (sent when
        // the time last moved). The client has handled it once the next tick
        // is set; that tick asks for the tree again, which comes this time.
        // (A report back before the tree is in breaks the rule on the tree.)
        clock_.advance(VPSDKModule::kDefaultWaitingTimeoutMs + VPSDKModule::kWaitingPurgePeriodMs);
        if (!Eventually([&] { return Cms()->ReconnectTimerRunning(); }, kStepGuard))
          return (why = "the reload never answered was not given up"), false;
        if (Trees() != trees) return (why = "the tree was asked again before the tick"), false;
        clock_.advance(CMSClientMdl::kReconnectPeriodMs);
        if (!TreeAsked(trees + 1)) return (why = "the tree never answered was not asked again"), false;
        state = State::kUp;
        return Reported(1) || ((why = "the tree asked again did not bring the connection back"), false);
      }
      case Act::kLogout:
        if (VPSDK_Logout(handle_, kTimeoutMs) != VPSDK_RET_SUCCESS) return (why = "the logout failed"), false;
        // Without a connection the facade answers the logout itself and
        // tells the module after: handled once its reconnection has ended.
        if (!Eventually([&] {
              return Cms()->GetLoginState() == LoginState::kLoggedOut && !Cms()->ReconnectTimerRunning();
            }, kStepGuard))
          return (why = "the logout left a reconnection running"), false;
        state = State::kLoggedOut;
        loggedOutAt_ = Reports();
        return true;
      case Act::kLogin: {
        const tagLoginInfo info = Account();
        if (const int r = VPSDK_Login(handle_, &info, kTimeoutMs); r != VPSDK_RET_SUCCESS)
          return (why = "the login failed: " + std::to_string(r)), false;
        int length = 0;
        if (const int r = VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs); r != VPSDK_RET_SUCCESS)
          return (why = "the tree did not load: " + std::to_string(r)), false;
        state = State::kUp;
        loggedOutAt_ = SIZE_MAX;
        // What the login itself reports comes before its tree; the rule on
        // the tree holds for the reconnections from here on.
        Quiet(Reports());
        reconnectedFrom_ = Reports();
        return true;
      }
    }
    return false;
  }

  // The walk of one seed: its steps, or the first that went wrong.
  std::string Walk(uint32_t seed, int steps) {
    std::mt19937 draw(seed);
    std::ostringstream trace;
    trace << "seed " << seed << ":";
    if (VPSDK_Create(kVPSDKClientType, &handle_) != VPSDK_RET_SUCCESS) return trace.str() + " no handle";
    reports_ = std::make_unique<StatusAndTree>();
    reports_->tree = ParserOf(LookupHandle(handle_)->Entity()->GetMainTree());
    loggedOutAt_ = SIZE_MAX;
    reconnectedFrom_ = 0;
    Queue()->SetConnectStatusCallback(&OnStatusWithTree, reports_.get());
    State state = State::kLoggedOut;
    std::string why;
    std::string failure;
    if (!Step(Act::kLogin, state, why)) failure = "the first login: " + why;
    for (int i = 0; failure.empty() && i < steps; ++i) {
      const auto possible = Possible(state);
      const Act act = possible[std::uniform_int_distribution<size_t>(0, possible.size() - 1)(draw)];
      trace << " " << Name(act) << ";";
      if (!Step(act, state, why)) failure = std::string(Name(act)) + ": " + why;
      // The model's rules over every report so far.
      const auto seen = reports_->snapshot();
      for (size_t r = 0; failure.empty() && r < seen.size(); ++r) {
        if (r >= reconnectedFrom_ && seen[r].first == 1 && !seen[r].second)
          failure = "reported back (report " + std::to_string(r) + ") without the camera";
        if (seen[r].first == 1 && r >= loggedOutAt_) failure = "reported back after the logout";
      }
    }
    VPSDK_Destroy(handle_);
    handle_ = 0;
    lastTrace_ = trace.str();
    return failure.empty() ? "" : trace.str() + " -> " + failure;
  }

  std::unique_ptr<StatusAndTree> reports_;  // of the seed's handle, which reports into it until destroyed
  size_t loggedOutAt_ = SIZE_MAX;  // reports before the logout; none after it may be 1
  size_t reconnectedFrom_ = 0;     // reports before the last user login's end: the login's own
  std::string lastTrace_;          // the steps of the last seed walked
};

TEST_F(ReconnectionWalk, TheConnectionComesBackOnlyWithItsTree) {
  ASSERT_NO_FATAL_FAILURE(Start({"--control"}));
  VPSDK_Destroy(handle_);  // each seed makes its own
  handle_ = 0;
  constexpr int kSteps = 10;
  uint32_t firstSeed = 1000;
  int seeds = 30;
  if (const char* more = std::getenv("VT_RECONNECT_WALK_SEEDS")) seeds = std::max(1, std::atoi(more));
  if (const char* from = std::getenv("VT_RECONNECT_WALK_FROM")) firstSeed = static_cast<uint32_t>(std::atol(from));
  // Seeds that found a fault once come first: 1001 (drop; a tick whose
  // reload of the tree is refused) was reported back without its tree.
  const uint32_t kFixedSeeds[] = {1001};
  std::vector<uint32_t> walk(std::begin(kFixedSeeds), std::end(kFixedSeeds));
  for (int i = 0; i < seeds; ++i) walk.push_back(firstSeed + static_cast<uint32_t>(i));
  for (uint32_t seed : walk) {
    const std::string failed = Walk(seed, kSteps);
    ASSERT_EQ("", failed);
    if (std::getenv("VT_RECONNECT_WALK_TRACE")) std::printf("%s\n", lastTrace_.c_str());
  }
}

// The reload of the tree meets a second failure: refused again at the next
// tick, or the connection drops again while the reload is in flight or owed.
// However it goes, the connection is reported back only with the camera in
// the tree, and it is reported back in the end.
TEST_F(VPSDKSession, AReconnectionsTreeComesBackThroughASecondRefusalOrDrop) {
  struct Case {
    const char* what;
    std::vector<std::string> faults;
    bool dropWhileOwed;     // drops again after the refusal, before the next tick
    bool dropWhileLoading;  // drops again while the (silent) reload is in flight
  };
  const Case cases[] = {
      {"refused twice", {"cuGetOrgTree#2:status=500", "cuGetOrgTree#3:status=500"}, false, false},
      {"dropped while owed", {"cuGetOrgTree#2:status=500"}, true, false},
      {"dropped while loading", {"cuGetOrgTree#2:silent"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"--control"};
    for (const std::string& f : c.faults) args.insert(args.end(), {"--fault", f});
    ASSERT_NO_FATAL_FAILURE(Start(args));
    StatusAndTree seen;
    const tagLoginInfo info = Account();
    ASSERT_NO_FATAL_FAILURE(LoginWithTheTree(info, seen));
    auto trees = [&] { return server_->linesOf("cuGetOrgTree").size(); };
    auto last = [&] { return seen.snapshot().empty() ? 0 : seen.snapshot().back().first; };
    auto refusals = [&] {
      size_t n = 0;
      for (const std::string& line : server_->linesOf("cuGetOrgTree"))
        n += ::cms_test::JournalField(line, "status") == "500" ? 1 : 0;
      return n;
    };

    ASSERT_TRUE(server_->command("drop"));
    ASSERT_TRUE(Eventually([&] { return last() == 2; }));
    clock_.advance(CMSClientMdl::kReconnectPeriodMs);
    ASSERT_TRUE(server_->waitFor([&] { return trees() == 2; }));
    if (!c.dropWhileLoading) ASSERT_TRUE(server_->waitFor([&] { return refusals() == 1; }));
    if (c.dropWhileOwed || c.dropWhileLoading) {
      ASSERT_TRUE(server_->command("drop"));
      ASSERT_TRUE(Eventually([&] { return Cms()->GetLoginState() != LoginState::kLoggedIn; }));
    }
    // Tick after tick until the connection is back: each tick asks for the
    // tree once (after logging in again when the connection went), and is
    // over when that request is answered.
    for (int tick = 0; tick < 4 && last() != 1; ++tick) {
      // The time moves once the client waits for its tick (the refusal or
      // the drop handled): moved before, it would pass with no tick set.
      ASSERT_TRUE(Eventually([&] { return Cms()->ReconnectTimerRunning() || last() == 1; }));
      if (last() == 1) break;
      const size_t before = trees();
      clock_.advance(CMSClientMdl::kReconnectPeriodMs);
      ASSERT_TRUE(server_->waitFor([&] { return trees() > before; })) << "tick " << tick << " asked for no tree";
      if (::cms_test::JournalField(server_->linesOf("cuGetOrgTree").back(), "status") == "200")
        ASSERT_TRUE(Eventually([&] { return last() == 1; })) << "the tree came, the connection was not reported";
    }
    ASSERT_EQ(1, last()) << "reported back in the end; org trees asked " << trees();
    for (const auto& [status, camera] : seen.snapshot())
      if (status == 1) EXPECT_TRUE(camera) << "reported back without the camera";
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(handle_));
    handle_ = 0;
  }
}

}  // namespace
}  // namespace VPSdk
