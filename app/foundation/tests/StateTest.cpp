// Shared state and the persisted keys: what survives a restart, where secrets go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <sstream>

#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "kit/foundation/Dispatch.h"
#include "reporter/TRReporter.h"
#include "wallet/core/QvoPaySingleton.h"

namespace app {
namespace {

// Persistence tests here share one pattern: write through VTTools, call restart(), then read back,
// so a value that lived in memory alone would be missed. A few checks go beneath VTTools to
// kit::UserDefaults, kit::Keychain or the raw defaults file, to pin where a value was stored and
// not just that it can be read.
class StateTest : public testing::AppTest {
 protected:
  // Returns the defaults file as one raw string, so that a search finds a value whatever key or
  // nesting it sits under. A file that can't be opened gives an empty string.
  std::string defaultsFileText() {
    std::ifstream in(kit::UserDefaults::standard().file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(StateTest, SingletonIsOneInstanceThatKeepsItsValues) {
  auto& a = Singleton::shareSingleton();
  a.sid = "17";
  a.purpose = "gotoShare";
  EXPECT_EQ(&a, &Singleton::shareSingleton());
  EXPECT_EQ(Singleton::shareSingleton().sid, "17");
  EXPECT_EQ(Singleton::shareSingleton().purpose, "gotoShare");
}

TEST_F(StateTest, TheLatestLivingContextsReporterIsTheSharedOne) {
  using reporter::TRReporter;
  EXPECT_EQ(TRReporter::sharedInstance().get(), &context->reporter());
  {
    // A second context is built while the fixture's own is still alive. The shared reporter must
    // move to the inner one and, once the scope ends, go back to the outer one instead of staying
    // null or dangling.
    AppContext inner(settings);
    EXPECT_EQ(TRReporter::sharedInstance().get(), &inner.reporter());
    EXPECT_NE(&inner.reporter(), &context->reporter());
  }
  EXPECT_EQ(TRReporter::sharedInstance().get(), &context->reporter());
}

// Work a launch handed to the global queue (page records) reads the launch's
// defaults and reporter: the launch waits for it before they go, however late
// the workers take it up.
TEST_F(StateTest, ALaunchEndsOnlyAfterTheWorkItHandedOffTheMainThread) {
  // Both are declared outside the inner scope because the queued block and the releasing thread
  // refer to them while the context is being destroyed.
  std::atomic<bool> blockFinished{false};
  std::promise<void> release;
  {
    AppContext inner(settings);
    // The block owns its shared_future through the init-capture. A shared_future can be copied, so
    // the lambda stays copyable, which a captured std::future would prevent.
    kit::globalQueue().async([&, gate = release.get_future().share()] {
      gate.wait();
      kit::UserDefaults::standard().setObject("lateWork", kit::Value("seen"));
      // Set after the defaults write, so a true flag means that the write has returned too.
      blockFinished = true;
    });
    Common::recordPagepathWithTitle("首页");
    // The gate has to be opened from another thread: this one goes straight on into the destructor
    // of inner, which waits for the block, which waits for the gate. Opening it here after the
    // scope would never be reached.
    std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the launch is going by now
      release.set_value();
    }).detach();
  }
  // There is no polling before this check. The block was held back for about 50 ms, so the flag is
  // set by now because the destructor waited.
  EXPECT_TRUE(blockFinished);
}

TEST_F(StateTest, MissingKeyReadsAsNothingAndEmpty) {
  EXPECT_FALSE(VTTools::oobjectForkey("neverWritten").has_value());
  EXPECT_TRUE(Common::isEmptyOrNull(VTTools::oobjectForkey("neverWritten")));
  EXPECT_FALSE(VTTools::boolForKey("neverWritten"));
}

// Covers the object, boolean and number setters. None is followed by an explicit flush, so
// restart() finds just what the setters themselves stored.
TEST_F(StateTest, WritesAreOnDiskBeforeTheCallReturns) {
  VTTools::setSingletonObject(kit::Value("ReachableViaWiFi"), keys::isNetwork);
  VTTools::setSingletonBool(true, keys::locationEnabled);
  VTTools::setPassword(3, keys::passwordTime);
  restart();
  // The optional is dereferenced unchecked, which relies on the key being present; textOr covers a
  // value of another type, not a missing one.
  EXPECT_EQ(VTTools::oobjectForkey(keys::isNetwork)->textOr(""), "ReachableViaWiFi");
  EXPECT_TRUE(VTTools::boolForKey(keys::locationEnabled));
  EXPECT_EQ(VTTools::oobjectForkey(keys::passwordTime)->intOr(0), 3);
}

TEST_F(StateTest, NilObjectRemovesTheKey) {
  VTTools::setSingletonObject(kit::Value("31.2"), keys::latitude);
  // The value is written first so that there is something to remove. If the removal were not
  // stored, "31.2" would come back after restart().
  VTTools::setSingletonObject(std::nullopt, keys::latitude);
  restart();
  EXPECT_FALSE(VTTools::oobjectForkey(keys::latitude).has_value());
}

TEST_F(StateTest, SuffixedKeysAreSeparatePerUser) {
  VTTools::setSingletonObject(kit::Value("a@example.com"), keys::userMail("1001"));
  EXPECT_EQ(VTTools::oobjectForkey(keys::userMail("1001"))->textOr(""), "a@example.com");
  EXPECT_FALSE(VTTools::oobjectForkey(keys::userMail("1002")).has_value());
  // The user id is appended to the base name with no separator: "layoutBool" and "7" give
  // "layoutBool7".
  EXPECT_EQ(keys::layoutBool("7"), "layoutBool7");
  EXPECT_EQ(keys::buZhiList("9"), "buZhiList9");
}

TEST_F(StateTest, LoginStateIsANonEmptyUserId) {
  struct Case {
    std::optional<kit::Value> uid;
    bool loggedIn;
  } cases[] = {
      {std::nullopt, false}, {kit::Value(""), false}, {kit::Value(" \n"), false}, {kit::Value("1001"), true},
  };
  // All cases write the same key, so each one replaces the state left by the one before. A uid of
  // blank and newline counts as logged out, so a test for a non-empty string alone would not do.
  for (const auto& c : cases) {
    VTTools::setSingletonObject(c.uid, keys::VTUID);
    EXPECT_EQ(VTTools::isLoggedIn(), c.loggedIn) << (c.uid ? c.uid->description() : "nil");
  }
}

TEST_F(StateTest, WalletKeysLiveInTheKeychainNotInTheDefaults) {
  const std::string secret = "sig-key-0123456789";
  VTTools::setSingletonObject(kit::Value(secret), keys::SecretKey);
  VTTools::setSingletonObject(kit::Value("des-key-abcdef"), keys::SecretKeyForDES);
  VTTools::setSingletonObject(kit::Value("P100"), keys::Partner);
  VTTools::setSingletonObject(kit::Value("M200"), keys::MemberId);
  VTTools::setSingletonObject(kit::Value("2026-12-13 08:00:00"), keys::currentTime);
  VTTools::setSingletonObject(kit::Value("1001"), keys::VTUID);
  restart();

  EXPECT_EQ(VTTools::oobjectForkey(keys::SecretKey)->textOr(""), secret);
  EXPECT_EQ(VTTools::oobjectForkey(keys::Partner)->textOr(""), "P100");
  EXPECT_FALSE(kit::UserDefaults::standard().contains(keys::SecretKey));
  // Searching the raw text catches the secret under any key, where contains() above rules out just
  // one.
  EXPECT_EQ(defaultsFileText().find(secret), std::string::npos) << defaultsFileText();
  // Six values were written but five accounts are expected: VTUID is not a wallet key and stays
  // out of this keychain service.
  EXPECT_EQ(kit::Keychain::shared().accounts(VTTools::kWalletKeychainService).size(), 5u);
}

TEST_F(StateTest, LogoutRemovesTheWalletKeysAndKeepsTheRest) {
  for (const auto* k : {&keys::Partner, &keys::SecretKey, &keys::SecretKeyForDES, &keys::MemberId, &keys::currentTime})
    VTTools::setSingletonObject(kit::Value("v"), *k);
  VTTools::setSingletonObject(kit::Value("31.2"), keys::latitude);
  // The reference is taken before the removal and read after it, so removeWalletKeys() has to
  // clear this live object in place.
  auto& walletState = wallet::QvoPaySingleton::sharedQvoPaySingleton();
  walletState.memberId = "880001";
  walletState.name = "王小明";
  walletState.payMode = "PayFail";

  VTTools::removeWalletKeys();
  // The joined text is empty only if all three fields are. Checked before restart(), so that the
  // clearing can be put down to removeWalletKeys().
  EXPECT_EQ(walletState.memberId + walletState.name + walletState.payMode, "");
  restart();

  for (const auto* k : {&keys::Partner, &keys::SecretKey, &keys::SecretKeyForDES, &keys::MemberId, &keys::currentTime})
    EXPECT_FALSE(VTTools::oobjectForkey(*k).has_value()) << *k;
  EXPECT_TRUE(kit::Keychain::shared().accounts(VTTools::kWalletKeychainService).empty());
  EXPECT_EQ(VTTools::oobjectForkey(keys::latitude)->textOr(""), "31.2");
}

}  // namespace
}  // namespace app
