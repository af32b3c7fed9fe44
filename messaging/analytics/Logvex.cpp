/*
 * Turns fault lines into rows of an SQLite table and posts them in batches to the log service. A
 * recorded line goes through recordlog and insertDBRecord to a fresh count, and setRecordCount
 * starts an upload when the upload rule allows it. The reply comes back through receiveResponse,
 * which deletes the acknowledged rows; that leads to another count and perhaps the next batch. A
 * failed upload is itself recorded as a line. Methods that take mutex_ call each other, so the
 * lock is released before each such call.
 */
#include "messaging/analytics/Logvex.h"

#include "messaging/analytics/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <variant>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/HttpSession.h"
#include "messaging/api/KChatHelper.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/HttpRequestQueue.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/TrafficCounter.h"

namespace messaging::analytics {

namespace {

using kit::Value;

constexpr int32_t kStoreKey = 0x4b57;
constexpr int32_t kMaskAddend1 = 3, kMaskAddend2 = 7;
constexpr const char* kOpen = "open";
constexpr const char* kOff = "off";
constexpr const char* kAccepted = "10000";
// The one header a batch upload carries of its own (the session adds it).
constexpr const char* kFormType = "application/x-www-form-urlencoded";
constexpr const char* kCreate = "CREATE TABLE IF NOT EXISTS Logs (ID INTEGER PRIMARY KEY,log blob)";

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(kit::Clock::wallClockNow().time_since_epoch()).count();
}

std::mutex logvexSharedMutex;
std::shared_ptr<Logvex> sharedStore;

}  // namespace

// The mask is the low byte of the two sums exclusive-or'd. For key 0x4b57 that is 0x4b5a ^ 0x4b5e
// = 0x04, so 'A' (0x41) becomes 'E' (0x45) and a second pass brings 'A' back.
std::string CryptUtil::crypt(std::string_view bytes, int32_t key) {
  const auto mask = static_cast<uint8_t>((key + kMaskAddend1) ^ (key + kMaskAddend2));
  std::string out(bytes);
  for (auto& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ mask);
  return out;
}

std::shared_ptr<Logvex> Logvex::sharedInstance() {
  // Held while the store is constructed, so two first callers get the same store. The constructor
  // must not call sharedInstance itself: this mutex is not recursive.
  std::lock_guard lock(logvexSharedMutex);
  if (!sharedStore)
    sharedStore = std::make_shared<Logvex>(kit::Paths::documents() / kDatabaseName, kit::UserDefaults::standard());
  return sharedStore;
}

void Logvex::purgeSharedInstance() {
  {
    // This drops one reference; a caller that still holds the store keeps it alive. The inner
    // scope frees the lock before the queue is purged.
    std::lock_guard lock(logvexSharedMutex);
    sharedStore.reset();
  }
  // The store's shutdown drops the side channel's shared queue with it.
  transport::HttpRequestQueue::purgeSharedInstance();
}

Logvex::Logvex(std::filesystem::path database, kit::UserDefaults& defaults)
    : database_(std::move(database)), defaults_(defaults) {
  iosVersion_ = api::DeviceHelper::systemVersion();
  deviceModal_ = api::DeviceHelper::deviceModel();
  const auto fields = transport::KWCoreManager::sharedInstance()->fields();
  sdkVersion_ = fields.sdkVersion;
  udid_ = fields.udid;
  // A count of 0 is below the batch size, so construction sends nothing. Rows left in the file by
  // an earlier store are counted at the next insert or delete.
  setRecordCount(0);
}

// ---- Recording

void Logvex::recordlog(const std::string& text, const std::optional<kit::Value>& extension) {
  // Read anew for each line, since user, network state and client version can change while the
  // store lives; the SDK version was read once in the constructor. Without a client version the
  // line is dropped.
  const auto fields = transport::KWCoreManager::sharedInstance()->fields();
  if (!fields.clientVersion || fields.clientVersion->empty()) return;
  {
    std::lock_guard lock(mutex_);
    clientVersion_ = *fields.clientVersion;
  }
  insertDBRecord(Value::object({{"uid", fields.userId.value_or("")},
                                {"platform", std::to_string(fields.platform)},
                                {"net", fields.netState.value_or("")},
                                {"log", text},
                                {"time", std::to_string(nowSeconds())},
                                {"sdk", sdkVersion_},
                                {"cli", *fields.clientVersion},
                                {"ext", extension && extension->isObject() ? *extension : Value::object()}}));
}

void Logvex::insertDBRecord(const kit::Value& record) {
  {
    // The inner scope closes this connection before countDBRecord opens its own. If the database
    // does not open, the record is lost and the old count stands.
    Database db(database_);
    if (!db) return;
    db.run(kCreate);
    const std::string json = record.toJson();
    db.run("INSERT INTO Logs (log) VALUES (?)", {isEncryptRecord_ ? CryptUtil::encrypt(json, kStoreKey) : json});
  }
  setRecordCount(countDBRecord());
}

int32_t Logvex::countDBRecord() const {
  Database db(database_);
  if (!db) return 0;
  int64_t after = 0;
  {
    // Rows up to tagUpload_ were already handed out in a batch and are not counted again: with
    // tagUpload_ at 20 and rows 1 to 25, the count is 5. The lock covers the copy, not the query.
    std::lock_guard lock(mutex_);
    after = tagUpload_;
  }
  int32_t count = 0;
  db.run("SELECT count(*) FROM Logs WHERE ID > ?", {after},
         [&](sqlite3_stmt* s) { count = sqlite3_column_int(s, 0); });
  return count;
}

// ---- The upload rule

bool Logvex::checkUploadOpenOrOff() const { return defaults_.string(kShouldUpload).value_or("") == kOpen; }

// With no stored time the pause counts as over. With 1000000 stored, uploads are held until
// 1086400.
bool Logvex::checkUploadTimeInterval() const {
  auto last = defaults_.string(kLastUploadTime);
  if (!last) return true;
  return nowSeconds() - Value(*last).intOr(0) >= kPauseSeconds;
}

int32_t Logvex::recordCount() const {
  std::lock_guard lock(mutex_);
  return recordCount_;
}

bool Logvex::isSendRequest() const {
  // "open" allows uploads at once; any other state allows them when the pause is over, so a first
  // upload needs no stored state. recordCount takes mutex_, so the caller must not hold it.
  return (checkUploadOpenOrOff() || checkUploadTimeInterval()) && recordCount() >= kBatchSize;
}

void Logvex::setRecordCount(int32_t count) {
  {
    // Freed before isSendRequest and getDBRecord, which both lock mutex_ again and would otherwise
    // deadlock.
    std::lock_guard lock(mutex_);
    recordCount_ = count;
  }
  if (!isSendRequest()) return;
  if (auto body = getDBRecord()) sendRequest(*body);
}

std::optional<std::string> Logvex::getDBRecord() {
  Database db(database_);
  if (!db) return std::nullopt;
  // Held through the whole query, so that two threads cannot take the same rows; the row callback
  // changes tagUpload_ under it.
  std::lock_guard lock(mutex_);
  Value data = Value::array();
  std::vector<int64_t> ids;
  // The limit repeats kBatchSize as a literal, so the two have to change together.
  db.run("SELECT ID, log FROM Logs where ID > ? ORDER BY ID ASC LIMIT 20", {tagUpload_}, [&](sqlite3_stmt* s) {
    const int64_t id = sqlite3_column_int64(s, 0);
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, 1));
    // SQLite gives a null pointer for an empty blob, which a string cannot be built from. The
    // length comes from SQLite, so zero bytes inside a record are kept.
    std::string bytes(blob ? blob : "", static_cast<size_t>(sqlite3_column_bytes(s, 1)));
    if (isEncryptRecord_) bytes = CryptUtil::decrypt(bytes, kStoreKey);
    auto record = Value::parseJson(bytes);
    if (record.ok()) data.append(record.value());  // an unreadable record is left out
    tagUpload_ = std::max(tagUpload_, id);
    // An unreadable record is listed too, so the acknowledgement deletes it with its batch.
    ids.push_back(id);
  });
  if (ids.empty()) return std::nullopt;
  // The tag is the batch's highest ID: rows 21 to 40 go out as "40". The service's reply names it,
  // and receiveResponse finds the rows to delete by it.
  const std::string tag = std::to_string(tagUpload_);
  tagDictionary_[tag] = ids;
  return Value::object({{"device", Value::object({{"os", iosVersion_}, {"device", deviceModal_}, {"udid", udid_}})},
                        {"data", data},
                        {"tag", tag}})
      .toJson();
}

void Logvex::deleteDBRecord(const std::vector<int64_t>& ids) {
  {
    Database db(database_);
    if (!db) return;
    for (int64_t id : ids) db.run("DELETE FROM Logs where id = ?", {id});
  }
  setRecordCount(countDBRecord());
}

// ---- Upload

void Logvex::sendRequest(const std::string& body) {
  std::weak_ptr<Logvex> weak = weak_from_this();  // empty for a store not held by a shared pointer
  // The upload runs on the side channel's shared queue, its reply on the main run loop.
  transport::HttpRequestQueue::sharedInstance()->addOperation([weak, body](std::function<void()> finished) {
    const kit::net::Fields form{{"s", body}};
    // The client's own analytics: counted as such, both ways.
    if (auto counter = transport::trafficCounter())
      counter->recordAnalysisDataBytes(kit::net::formEncode(form).size() +
                                       transport::bytesForDictionary(kit::Value::object({{"Content-Type", kFormType}})));
    kit::net::SessionConfig config;
    config.validateStatus = false;
    kit::net::HttpSession(config).postForm(
        transport::CoreHelper::logvexUrl(), form,
        [weak, finished = std::move(finished)](const kit::net::HttpResult& result) {
          // Called before the store is looked up, so the queue's operation ends even when the
          // store is gone.
          finished();
          if (auto counter = transport::trafficCounter()) counter->recordAnalysisDataBytes(result.response.body.size());
          if (auto self = weak.lock())
            self->receiveResponse(result.response.status, result.response.body, !result.ok());
        });
  });
}

void Logvex::receiveResponse(int status, const std::optional<std::string>& data, bool failed) {
  if (failed || !data || status != 200) return sendRequestFailed(status, std::nullopt);
  auto reply = Value::parseJson(*data);
  if (!reply.ok() || reply.value()["code"].textOr("") != kAccepted) return sendRequestFailed(status, data);
  std::vector<int64_t> ids;
  {
    std::lock_guard lock(mutex_);
    // A tag that is not in the dictionary leaves the list empty: the upload still counts as a
    // success, but no row is deleted.
    auto it = tagDictionary_.find(reply.value()["result"]["tag"].textOr(""));
    if (it != tagDictionary_.end()) ids = it->second;
    uploadFailedTime_ = 0;
  }
  defaults_.setString(kShouldUpload, kOpen);
  deleteDBRecord(ids);
}

void Logvex::sendRequestFailed(int status, const std::optional<std::string>& responseJson) {
  bool again = false;
  {
    std::lock_guard lock(mutex_);
    // The first failure compares 0 and gives false, the second compares 1 and gives true. A
    // success in between sets the count back to 0.
    again = uploadFailedTime_++ > 0;
  }
  if (again) {
    // Stored before recordlog below, whose new count asks the upload rule again and must find
    // uploads off.
    defaults_.setString(kShouldUpload, kOff);
    defaults_.setString(kLastUploadTime, std::to_string(nowSeconds()));
  }
  recordlog("when send logs return nil with statusCode :" + std::to_string(status) +
                " , response Json: " + responseJson.value_or("(null)"),
            std::nullopt);
}

}  // namespace messaging::analytics
