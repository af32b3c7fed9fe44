// The gateway connection against the stand-in gateway on loopback: sign-in
// with each credential, refusals, result codes on any packet, bad frame
// headers, the host walk, closes, dispatch of replies and pushes, unread
// counts and the heartbeat.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/tests/TempRoot.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpConnection.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/tests/GatewayStandIn.h"
#include "messaging/transport/tests/RecordingSession.h"
#include "messaging/wire/tests/WireTestUtil.h"

namespace messaging::transport {
namespace {

using testing::GatewayKeys;
using testing::GatewayStandIn;
using testing::RecordingSession;

// Each test gets its own gateway, queue and connection, while the keys and the root directory
// serve the whole suite. Tests steer the gateway with JSON commands through control(), then
// compare two records: the lines session_ notes for what the connection reports, and the gateway's
// journal of what reached it.
class ConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new kit::testing::TempRoot();
    keys_ = new GatewayKeys(GatewayKeys::make(root_->path / "keys", 2048));
  }
  // The reverse of the order they were made in: the keys were made in a directory under root_.
  static void TearDownTestSuite() {
    delete keys_;
    delete root_;
  }
  // The main run loop is bound to the test's thread because the tests themselves run it, as the
  // refusal test does with runUntil().
  void SetUp() override {
    kit::RunLoop::main().bindToCurrentThread();
    gateway_ = std::make_unique<GatewayStandIn>(root_->path / ::testing::UnitTest::GetInstance()->current_test_info()->name(), *keys_);
    gateway_->applySettings(*keys_);
    KWCoreManager::purgeSharedInstance();
    HostsManager::purgeSharedInstance();
    // Must follow the purge, which would drop the instance this writes to. With "WWAN" the host
    // walk leaves out the Wi-Fi port unless a test sets another kind.
    setNet("WWAN");
    queue_ = std::make_unique<SerialQueue>("syncHttpConnection");
    // The callback returns a copy of opened_ on each call. No test here fills the list, so no
    // conversation counts as open.
    connection_ = std::make_unique<KWHttpConnection>(session_, *queue_, nullptr,
                                                     [this] { return opened_; });
  }
  // The connection was given a reference to the queue, so it goes first. Blocks still pending on
  // the main run loop are dropped last, so that none runs in the next test.
  void TearDown() override {
    connection_.reset();
    queue_.reset();
    gateway_.reset();
    kit::RunLoop::main().discardPending();
  }
  static void setNet(const std::string& state) {
    KWCoreManager::sharedInstance()->update([&](KWCoreFields& f) { f.netState = state; });
  }
  // Does not wait for the outcome: the caller waits for the line it expects in session_.
  void signIn(const char* password = GatewayStandIn::kPassword, bool background = false) {
    connection_->startWithUsername(GatewayStandIn::kUser, password, background, 10);
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so later failures in
  // that test may just follow from this one.
  void signedIn() {
    signIn();
    ASSERT_TRUE(session_.waitFor("auth:ok")) << dump();
  }
  std::string dump() const {
    std::string out;
    for (const auto& c : session_.calls()) out += c + "\n";
    return out + gateway_->journalText();
  }
  // Pushes `marker` as a notice after the other packets: once it is seen,
  // everything sent before it has been dispatched.
  void flush(const std::string& marker) {
    // The marker goes into the JSON as it is, so it must need no escaping. Use a new one for each
    // call in a test: a marker already seen would end the wait at once.
    gateway_->control(R"({"command": "push", "sort": 276, "content": ")" + marker + "\"}");
    ASSERT_TRUE(session_.waitFor("noticeCallback:" + marker)) << dump();
  }

  static kit::testing::TempRoot* root_;
  static GatewayKeys* keys_;
  std::unique_ptr<GatewayStandIn> gateway_;
  RecordingSession session_;
  std::vector<std::string> opened_;
  std::unique_ptr<SerialQueue> queue_;
  std::unique_ptr<KWHttpConnection> connection_;
};
kit::testing::TempRoot* ConnectionTest::root_ = nullptr;
GatewayKeys* ConnectionTest::keys_ = nullptr;

TEST_F(ConnectionTest, SignInDeciphersToUserPasswordAndKey) {
  signedIn();
  const auto calls = session_.calls();
  // Only the presence of these lines is checked, not their order.
  for (const char* expected : {"state:4", "isConnected:1", "user:10086", "connected", "auth:ok"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected << "\n" << dump();
  const auto basic = gateway_->journal("kbasic");
  ASSERT_EQ(basic.size(), 1u);
  EXPECT_EQ(basic[0]["user"].textOr(""), "alice");
  EXPECT_EQ(basic[0]["key_length"].intOr(0), 32);
  const auto handshake = gateway_->journal("handshake");
  ASSERT_EQ(handshake.size(), 1u);
  EXPECT_EQ(handshake[0]["provider"].textOr(""), "dorma");
  EXPECT_EQ(handshake[0]["authorization"].textOr("").rfind("KBasic ***(", 0), 0u);
  const auto mauth = connection_->mauth();
  ASSERT_TRUE(mauth);
  EXPECT_EQ(mauth->rfind("MAuth ", 0), 0u);
  EXPECT_EQ(KWCoreManager::sharedInstance()->fields().token, mauth);
  EXPECT_EQ(KWCoreManager::sharedInstance()->fields().userId, "10086");
  // substr(6) drops the six characters of "MAuth ", so the search is for the bare credential. The
  // journal may show its masked form but not the credential itself.
  EXPECT_EQ(gateway_->journalText().find(mauth->substr(6)), std::string::npos) << "token in the journal";
}

// Each refusal is the sign-in's one outcome: its socket goes, the state is
// idle, and nothing retries credentials the gateway refused.
TEST_F(ConnectionTest, EveryRefusedHandshakeIsAnAuthError) {
  // The three codes share one text and differ in the error number: 600 gives 14, 601 gives 15 and
  // 599 gives 16.
  const std::pair<int, const char*> cases[] = {{600, "auth:14 bad user or password"},
                                               {601, "auth:15 bad user or password"},
                                               {599, "auth:16 bad user or password"}};
  for (const auto& [code, expected] : cases) {
    gateway_->control(R"({"command": "refuse_code", "code": )" + std::to_string(code) + "}");
    // Signed in as a background sign-in, the kind that is otherwise retried, so that the retry
    // check at the end means something.
    signIn("wrong", true);
    EXPECT_TRUE(session_.waitFor(expected)) << code << "\n" << dump();
    // An empty block waits its turn behind what the queue already holds, so the handling of the
    // refusal queued there is over before the state and the last call are read.
    queue_->sync([] {});
    EXPECT_EQ(session_.state(), KWStateDisconnected) << code;
    EXPECT_EQ(session_.calls().back(), expected) << dump();
    // Asks the gateway itself whether the socket is gone. intOr(1) makes an answer without the
    // number count as still connected, so a bad answer cannot pass for a closed socket.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return kit::Value::parseJson(gateway_->control(R"({"command": "state"})")).value()["connections"].intOr(1) == 0; },
        std::chrono::seconds(20)))
        << "the refused socket stayed\n" << dump();
  }
  EXPECT_EQ(session_.count("connected"), 0u);
  EXPECT_EQ(session_.count("auth:ok"), 0u);
  // Earlier retry lines do not matter, only the last one. If none was recorded the text stays
  // empty and the check fails.
  std::string lastRetry;
  for (const auto& c : session_.calls())
    if (c.rfind("retry:", 0) == 0) lastRetry = c;
  EXPECT_EQ(lastRetry, "retry:0") << "a refused background sign-in is not retried\n" << dump();
}

// The code decides before the sort and callback id do. 401 has a text of its own, while 902 and
// 903 share one and so are counted together as two. The notice flush() sends afterwards must still
// arrive, so these codes do not end the dispatching.
TEST_F(ConnectionTest, ResultCodesEndAnyPacketsHandling) {
  signedIn();
  gateway_->control(R"({"command": "push", "sort": 257, "callbackId": "07", "code": 401, "content": "x"})");
  gateway_->control(R"({"command": "push", "sort": 1, "callbackId": "02", "code": 902})");
  gateway_->control(R"({"command": "push", "sort": 1, "callbackId": "02", "code": 903})");
  flush("end");
  EXPECT_EQ(session_.count("auth:16 401 auth error"), 1u) << dump();
  EXPECT_EQ(session_.count("auth:16 902/903 auth expired"), 2u) << dump();
  EXPECT_EQ(session_.count("syncContent:"), 0u);
}

TEST_F(ConnectionTest, OutOfStepHeadersAreReportedAsALossThenSignInAgainWithTheGatewayCredential) {
  signedIn();
  const char* headers[] = {"020000000000", "010000000010", "020000989680"};
  // Starts at 1 for the "connected" of signedIn(): waitFor() counts from the start of the test, so
  // the three bad headers wait for the second, third and fourth.
  size_t round = 1;
  for (const char* header : headers) {
    gateway_->control(std::string(R"({"command": "bad_header", "header": ")") + header + "\"}");
    ++round;
    ASSERT_TRUE(session_.waitFor("connected", round)) << header << "\n" << dump();
  }
  const auto handshakes = gateway_->journal("handshake");
  ASSERT_EQ(handshakes.size(), 4u);
  // Handshake 0 is the first sign-in with the password, so the check begins at 1; the other three
  // must carry the gateway's credential.
  for (size_t i = 1; i < handshakes.size(); ++i)
    EXPECT_EQ(handshakes[i]["authorization"].textOr("").rfind("MAuth ***(", 0), 0u) << i;
  // Each loss is told once, so what waited on the stream ends; the new socket
  // is the connection's own, not a retry on the schedule.
  EXPECT_EQ(session_.count("loss"), 3u) << dump();
  EXPECT_EQ(session_.count("disconnection"), 0u) << dump();
}

TEST_F(ConnectionTest, HostWalkTriesTheWifiPortOnlyOnWifi) {
  gateway_->control(R"({"command": "refuse", "roles": ["primary"]})");
  const std::pair<const char*, const char*> cases[] = {{"WiFi", "wifi"}, {"WWAN", "fallback"}};
  // Counts over both cases, since the recorded lines and the journal are not cleared between them:
  // the WWAN case waits for the second "connected" and the second "disconnection".
  size_t round = 0;
  for (const auto& [net, role] : cases) {
    setNet(net);
    signIn();
    ASSERT_TRUE(session_.waitFor("connected", ++round)) << net << "\n" << dump();
    const auto connects = gateway_->journal("connect");
    // One entry a round: the refused primary port leaves none, and an extra accepted connection
    // would show up here.
    ASSERT_EQ(connects.size(), round);
    EXPECT_EQ(connects.back()["role"].textOr(""), role) << net;
    EXPECT_EQ(HostsManager::sharedInstance()->port(), std::string(role) == "wifi" ? gateway_->wifi() : gateway_->fallback());
    // Ends this session before the next case; a sign-in with the same credentials on a live one
    // would be answered at once, without a host walk.
    gateway_->control(R"({"command": "close"})");
    ASSERT_TRUE(session_.waitFor("disconnection", round)) << dump();
  }
}

TEST_F(ConnectionTest, NoHostAnsweringEndsTheSignIn) {
  gateway_->control(R"({"command": "refuse", "roles": ["primary", "wifi", "fallback"]})");
  auto lastRetry = [&] {
    std::string last;
    for (const auto& c : session_.calls())
      if (c.rfind("retry:", 0) == 0) last = c;
    return last;
  };
  signIn();
  ASSERT_TRUE(session_.waitFor("auth:31 network disconnected")) << dump();
  // A foreground sign-in that finds no host is answered with error 31 and turns retrying off; the
  // background one below leaves it on, "retry:1".
  EXPECT_EQ(lastRetry(), "retry:0");
  // A background sign-in is not answered by the walk: it waits for its
  // reconnections (and its timer), and the loss is told with error 35.
  signIn(GatewayStandIn::kPassword, true);
  ASSERT_TRUE(session_.waitFor("disconnection:35")) << dump();
  EXPECT_EQ(lastRetry(), "retry:1");
  // Still 1 over both sign-ins, so the background one added no answer of its own.
  EXPECT_EQ(session_.count("auth:31 network disconnected"), 1u) << dump();
  EXPECT_EQ(session_.count("connected"), 0u);
}

TEST_F(ConnectionTest, AConnectRefusedAtOnceMovesTheWalkOn) {
  // A name that never resolves: the socket refuses the connect before any
  // event; the sign-in must still end instead of waiting for ever.
  kit::Settings::shared().loadText(R"({"messaging": {"production": {"host": "gateway.invalid"}}})");
  signIn();
  ASSERT_TRUE(session_.waitFor("auth:31 network disconnected")) << dump();
  // SetUp() chose "WWAN", so the walk has the primary and the fallback port: 1 for the start and 2
  // for the attempts make 3.
  EXPECT_EQ(session_.count("state:4"), 3u) << "sign-in start and two attempts (not on Wi-Fi)";
  EXPECT_EQ(session_.count("connected"), 0u);
}

// A later sign-in is the host's: it sends the credentials it was given, not
// the gateway's credential of the session before, and is answered like the first.
TEST_F(ConnectionTest, CloseIsReportedOnceAndALaterSignInIsReportedAgain) {
  signedIn();
  gateway_->control(R"({"command": "close"})");
  ASSERT_TRUE(session_.waitFor("disconnection")) << dump();
  EXPECT_EQ(session_.count("disconnection"), 1u);
  EXPECT_EQ(session_.state(), KWStateDisconnected);
  signIn();
  ASSERT_TRUE(session_.waitFor("auth:ok", 2)) << dump();
  // Two sign-ins give two "connected" lines, but "unreadAfterLogin" is expected only once over
  // both.
  EXPECT_EQ(session_.count("connected"), 2u);
  EXPECT_EQ(session_.count("unreadAfterLogin"), 1u);
  const auto handshakes = gateway_->journal("handshake");
  ASSERT_EQ(handshakes.size(), 2u);
  // KBasic is the form made from user and password; a handshake with the old session's credential
  // would begin with MAuth.
  EXPECT_EQ(handshakes[1]["authorization"].textOr("").rfind("KBasic ***(", 0), 0u);
  EXPECT_EQ(gateway_->journal("kbasic").size(), 2u);
}

// A sign-in after a refused handshake sends its own credentials on a new
// socket and is answered by that handshake. A sign-in with the credentials the
// gateway accepted on the socket signed in now is answered at once: no
// handshake, no state change.
TEST_F(ConnectionTest, ASignInIsAnsweredWhetherRefusedOrSignedInBefore) {
  // The refusal holds for one handshake: the second sign-in below succeeds without a command to
  // lift it.
  gateway_->control(R"({"command": "refuse_code", "code": 600})");
  signIn("wrong");
  ASSERT_TRUE(session_.waitFor("auth:14 bad user or password")) << dump();
  signIn();
  ASSERT_TRUE(session_.waitFor("unreadAfterLogin")) << dump();
  const auto basic = gateway_->journal("kbasic");
  // The refused handshake leaves no "kbasic" entry, so the single one belongs to the second
  // sign-in, although two handshakes are journalled.
  ASSERT_EQ(basic.size(), 1u) << "the right password went out\n" << dump();
  EXPECT_EQ(gateway_->journal("handshake").size(), 2u);

  // Both states were already reported by the sign-ins above, so the repeated sign-in is checked
  // against these counts and not against zero.
  const size_t connecting = session_.count("state:4"), idle = session_.count("state:1");
  signIn();
  ASSERT_TRUE(session_.waitFor("auth:ok")) << dump();
  flush("after");
  EXPECT_EQ(session_.count("state:4"), connecting) << dump();
  EXPECT_EQ(session_.count("state:1"), idle) << dump();
  EXPECT_EQ(gateway_->journal("handshake").size(), 2u);
  EXPECT_EQ(session_.count("auth:14 bad user or password"), 1u);
}

// The pairs in the table show the rule. Empty content is dropped for sort 274 but still reported
// for 276. Id "10001" reaches the app with sort 321, while "10002" with sort 274 does not. With
// sort 1 the id alone decides: "20" is a keep-alive, and "GC-7" a group creation reported with its
// whole id.
TEST_F(ConnectionTest, RepliesAndPushesGoByCallbackIdThenSort) {
  signedIn();
  const char* pushes[] = {
      R"({"command": "push", "sort": 274, "content": ""})",
      R"({"command": "push", "sort": 274, "content": "hello"})",
      R"({"command": "push", "sort": 276, "content": ""})",
      R"({"command": "push", "sort": 321, "callbackId": "10001", "content": "svc"})",
      R"({"command": "push", "sort": 274, "callbackId": "10002", "content": "ignored"})",
      R"({"command": "push", "sort": 1, "callbackId": "20"})",
      R"({"command": "push", "sort": 1, "callbackId": "GC-7"})",
      R"({"command": "push", "sort": 772, "content": "conf"})",
  };
  for (const char* p : pushes) gateway_->control(p);
  flush("end");
  const auto calls = session_.calls();
  for (const char* expected : {"notice:hello", "noticeCallback:", "app:10001", "keepAlive", "createGroup:GC-7",
                               "conference:conf"})
    EXPECT_EQ(session_.count(expected), 1u) << expected << "\n" << dump();
  // count() compares whole lines, so "notice:hello" does not count here; only a notice with empty
  // text would.
  EXPECT_EQ(session_.count("notice:"), 0u);
  EXPECT_EQ(session_.count("app:10002"), 0u);
}

TEST_F(ConnectionTest, UnreadCountsAreSortedByUserGroupAndBlockedGroup) {
  signedIn();
  wire::GetItemUnreadResp resp;
  // The type is set only when one is given, so the other entries go out with the field unset, not
  // set to an empty text.
  auto add = [&](const std::string& folder, int num, const std::string& type = "") {
    auto* u = resp.add_unread();
    u->set_folderid(folder);
    u->set_num(num);
    if (!type.empty()) u->set_type(type);
  };
  // The folder begins with the signed-in user's id, 10086, followed by "conv" for a user or "grou"
  // for a group.
  add("10086-conv-bob", 2);
  add("10086-grou-G$g1$1", 1, "shield");  // not opened: blocked only
  add("10086-grou-G$g2$1", 3);
  add("10086-conv-zero", 0);
  const std::string hexContent = wire::testing::hex(*wire::toBytes(resp));
  std::string compact;
  for (char c : hexContent)
    if (c != ' ') compact += c;
  gateway_->control(R"({"command": "push", "sort": 257, "callbackId": "13", "content_hex": ")" + compact + "\"}");
  flush("end");
  EXPECT_EQ(session_.count("unread:10086-conv-bob"), 1u) << dump();
  EXPECT_EQ(session_.count("unread:10086-grou-G$g2$1"), 1u);
  EXPECT_EQ(session_.count("unread:10086-grou-G$g1$1"), 0u);
  EXPECT_EQ(session_.count("unread:10086-conv-zero"), 0u);
  // These are conversations, not messages: bob's 2 and g2's 3 unread messages give 1/1, one user
  // and one group. The folder with 0 is left out, and the shielded g1 appears only in the blocked
  // number.
  EXPECT_EQ(session_.count("unreadNumbers:1/1"), 1u);
  EXPECT_EQ(session_.count("blockedNumbers:1"), 1u);

  gateway_->control(R"({"command": "push", "sort": 257, "callbackId": "13", "content_hex": "0a0a0a0661626364656610 00"})");
  // Passes only if the connection still dispatches after the packet above. It needs its own marker
  // because "end" has been seen already.
  flush("end2");
}

TEST_F(ConnectionTest, HeartbeatEvery240SecondsRenewsTheCredential) {
  kit::VirtualClockScope clock;
  // Made after the virtual clock is installed, so that its timer runs on that clock; it replaces
  // the connection from SetUp().
  connection_ = std::make_unique<KWHttpConnection>(session_, *queue_);  // heartbeat on the virtual clock
  signedIn();
  const auto first = connection_->mauth();
  gateway_->control(R"({"command": "heartbeat_text", "text": "abcdefghij"})");  // 10: kept
  clock.advance(std::chrono::seconds(240));
  // The beat was written by the advance (the timer is the main run loop's);
  // what follows is the socket's and the gateway's.
  auto eventually = [](const std::function<bool()>& done) {
    // Waits in real time, at most 2000 times 10 ms or 20 s, because the socket and the gateway do
    // not follow the virtual clock.
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  ASSERT_TRUE(eventually([&] { return gateway_->journal("packet").size() >= 2; }));
  // Comes after the wait for the beat's packet: the gateway has then received the beat, and the
  // notice sent behind its answer shows that the answer was dealt with before the credential is
  // compared.
  flush("beat1");
  EXPECT_EQ(connection_->mauth(), first);
  gateway_->control(R"({"command": "heartbeat_text", "text": "abcdefghijk"})");  // 11: renewed
  // The two steps add up to 240 s, so the second beat falls due only with the last second. The
  // longer text is set beforehand, so that this beat is answered with it, and it becomes the
  // credential behind "MAuth ".
  clock.advance(std::chrono::seconds(239));
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(eventually([&] { return connection_->mauth() == "MAuth abcdefghijk"; })) << dump();
}

}  // namespace
}  // namespace messaging::transport
