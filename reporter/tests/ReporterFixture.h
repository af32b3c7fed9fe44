#pragma once
// Shared pieces of the reporter's tests: a temporary data root, a virtual clock
// on a fixed date in UTC+8, a manual network and scripted telephony, the log
// lines the reporter posts, and (for the upload tests) the analytics stand-in
// of tools/analytics_server on loopback with its journal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/device/Telephony.h"
#include "kit/foundation/AppState.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/tests/TempRoot.h"
#include "kit/net/Reachability.h"
#include "kit/net/tests/ServerProcess.h"
#include "reporter/NetWorkWatcher.h"
#include "reporter/TRReporter.h"

namespace reporter::testing {

using namespace std::chrono_literals;
constexpr std::chrono::seconds kWaitLimit{20};

// 2026-03-01 10:00:00 in UTC+8.
inline kit::Clock::WallTime fixedDate() { return kit::Dates::fromUnixSeconds(1772330400.0); }

// The analytics stand-in, started by the test.
class AnalyticsServer {
 public:
  explicit AnalyticsServer(const std::filesystem::path& dir, std::vector<std::string> extra = {})
      : journal_(dir / "analytics-journal.jsonl") {
    std::vector<std::string> argv{"python3", std::string(VT_SOURCE_DIR) + "/tools/analytics_server/analytics_server.py",
                                  "--journal", journal_.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<kit::net::testing::ServerProcess>(argv);
    port_ = process_->readPort();
  }
  int port() const { return port_; }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Every request journalled so far, oldest first, optionally of one path.
  std::vector<kit::Value> journal(const std::string& path = "") const {
    std::vector<kit::Value> out;
    std::ifstream in(journal_);
    for (std::string line; std::getline(in, line);) {
      auto v = kit::Value::parseJson(line);
      if (v.ok() && (path.empty() || v.value()["path"].textOr("") == path)) out.push_back(v.value());
    }
    return out;
  }

 private:
  std::filesystem::path journal_;
  std::unique_ptr<kit::net::testing::ServerProcess> process_;
  int port_ = 0;
};

class ReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::RunLoop::main().bindToCurrentThread();
    clock_.clock().setWallNow(fixedDate());
    kit::TimeZone::setDevice(kit::TimeZone::fixed(8h, "GMT+8"));
    useHost("");
    monitor_ = std::make_shared<kit::net::ManualReachabilityMonitor>(kit::net::ReachabilityStatus::ReachableViaWiFi);
    telephony_ = std::make_shared<kit::device::ScriptedTelephonyNetworkInfo>();
    kit::device::TelephonyNetworkInfo::setShared(telephony_);
    NetWorkWatcher::setSharedInstance(NetWorkWatcher::create(monitor_, telephony_));
    logToken_ = kit::NotificationCenter::defaultCenter().observe(
        TRReporter::kLogNotification, [this](const kit::Notification& n) { logs_.push_back(n.userInfo["log"].textOr("")); });
    TRReporter::purgeSharedInstance();
    // A launch: the application becomes active once the reporter is there.
    kit::AppState::setState(kit::ApplicationState::Inactive);
  }

  void TearDown() override {
    TRReporter::purgeSharedInstance();
    kit::AppState::setState(kit::ApplicationState::Active);
    NetWorkWatcher::purgeSharedInstance();
    kit::device::TelephonyNetworkInfo::setShared(nullptr);
    kit::TimeZone::setDevice(std::nullopt);
    kit::RunLoop::main().discardPending();
  }

  static void useHost(const std::string& host) {
    kit::Settings::shared().loadText(R"({"reporter": {"host": ")" + host + R"("}})");
  }

  // A launch of the application: the reporter is made and started, then the
  // application becomes active.
  std::shared_ptr<TRReporter> launch(TRReporter::Text idfa = std::nullopt) {
    auto r = TRReporter::sharedInstance();
    TRReporter::startWithAppid("1000000001", "dev-1|UUID-1", "2000000002", idfa);
    kit::AppState::setState(kit::ApplicationState::Active);
    return r;
  }

  // Runs the main loop until done() holds; fails the test after the limit.
  bool waitFor(const std::function<bool()>& done) {
    const bool ok = kit::RunLoop::main().runUntil(done, kWaitLimit);
    EXPECT_TRUE(ok) << "condition not reached within the wait limit";
    return ok;
  }
  bool sawLog(const std::string& line) const {
    for (const auto& l : logs_)
      if (l == line) return true;
    return false;
  }
  size_t logCount(const std::string& line) const {
    size_t n = 0;
    for (const auto& l : logs_) n += l == line;
    return n;
  }
  // Drains the log notifications posted so far.
  void drainLogs() { kit::RunLoop::main().runOnce(); }

  // The records pending under one event name.
  static std::vector<kit::Value> pending(const std::string& name) {
    auto map = TRReporter::sharedInstance()->pendingEvents();
    auto it = map.find(name);
    return it == map.end() ? std::vector<kit::Value>{} : it->second;
  }
  static std::vector<std::string> keysOf(const kit::Value& record) {
    std::vector<std::string> keys;
    for (const auto& m : record.members()) keys.push_back(m.first);
    return keys;
  }

  kit::testing::TempRoot root_;
  kit::VirtualClockScope clock_;
  std::shared_ptr<kit::net::ManualReachabilityMonitor> monitor_;
  std::shared_ptr<kit::device::ScriptedTelephonyNetworkInfo> telephony_;
  kit::ObserverToken logToken_;
  std::vector<std::string> logs_;
};

}  // namespace reporter::testing
