// The picture upload read by a real PHP peer: the JPEG arrives both as the
// plain field and as the PNG-labelled file part, with the permit fields, and the
// peer's JSON answer served as text/html is accepted.
#include <gtest/gtest.h>

#include "app/foundation/AFServer.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/foundation/tests/PhpFileServer.h"
#include "kit/crypto/Crypto.h"

namespace app {
namespace {

using testing::PhpFileServer;

class UploadPhpPeerTest : public testing::ApiTest {};

TEST_F(UploadPhpPeerTest, PhpReadsBothCopiesOfThePicture) {
  PhpFileServer php;
  // Port 0 means the server is not running. The test stops here, since everything below needs the
  // peer.
  ASSERT_NE(php.port(), 0) << "PHP's built-in server did not start";
  // The settings are built in code because the port is known only at run time. "T123" is the value
  // that must come back as permit_code.
  kit::Value s = kit::Value::object({{"api", kit::Value::object({{"upload_base", "http://127.0.0.1:" +
                                                                                     std::to_string(php.port()) + "/"},
                                                                 {"upload_permit_code", "T123"}})}});
  // loadText answers with a text that is empty when the settings were accepted.
  ASSERT_EQ(kit::Settings::shared().loadText(s.toJson()), "");

  // The length is given because the data contains NUL bytes: 6 bytes, "JFIF" and a final NUL make
  // 11. Without it the string would end after four bytes.
  std::string jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11);
  // Every byte value occurs once here, so any text conversion on the way would change the MD5.
  for (int i = 0; i < 256; ++i) jpeg.push_back(static_cast<char>(i));
  // Line breaks and dashes that look like a multipart delimiter must pass through as plain data.
  jpeg += "\r\n--x\r\n" + std::string("\xff\xd9", 2);

  std::optional<kit::Value> reply;
  // Both callbacks count, so the wait ends on failure as well; reply then stays empty and the
  // assertion below stops the test.
  int calls = 0;
  AFServer::uploadJpegData(
      jpeg,
      [&](const std::optional<kit::Value>& r) {
        reply = r;
        ++calls;
      },
      [&](const kit::net::HttpError& e) {
        ADD_FAILURE() << e.message;
        ++calls;
      });
  waitFor([&] { return calls > 0; });
  ASSERT_TRUE(reply);
  const kit::Value& r = *reply;
  EXPECT_EQ(r["flag"].textOr(""), "1");
  EXPECT_EQ(r["result"]["pic_id"].textOr(""), "vnto/20261213/ab12cd34.jpg");
  const std::string md5 = kit::crypto::md5Hex(std::string_view(jpeg));
  EXPECT_EQ(r["seen"]["post"]["permit_code"].textOr(""), "T123");
  EXPECT_EQ(r["seen"]["post"]["file_category"].textOr(""), "VNTO");
  // Just the length of the key is pinned, not its value.
  EXPECT_EQ(r["seen"]["post"]["key"].textOr("").size(), 32u);
  EXPECT_EQ(r["seen"]["post"]["pfile"]["md5"].textOr(""), md5);
  EXPECT_EQ(r["seen"]["files"]["pfile"]["name"].textOr(""), "pfile");
  EXPECT_EQ(r["seen"]["files"]["pfile"]["type"].textOr(""), "image/png");
  EXPECT_EQ(r["seen"]["files"]["pfile"]["md5"].textOr(""), md5);
}

}  // namespace
}  // namespace app
