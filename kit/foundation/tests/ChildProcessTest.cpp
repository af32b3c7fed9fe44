// Children of ours as their owners meet them: an end told once on the main
// loop with its status and what it printed (cut at the limit); a child told
// to stop is gone with everything in its group, a part that ignores SIGTERM
// killed after the grace; a child that exited on its own is never signalled
// and what it left behind is not ours; every child of ours still running is
// gone after endAll(); the desktop's child is never ended. The programs are
// small shell scripts whose processes the test looks up itself in /proc.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/ChildProcess.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/tests/ProcessProbe.h"

namespace kit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using kit::testing::pollUntil;
bool running(pid_t pid) { return kit::testing::processRuns(pid); }

class ChildProcessTest : public ::testing::Test {
 protected:
  ChildProcessTest() {
    std::string pattern = (fs::temp_directory_path() / "vt-child-XXXXXX").string();
    dir = mkdtemp(pattern.data());
  }
  ~ChildProcessTest() override {
    EXPECT_TRUE(ChildProcess::endAll(10s));
    fs::remove_all(dir);
  }
  // A shell script that notes its own process id in "pids" first.
  std::vector<std::string> script(const std::string& body) {
    const auto file = dir / ("s" + std::to_string(++scripts));
    std::ofstream(file) << "#!/bin/sh\necho $$ >> \"" << (dir / "pids").string() << "\"\n" << body;
    fs::permissions(file, fs::perms::owner_all);
    return {file.string()};
  }
  // Every process id the scripts noted ("pids": the scripts and what they started).
  std::vector<pid_t> noted() const {
    std::vector<pid_t> pids;
    std::ifstream in(dir / "pids");
    for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  }
  bool noneRunning() const {
    for (pid_t pid : noted())
      if (running(pid)) return false;
    return true;
  }
  fs::path dir;
  int scripts = 0;
};

TEST_F(ChildProcessTest, ItsEndIsToldOnceOnTheMainLoopWithItsStatusAndWhatItPrinted) {
  struct Case {
    const char* what;
    std::string body;
    size_t limit;
    int status;
    std::string output;
    bool cut;
  };
  for (const Case& c : std::vector<Case>{
           {"exits 0", "echo hello\n", 64, 0, "hello\n", false},
           {"exits 3", "echo no >&2\nexit 3\n", 64, 3, "", false},
           {"prints past the limit", "printf '0123456789'\n", 4, 0, "0123", true},
           {"leaves a child holding its output", "sleep 3 &\necho named\n", 64, 0, "named\n", false},
       }) {
    SCOPED_TRACE(c.what);
    std::vector<ChildProcess::End> ends;
    auto started = ChildProcess::start(script(c.body), ChildProcess::Output::capture(c.limit),
                                       [&](const ChildProcess::End& end) { ends.push_back(end); });
    ASSERT_TRUE(started) << started.error;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(pollUntil([&] { return !ends.empty(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "waited for what it left behind";
    EXPECT_FALSE(ChildProcess::running(started.id));
    ASSERT_TRUE(WIFEXITED(ends[0].status));
    EXPECT_EQ(WEXITSTATUS(ends[0].status), c.status);
    EXPECT_FALSE(ends[0].endedByOwner);
    EXPECT_EQ(ends[0].output, c.output);
    EXPECT_EQ(ends[0].outputCut, c.cut);
    EXPECT_FALSE(ChildProcess::end(started.id)) << "an ended child was ended";
    EXPECT_TRUE(ChildProcess::exited(started.id));
    RunLoop::main().runOnce();
    EXPECT_EQ(ends.size(), 1u);
  }
}

TEST_F(ChildProcessTest, ItsOutputGoesToTheOwnersFileAndAMissingProgramIsNotStarted) {
  const auto log = dir / "log";
  FILE* file = std::fopen(log.c_str(), "w");
  ASSERT_TRUE(file);
  bool ended = false;
  auto started = ChildProcess::start(script("echo out\necho err >&2\n"), ChildProcess::Output::file(fileno(file)),
                                     [&](const ChildProcess::End&) { ended = true; });
  std::fclose(file);
  ASSERT_TRUE(started);
  ASSERT_TRUE(pollUntil([&] { return ended; }));
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "out\nerr\n");

  bool told = false;
  auto missing = ChildProcess::start({(dir / "no-such-program").string()}, ChildProcess::Output::nothing(),
                                     [&](const ChildProcess::End&) { told = true; });
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error, ENOENT);
  RunLoop::main().runOnce();
  EXPECT_FALSE(told);
}

// Told to stop, a child goes with everything in its group: what it started in
// the background, a part that ignores SIGTERM (killed once the child is gone),
// and a child that ignores it (killed with its group once the grace has
// passed). A child started while this process ignores SIGTERM still stops at
// it: it meets the default signals.
TEST_F(ChildProcessTest, EndStopsTheWholeGroupAndKillsWhatIgnoresTheRequest) {
  struct Case {
    const char* what;
    std::string body;
    bool ignoredHere;  // this process ignores SIGTERM when it starts the child
    bool needsKill;
  };
  for (const Case& c : std::vector<Case>{
           {"a child and its program", "sleep 600 &\necho $! >> \"$(dirname \"$0\")/pids\"\nwait\n", false, false},
           // Gone with the child that stopped: the group is killed then.
           {"a program that ignores the request",
            "sh -c 'trap \"\" TERM; echo $$ >> \"$0\"; while :; do sleep 0.05; done' \"$(dirname \"$0\")/pids\" &\n"
            "wait\n",
            false, false},
           {"a child that ignores the request",
            "sh -c 'echo $$ >> \"$0\"; sleep 600' \"$(dirname \"$0\")/pids\" &\ntrap '' TERM\n"
            "while :; do sleep 0.05; done\n",
            false, true},
           {"started while this process ignores SIGTERM", "sleep 600\n", true, false},
       }) {
    SCOPED_TRACE(c.what);
    std::optional<ChildProcess::End> end;
    const size_t expected = noted().size() + (c.ignoredHere ? 1 : 2);
    if (c.ignoredHere) std::signal(SIGTERM, SIG_IGN);
    auto started = ChildProcess::start(script(c.body), ChildProcess::Output::nothing(),
                                       [&](const ChildProcess::End& e) { end = e; });
    if (c.ignoredHere) std::signal(SIGTERM, SIG_DFL);
    ASSERT_TRUE(started);
    ASSERT_TRUE(pollUntil([&] { return noted().size() == expected; })) << "its processes did not start";
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(ChildProcess::end(started.id));
    EXPECT_FALSE(ChildProcess::end(started.id)) << "told twice";
    ASSERT_TRUE(pollUntil([&] { return end.has_value(); }));
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_TRUE(end->endedByOwner);
    EXPECT_TRUE(WIFSIGNALED(end->status));
    if (c.needsKill) EXPECT_GE(took, ChildProcess::kEndGrace - 50ms) << "killed before its grace";
    else EXPECT_LT(took, ChildProcess::kEndGrace) << "a child that stops at the request was kept waiting";
    EXPECT_TRUE(pollUntil([&] { return noneRunning(); }, 5s)) << "something of its group outlived it";
  }
}

// A child that exited on its own handed over what it started: never
// signalled, not even by endAll().
TEST_F(ChildProcessTest, WhatAChildLeftBehindWhenItExitedIsNotOurs) {
  bool ended = false;
  auto started = ChildProcess::start(script("sleep 30 &\necho $! >> \"$(dirname \"$0\")/pids\"\nexit 0\n"),
                                     ChildProcess::Output::nothing(), [&](const ChildProcess::End&) { ended = true; });
  ASSERT_TRUE(started);
  ASSERT_TRUE(pollUntil([&] { return ended; }));
  ASSERT_TRUE(pollUntil([&] { return noted().size() == 2; }));
  const pid_t program = noted()[1];
  EXPECT_TRUE(ChildProcess::endAll(5s));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(running(program)) << "the program it left behind was ended";
  ::kill(program, SIGKILL);
}

// The desktop's child (an opener that runs the user's mail program) leads a
// session of its own, out of reach of our terminal's hang-up; nothing here
// ends it or what it started, endAll() included, which does not wait for it
// either. Its own end is still reaped and told, with its status.
TEST_F(ChildProcessTest, TheDesktopsChildLeadsASessionOfItsOwnAndIsNeverEnded) {
  const auto release = dir / "release";
  ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
  std::optional<ChildProcess::End> end;
  auto started = ChildProcess::start(
      script("sleep 600 &\necho $! >> \"$(dirname \"$0\")/pids\"\nread status < \"$(dirname \"$0\")/release\"\n"
             "exit \"$status\"\n"),
      ChildProcess::Output::nothing(), [&](const ChildProcess::End& e) { end = e; }, ChildProcess::Owner::Desktop);
  ASSERT_TRUE(started);
  ASSERT_TRUE(pollUntil([&] { return noted().size() == 2; })) << "its processes did not start";
  EXPECT_EQ(kit::testing::sessionOf(started.pid), started.pid) << "not the leader of a session of its own";
  EXPECT_EQ(kit::testing::sessionOf(noted()[1]), started.pid) << "what it started left its session";
  EXPECT_NE(kit::testing::sessionOf(started.pid), ::getsid(0));
  EXPECT_FALSE(ChildProcess::end(started.id)) << "the desktop's child was ended";
  EXPECT_TRUE(ChildProcess::endAll(10s)) << "endAll() waited for the desktop's child";
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(running(started.pid) && running(noted()[1])) << "ended by endAll()";
  EXPECT_TRUE(ChildProcess::running(started.id));
  EXPECT_FALSE(ChildProcess::exited(started.id));
  EXPECT_FALSE(end);
  std::ofstream(release) << "7\n";
  ASSERT_TRUE(pollUntil([&] { return end.has_value(); }));
  EXPECT_TRUE(ChildProcess::exited(started.id));
  ASSERT_TRUE(WIFEXITED(end->status));
  EXPECT_EQ(WEXITSTATUS(end->status), 7);
  EXPECT_FALSE(end->endedByOwner);
  ::kill(noted()[1], SIGKILL);  // the test's own program
}

// A child takes no descriptor of ours but its standard ones, though this
// process left one inheritable: a pipe whose reader waits for its end sees it
// once we close our end, while the child (the desktop's, which may outlive
// us) still runs; the child finds the descriptor's number unused.
TEST_F(ChildProcessTest, AChildTakesNoDescriptorOfOursButItsStandardOnes) {
  for (const auto owner : {ChildProcess::Owner::Us, ChildProcess::Owner::Desktop}) {
    SCOPED_TRACE(owner == ChildProcess::Owner::Us ? "ours" : "the desktop's");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // inheritable, as a library may leave one
    const auto release = dir / ("release" + std::to_string(scripts));
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    std::optional<ChildProcess::End> end;
    auto started = ChildProcess::start(
        script("[ -e /proc/$$/fd/" + std::to_string(ends[1]) + " ] && echo inherited || echo closed\n"
               "read status < \"" + release.string() + "\"\n"),
        ChildProcess::Output::capture(64), [&](const ChildProcess::End& e) { end = e; }, owner);
    ::close(ends[1]);
    ASSERT_TRUE(started);
    pollfd readable{ends[0], POLLIN, 0};
    char byte = 0;
    if (::poll(&readable, 1, 10'000) == 1) EXPECT_EQ(::read(ends[0], &byte, 1), 0);
    else ADD_FAILURE() << "the child holds our pipe open";
    EXPECT_TRUE(ChildProcess::running(started.id));
    ::close(ends[0]);
    std::ofstream(release) << "0\n";
    ASSERT_TRUE(pollUntil([&] { return end.has_value(); }));
    EXPECT_EQ(end->output, "closed\n");
  }
}

TEST_F(ChildProcessTest, WaitForWaitsOnlyForTheChildrenNamed) {
  const auto lasting = ChildProcess::start({"sleep", "600"}, ChildProcess::Output::nothing(), nullptr);
  const auto brief = ChildProcess::start({"true"}, ChildProcess::Output::nothing(), nullptr);
  ASSERT_TRUE(lasting && brief);
  EXPECT_TRUE(ChildProcess::waitFor({brief.id}, 10s)) << "waited on a child not named";
  EXPECT_TRUE(ChildProcess::running(lasting.id));
  EXPECT_FALSE(ChildProcess::waitFor({brief.id, lasting.id}, 100ms));
  EXPECT_TRUE(ChildProcess::waitFor({}, 0ms));
  EXPECT_TRUE(ChildProcess::endAll(5s));
}

TEST_F(ChildProcessTest, EndAllLeavesNothingRunning) {
  int ended = 0;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(ChildProcess::start(script("sleep 600 &\necho $! >> \"$(dirname \"$0\")/pids\"\nwait\n"),
                                    ChildProcess::Output::capture(16), [&](const ChildProcess::End&) { ++ended; }));
  ASSERT_TRUE(pollUntil([&] { return noted().size() == 6; }));
  EXPECT_EQ(ChildProcess::runningCount(), 3u);
  EXPECT_TRUE(ChildProcess::endAll(10s));
  EXPECT_EQ(ChildProcess::runningCount(), 0u);
  EXPECT_TRUE(pollUntil([&] { return noneRunning(); }, 5s));
  EXPECT_TRUE(pollUntil([&] { return ended == 3; }));
}

}  // namespace
}  // namespace kit
