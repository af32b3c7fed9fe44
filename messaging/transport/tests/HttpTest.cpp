// The side channel against PHP's built-in server (what a PHP service reads of
// our forms and uploads) and the token request against the gateway stand-in.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/tests/TempRoot.h"
#include "kit/net/tests/ServerProcess.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpRequest.h"
#include "messaging/transport/tests/GatewayStandIn.h"

namespace messaging::transport {
namespace {

using testing::GatewayKeys;
using testing::GatewayStandIn;

// `php -S` on a free loopback port with the echo router.
class PhpEcho {
 public:
  // Takes a port number first because it goes into both the php command line and url(), then
  // starts the server and polls it. The loop makes at most 200 tries with 25 ms between them,
  // about 5 s of sleeping. ADD_FAILURE is not fatal: if the server never comes up, the object is
  // still built and the test body still runs, with this failure on record.
  PhpEcho() {
    port_ = kit::net::testing::boundPort(nullptr);
    process_ = std::make_unique<kit::net::testing::ServerProcess>(std::vector<std::string>{
        "php", "-S", "127.0.0.1:" + std::to_string(port_), std::string(VT_FIXTURES_DIR) + "/echo.php"});
    // Ready once it accepts a connection (bounded).
    for (int i = 0; i < 200; ++i) {
      // Each try opens a new socket, since a socket whose connect has failed can't be portably
      // reused.
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port_));
      const bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(fd);
      if (up) return;
      usleep(25'000);
    }
    ADD_FAILURE() << "php -S did not start";
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/echo"; }

 private:
  int port_ = 0;
  std::unique_ptr<kit::net::testing::ServerProcess> process_;
};

// Both checks are non-fatal, so a request without a body is parsed as empty text and yields an
// empty Value. The error or the raw reply is printed with the failure, which explains the
// mismatches the caller then reports.
kit::Value echoOf(const KWHttpRequest::SyncResult& r) {
  EXPECT_TRUE(r.body) << r.error;
  auto v = kit::Value::parseJson(r.body.value_or(""));
  EXPECT_TRUE(v.ok()) << r.body.value_or("");
  return v.ok() ? v.value() : kit::Value();
}

// GoogleTest builds a new fixture object for each test, so each test gets its own PHP server
// through php_, up before SetUp runs.
class SideChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::RunLoop::main().bindToCurrentThread();
    // The manager is shared by the whole process. A token or client id left by an earlier test
    // would be sent as a header and break the "no token held" check.
    KWCoreManager::purgeSharedInstance();
  }
  void TearDown() override { KWCoreManager::purgeSharedInstance(); }
  PhpEcho php_;
};

TEST_F(SideChannelTest, FormValuesArriveAsSetAndStandardHeadersGoWithThem) {
  // The value is full of characters that mean something in a form body. Sent unescaped, PHP would
  // cut client_secret to "s" and read a separate field x, with the plus as a space and %2F as a
  // slash.
  const std::string secret = "s&x=1 +%2F中";
  auto echo = echoOf(KWHttpRequest::sendRequestWithMethod("POST", php_.url(), {{"client_secret", secret}, {"udid", "a b"}},
                                                          {{"X-Extra", "1"}}, 0));
  EXPECT_EQ(echo["post"]["client_secret"].textOr(""), secret);
  EXPECT_EQ(echo["post"]["udid"].textOr(""), "a b");
  EXPECT_EQ(echo["headers"]["Accept-Encoding"].textOr(""), "gzip,deflate");
  EXPECT_EQ(echo["headers"]["X-Extra"].textOr(""), "1");
  EXPECT_FALSE(echo["headers"].contains("Authorization")) << "no token held";

  // Neither request is handed the token or the client id. The GET below carries them because the
  // request code reads the shared manager, and the token goes out as the whole Authorization value
  // with no prefix added.
  KWCoreManager::sharedInstance()->update([](KWCoreFields& f) { f.token = "MAuth t"; f.clientId = "c1"; });
  auto get = echoOf(KWHttpRequest::sendRequestWithMethod("GET", php_.url(), {{"a", "1"}, {"b", "2"}}, {}, 0));
  EXPECT_EQ(get["query"]["a"].textOr(""), "1");
  EXPECT_EQ(get["query"]["b"].textOr(""), "2");
  EXPECT_EQ(get["headers"]["Authorization"].textOr(""), "MAuth t");
  EXPECT_EQ(get["headers"]["X-Client-ID"].textOr(""), "c1");
}

TEST_F(SideChannelTest, MultipartUploadIsReadAsSentAndKeepsTextAfterASecondEquals) {
  // The explicit length is needed because the data starts with a zero byte; without it the string
  // would be empty. Three raw bytes plus the seven letters of "picture" make 10, and the \xff
  // escape ends at "p", which is no hex digit.
  const std::string data("\x00\x01\xffpicture", 10);
  const auto params = KWHttpRequest::paramsFromText("gid=7&uid=9&k=a=b");
  // This request is only built and inspected, to check the framing of the body. The upload below
  // passes the same arguments again and sends them.
  auto request = KWHttpRequest::createRequest(php_.url(), "POST", params, KWHttpRequest::FilePart{"", data}, {});
  EXPECT_EQ(request.body.rfind("--0xKhTmLbOuNdArY\r\n", 0), 0u);
  // The closing delimiter is 23 bytes: CRLF, two dashes, the 15-character boundary, two dashes and
  // CRLF (2+2+15+2+2).
  EXPECT_EQ(request.body.substr(request.body.size() - 23), "\r\n--0xKhTmLbOuNdArY--\r\n");

  std::string received;
  bool done = false;
  KWHttpRequest::sendAsyncRequestWithMethod_completionHandler(
      "POST", php_.url(), params, KWHttpRequest::FilePart{"", data}, {}, kit::Value(), 0, 0,
      [&](const std::optional<kit::net::HttpResponse>&, const std::string& body, const std::optional<KChatError>& e) {
        EXPECT_FALSE(e);
        received = body;
        done = true;
      },
      nullptr);
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(20)));
  auto echo = kit::Value::parseJson(received);
  ASSERT_TRUE(echo.ok()) << received;
  EXPECT_EQ(echo.value()["post"]["gid"].textOr(""), "7");
  EXPECT_EQ(echo.value()["post"]["uid"].textOr(""), "9");
  EXPECT_EQ(echo.value()["post"]["k"].textOr(""), "a=b");
  // An empty first member of FilePart gives the file name "fake" under the field "pic". The echo
  // returns the content as hex, so 00 01 ff and "picture" become the 20 digits checked next.
  EXPECT_EQ(echo.value()["files"]["pic"]["name"].textOr(""), "fake");
  EXPECT_EQ(echo.value()["files"]["pic"]["data"].textOr(""), "0001ff70696374757265");
}

TEST(SideChannelTimeout, AnUnansweredRequestEndsWithError21OnTheClock) {
  kit::RunLoop::main().bindToCurrentThread();
  kit::VirtualClockScope clock;
  // A listening socket that never answers.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at zero, so bind picks a free one and getsockname below reads it back for
  // the URL.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  listen(fd, 4);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::optional<KChatError> error;
  int calls = 0;
  KWHttpRequest::sendAsyncRequestWithMethod_completionHandler(
      "GET", "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x", {}, std::nullopt, {}, kit::Value(), 0, 0,
      [&](const auto&, const auto&, const auto& e) {
        error = e;
        ++calls;
      },
      nullptr);
  // Gives the loop a turn before time moves, so that work already handed to it runs first.
  kit::RunLoop::main().runOnce();
  // One second short of the limit: 9 s must bring no completion, and the next step to 10 s must
  // bring exactly one.
  clock.advance(std::chrono::seconds(9));
  EXPECT_EQ(calls, 0);
  clock.advance(std::chrono::seconds(1));  // 0 means 10 s
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return calls > 0; }, std::chrono::seconds(10)));
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 21);
  EXPECT_EQ(error->description, "Request timeout");
  close(fd);
}

TEST(SideChannelRules, ProgressAndParameterSplitting) {
  std::vector<float> reported;
  ProgressDelegate receiver(nullptr, [&](float f) { reported.push_back(f); });
  // The fraction is the second argument over the third. 0.05 is too small to report, 0.15 is
  // reported, 0.2 is only 0.05 further and is skipped, then 0.3, 0.5 and 1.0 each pass.
  for (uint64_t sent : {50, 150, 200, 300, 500, 1000}) receiver.didSendBodyData(0, sent, 1000);
  EXPECT_EQ(reported, (std::vector<float>{0.15f, 0.3f, 0.5f, 1.0f}));
  EXPECT_EQ(receiver.uploadProgress, 1.0f);
  int finishes = 0;
  ProgressDelegate failing([&](const auto&, const std::string& data, const std::optional<KChatError>& e) {
    ++finishes;
    EXPECT_EQ(data, "par");
    EXPECT_TRUE(e);
  }, nullptr);
  failing.didSendBodyData(0, 10, 10);  // no progress callback: nothing happens
  // Data alone does not finish the request. It is kept, and the later failure hands "par" to the
  // handler together with the error.
  failing.didReceiveData("par");
  EXPECT_FALSE(failing.isRequestFinished());
  failing.didFailWithError({kHttpTransportDomain, 5, "", "lost"});
  EXPECT_TRUE(failing.isRequestFinished());
  EXPECT_EQ(finishes, 1);
  // The empty piece between the two ampersands is dropped, while "b=" and a bare "c" both become
  // fields with an empty value.
  EXPECT_EQ(KWHttpRequest::paramsFromText("a=1&&b=&c"),
            (kit::net::Fields{{"a", "1"}, {"b", ""}, {"c", ""}}));
}

// One gateway process serves the whole suite, so its journal grows across tests. Checks on it must
// use the last entry or a difference in counts, not absolute numbers.
class TokenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new kit::testing::TempRoot();
    keys_ = new GatewayKeys(GatewayKeys::make(root_->path / "keys"));
    // The secret contains "&" and "=", so it only matches if the token request escapes it.
    gateway_ = new GatewayStandIn(root_->path, *keys_, {"--client-secret", "s&e=cret"});
  }
  static void TearDownTestSuite() {
    delete gateway_;
    delete keys_;
    delete root_;
  }
  void SetUp() override {
    // Applied before each test because the failure test below overwrites the API address in the
    // shared settings.
    gateway_->applySettings(*keys_);
    KWCoreManager::purgeSharedInstance();
  }
  static kit::testing::TempRoot* root_;
  static GatewayKeys* keys_;
  static GatewayStandIn* gateway_;
};
kit::testing::TempRoot* TokenTest::root_ = nullptr;
GatewayKeys* TokenTest::keys_ = nullptr;
GatewayStandIn* TokenTest::gateway_ = nullptr;

TEST_F(TokenTest, TokenRequestGivesTokensAndUid) {
  std::string access, refresh, uid;
  auto core = KWCoreManager::sharedInstance();
  // No loop is run between this call and the checks, so the callback has to have run by the time
  // the call returns.
  core->requestTokenWithUDID("dev-1", "client-1", "s&e=cret",
                             [&](const std::string& a, const std::string& r, const std::string& u) {
                               access = a;
                               refresh = r;
                               uid = u;
                             },
                             [](const KChatError& e) { ADD_FAILURE() << e.description; });
  EXPECT_FALSE(access.empty());
  EXPECT_FALSE(refresh.empty());
  EXPECT_EQ(uid, "10086");
  const auto f = core->fields();
  EXPECT_EQ(f.accessToken, access);
  EXPECT_EQ(f.clientId, "client-1");
  EXPECT_EQ(f.udid, "dev-1");
  const auto token = gateway_->journal("token");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(token.back()["grant_type"].textOr(""), "udid");
  EXPECT_EQ(gateway_->journalText().find("s&e=cret"), std::string::npos) << "secret in the journal";
}

TEST_F(TokenTest, FailuresAreRegistrationErrorsAndChangeNothing) {
  struct Case {
    std::optional<std::string> udid;
    std::string secret;
    std::string message;
  };
  // The missing udid is refused before anything is sent, so the journal count stays the same. The
  // wrong secret does reach the gateway and adds one entry. Both must end in code 41.
  const Case cases[] = {{std::nullopt, "s&e=cret", "udid or clientId is nil !"},
                        {"dev-2", "wrong", "Request Auth fail, please check your UDID and clientId"}};
  for (const auto& c : cases) {
    const size_t before = gateway_->journal("token").size();
    std::optional<KChatError> error;
    KWCoreManager::sharedInstance()->requestTokenWithUDID(
        c.udid, "client-2", c.secret, [](auto&, auto&, auto&) { ADD_FAILURE() << "no tokens expected"; },
        [&](const KChatError& e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 41);
    EXPECT_EQ(error->description, c.message);
    // SetUp purged the manager, so clientId starts unset; a value here would mean a failed request
    // had stored "client-2".
    EXPECT_FALSE(KWCoreManager::sharedInstance()->fields().clientId);
    EXPECT_EQ(gateway_->journal("token").size(), before + (c.udid ? 1 : 0));
  }
  // Points the API at a loopback port where no server is expected, so the failure comes from the
  // connection and not from a reply. It still has to arrive as code 41, with some text.
  kit::Settings::shared().loadText(R"({"messaging": {"production": {"api_url": "http://127.0.0.1:1"}}})");
  std::optional<KChatError> error;
  KWCoreManager::sharedInstance()->requestTokenWithUDID("d", "c", "s", [](auto&, auto&, auto&) {},
                                                        [&](const KChatError& e) { error = e; });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 41);
  EXPECT_FALSE(error->description.empty());
}

}  // namespace
}  // namespace messaging::transport
