#pragma once
// Looking at processes from a test: whether a process id runs (a zombie has
// ended; only its parent has not looked yet), the session it is in, and
// running the main loop while waiting for something that happens outside it
// (a process starts or ends), bounded. Header-only; main thread.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/RunLoop.h"

namespace kit::testing {

inline bool processRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The session a running process belongs to (the fourth field after its
// name in /proc/<pid>/stat); -1 when it is gone.
inline pid_t sessionOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string state;
  long parent = 0, group = 0, session = -1;
  fields >> state >> parent >> group >> session;
  return fields ? static_cast<pid_t>(session) : -1;
}

// The process ids a test's stand-ins noted in a file, one "<kind> <pid>" a
// line, in the order they noted them: those of the kind given, or all.
inline std::vector<pid_t> notedProcesses(const std::filesystem::path& file, const std::string& kind = {}) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  std::string noted;
  for (long pid; in >> noted >> pid;)
    if (kind.empty() || noted == kind) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

// Runs the main loop until done() holds, looking again every few
// milliseconds, at most timeout of real time; answers done().
inline bool pollUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto limit = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    RunLoop::main().runOnce();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace kit::testing
