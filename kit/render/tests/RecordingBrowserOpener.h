#pragma once
// The desktop's openers (UrlHandOver::kBrowserOpener "xdg-open" and
// kMailOpener "xdg-email") replaced for a test by scripts of ours first on
// PATH: each writes the arguments it was given, one a line, to a file beside
// it, where got() reads them once the openers have answered, and ends as it
// is told: taken (status 0), failed (status 3, xdg-utils' "no method
// available"), held (running until release() gives it its status), or
// missing (no opener anywhere on PATH). A held opener starts a program of its
// own in the background, as xdg-email starts a mail program, and notes both
// process ids, so that alive() counts what is still running of them. The
// desktop's mail-program question (xdg-mime) is one of ours too: it names the
// program setMailHandler() gave, or none, at once or when released; asked()
// counts the questions. Made in a folder the test owns; UrlHandOver is
// installed with it. When it goes, every held script is released and PATH is
// as it was. Main thread only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/ChildProcess.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/tests/ProcessProbe.h"
#include "kit/render/UrlHandOver.h"

namespace kit::render::testing {

class RecordingBrowserOpener {
 public:
  enum class Answer { Taken, Failed, Held, Missing };

  explicit RecordingBrowserOpener(const std::filesystem::path& folder, Answer answer = Answer::Taken)
      : folder_(folder) {
    std::filesystem::create_directories(folder_);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    answerWith(answer);
    setMailHandler(std::nullopt);
    UrlHandOver::install();
  }
  ~RecordingBrowserOpener() {
    // Every opener answers while this test still has its window and clock.
    release(0);
    releaseMailHandler();
    EXPECT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
    EXPECT_TRUE(kit::ChildProcess::waitForAll(std::chrono::seconds(20)));
    for (int fd : pokes_) ::close(fd);
    ::setenv("PATH", oldPath_.c_str(), 1);
  }
  RecordingBrowserOpener(const RecordingBrowserOpener&) = delete;
  RecordingBrowserOpener& operator=(const RecordingBrowserOpener&) = delete;

  // How the openers end from now on.
  void answerWith(Answer answer) {
    std::filesystem::remove(folder_ / "go");
    for (const char* name : {UrlHandOver::kBrowserOpener, UrlHandOver::kMailOpener}) {
      const auto script = folder_ / name;
      std::filesystem::remove(script);
      if (answer == Answer::Missing) continue;
      std::ofstream out(script);
      out << "#!/bin/sh\nhere=\"${0%/*}\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/got\"\n";
      if (answer == Answer::Held) out << holdUntil("go", true);
      else out << (answer == Answer::Taken ? "exit 0\n" : "exit 3\n");
      out.close();
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    // Missing: nothing else on PATH either (the machine's own openers).
    const std::string path = answer == Answer::Missing ? folder_.string() : folder_.string() + ":" + oldPath_;
    ::setenv("PATH", path.c_str(), 1);
  }
  // Ends the held openers with status (and those held later at once).
  void release(int status) const { releaseHeld("go", status); }
  // Whether an opener has started (it wrote its arguments).
  bool started() const { return std::filesystem::exists(folder_ / "got"); }
  // How many of the held openers' processes (each opener and the program it
  // started) are still running.
  int alive() const {
    int count = 0;
    std::ifstream pids(folder_ / "pids");
    for (long pid; pids >> pid;) count += kit::testing::processRuns(static_cast<pid_t>(pid)) ? 1 : 0;
    return count;
  }

  // The program the desktop names for mail addresses; none when empty. A
  // held question answers only once releaseMailHandler() is called.
  void setMailHandler(const std::optional<std::string>& program, bool held = false) {
    std::filesystem::remove(folder_ / "mime-go");
    const auto script = folder_ / "xdg-mime";
    std::ofstream out(script);
    // Only the question for mail addresses is answered, as xdg-mime does: a
    // name and status 0, or nothing and status 0 where none is set.
    out << "#!/bin/sh\nhere=\"${0%/*}\"\n[ \"$*\" = 'query default x-scheme-handler/mailto' ] || exit 1\n"
        << "echo asked >> \"$here/mime-asked\"\n";
    if (held) out << holdUntil("mime-go", false);
    if (program) out << "printf '%s\\n' '" << *program << "'\n";
    out << "exit 0\n";
    out.close();
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  void releaseMailHandler() const { releaseHeld("mime-go", 0); }
  // Waits, without running the main loop, until every child process has
  // exited and been reaped: their ends wait on the main loop, unheard (as
  // when a tap comes before the application hears). False after 20 s.
  static bool waitUntilEndedUnheard() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (kit::ChildProcess::runningCount() != 0 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return kit::ChildProcess::runningCount() == 0;
  }
  // How many times the desktop was asked for its mail program.
  int asked() const {
    std::ifstream in(folder_ / "mime-asked");
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }

  // The arguments the last opener got, one a line (none when none ran).
  std::vector<std::string> got() const {
    EXPECT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
    std::ifstream in(folder_ / "got");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Forgets what the openers got so far.
  void clear() const { std::filesystem::remove(folder_ / "got"); }

  // Waits until count processes of the held openers run (bounded).
  bool waitUntilAlive(int count) const {
    return kit::testing::pollUntil([&] { return alive() == count; });
  }

 private:
  // A script's wait for its release: it notes its process id (and, for an
  // opener, starts a program of its own in the background, as xdg-email
  // starts a mail program), then blocks on a pipe of its own until
  // releaseHeld() writes its status there, or finds the release already
  // given. Released, it ends what it started and exits with that status.
  static std::string holdUntil(const std::string& go, bool startsProgram) {
    std::string s;
    if (startsProgram) s += "sleep 600 &\nprogram=$!\necho \"$$ $program\" >> \"$here/pids\"\n";
    s += "fifo=\"$here/hold.$$\"\nmkfifo \"$fifo\"\nstatus=\n";
    s += "if [ -e \"$here/" + go + "\" ]; then status=$(cat \"$here/" + go + "\"); else read status < \"$fifo\"; fi\n";
    s += "rm -f \"$fifo\"\n";
    if (startsProgram) s += "kill \"$program\" 2>/dev/null\n";
    if (go == "mime-go") return s;  // the question then answers
    return s + "exit \"${status:-0}\"\n";
  }
  // Writes the release, then gives it to every script that made its pipe by
  // then (one that looked for the release before it was written): through a
  // pipe end of ours kept open, so that the status waits for a script that
  // has not opened its end yet.
  void releaseHeld(const std::string& go, int status) const {
    const auto part = folder_ / (go + ".part");
    std::error_code gone;  // the test's folder may be gone with its openers
    {
      std::ofstream(part) << status << "\n";
    }
    std::filesystem::rename(part, folder_ / go, gone);
    for (const auto& entry : std::filesystem::directory_iterator(folder_, gone)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("hold.", 0) != 0) continue;
      if (!kit::testing::processRuns(static_cast<pid_t>(std::atol(name.c_str() + 5)))) {
        std::filesystem::remove(entry.path(), gone);  // its script was ended
        continue;
      }
      const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      const std::string line = std::to_string(status) + "\n";
      [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
      pokes_.push_back(fd);
    }
  }

  std::filesystem::path folder_;
  std::string oldPath_;
  mutable std::vector<int> pokes_;  // our ends of the released scripts' pipes, closed when we go
};

}  // namespace kit::render::testing
