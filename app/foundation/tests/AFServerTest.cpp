// The API client against the stand-in API server on loopback: the exact form,
// query and multipart bytes it sends, where the shared client points, and how
// replies that are not JSON, error statuses and time-outs reach the callbacks.
#include <gtest/gtest.h>

#include "app/foundation/AFServer.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/foundation/tests/RawPeer.h"
#include "kit/crypto/Crypto.h"
#include "kit/foundation/Dates.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// What one call delivered.
struct Outcome {
  // Counts rather than flags, so a callback that runs twice shows up in the checks. An empty reply
  // alone does not mean failure: a completion can deliver one as well.
  int completions = 0;
  int failures = 0;
  std::optional<kit::Value> reply;
  kit::net::HttpError error;
  bool done() const { return completions + failures > 0; }
};

// The callbacks write into the Outcome by reference, so it must outlive the call. post and upload
// therefore wait for a callback before they hand it back; tests that call AFServer directly have
// to wait themselves.
class AFServerTest : public testing::ApiTest {
 protected:
  AFServer::Completion complete(Outcome& o) {
    return [&o](const std::optional<kit::Value>& r) {
      ++o.completions;
      o.reply = r;
    };
  }
  AFServer::Failure fail(Outcome& o) {
    return [&o](const kit::net::HttpError& e) {
      ++o.failures;
      o.error = e;
    };
  }
  Outcome post(const std::string& url, const kit::net::Fields& fields) {
    Outcome o;
    AFServer::registerUserWithUrl(url, fields, complete(o), fail(o));
    waitFor([&] { return o.done(); });
    return o;
  }
  Outcome upload(const std::string& jpeg) {
    Outcome o;
    AFServer::uploadJpegData(jpeg, complete(o), fail(o));
    waitFor([&] { return o.done(); });
    return o;
  }
  static std::string rawBody(const kit::Value& entry) { return testing::ApiStandIn::rawBody(entry); }
  // 2026-12-13 12:00 UTC on the virtual clock, read in UTC.
  void fixDate(int day = 13) {
    // The upload key depends on the calendar day, so the zone is fixed as well as the clock;
    // otherwise the machine's own zone could shift the date. Day 14 adds 86400 seconds to the base
    // time.
    kit::TimeZone::setDevice(kit::TimeZone::named("UTC").value());
    clock.clock().setWallNow(kit::Clock::WallTime(std::chrono::seconds(1797163200 + (day - 13) * 86400)));
  }
  // The device zone is shared by the whole process, so it is reset here before the next test can
  // read it.
  void TearDown() override {
    kit::TimeZone::setDevice(std::nullopt);
    ApiTest::TearDown();
  }
};

TEST_F(AFServerTest, PostSendsTheFieldsAsAFormUnderTheApiBase) {
  const Outcome o = post("user_api.php", {{"action", "login"}, {"mobile", "138 0000"}, {"name", "钢琴&课=1+1"}});
  ASSERT_EQ(o.completions, 1);
  ASSERT_TRUE(o.reply);
  EXPECT_EQ((*o.reply)["msg"].textOr(""), "登录成功");

  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["method"].textOr(""), "POST");
  EXPECT_EQ(journal[0]["path"].textOr(""), "/api_v6/user_api.php");
  EXPECT_EQ(journal[0]["headers"]["Content-Type"].textOr(""), "application/x-www-form-urlencoded");
  // Fields keep their order. A space becomes %20, and the &, = and + inside the name are escaped;
  // left as they are, they would read as another field or as a space.
  EXPECT_EQ(rawBody(journal[0]), "action=login&mobile=138%200000&name=%E9%92%A2%E7%90%B4%26%E8%AF%BE%3D1%2B1");
}

TEST_F(AFServerTest, EmptyFieldsPostAnEmptyBody) {
  const Outcome o = post("user_api.php", {});
  EXPECT_EQ(o.completions, 1);
  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(rawBody(journal[0]), "");
}

TEST_F(AFServerTest, SharedClientKeepsTheBaseItWasMadeWith) {
  post("user_api.php", {{"action", "login"}});
  Singleton::shareSingleton().requestHttpURL = "http://127.0.0.1:9/elsewhere/";
  const Outcome o = post("user_api.php", {{"action", "login"}});
  EXPECT_EQ(o.completions, 1);
  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1]["path"].textOr(""), "/api_v6/user_api.php");
}

TEST_F(AFServerTest, GetSendsTheQueryInOrderEscapedPerValue) {
  // A raw peer is used because it keeps the request head as it was sent, so the order and escaping
  // of the query can be compared byte for byte.
  testing::RawPeer peer(R"({"code":0,"obj":[]})");
  ASSERT_NE(peer.port(), 0);
  Outcome o;
  AFServer::GET(peer.root() + "dubboServiceConsumer/school/moreSchool.action",
                {{"dist_id", "3"}, {"newpic", "1"}, {"lng_g", "116.48"}, {"kw", "a&b=c 中+"}}, complete(o), fail(o));
  waitFor([&] { return o.done(); });
  ASSERT_EQ(o.completions, 1);
  ASSERT_TRUE(o.reply);
  // The fallback of -9 keeps a missing code from passing as the expected 0.
  EXPECT_EQ((*o.reply)["code"].intOr(-9), 0);

  const auto heads = peer.heads();
  ASSERT_EQ(heads.size(), 1u);
  const std::string requestLine = heads[0].substr(0, heads[0].find("\r\n"));
  EXPECT_EQ(requestLine,
            "GET /dubboServiceConsumer/school/moreSchool.action?dist_id=3&newpic=1&lng_g=116.48"
            "&kw=a%26b%3Dc%20%E4%B8%AD%2B HTTP/1.1");
  EXPECT_EQ(heads[0].find("Content-Length"), std::string::npos) << heads[0];
}

// The status decides which callback runs, not the body: a 200 that is not JSON still completes,
// with an empty reply, while a 404 fails although its body is JSON. No row delivers a reply.
TEST_F(AFServerTest, RepliesThatAreNotJsonOrNotSuccess) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    int completions, failures;
  };
  const Case cases[] = {
      {"HTML page with 200", 200, "<html><body>Fatal error</body></html>", 1, 0},
      {"empty body", 200, "", 1, 0},
      {"HTML page with 500", 500, "<html>Internal Server Error</html>", 0, 1},
      {"JSON with 404", 404, R"({"code":"404"})", 0, 1},
  };
  for (const auto& c : cases) {
    server.reply("/api_v6/user_api.php", "", c.body, "text/html", c.status);
    const Outcome o = post("user_api.php", {{"action", "login"}});
    EXPECT_EQ(o.completions, c.completions) << c.name;
    EXPECT_EQ(o.failures, c.failures) << c.name;
    EXPECT_FALSE(o.reply) << c.name;
    if (c.failures) {
      EXPECT_EQ(o.error.code, kit::net::ErrorCode::HttpStatus) << c.name;
    }
  }
}

TEST_F(AFServerTest, DroppedAndLateRepliesReachTheFailureCallback) {
  server.rule(kit::Value::object({{"path", "/api_v6/user_api.php"}, {"mode", "drop"}}));
  Outcome dropped = post("user_api.php", {{"action", "login"}});
  EXPECT_EQ(dropped.failures, 1);

  useSettings(1);  // a one-second time-out for the next launch's client
  newLaunch();
  Singleton::shareSingleton().requestHttpURL = server.root();
  // The reply comes after four seconds, well past the one-second limit, so the time-out must end
  // the call first.
  server.rule(kit::Value::object({{"path", "/api_v6/user_api.php"}, {"mode", "delay"}, {"delay_ms", 4000}}));
  Outcome late = post("user_api.php", {{"action", "login"}});
  EXPECT_EQ(late.completions, 0);
  ASSERT_EQ(late.failures, 1);
  EXPECT_EQ(late.error.code, kit::net::ErrorCode::TimedOut);
}

// Parts of a multipart body in order: (headers, data).
std::vector<std::pair<std::string, std::string>> multipartParts(const std::string& body, const std::string& boundary) {
  // Walks from delimiter to delimiter; "--" right after one marks the end of the body. A malformed
  // body stops the walk and returns the parts found so far, which the caller's count check then
  // catches.
  std::vector<std::pair<std::string, std::string>> parts;
  const std::string delimiter = "--" + boundary;
  size_t pos = body.find(delimiter);
  while (pos != std::string::npos) {
    pos += delimiter.size();
    if (body.compare(pos, 2, "--") == 0) break;
    pos += 2;  // CRLF
    const size_t headersEnd = body.find("\r\n\r\n", pos);
    // The CRLF before a delimiter belongs to the delimiter, so it is part of the search and stays
    // out of the data.
    const size_t next = body.find("\r\n" + delimiter, headersEnd);
    if (headersEnd == std::string::npos || next == std::string::npos) break;
    parts.emplace_back(body.substr(pos, headersEnd - pos), body.substr(headersEnd + 4, next - headersEnd - 4));
    // Skips that CRLF, so that pos stands on the delimiter as the loop expects.
    pos = next + 2;
  }
  return parts;
}

// The lengths are given because the literals hold a zero byte or must join as raw bytes. The
// middle runs through all 256 byte values, so CR, LF and zero must survive the upload unchanged.
// The result is 11 + 256 + 2 = 269 bytes.
std::string jpegBytes() {
  std::string b("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11);
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<char>(i));
  return b + std::string("\xff\xd9", 2);
}

TEST_F(AFServerTest, UploadSendsThePictureTwiceWithTheDaysKey) {
  fixDate();
  const std::string jpeg = jpegBytes();
  const Outcome o = upload(jpeg);
  ASSERT_EQ(o.completions, 1);
  EXPECT_EQ((*o.reply)["flag"].textOr(""), "1");

  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["path"].textOr(""), "/FileWriterInner.php");
  const std::string contentType = journal[0]["headers"]["Content-Type"].textOr("");
  const std::string prefix = "multipart/form-data; boundary=";
  // The boundary is read from the header, since the test cannot know it beforehand; the check
  // makes sure that what follows the prefix is the boundary.
  ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
  const auto parts = multipartParts(rawBody(journal[0]), contentType.substr(prefix.size()));

  // The key is the MD5 of the permit code followed by the day as yyyymmdd, here "T123" and
  // "20261213".
  const std::string key = kit::crypto::md5Hex(std::string_view("T12320261213"));
  const std::pair<std::string, std::string> expected[] = {
      {"Content-Disposition: form-data; name=\"permit_code\"", "T123"},
      {"Content-Disposition: form-data; name=\"file_category\"", "VNTO"},
      {"Content-Disposition: form-data; name=\"key\"", key},
      {"Content-Disposition: form-data; name=\"pfile\"", jpeg},
      {"Content-Disposition: form-data; name=\"pfile\"; filename=\"pfile\"\r\nContent-Type: image/png", jpeg},
  };
  // Must hold before the loop, which indexes both lists by the same number; the order of the parts
  // is checked too.
  ASSERT_EQ(parts.size(), std::size(expected));
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].first, expected[i].first) << "part " << i;
    EXPECT_EQ(parts[i].second, expected[i].second) << "part " << i;
  }
}

TEST_F(AFServerTest, UploadKeyChangesWithTheDay) {
  EXPECT_EQ(AFServer::uploadKey("T123", "20261213"), kit::crypto::md5Hex(std::string_view("T12320261213")));
  EXPECT_EQ(AFServer::uploadKey("T123", "20261213").size(), 32u);
  EXPECT_EQ(AFServer::uploadKey("T123", "20261213").find_first_not_of("0123456789abcdef"), std::string::npos);

  // Two uploads a day apart show that the key is worked out from the clock at each upload and not
  // kept from the first.
  fixDate(13);
  upload(jpegBytes());
  fixDate(14);
  upload(jpegBytes());
  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0]["form"]["key"].textOr(""), AFServer::uploadKey("T123", "20261213"));
  EXPECT_EQ(journal[1]["form"]["key"].textOr(""), AFServer::uploadKey("T123", "20261214"));
}

// Stricter than post: the body must be JSON and its type text/html. The same kind of JSON sent as
// application/json fails, and so does a page that is not JSON, which post would complete with an
// empty reply.
TEST_F(AFServerTest, UploadAcceptsOnlyJsonServedAsHtml) {
  struct Case {
    const char* name;
    const char* contentType;
    const char* body;
    bool ok;
  };
  const Case cases[] = {
      {"JSON as text/html", "text/html; charset=utf-8", R"({"flag":"1","result":{"pic_id":"a.jpg"}})", true},
      {"JSON as application/json", "application/json", R"({"flag":1,"result":{"pic_id":"a.jpg"}})", false},
      {"HTML page", "text/html", "<html>busy</html>", false},
  };
  for (const auto& c : cases) {
    server.reply("/FileWriterInner.php", "", c.body, c.contentType);
    const Outcome o = upload(jpegBytes());
    EXPECT_EQ(o.completions, c.ok ? 1 : 0) << c.name;
    EXPECT_EQ(o.failures, c.ok ? 0 : 1) << c.name;
  }
}

TEST_F(AFServerTest, UploadWithoutPermitCodeSendsNothing) {
  useSettings(15, "");
  const Outcome o = upload(jpegBytes());
  EXPECT_EQ(o.failures, 1);
  // The failure alone would also fit a request the server refused; the empty journal shows that
  // none was sent.
  EXPECT_TRUE(server.journal().empty());
}

TEST_F(AFServerTest, PicturesAreEncodedAsJpegAtQualityPointFour) {
  Outcome without;
  AFServer::uploadImageWithImage(kit::ui::Image("photo", {4, 3}), complete(without), fail(without));
  waitFor([&] { return without.done(); });
  EXPECT_EQ(without.failures, 1) << "no encoder: nothing to send";

  double quality = 0;
  AFServer::setJpegEncoder([&](const kit::ui::Image& image, double q) -> std::optional<std::string> {
    quality = q;
    // The picture's name is added to the bytes, so the size checked below proves that the
    // encoder's output for this picture is what was sent.
    return jpegBytes() + image.name();
  });
  Outcome o;
  AFServer::uploadImageWithImage(kit::ui::Image("photo", {4, 3}), complete(o), fail(o));
  waitFor([&] { return o.done(); });
  // The encoder is shared by the whole process and refers to a local of this test, so it must be
  // removed before the test returns.
  AFServer::setJpegEncoder(nullptr);
  EXPECT_EQ(o.completions, 1);
  EXPECT_DOUBLE_EQ(quality, 0.4);
  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 1u);
  ASSERT_EQ(journal[0]["files"].size(), 1u);
  // The 269 bytes of the sample plus the 5 of "photo" make 274.
  EXPECT_EQ(journal[0]["files"][0]["size"].intOr(0), static_cast<int64_t>(jpegBytes().size() + 5));
}

// The folders stay as they are, and the size goes between the file's name and its last dot:
// "5f3c9a1e.jpg" becomes "5f3c9a1e_350X350_0_0_0.jpg".
TEST_F(AFServerTest, PictureAddressesCarryTheSizeBeforeTheExtension) {
  EXPECT_EQ(AFServer::pictureURL("demo/20261213/5f3c9a1e.jpg", AFServer::kTeacherAvatarSize),
            server.root() + "pic/demo/20261213/5f3c9a1e_350X350_0_0_0.jpg");
}

}  // namespace
}  // namespace app
