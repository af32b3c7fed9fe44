// Through the function interface against the stand-ins on the virtual
// clock: a request that waits when its connection closes hears so at once,
// whatever it asked (a tree load, a record query, a stream, a camera's
// movement, an alarm subscription); and an alarm subscription is read from
// every alarm server it went to, stands on each that took it, and goes again
// with that server's next login only.
#include <gtest/gtest.h>

#include <condition_variable>

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/vpsdk/tests/AlarmServersStage.h"

namespace VPSdk::alarm_test {
namespace {

int OnMedia(int, int, int, const char*, int, char*, int, void*) { return 0; }

class AlarmServersTest : public AlarmServersStage {
 protected:
  // A fresh handle logged in with the tree, the first n alarm servers listed
  // and their sessions up.
  void FreshLogin(size_t n) {
    if (handle_ > 0) VPSDK_Destroy(handle_);
    handle_ = 0;
    for (auto* s : {server_.get(), dms_.get(), ads_[0].get(), ads_[1].get(), ads_[2].get()}) {
      ASSERT_TRUE(s->command("up") && s->command("unfault"));
      ASSERT_TRUE(s->waitFor([&] { return s->sessionsUp() == 0; }, kStepGuard)) << "the last handle's sessions ended";
    }
    std::vector<size_t> before;
    for (size_t i = 0; i < n; ++i) before.push_back(Subscriptions(i));
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &handle_));
    ASSERT_NO_FATAL_FAILURE(ListAlarmServers(n));
    ASSERT_NO_FATAL_FAILURE(LoginWithTheTree());
    for (size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(AlarmSessionUp(i)) << AlarmId(i);
      // The login's empty scheme has come: a fault told for the next
      // subscription is not spent on it.
      ASSERT_TRUE(Ads(i).waitFor([&] { return Subscriptions(i) > before[i]; }, kStepGuard)) << AlarmId(i);
      Settle(i);
    }
    ASSERT_TRUE(dms_->waitFor([&] { return dms_->sessionsUp() == 1; }, kStepGuard));
  }
  // The alarm server i drops its client and the module's tick logs in again.
  void DropAndLogInAgain(size_t i) {
    const size_t before = Subscriptions(i);
    ASSERT_TRUE(Ads(i).command("drop"));
    ASSERT_TRUE(Eventually([&] { return !AlarmModuleServes(i); }, kStepGuard));
    PassTheAlarmTick();
    ASSERT_TRUE(AlarmSessionUp(i)) << AlarmId(i);
    // Its empty scheme, and what the client sends again, have come.
    ASSERT_TRUE(Ads(i).waitFor([&] { return Subscriptions(i) > before; }, kStepGuard));
    Settle(i);
  }
  // Lets what the client sends on its own (a login's restore) arrive: a
  // pause for the delivery of the login's notice, then until no module on
  // its road to the alarm server i holds a message or waits for an answer.
  void Settle(size_t i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Eventually([&] { return Quiet(i); }, kStepGuard)) << "the client kept sending or waiting";
  }
  bool Quiet(size_t i) {
    auto client = LookupHandle(handle_);
    VPSDKEntityImpl* entity = client ? client->Entity() : nullptr;
    if (entity == nullptr) return true;
    if (entity->GetMsgCallbackModule()->GetMessageCount() != 0) return false;
    if (entity->GetServerMgrMdl()->GetMessageCount() != 0) return false;
    const VPSDKModulePtr module = ModuleOf(i);
    return !module || (module->GetMessageCount() == 0 && module->WaitingCount() == 0);
  }
};

// Each waiting request kind, its server taking it in and never answering,
// then closing the connection: the caller hears that the connection closed
// without its time-out passing (the clock never moves), and the client comes
// back by itself.
TEST_F(AlarmServersTest, AWaitingRequestHearsItsConnectionCloseAtOnce) {
  struct Row {
    const char* name;
    ::cms_test::CmsStandIn* server;
    const char* operation;
    std::function<int()> call;
  };
  VPSDKRecordQuery query = CameraHour();
  VPSDKRealInfo real{};
  snprintf(real.channelId, sizeof real.channelId, "%s", kCamera);
  real.rightFlag = 1;
  real.mediaType = 1;
  VPSDKPtzInfo ptz = CameraPtzStep();
  const Row rows[] = {
      {"the tree load", server_.get(), "cuGetOrgTree",
       [&] {
         int length = 0;
         return VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs);
       }},
      {"a record query", server_.get(), "cuQueryRecord",
       [&] {
         int count = 0;
         return VPSDK_QueryRecord(handle_, &query, &count, kTimeoutMs);
       }},
      {"a live stream's open", server_.get(), "cuRequestVideo",
       [&] {
         int seq = 0;
         return VPSDK_StartRealStream(handle_, &seq, &real, &OnMedia, nullptr, kTimeoutMs);
       }},
      {"a camera's movement", dms_.get(), "cuPtz", [&] { return VPSDK_PtzDirection(handle_, &ptz, kTimeoutMs); }},
      {"an alarm subscription", ads_[0].get(), "SetAlarmEnable", [&] { return Subscribe(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(FreshLogin(1));
    const size_t before = row.server->linesOf(row.operation).size();
    ASSERT_TRUE(row.server->command("fault " + std::string(row.operation) + "#" + std::to_string(before + 1) +
                                    ":silent"));
    std::atomic<int> got{-99};
    std::thread caller([&] { got = row.call(); });
    const bool arrived =
        row.server->waitFor([&] { return row.server->linesOf(row.operation).size() > before; }, kStepGuard);
    EXPECT_TRUE(row.server->command("drop"));
    const bool heard = Eventually([&] { return got.load() != -99; }, kStepGuard);
    // Else the clock ends the wait, whatever came of the request.
    for (int i = 0; i < 400 && got.load() == -99; ++i) {
      clock_.advance(kTimeoutMs);
      Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(50));
    }
    caller.join();
    ASSERT_TRUE(arrived) << "the request reached its server";
    EXPECT_TRUE(heard) << "answered without the clock moving";
    EXPECT_EQ(VPSDK_RET_CONNECTION_CLOSED, got.load());
  }
}

// While the central connection is down (its loss stops the modules that
// route to the device and alarm servers until the client is back), a
// request the user makes is answered at once that it did not go out: the
// caller does not wait out its time-out (the clock never moves).
TEST_F(AlarmServersTest, ARequestMadeWhileTheCentralConnectionIsDownIsAnsweredAtOnce) {
  VPSDKRecordQuery query = CameraHour();
  VPSDKPtzInfo ptz = CameraPtzStep();
  const std::pair<const char*, std::function<int()>> rows[] = {
      {"the tree load",
       [&] {
         int length = 0;
         return VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs);
       }},
      {"a record query",
       [&] {
         int count = 0;
         return VPSDK_QueryRecord(handle_, &query, &count, kTimeoutMs);
       }},
      {"a camera's movement", [&] { return VPSDK_PtzDirection(handle_, &ptz, kTimeoutMs); }},
      {"an alarm subscription", [&] { return Subscribe(); }},
      {"a cancellation", [&] { return Cancel(); }},
  };
  ASSERT_NO_FATAL_FAILURE(FreshLogin(1));
  ASSERT_TRUE(server_->command("down"));
  ASSERT_TRUE(Eventually([&] { return AdsModules().empty() && dms_->sessionsUp() == 0; }, kStepGuard))
      << "the loss stopped the routing modules";
  for (const auto& [name, call] : rows) {
    SCOPED_TRACE(name);
    bool moved = false;
    const int got = OnTheClock(call, &moved, std::chrono::milliseconds(3000));
    EXPECT_FALSE(moved) << "answered without the clock moving (got " << got << ")";
    EXPECT_NE(VPSDK_RET_SUCCESS, got);
  }
}

// The user logs out while a tree load waits: the logout ends the connection
// once the central server answered it, and the load hears so then, not at
// its time-out.
TEST_F(AlarmServersTest, ALogoutUnderATreeLoadAnswersTheLoad) {
  ASSERT_NO_FATAL_FAILURE(FreshLogin(1));
  const size_t before = server_->linesOf("cuGetOrgTree").size();
  ASSERT_TRUE(server_->command("fault cuGetOrgTree#" + std::to_string(before + 1) + ":silent"));
  std::atomic<int> got{-99};
  std::thread caller([&] {
    int length = 0;
    got = VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs);
  });
  const bool arrived = server_->waitFor([&] { return server_->linesOf("cuGetOrgTree").size() > before; }, kStepGuard);
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Logout(handle_, kTimeoutMs));
  const bool heard = Eventually([&] { return got.load() != -99; }, kStepGuard);
  for (int i = 0; i < 400 && got.load() == -99; ++i) {
    clock_.advance(kTimeoutMs);
    Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(50));
  }
  caller.join();
  ASSERT_TRUE(arrived) << "the load reached the central server";
  EXPECT_TRUE(heard) << "answered without the clock moving";
  EXPECT_EQ(VPSDK_RET_CONNECTION_CLOSED, got.load());
}

// The reading of the subscription's answers across the alarm servers it
// went to: the caller hears accepted when any server took it, "not
// connected" only when none could; it stands where it was taken (or may
// have been), so each such server's next login holds it again, and a server
// that could not take it or refused it holds nothing of it.
TEST_F(AlarmServersTest, ASubscriptionStandsOnEachServerThatTookIt) {
  struct Row {
    const char* name;
    size_t servers;
    std::vector<const char*> answers;  // per server: "" at once, else a fault action, "down": away
    int heard;                         // what the caller hears
    std::vector<bool> stands;          // per server: held after its next login
  };
  const int refused403 = ADSClientMdl::kRefusedBase + 403;
  const Row rows[] = {
      {"one server without a session", 2, {"", "down"}, VPSDK_RET_SUCCESS, {true, false}},
      {"the other server without a session", 2, {"down", ""}, VPSDK_RET_SUCCESS, {false, true}},
      {"a refusal answered before an acceptance", 2, {"status=403", "delay=0.3"}, VPSDK_RET_SUCCESS, {false, true}},
      {"no server with a session", 2, {"down", "down"}, ADSClientMdl::kNotLoggedIn, {false, false}},
      {"every server refuses", 2, {"status=403", "status=403"}, refused403, {false, false}},
      {"a connection closed before its answer, a refusal", 2, {"close", "status=403"}, VPSDK_RET_CONNECTION_CLOSED,
       {true, false}},
      {"three servers: at once, never answered, closed first", 3, {"", "silent", "close"}, VPSDK_RET_SUCCESS,
       {true, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(FreshLogin(row.servers));
    for (size_t i = 0; i < row.servers; ++i) {
      const std::string answer = row.answers[i];
      if (answer == "down") {
        ASSERT_TRUE(Ads(i).command("down"));
        ASSERT_TRUE(Eventually([&] { return !AlarmModuleServes(i); }, kStepGuard));
      } else if (!answer.empty()) {
        ASSERT_TRUE(AnswerNext(i, "SetAlarmEnable", answer));
      }
    }
    std::vector<size_t> before;
    for (size_t i = 0; i < row.servers; ++i) before.push_back(Subscriptions(i));
    EXPECT_EQ(row.heard, OnTheClock([&] { return Subscribe(); }));
    for (size_t i = 0; i < row.servers; ++i) {
      if (std::string(row.answers[i]) != "down")
        ASSERT_TRUE(Ads(i).waitFor([&] { return Subscriptions(i) > before[i]; }, kStepGuard)) << AlarmId(i);
    }
    // Every server comes back, and logs in again: what stands there goes
    // again, nothing else.
    for (size_t i = 0; i < row.servers; ++i) {
      SCOPED_TRACE(AlarmId(i));
      ASSERT_TRUE(Ads(i).command("up") && Ads(i).command("unfault"));
      ASSERT_NO_FATAL_FAILURE(DropAndLogInAgain(i));
      EXPECT_EQ(row.stands[i], Holds(i)) << "what the server's new session holds";
    }
  }
}

// A cancellation is unsure until every server that may hold the
// subscription has answered it: one that closed the connection first gets
// it again with its next login; one that answered does not.
TEST_F(AlarmServersTest, ACancellationIsUnsureUntilEveryServerAnswered) {
  ASSERT_NO_FATAL_FAILURE(FreshLogin(2));
  ASSERT_EQ(VPSDK_RET_SUCCESS, Subscribe());
  // The caller heard the first server's acceptance; the other's comes.
  ASSERT_TRUE(Eventually([&] { return Holds(0) && Holds(1); }, kStepGuard));
  ASSERT_TRUE(AnswerNext(1, "NotifyAlarmSchemeChange", "close"));
  EXPECT_EQ(VPSDK_RET_CONNECTION_CLOSED, OnTheClock([&] { return Cancel(); })) << "unknown at one server";
  EXPECT_TRUE(LookupHandle(handle_)->AlarmSubscription().CancellationUnsure());
  EXPECT_FALSE(Holds(0)) << "the server that answered holds nothing";
  const size_t first = Cancellations(0), second = Cancellations(1);
  ASSERT_NO_FATAL_FAILURE(DropAndLogInAgain(1));
  EXPECT_EQ(second + 1, Cancellations(1)) << "the unsure one goes again with the next login";
  EXPECT_FALSE(Holds(1));
  EXPECT_FALSE(LookupHandle(handle_)->AlarmSubscription().CancellationUnsure());
  ASSERT_NO_FATAL_FAILURE(DropAndLogInAgain(0));
  EXPECT_EQ(first, Cancellations(0)) << "the sure one does not";
  EXPECT_FALSE(Holds(0));
}

// A tap after an alarm server's new login (its empty scheme cleared what
// it held) whose notice the client reads only after the tap: what stands
// there is what the tap's answer left. Refused, nothing stands there (the
// client says so, and the next login sends nothing); accepted, the tap's
// document stands and goes again with the next login.
TEST_F(AlarmServersTest, ATapAfterALateLoginNoticeLeavesWhatItsAnswerSays) {
  struct Row {
    const char* name;
    const char* answer;  // "" at once
    int heard;
    bool stands;
  };
  for (const Row& row : {Row{"refused", "status=500", ADSClientMdl::kRefusedBase + 500, false},
                         Row{"accepted", "", VPSDK_RET_SUCCESS, true}}) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(FreshLogin(2));
    ASSERT_EQ(VPSDK_RET_SUCCESS, Subscribe());
    ASSERT_TRUE(Eventually([&] { return Holds(0) && Holds(1); }, kStepGuard));
    LossGate gate;
    IVPSDKFuncBase* alarm = LookupHandle(handle_)->Interface(VPSDK_INTERFACE_ALARM);
    ASSERT_EQ(0, alarm->SetCallback(&HoldAtTheLoss, &gate));
    const size_t emptyScheme = Subscriptions(0) + 1;
    ASSERT_TRUE(Ads(0).command("drop"));
    {
      std::unique_lock<std::mutex> lock(gate.mutex);
      ASSERT_TRUE(gate.cv.wait_for(lock, kStepGuard, [&] { return gate.reached; })) << "the loss was not told";
    }
    // The tick logs the session in again: its empty scheme reaches the
    // server, its notice waits behind the gate.
    PassTheAlarmTick();
    const bool loggedIn = Ads(0).waitFor([&] { return Subscriptions(0) >= emptyScheme; }, kStepGuard);
    if (row.answer[0] != '\0') EXPECT_TRUE(AnswerNext(0, "SetAlarmEnable", row.answer));
    std::atomic<int> got{-99};
    std::thread caller([&] { got = Subscribe(); });
    const bool arrived = loggedIn && Ads(0).waitFor([&] { return Subscriptions(0) >= emptyScheme + 1; }, kStepGuard);
    {
      std::lock_guard<std::mutex> lock(gate.mutex);
      gate.open = true;
      gate.cv.notify_all();
    }
    caller.join();
    alarm->RemoveCallback(&HoldAtTheLoss, &gate);
    ASSERT_TRUE(arrived) << "the login's empty scheme or the tap never reached the alarm server";
    // The other server took the tap: the caller hears accepted whatever the
    // first one said.
    EXPECT_EQ(VPSDK_RET_SUCCESS, got.load());
    Settle(0);
    EXPECT_EQ(emptyScheme + 1, Subscriptions(0)) << "nothing went again after the tap";
    EXPECT_EQ(row.stands, Holds(0));
    ASSERT_NO_FATAL_FAILURE(DropAndLogInAgain(0));
    EXPECT_EQ(row.stands, Holds(0)) << "the next login sends what stands there, and only that";
    EXPECT_EQ(emptyScheme + (row.stands ? 3u : 2u), Subscriptions(0));
    EXPECT_TRUE(Holds(1)) << "the other server held it throughout";
  }
}

}  // namespace
}  // namespace VPSdk::alarm_test
