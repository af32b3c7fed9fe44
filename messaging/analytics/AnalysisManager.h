#pragma once
// The messaging client's measurements of itself.
//
// EventRecorder is our usage-analytics event client: it keeps the named
// events with their segmentation, count and sum (the last kKeep of them) and
// hands each to a listener the host may set. It starts itself at its first
// event with the application key and the analytics service address of the
// client's configuration at that moment (CoreHelper's analysisKey, the client
// id, and analysisHost); with no client id configured it stays unstarted and
// tries again at the next event. Once started it keeps its key and host.
//
// AnalysisManager is the one door to the event client and the counter the
// connection and the HTTP side channel report their bytes to; it owns the
// TrafficStatistics that files those bytes per day, kind and network type in
// "traffic.db" (counts gathered for up to a second go in one transaction) and
// reports each finished day as an event once per life.
//
// Shared instances made under a lock, dropped by purgeSharedInstance. All
// members are safe from any thread; the traffic table is written in order on
// the serial queue "writetoDB", and a count returns at once.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "messaging/api/KWAnalytics.h"
#include "messaging/transport/SerialQueue.h"
#include "messaging/transport/TrafficCounter.h"

namespace messaging::analytics {

using Segmentation = std::map<std::string, std::string>;

struct RecordedEvent {
  std::string name;
  Segmentation segmentation;
  int32_t count = 1;
  std::optional<double> sum;
};

class EventRecorder final : public api::AnalysisCalls {
 public:
  static constexpr size_t kKeep = 1'000;
  static std::shared_ptr<EventRecorder> shared();

  void recordEvent(const std::string& name, const Segmentation& segmentation, int32_t count,
                   std::optional<double> sum) override;
  std::vector<RecordedEvent> events() const;
  void clear();
  // The key and host it started with; none before it has started.
  std::optional<std::string> appKey() const;
  std::optional<std::string> host() const;
  // Called with each event after it is kept, on the recording thread.
  void setListener(std::function<void(const RecordedEvent&)> listener);

 private:
  mutable std::mutex mutex_;
  std::deque<RecordedEvent> events_;
  std::function<void(const RecordedEvent&)> listener_;
  std::optional<std::string> appKey_, host_;  // set once, by the start
};

class TrafficStatistics {
 public:
  static constexpr const char* kDatabaseName = "traffic.db";
  static constexpr const char* kWifiRow = "traffic_wifi";
  static constexpr const char* kMobileRow = "traffic_mobile";

  // Files bytes in `database`; reports earlier days to `events` (held).
  TrafficStatistics(std::filesystem::path database, std::shared_ptr<api::AnalysisCalls> events);
  ~TrafficStatistics();

  void recordAPIRequestBytes(uint64_t bytes) { updateWithType("api_request", bytes); }
  void recordAPIResponseBytes(uint64_t bytes) { updateWithType("api_response", bytes); }
  void recordChatRequestBytes(uint64_t bytes) { updateWithType("chat_request", bytes); }
  void recordChatResponseBytes(uint64_t bytes) { updateWithType("chat_response", bytes); }
  void recordAnalysisDataBytes(uint64_t bytes) { updateWithType("stat", bytes); }
  void recordImageBytes(uint64_t bytes) { updateWithType("img", bytes); }
  void recordThirdBytes(uint64_t bytes) { updateWithType("thirdparty", bytes); }
  void recordOtherBytes(uint64_t bytes) { updateWithType("others", bytes); }

  // Counts `value` bytes in `column`, one of the eight counter columns (any
  // other name is dropped); nothing while the network state is absent.
  void updateWithType(const std::string& column, uint64_t value);
  // Writes every count handed over so far and waits until it is in the table.
  void flush();

  // Counts wait at most this long, so one transaction carries a burst of chunks.
  static constexpr std::chrono::milliseconds kBatchWindow{1'000};

 private:
  void writeToDB(const std::string& column, uint64_t value, bool isWifi);
  // On the write queue: every waiting count in one transaction.
  void writePending();
  void checkForUpload();

  std::filesystem::path database_;
  std::shared_ptr<api::AnalysisCalls> events_;
  std::mutex mutex_;  // hasCheckUpload_, pending_, writeScheduled_
  bool hasCheckUpload_ = false;
  // Bytes waiting for the next write, by (column, on Wi-Fi).
  std::map<std::pair<std::string, bool>, uint64_t> pending_;
  bool writeScheduled_ = false;
  kit::TimerId writeTimer_ = 0;  // the scheduled write; cancelled when the object goes
  transport::SerialQueue writeQueue_{"writetoDB"};
};

class AnalysisManager final : public transport::TrafficCounter, public api::AnalysisCalls {
 public:
  static std::shared_ptr<AnalysisManager> sharedInstance();
  static void purgeSharedInstance();
  // The event client every new manager reports to (none: EventRecorder::shared()).
  static void setEventClient(std::shared_ptr<api::AnalysisCalls> client);

  AnalysisManager(std::filesystem::path trafficDatabase, std::shared_ptr<api::AnalysisCalls> events);

  void recordEvent(const std::string& name, int32_t count) { recordEvent(name, {}, count, std::nullopt); }
  void recordEvent(const std::string& name, int32_t count, double sum) { recordEvent(name, {}, count, sum); }
  void recordEvent(const std::string& name, const Segmentation& segmentation, int32_t count) {
    recordEvent(name, segmentation, count, std::nullopt);
  }
  void recordEvent(const std::string& name, const Segmentation& segmentation, int32_t count,
                   std::optional<double> sum) override;

  // TrafficCounter
  void recordAPIRequestBytes(uint64_t bytes) override;
  void recordAPIResponseBytes(uint64_t bytes) override;
  void recordChatRequestBytes(uint64_t bytes) override;
  void recordChatResponseBytes(uint64_t bytes) override;
  void recordAnalysisDataBytes(uint64_t bytes) override;
  void recordImageBytes(uint64_t bytes) override;
  void recordThirdBytes(uint64_t bytes) override;
  void recordOtherBytes(uint64_t bytes) override;

  std::shared_ptr<TrafficStatistics> trafficStatistics() const;
  void setTrafficStatistics(std::shared_ptr<TrafficStatistics> statistics);

 private:
  std::shared_ptr<api::AnalysisCalls> events_;
  mutable std::mutex mutex_;  // trafficStatistics_
  std::shared_ptr<TrafficStatistics> trafficStatistics_;
};

}  // namespace messaging::analytics
