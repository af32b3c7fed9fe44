#pragma once
// InnerAnalysis: times the messaging client's logins, its first
// synchronisation and its sends. Login and sync timings become events at
// once; each finished send becomes a row of "inneranalysis.db" (kind, network,
// seconds, result), and the rows are summarised into events per kind,
// network and result after the next login, then deleted.
//
// One shared instance (dropped by purgeSharedInstance). Starts run on their
// callers' threads; finishes, the table and the summary run on the main run
// loop, in the order they were handed over, and keep the instance alive
// until they ran. Make it with std::make_shared. The maps sit behind one lock.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/foundation/Clock.h"
#include "messaging/api/KWAnalytics.h"

namespace messaging::analytics {

class InnerAnalysis final : public api::InnerAnalysisCalls, public std::enable_shared_from_this<InnerAnalysis> {
 public:
  static constexpr const char* kDatabaseName = "inneranalysis.db";
  static constexpr const char* kNoNetwork = "None";

  static std::shared_ptr<InnerAnalysis> sharedInstance();
  static void purgeSharedInstance();

  // Timings in `database`, events to `events` (held).
  InnerAnalysis(std::filesystem::path database, std::shared_ptr<api::AnalysisCalls> events);

  // InnerAnalysisCalls
  void recordSDKInit() override;
  void recordNetworkState() override;
  void startRecordLoginWithAccount() override;
  void startRecordLoginWithToken() override;
  void finishRecordLogin(bool success) override;
  void startRecordSync() override;
  void finishRecordSync() override;
  void startRecordSendMessage(const std::string& key) override;
  void startRecordSendFile(const std::string& key) override;
  void startRecordSendVoice(const std::string& key) override;
  void finishRecordSend(const std::string& key, bool success) override;

  // The table (main run loop).
  void addRecordtoDBwithType(const std::string& type, const std::string& time, const std::string& net, bool result);
  void sendLastTimeRecords();
  void clearRecords();

 private:
  using Moment = kit::Clock::TimePoint;
  struct Pending {
    Moment startTime;
    std::string type;
  };
  void startRecordLogin(const char* type);
  void startRecordSend(const std::string& key, const char* type);
  void send(const std::string& name, const std::map<std::string, std::string>& segmentation, int32_t count = 1,
            std::optional<double> sum = std::nullopt);
  static std::string seconds(Moment since);
  static std::string netText();

  std::filesystem::path database_;
  std::shared_ptr<api::AnalysisCalls> events_;
  std::mutex mutex_;  // the fields below
  std::optional<Pending> loginDic_;
  std::optional<Moment> syncDic_;
  std::map<std::string, Pending> msgDic_;
  bool isLockLoginRecord_ = false;
  bool isLockSyncRecord_ = false;
};

}  // namespace messaging::analytics
