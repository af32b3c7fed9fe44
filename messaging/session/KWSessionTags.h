#pragma once
// Tags as the session files them (signed decimal text) and as callbacks
// report them. Internal to the session's units.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace messaging::session {

inline std::optional<int64_t> tagOf(const std::string& text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A tag as most callbacks report it: its value saturated to 32 bits.
inline int64_t tag32(const std::string& text) {
  const int64_t value = tagOf(text).value_or(0);
  return std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

// The session's running tasks, read on any thread without waiting for the
// connection queue: the entries of its tag tables, and the hand-overs queued
// that may file one. A hand-over counts at once and its step on the queue
// files at most one entry in its place, so the total never counts a send
// twice nor misses one while that step runs.
class KWRunningCount {
 public:
  int64_t total() const { return total_.load(); }
  // A hand-over queued (any thread).
  void handedOver() { ++total_; }
  // Its step on the queue (connection queue only): what it files takes the
  // hand-over's place; when it files nothing the hand-over ends.
  template <class Work>
  void runHandOver(Work&& work) {
    reserved_ = true;
    work();
    if (std::exchange(reserved_, false)) --total_;
  }
  void added() {
    if (!std::exchange(reserved_, false)) ++total_;
  }
  void removed(size_t n) { total_ -= static_cast<int64_t>(n); }

 private:
  std::atomic<int64_t> total_{0};
  bool reserved_ = false;  // connection queue only: a hand-over's step runs and has filed nothing yet
};

// One of the tables of sends waiting for their outcome (the text a reply
// names them by -> the caller's tag text), counted into the running tasks.
class KWTagTable {
 public:
  using Map = std::map<std::string, std::string>;
  explicit KWTagTable(KWRunningCount& count) : count_(count) {}
  ~KWTagTable() { count_.removed(map_.size()); }
  KWTagTable(const KWTagTable&) = delete;
  KWTagTable& operator=(const KWTagTable&) = delete;

  std::string& operator[](const std::string& key) {
    auto [it, added] = map_.try_emplace(key);
    if (added) count_.added();
    return it->second;
  }
  Map::iterator find(const std::string& key) { return map_.find(key); }
  Map::const_iterator find(const std::string& key) const { return map_.find(key); }
  Map::iterator begin() { return map_.begin(); }
  Map::iterator end() { return map_.end(); }
  Map::const_iterator begin() const { return map_.begin(); }
  Map::const_iterator end() const { return map_.end(); }
  size_t count(const std::string& key) const { return map_.count(key); }
  size_t size() const { return map_.size(); }
  void erase(Map::iterator it) {
    map_.erase(it);
    count_.removed(1);
  }
  size_t erase(const std::string& key) {
    const size_t n = map_.erase(key);
    count_.removed(n);
    return n;
  }
  void clear() { take(); }
  // Empties the table and answers what it held.
  Map take() {
    count_.removed(map_.size());
    return std::exchange(map_, {});
  }

 private:
  Map map_;
  KWRunningCount& count_;  // the session's; declared before its tables, so it outlives them
};

}  // namespace messaging::session
