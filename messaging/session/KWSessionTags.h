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

// One of the tables of sends waiting for their outcome (the text a reply
// names them by -> the caller's tag text). Each change is counted into the
// session's total of running tasks, so that the total is read on any thread
// without waiting for the connection queue, which owns the table.
class KWTagTable {
 public:
  using Map = std::map<std::string, std::string>;
  explicit KWTagTable(std::atomic<int64_t>& total) : total_(total) {}
  ~KWTagTable() { total_ -= static_cast<int64_t>(map_.size()); }
  KWTagTable(const KWTagTable&) = delete;
  KWTagTable& operator=(const KWTagTable&) = delete;

  std::string& operator[](const std::string& key) {
    auto [it, added] = map_.try_emplace(key);
    if (added) ++total_;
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
    --total_;
  }
  size_t erase(const std::string& key) {
    const size_t n = map_.erase(key);
    total_ -= static_cast<int64_t>(n);
    return n;
  }
  void clear() { take(); }
  // Empties the table and answers what it held.
  Map take() {
    total_ -= static_cast<int64_t>(map_.size());
    return std::exchange(map_, {});
  }

 private:
  Map map_;
  std::atomic<int64_t>& total_;  // the session's; declared before its tables, so it outlives them
};

}  // namespace messaging::session
