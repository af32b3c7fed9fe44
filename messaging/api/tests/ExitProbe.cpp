// A host process that ends while its messaging facade is still running or
// still ending, for the exit tests (a facade's end is the process's own, so
// it needs a process of its own). Its gateway and API hosts refuse every
// connection, so the session keeps walking its hosts, and its host's
// connection-state callbacks take a while each. Its delegate prints
// "delegate ended" when it is destroyed, that is, once the facade that held
// it has ended.
//
//   messaging_exit_probe --data DIR --how live|purge-in-callback|purge-in-answer
//
// live: the facade is left running when main returns.
// purge-in-callback: purged from inside a connection-state callback, main
//   returning as soon as the purge has returned there.
// purge-in-answer: purged from inside a short request's answer on the main
//   run loop, main returning right after.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/tests/ServerProcess.h"
#include "messaging/api/KChatSDK.h"

namespace {

using namespace messaging::api;
using namespace std::chrono_literals;

// How long each connection-state callback takes: the facade's end waits for it.
constexpr auto kCallbackTime = 50ms;
constexpr auto kWaitLimit = 10s;

struct Host final : KChatSDKDelegate {
  ~Host() override {
    std::printf("delegate ended\n");
    std::fflush(stdout);
  }
  void onkchatAuth(KChatSDK*, const std::optional<kit::Value>&, const Error&) override {}
};

bool waitUntil(const std::atomic<bool>& done) {
  const auto end = std::chrono::steady_clock::now() + kWaitLimit;
  while (!done && std::chrono::steady_clock::now() < end) kit::RunLoop::main().runUntil([] { return false; }, 5ms);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  const std::string how = args["--how"];
  if (args["--data"].empty() || (how != "live" && how != "purge-in-callback" && how != "purge-in-answer")) {
    std::fprintf(stderr, "usage: messaging_exit_probe --data DIR --how live|purge-in-callback|purge-in-answer\n");
    return 2;
  }

  kit::RunLoop::main().bindToCurrentThread();
  int keepOpen = -1;  // bound, not listening: every connection is refused
  const std::string port = std::to_string(kit::net::testing::boundPort(&keepOpen));
  const std::string base = "http://127.0.0.1:" + port;
  kit::Settings::shared().loadText(
      R"({"net": {"reachability": "reachable"}, "messaging": {"unread_base": ")" + base + R"(", "push_base": ")" +
      base + R"(", "production": {"host": "127.0.0.1", "api_url": ")" + base + R"(", "login_url": ")" + base +
      R"(", "rvbox_api_url": ")" + base + R"(", "logvex_url": ")" + base + R"(/report", "socket_hosts_url": ")" +
      base + R"(/gwIpList"}, "ports": {"primary": )" + port + ", \"wifi\": " + port + ", \"fallback\": " + port +
      "}}}");
  kit::Paths::setDataRoot(args["--data"]);
  std::filesystem::create_directories(kit::Paths::documents());

  std::atomic<bool> purged{false};
  std::atomic<bool> purging{false};
  const auto purge = [&] {
    if (purging.exchange(true)) return;
    KChatSDK::purgeSharedInstance();
    purged = true;
  };
  auto host = std::make_shared<Host>();
  host->onConnectState = [&](KChatSDK*, int64_t) {
    if (how == "purge-in-callback") purge();
    std::this_thread::sleep_for(kCallbackTime);
  };
  host->onShortResponse = [&](KChatSDK*, const std::optional<std::string>&, const std::string&, const Error&) {
    if (how == "purge-in-answer") purge();
  };
  {
    auto sdk = KChatSDK::sharedInstance();
    Error error;
    if (!sdk->init(kit::Paths::documents().string(), 1, "ch", "client-1", "1.0", "EN", host, &error)) return 3;
    sdk->kchatLogin("user", "password", true, 10, nullptr);
    if (how == "purge-in-answer")
      sdk->dormaShortRequest("/echo", "POST", "a=1", 1, 10, std::nullopt, std::nullopt, {}, nullptr);
  }
  host.reset();  // the facade holds it from here on
  if (how != "live" && !waitUntil(purged)) return 4;
  return 0;
}
