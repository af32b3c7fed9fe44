#pragma once
// Logvex: the messaging client's log of its own faults. Each line becomes a
// record stamped with user, platform, network state, time and versions, kept
// in the SQLite table Logs of "logvex.db" in the Documents folder, and sent
// to the log-collection service twenty at a time once twenty are waiting and
// uploads are allowed; the service's acknowledgement deletes the batch. Two
// failed uploads in a row switch uploads "off" for a day.
//
// Every statement binds its values (IDs as integers) and every connection
// waits for a busy database rather than failing. The upload body is a form
// field, so the record texts are percent-encoded and cannot change the form.
// One shared instance; recording runs on the caller's thread, replies on the
// main run loop; the fields are guarded by one lock.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "messaging/api/KWAnalytics.h"

namespace kit {
class UserDefaults;
}

namespace messaging::analytics {

// The byte scrambler a store may apply to its records: every byte exclusive-or
// one mask byte made from the key, so applying it twice gives the input back.
namespace CryptUtil {
std::string crypt(std::string_view bytes, int32_t key);
inline std::string encrypt(std::string_view bytes, int32_t key) { return crypt(bytes, key); }
inline std::string decrypt(std::string_view bytes, int32_t key) { return crypt(bytes, key); }
}  // namespace CryptUtil

class Logvex final : public api::LogvexCalls, public std::enable_shared_from_this<Logvex> {
 public:
  static constexpr int32_t kBatchSize = 20;
  static constexpr int64_t kPauseSeconds = 86'400;
  static constexpr int kBusyTimeoutMs = 5'000;
  static constexpr const char* kDatabaseName = "logvex.db";
  static constexpr const char* kShouldUpload = "shouldUpload";
  static constexpr const char* kLastUploadTime = "lastUploadTime";

  static std::shared_ptr<Logvex> sharedInstance();
  static void purgeSharedInstance();

  // A store on `database` with its upload state in `defaults` (outlives the store).
  Logvex(std::filesystem::path database, kit::UserDefaults& defaults);

  // LogvexCalls
  void recordlog(const std::string& text, const std::optional<kit::Value>& extension) override;

  // The upload rule.
  bool isSendRequest() const;
  bool checkUploadOpenOrOff() const;
  bool checkUploadTimeInterval() const;
  int32_t recordCount() const;
  void setRecordCount(int32_t count);

  // The table.
  void insertDBRecord(const kit::Value& record);
  int32_t countDBRecord() const;
  // The upload body's JSON text for the next batch; none when nothing waits.
  std::optional<std::string> getDBRecord();
  void deleteDBRecord(const std::vector<int64_t>& ids);

  // The upload and its outcome.
  void sendRequest(const std::string& body);
  void receiveResponse(int status, const std::optional<std::string>& data, bool failed);
  void sendRequestFailed(int status, const std::optional<std::string>& responseJson);

 private:
  std::filesystem::path database_;
  kit::UserDefaults& defaults_;  // the host's defaults; outlive the store
  std::string iosVersion_, deviceModal_, sdkVersion_, udid_, clientVersion_;
  bool isEncryptRecord_ = false;
  mutable std::mutex mutex_;
  int32_t uploadFailedTime_ = 0;
  int64_t tagUpload_ = 0;
  std::map<std::string, std::vector<int64_t>> tagDictionary_;
  int32_t recordCount_ = 0;
};

}  // namespace messaging::analytics
