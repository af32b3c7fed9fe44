/*
 * Checks form encoding and URL handling without a peer, then drives HttpSession against a local
 * API server and compares both the delivered result and the server's journal of what arrived. Most
 * tests give await() a lambda that sends a request with the completion it is handed, and read the
 * result, the thread and the number of calls from the Delivered that comes back. JSON rules passed
 * to server.control() make the peer delay, drop, compress or refuse. The cookie store and the
 * outstanding count belong to the process, so tests that depend on them clear or drain them first.
 * The closing tests tie the life of a kit::Intent to the POSTs sent within it.
 */
#include "kit/net/HttpSession.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "kit/foundation/Intent.h"
#include "kit/net/tests/PeerFixture.h"

namespace kit::net {
namespace {

using namespace std::chrono_literals;
using testing::ApiServer;
using testing::await;
using testing::Delivered;
using testing::parseJson;

// ---- Encoding and URLs (no peer)

TEST(FormEncoding, EscapesEverythingButUnreservedSlashAndQuestionMark) {
  struct Case { std::string in, out; };
  // Escaping works on UTF-8 bytes, not characters: the one Chinese character becomes three
  // escapes, E4, B8 and AD, in upper-case hex. A blank becomes %20, not the plus sign that form
  // encoding also allows.
  const Case cases[] = {
      {"abcXYZ019-._~/?", "abcXYZ019-._~/?"},
      {"a b", "a%20b"},
      {"&=+%#", "%26%3D%2B%25%23"},
      {"中", "%E4%B8%AD"},
      {":@!$'()*,;[]", "%3A%40%21%24%27%28%29%2A%2C%3B%5B%5D"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percentEscape(c.in), c.out) << c.in;
}

TEST(FormEncoding, KeepsFieldOrderAndEmptyValues) {
  // An empty value keeps its name and equals sign ("uid="), and names are escaped just as values
  // are.
  EXPECT_EQ(formEncode({{"action", "login"}, {"uid", ""}, {"名", "a&b"}}),
            "action=login&uid=&%E5%90%8D=a%26b");
  EXPECT_EQ(formEncode({}), "");
  EXPECT_EQ(appendQuery("http://h/a.php", {{"x", "1 2"}}), "http://h/a.php?x=1%202");
  // An existing query is continued with "&", and the addition goes in front of the fragment;
  // placed after "#top" it would never be sent. With no fields the URL stays as it is, without a
  // dangling "?".
  EXPECT_EQ(appendQuery("http://h/a.php?k=v#top", {{"x", "1"}}), "http://h/a.php?k=v&x=1#top");
  EXPECT_EQ(appendQuery("http://h/a.php", {}), "http://h/a.php");
}

TEST(HttpResponseMediaType, IsTheLowerCaseTypeWithoutParametersOrBlanks) {
  const struct {
    const char* contentType;  // nullptr: no Content-Type at all
    const char* expected;
  } rows[] = {
      {nullptr, ""},
      {"", ""},
      {"   ", ""},
      {";charset=utf-8", ""},
      {" \t; charset=utf-8", ""},
      {"text/html", "text/html"},
      {"Text/HTML; charset=UTF-8", "text/html"},
      {" \tapplication/json \t;charset=utf-8", "application/json"},
      {"application/json;", "application/json"},
      {"image/png ; a=b; c=d", "image/png"},
      {"x", "x"},
  };
  for (const auto& row : rows) {
    HttpResponse response;
    // The null row leaves the headers empty, so an absent type and a blank one are both tried, and
    // both must give an empty string.
    if (row.contentType) response.headers.push_back({"content-type", row.contentType});
    EXPECT_EQ(response.mediaType(), row.expected) << (row.contentType ? row.contentType : "(none)");
  }
}

TEST(HttpSessionUrls, RelativeUrlsResolveAgainstTheBase) {
  HttpSession session({.baseUrl = "http://api.example/root/api_v6/"});
  struct Case { std::string in, out; };
  // A bare name follows the last slash of the base, while a leading slash keeps only scheme and
  // host. The last row carries a second "://" in its query and must still pass through untouched.
  const Case cases[] = {
      {"user_api.php", "http://api.example/root/api_v6/user_api.php"},
      {"/weburl.html", "http://api.example/weburl.html"},
      {"http://wifi.example/common_api.php", "http://wifi.example/common_api.php"},
      {"https://x.example/?u=http://y", "https://x.example/?u=http://y"},
  };
  for (const auto& c : cases) EXPECT_EQ(session.resolve(c.in), c.out) << c.in;
  // With no base there is nothing to resolve against, and the text comes back unchanged; resolve()
  // itself reports no error.
  EXPECT_EQ(HttpSession().resolve("a.php"), "a.php");
}

// ---- Against the API stand-in

class HttpSessionTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a peer that did not start gives
  // this one message instead of a string of connection errors.
  void SetUp() override { ASSERT_NE(server.port(), 0) << "the API stand-in did not start"; }
  HttpSession session() { return HttpSession({.baseUrl = server.root() + "api_v6/", .timeout = 5s}); }

  ApiServer server;
};

TEST_F(HttpSessionTest, FormPostReachesTheServerAsSentAndCompletesOnTheMainThread) {
  // The values hold the characters that have a meaning in a form body. A bare "+" would arrive as
  // a blank, and a bare "&" would start a new field.
  const Fields fields = {{"action", "login"},  {"mobile", "13800000000"}, {"nickname", "张三 & 李四"},
                         {"eq", "a=b"},        {"plus", "1+1"},           {"pct", "100%"},
                         {"empty", ""}};
  auto s = session();
  const Delivered d = await([&](Completion c) { s.postForm("user_api.php", fields, c); });
  ASSERT_TRUE(d.result.ok()) << d.result.error->message;
  // The test runs on the main thread, so equality here shows that the completion did not run on
  // the transfer worker.
  EXPECT_EQ(d.thread, std::this_thread::get_id());
  EXPECT_EQ(d.calls, 1);
  EXPECT_EQ(d.result.response.status, 200);
  // The server labels its JSON as text/html; the session hands the body over whatever its type,
  // and parsing is left to the caller.
  EXPECT_EQ(d.result.response.mediaType(), "text/html");
  auto reply = parseJson(d.result.response.body);
  ASSERT_TRUE(reply) << d.result.response.body;
  EXPECT_EQ((*reply)["code"].asString(), "1");
  EXPECT_EQ((*reply)["msg"].asString(), "登录成功");

  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 1u);
  const Json::Value& req = journal[0];
  EXPECT_EQ(req["method"].asString(), "POST");
  EXPECT_EQ(req["path"].asString(), "/api_v6/user_api.php");
  EXPECT_EQ(req["headers"]["Content-Type"].asString(), "application/x-www-form-urlencoded");
  // The journal holds the fields as the server decoded them, so this is a full round trip. The
  // size check after it catches a field too many.
  for (const auto& [name, value] : fields) EXPECT_EQ(req["form"][name].asString(), value) << name;
  EXPECT_EQ(req["form"].size(), fields.size());
}

TEST_F(HttpSessionTest, GetCarriesTheQueryAndRoutesByItsAction) {
  auto s = session();
  const Delivered d = await([&](Completion c) {
    // The blank in "7 8" has to be escaped in the query and read back as a blank by the server.
    s.get("course_api.php", {{"action", "get_course_list"}, {"sid", "7 8"}}, c);
  });
  ASSERT_TRUE(d.result.ok());
  auto reply = parseJson(d.result.response.body);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["data"]["course"].size(), 200u);
  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["method"].asString(), "GET");
  EXPECT_EQ(journal[0]["query"]["sid"].asString(), "7 8");
}

TEST_F(HttpSessionTest, CompressedRepliesAreDecoded) {
  std::ifstream in(std::string(VT_FIXTURES_DIR) + "/api/api_v6/course_api.php/get_course_list.json");
  std::stringstream expected;
  expected << in.rdbuf();
  for (const std::string mode : {"gzip", "deflate"}) {
    server.control(R"({"rules":[{"path":"/api_v6/course_api.php","mode":")" + mode + R"("}]})");
    auto s = session();
    const Delivered d = await([&](Completion c) {
      s.postForm("course_api.php", {{"action", "get_course_list"}}, c);
    });
    ASSERT_TRUE(d.result.ok()) << mode << ": " << d.result.error->message;
    // Shows that the reply really travelled compressed; a plain one would pass the body comparison
    // below without testing any decoding.
    EXPECT_EQ(d.result.response.header("Content-Encoding").value_or(""), mode);
    EXPECT_EQ(d.result.response.body, expected.str()) << mode;
  }
}

TEST_F(HttpSessionTest, ACompressedReplyInflatingPastTheBoundFailsWithoutItsBody) {
  // About 200 KB on the wire, 200 MiB decoded: refused with its error once
  // the decoded bytes pass the request's bound, none of them handed over. A
  // session with a larger bound takes a reply the default one refuses.
  struct Case {
    const char* mode;
    int padMb;
    size_t maxBodySize;
    bool taken;
  } const cases[] = {
      {"gzip", 200, kDefaultMaxBodySize, false},
      {"deflate", 9, kDefaultMaxBodySize, false},
      {"gzip", 9, kDefaultMaxBodySize, false},
      {"gzip", 9, 16 * 1024 * 1024, true},
      {"gzip", 1, 0, true},  // zero: the default bound
  };
  // The default bound is 8 MiB, so 9 MiB of padding is just enough to be refused and fits once the
  // bound is 16 MiB. The last row would fail if zero were taken literally, as its reply decodes to
  // more than 1 MiB.
  for (const Case& c : cases) {
    const std::string what = std::string(c.mode) + " +" + std::to_string(c.padMb) + " MiB";
    server.control(R"({"rules":[{"path":"/api_v6/course_api.php","mode":")" + std::string(c.mode) +
                   R"(","pad_mb":)" + std::to_string(c.padMb) + "}]}");
    HttpSession s({.baseUrl = server.root() + "api_v6/", .timeout = 30s, .maxBodySize = c.maxBodySize});
    const Delivered d = await([&](Completion done) {
      s.postForm("course_api.php", {{"action", "get_course_list"}}, done);
    });
    if (c.taken) {
      ASSERT_TRUE(d.result.ok()) << what << ": " << d.result.error->message;
      // The shift turns MiB into bytes: 9 becomes 9437184. The body is larger still, because the
      // padding comes on top of the reply itself.
      EXPECT_GT(d.result.response.body.size(), static_cast<size_t>(c.padMb) << 20) << what;
    } else {
      ASSERT_FALSE(d.result.ok()) << what;
      EXPECT_EQ(d.result.error->code, ErrorCode::BadReply) << what;
      // The message names the bound in force. The text can be fixed because each refused row uses
      // the default, 8 * 1024 * 1024 = 8388608.
      EXPECT_EQ(d.result.error->message, "reply body larger than 8388608 bytes") << what;
      EXPECT_TRUE(d.result.response.body.empty()) << what;
    }
  }
}

TEST_F(HttpSessionTest, FailuresAreErrorValues) {
  struct Case {
    const char* name;
    std::string rule;
    std::chrono::milliseconds timeout;
    std::optional<ErrorCode> expected;  // none: a success
    int status;
  };
  // Status 0 stands for no reply at all, as when the connection drops or the time-out passes first
  // (300 ms against a delay of 3000 ms). An HTTP failure keeps the status the server sent.
  const Case cases[] = {
      {"500", R"({"mode":"status","status":500,"body":"oops"})", 5s, ErrorCode::HttpStatus, 500},
      {"404 without fixture", "", 5s, ErrorCode::HttpStatus, 404},
      {"dropped", R"({"mode":"drop"})", 5s, ErrorCode::ConnectionLost, 0},
      {"time-out", R"({"mode":"delay","delay_ms":3000})", 300ms, ErrorCode::TimedOut, 0},
      {"non-JSON", R"({"mode":"nonjson"})", 5s, std::nullopt, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A row without a rule posts to a path the server has no fixture for, which is how the 404
    // comes about.
    const bool routed = !c.rule.empty();
    if (routed) server.control(R"({"rules":[)" + c.rule + "]}");
    HttpSession s({.baseUrl = server.root() + "api_v6/", .timeout = c.timeout});
    const Delivered d = await([&](Completion done) {
      s.postForm(routed ? "user_api.php" : "nothing_here.php", {{"action", "login"}}, done);
    });
    EXPECT_EQ(d.calls, 1);
    if (c.expected) {
      ASSERT_FALSE(d.result.ok());
      EXPECT_EQ(d.result.error->code, *c.expected) << d.result.error->message;
      EXPECT_FALSE(d.result.error->message.empty());
    } else {
      ASSERT_TRUE(d.result.ok());
      // A body that is not JSON is still a successful transfer; judging the content is up to the
      // caller.
      EXPECT_FALSE(parseJson(d.result.response.body));
    }
    EXPECT_EQ(d.result.response.status, c.status);
    // The body of a refused status stays readable next to the error, so a caller can show what the
    // server said.
    if (c.status == 500) {
      EXPECT_EQ(d.result.response.body, "oops");
    }
    // The server serves all rows, so the rule is withdrawn before the next one; otherwise the 404
    // row would meet the rule of the 500 row.
    server.control("{}");
  }
}

TEST_F(HttpSessionTest, StatusIsNotJudgedWhenTheSessionSaysSo) {
  // The rule names no path, so it also applies to "anything", for which no fixture is needed.
  server.control(R"({"rules":[{"mode":"status","status":503,"body":"busy"}]})");
  HttpSession s({.baseUrl = server.root(), .validateStatus = false});
  const Delivered d = await([&](Completion c) { s.get("anything", {}, c); });
  EXPECT_TRUE(d.result.ok());
  EXPECT_EQ(d.result.response.status, 503);
  EXPECT_EQ(d.result.response.body, "busy");
}

TEST(HttpSessionPeers, RefusedConnectionAndBadUrlAreErrors) {
  int keep = -1;
  // Keeping the socket bound stops another process from taking the port before the request goes
  // out. As nothing listens on it, the connection is refused.
  const int port = testing::boundPort(&keep);  // bound, never listening
  ASSERT_NE(port, 0);
  HttpSession s({.timeout = 5s});
  const Delivered refused = await([&](Completion c) {
    s.postForm("http://127.0.0.1:" + std::to_string(port) + "/x.php", {{"a", "b"}}, c);
  });
  ASSERT_FALSE(refused.result.ok());
  EXPECT_EQ(refused.result.error->code, ErrorCode::CannotConnect);
  EXPECT_EQ(refused.result.response.status, 0);
  close(keep);

  // The session has no base, so the first two stay relative and cannot be sent. libcurl can be
  // built with ftp and file support, so those two check that the session accepts web URLs only.
  for (const std::string bad : {"", "not a url", "ftp://127.0.0.1/x", "file:///etc/passwd"}) {
    const Delivered d = await([&](Completion c) { s.get(bad, {}, c); });
    ASSERT_FALSE(d.result.ok()) << bad;
    EXPECT_EQ(d.result.error->code, ErrorCode::BadUrl) << bad << ": " << d.result.error->message;
  }
}

TEST_F(HttpSessionTest, MultipartAndJsonPostsArriveAsSent) {
  auto s = session();
  // The length is given because the data holds a NUL, at which a plain literal would end. The line
  // break followed by "--" looks like the start of a multipart boundary and must not split the
  // part.
  const std::string binary("\xff\xd8\x00\r\n--x\xff\xd9", 10);
  const Delivered up = await([&](Completion c) {
    s.postMultipart("user_api.php",
                    {MultipartPart::field("action", "modifyUPic"), MultipartPart::field("名字", "值 & ="),
                     MultipartPart::file("pfile", "pfile", "image/png", binary)},
                    c);
  });
  ASSERT_TRUE(up.result.ok());
  const Delivered json = await([&](Completion c) {
    s.postJson("user_api.php", R"({"action":"login","n":1})",
               {{"partner", "p-1"}, {"sign", "abc"}, {"version", "v1.1"}}, c);
  });
  ASSERT_TRUE(json.result.ok());

  // The second request was sent only after the first had completed, so the journal order is
  // certain.
  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0]["action"].asString(), "modifyUPic");
  EXPECT_EQ(journal[0]["form"]["名字"].asString(), "值 & =");
  ASSERT_EQ(journal[0]["files"].size(), 1u);
  EXPECT_EQ(journal[0]["files"][0]["filename"].asString(), "pfile");
  EXPECT_EQ(journal[0]["files"][0]["content_type"].asString(), "image/png");
  // All ten bytes arrived: nothing was cut at the NUL or at the false boundary.
  EXPECT_EQ(journal[0]["files"][0]["size"].asInt(), 10);

  const Json::Value& j = journal[1];
  EXPECT_EQ(j["headers"]["Content-Type"].asString(), "application/json");
  EXPECT_EQ(j["headers"]["partner"].asString(), "p-1");
  EXPECT_EQ(j["headers"]["sign"].asString(), "abc");
  EXPECT_EQ(j["headers"]["version"].asString(), "v1.1");
  // The body went unchanged.
  EXPECT_EQ(j["body_base64"].asString(), "eyJhY3Rpb24iOiJsb2dpbiIsIm4iOjF9");
}

TEST_F(HttpSessionTest, UploadProgressRisesToTheWholeBodyBeforeTheCompletion) {
  auto s = session();
  HttpRequest r;
  r.method = Method::Post;
  r.url = "user_api.php";
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // 17 bytes of fields and 2097152 of padding make a body of 2097169 bytes, the total that the
  // last progress report must reach.
  r.body = "action=login&pad=" + std::string(2 * 1024 * 1024, 'x');
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  bool completed = false;
  r.uploadProgress = [&](uint64_t sent, uint64_t total) {
    EXPECT_FALSE(completed) << "a report after the completion";
    reports.emplace_back(sent, total);
  };
  // Read before the request is moved into send(), after which r.body can no longer be relied on.
  const uint64_t size = r.body.size();
  const Delivered d = await([&](Completion c) {
    s.send(std::move(r), [&, c](const HttpResult& result) {
      // Set before the completion is passed on, so a progress report that came later would trip
      // the check in uploadProgress.
      completed = true;
      c(result);
    });
  });
  ASSERT_TRUE(d.result.ok()) << d.result.error->message;
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::make_pair(size, size));
  // Strictly rising, so the same amount reported twice in a row would fail as well.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_LT(reports[i - 1].first, reports[i].first);
}

TEST_F(HttpSessionTest, SynchronousGetAnswersOrTimesOut) {
  // No base URL is set, so the calls below pass absolute ones.
  HttpSession s;
  HttpResult r = s.getSync(server.root() + "api_v6/user_api.php", {{"action", "login"}}, 5s);
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_EQ(parseJson(r.response.body).value()["data"]["uid"].asString(), "42");

  server.control(R"({"rules":[{"mode":"delay","delay_ms":3000}]})");
  // The time-out argument decides here, not the session's own: the peer waits 3000 ms and the call
  // gives up after 200 ms.
  r = s.getSync(server.root() + "api_v6/user_api.php", {{"action", "login"}}, 200ms);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::TimedOut);
}

TEST_F(HttpSessionTest, CancelledRequestCompletesOnceWithCancelled) {
  server.control(R"({"rules":[{"mode":"delay","delay_ms":1500}]})");
  auto s = session();
  RequestId id = 0;
  const Delivered d = await([&](Completion c) {
    id = s.postForm("user_api.php", {{"action", "login"}}, c);
    // Cancelled right after sending, while the peer still holds its answer back for 1500 ms, so
    // the request cannot have completed before.
    EXPECT_TRUE(HttpSession::cancel(id));
  });
  ASSERT_FALSE(d.result.ok());
  EXPECT_EQ(d.result.error->code, ErrorCode::Cancelled);
  // Once the completion has run, the id no longer names a pending request, and cancelling it again
  // changes nothing.
  EXPECT_FALSE(HttpSession::cancel(id));
}

// "Nothing outstanding" is the sign that every reply has been handled, for a
// reply that is answered and one that is cancelled: the count falls on the
// thread that runs the completion, once it has run, so a waiter on the main
// loop that has seen the completion also sees the count fall (a count that
// fell later on the worker would wake nobody).
TEST_F(HttpSessionTest, OutstandingCountsUntilTheCompletionHasRun) {
  server.control(R"({"rules":[{"mode":"delay","delay_ms":300}]})");
  auto s = session();
  auto& loop = kit::RunLoop::main();
  // The count covers every session in the process, so requests left over from earlier tests must
  // finish before exact numbers can be compared.
  ASSERT_TRUE(loop.runUntil([] { return HttpSession::outstanding() == 0; }, testing::kWaitLimit));
  int answered = 0, cancelledRan = 0;
  s.postForm("user_api.php", {{"action", "login"}}, [&](const HttpResult&) { ++answered; });
  const RequestId cancelled =
      s.postForm("user_api.php", {{"action", "login"}}, [&](const HttpResult&) { ++cancelledRan; });
  // Both requests are counted as soon as postForm() has returned, before the main loop has run
  // anything.
  EXPECT_EQ(HttpSession::outstanding(), 2u);
  EXPECT_TRUE(HttpSession::cancel(cancelled));
  // Cancelled: its completion is posted, and counted until it runs.
  EXPECT_EQ(HttpSession::outstanding(), 2u);
  ASSERT_TRUE(loop.runUntil([&] { return cancelledRan == 1; }, testing::kWaitLimit));
  // The cancelled request has left the count, while the other is still waiting for its delayed
  // answer.
  EXPECT_EQ(HttpSession::outstanding(), 1u);
  ASSERT_TRUE(loop.runUntil([&] { return answered == 1; }, testing::kWaitLimit));
  EXPECT_EQ(HttpSession::outstanding(), 0u);
  EXPECT_TRUE(loop.runUntil([] { return HttpSession::outstanding() == 0; }, testing::kWaitLimit));
}

// The cookie store filed and given back, as an application keeps its sign-in
// across launches: the session cookie the server set at a login goes with the
// requests after the store was emptied (a restart) and filled again, and only
// then; lines that are no cookie change nothing.
TEST(HttpSessionCookies, ACookieFiledAndGivenBackGoesWithTheLaterRequests) {
  // The server is started with an accounts file, which the fixture class does not pass; the login
  // below needs it in order to set a session cookie.
  ApiServer server({"--accounts", std::string(VT_SOURCE_DIR) + "/tools/api_server/account/users.json"});
  ASSERT_NE(server.port(), 0) << "the API stand-in did not start";
  // The store outlives each test, and a cookie from an earlier one would spoil the count of one
  // below.
  HttpSession::clearCookies();
  HttpSession s({.baseUrl = server.root() + "api_v6/", .timeout = 5s});
  auto post = [&](const Fields& fields) {
    return await([&](Completion c) { s.postForm("user_api.php", fields, c); });
  };
  // The cookie the last request carried to the server ("" none).
  auto carried = [&] {
    const auto journal = server.journal();
    return journal.empty() ? std::string("<none>") : journal.back()["headers"]["Cookie"].asString();
  };
  ASSERT_TRUE(post({{"action", "login"}, {"username", "13800000000"}, {"password", "demo1234"}}).result.ok());
  const std::vector<std::string> filed = HttpSession::cookies();
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_NE(filed[0].find("VTSESSION\t"), std::string::npos) << filed[0];
  EXPECT_EQ(filed[0].rfind("#HttpOnly_127.0.0.1\t", 0), 0u) << "an HTTP-only cookie of that host: " << filed[0];
  // Fields in the cookie-file form are separated by tabs and the value comes last, so it is what
  // follows the final tab.
  const std::string value = filed[0].substr(filed[0].rfind('\t') + 1);
  post({{"action", "getInfo"}, {"uid", "10086"}});
  EXPECT_EQ(carried(), "VTSESSION=" + value);

  // A restart: the store is empty, nothing goes.
  HttpSession::clearCookies();
  EXPECT_TRUE(HttpSession::cookies().empty());
  post({{"action", "getInfo"}, {"uid", "10086"}});
  EXPECT_EQ(carried(), "");
  // Lines that are no cookie are not taken (not even curl's own commands).
  HttpSession::addCookies({"ALL", "SESS", "Set-Cookie: VTSESSION=forged", "127.0.0.1\tFALSE\t/\tFALSE\t0\tX\tY\nZ",
                           ""});
  EXPECT_TRUE(HttpSession::cookies().empty());
  // The filed cookie given back: it goes again, as it was.
  HttpSession::addCookies(filed);
  EXPECT_EQ(HttpSession::cookies(), filed);
  post({{"action", "getInfo"}, {"uid", "10086"}});
  EXPECT_EQ(carried(), "VTSESSION=" + value);
  // Repeated with a cookie in the store: on the empty store above, an "ALL" that got through would
  // have gone unnoticed.
  HttpSession::addCookies({"ALL"});
  EXPECT_EQ(HttpSession::cookies(), filed) << "a command among the lines empties nothing";
  // Leaves nothing behind for the tests that run later in this process.
  HttpSession::clearCookies();
}

TEST_F(HttpSessionTest, RequestsOutliveTheirSession) {
  server.control(R"({"rules":[{"mode":"delay","delay_ms":300}]})");
  constexpr int kCount = 6;
  // Each completion owns a share of the vector, so a late one still has somewhere to write if the
  // test ends early on a failed assertion. Completions run on this thread, so no lock is needed.
  auto results = std::make_shared<std::vector<HttpResult>>();
  {
    // The 300 ms delay makes sure the session is destroyed while all six requests are still
    // waiting for their answers.
    HttpSession s({.baseUrl = server.root() + "api_v6/", .timeout = 5s});
    for (int i = 0; i < kCount; ++i)
      s.postForm("user_api.php", {{"action", "login"}, {"i", std::to_string(i)}},
                 [results](const HttpResult& r) { results->push_back(r); });
  }  // the session is gone; its requests are not
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return results->size() == kCount; },
                                            testing::kWaitLimit));
  for (const auto& r : *results) EXPECT_TRUE(r.ok());
}

// A POST sent within a user's act holds that act until its completion has
// run, and runs the completion within it (so what a reply sends on belongs to
// the act); whatever the peer answers (a reply, a refusal, no answer, a late
// one past the time-out). A GET only reads: it holds nothing.
TEST_F(HttpSessionTest, APostHoldsTheActItWasSentInUntilItsCompletionRan) {
  struct Case {
    const char* name;
    std::string rule;
    bool post;
  };
  const Case cases[] = {
      {"answered", "", true},
      {"refused with 500", R"({"mode":"status","status":500,"body":"oops"})", true},
      {"dropped", R"({"mode":"drop"})", true},
      {"late past the time-out", R"({"mode":"delay","delay_ms":1500})", true},
      {"a read", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.rule.empty()) server.control(R"({"rules":[)" + c.rule + "]}");
    // The time-out is short so that the row with a 1500 ms delay fails by time-out, while the
    // others have ample time.
    HttpSession s({.baseUrl = server.root() + "api_v6/", .timeout = 500ms});
    // A weak pointer watches the act without keeping it alive. The strong one and the scope both
    // end with the lambda below, so from then on only the request can hold the act.
    std::weak_ptr<kit::Intent> act;
    bool withinTheAct = false;
    const Delivered d = await([&](Completion done) {
      auto intent = std::make_shared<kit::Intent>();
      act = intent;
      kit::Intent::Scope within(intent);
      // "done" is captured by value because the lambda's parameter is gone when the reply comes;
      // the other names belong to the loop body, which outlasts the wait.
      auto completion = [&, done](const HttpResult& r) {
        // The null check matters for the GET row: its act has already ended, so lock() gives null,
        // and comparing two nulls would wrongly count as being within the act.
        withinTheAct = kit::Intent::current() != nullptr && kit::Intent::current() == act.lock();
        done(r);
      };
      if (c.post) s.postForm("user_api.php", {{"action", "login"}}, completion);
      else s.get("user_api.php", {{"action", "login"}}, completion);
    });
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(withinTheAct, c.post) << "the completion ran outside the act it was sent in";
    // The completion has run, but the request may still be letting go of the act. The count
    // reaches zero after that, so the wait comes before the check.
    kit::RunLoop::main().runUntil([] { return HttpSession::outstanding() == 0; }, testing::kWaitLimit);
    EXPECT_TRUE(act.expired()) << "the act outlived its requests";
    server.control("{}");
  }
}

// A POST whose connection dies (the peer closes it without an answer, having
// acted or not) reaches the peer once: the transport never sends it again by
// itself, also on a connection kept alive from an earlier request.
TEST_F(HttpSessionTest, APostWhoseConnectionDiesReachesThePeerOnce) {
  for (const char* mode : {"drop", "lose"}) {
    SCOPED_TRACE(mode);
    auto s = session();
    // Connections kept alive by earlier requests.
    for (int i = 0; i < 2; ++i) await([&](Completion c) { s.postForm("user_api.php", {{"action", "login"}}, c); });
    await([&](Completion c) { s.get("user_api.php", {{"action", "login"}}, c); });
    const size_t before = server.journal().size();
    // The rule applies to one request only, so a silent second attempt would be answered properly.
    // It would show up both as a success and as an extra journal entry.
    server.control(std::string(R"({"rules":[{"mode":")") + mode + R"(","times":1}]})");
    const Delivered d = await([&](Completion c) { s.postForm("user_api.php", {{"action", "logout"}}, c); });
    EXPECT_FALSE(d.result.ok());
    EXPECT_EQ(server.journal().size(), before + 1) << "the request went to the peer again";
    server.control("{}");
  }
}

// While its request is out, the act lives; it ends with the completion.
TEST_F(HttpSessionTest, TheActLivesWhileItsPostIsOut) {
  server.control(R"({"rules":[{"mode":"delay","delay_ms":300}]})");
  auto s = session();
  std::weak_ptr<kit::Intent> act;
  bool livedWhileOut = false;
  const Delivered d = await([&](Completion done) {
    auto intent = std::make_shared<kit::Intent>();
    act = intent;
    {
      kit::Intent::Scope within(intent);
      s.postForm("user_api.php", {{"action", "login"}}, [&, done](const HttpResult& r) { done(r); });
    }
    // The scope has ended and the test gives up its own reference, so an act that is still alive
    // on the next line is held by the request alone.
    intent.reset();
    livedWhileOut = !act.expired();
  });
  EXPECT_TRUE(livedWhileOut) << "the act ended before its request was answered";
  EXPECT_EQ(d.calls, 1);
  kit::RunLoop::main().runUntil([] { return HttpSession::outstanding() == 0; }, testing::kWaitLimit);
  EXPECT_TRUE(act.expired());
  server.control("{}");
}

// A POST sent from a POST's completion (a reply that sends on) belongs to the
// same act: the act lives until the second completion has run, then ends.
TEST_F(HttpSessionTest, APostSentFromACompletionHoldsTheSameActUntilItsOwnCompletion) {
  auto s = session();
  std::weak_ptr<kit::Intent> act;
  bool secondWithin = false;  // the act was current (so alive) in the second completion
  const Delivered d = await([&](Completion done) {
    auto intent = std::make_shared<kit::Intent>();
    act = intent;
    kit::Intent::Scope within(intent);
    // No scope is opened for the inner POST: it joins the act because this completion itself runs
    // within it. "done" is called by the inner completion alone, so await() covers both requests.
    s.postForm("user_api.php", {{"action", "login"}}, [&, done](const HttpResult&) {
      s.postForm("user_api.php", {{"action", "logout"}}, [&, done](const HttpResult& r) {
        secondWithin = kit::Intent::current() != nullptr && kit::Intent::current() == act.lock();
        done(r);
      });
    });
  });
  EXPECT_EQ(d.calls, 1);
  EXPECT_TRUE(secondWithin) << "the second request was not the act's";
  kit::RunLoop::main().runUntil([] { return HttpSession::outstanding() == 0; }, testing::kWaitLimit);
  EXPECT_TRUE(act.expired()) << "the act outlived both requests";
}

}  // namespace
}  // namespace kit::net
