/*
 * Byte counts enter through the AnalysisManager forwarders, are gathered per column and network
 * type in TrafficStatistics, and reach a SQLite table from its serial queue. The first count
 * accepted also queues a check that turns rows of earlier days into events and deletes them.
 * Events go straight to the client a manager was built with, by default the process-wide
 * EventRecorder, which keeps a bounded history and calls a listener. Mutexes guard memory only:
 * database work, listener calls and the teardown of statistics happen after they are released.
 */
#include "messaging/analytics/AnalysisManager.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

#include "kit/foundation/Paths.h"
#include "messaging/analytics/Database.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"

namespace messaging::analytics {

namespace {

constexpr const char* kCreateTraffic =
    "CREATE TABLE IF NOT EXISTS Traffic (ID INTEGER PRIMARY KEY,type text,date integer,api_request "
    "long,api_response long,chat_request long,chat_response long,stat long,img long,thirdparty long,others "
    "long,total long)";
// The only names a count may name: the column reaches the statement's text
// from this list, never from a caller.
constexpr std::array<const char*, 8> kCounterColumns = {"api_request", "api_response", "chat_request",
                                                        "chat_response", "stat",        "img",
                                                        "thirdparty",  "others"};

// The result points into the static list rather than into the caller's string, so it stays valid
// for the life of the program.
std::optional<const char*> counterColumn(const std::string& name) {
  const auto found = std::find_if(kCounterColumns.begin(), kCounterColumns.end(),
                                  [&](const char* c) { return name == c; });
  if (found == kCounterColumns.end()) return std::nullopt;
  return *found;
}

// Rows are compared by this number, so a later day must give a larger one for "date < ?" to mean
// an earlier day. std::stoll throws if the text does not begin with a number.
int64_t dayKey() { return std::stoll(transport::CoreHelper::today()); }

std::mutex eventClientMutex;
std::shared_ptr<api::AnalysisCalls> eventClient;
std::mutex analysisSharedMutex;
std::shared_ptr<AnalysisManager> sharedManager;

}  // namespace

// ---- EventRecorder

std::shared_ptr<EventRecorder> EventRecorder::shared() {
  static const auto recorder = std::make_shared<EventRecorder>();
  return recorder;
}

void EventRecorder::recordEvent(const std::string& name, const Segmentation& segmentation, int32_t count,
                                std::optional<double> sum) {
  RecordedEvent event{name, segmentation, count, sum};
  // The listener is copied under the lock and called after it, so it may call events() or clear()
  // on this recorder without deadlocking.
  std::function<void(const RecordedEvent&)> listener;
  // Read before the lock: the configuration record locks itself.
  const auto key = transport::CoreHelper::analysisKey();
  {
    std::lock_guard lock(mutex_);
    if (!appKey_ && key && !key->empty()) {
      appKey_ = key;
      host_ = transport::CoreHelper::analysisHost();
    }
    events_.push_back(event);
    // With 1,000 events kept, the 1,001st is appended first and then the oldest is dropped.
    if (events_.size() > kKeep) events_.pop_front();
    listener = listener_;
  }
  if (listener) listener(event);
}

std::vector<RecordedEvent> EventRecorder::events() const {
  std::lock_guard lock(mutex_);
  return {events_.begin(), events_.end()};
}

std::optional<std::string> EventRecorder::appKey() const {
  std::lock_guard lock(mutex_);
  return appKey_;
}

std::optional<std::string> EventRecorder::host() const {
  std::lock_guard lock(mutex_);
  return host_;
}

void EventRecorder::clear() {
  std::lock_guard lock(mutex_);
  // Only the history goes; the key, the host and the listener stay as they are.
  events_.clear();
}

void EventRecorder::setListener(std::function<void(const RecordedEvent&)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

// ---- TrafficStatistics

TrafficStatistics::TrafficStatistics(std::filesystem::path database, std::shared_ptr<api::AnalysisCalls> events)
    : database_(std::move(database)), events_(std::move(events)) {}

TrafficStatistics::~TrafficStatistics() {
  // The timer id is copied out because a write running on the queue takes the same mutex. After
  // the cancel, flush writes what is still waiting, so the last partial batch does not have to
  // wait for its timer.
  kit::TimerId timer = 0;
  {
    std::lock_guard lock(mutex_);
    timer = writeTimer_;
  }
  writeQueue_.cancel(timer);
  flush();
}

void TrafficStatistics::updateWithType(const std::string& column, uint64_t value) {
  if (value == 0) return;
  const auto netState = transport::KWCoreManager::sharedInstance()->fields().netState;
  if (!netState) return;
  const auto known = counterColumn(column);
  if (!known) return;
  bool first = false;
  {
    // Test and set happen under one lock, so of several threads bringing first counts just one
    // starts the upload check. Zero values, unknown columns and counts without a network state
    // have returned before this and do not use it up.
    std::lock_guard lock(mutex_);
    first = !hasCheckUpload_;
    hasCheckUpload_ = true;
  }
  if (first) checkForUpload();
  // A network state other than Wi-Fi is filed under the mobile row.
  writeToDB(*known, value, *netState == transport::kNetStateWiFi);
}

void TrafficStatistics::writeToDB(const std::string& column, uint64_t value, bool isWifi) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    // Counts for the same column and network add up in memory. 100 and then 50 bytes of "img" on
    // Wi-Fi leave one entry of 150, and only the first of them schedules a write.
    pending_[{column, isWifi}] += value;
    schedule = !writeScheduled_;
    writeScheduled_ = true;
  }
  if (!schedule) return;
  const kit::TimerId timer = writeQueue_.asyncAfter(kBatchWindow, [this] { writePending(); });
  std::lock_guard lock(mutex_);
  writeTimer_ = timer;
}

void TrafficStatistics::writePending() {
  std::map<std::pair<std::string, bool>, uint64_t> counts;
  {
    std::lock_guard lock(mutex_);
    counts.swap(pending_);
    // Reset together with the swap, so a count arriving from here on starts a new batch and
    // schedules its own write.
    writeScheduled_ = false;
  }
  // A flush may have taken the counts before the timer fired, which leaves nothing to do.
  if (counts.empty()) return;
  Database db(database_);
  if (!db || !db.run(kCreateTraffic)) return;
  db.run("BEGIN");
  // Read once, so the whole batch lands in one day's rows even if midnight passes meanwhile. Bytes
  // counted just before midnight but written after it belong to the new day.
  const int64_t today = dayKey();
  // Both rows of the day must exist before the updates below, since an UPDATE that matches no row
  // changes nothing and still succeeds.
  for (const char* type : {kWifiRow, kMobileRow}) {
    bool present = false;
    db.run("SELECT * FROM Traffic where date = ? and type = ?", {today, Database::Text{type}},
           [&](sqlite3_stmt*) { present = true; });
    if (!present)
      db.run("INSERT INTO Traffic (type,date,api_request,api_response,chat_request,chat_response,stat,img,"
             "thirdparty,others,total) values (?,?,0,0,0,0,0,0,0,0,0)",
             {Database::Text{type}, today});
  }
  for (const auto& [key, value] : counts) {
    const auto& [column, isWifi] = key;
    const auto amount = static_cast<int64_t>(value);
    // Each entry raises its own column and the total alike: 500 for ("img", true) adds 500 to img
    // and to total in the Wi-Fi row and leaves the mobile row alone.
    db.run("UPDATE Traffic SET " + column + " = " + column + " + ?, total = total + ? where type = ? and date = ?",
           {amount, amount, Database::Text{isWifi ? kWifiRow : kMobileRow}, today});
  }
  db.run("COMMIT");
}

void TrafficStatistics::checkForUpload() {
  writeQueue_.async([this] {
    Database db(database_);
    if (!db || !db.run(kCreateTraffic)) return;
    const int64_t today = dayKey();
    std::vector<std::pair<std::string, Segmentation>> days;
    // Today's rows are excluded because they are still growing. The rows are collected first and
    // reported after the statement has finished.
    db.run("SELECT * from Traffic where date < ?", {today}, [&](sqlite3_stmt* row) {
      Segmentation segmentation;
      for (int c = 0; c < Database::columns(row); ++c)
        segmentation[Database::name(row, c)] = Database::text(row, c);
      // The pair builds its first member before its second, so the type is copied out before the
      // map holding it is moved.
      days.emplace_back(segmentation["type"], std::move(segmentation));
    });
    for (const auto& [type, row] : days)
      if (events_) events_->recordEvent(type, row, 1, std::nullopt);
    db.run("DELETE from Traffic where date < ?", {today});
  });
}

void TrafficStatistics::flush() { writeQueue_.sync([this] { writePending(); }); }

// ---- AnalysisManager

std::shared_ptr<AnalysisManager> AnalysisManager::sharedInstance() {
  std::lock_guard lock(analysisSharedMutex);
  if (!sharedManager) {
    std::shared_ptr<api::AnalysisCalls> events;
    {
      // The client is chosen when the manager is made; a later setEventClient affects only a
      // manager made after a purge.
      std::lock_guard clientLock(eventClientMutex);
      events = eventClient ? eventClient : EventRecorder::shared();
    }
    sharedManager = std::make_shared<AnalysisManager>(kit::Paths::documents() / TrafficStatistics::kDatabaseName,
                                                      std::move(events));
  }
  return sharedManager;
}

void AnalysisManager::purgeSharedInstance() {
  std::shared_ptr<AnalysisManager> manager;
  {
    std::lock_guard lock(analysisSharedMutex);
    manager = std::move(sharedManager);
  }
  // Callers still holding the old manager can go on sending events, but their byte counts are
  // dropped from here on. Done outside the lock because releasing the statistics may write to the
  // database.
  if (manager) manager->setTrafficStatistics(nullptr);
}

void AnalysisManager::setEventClient(std::shared_ptr<api::AnalysisCalls> client) {
  std::lock_guard lock(eventClientMutex);
  eventClient = std::move(client);
}

AnalysisManager::AnalysisManager(std::filesystem::path trafficDatabase, std::shared_ptr<api::AnalysisCalls> events)
    : events_(events), trafficStatistics_(std::make_shared<TrafficStatistics>(std::move(trafficDatabase), events)) {}

void AnalysisManager::recordEvent(const std::string& name, const Segmentation& segmentation, int32_t count,
                                  std::optional<double> sum) {
  // events_ is set in the constructor and not reassigned here, so it is read without the mutex.
  if (events_) events_->recordEvent(name, segmentation, count, sum);
}

std::shared_ptr<TrafficStatistics> AnalysisManager::trafficStatistics() const {
  std::lock_guard lock(mutex_);
  return trafficStatistics_;
}

void AnalysisManager::setTrafficStatistics(std::shared_ptr<TrafficStatistics> statistics) {
  // Declared outside the locked block so the old statistics are released after the unlock; their
  // destructor flushes to disk and would otherwise block trafficStatistics() meanwhile.
  std::shared_ptr<TrafficStatistics> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(trafficStatistics_);
    trafficStatistics_ = std::move(statistics);
  }
}

// The local shared_ptr keeps the statistics alive through the call even if another thread replaces
// them; with none set, the bytes are dropped.
#define VT_FORWARD_BYTES(op)                                 \
  void AnalysisManager::op(uint64_t bytes) {                 \
    if (auto statistics = trafficStatistics()) statistics->op(bytes); \
  }
VT_FORWARD_BYTES(recordAPIRequestBytes)
VT_FORWARD_BYTES(recordAPIResponseBytes)
VT_FORWARD_BYTES(recordChatRequestBytes)
VT_FORWARD_BYTES(recordChatResponseBytes)
VT_FORWARD_BYTES(recordAnalysisDataBytes)
VT_FORWARD_BYTES(recordImageBytes)
VT_FORWARD_BYTES(recordThirdBytes)
VT_FORWARD_BYTES(recordOtherBytes)
#undef VT_FORWARD_BYTES

}  // namespace messaging::analytics
