/*
 * Times logins, synchronisations and message sends and turns them into analytics events. A start
 * method stores a time under the mutex; the matching finish checks it and posts the rest to the
 * main run loop. Login and sync results are sent at once, while finished sends become rows in a
 * SQLite table. The next finished login, successful or not, sums those rows up as events and
 * empties the table.
 */
#include "messaging/analytics/InnerAnalysis.h"

#include <sqlite3.h>

#include <cstdio>
#include <vector>

#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "messaging/analytics/AnalysisManager.h"
#include "messaging/analytics/Database.h"
#include "messaging/transport/KWCoreManager.h"

namespace messaging::analytics {

namespace {

constexpr const char* kCreateRecords =
    "CREATE TABLE IF NOT EXISTS Records (ID INTEGER PRIMARY KEY,type TEXT,net TEXT,time FLOAT,result INTEGER)";
constexpr const char* kPassword = "password";
constexpr const char* kToken = "token";
constexpr const char* kText = "text";
constexpr const char* kFile = "file";
constexpr const char* kVoice = "voice";

// Rounds to three places, so 1.23456 becomes "1.235".
std::string threeDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::mutex innerSharedMutex;
std::shared_ptr<InnerAnalysis> sharedInner;

}  // namespace

std::shared_ptr<InnerAnalysis> InnerAnalysis::sharedInstance() {
  std::lock_guard lock(innerSharedMutex);
  // The instance keeps the manager it was made with, so purging AnalysisManager alone does not
  // give it a new one.
  if (!sharedInner)
    sharedInner = std::make_shared<InnerAnalysis>(kit::Paths::documents() / kDatabaseName,
                                                  AnalysisManager::sharedInstance());
  return sharedInner;
}

void InnerAnalysis::purgeSharedInstance() {
  std::lock_guard lock(innerSharedMutex);
  sharedInner.reset();
}

InnerAnalysis::InnerAnalysis(std::filesystem::path database, std::shared_ptr<api::AnalysisCalls> events)
    : database_(std::move(database)), events_(std::move(events)) {}

void InnerAnalysis::send(const std::string& name, const std::map<std::string, std::string>& segmentation,
                         int32_t count, std::optional<double> sum) {
  if (events_) events_->recordEvent(name, segmentation, count, sum);
}

std::string InnerAnalysis::seconds(Moment since) {
  return threeDecimals(std::chrono::duration<double>(kit::Clock::steadyNow() - since).count());
}

// An absent and an empty state both become kNoNetwork, whereas recordNetworkState sends "(null)"
// for an absent one and passes an empty one on.
std::string InnerAnalysis::netText() {
  const auto state = transport::KWCoreManager::sharedInstance()->fields().netState;
  return state && !state->empty() ? *state : kNoNetwork;
}

// ---- Events sent at once

void InnerAnalysis::recordSDKInit() { send("sdkInit", {}); }

void InnerAnalysis::recordNetworkState() {
  const auto state = transport::KWCoreManager::sharedInstance()->fields().netState;
  send("networkState", {{"networkState", state.value_or("(null)")}});
}

// ---- Login and synchronisation

void InnerAnalysis::startRecordLogin(const char* type) {
  std::lock_guard lock(mutex_);
  // While a login is being timed, further starts are ignored, so the time runs from the first
  // attempt and keeps its type. The finish opens the lock again.
  if (isLockLoginRecord_) return;
  isLockLoginRecord_ = true;
  loginDic_ = Pending{kit::Clock::steadyNow(), type};
}

void InnerAnalysis::startRecordLoginWithAccount() { startRecordLogin(kPassword); }
void InnerAnalysis::startRecordLoginWithToken() { startRecordLogin(kToken); }

void InnerAnalysis::finishRecordLogin(bool success) {
  {
    std::lock_guard lock(mutex_);
    if (!loginDic_) return;
  }
  // Holding self keeps the object alive until the task has run, and it requires the object to be
  // owned by a shared_ptr, as shared_from_this throws otherwise. The time is taken when the task
  // runs, so any wait on the main loop is included.
  kit::RunLoop::main().post([this, self = shared_from_this(), success] {
    std::optional<Pending> login;
    {
      std::lock_guard lock(mutex_);
      // The mutex is held for the copy only; sending events and reading the table happen without
      // it.
      isLockLoginRecord_ = false;
      login = loginDic_;
    }
    if (!login) return;
    send("loginTest", {{"time", seconds(login->startTime)},
                       {"type", login->type},
                       {"net", netText()},
                       {"result", success ? "success" : "failed"}});
    sendLastTimeRecords();
  });
}

void InnerAnalysis::startRecordSync() {
  std::lock_guard lock(mutex_);
  // A new start replaces the earlier one, so the time runs from the latest.
  syncDic_ = kit::Clock::steadyNow();
}

void InnerAnalysis::finishRecordSync() {
  {
    std::lock_guard lock(mutex_);
    if (!syncDic_ || isLockSyncRecord_) return;
  }
  kit::RunLoop::main().post([this, self = shared_from_this()] {
    std::optional<Moment> start;
    {
      std::lock_guard lock(mutex_);
      // Checked again because two finishes can both pass the test above before either task runs.
      // Nothing here clears the flag, so an object sends at most one syncTest.
      if (isLockSyncRecord_) return;
      isLockSyncRecord_ = true;
      start = syncDic_;
    }
    send("syncTest", {{"time", seconds(*start)}, {"net", netText()}});
  });
}

// ---- Sends

void InnerAnalysis::startRecordSend(const std::string& key, const char* type) {
  std::lock_guard lock(mutex_);
  // Starting again with a key still pending replaces its time and type.
  msgDic_[key] = Pending{kit::Clock::steadyNow(), type};
}

void InnerAnalysis::startRecordSendMessage(const std::string& key) { startRecordSend(key, kText); }
void InnerAnalysis::startRecordSendFile(const std::string& key) { startRecordSend(key, kFile); }
void InnerAnalysis::startRecordSendVoice(const std::string& key) { startRecordSend(key, kVoice); }

void InnerAnalysis::finishRecordSend(const std::string& key, bool success) {
  {
    std::lock_guard lock(mutex_);
    if (!msgDic_.count(key)) return;
  }
  kit::RunLoop::main().post([this, self = shared_from_this(), key, success] {
    std::optional<Pending> entry;
    {
      std::lock_guard lock(mutex_);
      auto found = msgDic_.find(key);
      // Two finishes for one key may both be queued; the first removes the entry and the second
      // stops here, so a send leaves one row.
      if (found == msgDic_.end()) return;
      entry = found->second;
      msgDic_.erase(found);
    }
    addRecordtoDBwithType(entry->type, seconds(entry->startTime), netText(), success);
  });
}

// ---- The table

void InnerAnalysis::addRecordtoDBwithType(const std::string& type, const std::string& time, const std::string& net,
                                          bool result) {
  // The time arrives as text from seconds() and is parsed back; std::stof throws on text that is
  // not a number. The result is stored as 1 or 0, which sendLastTimeRecords relies on when it
  // tests for 1.
  Database db(database_);
  if (!db || !db.run(kCreateRecords)) return;
  // The time is stored as a single-precision number, as the table always held it.
  db.run("INSERT INTO Records (type,net,time,result) values (?,?,?,?)",
         {Database::Text{type}, Database::Text{net}, static_cast<double>(std::stof(time)),
          static_cast<int64_t>(result ? 1 : 0)});
}

void InnerAnalysis::sendLastTimeRecords() {
  Database db(database_);
  if (!db || !db.run(kCreateRecords)) return;
  struct Group {
    std::string type, net;
    int64_t result;
  };
  std::vector<Group> groups;
  db.run("SELECT type, net, result FROM Records GROUP BY type, net, result", {}, [&](sqlite3_stmt* row) {
    // Rows with a missing field form no group and are not reported, yet the final delete removes
    // them as well.
    if (Database::isNull(row, 0) || Database::isNull(row, 1) || Database::isNull(row, 2)) return;
    groups.push_back({Database::text(row, 0), Database::text(row, 1), Database::integer(row, 2)});
  });
  for (const auto& g : groups) {
    double average = 0;
    int64_t count = 0;
    // An aggregate without GROUP BY yields exactly one row, so the callback runs once and fills
    // both variables.
    db.run("SELECT AVG(time) as 'time', count(id) as 'count' FROM Records WHERE type = ? AND net = ? AND result = ?",
           {Database::Text{g.type}, Database::Text{g.net}, g.result}, [&](sqlite3_stmt* row) {
             average = Database::real(row, 0);
             count = Database::integer(row, 1);
           });
    // Successes count their rows; a group of failures counts once with its rows as the sum.
    const bool succeeded = g.result == 1;
    // Three successful text sends on one network give count 3 and sum 0; two failed ones give
    // count 1 and sum 2. Both events below carry the same pair.
    const auto eventCount = static_cast<int32_t>(succeeded ? count : 1);
    const double sum = succeeded ? 0 : static_cast<double>(count);
    send(g.type + "-" + g.net, {{"time", threeDecimals(average)}}, eventCount, sum);
    send("request", {{"type", g.type}, {"net", g.net}, {"result", std::to_string(g.result)}}, eventCount, sum);
  }
  // Emptying the table keeps the next login from reporting these rows again. After a finished
  // login this runs on the main loop, as do the inserts from finishRecordSend, so none of those
  // falls between the grouping and the delete.
  db.run("DELETE FROM Records");
}

void InnerAnalysis::clearRecords() {
  Database db(database_);
  // The table is not created here; if it does not exist yet, the statement fails to prepare and
  // the false result is ignored, as there is nothing to clear.
  if (db) db.run("DELETE FROM Records");
}

}  // namespace messaging::analytics
