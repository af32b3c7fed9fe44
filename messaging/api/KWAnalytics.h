#pragma once
// The analytics calls the messaging client makes: the timings of logins,
// syncs and sends (InnerAnalysisCalls), the log analytics store
// (LogvexCalls) and the event counts (AnalysisCalls). The stores behind them
// come with the client's features; until then a RecordingAnalytics keeps each
// call as one line ("finishRecordLogin:1"), which is also what tests read.
// Implementations must be safe from any of the client's queues.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"

namespace messaging::api {

class InnerAnalysisCalls {
 public:
  virtual ~InnerAnalysisCalls() = default;
  virtual void recordSDKInit() = 0;
  virtual void recordNetworkState() = 0;
  virtual void startRecordLoginWithAccount() = 0;
  virtual void startRecordLoginWithToken() = 0;
  virtual void finishRecordLogin(bool success) = 0;
  virtual void startRecordSync() = 0;
  virtual void finishRecordSync() = 0;
  virtual void startRecordSendMessage(const std::string& key) = 0;
  virtual void startRecordSendFile(const std::string& key) = 0;
  virtual void startRecordSendVoice(const std::string& key) = 0;
  virtual void finishRecordSend(const std::string& key, bool success) = 0;
};

class LogvexCalls {
 public:
  virtual ~LogvexCalls() = default;
  virtual void recordlog(const std::string& text, const std::optional<kit::Value>& extension) = 0;
};

class AnalysisCalls {
 public:
  virtual ~AnalysisCalls() = default;
  virtual void recordEvent(const std::string& name, const std::map<std::string, std::string>& segmentation,
                           int32_t count, std::optional<double> sum) = 0;
};

class RecordingAnalytics final : public InnerAnalysisCalls, public LogvexCalls, public AnalysisCalls {
 public:
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  size_t count(const std::string& call) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& c : calls_) n += c == call;
    return n;
  }

  // InnerAnalysisCalls
  void recordSDKInit() override { add("recordSDKInit"); }
  void recordNetworkState() override { add("recordNetworkState"); }
  void startRecordLoginWithAccount() override { add("startRecordLoginWithAccount"); }
  void startRecordLoginWithToken() override { add("startRecordLoginWithToken"); }
  void finishRecordLogin(bool success) override { add(std::string("finishRecordLogin:") + (success ? "1" : "0")); }
  void startRecordSync() override { add("startRecordSync"); }
  void finishRecordSync() override { add("finishRecordSync"); }
  void startRecordSendMessage(const std::string& key) override { add("startRecordSendMessage:" + key); }
  void startRecordSendFile(const std::string& key) override { add("startRecordSendFile:" + key); }
  void startRecordSendVoice(const std::string& key) override { add("startRecordSendVoice:" + key); }
  void finishRecordSend(const std::string& key, bool success) override {
    add("finishRecordSend:" + key + (success ? ":1" : ":0"));
  }

  // LogvexCalls
  void recordlog(const std::string& text, const std::optional<kit::Value>&) override { add("recordlog:" + text); }

  // AnalysisCalls
  void recordEvent(const std::string& name, const std::map<std::string, std::string>&, int32_t count,
                   std::optional<double>) override {
    add("recordEvent:" + name + ":" + std::to_string(count));
  }

 private:
  void add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace messaging::api
