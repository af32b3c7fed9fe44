#include "reporter/TRReporter.h"

#include <sys/utsname.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "kit/device/Telephony.h"
#include "kit/foundation/AppState.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpSession.h"
#include "reporter/NetWorkWatcher.h"
#include "reporter/XJKeyChain.h"

namespace reporter {

using kit::Value;

namespace {

constexpr const char* kTimePattern = "yyyy-MM-dd HH:mm:ss";
constexpr const char* kAppVersionSetting = "app.version";
constexpr const char* kDefaultAppVersion = "1.0";

std::mutex gSharedMutex;
std::shared_ptr<TRReporter> gShared;  // guarded by gSharedMutex

std::mutex gScreenMutex;
TRReporter::ScreenMetrics gScreen;  // guarded by gScreenMutex

// Upload replies are handled here, one at a time. It outlives every reporter
// instance (a reply may arrive after a test dropped its instance).
kit::DispatchQueue& uploadReplyQueue() {
  static auto* queue = new kit::WorkerQueue(1);
  return *queue;
}

std::string formatTime(kit::Clock::WallTime t) {
  // The device zone may change (tests), so the formatter is made per zone;
  // events come in bursts, so the text of the last second is kept.
  thread_local std::optional<kit::DateFormatter> formatter;
  thread_local int64_t lastSecond = INT64_MIN;
  thread_local std::string lastText;
  const kit::TimeZone zone = kit::TimeZone::device();
  if (!formatter || formatter->zone().name() != zone.name() || formatter->zone().isLocal() != zone.isLocal()) {
    formatter = kit::DateFormatter::make(kTimePattern, zone).value();
    lastSecond = INT64_MIN;
  }
  const int64_t second = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  if (second != lastSecond) {
    lastText = formatter->format(t);
    lastSecond = second;
  }
  return lastText;
}

std::string textOr(const TRReporter::Text& t) { return t.value_or(std::string()); }

// Null (no value given) becomes the number 0; anything else stays as given.
Value valueOrZero(const Value& v) { return v.isNull() ? Value(0) : v; }

// The text form of a record in the log: the user id and the device identifiers
// are left out.
std::string describeRecord(const Value& record) {
  std::string out;
  out.reserve(512);
  out += '{';
  for (const auto& [key, value] : record.members()) {
    out += "\n    ";
    out += key;
    out += " = ";
    if (key == "uid" || key == "deviceid" || key == "IDFA")
      out += "<hidden>";
    else
      out += value.isObject() ? value.toJson() : value.description();
    out += ';';
  }
  out += "\n}";
  return out;
}

}  // namespace

// ---------------------------------------------------------------- creation

TRReporter::TRReporter(Private) : uploader_(uploadReplyQueue()) {}

TRReporter::~TRReporter() {
  observers_.clear();
  if (coldDownTimer_) coldDownTimer_->invalidate();
}

std::shared_ptr<TRReporter> TRReporter::create() {
  auto reporter = std::make_shared<TRReporter>(Private{});
  reporter->setUp();
  return reporter;
}

std::shared_ptr<TRReporter> TRReporter::sharedInstance() {
  std::lock_guard lock(gSharedMutex);
  if (!gShared) gShared = create();
  return gShared;
}

void TRReporter::setSharedInstance(std::shared_ptr<TRReporter> reporter) {
  std::shared_ptr<TRReporter> old;  // released after the class lock
  std::lock_guard lock(gSharedMutex);
  old = std::exchange(gShared, std::move(reporter));
}

void TRReporter::setUp() {
  std::lock_guard lock(mutex_);
  store_.loadFromFile();
  log("--xj-- 初始化，从文件中加载的数据:" + EventStore::describe(store_.pending()));
  uploadInterval_ = kDefaultUploadInterval;
  eventCountDic_ = Value(Value::Object{});
  isAppLaunch_ = true;
  tryGetServerConfigeTimes_ = 0;
  appVersion_ = appVersion();

  // The handlers run on the posting thread; removing the tokens in the
  // destructor waits for a running one, so `this` is safe in them.
  auto& center = kit::NotificationCenter::defaultCenter();
  observers_.push_back(center.observe(kit::AppState::kDidBecomeActive, [this](auto&) { didBecomeActiveAction(); }));
  observers_.push_back(center.observe(kit::AppState::kWillResignActive, [this](auto&) { willResignActiveAction(); }));
  observers_.push_back(
      center.observe(kit::AppState::kDidEnterBackground, [this](auto&) { didEnterBackgroundAction(); }));
  observers_.push_back(center.observe(kWillTerminateNotification, [this](auto&) { willTerminateAction(); }));

  resetColdDownTimerLocked();
  serverTimeInterval_ = 0;
}

// ---------------------------------------------------------------- clocks

std::string TRReporter::timeText(double offsetSeconds) {
  const auto now = kit::Clock::wallClockNow();
  if (!(offsetSeconds >= -kMaxClockOffset)) offsetSeconds = -kMaxClockOffset;  // NaN too
  if (offsetSeconds > kMaxClockOffset) offsetSeconds = kMaxClockOffset;
  // Rounded, not cut: an offset a hair below a whole millisecond must not
  // give the second before.
  return formatTime(now + std::chrono::round<kit::Clock::WallTime::duration>(
                              std::chrono::duration<double>(offsetSeconds)));
}

std::string TRReporter::serverTimeText() const {
  double offset;
  {
    std::lock_guard lock(mutex_);
    offset = serverTimeInterval_;
  }
  return timeText(offset);
}

std::string TRReporter::serverTimeTextLocked() const { return timeText(serverTimeInterval_); }

std::string TRReporter::localTimeText() const { return formatTime(kit::Clock::wallClockNow()); }

void TRReporter::appendIdentityLocked(Value::Object& r) const {
  r.emplace_back("appid", appid_);
  r.emplace_back("appversion", appVersion_);
  r.emplace_back("deviceid", deviceid_);
  r.emplace_back("os", kOs);
  r.emplace_back("channelid", channelid_);
}

std::string TRReporter::time() { return sharedInstance()->serverTimeText(); }
std::string TRReporter::localTime() { return sharedInstance()->localTimeText(); }

// ---------------------------------------------------------------- device facts

std::optional<std::string> TRReporter::getDeviceid() { return XJKeyChain::deivceID(); }

std::string TRReporter::deviceInfo() {
  utsname u{};
  if (uname(&u) != 0) return "";
  return u.machine;
}

std::string TRReporter::osVersion() {
  utsname u{};
  if (uname(&u) != 0) return "";
  return u.release;
}

void TRReporter::setScreenMetrics(ScreenMetrics metrics) {
  std::lock_guard lock(gScreenMutex);
  gScreen = metrics;
}

std::string TRReporter::resolution() {
  ScreenMetrics s;
  {
    std::lock_guard lock(gScreenMutex);
    s = gScreen;
  }
  const double scale = s.scale > 0 ? s.scale : 1.0;
  char text[64];
  std::snprintf(text, sizeof text, "%gx%g", s.width * scale, s.height * scale);
  return text;
}

std::string TRReporter::carrier() {
  const auto provider = kit::device::TelephonyNetworkInfo::shared()->subscriberCellularProvider();
  if (!provider || !provider->carrierName) return "";
  return *provider->carrierName;
}

std::string TRReporter::appVersion() {
  auto& settings = kit::Settings::shared();
  std::string v = settings.string(kAppVersionSetting, "");
  return v.empty() ? std::string(kDefaultAppVersion) : v;
}

std::optional<std::string> TRReporter::getIDFA() {
  std::string uuid = XJKeyChain::getUUID();
  if (uuid.rfind(XJKeyChain::kUuidFallbackPrefix, 0) == 0) return std::nullopt;  // no system UUID
  return uuid;
}

// ---------------------------------------------------------------- class operations

void TRReporter::startWithAppid(Text appid, Text deviceid, Text channelid, Text idfa) {
  sharedInstance()->start(std::move(appid), std::move(deviceid), std::move(channelid), std::move(idfa));
}
void TRReporter::recordClientStartWithlongitude(const Value& longitude, const Value& latitude) {
  sharedInstance()->recordClientStart(longitude, latitude);
}
void TRReporter::recordRegisterWithuid(Text uid, const Value& type, const Value& longitude, const Value& latitude) {
  sharedInstance()->recordRegister(std::move(uid), type, longitude, latitude);
}
void TRReporter::recordLoginWithuid(Text uid) { sharedInstance()->recordLogin(std::move(uid)); }
void TRReporter::recordLogoutWithuid(Text uid) {
  sharedInstance()->recordLogoutWith(std::nullopt, std::nullopt, std::move(uid));
}
void TRReporter::recordPagepathWithuid(Text uid, Text appearvc) {
  sharedInstance()->recordPagepath(std::move(uid), std::move(appearvc), std::nullopt, std::nullopt);
}
void TRReporter::recordPagepathWithuid(Text uid, Text appearvc, Text serverTime, Text localTime) {
  sharedInstance()->recordPagepath(std::move(uid), std::move(appearvc), std::move(serverTime), std::move(localTime));
}
void TRReporter::recordClientEventWithuid(Text uid, Text eventid, Text expand) {
  sharedInstance()->recordClientEvent(std::move(uid), std::move(eventid), std::move(expand));
}
void TRReporter::report() { sharedInstance()->reportNow(); }

// ---------------------------------------------------------------- recording

void TRReporter::start(Text appid, Text deviceid, Text channelid, Text idfa) {
  {
    std::lock_guard lock(mutex_);
    if (appid) appid_ = *appid;
    if (deviceid) deviceid_ = *deviceid;
    if (channelid) channelid_ = *channelid;
    if (idfa) idfa_ = *idfa;
  }
  requestConfigFromServer();
}

void TRReporter::recordClientStart(const Value& longitude, const Value& latitude) {
  std::lock_guard lock(mutex_);
  Value::Object r;
  r.reserve(16);
  r.emplace_back("time", serverTimeTextLocked());
  appendIdentityLocked(r);
  r.emplace_back("device", deviceInfo());
  r.emplace_back("os-version", osVersion());
  r.emplace_back("resolution", resolution());
  r.emplace_back("network", NetTypeHelper::netType());
  r.emplace_back("carrier", carrier());
  r.emplace_back("sdkVersion", kSdkVersion);
  r.emplace_back("timeClient", localTimeText());
  r.emplace_back("lon", valueOrZero(longitude));
  r.emplace_back("lat", valueOrZero(latitude));
  r.emplace_back("IDFA", idfa_);
  countForKeyLocked(kClientStart);
  addDicDataLocked(Value(std::move(r)), kClientStart);
}

void TRReporter::recordRegister(Text uid, const Value& type, const Value& longitude, const Value& latitude) {
  std::lock_guard lock(mutex_);
  Value::Object r;
  r.reserve(13);
  r.emplace_back("time", serverTimeTextLocked());
  appendIdentityLocked(r);
  r.emplace_back("sdkVersion", kSdkVersion);
  r.emplace_back("timeClient", localTimeText());
  r.emplace_back("uid", textOr(uid));
  r.emplace_back("type", valueOrZero(type));
  r.emplace_back("lon", valueOrZero(longitude));
  r.emplace_back("lat", valueOrZero(latitude));
  r.emplace_back("IDFA", idfa_);
  countForKeyLocked(kRegister);
  addDicDataLocked(Value(std::move(r)), kRegister);
}

void TRReporter::recordLogin(Text uid) {
  std::lock_guard lock(mutex_);
  recordLoginLocked(uid);
}

void TRReporter::recordLoginLocked(const Text& uid) {
  Value::Object r;
  r.reserve(10);
  r.emplace_back("time", serverTimeTextLocked());
  appendIdentityLocked(r);
  r.emplace_back("sdkVersion", kSdkVersion);
  r.emplace_back("timeClient", localTimeText());
  r.emplace_back("uid", textOr(uid));
  r.emplace_back("IDFA", idfa_);
  uid_ = textOr(uid);
  loginDate_ = kit::Clock::wallClockNow();
  countForKeyLocked(kLogin);
  addDicDataLocked(Value(std::move(r)), kLogin);
}

void TRReporter::recordLogoutWith(Text time, Text localTime, Text uid) {
  std::lock_guard lock(mutex_);
  recordLogoutLocked(time, localTime, uid);
}

void TRReporter::recordLogoutLocked(const Text& time, const Text& localTime, const Text& uid) {
  Value::Object r;
  r.reserve(11);
  r.emplace_back("time", time ? *time : serverTimeTextLocked());
  appendIdentityLocked(r);
  r.emplace_back("sdkVersion", kSdkVersion);
  r.emplace_back("timeClient", localTime ? *localTime : localTimeText());
  r.emplace_back("uid", textOr(uid));
  float session = 0;
  if (loginDate_)
    session = static_cast<float>(std::chrono::duration<double>(kit::Clock::wallClockNow() - *loginDate_).count());
  r.emplace_back("session", Value(static_cast<double>(session)));
  countForKeyLocked(kLogout);
  r.emplace_back("event_count", eventCountDic_.value_or(Value(Value::Object{})));
  eventCountDic_.reset();
  // The chain of screens ends here; the pair is counted in the next period.
  if (vcDic_) recordPagepathLocked(uid, kEndScreen, time, localTime);
  vcDic_.reset();
  addDicDataLocked(Value(std::move(r)), kLogout);
}

void TRReporter::recordPagepath(Text uid, Text appearvc, Text serverTime, Text localTime) {
  std::lock_guard lock(mutex_);
  recordPagepathLocked(uid, appearvc, serverTime, localTime);
}

void TRReporter::recordPagepathLocked(const Text& uid, const Text& appearvc, const Text& serverTime,
                                      const Text& localTime) {
  std::string timeB = serverTime ? *serverTime : serverTimeTextLocked();
  std::string timeClientB = localTime ? *localTime : localTimeText();
  if (!appearvc || appearvc->empty()) {
    log("--xj-- vc 为空 无法记录事件");
    return;
  }
  Value screen = Value::object({{"time", timeB}, {"timeClientA", timeClientB}, {"vc", *appearvc}});
  if (!vcDic_) {
    vcDic_ = std::move(screen);
    return;
  }
  Value::Object r;
  r.reserve(13);
  r.emplace_back("timeA", (*vcDic_)["time"]);
  r.emplace_back("timeClientA", (*vcDic_)["timeClientA"]);
  r.emplace_back("timeB", std::move(timeB));
  r.emplace_back("timeClientB", std::move(timeClientB));
  appendIdentityLocked(r);
  r.emplace_back("sdkVersion", kSdkVersion);
  r.emplace_back("uid", textOr(uid));
  r.emplace_back("vcA", (*vcDic_)["vc"]);
  r.emplace_back("vcB", *appearvc);
  vcDic_ = std::move(screen);
  countForKeyLocked(kPagepath);
  addDicDataLocked(Value(std::move(r)), kPagepath);
}

void TRReporter::recordClientEvent(Text uid, Text eventid, Text expand) {
  std::lock_guard lock(mutex_);
  Value::Object r;
  r.reserve(10);
  r.emplace_back("time", serverTimeTextLocked());
  r.emplace_back("timeClient", localTimeText());
  appendIdentityLocked(r);
  r.emplace_back("uid", textOr(uid));
  if (!eventid || eventid->empty()) {
    log("--xj-- eventid 为空 无法记录事件");
    return;
  }
  r.emplace_back("eventid", *eventid);
  r.emplace_back("expand", textOr(expand));
  countForKeyLocked(kClientEvent);
  addDicDataLocked(Value(std::move(r)), kClientEvent);
}

void TRReporter::countForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  countForKeyLocked(key);
}

void TRReporter::countForKeyLocked(const std::string& key) {
  if (!eventCountDic_) eventCountDic_ = Value(Value::Object{});
  if (Value* count = eventCountDic_->find(key))
    *count = Value(count->intOr(0) + 1);
  else
    eventCountDic_->members().emplace_back(key, Value(1));
}

void TRReporter::addDicData(Value record, const std::string& key) {
  std::lock_guard lock(mutex_);
  addDicDataLocked(std::move(record), key);
}

void TRReporter::addDicDataLocked(Value record, const std::string& key) {
  std::string line = "--xj-- 计入事件:";
  line += key;
  line += " \n数据:";
  line += describeRecord(record);
  line += ' ';
  log(line);
  store_.add(key, std::move(record));
  scheduleStoreWriteLocked();
}

// ---------------------------------------------------------------- life cycle

void TRReporter::willResignActiveAction() {
  std::lock_guard lock(mutex_);
  resignActiveLogoutDic_ = Value::object({{"time", serverTimeTextLocked()}, {"timeClient", localTimeText()}});
  resignDate_ = kit::Clock::wallClockNow();
}

void TRReporter::didBecomeActiveAction() {
  std::lock_guard lock(mutex_);
  if (isAppLaunch_) {
    isAppLaunch_ = false;
    return;
  }
  if (!resignActiveLogoutDic_) return;
  if (kit::Clock::wallClockNow() - *resignDate_ >= kAwayForNewLogin) {
    const Value left = *resignActiveLogoutDic_;
    recordLogoutLocked(left["time"].string(), left["timeClient"].string(), uid_);
    recordLoginLocked(uid_);
  }
  resignActiveLogoutDic_.reset();
  resignDate_.reset();
}

void TRReporter::didEnterBackgroundAction() {
  // A process in the background may be ended without notice: keep what is
  // pending.
  std::lock_guard lock(mutex_);
  saveStoreLocked(false);
}

void TRReporter::willTerminateAction() {
  std::lock_guard lock(mutex_);
  recordLogoutLocked(std::nullopt, std::nullopt, uid_);
  saveStoreLocked(true);
}

// ---------------------------------------------------------------- store

void TRReporter::saveStoreLocked(bool terminating) {
  // A batch in flight has not been accepted yet: the file keeps it with the
  // pending events, behind them as a put-back would place it. The last
  // write waits for another copy that writes the file now; any other is put
  // off while it does.
  if (store_.save(terminating) == EventStore::Outcome::Busy) scheduleStoreWriteLocked();
  if (terminating) log("--xj-- app 即将被kill 保存数据到文件中:" + EventStore::describe(store_.written()));
}

void TRReporter::scheduleStoreWriteLocked() {
  if (storeWriteScheduled_) return;
  storeWriteScheduled_ = true;
  std::weak_ptr<TRReporter> weak = weak_from_this();
  kit::mainQueue().asyncAfter(kStoreWriteDelay, [weak] {
    if (auto self = weak.lock()) self->writeStore();
  });
}

void TRReporter::writeStore() {
  bool reportDue = false;
  {
    std::lock_guard lock(mutex_);
    storeWriteScheduled_ = false;
    if (store_.hasUnwritten()) saveStoreLocked(false);
    reportDue = std::exchange(reportPutOff_, false);
  }
  if (reportDue) reportNow();
}

// ---------------------------------------------------------------- upload

std::string TRReporter::host() {
  std::string h = kit::Settings::shared().string(kHostSetting, "");
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h;
}

void TRReporter::reportNow() {
  EventUploader::Batch batch;
  {
    std::lock_guard lock(mutex_);
    if (uploader_.isUploading()) {
      log("--xj-- 当前正在上报");
      return;
    }
    // Taken from the file as it is now: what another copy of the program
    // filed is pending too, and what it has in flight is not. While that
    // copy writes the file, what is pending is not known: the upload waits
    // for the next write.
    std::optional<EventMap> taken = store_.takeAll();
    if (!taken) {
      reportPutOff_ = true;
      scheduleStoreWriteLocked();
      return;
    }
    if (taken->empty()) {
      log("--xj-- 没有数据，无需上报");
      return;
    }
    log("--xj-- 上报所有数据");
    batch = beginUploadLocked(std::move(*taken));
  }
  sendBatch(batch);
}

void TRReporter::reportData() {
  // A batch exists only while it is in flight: an accepted one is done and a
  // refused one is back in the store.
  std::lock_guard lock(mutex_);
  if (uploader_.isUploading())
    log("--xj-- 当前正在上报");
  else
    log("--xj-- 没有数据需要上报，结束操作");
}

EventUploader::Batch TRReporter::beginUploadLocked(EventMap batch) {
  log("--xj-- 开始上报数据:" + EventStore::describe(batch));
  return uploader_.begin(std::move(batch));
}

void TRReporter::sendBatch(const EventUploader::Batch& batch) {
  // The body is built without the lock: the batch in flight does not change.
  std::weak_ptr<TRReporter> weak = weak_from_this();
  uploader_.send(batch, host(), [weak](const kit::net::HttpResult& result) {
    if (auto self = weak.lock()) self->handleUploadReply(result);
  });
}

void TRReporter::handleUploadReply(const kit::net::HttpResult& result) {
  // The lines are written after the state has changed, so that an observer
  // woken by them sees the outcome.
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    auto outcome = uploader_.finish(result);
    lines.push_back("--xj-- 上报数据 返回:" + outcome.replyText);
    // Either way the file follows at once: an accepted batch must not come
    // back at the next launch, a refused one must.
    // (the next write carries it while another copy writes the file).
    EventStore::Outcome written;
    if (outcome.accepted) {
      lines.push_back("--xj-- 上报成功");
      written = store_.accept();
    } else {
      written = store_.putBack();
    }
    if (written == EventStore::Outcome::Busy) scheduleStoreWriteLocked();
  }
  logAll(std::move(lines));
}

void TRReporter::resetColdDownTimer() {
  std::lock_guard lock(mutex_);
  resetColdDownTimerLocked();
}

void TRReporter::resetColdDownTimerLocked() {
  if (coldDownTimer_) coldDownTimer_->invalidate();
  coldDownTimer_.reset();
  const auto period = std::chrono::milliseconds(static_cast<int64_t>(uploadInterval_ * 1000.0));
  std::weak_ptr<TRReporter> weak = weak_from_this();
  coldDownTimer_ = kit::Timer::scheduled(period, true, [weak] {
    if (auto self = weak.lock()) self->timerReport();
  });
}

void TRReporter::timerReport() {
  log("--xj-- 计时器触发上报");
  reportNow();
}

// ---------------------------------------------------------------- configuration

void TRReporter::requestConfigFromServer() {
  kit::net::HttpRequest request;
  {
    std::lock_guard lock(mutex_);
    request.body = Value::object({{"api", "getReportFreq"}, {"appid", appid_}}).toJson(true);
    ++tryGetServerConfigeTimes_;
  }
  request.method = kit::net::Method::Post;
  request.url = host() + kConfigPath;
  request.timeout = kRequestTimeout;
  request.validateStatus = false;
  std::weak_ptr<TRReporter> weak = weak_from_this();
  // Replies come back on the main run loop, where the request is made.
  kit::net::HttpSession().send(std::move(request), [weak](const kit::net::HttpResult& result) {
    if (auto self = weak.lock()) self->handleConfigReply(result);
  });
}

void TRReporter::handleConfigReply(const kit::net::HttpResult& result) {
  if (!result.ok()) {
    bool again;
    {
      std::lock_guard lock(mutex_);
      again = tryGetServerConfigeTimes_ < kMaxConfigRequests;
    }
    if (again) requestConfigFromServer();
    return;
  }
  const std::string& body = result.response.body;
  log("--xj-- 获取服务器配置 :" + body);
  auto parsed = Value::parseJson(body);
  if (!parsed.ok() || !parsed.value().isObject()) return;
  const Value& object = parsed.value();
  bool restart = false;
  double interval;
  std::string bad;  // a log line for a server clock that was not taken
  {
    std::lock_guard lock(mutex_);
    if (const Value* t = object.find("time")) {
      const double asked = t->doubleOr(0);
      // Read as single precision, as the server's clients do; a value past
      // float's range is infinite and clamps like any other large one.
      const double seconds = std::abs(asked) <= std::numeric_limits<float>::max() ? static_cast<float>(asked) : asked;
      if (seconds > 0) {
        uploadInterval_ = std::clamp(seconds, kMinUploadInterval, kMaxUploadInterval);
        restart = true;
      }
    }
    if (const Value* ts = object.find("timestamp")) {
      const double serverMs = ts->doubleOr(0);
      if (serverMs >= kEarliestServerMs && serverMs <= kLatestServerMs) {
        // In milliseconds first: seconds since 1970 in a double lose the last
        // microseconds, and a server time on a whole second came out one
        // second early once the device clock had a fraction.
        const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               kit::Clock::wallClockNow().time_since_epoch())
                               .count();
        const double offset = (serverMs - static_cast<double>(nowMs)) / 1000.0;
        serverTimeInterval_ = std::clamp(offset, -kMaxClockOffset, kMaxClockOffset);
      } else {
        bad = "--xj-- server timestamp ignored: " + ts->description();
      }
    }
    interval = uploadInterval_;
  }
  if (restart) resetColdDownTimer();
  if (!bad.empty()) log(bad);
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%f", interval);
  log("--xj-- jsonObject :" + object.description() + "  time:" + seconds);
}

// ---------------------------------------------------------------- log

namespace {
// true: the per-event debug lines also go to standard error (observers of
// kLogNotification always get them).
const std::string kDebugLogSetting = "reporter.debug_log";
bool debugLogging() { return kit::Settings::shared().boolean(kDebugLogSetting, false); }
}  // namespace

void TRReporter::log(const std::string& line) {
  if (debugLogging()) std::fprintf(stderr, "%s\n", line.c_str());
  kit::mainQueue().async([line] {
    kit::NotificationCenter::defaultCenter().post(kLogNotification, {}, Value::object({{"log", line}}));
  });
}

void TRReporter::logAll(std::vector<std::string> lines) {
  if (debugLogging())
    for (const auto& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
  // One hop for all: an observer sees the lines of one outcome together.
  kit::mainQueue().async([lines = std::move(lines)] {
    for (const auto& line : lines)
      kit::NotificationCenter::defaultCenter().post(kLogNotification, {}, Value::object({{"log", line}}));
  });
}

// ---------------------------------------------------------------- inspection

TRReporter::EventMap TRReporter::pendingEvents() const {
  std::lock_guard lock(mutex_);
  return store_.pending();
}
bool TRReporter::hasUnwrittenEvents() const {
  std::lock_guard lock(mutex_);
  return store_.hasUnwritten();
}
bool TRReporter::isUploading() const {
  std::lock_guard lock(mutex_);
  return uploader_.isUploading();
}
double TRReporter::uploadInterval() const {
  std::lock_guard lock(mutex_);
  return uploadInterval_;
}
double TRReporter::serverTimeInterval() const {
  std::lock_guard lock(mutex_);
  return serverTimeInterval_;
}
int64_t TRReporter::tryGetServerConfigeTimes() const {
  std::lock_guard lock(mutex_);
  return tryGetServerConfigeTimes_;
}
std::string TRReporter::uid() const {
  std::lock_guard lock(mutex_);
  return uid_;
}

}  // namespace reporter
