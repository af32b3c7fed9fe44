#pragma once
// CallLog: what the application passed to an outside client kit, in order.
//
// Every stand-in kit of this folder keeps one: each call the application makes
// is recorded with its name and its arguments as texts, so that a test can read
// back what was registered, handled or shared. Main thread only, like the kits.
#include <string>
#include <vector>

namespace kit::services {

struct KitCall {
  std::string name;
  std::vector<std::string> args;
};

class CallLog {
 public:
  void record(std::string name, std::vector<std::string> args = {}) {
    calls_.push_back({std::move(name), std::move(args)});
  }
  const std::vector<KitCall>& calls() const { return calls_; }
  // The calls of that name, oldest first.
  std::vector<KitCall> named(const std::string& name) const {
    std::vector<KitCall> out;
    for (const auto& c : calls_)
      if (c.name == name) out.push_back(c);
    return out;
  }
  size_t count(const std::string& name) const { return named(name).size(); }
  // The names of all calls, in order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& c : calls_) out.push_back(c.name);
    return out;
  }
  void clear() { calls_.clear(); }

 private:
  std::vector<KitCall> calls_;
};

}  // namespace kit::services
