// The push-registration facade against the stand-in: storing the device
// token, the sign-in that it starts, the binding that follows and the calls
// that need a sign-in first.
#include "messaging/api/RUZuzuZIZ.h"
#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/api/tests/ServiceOutcome.h"
#include "messaging/wire/WireLog.h"

namespace messaging::api {
namespace {

using testing::Outcome;

// Records the forwarded callbacks as lines.
struct HostDelegate : RUZuzuZIZDelegate {
  // Guards lines, which the callbacks append to while a test polls it through has().
  std::mutex m;
  std::vector<std::string> lines;
  HostDelegate() {
    onkchatAuth = [this](RUZuzuZIZ*, const std::optional<kit::Value>&, const Error& e) {
      // A sign-in is recorded as "auth:ok" or as "auth:" followed by the error code, so a test can
      // wait for one exact line.
      add(e ? "auth:" + std::to_string(e->code) : "auth:ok");
    };
    onConnectState = [this](RUZuzuZIZ*, int64_t state) { add("state:" + std::to_string(state)); };
  }
  void add(const std::string& line) {
    std::lock_guard lock(m);
    lines.push_back(line);
  }
  bool has(const std::string& line) {
    std::lock_guard lock(m);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

class PushFacadeTest : public testing::FacadeFixture {
 protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    // The sink captures this and appends to log_, so it must be replaced again before the fixture
    // is destroyed. The earlier sink is kept for that.
    previousSink_ = wire::setLogSink([this](wire::LogLevel, std::string_view text) {
      std::lock_guard lock(logMutex_);
      log_.emplace_back(text);
    });
    tokenPosts_ = kit::NotificationCenter::defaultCenter().addObserver(
        this, RUZuzuZIZ::kTokenNotification, [this](const kit::Notification&) { ++posts_; });
  }
  // The observer goes first because its callback also captures this. The shared instance is purged
  // while the sink is still in place, so that anything it logs on the way out is captured, and the
  // base fixture is torn down last.
  void TearDown() override {
    kit::NotificationCenter::defaultCenter().removeObserver(tokenPosts_);
    RUZuzuZIZ::purgeSharedInstance();
    wire::setLogSink(previousSink_);
    FacadeFixture::TearDown();
  }
  // Matches a whole logged line, not a part of one.
  bool logged(const std::string& line) {
    std::lock_guard lock(logMutex_);
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }
  // Runs the main loop (where HTTP answers land) until `done`.
  static bool runUntil(const std::function<bool()>& done) {
    // Returns whether the condition was met within 30 seconds. Use this rather than a plain wait
    // when the condition depends on an HTTP answer, since those are delivered by the main loop.
    return kit::RunLoop::main().runUntil(done, std::chrono::seconds(30));
  }
  // Collects the form fields of the push subscription requests in journal order, so back() is the
  // latest one. Binding and unbinding both go to this path.
  std::vector<kit::Value> subscriptions() const {
    std::vector<kit::Value> out;
    for (const auto& c : gateway_->journal("room_call"))
      if (c["path"].textOr("") == "/push/ios/subscribe/create") out.push_back(c["fields"]);
    return out;
  }

  std::atomic<int> posts_{0};
  kit::NotificationCenter::ObserverId tokenPosts_ = 0;
  wire::LogSink previousSink_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(PushFacadeTest, ATokenIsStoredAsLowerCaseHexAndAnnouncedOnce) {
  // A missing token gives an empty string and posts no notification.
  EXPECT_EQ(RUZuzuZIZ::trimDeviceToken(std::nullopt), "");
  EXPECT_EQ(posts_, 0);
  std::string bytes;
  // Even positions give 00, 10, 20 and so on, while odd ones add a0: i = 1 is 08 + a0 = a8 and i =
  // 3 is 18 + a0 = b8, hence the prefix 00a810b8 below. The mix covers bytes that need a leading
  // zero and bytes above 7f, where a signed char could spoil the hex.
  for (int i = 0; i < 32; ++i) bytes += static_cast<char>(i * 8 + 0xA0 * (i % 2));
  const std::string text = RUZuzuZIZ::trimDeviceToken(bytes);
  EXPECT_EQ(text.size(), 64u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
  EXPECT_EQ(text.substr(0, 8), "00a810b8");
  EXPECT_EQ(RUZuzuZIZ::sharedInstance()->pushToken(), text);
  EXPECT_EQ(posts_, 1);
}

TEST_F(PushFacadeTest, PlatformsOtherThanOneChooseTheTestEndpoints) {
  // Only 1 is stored as given; 0, 2 and 3 all end up as 2. Each pass starts the shared instance
  // again, so a later start replaces the platform of an earlier one.
  for (const auto& [given, stored] : {std::pair<int64_t, int64_t>{0, 2}, {1, 1}, {2, 2}, {3, 2}}) {
    RUZuzuZIZ::startWithClientID("c", "s", "u", kit::Value(), given);
    EXPECT_EQ(RUZuzuZIZ::sharedInstance()->pushPlatform(), stored) << given;
  }
  auto push = RUZuzuZIZ::sharedInstance();
  // Asking for the tag also advances it, so these two lines depend on their order and on a fresh
  // shared instance.
  EXPECT_EQ(push->getConnectedTag(), 101);
  EXPECT_EQ(push->getConnectedTag(), 102);
}

TEST_F(PushFacadeTest, CallsThatNeedASignInRefuseBeforeIt) {
  auto push = RUZuzuZIZ::sharedInstance();
  const std::function<void(RUZuzuZIZ&, Outcome&)> calls[] = {
      [](RUZuzuZIZ& p, Outcome& o) { p.deviceRegisterPush(o.boolean()); },
      [](RUZuzuZIZ& p, Outcome& o) { p.deviceRegisterPush(0, 24, o.boolean()); },
      [](RUZuzuZIZ& p, Outcome& o) { p.deviceUnRegisterPush(o.boolean()); },
      [](RUZuzuZIZ& p, Outcome& o) { p.deviceInfoWithCompletionHandler(o.result()); },
  };
  for (const auto& call : calls) {
    // The outcome is searched rather than compared because the calls complete with different kinds
    // of result, and the text before the error differs between them.
    const std::string line = testing::runCall(*push, call);
    EXPECT_NE(line.find("21:device not login"), std::string::npos) << line;
  }
  EXPECT_TRUE(gateway_->journal("room_call").empty());
}

TEST_F(PushFacadeTest, TheTokenStartsASignInThatBindsItAndClosesTheConnection) {
  std::filesystem::create_directories(kit::Paths::documents());
  auto host = std::make_shared<HostDelegate>();
  RUZuzuZIZ::startWithClientID("client-1", "secret", "udid-1", kit::Value(), 1);
  auto push = RUZuzuZIZ::sharedInstance();
  push->setDelegate(host);
  // Storing the token is what starts the sign-in here; the test never calls registerClient(). The
  // explicit length keeps the string at exactly four bytes.
  const std::string token = RUZuzuZIZ::trimDeviceToken(std::string("\x01\x02\xab\xcd", 4));
  // The binding follows the sign-in, so "auth:ok" alone would be too early to read the
  // subscriptions. The log line marks the binding's answer, which arrives on the main loop.
  ASSERT_TRUE(runUntil([&] { return host->has("auth:ok") && logged("device register push success"); }))
      << gateway_->journalText();
  EXPECT_TRUE(push->isAuth());
  const auto bound = subscriptions();
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0]["device_token"].textOr(""), "0102abcd");
  EXPECT_EQ(bound[0]["user_id"].textOr(""), "10086");
  // The "-" fallback tells a field that was not sent from one sent empty.
  EXPECT_EQ(bound[0]["start_time"].textOr("-"), "-") << "no quiet window";
  // The close packet reaches the gateway.
  ASSERT_TRUE(waitFor([&] {
    // The journal holds every kind of packet, so the close is picked out by its sort, 17.
    for (const auto& p : gateway_->journal("packet"))
      if (p["sort"].intOr(0) == 17) return true;
    return false;
  }));

  // Signed in: the unregistration sends no token and the whole day.
  Outcome outcome;
  push->deviceUnRegisterPush(outcome.boolean());
  // The completion depends on an HTTP answer, so the main loop has to run until the outcome is
  // filled in.
  ASSERT_TRUE(runUntil([&] { return outcome.line.has_value(); }));
  EXPECT_EQ(*outcome.line, "true");
  // Unregistering uses the same subscribe route as binding; the literal text "(null)" in place of
  // the token is what sets it apart.
  EXPECT_EQ(subscriptions().back()["device_token"].textOr(""), "(null)");
  EXPECT_EQ(subscriptions().back()["end_time"].textOr(""), "24");
}

TEST_F(PushFacadeTest, ASignInWithoutATokenBindsNothing) {
  std::filesystem::create_directories(kit::Paths::documents());
  auto host = std::make_shared<HostDelegate>();
  RUZuzuZIZ::startWithClientID("client-1", "secret", "udid-1", kit::Value(), 1);
  auto push = RUZuzuZIZ::sharedInstance();
  push->setDelegate(host);
  // With no token to trigger it, the sign-in has to be started by hand.
  push->registerClient();
  ASSERT_TRUE(waitFor([&] { return host->has("auth:ok"); }));
  // Checked without a further wait, so the message must already be logged by the time the
  // delegate's "auth:ok" is seen.
  EXPECT_TRUE(logged("device token is null"));
  EXPECT_TRUE(subscriptions().empty());
}

TEST_F(PushFacadeTest, AFailedSignInIsReportedAndLeavesItSignedOut) {
  std::filesystem::create_directories(kit::Paths::documents());
  auto host = std::make_shared<HostDelegate>();
  RUZuzuZIZ::startWithClientID("client-1", "wrong secret", "udid-1", kit::Value(), 1);
  auto push = RUZuzuZIZ::sharedInstance();
  push->setDelegate(host);
  // Even a one-byte token starts the sign-in, which then fails on the wrong secret.
  RUZuzuZIZ::trimDeviceToken(std::string("\x01", 1));
  // Waits for any callback line, since the exact error code is not part of this test. The mutex is
  // taken directly; calling has() while holding it would deadlock, as it locks the same
  // non-recursive mutex.
  ASSERT_TRUE(runUntil([&] {
    std::lock_guard lock(host->m);
    return !host->lines.empty();
  }));
  EXPECT_FALSE(host->has("auth:ok"));
  EXPECT_FALSE(push->isAuth());
  EXPECT_TRUE(subscriptions().empty());
}

}  // namespace
}  // namespace messaging::api
