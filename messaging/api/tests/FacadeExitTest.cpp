// A host process ends (main returns) while its facade is still running,
// still ending after a purge from inside a session callback, or still ending
// after a purge from inside an HTTP answer on the main run loop. The process
// exits cleanly (status 0, no crash, no hang), and the facade has ended
// first: its delegate is gone before the process is. Its queues once ran on
// while the process's statics went, into the crypto library's and the
// configuration record's remains: the process crashed or hung at its exit.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/foundation/tests/TempRoot.h"

namespace messaging::api {
namespace {

using namespace std::chrono_literals;

// How long a probe may take to end: a clean one ends within a second.
constexpr auto kProbePatience = 30s;

struct ProbeOutcome {
  std::string status;  // "exit N", "signal N" or "did not end"
  std::string output;
};

ProbeOutcome runProbe(const std::filesystem::path& dir, const std::string& how) {
  std::filesystem::create_directories(dir);
  const std::string data = (dir / "data").string();
  const std::string log = (dir / "output.log").string();
  std::vector<std::string> args{VT_EXIT_PROBE, "--data", data, "--how", how};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(out, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out);
  ProbeOutcome outcome{"did not end", ""};
  const auto end = std::chrono::steady_clock::now() + kProbePatience;
  for (int status = 0;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      outcome.status = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                         : "signal " + std::to_string(WTERMSIG(status));
      break;
    }
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  outcome.output = text.str();
  return outcome;
}

TEST(FacadeExitTest, AProcessEndsCleanlyWhileItsFacadeRunsOrEnds) {
  kit::testing::TempRoot root;
  for (const std::string how : {"live", "purge-in-callback", "purge-in-answer"}) {
    const ProbeOutcome outcome = runProbe(root.path / how, how);
    EXPECT_EQ(outcome.status, "exit 0") << how << "\n" << outcome.output;
    EXPECT_NE(outcome.output.find("delegate ended"), std::string::npos)
        << how << ": the facade had not ended when the process did\n" << outcome.output;
  }
}

}  // namespace
}  // namespace messaging::api
