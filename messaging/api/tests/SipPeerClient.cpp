// A second messaging client for the SIP tests, in a process of its own (the
// facade and its SIP relay are one per process). It signs in to the gateway
// stand-in as the user its device id stands for, prints its relay's port as
// its first stdout line, takes the media engine's port from the command
// line, and prints "missCall:<user>:<time>" for each missed call. It ends
// after --lifetime seconds or when the test stops it.
//
//   messaging_sip_peer --settings F --sip-settings F --cert F --data DIR
//                      --udid U --media-port P [--lifetime S]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "messaging/api/KChatSDK.h"
#include "messaging/api/KWAnalytics.h"
#include "messaging/session/tests/RecordingDelegate.h"
#include "messaging/transport/Credentials.h"

namespace {

using namespace messaging;

constexpr auto kSignInLimit = std::chrono::seconds(30);
constexpr auto kStep = std::chrono::milliseconds(20);

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* needed : {"--settings", "--sip-settings", "--cert", "--data", "--udid", "--media-port"}) {
    if (!args.count(needed)) {
      std::fprintf(stderr, "missing %s\n", needed);
      return 2;
    }
  }
  const auto lifetime = std::chrono::seconds(args.count("--lifetime") ? std::stoi(args["--lifetime"]) : 60);

  kit::RunLoop::main().bindToCurrentThread();
  kit::Settings::shared().loadText(readFile(args["--settings"]));
  kit::Settings::shared().overlay(args["--sip-settings"]);
  transport::Security::sharedSecurity().setCertificatePath(args["--cert"]);
  kit::Paths::setDataRoot(args["--data"]);
  std::filesystem::create_directories(kit::Paths::documents());

  auto delegate = std::make_shared<session::testing::RecordingDelegate>();
  auto analytics = std::make_shared<api::RecordingAnalytics>();
  auto sdk = api::KChatSDK::sharedInstance();
  sdk->setAnalytics(analytics, analytics);
  // The engine is there before sign-in: the first sync may bring SIP text for it.
  api::KChatSDK::setSipMediaPort(std::stoi(args["--media-port"]));
  sdk->registerApp(args["--udid"], "client-2", "secret", delegate);
  // The delegate hears from the session's threads: look between short turns of the loop.
  const auto signInEnd = std::chrono::steady_clock::now() + kSignInLimit;
  while (delegate->count("auth:ok") == 0 && std::chrono::steady_clock::now() < signInEnd)
    kit::RunLoop::main().runUntil([] { return false; }, kStep);
  if (delegate->count("auth:ok") == 0) {
    std::fprintf(stderr, "no sign-in:\n%s", delegate->dump().c_str());
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(api::KChatSDK::getkchatPort()));
  std::fflush(stdout);

  size_t reported = 0;
  const auto end = std::chrono::steady_clock::now() + lifetime;
  while (std::chrono::steady_clock::now() < end) {
    kit::RunLoop::main().runUntil([] { return false; }, kStep);
    const auto lines = delegate->lines();
    for (; reported < lines.size(); ++reported) {
      if (lines[reported].rfind("missCall:", 0) == 0) {
        std::printf("%s\n", lines[reported].c_str());
        std::fflush(stdout);
      }
    }
  }
  sdk.reset();
  api::KChatSDK::purgeSharedInstance();
  return 0;
}
