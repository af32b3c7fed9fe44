#pragma once
// What a recording stand-in of the tests heard, one line per call, with waits
// bounded in real time (the socket's events are real I/O on other threads).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace messaging::transport::testing {

class RecordedLines {
 public:
  void record(std::string line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
    cv_.notify_all();
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  size_t count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return countLocked(line);
  }
  // Waits until `line` has been heard `times` times; false after the limit.
  bool waitFor(const std::string& line, size_t times = 1,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return countLocked(line) >= times; });
  }
  std::string text() const {
    std::string out;
    for (const auto& line : lines()) out += line + "\n";
    return out;
  }

 private:
  size_t countLocked(const std::string& line) const {
    size_t n = 0;
    for (const auto& l : lines_) n += l == line;
    return n;
  }
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

}  // namespace messaging::transport::testing
