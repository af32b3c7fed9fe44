// The wallet set-up against the API stand-in (getWorkingKey) and the wallet
// gateway stand-in: keys fetched, kept in the keychain and reused for six days,
// one fresh fetch after a refusal, one initQvoPayError after two.
#include <gtest/gtest.h>

#include <functional>

#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/tests/GatewayProcess.h"

namespace app {
namespace {

using wallet::testing::DemoMember;

class VTInitializeQvoPayTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_NE(gateway.port(), 0) << "the gateway stand-in did not start";
    kit::Value s = kit::Value::object(
        {{"api", kit::Value::object({{"timeout_s", 15}})},
         {"wallet", kit::Value::object({{"gateway_base", gateway.base()}})}});
    ASSERT_EQ(kit::Settings::shared().loadText(s.toJson()), "");
    wallet::QvoPaySDK::defaultService().logout();
    // On a whole minute, as the stamps are written.
    clock.clock().setWallNow(*kit::parseDate("2026-12-13 10:00", VTInitializeQvoPay::kStampPattern));
    errors = kit::NotificationCenter::defaultCenter().observe(VTInitializeQvoPay::kInitQvoPayError,
                                                             [this](const kit::Notification&) { ++errorCount; });
  }
  void TearDown() override { wallet::QvoPaySDK::defaultService().logout(); }

  void logIn() { VTTools::setSingletonObject(kit::Value("20001"), keys::VTUID); }
  void storeKeys(const std::string& signKey, const std::string& stamp) {
    VTTools::setSingletonObject(kit::Value(DemoMember::kMemberId), keys::MemberId);
    VTTools::setSingletonObject(kit::Value(DemoMember::kPartner), keys::Partner);
    VTTools::setSingletonObject(kit::Value(signKey), keys::SecretKey);
    VTTools::setSingletonObject(kit::Value(DemoMember::kCipherKey), keys::SecretKeyForDES);
    VTTools::setSingletonObject(kit::Value(stamp), keys::currentTime);
  }
  // getWorkingKey answers these keys (top-level fields, as the server sends them).
  void serveKeys(const std::string& signKey, int code = 1) {
    server.reply("/api_v6/pay_api.php", "getWorkingKey",
                 kit::Value::object({{"code", code},
                                     {"pay_uid", 880001},
                                     {"partner_id", DemoMember::kPartner},
                                     {"signatureKey", signKey},
                                     {"cipherKey", DemoMember::kCipherKey}})
                     .toJson());
  }
  size_t keyFetches() {
    size_t n = 0;
    for (const auto& v : server.journal()) n += v["action"].textOr("") == "getWorkingKey";
    return n;
  }
  // Requests that reached the gateway (a refused signature is journalled without its service).
  size_t checks() { return gateway.journal().size(); }
  // Runs the loop until the gateway has seen `n` checks and their answers are in.
  void waitForChecks(size_t n) {
    waitFor([&] { return checks() >= n; });
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(400));
  }
  static std::string stampAgo(std::chrono::seconds age) {
    return kit::formatDate(kit::Dates::now() - age, VTInitializeQvoPay::kStampPattern).valueOr("");
  }
  wallet::QvoPaySingleton& walletState() { return wallet::QvoPaySingleton::sharedQvoPaySingleton(); }

  wallet::testing::GatewayProcess gateway;
  kit::ObserverToken errors;
  int errorCount = 0;
};

TEST_F(VTInitializeQvoPayTest, ALoggedInUserFetchesKeysKeepsThemInTheKeychainAndStartsTheWallet) {
  logIn();
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  waitForChecks(1);
  ASSERT_EQ(keyFetches(), 1u);
  EXPECT_EQ(server.journal().back()["form"]["uid"].textOr(""), "20001");
  EXPECT_EQ(walletState().memberId, DemoMember::kMemberId);
  EXPECT_EQ(walletState().secretKey, DemoMember::kSignKey);
  EXPECT_EQ(walletState().requestURL, gateway.url());
  EXPECT_EQ(walletState().styleColor, "0x1eb482");
  // Secrets are in the keychain, not in the user defaults.
  EXPECT_TRUE(kit::Keychain::shared().get(VTTools::kWalletKeychainService, keys::SecretKey).has_value());
  EXPECT_FALSE(kit::UserDefaults::standard().object(keys::SecretKey).has_value());
  EXPECT_EQ(VTTools::oobjectForkey(keys::currentTime)->textOr(""), VTInitializeQvoPay::getCurrentDate());
  EXPECT_EQ(errorCount, 0);
}

TEST_F(VTInitializeQvoPayTest, StoredKeysAreReusedForSixDays) {
  struct Case {
    const char* what;
    std::string stamp;
    bool fetches;
  } cases[] = {
      {"six days to the minute", stampAgo(std::chrono::seconds(518400)), false},
      {"a future stamp", stampAgo(std::chrono::seconds(-3600)), false},
      {"six days and a minute", stampAgo(std::chrono::seconds(518460)), true},
      {"an unreadable stamp", "last tuesday", true},
  };
  logIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VTInitializeQvoPay::getUTCFormateDate(c.stamp), !c.fetches);
    storeKeys(DemoMember::kSignKey, c.stamp);
    const size_t fetchesBefore = keyFetches(), checksBefore = checks();
    VTInitializeQvoPay().initQvoPayWithNetWorking();
    waitForChecks(checksBefore + 1);
    EXPECT_EQ(keyFetches() - fetchesBefore, c.fetches ? 1u : 0u);
    EXPECT_EQ(walletState().memberId, DemoMember::kMemberId);
  }
  EXPECT_FALSE(VTInitializeQvoPay::getUTCFormateDate(std::nullopt));
}

TEST_F(VTInitializeQvoPayTest, ARefusedSetUpFetchesOnceMoreAndASecondRefusalIsReportedOnce) {
  logIn();
  // Stored keys the gateway refuses; the fresh ones from the server it takes.
  storeKeys("stale-key", VTInitializeQvoPay::getCurrentDate());
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  waitForChecks(2);
  EXPECT_EQ(keyFetches(), 1u);
  EXPECT_EQ(errorCount, 0);
  EXPECT_EQ(walletState().secretKey, DemoMember::kSignKey);

  // The server hands out keys the gateway refuses too.
  serveKeys("still-stale");
  storeKeys("stale-key", VTInitializeQvoPay::getCurrentDate());
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  waitForChecks(4);
  EXPECT_EQ(keyFetches(), 2u);
  EXPECT_EQ(errorCount, 1);
}

TEST_F(VTInitializeQvoPayTest, NoUserOrARefusedFetchLeavesEverythingAsItWas) {
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  VTInitializeQvoPay().initAgin();
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(keyFetches(), 0u);
  EXPECT_EQ(checks(), 0u);

  logIn();
  serveKeys("never-stored", 0);
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  waitFor([&] { return keyFetches() == 1; });
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_FALSE(VTTools::oobjectForkey(keys::SecretKey).has_value());
  EXPECT_FALSE(VTTools::oobjectForkey(keys::currentTime).has_value());
  EXPECT_EQ(checks(), 0u);
  EXPECT_TRUE(walletState().memberId.empty());
}

// The server no longer knows the stored login's session ("请先登录"): a fetch
// the user waits for (a wallet tap, a payment tried again) says so (the wiring
// leads to the login screen), once per refusal; a screen's set-up at its load,
// another refusal, or one for a user who logged out meanwhile says nothing.
TEST_F(VTInitializeQvoPayTest, AKeyFetchTheUserWaitsForOutsideTheSessionSaysTheSessionEnded) {
  int ended = 0;
  auto token = kit::NotificationCenter::defaultCenter().observe(VTInitializeQvoPay::kSessionEnded,
                                                                [&](const kit::Notification&) { ++ended; });
  const std::function<void()> tap = [] { VTInitializeQvoPay().initQvoPayThen([](bool) {}); };
  const std::function<void()> again = [] { VTInitializeQvoPay().initAgin(); };
  const std::function<void()> load = [] { VTInitializeQvoPay().initQvoPayWithNetWorking(); };
  const struct {
    const char* name;
    std::function<void()> start;
    const char* msg;
    bool logOutMeanwhile;
    int said;
  } cases[] = {{"a wallet tap, signed out at the server", tap, "请先登录", false, 1},
               {"a payment tried again, signed out at the server", again, "请先登录", false, 1},
               {"a screen's load, signed out at the server", load, "请先登录", false, 0},
               {"another refusal", tap, "钱包服务暂不可用", false, 0},
               {"logged out meanwhile", tap, "请先登录", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ended = 0;
    logIn();
    server.reply("/api_v6/pay_api.php", "getWorkingKey",
                 kit::Value::object({{"code", "0"}, {"msg", c.msg}, {"data", kit::Value::array()}}).toJson());
    const size_t before = keyFetches();
    c.start();
    if (c.logOutMeanwhile) VTTools::setSingletonObject(std::nullopt, keys::VTUID);
    waitFor([&] { return keyFetches() == before + 1; });
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(ended, c.said);
    EXPECT_FALSE(VTTools::oobjectForkey(keys::SecretKey).has_value());
  }
}

TEST_F(VTInitializeQvoPayTest, KeysThatArriveAfterTheUserChangedAreDropped) {
  struct Case {
    const char* what;
    std::optional<std::string> userAfter;  // nullopt: logged out
  } cases[] = {{"a logout", std::nullopt}, {"another user", std::string("20002")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logIn();
    const size_t fetchesBefore = keyFetches();
    VTInitializeQvoPay().initQvoPayWithNetWorking();
    // The reply can only come back through the main loop, which has not run yet.
    VTTools::setSingletonObject(c.userAfter ? std::optional<kit::Value>(kit::Value(*c.userAfter)) : std::nullopt,
                                keys::VTUID);
    waitFor([&] { return keyFetches() == fetchesBefore + 1; });
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(server.journal().back()["form"]["uid"].textOr(""), "20001");
    for (const auto& key : {keys::SecretKey, keys::SecretKeyForDES, keys::MemberId, keys::Partner, keys::currentTime})
      EXPECT_FALSE(VTTools::oobjectForkey(key).has_value()) << key;
    EXPECT_EQ(checks(), 0u);
    EXPECT_TRUE(walletState().memberId.empty());
  }
}

// A wallet tap right after a login or a registration: the facade holds no
// member of this user yet, so the tap waits for the set-up, which tells it
// when the wallet is ready (or that it could not be).
TEST_F(VTInitializeQvoPayTest, ATapBeforeTheSetUpWaitsForItAndHearsItsOutcome) {
  logIn();
  EXPECT_FALSE(VTInitializeQvoPay::isReadyForUser());
  serveKeys(DemoMember::kSignKey);
  std::optional<bool> ready;
  VTInitializeQvoPay().initQvoPayThen([&](bool ok) { ready = ok; });
  waitFor([&] { return ready.has_value(); });
  ASSERT_TRUE(ready.has_value());
  EXPECT_TRUE(*ready);
  EXPECT_TRUE(VTInitializeQvoPay::isReadyForUser());
  EXPECT_EQ(walletState().memberId, DemoMember::kMemberId);

  // Another user logs in: not ready until their own set-up; a refused fetch says no.
  VTTools::setSingletonObject(kit::Value("20002"), keys::VTUID);
  VTTools::setSingletonObject(std::nullopt, keys::MemberId);
  EXPECT_FALSE(VTInitializeQvoPay::isReadyForUser());
  VTTools::setSingletonObject(std::nullopt, keys::currentTime);
  serveKeys(DemoMember::kSignKey, 0);
  ready.reset();
  VTInitializeQvoPay().initQvoPayThen([&](bool ok) { ready = ok; });
  waitFor([&] { return ready.has_value(); });
  ASSERT_TRUE(ready.has_value());
  EXPECT_FALSE(*ready);
}

}  // namespace
}  // namespace app
