#pragma once
// TRReporter: the usage-event reporter of the maker's group.
//
// The application starts it once at launch and then records client starts,
// registrations, logins, logouts, screen changes and custom events through the
// class operations; each event becomes a record of texts and numbers filed under
// its event name. Pending records live in the EventStore, which keeps them
// in the file "report" of the Documents folder, in step with what is pending,
// so that they outlive any end of the process: a filed record reaches the
// file within kStoreWriteDelay, and a batch taken, accepted or put back at
// once (the batch in flight stays in the file behind the pending records
// until the server has taken it). The EventUploader sends all of them in one
// batch to the analytics server (the setting "reporter.host") on a repeating
// timer, and a batch the server does not accept with "200" is put back. Every event is stamped with the device
// identifier (XJKeyChain) and, for a client start, the network type
// (NetTypeHelper). This class keeps the documented names, the recording fields,
// the configuration request, the timer and the log.
//
// An instance is made by create(); the class operations work on the shared
// one, which is made on first use unless one was installed (the application
// installs the instance of its launch; tests drop it to play a restart).
// Record operations run on the caller's thread, from any thread, under the
// reporter's one plain mutex, which also guards the store and the uploader;
// operations that nest (a logout's "END" screen change, the return rule's
// logout and login) call the *Locked forms. The timer, the configuration reply
// and the life-cycle actions run on the main run loop; upload replies are
// handled on the reporter's serial operation queue. Log lines ("--xj-- ...")
// go to standard error and, on the main queue, to observers of "reportlogKey";
// they never show the user id or the device identifier.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/AppState.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Timer.h"
#include "kit/foundation/Value.h"
#include "kit/net/Http.h"
#include "reporter/EventStore.h"
#include "reporter/EventUploader.h"

namespace reporter {

class TRReporter : public std::enable_shared_from_this<TRReporter> {
 public:
  using Text = std::optional<std::string>;
  // Pending events: event name to its records, oldest first (except after a
  // put-back, where the records filed during the upload come first).
  using EventMap = reporter::EventMap;

  // ---- Names and limits
  static inline const std::string kSdkVersion = "1.3.3";
  static inline const std::string kOs = "iOS";
  static inline const std::string kStoreFileName = EventStore::kStoreFileName;
  static inline const std::string kStoreRootKey = EventStore::kStoreRootKey;
  static inline const std::string kUploadPath = EventUploader::kUploadPath;
  static inline const std::string kConfigPath = "/getApi";
  static inline const std::string kAcceptedReply = EventUploader::kAcceptedReply;
  static inline const std::string kLogNotification = "reportlogKey";
  static inline const std::string kEndScreen = "END";
  static inline const std::string kHostSetting = "reporter.host";
  // The application object's termination notice (the other three life-cycle
  // notices are kit::AppState's).
  static inline const std::string kWillTerminateNotification = kit::AppState::kWillTerminate;
  static constexpr std::chrono::seconds kRequestTimeout{20};
  static constexpr double kDefaultUploadInterval = 60.0;  // seconds
  // The server's upload interval is clamped to [1 s, 1 day]: a shorter one
  // would upload without pause, a longer one (or an infinite one) overflows
  // the timer's nanoseconds.
  static constexpr double kMinUploadInterval = 1.0;
  static constexpr double kMaxUploadInterval = 86400.0;
  // The server's clock is taken only when it lies in the years 2000 to 2100
  // (milliseconds since 1970); another value (a clock in microseconds, say)
  // leaves the offset as it was. The offset itself stays within 100 years,
  // which keeps every stamped time representable.
  static constexpr double kEarliestServerMs = 946684800000.0;  // 2000-01-01 UTC
  static constexpr double kLatestServerMs = 4102444800000.0;   // 2100-01-01 UTC
  static constexpr double kMaxClockOffset = 100.0 * 365.25 * 86400.0;  // seconds
  static constexpr std::chrono::seconds kAwayForNewLogin{30};
  // How long a filed record may wait in memory before the store file is
  // written: the filings of that time share one write (on the main run loop,
  // the whole file read, merged and replaced), so a burst of records costs one
  // write rather than one per record; an end of the process within this time
  // after a filing loses that filing.
  static constexpr std::chrono::milliseconds kStoreWriteDelay{500};
  static constexpr int64_t kMaxConfigRequests = 2;

  // Event names.
  static inline const std::string kClientStart = "client_start";
  static inline const std::string kRegister = "register";
  static inline const std::string kLogin = "login";
  static inline const std::string kLogout = "logout";
  static inline const std::string kPagepath = "pagepath";
  static inline const std::string kClientEvent = "client_event";

  // ---- Class operations (the application's interface)
  // A new reporter: reads the store file, observes the life-cycle notices and
  // starts the upload timer (call on the main thread).
  static std::shared_ptr<TRReporter> create();
  // The shared instance, made by create() on first use.
  static std::shared_ptr<TRReporter> sharedInstance();
  // Makes `reporter` the shared instance (null drops it).
  static void setSharedInstance(std::shared_ptr<TRReporter> reporter);
  // Drops the shared instance without saving (tests: the process ends, and the
  // next sharedInstance() is a new launch).
  static void purgeSharedInstance() { setSharedInstance(nullptr); }

  static void startWithAppid(Text appid, Text deviceid, Text channelid, Text idfa);
  // Longitude and latitude are passed on unchanged (the application gives
  // decimal texts); null stands for none and gives the number 0.
  static void recordClientStartWithlongitude(const kit::Value& longitude, const kit::Value& latitude);
  static void recordRegisterWithuid(Text uid, const kit::Value& type, const kit::Value& longitude,
                                    const kit::Value& latitude);
  static void recordLoginWithuid(Text uid);
  static void recordLogoutWithuid(Text uid);
  static void recordPagepathWithuid(Text uid, Text appearvc);
  static void recordPagepathWithuid(Text uid, Text appearvc, Text serverTime, Text localTime);
  static void recordClientEventWithuid(Text uid, Text eventid, Text expand);

  static std::optional<std::string> getDeviceid();
  static std::string deviceInfo();
  static std::string osVersion();
  static std::string resolution();
  static std::string carrier();
  static std::string appVersion();
  static std::optional<std::string> getIDFA();

  static void report();
  // The server-corrected clock and the device clock, "yyyy-MM-dd HH:mm:ss" in
  // the device's zone.
  static std::string time();
  static std::string localTime();
  static void log(const std::string& line);
  // Writes the lines in order and posts them to observers in one main-queue hop.
  static void logAll(std::vector<std::string> lines);
  // The store file's bytes for a pending map, and the map back from a file.
  static std::string DataWithDictionary(const EventMap& map) { return EventStore::DataWithDictionary(map); }
  static std::optional<EventMap> DictionaryWithDataPath(const std::filesystem::path& path) {
    return EventStore::DictionaryWithDataPath(path);
  }
  static std::filesystem::path storePath() { return EventStore::storePath(); }

  // The screen the resolution is taken from: width and height in points and
  // the scale. The host sets it from its window; the phone's 375 x 667 at
  // scale 2 until then.
  struct ScreenMetrics {
    double width = 375, height = 667, scale = 2;
  };
  static void setScreenMetrics(ScreenMetrics metrics);

  // ---- Instance operations
  void recordLogoutWith(Text time, Text localTime, Text uid);
  void countForKey(const std::string& key);
  void addDicData(kit::Value record, const std::string& key);
  void reportData();
  void resetColdDownTimer();
  void timerReport();
  void requestConfigFromServer();
  void didBecomeActiveAction();
  void willResignActiveAction();
  void didEnterBackgroundAction();
  void willTerminateAction();

  // ---- Inspection (tests and benchmarks)
  EventMap pendingEvents() const;
  // Whether a filed record has not reached the store file yet.
  bool hasUnwrittenEvents() const;
  bool isUploading() const;
  double uploadInterval() const;
  double serverTimeInterval() const;
  int64_t tryGetServerConfigeTimes() const;
  std::string uid() const;

  ~TRReporter();

 private:
  struct Private {};

 public:
  explicit TRReporter(Private);

 private:
  void setUp();
  static std::string timeText(double offsetSeconds);
  std::string serverTimeText() const;
  std::string serverTimeTextLocked() const;
  std::string localTimeText() const;
  static std::string host();
  // Appends the fields that name the application and the device, in the order
  // every record carries them: appid, appversion, deviceid, os, channelid.
  void appendIdentityLocked(kit::Value::Object& record) const;

  void start(Text appid, Text deviceid, Text channelid, Text idfa);
  void recordClientStart(const kit::Value& longitude, const kit::Value& latitude);
  void recordRegister(Text uid, const kit::Value& type, const kit::Value& longitude, const kit::Value& latitude);
  void recordLogin(Text uid);
  void recordPagepath(Text uid, Text appearvc, Text serverTime, Text localTime);
  void recordClientEvent(Text uid, Text eventid, Text expand);
  void reportNow();

  // The forms that run with mutex_ held by the caller.
  void recordLoginLocked(const Text& uid);
  void recordLogoutLocked(const Text& time, const Text& localTime, const Text& uid);
  void recordPagepathLocked(const Text& uid, const Text& appearvc, const Text& serverTime, const Text& localTime);
  void countForKeyLocked(const std::string& key);
  void addDicDataLocked(kit::Value record, const std::string& key);
  void resetColdDownTimerLocked();
  // Hands the batch to the uploader (idle to uploading) and logs it.
  EventUploader::Batch beginUploadLocked(EventMap batch);
  // Writes the store's changes to its file (again within kStoreWriteDelay
  // while another copy writes it); terminating: waits for that copy, and
  // writes the termination's line.
  void saveStoreLocked(bool terminating);
  // A write of the store within kStoreWriteDelay, unless one is due already.
  void scheduleStoreWriteLocked();
  // The write due, and an upload put off while another copy wrote the file.
  void writeStore();

  void sendBatch(const EventUploader::Batch& batch);
  void handleUploadReply(const kit::net::HttpResult& result);
  void handleConfigReply(const kit::net::HttpResult& result);

  // One plain mutex over everything below except the observer tokens.
  mutable std::mutex mutex_;

  // Identity and recording fields.
  std::string appid_, deviceid_, channelid_, idfa_, uid_;
  std::string appVersion_;  // read once: the version does not change while running
  std::optional<kit::Clock::WallTime> loginDate_;
  std::optional<kit::Value> eventCountDic_;  // object: event name to count
  std::optional<kit::Value> vcDic_;          // "vc", "time", "timeClientA"
  std::optional<kit::Value> resignActiveLogoutDic_;
  std::optional<kit::Clock::WallTime> resignDate_;
  bool isAppLaunch_ = true;

  // Store, upload and configuration fields.
  EventStore store_;
  bool storeWriteScheduled_ = false;  // a write of the store is due on the main run loop
  bool reportPutOff_ = false;         // an upload waits for that write (the file was busy)
  EventUploader uploader_;
  double uploadInterval_ = kDefaultUploadInterval;
  double serverTimeInterval_ = 0;
  int64_t tryGetServerConfigeTimes_ = 0;
  std::shared_ptr<kit::Timer> coldDownTimer_;  // scheduled on the main loop; invalidated when we go

  std::vector<kit::ObserverToken> observers_;
};

}  // namespace reporter
