// The public facade against the stand-in gateway: registerApp from token to
// signed-in session, the guard on every operation, init's checks, and the
// texts the facade builds for the session.
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "kit/net/Reachability.h"
#include "messaging/analytics/AnalysisManager.h"
#include "messaging/analytics/Database.h"
#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/api/tests/ServiceOutcome.h"
#include "messaging/transport/KWSessionEvents.h"

namespace messaging::api {
namespace {

class FacadeTest : public testing::FacadeFixture {};

TEST_F(FacadeTest, RegisterSignsInAndTwoQuickMessagesShareOneSync) {
  Error error;
  EXPECT_FALSE(sdk_->kchatSendMsg("bob", "early", "", 1, 1, 1, 30, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 13);
  EXPECT_EQ(error->description, "KChat instance not running");

  registered();
  const auto tokens = gateway_->journal("token");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0]["client_id"].textOr(""), "client-1");
  EXPECT_EQ(tokens[0]["udid"].textOr(""), "udid-1");
  EXPECT_EQ(gateway_->journal("handshake").back()["authorization"].textOr("").rfind("KOAuth ", 0), 0u);
  EXPECT_EQ(sdk_->userId(), "10086");
  EXPECT_EQ(transport::KWCoreManager::sharedInstance()->fields().channel, "Mavo");
  EXPECT_EQ(analytics_->count("recordSDKInit"), 1u);

  gateway_->control(R"({"command": "stall"})");
  ASSERT_TRUE(sdk_->kchatSendMsg("bob", "one", "", 1, 1, 1, 30, &error)) << error->description;
  ASSERT_TRUE(sdk_->kchatSendMsg("bob", "two", "", 2, 1, 1, 30, &error));
  ASSERT_TRUE(sdk_->kchatSendMsg("42", "to the group", "", 3, 1, 2, 30, &error));
  gateway_->control(R"({"command": "stall", "on": false})");
  for (const char* line : {"sendMsg:1:ok:10086-conv-bob-1", "sendMsg:2:ok:10086-conv-bob-2",
                           "sendMsg:3:ok:10086-grou-G$42$1-1"})
    ASSERT_TRUE(delegate_->waitFor(line)) << line << dump();
  std::vector<int64_t> carried;
  for (const auto& s : gateway_->journal("sync"))
    if (s["folder"].textOr("") == "10086-conv-bob" && s["clientChanges"].intOr(0) > 0)
      carried.push_back(s["clientChanges"].intOr(0));
  EXPECT_EQ(carried, (std::vector<int64_t>{1, 1})) << "the second joined the folder's next request";
  EXPECT_EQ(delegate_->countPrefix("sendMsg:"), 3u);

  KChatSDK::purgeSharedInstance();
  sdk_ = KChatSDK::sharedInstance();
  EXPECT_FALSE(sdk_->kchatSendMsg("bob", "late", "", 4, 1, 1, 30, &error));
  EXPECT_EQ(error->code, 13);
}

TEST_F(FacadeTest, RegisterWithAMissingArgumentReportsWithoutTraffic) {
  sdk_->registerApp("udid-1", "client-1", "", delegate_);
  EXPECT_EQ(delegate_->dump(), "auth:21\n");
  EXPECT_TRUE(gateway_->journal("token").empty());
  EXPECT_TRUE(gateway_->journal("http").empty());
}

// A registration made while a logout waits is answered after it, its early
// failure too (here its missing secret, which once was told at once, ahead
// of the logout's outcome); the sign-in after the registration after both.
TEST_F(FacadeTest, ARegistrationsEarlyFailureIsAnsweredInTheOrderTheHostMadeIt) {
  registered();
  gateway_->control(R"({"command": "stall"})");
  sdk_->kchatLogout(10);
  sdk_->registerApp("udid-1", "client-1", "", delegate_);
  Error error;
  using testing::GatewayStandIn;
  ASSERT_TRUE(sdk_->kchatLogin(GatewayStandIn::kUser, GatewayStandIn::kPassword, false, 10, &error));
  drain();
  EXPECT_EQ(delegate_->countPrefix("auth:21"), 0u) << "answered ahead of the logout\n" << dump();
  gateway_->control(R"({"command": "stall", "on": false})");
  ASSERT_TRUE(delegate_->waitFor("auth:ok", 2)) << dump();
  std::vector<std::string> outcomes;
  for (const auto& line : delegate_->lines())
    if (line.rfind("auth:", 0) == 0 || line.rfind("logout:", 0) == 0) outcomes.push_back(line);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"auth:ok", "logout:ok", "auth:21", "auth:ok"})) << dump();
}

// A result code pushed on the session while the host's control requests
// wait for the gateway, which holds its answers. With a logout or close
// ending that very session and nothing behind it, the code is told as it
// comes and the gateway has ended the session: the leave is answered at once
// (it once heard the loss, then its time-out 10 s on); the keep-alive and
// pre-close sent on that session end with their time-outs, as after any
// answered logout. With no leave under way the session goes on, and they
// hear the gateway's answers.
TEST_F(FacadeTest, ACodeOnTheSessionALeaveIsEndingIsToldAndAnswersTheLeave) {
  enum class Leave { None, Logout, Close };
  struct Row {
    const char* name;
    int code;
    Leave leave;
    const char* text;
    std::vector<std::string> atOnce, afterTheirTime;
  };
  const Row rows[] = {
      {"401 while a logout waits", 401, Leave::Logout, "401 auth error", {"auth:16", "logout:ok"},
       {"keepAlive:32", "timeout:-5:32"}},
      {"902 while a close waits", 902, Leave::Close, "902/903 auth expired", {"auth:16", "close:ok"},
       {"keepAlive:32", "timeout:-5:32"}},
      {"903 while a logout waits", 903, Leave::Logout, "902/903 auth expired", {"auth:16", "logout:ok"},
       {"keepAlive:32", "timeout:-5:32"}},
      {"401 with no leave under way", 401, Leave::None, "401 auth error", {"auth:16"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    delegate_ = std::make_shared<testing::RecordingDelegate>();
    registered();
    const size_t heard = delegate_->lines().size();
    gateway_->control(R"({"command": "stall"})");
    sdk_->kchatKeepAlive(10);
    sdk_->kchatPreClose(10);
    if (row.leave == Leave::Logout) sdk_->kchatLogout(10);
    if (row.leave == Leave::Close) sdk_->kchatClose(10);
    drain();
    gateway_->control(R"({"command": "push", "sort": 257, "code": )" + std::to_string(row.code) + "}");
    auto outcomes = [&] {
      std::vector<std::string> out;
      const auto lines = delegate_->lines();
      for (size_t i = heard; i < lines.size(); ++i)
        for (const char* kind : {"auth:", "logout:", "close:", "keepAlive:", "preClose:", "timeout:"})
          if (lines[i].rfind(kind, 0) == 0) out.push_back(lines[i]);
      return out;
    };
    ASSERT_TRUE(delegate_->waitFor("auth:16")) << dump();
    if (row.leave != Leave::None)
      ASSERT_TRUE(delegate_->waitFor(row.leave == Leave::Logout ? "logout:ok" : "close:ok")) << dump();
    drain();
    EXPECT_EQ(outcomes(), row.atOnce) << dump();
    const auto told = delegate_->authTexts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], row.text);
    if (row.leave == Leave::None) {
      // The session goes on: the gateway answers what waits once it lets go.
      gateway_->control(R"({"command": "stall", "on": false})");
      ASSERT_TRUE(delegate_->waitFor("preClose:ok")) << dump();
      EXPECT_EQ(outcomes(), (std::vector<std::string>{"auth:16", "keepAlive:ok", "preClose:ok"})) << dump();
      EXPECT_TRUE(sdk_->isRunning(nullptr));
    } else {
      // The session is gone: nothing signs it in again, and what was sent on
      // it ends once its time has passed.
      clock_->advance(std::chrono::seconds(9));
      drain();
      EXPECT_EQ(outcomes(), row.atOnce) << dump();
      clock_->advance(std::chrono::seconds(2));
      ASSERT_TRUE(delegate_->waitFor("timeout:-5:32")) << dump();
      drain();
      std::vector<std::string> all = row.atOnce;
      all.insert(all.end(), row.afterTheirTime.begin(), row.afterTheirTime.end());
      auto ended = outcomes();
      std::sort(ended.begin() + static_cast<std::ptrdiff_t>(row.atOnce.size()), ended.end());
      EXPECT_EQ(ended, all) << dump();
      gateway_->control(R"({"command": "stall", "on": false})");
      clock_->advance(std::chrono::seconds(60));
      drain();
      const auto state = kit::Value::parseJson(gateway_->control(R"({"command": "state"})"));
      ASSERT_TRUE(state.ok());
      EXPECT_EQ(state.value()["signed_in"].intOr(-1), 0) << dump();
      EXPECT_FALSE(sdk_->isRunning(nullptr));
      EXPECT_EQ(outcomes().size(), all.size()) << dump();
    }
    // The next row starts from a fresh facade.
    KChatSDK::purgeSharedInstance();
    sdk_ = KChatSDK::sharedInstance();
    sdk_->setAnalytics(analytics_, analytics_);
    gateway_->control(R"({"command": "reset"})");
  }
}

TEST_F(FacadeTest, InitChecksItsArgumentsAndRunsOnce) {
  std::filesystem::create_directories(dir_ / "cache");
  std::ofstream(dir_ / "file") << "x";
  struct Case {
    std::string path;
    std::optional<std::string> clientId;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {(dir_ / "cache").string(), std::nullopt, 21, "clientId can't be nil!"},
      {(dir_ / "cache").string(), std::string(""), 21, "clientId can't be nil!"},
      {(dir_ / "absent").string(), std::string("c"), 21, "cache path is not exist"},
      {(dir_ / "file").string(), std::string("c2"), 24, "cache path is not directory"},
  };
  for (const auto& c : cases) {
    Error error;
    EXPECT_FALSE(sdk_->init(c.path, 1, "ch", c.clientId, "1.0", "EN", delegate_, &error)) << c.path;
    ASSERT_TRUE(error) << c.path;
    EXPECT_EQ(error->code, c.code) << c.path;
    EXPECT_EQ(error->description, c.text) << c.path;
  }
  EXPECT_EQ(transport::KWCoreManager::sharedInstance()->fields().clientId, "c2") << "kept from the failed init";
  Error error;
  ASSERT_TRUE(sdk_->init((dir_ / "cache").string(), 1, "ch", "c3", "1.0", "EN", delegate_, &error));
  EXPECT_TRUE(sdk_->init((dir_ / "file").string(), 2, "other", "c4", "2.0", "CN", delegate_, &error));
  EXPECT_EQ(transport::KWCoreManager::sharedInstance()->fields().clientId, "c3") << "a second init changes nothing";
}

// A sign-in the facade takes is answered once; one it cannot take (an absent
// or empty text, which the connection never signs in with, or no connection
// before init) is refused at once instead of left unanswered for ever.
TEST_F(FacadeTest, ASignInThatCannotGoOutIsRefusedAtOnce) {
  struct Case {
    const char* name;
    std::function<bool(KChatSDK&, Error*)> signIn;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"no user", [](KChatSDK& s, Error* e) { return s.kchatLogin(std::nullopt, "p", false, 10, e); }, 11,
       "username or password is null"},
      {"empty user", [](KChatSDK& s, Error* e) { return s.kchatLogin("", "p", false, 10, e); }, 11,
       "username or password is null"},
      {"empty password", [](KChatSDK& s, Error* e) { return s.kchatLogin("u", "", true, 10, e); }, 11,
       "username or password is null"},
      {"no token", [](KChatSDK& s, Error* e) { return s.kchatLoginWithToken(std::nullopt, "r", false, 10, e); }, 11,
       "token is null"},
      {"empty token", [](KChatSDK& s, Error* e) { return s.kchatLoginWithToken("", "r", false, 10, e); }, 11,
       "token is null"},
      {"before init", [](KChatSDK& s, Error* e) { return s.kchatLogin("u", "p", false, 10, e); }, 13,
       "KChat instance not running"},
  };
  for (const Case& c : cases) {
    Error error;
    EXPECT_FALSE(c.signIn(*sdk_, &error)) << c.name;
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->code, c.code) << c.name;
    EXPECT_EQ(error->description, c.text) << c.name;
  }
  std::filesystem::create_directories(dir_ / "cache");
  Error error;
  ASSERT_TRUE(sdk_->init((dir_ / "cache").string(), 1, "ch", "c", "1.0", "EN", delegate_, &error));
  for (const Case& c : cases)
    if (c.code == 11) EXPECT_FALSE(c.signIn(*sdk_, &error)) << c.name << ", after init";
  drain();
  EXPECT_TRUE(gateway_->journal("connect").empty()) << "a refused sign-in went out";
  EXPECT_EQ(delegate_->countPrefix("auth:"), 0u) << delegate_->dump();
}

// The host lets the facade go from inside a callback, holding no other
// reference: the facade is destroyed off its own queues (whose threads its
// destruction joins), its connection goes, and nothing more is told.
TEST_F(FacadeTest, PurgeFromInsideACallbackLetsTheLastReferenceGoElsewhere) {
  registered();
  std::atomic<bool> purged{false};
  std::atomic<size_t> heard{0};
  delegate_->onSendMsg = [&](KChatSDK*, int64_t, int64_t, const std::optional<std::string>&, const Error&) {
    KChatSDK::purgeSharedInstance();
    heard = delegate_->lines().size();
    purged = true;
  };
  gateway_->control(R"({"command": "stall"})");
  Error error;
  ASSERT_TRUE(sdk_->kchatSendMsg("bob", "last words", "", 3, 1, 1, 30, &error));
  drain();
  const std::weak_ptr<KChatSDK> facade = sdk_;
  sdk_.reset();
  gateway_->control(R"({"command": "stall", "on": false})");
  ASSERT_TRUE(waitFor([&] { return purged.load() && facade.expired(); })) << dump();
  EXPECT_TRUE(waitFor([&] {
    const auto state = kit::Value::parseJson(gateway_->control(R"({"command": "state"})"));
    return state.ok() && state.value()["connections"].intOr(-1) == 0;
  })) << "the released facade's connection stayed\n" << dump();
  clock_->advance(std::chrono::minutes(5));
  EXPECT_EQ(delegate_->lines().size(), heard.load()) << "told after the release\n" << dump();
}

// A request made before a release and answered after it starts and tells
// nothing, whether the release was a purge or an unInitkchat: registerApp's
// token (which once set the released facade up and signed it in), a short
// request, a service call. After an unInitkchat the next run's requests are
// answered; a purged facade takes none.
TEST_F(FacadeTest, LateAnswersAfterAReleaseStartAndTellNothing) {
  std::filesystem::create_directories(kit::Paths::documents());
  struct Row {
    const char* name;
    const char* path;  // held at the gateway until after the release
    bool registered;   // signed in first
    bool purge;
    std::function<void(KChatSDK&, std::shared_ptr<testing::Outcome>)> ask;  // on a thread of its own
  };
  const auto registration = [this](KChatSDK& sdk, std::shared_ptr<testing::Outcome>) {
    sdk.registerApp("udid-1", "client-1", "secret", delegate_);
  };
  const auto shortRequest = [](KChatSDK& sdk, std::shared_ptr<testing::Outcome>) {
    sdk.dormaShortRequest("/echo", "POST", "a=1", 41, 10, std::nullopt, std::nullopt, {}, nullptr);
  };
  const auto serviceCall = [](KChatSDK& sdk, std::shared_ptr<testing::Outcome> outcome) {
    sdk.chatRoomCalls().chatRoomGetMembers("r100", outcome->result());
  };
  const Row rows[] = {
      {"registration, purged", "/app/token", false, true, registration},
      {"registration, uninitialised", "/app/token", false, false, registration},
      {"registration over a run, uninitialised", "/app/token", true, false, registration},
      {"short request, purged", "/echo", true, true, shortRequest},
      {"short request, uninitialised", "/echo", true, false, shortRequest},
      {"service call, purged", "/groupuser/get_chat_room_user_list", true, true, serviceCall},
      {"service call, uninitialised", "/groupuser/get_chat_room_user_list", true, false, serviceCall},
  };
  // Runs the main run loop (HTTP requests start and answer there) until `done`, 20 s at most.
  const auto pumpUntil = [](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i)
      kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(10));
    return done();
  };
  for (const Row& row : rows) {
    sdk_.reset();
    KChatSDK::purgeSharedInstance();
    sdk_ = KChatSDK::sharedInstance();
    delegate_ = std::make_shared<testing::RecordingDelegate>();
    if (row.registered) registered();
    const size_t held = gateway_->journalCount("held");
    gateway_->control(R"({"command": "hold", "path": ")" + std::string(row.path) + R"("})");
    auto outcome = std::make_shared<testing::Outcome>();
    // Joined however the row ends (a registration waits for its token).
    std::jthread asking([&, sdk = sdk_] { row.ask(*sdk, outcome); });
    ASSERT_TRUE(pumpUntil([&] { return gateway_->journalCount("held") > held; })) << row.name << "\n" << dump();
    if (row.purge)
      KChatSDK::purgeSharedInstance();
    else
      sdk_->unInitkchat();
    const size_t heard = delegate_->lines().size(), connects = gateway_->journalCount("connect");
    gateway_->control(R"({"command": "release", "path": ")" + std::string(row.path) + R"(", "stop_holding": true})");
    asking.join();
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(300));
    drain();
    EXPECT_EQ(delegate_->lines().size(), heard) << row.name << ": told after the release\n" << dump();
    EXPECT_FALSE(outcome->line) << row.name << ": " << *outcome->line;
    EXPECT_EQ(gateway_->journalCount("connect"), connects) << row.name << ": a released facade connected\n" << dump();
    EXPECT_FALSE(sdk_->isRunning(nullptr)) << row.name;
    // The next run's requests are answered; a purged facade takes none.
    const size_t opened = gateway_->journalCount("http_open");
    sdk_->setDelegate(delegate_);
    sdk_->dormaShortRequest("/echo", "POST", "b=2", 42, 10, std::nullopt, std::nullopt, {}, nullptr);
    if (row.purge) {
      drain();
      EXPECT_EQ(gateway_->journalCount("http_open"), opened) << row.name << ": a purged facade sent a request";
      Error error;
      EXPECT_FALSE(sdk_->init(kit::Paths::documents().string(), 1, "c", "client-1", "1.0", "CN", delegate_, &error))
          << row.name;
      EXPECT_EQ(error ? error->code : 0, 13) << row.name;
      sdk_->registerApp("udid-1", "client-1", "secret", delegate_);
      EXPECT_EQ(gateway_->journalCount("http_open"), opened) << row.name << ": a purged facade asked for a token";
    } else {
      EXPECT_TRUE(pumpUntil([&] { return delegate_->countPrefix("short:42:ok") == 1; }))
          << row.name << ": the next run's request was not answered\n" << dump();
    }
  }
}

// The host reconnects and at once logs out (here from inside a message's
// outcome, so that both pass the facade's guard while still signed in): the
// logout comes after the reconnection, which gives way to it, and the
// connection stays down however long the clock runs on.
TEST_F(FacadeTest, AReconnectionThenALogoutEndSignedOut) {
  registered();
  const size_t connected = delegate_->count("connected");
  const auto heard = delegate_->onSendMsg;
  std::atomic<bool> asked{false};
  delegate_->onSendMsg = [&, heard](KChatSDK* sdk, int64_t tag, int64_t time, const std::optional<std::string>& id,
                                    const Error& e) {
    heard(sdk, tag, time, id, e);
    if (asked.exchange(true)) return;
    sdk_->kchatReconnect();
    sdk_->kchatLogout(10);
  };
  Error error;
  ASSERT_TRUE(sdk_->kchatSendMsg("bob", "bye", "", 1, 1, 1, 30, &error));
  ASSERT_TRUE(delegate_->waitFor("logout:31")) << dump();
  // Every tick of the reconnection schedule passes; a reconnection that did
  // not give way would be signed in within the second after one.
  for (int i = 0; i < 4; ++i) {
    clock_->advance(std::chrono::seconds(30));
    EXPECT_FALSE(delegate_->waitFor("connected", connected + 1, std::chrono::seconds(1))) << dump();
  }
  const auto state = kit::Value::parseJson(gateway_->control(R"({"command": "state"})"));
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state.value()["signed_in"].intOr(-1), 0) << dump();
  EXPECT_FALSE(sdk_->isRunning(nullptr));
  EXPECT_EQ(delegate_->count("connected"), connected) << dump();
  EXPECT_EQ(delegate_->countPrefix("logout:"), 1u) << dump();
}

TEST_F(FacadeTest, ThumbnailsUpToTheLimitAreValid) {
  std::ofstream(dir_ / "ok.jpg") << std::string(51'200, 'a');
  std::ofstream(dir_ / "big.jpg") << std::string(51'201, 'a');
  const std::pair<std::string, int> cases[] = {{"ok.jpg", 0}, {"big.jpg", 22}, {"absent.jpg", 21}};
  for (const auto& [name, code] : cases) {
    Error error;
    EXPECT_EQ(KChatSDK::isValidThumbnail((dir_ / name).string(), &error), code == 0) << name;
    EXPECT_EQ(error ? error->code : 0, code) << name;
  }
}

TEST_F(FacadeTest, NoticeTextsAreJsonWhateverTheirArguments) {
  registered();
  Error error;
  ASSERT_TRUE(sdk_->kchatSetUnreadNumber(5, 7, &error));
  ASSERT_TRUE(sdk_->kchatSendNoticeMessage("bob\",\"to\":\"eve", 3, "say \"hi\"", &error));
  ASSERT_TRUE(sdk_->kchatSendContactAddress("\"13800000000\",\"13900000000\"", 8, 10, &error));
  ASSERT_TRUE(sdk_->kchatSendContactAddress("1]}, \"x\": {\"y\": [2", 9, 10, &error));
  ASSERT_TRUE(delegate_->waitForPrefix("appService:9:", 1)) << dump();
  ASSERT_TRUE(waitFor([&] { return gateway_->journal("notice_in").size() == 2; })) << dump();
  const auto notices = gateway_->journal("notice_in");
  auto unread = kit::Value::parseJson(notices[0]["text"].textOr(""));
  ASSERT_TRUE(unread.ok());
  EXPECT_EQ(unread.value()["type"].intOr(0), 200);
  EXPECT_EQ(unread.value()["num"].textOr(""), "5");
  EXPECT_TRUE(unread.value()["num"].isString());
  EXPECT_EQ(unread.value()["tag"].intOr(0), 7);
  auto notice = kit::Value::parseJson(notices[1]["text"].textOr(""));
  ASSERT_TRUE(notice.ok()) << notices[1]["text"].textOr("");
  EXPECT_EQ(notice.value()["from"].textOr(""), "10086");
  EXPECT_EQ(notice.value()["to"].textOr(""), "bob\",\"to\":\"eve");
  EXPECT_EQ(notice.value()["content"].textOr(""), "say \"hi\"");
  const auto services = gateway_->journal("service");
  ASSERT_EQ(services.size(), 2u);
  auto tels = kit::Value::parseJson(services[0]["content"].textOr(""));
  ASSERT_TRUE(tels.ok());
  EXPECT_EQ(tels.value()["data"]["tels"].size(), 2u);
  auto odd = kit::Value::parseJson(services[1]["content"].textOr(""));
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(odd.value()["data"]["tels"].size(), 1u) << "one item, not a changed document";
  EXPECT_FALSE(odd.value().contains("x"));
}

// A host that gives no monitor (as the push facade does) still has its
// session follow the network: the facade makes a monitor of its own. On
// Wi-Fi the connection tries the gateway's Wi-Fi port after the first, the
// bytes it moves are counted as Wi-Fi traffic, a lost network marks the
// session disconnected and its return reconnects at once, with no clock
// moving. (These stand-in settings make that monitor a manual one.)
TEST_F(FacadeTest, WithoutAHostsMonitorTheFacadeWatchesTheNetworkItself) {
  using kit::net::ReachabilityStatus;
  gateway_->control(R"({"command": "refuse", "roles": ["primary"]})");
  registered();
  EXPECT_EQ(transport::KWCoreManager::sharedInstance()->fields().netState, "WiFi");
  const auto connects = gateway_->journal("connect");
  ASSERT_FALSE(connects.empty()) << dump();
  EXPECT_EQ(connects.front()["role"].textOr(""), "wifi") << "the Wi-Fi port after the refused first\n" << dump();

  // What the sign-in moved is counted, as Wi-Fi traffic of today.
  auto traffic = analytics::AnalysisManager::sharedInstance()->trafficStatistics();
  ASSERT_TRUE(traffic);
  traffic->flush();
  std::map<std::string, std::map<std::string, int64_t>> rows;
  analytics::Database db(kit::Paths::documents() / analytics::TrafficStatistics::kDatabaseName);
  db.run("SELECT * FROM Traffic", {}, [&](sqlite3_stmt* row) {
    auto& r = rows[analytics::Database::text(row, 1) + "@" + analytics::Database::text(row, 2)];
    for (int c = 3; c < analytics::Database::columns(row); ++c)
      r[analytics::Database::name(row, c)] = analytics::Database::integer(row, c);
  });
  const std::string today = "@" + transport::CoreHelper::today();
  ASSERT_TRUE(rows.count(analytics::TrafficStatistics::kWifiRow + today)) << "no Wi-Fi row of today";
  const auto& wifi = rows[analytics::TrafficStatistics::kWifiRow + today];
  EXPECT_GT(wifi.at("chat_request"), 0);
  EXPECT_GT(wifi.at("chat_response"), 0);
  EXPECT_EQ(rows[analytics::TrafficStatistics::kMobileRow + today]["total"], 0);

  // The network goes: the session is marked disconnected, no retry follows.
  auto monitor = std::dynamic_pointer_cast<kit::net::ManualReachabilityMonitor>(sdk_->reachabilityMonitor());
  ASSERT_TRUE(monitor) << "the session follows a monitor of the facade's own";
  // The first port serves again before the network goes (the stand-in
  // answers once its listener is back): the return below finds it.
  const auto accepted = kit::Value::parseJson(gateway_->control(R"({"command": "accept", "roles": ["primary"]})"));
  ASSERT_TRUE(accepted.ok() && accepted.value()["serving"]["primary"].boolOr(false)) << dump();
  const std::string lost = "state:" + std::to_string(transport::KWStateDisconnected);
  const size_t losses = delegate_->count(lost), handshakes = gateway_->journal("handshake").size();
  const size_t disconnects = delegate_->count("disconnect");
  monitor->setStatus(ReachabilityStatus::NotReachable);
  kit::RunLoop::main().runOnce();  // the monitor reports on the main run loop
  // The loss is told once: the state, then onDisconnect.
  ASSERT_TRUE(delegate_->waitFor("disconnect", disconnects + 1)) << dump();
  EXPECT_EQ(delegate_->count(lost), losses + 1) << dump();
  Error error;
  EXPECT_FALSE(sdk_->isRunning(&error));
  EXPECT_EQ(error ? error->code : 0, 31);
  EXPECT_EQ(transport::KWCoreManager::sharedInstance()->fields().netState, "");
  // It comes back: the session signs in again at once, on the first port.
  const size_t connected = delegate_->count("connected");
  monitor->setStatus(ReachabilityStatus::ReachableViaWiFi);
  kit::RunLoop::main().runOnce();
  ASSERT_TRUE(delegate_->waitFor("connected", connected + 1)) << dump();
  EXPECT_TRUE(sdk_->isRunning(nullptr));
  EXPECT_EQ(gateway_->journal("handshake").size(), handshakes + 1);
  EXPECT_EQ(gateway_->journal("connect").back()["role"].textOr(""), "primary");
  EXPECT_EQ(transport::KWCoreManager::sharedInstance()->fields().netState, "WiFi");
}

// The network changes, again and again, while another thread takes the
// facade down: a report reaches the live session or nothing, and once
// unInitkchat has returned no report runs (ThreadSanitizer watches both).
TEST_F(FacadeTest, NetworkChangesDuringUnInitReachNoSessionThatHasGone) {
  using kit::net::ReachabilityStatus;
  auto monitor = std::make_shared<kit::net::ManualReachabilityMonitor>(ReachabilityStatus::ReachableViaWiFi);
  sdk_->setReachabilityMonitor(monitor);
  registered();
  bool reachable = true;
  auto flip = [&] {
    reachable = !reachable;
    monitor->setStatus(reachable ? ReachabilityStatus::ReachableViaWiFi : ReachabilityStatus::NotReachable);
    kit::RunLoop::main().runOnce();  // the monitor reports on the main run loop
  };
  const std::string lost = "state:" + std::to_string(transport::KWStateDisconnected);
  const size_t before = delegate_->count(lost);
  flip();
  ASSERT_TRUE(delegate_->waitFor(lost, before + 1)) << "the session follows the monitor\n" << dump();

  std::atomic<bool> done{false};
  std::thread teardown([&] {
    sdk_->unInitkchat();
    done = true;
  });
  // Each loss waits (a second at most: the session may be gone) until the
  // session has told it, so the changes keep pace with the session instead
  // of flooding its queue.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  size_t flips = 0;
  while (!done && std::chrono::steady_clock::now() < limit) {
    const size_t seen = delegate_->count(lost);
    flip();
    ++flips;
    if (!reachable) delegate_->waitFor(lost, seen + 1, std::chrono::seconds(1));
  }
  teardown.join();
  ASSERT_TRUE(done) << "unInitkchat did not return";
  const size_t heard = delegate_->lines().size();
  for (int i = 0; i < 4; ++i) flip();
  EXPECT_EQ(delegate_->lines().size(), heard) << "heard after unInitkchat:\n" << dump();
  EXPECT_GT(flips, 0u);
}

}  // namespace
}  // namespace messaging::api
