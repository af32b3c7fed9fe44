// A real PHP peer reads our form and multipart bodies exactly as sent.
#include <gtest/gtest.h>

#include "kit/crypto/Crypto.h"
#include "kit/net/HttpSession.h"
#include "kit/net/tests/PeerFixture.h"

namespace kit::net {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::parseJson;
using testing::PhpServer;

// Values that break naive encoders.
const Fields kTrickyFields = {
    {"action", "publish_course"}, {"name", "钢琴课 第1期"}, {"amp", "a&b"},   {"eq", "x=y"},
    {"plus", "1+2 3"},            {"pct", "50%off"},       {"empty", ""},    {"emoji", "🎹"},
    {"quote", "\"q\" 'q'"},       {"newline", "a\r\nb"},   {"中文键", "值"},
};

// JPEG-framed bytes with every byte value, CR LF and a would-be boundary.
std::string jpegBytes() {
  // The length is given explicitly because the literal holds zero bytes: without it the string
  // would end at the first one, after 4 bytes. The 11 bytes are four marker bytes, two length
  // bytes, JFIF and a closing zero.
  std::string b("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11);
  // The counter is an int, since a one-byte counter could never reach 256 and the loop would not
  // end.
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<char>(i));
  // A parser that ended a part at any line starting with two dashes would cut the content here.
  // The whole string is 11 + 256 + 16 + 2 = 285 bytes.
  b += "\r\n--Boundary\r\n\r\n";
  b += std::string("\xff\xd9", 2);
  return b;
}

// GoogleTest builds a new fixture for each test, so each one gets its own PHP process and its own
// session object, and the process is stopped when the test's fixture is destroyed.
class PhpPeerTest : public ::testing::Test {
 protected:
  // Port 0 is how PhpProcess reports a failed start. A fatal failure in SetUp keeps the test body
  // from running against a dead port.
  void SetUp() override { ASSERT_NE(php.port(), 0) << "PHP's built-in server did not start"; }
  PhpServer php;
  // Half of await's 20 second limit, which leaves room for a stalled request to report its own
  // error before the wait gives up.
  HttpSession session{{.timeout = 10s}};
};

TEST_F(PhpPeerTest, FormFieldsArriveExactly) {
  const auto d = await([&](Completion c) { session.postForm(php.url(), kTrickyFields, c); });
  ASSERT_TRUE(d.result.ok()) << d.result.error->message;
  auto echo = parseJson(d.result.response.body);
  ASSERT_TRUE(echo) << d.result.response.body;
  EXPECT_EQ((*echo)["method"].asString(), "POST");
  // The count catches fields that were split or added: an unescaped "a&b" would arrive as amp=a
  // plus a stray field b, which the loop below would not name.
  EXPECT_EQ((*echo)["post"].size(), kTrickyFields.size());
  for (const auto& [name, value] : kTrickyFields) EXPECT_EQ((*echo)["post"][name].asString(), value) << name;
}

// A server's session cookie comes back with the requests that follow, from
// any session of the process, as the phone's URL loading keeps one store.
TEST_F(PhpPeerTest, ASessionCookieComesBackWithTheNextRequests) {
  // This second server gets a document root instead of a router script, so session.php is reached
  // by its path.
  testing::PhpProcess server({"-t", std::string(VT_FIXTURES_DIR) + "/php"});
  ASSERT_NE(server.port(), 0);
  HttpSession other{{.timeout = 10s}};
  std::vector<int> counted;
  // await returns only after each completion, so the requests run strictly one after another. With
  // a cookie store per session object, the third request would start a new PHP session and the
  // counts would be 1, 2, 1.
  for (HttpSession* s : {&session, &session, &other}) {
    const auto d = await([&](Completion c) { s->get(server.root() + "session.php", {}, c); });
    ASSERT_TRUE(d.result.ok()) << d.result.error->message;
    auto reply = parseJson(d.result.response.body);
    ASSERT_TRUE(reply) << d.result.response.body;
    counted.push_back((*reply)["requests"].asInt());
  }
  EXPECT_EQ(counted, (std::vector<int>{1, 2, 3})) << "one PHP session for all three requests";
}

TEST_F(PhpPeerTest, QueryFieldsArriveExactly) {
  const auto d = await([&](Completion c) { session.get(php.url(), kTrickyFields, c); });
  ASSERT_TRUE(d.result.ok());
  auto echo = parseJson(d.result.response.body);
  ASSERT_TRUE(echo);
  EXPECT_EQ((*echo)["method"].asString(), "GET");
  for (const auto& [name, value] : kTrickyFields) EXPECT_EQ((*echo)["get"][name].asString(), value) << name;
}

TEST_F(PhpPeerTest, MultipartFieldsAndFilePartsArriveExactly) {
  const std::string jpeg = jpegBytes();
  std::vector<MultipartPart> parts;
  for (const auto& [name, value] : kTrickyFields) parts.push_back(MultipartPart::field(name, value));
  // The same bytes once as a plain field and once as a file part.
  parts.push_back(MultipartPart::field("pfile", jpeg));
  // Shares its name with the plain field above: PHP keeps fields and files in separate tables, so
  // neither may replace the other. The declared type is deliberately not that of the bytes, as it
  // must be passed on unchanged.
  parts.push_back(MultipartPart::file("pfile", "pfile", "image/png", jpeg));
  parts.push_back(MultipartPart::file("photo", "照片 1.jpg", "image/jpeg", jpeg));
  parts.push_back(MultipartPart::file("blank", "blank.txt", "text/plain", ""));

  const auto d = await([&](Completion c) { session.postMultipart(php.url(), parts, c); });
  ASSERT_TRUE(d.result.ok()) << d.result.error->message;
  auto echo = parseJson(d.result.response.body);
  ASSERT_TRUE(echo) << d.result.response.body;
  // rfind with position 0 is a prefix test, so the boundary's own value stays open.
  EXPECT_EQ((*echo)["content_type"].asString().rfind("multipart/form-data; boundary=", 0), 0u);
  for (const auto& [name, value] : kTrickyFields) EXPECT_EQ((*echo)["post"][name].asString(), value) << name;
  const std::string md5 = crypto::md5Hex(jpeg);
  // These bytes are not valid UTF-8 and cannot stand in a JSON string, so the digest is compared
  // instead.
  EXPECT_EQ((*echo)["post"]["pfile"]["md5"].asString(), md5);

  struct File { const char* field; const char* name; const char* type; size_t size; std::string md5; };
  const File files[] = {{"pfile", "pfile", "image/png", jpeg.size(), md5},
                        {"photo", "照片 1.jpg", "image/jpeg", jpeg.size(), md5},
                        {"blank", "blank.txt", "text/plain", 0, crypto::md5Hex("")}};
  EXPECT_EQ((*echo)["files"].size(), std::size(files));
  for (const auto& f : files) {
    const Json::Value& got = (*echo)["files"][f.field];
    EXPECT_EQ(got["name"].asString(), f.name) << f.field;
    EXPECT_EQ(got["type"].asString(), f.type) << f.field;
    EXPECT_EQ(got["size"].asUInt64(), f.size) << f.field;
    // 0 is PHP's code for a completed upload, expected for the empty file as well.
    EXPECT_EQ(got["error"].asInt(), 0) << f.field;
    EXPECT_EQ(got["md5"].asString(), f.md5) << f.field;
  }
}

}  // namespace
}  // namespace kit::net
