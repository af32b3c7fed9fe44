// The facade called from inside its callbacks while other host threads call
// it too: no call may wait for what waits for the callback.
#include <atomic>
#include <filesystem>
#include <functional>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/api/tests/Watchdog.h"

namespace messaging::api {
namespace {

using testing::FacadeFixture;
using testing::FacadeProbe;
using testing::Watchdog;

// Hears onkchatAuth into a log the test shares between hosts.
struct AuthLog {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

class NamedHost final : public KChatSDKDelegate {
 public:
  NamedHost(std::string name, std::shared_ptr<AuthLog> log) : name_(std::move(name)), log_(std::move(log)) {}
  void onkchatAuth(KChatSDK*, const std::optional<kit::Value>&, const Error& error) override {
    log_->add(name_ + ":" + (error ? std::to_string(error->code) : "ok"));
  }

 private:
  std::string name_;
  std::shared_ptr<AuthLog> log_;
};


// Hears the callbacks of a run into a log shared between hosts, and runs a
// piece of work inside the first callback whose line begins as given.
class HookHost final : public KChatSDKDelegate {
 public:
  HookHost(std::string name, std::shared_ptr<AuthLog> log) : name_(std::move(name)), log_(std::move(log)) {
    onConnected = [this](KChatSDK*) { heard("connected"); };
    onDisconnect = [this](KChatSDK*, const Error&) { heard("disconnect"); };
    onConnectState = [this](KChatSDK*, int64_t s) { heard("state:" + std::to_string(s)); };
    onLogout = [this](KChatSDK*, const Error& e) { heard("logout:" + code(e)); };
    onClose = [this](KChatSDK*, const Error& e) { heard("close:" + code(e)); };
    onKeepAlive = [this](KChatSDK*, const Error& e) { heard("keepAlive:" + code(e)); };
    onTimeout = [this](KChatSDK*, int64_t tag, const Error& e) {
      heard("timeout:" + std::to_string(tag) + ":" + code(e));
    };
    onSendMsg = [this](KChatSDK*, int64_t, int64_t, const std::optional<std::string>&, const Error& e) {
      heard("sendMsg:" + code(e));
    };
    onShortResponse = [this](KChatSDK*, const std::optional<std::string>&, const std::string&, const Error& e) {
      heard("short:" + code(e));
    };
  }
  void onkchatAuth(KChatSDK*, const std::optional<kit::Value>&, const Error& error) override {
    heard("auth:" + code(error));
  }
  void hookOnce(std::string prefix, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    prefix_ = std::move(prefix);
    work_ = std::move(work);
  }

 private:
  static std::string code(const Error& e) { return e ? std::to_string(e->code) : "ok"; }
  void heard(const std::string& line) {
    log_->add(name_ + " " + line);
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (work_ && line.rfind(prefix_, 0) == 0) work = std::exchange(work_, {});
    }
    if (work) work();
  }
  std::string name_;
  std::shared_ptr<AuthLog> log_;
  std::mutex mutex_;
  std::string prefix_;
  std::function<void()> work_;
};

class FacadeReentryTest : public FacadeFixture {
 protected:
  // Runs the main run loop (short requests answer there) until `done`, 20 s at most.
  static bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i)
      kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(10));
    return done();
  }
  int gatewayConnections() {
    const auto state = kit::Value::parseJson(gateway_->control(R"({"command": "state"})"));
    return state.ok() ? static_cast<int>(state.value()["connections"].intOr(-1)) : -1;
  }
};

// Two registrations fail before the facade is set up, one from a host thread
// and one from inside a short request's answer made while the first is being
// told: the first one's teller once waited for that answer to end (a lock
// was held across callbacks), and the second, made inside it, waited for the
// first one's teller: neither returned and the client stopped for good. Now
// no lock is held across a callback and no teller waits for another: both
// are told, in the order made.
TEST_F(FacadeReentryTest, ARegistrationFailingInsideACallbackWhileAnEarlierOneWaitsToBeToldReturns) {
  auto log = std::make_shared<AuthLog>();
  auto first = std::make_shared<NamedHost>("first", log);
  auto second = std::make_shared<NamedHost>("second", log);
  auto shortHost = std::make_shared<NamedHost>("short", log);
  std::atomic<bool> answered{false};
  std::thread firstHost;
  shortHost->onShortResponse = [&](KChatSDK*, const std::optional<std::string>&, const std::string&, const Error&) {
    const uint64_t before = FacadeProbe::turns(*sdk_).first;
    firstHost = std::thread([&] { sdk_->registerApp("udid-1", "client-1", "", first); });
    // The first registration has taken its turn and taken its failure out
    // to tell it, while this callback runs.
    ASSERT_TRUE(waitFor([&] {
      const auto [taken, kept] = FacadeProbe::turns(*sdk_);
      return taken > before && kept == 0;
    }));
    Watchdog watchdog("a registration made inside a short request's answer", std::chrono::seconds(20));
    sdk_->registerApp("udid-2", "client-1", "", second);
    watchdog.done();
    answered = true;
  };
  sdk_->setDelegate(shortHost);
  sdk_->dormaShortRequest("/echo", "POST", "a=1", 7, 10, std::nullopt, std::nullopt, {}, nullptr);
  for (int i = 0; i < 2000 && !answered; ++i)
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(10));
  ASSERT_TRUE(answered) << "the short request was not answered";
  firstHost.join();
  ASSERT_TRUE(waitFor([&] { return log->snapshot().size() >= 2; }));
  EXPECT_EQ(log->snapshot(), (std::vector<std::string>{"first:21", "second:21"}));
}


// The host releases the facade from inside a callback of each kind and, still
// inside it, sets up a new run and signs in, reads the running-task count and
// the gateway credential: each call returns (no wait on what waits for the
// callback), the new run signs in once the callback has returned, the
// released run tells nothing more, and its connection goes.
TEST_F(FacadeReentryTest, AReleaseAndANewRunFromInsideEachCallback) {
  using transport::testing::GatewayStandIn;
  std::filesystem::create_directories(dir_ / "cache");
  struct Row {
    const char* name;
    const char* callback;  // the line the release is made inside
    bool purge;            // purgeSharedInstance and a new instance, else unInitkchat
    std::function<void(GatewayStandIn&, KChatSDK&)> trigger;  // once signed in (none: the sign-in's own answer)
  };
  const auto logout = [](GatewayStandIn&, KChatSDK& sdk) { sdk.kchatLogout(10); };
  const auto close = [](GatewayStandIn&, KChatSDK& sdk) { sdk.kchatClose(10); };
  const auto keepAlive = [](GatewayStandIn&, KChatSDK& sdk) { sdk.kchatKeepAlive(10); };
  const auto send = [](GatewayStandIn&, KChatSDK& sdk) {
    Error error;
    EXPECT_TRUE(sdk.kchatSendMsg("bob", "hi", "", 5, 1, 1, 10, &error));
  };
  const auto lose = [](GatewayStandIn& gateway, KChatSDK&) { gateway.control(R"({"command": "close"})"); };
  const auto shortRequest = [](GatewayStandIn&, KChatSDK& sdk) {
    sdk.dormaShortRequest("/echo", "POST", "a=1", 9, 10, std::nullopt, std::nullopt, {}, nullptr);
  };
  const Row rows[] = {
      {"sign-in's answer", "auth:ok", false, nullptr},
      {"sign-in's answer, purged", "auth:ok", true, nullptr},
      {"logout", "logout:", false, logout},
      {"close", "close:", false, close},
      {"keep-alive", "keepAlive:", false, keepAlive},
      {"message", "sendMsg:", false, send},
      {"message, purged", "sendMsg:", true, send},
      {"disconnect", "disconnect", false, lose},
      {"connection state", "state:", false, lose},
      {"short answer", "short:", false, shortRequest},
      {"short answer, purged", "short:", true, shortRequest},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sdk_.reset();
    KChatSDK::purgeSharedInstance();
    gateway_->control(R"({"command": "reset"})");
    sdk_ = KChatSDK::sharedInstance();
    auto log = std::make_shared<AuthLog>();
    auto first = std::make_shared<HookHost>("first", log);
    auto second = std::make_shared<HookHost>("second", log);
    const std::string cache = (dir_ / "cache").string();
    std::atomic<bool> done{false};
    size_t heardBefore = 0;
    std::shared_ptr<KChatSDK> next;  // the facade of the new run
    const auto release = [&, sdk = sdk_.get()] {
      Watchdog watchdog(row.name, std::chrono::seconds(20));
      heardBefore = log->snapshot().size();
      KChatSDK* facade = sdk;
      if (row.purge) {
        KChatSDK::purgeSharedInstance();
        next = KChatSDK::sharedInstance();
        facade = next.get();
      } else {
        facade->unInitkchat();
      }
      Error error;
      EXPECT_TRUE(facade->init(cache, 1, "ch", "client-1", "1.0", "EN", second, &error));
      EXPECT_TRUE(facade->kchatLogin(GatewayStandIn::kUser, GatewayStandIn::kPassword, false, 10, &error));
      EXPECT_EQ(facade->kchatGetRunningTaskInfo(), 0);
      facade->kchatGetMAuth();
      facade->isRunning(nullptr);
      watchdog.done();
      done = true;
    };
    if (!row.trigger) first->hookOnce(row.callback, release);
    Error error;
    ASSERT_TRUE(sdk_->init(cache, 1, "ch", "client-1", "1.0", "EN", first, &error));
    sdk_->setDelegate(first);
    ASSERT_TRUE(sdk_->kchatLogin(GatewayStandIn::kUser, GatewayStandIn::kPassword, false, 10, &error));
    if (row.trigger) {
      ASSERT_TRUE(pumpUntil([&] { return sdk_->isRunning(nullptr); }));
      FacadeProbe::drain(*sdk_);
      first->hookOnce(row.callback, release);
      row.trigger(*gateway_, *sdk_);
    }
    ASSERT_TRUE(pumpUntil([&] { return done.load(); })) << joined(log->snapshot());
    const auto facade = next ? next : sdk_;
    EXPECT_TRUE(pumpUntil([&] { return facade->isRunning(nullptr); })) << joined(log->snapshot());
    EXPECT_TRUE(pumpUntil([&] { return gatewayConnections() == 1; }))
        << "connections: " << gatewayConnections() << "\n" << joined(log->snapshot());
    FacadeProbe::drain(*facade);
    std::vector<std::string> firstAfter, secondAuth;
    const auto lines = log->snapshot();
    for (size_t i = heardBefore; i < lines.size(); ++i) {
      if (lines[i].rfind("first ", 0) == 0) firstAfter.push_back(lines[i]);
      if (lines[i].rfind("second auth:", 0) == 0) secondAuth.push_back(lines[i]);
    }
    // The callback the release was made in is the one line of the first run heard after it began.
    EXPECT_LE(firstAfter.size(), 1u) << "the released run told more\n" << joined(lines);
    EXPECT_EQ(secondAuth, std::vector<std::string>{"second auth:ok"}) << joined(lines);
    if (next) {
      next.reset();
      KChatSDK::purgeSharedInstance();
    }
  }
}

// A registration's failure is told to the delegate given with it, also on a
// facade already set up with another (whose session answers the sign-ins).
TEST_F(FacadeReentryTest, ARegistrationsFailureGoesToTheDelegateGivenWithIt) {
  using transport::testing::GatewayStandIn;
  std::filesystem::create_directories(dir_ / "cache");
  std::filesystem::create_directories(kit::Paths::documents());
  auto log = std::make_shared<AuthLog>();
  auto setUp = std::make_shared<HookHost>("setUp", log);
  auto registering = std::make_shared<HookHost>("registering", log);
  Error error;
  ASSERT_TRUE(sdk_->init((dir_ / "cache").string(), 1, "ch", "client-1", "1.0", "EN", setUp, &error));
  ASSERT_TRUE(sdk_->kchatLogin(GatewayStandIn::kUser, GatewayStandIn::kPassword, false, 10, &error));
  ASSERT_TRUE(pumpUntil([&] { return sdk_->isRunning(nullptr); }));
  sdk_->registerApp("udid-1", "client-1", "not-the-secret", registering);
  sdk_->registerApp("udid-1", "client-1", "", registering);
  // The sign-in outcomes other than the sign-in's own.
  const auto failures = [&] {
    std::vector<std::string> lines;
    for (const auto& line : log->snapshot())
      if (line.find(" auth:") != std::string::npos && line.find("auth:ok") == std::string::npos) lines.push_back(line);
    return lines;
  };
  ASSERT_TRUE(pumpUntil([&] { return failures().size() >= 2; })) << joined(log->snapshot());
  EXPECT_EQ(failures(), (std::vector<std::string>{"registering auth:41", "registering auth:21"}))
      << joined(log->snapshot());
}

}  // namespace
}  // namespace messaging::api
