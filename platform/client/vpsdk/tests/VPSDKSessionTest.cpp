// The function interface against the stand-in central management server on
// loopback: handles, the codes each function answers, login and logout, the
// connection status, and a destroy that races a waiting call. Timers and
// time-outs run on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/dms/ListedServerMdl.h"
#include "platform/protocol/framework/Base64.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DClock.h"

namespace VPSdk {
namespace {

constexpr auto kGuard = std::chrono::seconds(10);
constexpr int kTimeoutMs = 5000;
const char* const kUser = "alice";
const char* const kPassword = "s3cret-pw";

template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds guard = kGuard) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct StatusSeen {
  std::mutex mutex;
  std::vector<int> statuses;
  std::vector<int> waits;  // what a waiting call answered inside the callback
  std::vector<int> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return statuses;
  }
};
void OnStatus(int handle, int status, void* user) {
  auto* seen = static_cast<StatusSeen*>(user);
  const tagLoginInfo none{};
  const int wait = VPSDK_Login(handle, &none, 0);  // would wait for this very thread
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->statuses.push_back(status);
  seen->waits.push_back(wait);
}
void OnIssue(int, VPSDKIssueInfo*, void*) {}

// The statuses reported, and whether the camera was in the client's tree
// when each was.
struct StatusAndTree {
  DGP::DGroupParser* tree = nullptr;  // the handle's main tree, which outlives the reports
  std::mutex mutex;
  std::vector<std::pair<int, bool>> seen;
  std::vector<std::pair<int, bool>> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  }
};
void OnStatusWithTree(int, int status, void* user) {
  auto* s = static_cast<StatusAndTree*>(user);
  const bool camera = s->tree != nullptr && s->tree->IsNodeExist("1000001$1$0$1", false);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->seen.emplace_back(status, camera);
}

// Logins the stand-in accepted (answered 200).
size_t AcceptedLogins(const ::cms_test::CmsStandIn& server) {
  size_t accepted = 0;
  for (const std::string& line : server.linesOf("cuLogin"))
    if (line.find("\"status\": 200") != std::string::npos) ++accepted;
  return accepted;
}
void OnTalkParam(int, int, int, int, int, int, void*) {}
void OnAlarm(int, const char*, int, const char*, const char*, const char*, const char*, const char*, int, int, int,
             int64_t, const void*, int, const void*, int, void*) {}

class VPSDKSession : public ::testing::Test {
 protected:
  void TearDown() override {
    if (handle_ > 0) VPSDK_Destroy(handle_);
  }

  // The stand-in with args, and a fresh handle.
  void Start(std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--user", kUser, "--password", kPassword});
    server_ = std::make_unique<::cms_test::CmsStandIn>(args);
    ASSERT_TRUE(server_->started());
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &handle_));
  }

  // The account as the application fills it.
  tagLoginInfo Account(int32_t protocol = 2) const {
    tagLoginInfo info{};
    snprintf(info.szIp, sizeof info.szIp, "127.0.0.1");
    info.nPort = server_->port();
    snprintf(info.szUsername, sizeof info.szUsername, "%s", kUser);
    snprintf(info.szPassword, sizeof info.szPassword, "%s", kPassword);
    info.nProtocol = protocol;
    info.iType = 2;
    return info;
  }

  dsl::DRef<pdll::CPDLLMessageQueue> Queue() { return LookupHandle(handle_)->Queue(); }
  CMSClientMdl* Cms() { return dynamic_cast<CMSClientMdl*>(LookupHandle(handle_)->Entity()->GetCMSClientMdl()); }

  // Watches the connection reports with the tree, logs in and loads the tree.
  void LoginWithTheTree(const tagLoginInfo& info, StatusAndTree& seen) {
    seen.tree = ParserOf(LookupHandle(handle_)->Entity()->GetMainTree());
    ASSERT_EQ(0, Queue()->SetConnectStatusCallback(&OnStatusWithTree, &seen));
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
    int xmlLength = 0;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_LoadGroupInfo(handle_, &xmlLength, kTimeoutMs));
  }

  // Moves the time past the reconnection's tick and waits until whatever
  // the tick started is over: a reconnection logged in by itself, or none.
  void PassTheReconnectionTick() {
    clock_.advance(CMSClientMdl::kReconnectPeriodMs);
    ASSERT_TRUE(Eventually([&] {
      const LoginState state = Cms()->GetLoginState();
      return state == LoginState::kLoggedOut || state == LoginState::kLoggedIn;
    })) << LoginStateName(Cms()->GetLoginState());
  }

  // Runs call on a thread; the time-out starts once it waits for its reply.
  int LoginThatTimesOut(std::function<void()> whileWaiting = {}) {
    std::atomic<int> got{-99};
    const tagLoginInfo info = Account();
    std::thread caller([&] { got = VPSDK_Login(handle_, &info, kTimeoutMs); });
    EXPECT_TRUE(Eventually([&] { return server_->linesOf("cuLogin").size() >= 1; }));
    EXPECT_TRUE(Eventually([&] { return Queue()->WaiterCount() == 1; }));
    if (whileWaiting) whileWaiting();
    // The waiter registers before it sleeps: move the time until it is out.
    for (int i = 0; i < 20 && got.load() == -99; ++i) {
      clock_.advance(kTimeoutMs);
      Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(200));
    }
    caller.join();
    return got.load();
  }

  dsl::VirtualClock clock_;
  dsl::ScopedClock scope_{&clock_};
  std::unique_ptr<::cms_test::CmsStandIn> server_;
  int handle_ = 0;
};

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

// The reconnection walk widened to every session a login brings up: the
// central server's, the device-management server's and the alarm server's,
// each served by a stand-in of its own (the central one lists the other two).
// From a seed the test draws what the servers and the user do: a server stops
// listening, listens again, or drops its client; the central client's
// reconnection tick passes (10 s), or the device-management and alarm
// modules' (60 s); the user logs out, or logs in as the sample form does (a
// login that fails is followed by a logout) and loads the tree. It runs the
// steps through the real client on the virtual clock. A small model says
// which sessions are up after each step (and when each module's reconnection
// timer is due), and each stand-in's own count of the sessions it has up (its
// "logins" command) must agree, as must the client's modules. The fixed rows
// walk the roads users took. A failing seed prints its steps;
// VT_SESSIONS_WALK_SEEDS runs more seeds than CI does, VT_SESSIONS_WALK_FROM
// moves the first.
class EverySessionWalk : public VPSDKSession {
 protected:
  static constexpr auto kStepGuard = std::chrono::seconds(10);
  static constexpr int64_t kCentralPeriodMs = CMSClientMdl::kReconnectPeriodMs;
  static constexpr int64_t kListedPeriodMs = ListedServerMdl::kReconnectPeriodMs;
  static constexpr const char* kDmsId = "dms1";
  static constexpr const char* kAdsId = "ads1";
  static constexpr const char* kAlarmSource = "1000001";

  enum class Server { kCentral, kDms, kAds };
  enum class Act { kDown, kUp, kDrop, kTick, kLongTick, kLogout, kLogin, kWrongPassword, kUnanswered, kSubscribe, kCancel };
  struct Step {
    Act act;
    Server server = Server::kCentral;  // kDown, kUp and kDrop
  };
  // A device-management or alarm module of the login, as the model sees it.
  struct Listed {
    bool linked = false;          // its session is up
    std::optional<int64_t> due;   // when its reconnection timer fires next
  };
  struct Model {
    int64_t now = 0;  // the virtual clock, from the seed's start
    bool serving[3] = {true, true, true};
    bool userIn = false;         // logged in, not logged out since
    bool centralLinked = false;  // the central session is up (else the client reconnects)
    Listed dms, ads;             // while the user is in and the central session up
    // The user's alarm subscription stands (taken by the platform, neither
    // cancelled nor logged out since).
    bool subscribed = false;
    bool Up() const { return userIn && centralLinked; }
  };

  static const char* Name(Server s) {
    switch (s) {
      case Server::kCentral: return "central";
      case Server::kDms: return "device management";
      case Server::kAds: return "alarm";
    }
    return "?";
  }
  static std::string Name(const Step& step) {
    switch (step.act) {
      case Act::kDown: return std::string(Name(step.server)) + " down";
      case Act::kUp: return std::string(Name(step.server)) + " up";
      case Act::kDrop: return std::string(Name(step.server)) + " drops its client";
      case Act::kTick: return "10 s";
      case Act::kLongTick: return "60 s";
      case Act::kLogout: return "logout";
      case Act::kLogin: return "login";
      case Act::kWrongPassword: return "login with a wrong password";
      case Act::kUnanswered: return "login never answered";
      case Act::kSubscribe: return "subscribe to the alarms";
      case Act::kCancel: return "cancel the alarms";
    }
    return "?";
  }
  std::vector<Step> Possible(const Model& m) const {
    std::vector<Step> steps;
    for (Server s : {Server::kCentral, Server::kDms, Server::kAds}) {
      if (m.serving[static_cast<int>(s)]) {
        steps.push_back({Act::kDown, s});
        steps.push_back({Act::kDrop, s});
      } else {
        steps.push_back({Act::kUp, s});
      }
    }
    steps.push_back({Act::kTick});
    steps.push_back({Act::kLongTick});
    if (m.userIn) {
      steps.push_back({Act::kLogout});
    } else {
      // The user's slips at the form, and a platform that takes a login in
      // and never answers it, beside the login itself.
      steps.push_back({Act::kLogin});
      steps.push_back({Act::kLogin});
      steps.push_back({Act::kWrongPassword});
      if (m.serving[static_cast<int>(Server::kCentral)]) steps.push_back({Act::kUnanswered});
    }
    // The alarm screen's taps, drawn last so that a walk without them draws
    // as it always did.
    if (drawsSubscriptions_ && m.userIn) {
      steps.push_back({Act::kSubscribe});
      steps.push_back({Act::kCancel});
    }
    return steps;
  }

  void SetUp() override {
    dms_ = std::make_unique<::cms_test::CmsStandIn>(std::vector<std::string>{"--control"},
                                                    "tools/dms_server/dms_server.py");
    ads_ = std::make_unique<::cms_test::CmsStandIn>(std::vector<std::string>{"--control"},
                                                    "tools/ads_server/ads_server.py");
    ASSERT_TRUE(dms_->started() && ads_->started());
    char path[] = "/tmp/vt-sessions-walk-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    script_ = path;
    const std::string text = R"({"servers": {"4": [{"Id": ")" + std::string(kDmsId) +
                             R"(", "TcpListenInfo": "127.0.0.1:)" + std::to_string(dms_->port()) +
                             R"("}], "16": [{"Id": ")" + std::string(kAdsId) +
                             R"(", "TcpListenInfo": "127.0.0.1:)" + std::to_string(ads_->port()) + R"("}]}})";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    ASSERT_TRUE(written);
    ASSERT_NO_FATAL_FAILURE(Start({"--control", "--script", script_}));
    VPSDK_Destroy(handle_);  // each seed makes its own
    handle_ = 0;
  }
  void TearDown() override {
    VPSDKSession::TearDown();
    if (!script_.empty()) unlink(script_.c_str());
  }

  ::cms_test::CmsStandIn& StandIn(Server s) {
    return s == Server::kCentral ? *server_ : s == Server::kDms ? *dms_ : *ads_;
  }
  // Whether the alarm server's current session holds the subscription to
  // kAlarmSource: the last scheme it received since its login names the
  // source, and no cancellation came after it.
  bool AlarmServerHoldsTheSubscription() {
    bool holds = false;
    for (const std::string& line : ads_->journalLines()) {
      if (line.find("Login") == std::string::npos && line.find("Alarm") == std::string::npos) continue;
      const std::string operation = ::cms_test::JournalField(line, "operation");
      if (operation == "Login") holds = false;
      if (operation == "SetAlarmEnable")
        holds = ::cms_test::JournalField(line, "xml").find(kAlarmSource) != std::string::npos;
      if (operation == "NotifyAlarmSchemeChange") holds = false;
    }
    return holds;
  }
  std::vector<VPSDKModulePtr> ModulesOf(Server s) {
    ServerMgrMdl* manager = LookupHandle(handle_)->Entity()->GetServerMgrMdl();
    return s == Server::kDms ? manager->DmsModules() : manager->AdsModules();
  }

  // Whether the client and the stand-ins are where the model says; why not.
  // The client is asked first; the servers' own records (their counts of the
  // sessions up) only once it agrees, or with `everything`, which tells every
  // disagreement, the servers' first.
  bool Agrees(const Model& m, std::string& why, bool everything = false) {
    std::vector<std::string> client;
    const LoginState state = Cms()->GetLoginState();
    const bool reconnecting = Cms()->ReconnectTimerRunning();
    const std::string central = std::string("the central client is ") + LoginStateName(state);
    if (!m.userIn && (state != LoginState::kLoggedOut || reconnecting))
      client.push_back(central + (reconnecting ? " and reconnects" : "") + " after the logout");
    if (m.Up() && state != LoginState::kLoggedIn) client.push_back(central + ", not logged in");
    if (m.userIn && !m.centralLinked && (state != LoginState::kReconnecting || !reconnecting))
      client.push_back(central + ", not waiting for its tick");
    for (Server s : {Server::kDms, Server::kAds}) {
      const Listed& listed = s == Server::kDms ? m.dms : m.ads;
      const std::string id = s == Server::kDms ? kDmsId : kAdsId;
      const std::vector<VPSDKModulePtr> modules = ModulesOf(s);
      if (!m.Up()) {
        if (!modules.empty()) client.push_back(std::string("the ") + Name(s) + " module outlives the central session");
        continue;
      }
      auto* module = modules.size() == 1 ? dynamic_cast<ListedServerMdl*>(modules[0].get()) : nullptr;
      if (module == nullptr) {
        client.push_back(std::to_string(modules.size()) + " " + Name(s) + " modules");
        continue;
      }
      if (listed.linked ? !module->IsActive(id) : !module->IsWaiting(id))
        client.push_back(std::string("the ") + Name(s) + " module's session is not " + (listed.linked ? "up" : "waiting"));
      if (module->ReconnectTimerRunning() != listed.due.has_value())
        client.push_back(std::string("the ") + Name(s) + " module's reconnection timer " +
                         (listed.due ? "is not set" : "still runs"));
    }
    if (!client.empty() && !everything) return false;
    std::vector<std::string> servers;
    const bool expected[3] = {m.Up(), m.Up() && m.dms.linked, m.Up() && m.ads.linked};
    for (Server s : {Server::kCentral, Server::kDms, Server::kAds}) {
      const int up = StandIn(s).sessionsUp();
      const int model = expected[static_cast<int>(s)] ? 1 : 0;
      if (up != model)
        servers.push_back(std::string("the ") + Name(s) + " server has " + std::to_string(up) +
                          " sessions up, the model " + std::to_string(model));
    }
    // The alarm server's own record of the session's subscription.
    if (m.Up() && m.ads.linked) {
      const bool holds = AlarmServerHoldsTheSubscription();
      if (holds != m.subscribed)
        servers.push_back(std::string("the alarm server ") + (holds ? "holds a subscription" : "holds no subscription") +
                          ", the model " + (m.subscribed ? "one" : "none"));
    }
    why.clear();
    for (const std::vector<std::string>* list : {&servers, &client})
      for (const std::string& text : *list) why += (why.empty() ? "" : "; ") + text;
    return why.empty();
  }
  bool Settles(const Model& m, std::string& why) {
    const auto end = std::chrono::steady_clock::now() + kStepGuard;
    while (!Agrees(m, why)) {
      if (std::chrono::steady_clock::now() > end) return Agrees(m, why, true);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // A module made now (the login's server lists): it connects at once, and
  // its reconnection timer is set whatever came of that.
  static Listed Fresh(const Model& m, Server s) {
    return Listed{m.serving[static_cast<int>(s)], m.now + kListedPeriodMs};
  }
  // The module's reconnection timer at the time the clock moved to.
  static void PassTime(Model& m, Listed& listed, Server s) {
    if (!listed.due || *listed.due > m.now) return;
    if (listed.linked) {
      listed.due.reset();  // nothing waits: the tick ends the timer
      return;
    }
    if (m.serving[static_cast<int>(s)]) listed.linked = true;
    listed.due = *listed.due + kListedPeriodMs <= m.now ? m.now + kListedPeriodMs : *listed.due + kListedPeriodMs;
  }

  // One step: does it and moves the model. False (with the reason in why)
  // when the client answered otherwise than the model says.
  bool Do(const Step& step, Model& m, std::string& why) {
    const int index = static_cast<int>(step.server);
    switch (step.act) {
      case Act::kDown:
      case Act::kDrop:
        if (!StandIn(step.server).command(step.act == Act::kDown ? "down" : "drop"))
          return (why = "not carried out"), false;
        if (step.act == Act::kDown) m.serving[index] = false;
        if (!m.Up()) return true;
        if (step.server == Server::kCentral) {
          // The loss stops the modules made from the lists; the client
          // reconnects at its ticks.
          m.centralLinked = false;
          m.dms = m.ads = Listed{};
        } else {
          Listed& listed = step.server == Server::kDms ? m.dms : m.ads;
          if (listed.linked && !listed.due) listed.due = m.now + kListedPeriodMs;
          listed.linked = false;
        }
        return true;
      case Act::kUp:
        if (!StandIn(step.server).command("up")) return (why = "not carried out"), false;
        m.serving[index] = true;
        return true;
      case Act::kTick:
      case Act::kLongTick: {
        const int64_t period = step.act == Act::kTick ? kCentralPeriodMs : kListedPeriodMs;
        clock_.advance(period);
        m.now += period;
        if (m.userIn && !m.centralLinked) {
          // The central client's tick (every period here is a whole one of
          // its): the modules come anew from the lists of its login.
          if (m.serving[static_cast<int>(Server::kCentral)]) {
            m.centralLinked = true;
            m.dms = Fresh(m, Server::kDms);
            m.ads = Fresh(m, Server::kAds);
          }
          return true;
        }
        if (m.Up()) {
          PassTime(m, m.dms, Server::kDms);
          PassTime(m, m.ads, Server::kAds);
        }
        return true;
      }
      case Act::kLogout:
        if (const int r = VPSDK_Logout(handle_, kTimeoutMs); r != VPSDK_RET_SUCCESS)
          return (why = "the logout answered " + std::to_string(r)), false;
        m.userIn = false;
        m.centralLinked = false;
        m.dms = m.ads = Listed{};
        m.subscribed = false;  // the subscription was the login's
        return true;
      case Act::kSubscribe: {
        // The sample's alarm screen: the first camera's channel, no input.
        tagAlarmSingleEnableInfo item{};
        snprintf(item.szSourceId, sizeof item.szSourceId, "%s", kAlarmSource);
        item.nChannel = 1;
        item.nInput = -1;
        item.nAlarmType = 1;
        const tagAlarmEnableInfo info{1, &item};
        const int r = VPSDK_EnableAlarm(handle_, &info, kTimeoutMs);
        if (m.Up() && m.ads.linked) {
          if (r != VPSDK_RET_SUCCESS) return (why = "the subscription answered " + std::to_string(r)), false;
          m.subscribed = true;
          return true;
        }
        // No alarm session: said as such (the screen says the alarm server
        // is not connected), the platform away or its alarm server.
        const int notConnected[] = {ADSClientMdl::kNotLoggedIn, ADSClientMdl::kFirstNotFlagged, VPSDK_RET_NOT_SENT,
                                   VPSDK_RET_SEND_FAILED};
        if (std::find(std::begin(notConnected), std::end(notConnected), r) == std::end(notConnected))
          return (why = "the subscription without an alarm session answered " + std::to_string(r)), false;
        return true;
      }
      case Act::kCancel:
        (void)VPSDK_DisableAlarm(handle_, kTimeoutMs);  // reaches the server or not: the user cancelled
        m.subscribed = false;
        return true;
      case Act::kWrongPassword: {
        tagLoginInfo info = Account();
        snprintf(info.szPassword, sizeof info.szPassword, "not-%s", kPassword);
        const int r = VPSDK_Login(handle_, &info, kTimeoutMs);
        if (r == VPSDK_RET_SUCCESS) return (why = "logged in with a wrong password"), false;
        // The form ends what the failed attempt may still open.
        if (VPSDK_Logout(handle_, kTimeoutMs) != VPSDK_RET_SUCCESS) return (why = "the logout failed"), false;
        return true;
      }
      case Act::kUnanswered: {
        // The login's second step (its digest) is taken in and never
        // answered: the caller's wait runs out on the clock, and the form
        // ends the attempt.
        const size_t steps = server_->linesOf("cuLogin").size();
        if (!server_->command("fault cuLogin#" + std::to_string(steps + 2) + ":silent"))
          return (why = "the fault was not told"), false;
        std::atomic<int> got{-99};
        const tagLoginInfo info = Account();
        std::thread caller([&] { got = VPSDK_Login(handle_, &info, kTimeoutMs); });
        const bool sent = server_->waitFor([&] { return server_->linesOf("cuLogin").size() >= steps + 2; }, kStepGuard);
        // The waiter registers before it sleeps: the time moves until it is
        // out (whatever came of the request, so that the caller returns).
        while (got.load() == -99) {
          clock_.advance(kTimeoutMs);
          m.now += kTimeoutMs;
          Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(200));
        }
        caller.join();
        if (!sent) return (why = "the login's second step never reached the server"), false;
        if (got.load() != VPSDK_RET_TIMEOUT) return (why = "the login answered " + std::to_string(got.load())), false;
        if (VPSDK_Logout(handle_, kTimeoutMs) != VPSDK_RET_SUCCESS) return (why = "the logout failed"), false;
        return true;
      }
      case Act::kLogin: {
        const tagLoginInfo info = Account();
        const int r = VPSDK_Login(handle_, &info, kTimeoutMs);
        if (!m.serving[static_cast<int>(Server::kCentral)]) {
          if (r == VPSDK_RET_SUCCESS) return (why = "logged in with the central server down"), false;
          // The form ends what the failed attempt may still open.
          if (VPSDK_Logout(handle_, kTimeoutMs) != VPSDK_RET_SUCCESS) return (why = "the logout failed"), false;
          return true;
        }
        if (r != VPSDK_RET_SUCCESS) return (why = "the login answered " + std::to_string(r)), false;
        int length = 0;
        if (const int t = VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs); t != VPSDK_RET_SUCCESS)
          return (why = "the tree did not load: " + std::to_string(t)), false;
        m.userIn = true;
        m.centralLinked = true;
        m.dms = Fresh(m, Server::kDms);
        m.ads = Fresh(m, Server::kAds);
        return true;
      }
    }
    return false;
  }

  // Walks the fixed seeds, then `seeds` seeds from `first` (the environment's
  // PREFIX_SEEDS and PREFIX_FROM change both; PREFIX_TRACE prints every
  // seed's steps): every failing seed is told.
  void WalkSeeds(const std::string& prefix, uint32_t first, int seeds, const std::vector<uint32_t>& fixed) {
    constexpr int kSteps = 12;
    if (const char* more = std::getenv((prefix + "_SEEDS").c_str())) seeds = std::max(1, std::atoi(more));
    if (const char* from = std::getenv((prefix + "_FROM").c_str())) first = static_cast<uint32_t>(std::atol(from));
    std::vector<uint32_t> walk = fixed;
    for (int i = 0; i < seeds; ++i) {
      const uint32_t seed = first + static_cast<uint32_t>(i);
      if (std::find(fixed.begin(), fixed.end(), seed) == fixed.end()) walk.push_back(seed);
    }
    for (uint32_t seed : walk) {
      EXPECT_EQ("", Walk(seed, kSteps));
      if (std::getenv((prefix + "_TRACE").c_str())) std::printf("%s\n", lastTrace_.c_str());
    }
  }

  // The walk of one seed: its steps, or the first that went wrong.
  std::string Walk(uint32_t seed, int steps) {
    std::mt19937 draw(seed);
    return Run("seed " + std::to_string(seed) + ":", steps, [&](const Model& m) {
      const std::vector<Step> possible = Possible(m);
      return possible[std::uniform_int_distribution<size_t>(0, possible.size() - 1)(draw)];
    });
  }
  // The walk of fixed steps, after the first login.
  std::string Walk(const std::string& name, const std::vector<Step>& steps) {
    size_t next = 0;
    return Run(name + ":", static_cast<int>(steps.size()), [&](const Model&) { return steps[next++]; });
  }
  // A fresh handle logs in with every server up, then `steps` steps, each
  // the one `choose` picks for the model as it stands; "" or the steps up to
  // the first that went wrong.
  std::string Run(const std::string& name, int steps, const std::function<Step(const Model&)>& choose) {
    std::ostringstream trace;
    trace << name;
    for (Server s : {Server::kCentral, Server::kDms, Server::kAds}) {
      if (!StandIn(s).command("up")) return trace.str() + " the stand-ins did not come up";
    }
    if (VPSDK_Create(kVPSDKClientType, &handle_) != VPSDK_RET_SUCCESS) return trace.str() + " no handle";
    Model m;
    std::string why, failure;
    if (!Do({Act::kLogin}, m, why) || !Settles(m, why)) failure = "the first login: " + why;
    for (int i = 0; failure.empty() && i < steps; ++i) {
      const Step step = choose(m);
      trace << " " << Name(step) << ";";
      if (!Do(step, m, why) || !Settles(m, why)) failure = Name(step) + ": " + why;
    }
    VPSDK_Destroy(handle_);
    handle_ = 0;
    // What the handle opened ends with it: the next seed starts from none.
    for (Server s : {Server::kCentral, Server::kDms, Server::kAds}) {
      const bool closed = StandIn(s).waitFor([&] { return StandIn(s).sessionsUp() == 0; }, kStepGuard);
      if (failure.empty() && !closed) failure = std::string("the ") + Name(s) + " session outlived its handle";
    }
    lastTrace_ = trace.str();
    return failure.empty() ? "" : trace.str() + " -> " + failure;
  }

  std::unique_ptr<::cms_test::CmsStandIn> dms_, ads_;
  std::string script_;
  std::string lastTrace_;  // the steps of the last seed walked
  bool drawsSubscriptions_ = false;  // the walk draws the alarm screen's taps too
};

// The roads a user of the sample program took: the platform goes while the
// device list shows, the user goes back to the form ("‹ 登录" logs out), 登录
// fails during the outage (and the form logs out what the attempt may still
// open), and once the platform is back 登录 brings up every session again;
// the same with the device-management or the alarm server alone away; and a
// logout with every server up ends every session.
TEST_F(EverySessionWalk, ALoginAfterALogoutBringsUpEverySessionWhateverAnOutageLeft) {
  const Step centralDown{Act::kDown, Server::kCentral}, centralUp{Act::kUp, Server::kCentral};
  const Step login{Act::kLogin}, logout{Act::kLogout}, tick{Act::kTick}, longTick{Act::kLongTick};
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"a logout with every server up", {logout, login}},
      {"back to the form during the outage, the login during it and after it",
       {centralDown, logout, login, centralUp, login}},
      {"back to the form after the client reconnected by itself",
       {{Act::kDrop, Server::kCentral}, tick, logout, login}},
      {"the outage outlasts the reconnection's ticks", {centralDown, tick, longTick, logout, centralUp, login}},
      {"the device-management server away at the logout and the next login",
       {{Act::kDown, Server::kDms}, logout, login, {Act::kUp, Server::kDms}, longTick}},
      {"the alarm server dropped its client before the logout",
       {{Act::kDrop, Server::kAds}, logout, login}},
  };
  for (const Row& row : rows) EXPECT_EQ("", Walk(row.name, row.steps));
}

TEST_F(EverySessionWalk, EverySessionComesBackAndALogoutEndsThemAll) {
  // Seeds that found a fault once come first: 5002 (a logout with the alarm
  // server's session waiting) left the modules of the login running, 5006
  // (a logout after the client reconnected by itself) left the
  // device-management and alarm servers' sessions up, and 5001 (a logout
  // during the outage, then logins) brought neither up again.
  WalkSeeds("VT_SESSIONS_WALK", 5000, 8, {5002, 5006, 5001});
}

// The alarm screen's subscription across the outages the client recovers
// from by itself: the alarm server drops its client or goes for a while, the
// central server does (the client makes the alarm module anew from its
// lists); each time the alarm server's new session holds the subscription
// again, once its login has sent the empty scheme. What the user ended does
// not come back: a cancellation during the outage, a logout (the next
// login's session holds none), and a subscription the client refused for
// want of an alarm session (the screen said the server was not connected).
TEST_F(EverySessionWalk, AnAlarmSubscriptionOutlivesTheOutagesTheClientRecoversFrom) {
  const Step subscribe{Act::kSubscribe}, cancel{Act::kCancel}, login{Act::kLogin}, logout{Act::kLogout};
  const Step tick{Act::kTick}, longTick{Act::kLongTick};
  const Step adsDown{Act::kDown, Server::kAds}, adsUp{Act::kUp, Server::kAds};
  const Step centralDown{Act::kDown, Server::kCentral}, centralUp{Act::kUp, Server::kCentral};
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"the alarm server drops its client", {subscribe, {Act::kDrop, Server::kAds}, longTick}},
      {"the alarm server away over a tick", {subscribe, adsDown, longTick, adsUp, longTick}},
      {"the central server drops its client", {subscribe, {Act::kDrop, Server::kCentral}, tick}},
      {"the central server away over a tick", {subscribe, centralDown, tick, centralUp, tick}},
      {"a cancellation while the alarm server is away", {subscribe, adsDown, cancel, adsUp, longTick}},
      {"a logout and the next login", {subscribe, logout, login}},
      {"a subscription refused while the alarm server is away", {adsDown, subscribe, adsUp, longTick}},
  };
  for (const Row& row : rows) EXPECT_EQ("", Walk(row.name, row.steps));
}

// The sessions walk with the alarm screen's taps (subscribe, cancel) drawn
// too, the alarm server's own record judging the subscription after each step.
TEST_F(EverySessionWalk, TheAlarmSubscriptionFollowsTheSessions) {
  drawsSubscriptions_ = true;
  // 7017 (a subscription, the alarm server's drop, its tick) and 7029 (the
  // same, subscribed again while the server was away) found the subscription
  // gone from the alarm server's new session.
  WalkSeeds("VT_SUBSCRIPTION_WALK", 7000, 6, {7017, 7029});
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
