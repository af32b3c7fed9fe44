// The sign-in session kept with the login, against the API stand-in with its
// users (a login there opens a session, the wallet's keys are answered only
// within it): filed when the login is stored, in the keychain only the user
// may read; given back at a launch that finds the login (after a restart
// emptied the cookie store), so the keys come without a new sign-in; dropped
// with the login; never given back without one, and a damaged filing is
// left out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/SessionKeeper.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/HttpSession.h"

namespace app {
namespace {

class SessionKeeperTest : public testing::ApiTest {
 protected:
  SessionKeeperTest()
      : ApiTest({"--fixtures", std::string(VT_SOURCE_DIR) + "/tools/api_server/demo", "--accounts",
                 std::string(VT_SOURCE_DIR) + "/tools/api_server/account/users.json"}) {}
  void SetUp() override {
    ApiTest::SetUp();
    kit::net::HttpSession::clearCookies();
  }
  void TearDown() override { kit::net::HttpSession::clearCookies(); }

  // The reply of a form posted to user_api.php or pay_api.php (nothing on failure).
  std::optional<kit::Value> post(const std::string& page, const kit::net::Fields& fields) {
    std::optional<kit::Value> reply;
    bool done = false;
    AFServer::registerUserWithUrl(
        page, fields,
        [&](const std::optional<kit::Value>& r) {
          reply = r;
          done = true;
        },
        [&](const kit::net::HttpError&) { done = true; });
    waitFor([&] { return done; });
    return reply;
  }
  // Whether the server hands the demo user's wallet keys to this process now.
  bool keysAnswered() {
    auto reply = post("pay_api.php", {{"action", "getWorkingKey"}, {"uid", "10086"}});
    return reply && (*reply)["code"].intOr(0) == 1;
  }
  static std::optional<std::string> filed() {
    return kit::Keychain::shared().get(SessionKeeper::kKeychainService, SessionKeeper::kCookiesAccount);
  }
};

TEST_F(SessionKeeperTest, TheSessionGoesWithTheLoginAcrossARestartAndLeavesWithIt) {
  auto login = post("user_api.php", {{"action", "login"}, {"username", "13800000000"}, {"password", "demo1234"}});
  ASSERT_TRUE(login && (*login)["code"].textOr("") == "1");
  EXPECT_FALSE(filed().has_value()) << "nothing filed before the login is stored";
  VTTools::setSingletonObject(kit::Value("10086"), keys::VTUID);
  ASSERT_TRUE(filed().has_value());
  EXPECT_NE(filed()->find("VTSESSION"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(kit::Keychain::shared().file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600) << "readable by the user only";
  

  // A restart: the store was in memory; the server knows this process no more.
  restart();
  kit::net::HttpSession::clearCookies();
  EXPECT_FALSE(keysAnswered());
  // The launch finds the login and gives the session back: the keys come.
  SessionKeeper::restore();
  EXPECT_TRUE(keysAnswered());

  // The login removed: the session goes with it, from the store and the keychain.
  VTTools::setSingletonObject(std::nullopt, keys::VTUID);
  EXPECT_FALSE(filed().has_value());
  EXPECT_TRUE(kit::net::HttpSession::cookies().empty());
  EXPECT_FALSE(keysAnswered());
}

TEST_F(SessionKeeperTest, NothingIsGivenBackWithoutALoginOrFromADamagedFiling) {
  auto login = post("user_api.php", {{"action", "login"}, {"username", "13800000000"}, {"password", "demo1234"}});
  ASSERT_TRUE(login.has_value());
  VTTools::setSingletonObject(kit::Value("10086"), keys::VTUID);
  const auto lines = filed();
  ASSERT_TRUE(lines.has_value());
  kit::net::HttpSession::clearCookies();
  // The login gone from the defaults by other means (a reset file): nothing back.
  kit::UserDefaults::standard().setObject(keys::VTUID, std::nullopt);
  SessionKeeper::restore();
  EXPECT_TRUE(kit::net::HttpSession::cookies().empty());
  // A damaged filing is left out, whole or line by line.
  kit::UserDefaults::standard().setObject(keys::VTUID, kit::Value("10086"));
  for (const std::string& damaged : {std::string("not json"), std::string(R"({"a":1})"), std::string(R"([1,"ALL"])")}) {
    SCOPED_TRACE(damaged);
    ASSERT_TRUE(kit::Keychain::shared().set(SessionKeeper::kKeychainService, SessionKeeper::kCookiesAccount, damaged).ok());
    SessionKeeper::restore();
    EXPECT_TRUE(kit::net::HttpSession::cookies().empty());
  }
  ASSERT_TRUE(kit::Keychain::shared().set(SessionKeeper::kKeychainService, SessionKeeper::kCookiesAccount, *lines).ok());
  SessionKeeper::restore();
  EXPECT_TRUE(keysAnswered());
}

}  // namespace
}  // namespace app
