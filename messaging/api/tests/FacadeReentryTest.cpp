// The facade called from inside its callbacks while other host threads call
// it too: no call may wait for what waits for the callback.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "messaging/api/tests/FacadeFixture.h"

namespace messaging::api {
namespace {

using testing::FacadeFixture;
using testing::FacadeProbe;

// Ends the process when `done` is not called within the time given (real
// time): a deadlock fails the test with its name rather than hang CI.
class Watchdog {
 public:
  Watchdog(const char* what, std::chrono::seconds limit)
      : thread_([this, what, limit] {
          std::unique_lock lock(mutex_);
          if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
          std::fprintf(stderr, "deadlock: %s did not return within %lld s\n", what,
                       static_cast<long long>(limit.count()));
          std::fflush(stderr);
          _exit(1);
        }) {}
  ~Watchdog() {
    done();
    thread_.join();
  }
  void done() {
    std::lock_guard lock(mutex_);
    done_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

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

class FacadeReentryTest : public FacadeFixture {};

// Two registrations fail before the facade is set up, one from a host thread
// and one from inside a short request's answer made while the first waits to
// be told: the first one's teller waits for that answer to end (callbacks
// never overlap), and the second, made inside it, once waited for the first
// one's teller: neither returned and the client stopped for good. Now the
// second is left to the first's teller, and both are told, in the order made.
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
    // to tell it: its teller now waits for this callback to end.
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

}  // namespace
}  // namespace messaging::api
