#pragma once
// The desktop's browser opener (UrlHandOver::kBrowserOpener, "xdg-open")
// replaced for a test by a script of ours first on PATH: it writes the
// arguments it was given, one a line, to a file beside it, where got() reads
// them once the hand-over's children have ended. Made in a folder the test
// owns; UrlHandOver's launcher is installed with it. When it goes, PATH and
// the launcher are as they were. Main thread only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/render/UrlHandOver.h"

namespace kit::render::testing {

class RecordingBrowserOpener {
 public:
  explicit RecordingBrowserOpener(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / UrlHandOver::kBrowserOpener)
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/got\"\n";
    std::filesystem::permissions(folder_ / UrlHandOver::kBrowserOpener, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", (folder_.string() + ":" + oldPath_).c_str(), 1);
    UrlHandOver::install();
  }
  ~RecordingBrowserOpener() {
    UrlHandOver::setLauncher(nullptr);
    ::setenv("PATH", oldPath_.c_str(), 1);
  }
  RecordingBrowserOpener(const RecordingBrowserOpener&) = delete;
  RecordingBrowserOpener& operator=(const RecordingBrowserOpener&) = delete;

  // The arguments the opener got, one a line (none when it was not run).
  std::vector<std::string> got() const {
    EXPECT_TRUE(UrlHandOver::waitForChildren(std::chrono::seconds(20)));
    std::ifstream in(folder_ / "got");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path folder_;
  std::string oldPath_;
};

}  // namespace kit::render::testing
