#pragma once
// The desktop's openers (UrlHandOver::kBrowserOpener "xdg-open" and
// kMailOpener "xdg-email") and the program they hand an address to (the
// user's browser or mail program), replaced for a test by scripts of ours
// first on PATH. Each opener writes the arguments it was given, one a line,
// to a file beside it, where got() reads them once the openers have
// answered, and ends as it is told:
// - Taken: a program that runs already takes the address (this one is
//   started in the background and stays), and the opener exits 0;
// - Failed: nothing takes it, and it exits 3 (xdg-utils' "no method
//   available");
// - Held: it runs a program in its foreground (xdg-email with a mail program
//   that was not running), which takes the address and holds it until
//   releasePrograms() gives it its status; the opener then exits 0 when the
//   program did, else 4, as xdg-utils do ("the action failed");
// - Searching: it looks for a program and finds none until releaseOpeners()
//   gives it its status (xdg-email on a loaded machine);
// - Missing: no opener anywhere on PATH.
// The program keeps its own record: each time it was given an address
// (given()) and each time one of its processes or an opener's was ended by a
// signal (signalled()); every opener and program notes its process id, so
// that alive() counts what is still running of them. The desktop's
// mail-program question (xdg-mime) is one of ours too: it names the program
// setMailHandler() gave, or none, at once or when released; asked() counts
// the questions. Made in a folder the test owns; UrlHandOver is installed
// with it. When it goes, every held script is released, what the openers
// started ends, and PATH is as it was. Main thread only.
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
  enum class Answer { Taken, Failed, Held, Searching, Missing };

  explicit RecordingBrowserOpener(const std::filesystem::path& folder, Answer answer = Answer::Taken)
      : folder_(folder) {
    std::filesystem::create_directories(folder_);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    writeScript("program", programScript());
    answerWith(answer);
    setMailHandler(std::nullopt);
    UrlHandOver::install();
  }
  ~RecordingBrowserOpener() {
    // Every opener ends while this test still has its window and clock, and
    // so does every program they started (they are the test's own).
    release(0);
    releaseMailHandler();
    EXPECT_TRUE(UrlHandOver::waitForOpeners(std::chrono::seconds(20)));
    EXPECT_TRUE(kit::ChildProcess::waitForAll(std::chrono::seconds(20)));
    EXPECT_TRUE(waitUntilAlive(0)) << alive() << " processes of the stand-in desktop still run";
    for (int fd : pokes_) ::close(fd);
    ::setenv("PATH", oldPath_.c_str(), 1);
  }
  RecordingBrowserOpener(const RecordingBrowserOpener&) = delete;
  RecordingBrowserOpener& operator=(const RecordingBrowserOpener&) = delete;

  // How the openers started from now on end. Those held before stay held.
  void answerWith(Answer answer) {
    for (const char* go : {"program-go", "opener-go"}) std::filesystem::remove(folder_ / go);
    for (const char* name : {UrlHandOver::kBrowserOpener, UrlHandOver::kMailOpener}) {
      if (answer == Answer::Missing) {
        std::filesystem::remove(folder_ / name);
        continue;
      }
      std::string s = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/got\"\n";
      switch (answer) {
        case Answer::Taken:
          // Handed to a program that runs on, once it has the address.
          s += "\"$here/program\" \"$@\" &\nprogram=$!\n"
               "until grep -qx \"given $program\" \"$here/record\" 2>/dev/null; do sleep 0.01; done\nexit 0\n";
          break;
        case Answer::Failed: s += "exit 3\n"; break;
        case Answer::Held:
          s += notesItself("opener") + "\"$here/program\" \"$@\" && exit 0\nexit 4\n";
          break;
        case Answer::Searching: s += notesItself("opener") + holdUntil("opener") + "exit \"${status:-0}\"\n"; break;
        case Answer::Missing: break;
      }
      writeScript(name, s);
    }
    // Missing: nothing else on PATH either (the machine's own openers).
    const std::string path = answer == Answer::Missing ? folder_.string() : folder_.string() + ":" + oldPath_;
    ::setenv("PATH", path.c_str(), 1);
  }
  // Ends the held programs (their openers then exit with the same status),
  // and those held later at once.
  void releasePrograms(int status) const { releaseHeld("program", status); }
  // Ends the searching openers with status, and those started later at once.
  void releaseOpeners(int status) const { releaseHeld("opener", status); }
  // Both of the above.
  void release(int status) const {
    releasePrograms(status);
    releaseOpeners(status);
  }
  // Whether an opener has started (it wrote its arguments).
  bool started() const { return std::filesystem::exists(folder_ / "got"); }
  // How many processes of the openers and of the programs they started are
  // still running.
  int alive() const {
    int count = 0;
    for (pid_t pid : pids()) count += kit::testing::processRuns(pid) ? 1 : 0;
    return count;
  }
  // The process ids of the openers and programs that ran ("opener" or
  // "program" only, when kind is given), in the order they noted them.
  std::vector<pid_t> pids(const std::string& kind = {}) const {
    return kit::testing::notedProcesses(folder_ / "pids", kind);
  }
  // The program's own record: how many times it was given an address, and
  // how many of its processes or the openers' were ended by a signal.
  int given() const { return recorded("given"); }
  int signalled() const { return recorded("signalled"); }

  // The program the desktop names for mail addresses; none when empty. A
  // held question answers only once releaseMailHandler() is called.
  void setMailHandler(const std::optional<std::string>& program, bool held = false) {
    std::filesystem::remove(folder_ / "mime-go");
    // Only the question for mail addresses is answered, as xdg-mime does: a
    // name and status 0, or nothing and status 0 where none is set.
    std::string s = "[ \"$*\" = 'query default x-scheme-handler/mailto' ] || exit 1\n"
                    "echo asked >> \"$here/mime-asked\"\n";
    if (held) s += holdUntil("mime");
    if (program) s += "printf '%s\\n' '" + *program + "'\n";
    writeScript("xdg-mime", s + "exit 0\n");
  }
  void releaseMailHandler() const { releaseHeld("mime", 0); }
  // Waits, without running the main loop, until no more than `running`
  // child processes run (each other one has exited and been reaped): their
  // ends wait on the main loop, unheard (as when a tap comes before the
  // application hears). False after 20 s.
  static bool waitUntilEndedUnheard(size_t running = 0) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (kit::ChildProcess::runningCount() > running && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return kit::ChildProcess::runningCount() <= running;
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

  // Waits until count processes of the openers and programs run (bounded).
  bool waitUntilAlive(int count) const {
    return kit::testing::pollUntil([&] { return alive() == count; });
  }

 private:
  // A script of the folder, replaced whole (one that runs keeps reading its
  // own copy).
  void writeScript(const std::string& name, const std::string& body) const {
    const auto script = folder_ / name;
    std::filesystem::remove(script);
    std::ofstream(script) << "#!/bin/sh\nhere=\"${0%/*}\"\n" << body;
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  // A process that notes its id, and any signal that ends it in the record.
  static std::string notesItself(const std::string& kind) {
    std::string s;
    for (const char* signal : {"TERM", "HUP", "INT"})
      s += std::string("trap 'echo \"signalled $$ ") + signal + "\" >> \"$here/record\"; exit 1' " + signal + "\n";
    return s + "echo \"" + kind + " $$\" >> \"$here/pids\"\n";
  }
  // The program: takes the address (noted in its record) and holds it until
  // released, then exits with the status it was given.
  static std::string programScript() {
    return notesItself("program") + "echo \"given $$\" >> \"$here/record\"\n" + holdUntil("program") +
           "echo \"exited $$ ${status:-0}\" >> \"$here/record\"\nexit \"${status:-0}\"\n";
  }
  // A script's wait for its release on its channel: it blocks on a pipe of
  // its own until releaseHeld() writes its status there, or finds the
  // release already given; the status is then in $status.
  static std::string holdUntil(const std::string& channel) {
    std::string s = "fifo=\"$here/hold-" + channel + ".$$\"\nmkfifo \"$fifo\"\nstatus=\n";
    s += "if [ -e \"$here/" + channel + "-go\" ]; then status=$(cat \"$here/" + channel + "-go\"); else read status < \"$fifo\"; fi\n";
    return s + "rm -f \"$fifo\"\n";
  }
  int recorded(const std::string& what) const {
    std::ifstream in(folder_ / "record");
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.rfind(what + " ", 0) == 0 ? 1 : 0;
    return count;
  }
  // Writes the channel's release, then gives it to every script of the
  // channel that made its pipe by then (one that looked for the release
  // before it was written): through a pipe end of ours kept open, so that the
  // status waits for a script that has not opened its end yet.
  void releaseHeld(const std::string& channel, int status) const {
    const auto part = folder_ / (channel + "-go.part");
    std::error_code gone;  // the test's folder may be gone with its openers
    {
      std::ofstream(part) << status << "\n";
    }
    std::filesystem::rename(part, folder_ / (channel + "-go"), gone);
    const std::string prefix = "hold-" + channel + ".";
    for (const auto& entry : std::filesystem::directory_iterator(folder_, gone)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      if (!kit::testing::processRuns(static_cast<pid_t>(std::atol(name.c_str() + prefix.size())))) {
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
