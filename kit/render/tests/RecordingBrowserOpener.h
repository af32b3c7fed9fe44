#pragma once
// The desktop's openers (UrlHandOver::kBrowserOpener "xdg-open" and
// kMailOpener "xdg-email") replaced for a test by scripts of ours first on
// PATH: each writes the arguments it was given, one a line, to a file beside
// it, where got() reads them once the openers have answered, and ends as it
// is told: taken (status 0), failed (status 3, xdg-utils' "no method
// available"), held (running until release() gives it its status), or
// missing (no opener anywhere on PATH). The desktop's mail-program question
// (xdg-mime) is one of ours too: it names the program setMailHandler() gave,
// or none. Made in a folder the test owns; UrlHandOver is installed with it.
// When it goes, every held opener is released and PATH is as it was. Main
// thread only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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
    EXPECT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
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
      out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"${0%/*}/got\"\n";
      if (answer == Answer::Held)
        out << "while [ ! -e \"${0%/*}/go\" ]; do sleep 0.02; done\nexit \"$(cat \"${0%/*}/go\")\"\n";
      else
        out << (answer == Answer::Taken ? "exit 0\n" : "exit 3\n");
      out.close();
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    // Missing: nothing else on PATH either (the machine's own openers).
    const std::string path = answer == Answer::Missing ? folder_.string() : folder_.string() + ":" + oldPath_;
    ::setenv("PATH", path.c_str(), 1);
  }
  // Ends the held openers with status (and those held later at once).
  void release(int status) const {
    const auto part = folder_ / "go.part";
    std::ofstream(part) << status << "\n";
    std::error_code gone;  // the test's folder may be gone with its openers
    std::filesystem::rename(part, folder_ / "go", gone);
  }
  // Whether an opener has started (it wrote its arguments).
  bool started() const { return std::filesystem::exists(folder_ / "got"); }

  // The program the desktop names for mail addresses; none when empty.
  void setMailHandler(const std::optional<std::string>& program) {
    const auto script = folder_ / "xdg-mime";
    std::ofstream out(script);
    // Only the question for mail addresses is answered, as xdg-mime does: a
    // name and status 0, or nothing and status 0 where none is set.
    out << "#!/bin/sh\n[ \"$*\" = 'query default x-scheme-handler/mailto' ] || exit 1\n";
    if (program) out << "printf '%s\\n' '" << *program << "'\n";
    out << "exit 0\n";
    out.close();
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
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

 private:
  std::filesystem::path folder_;
  std::string oldPath_;
};

}  // namespace kit::render::testing
