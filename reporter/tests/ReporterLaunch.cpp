// One launch of a program that carries the reporter, for the tests that end
// it without notice (SIGKILL): the reporter made and started as the
// application does, against the analytics server given, with the data root
// given; then the commands a test appends to its command file, one a line,
// each answered by one line on standard output:
//   file <uid>   records a login of that user and waits until the store file
//                holds it (at most kFileWait): "filed <uid>", else "unfiled <uid>"
//   report       uploads now and waits for the outcome: "accepted", "refused",
//                "nothing" (nothing pending) or "no answer"
//   send         uploads now without waiting: "sending" once the batch is
//                in flight, or "nothing"
// The main run loop turns between commands, as the application's does; the
// launch ends only when it is killed. Every wait is bounded.
//
// Usage: reporter_launch DATA_ROOT ANALYTICS_ROOT COMMAND_FILE
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "reporter/TRReporter.h"

namespace {

using reporter::TRReporter;
using Clock = std::chrono::steady_clock;

constexpr auto kFileWait = std::chrono::seconds(5);
constexpr auto kReplyWait = std::chrono::seconds(30);
constexpr auto kTurn = std::chrono::milliseconds(10);

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Turns the main run loop until done() holds or `limit` has passed.
bool turnUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    kit::RunLoop::main().runUntil([] { return false; }, kTurn);
  }
  return true;
}

bool storeHolds(const std::string& uid) {
  const auto stored = TRReporter::DictionaryWithDataPath(TRReporter::storePath());
  if (!stored) return false;
  const auto logins = stored->find(TRReporter::kLogin);
  if (logins == stored->end()) return false;
  for (const auto& record : logins->second)
    if (record["uid"].textOr("") == uid) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: reporter_launch DATA_ROOT ANALYTICS_ROOT COMMAND_FILE\n");
    return 2;
  }
  kit::RunLoop::main().bindToCurrentThread();
  kit::Paths::setDataRoot(argv[1]);
  kit::Settings::shared().loadText(std::string(R"({"reporter": {"host": ")") + argv[2] + R"("}})");
  const std::string commandFile = argv[3];

  std::vector<std::string> lines;
  auto token = kit::NotificationCenter::defaultCenter().observe(
      TRReporter::kLogNotification, [&](const kit::Notification& n) { lines.push_back(n.userInfo["log"].textOr("")); });
  auto saw = [&](const std::string& prefix, size_t from) {
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return true;
    return false;
  };

  // As the application launches: the reporter, started, and the application active.
  auto reporter = TRReporter::sharedInstance();
  TRReporter::startWithAppid("1000000001", "launch-device", "2000000002", std::nullopt);
  say("ready");

  size_t done = 0;  // commands answered
  for (;;) {
    std::vector<std::string> commands;
    {
      std::ifstream in(commandFile);
      for (std::string line; std::getline(in, line);) commands.push_back(line);
    }
    if (done >= commands.size()) {
      kit::RunLoop::main().runUntil([] { return false; }, kTurn);
      continue;
    }
    const std::string command = commands[done++];
    const size_t from = lines.size();
    if (command.rfind("file ", 0) == 0) {
      const std::string uid = command.substr(5);
      TRReporter::recordLoginWithuid(uid);
      const bool filed = turnUntil([&] { return storeHolds(uid); }, kFileWait);
      say((filed ? "filed " : "unfiled ") + uid);
    } else if (command == "report") {
      TRReporter::report();
      const bool answered = turnUntil(
          [&] {
            return saw("--xj-- 没有数据，无需上报", from) ||
                   (saw("--xj-- 上报数据 返回:", from) && !reporter->isUploading());
          },
          kReplyWait);
      say(!answered                                 ? "no answer"
          : saw("--xj-- 没有数据，无需上报", from) ? "nothing"
          : saw("--xj-- 上报成功", from)           ? "accepted"
                                                   : "refused");
    } else if (command == "send") {
      TRReporter::report();
      say(reporter->isUploading() ? "sending" : "nothing");
    } else {
      say("unknown command " + command);
    }
  }
}
