// The store and the upload, against the analytics stand-in on loopback.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "kit/foundation/Paths.h"
#include "kit/net/HttpSession.h"
#include "reporter/tests/ReporterFixture.h"

namespace reporter::testing {
namespace {

using kit::Value;

class UploadTest : public ReporterTest {
 protected:
  void SetUp() override {
    ReporterTest::SetUp();
    ASSERT_NE(server_.port(), 0) << "the analytics stand-in did not start";
    useHost(server_.root());
  }

  // Installs misbehaviour rules on the stand-in (see analytics_server.py).
  void rules(const std::string& json) {
    kit::net::HttpRequest request;
    request.method = kit::net::Method::Post;
    request.url = server_.root() + "/__control";
    request.body = json;
    bool done = false;
    kit::net::HttpSession().send(request, [&](const kit::net::HttpResult& r) {
      EXPECT_TRUE(r.ok());
      done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
  }

  // Starts the reporter and waits for its configuration reply.
  std::shared_ptr<TRReporter> launchAndConfigure() {
    const size_t before = configReplies();
    auto r = launch();
    waitFor([&] { return configReplies() > before; });
    return r;
  }
  size_t configReplies() const {
    size_t n = 0;
    for (const auto& l : logs_) n += l.rfind("--xj-- 获取服务器配置 :", 0) == 0;
    return n;
  }

  // One timer period, then the upload's reply.
  void tickAndWait() {
    const size_t replies = replyCount();
    clock_.advance(60s);
    waitFor([&] { return replyCount() > replies && !TRReporter::sharedInstance()->isUploading(); });
  }
  size_t replyCount() const {
    size_t n = 0;
    for (const auto& l : logs_) n += l.rfind("--xj-- 上报数据 返回:", 0) == 0;
    return n;
  }
  // The batches the stand-in received, parsed.
  std::vector<Value> batches() const {
    std::vector<Value> out;
    for (const auto& e : server_.journal("/bi")) out.push_back(e["json"]);
    return out;
  }
  static size_t countOf(const TRReporter::EventMap& map) {
    size_t n = 0;
    for (const auto& [name, list] : map) n += list.size();
    return n;
  }
  static std::optional<TRReporter::EventMap> storeFile() {
    return TRReporter::DictionaryWithDataPath(TRReporter::storePath());
  }

  AnalyticsServer server_{root_.path};
};

TEST_F(UploadTest, StartAsksForTheConfigurationWithTheAppId) {
  rules(R"({"rules": [{"path": "/getApi", "body": {"time": 120, "timestamp": 1772334000000}}]})");
  auto reporter = launchAndConfigure();
  const auto requests = server_.journal("/getApi");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], Value("POST"));
  EXPECT_EQ(requests[0]["json"], Value::object({{"api", "getReportFreq"}, {"appid", "1000000001"}}));
  EXPECT_NE(requests[0]["body"].textOr("").find('\n'), std::string::npos);  // pretty-printed
  // The interval is now 120 s, and the server's clock one hour ahead.
  EXPECT_EQ(reporter->uploadInterval(), 120.0);
  EXPECT_EQ(TRReporter::time(), "2026-03-01 11:00:00");
  EXPECT_EQ(TRReporter::localTime(), "2026-03-01 10:00:00");
  TRReporter::recordLoginWithuid("42");
  EXPECT_EQ(pending("login").back()["time"], Value("2026-03-01 11:00:00"));

  clock_.advance(60s);  // no tick at 60 s any more
  kit::RunLoop::main().runOnce();
  EXPECT_FALSE(sawLog("--xj-- 计时器触发上报"));
  tickAndWait();
  EXPECT_EQ(batches().size(), 1u);
}

TEST_F(UploadTest, IntervalsThatAreNotAboveZeroChangeNothing) {
  for (const std::string reply : {R"({"time": 0})", R"({"time": -5})", R"({"time": "abc"})", R"("time")"}) {
    SCOPED_TRACE(reply);
    TRReporter::purgeSharedInstance();
    logs_.clear();
    rules(R"({"rules": [{"path": "/getApi", "body": )" + reply + "}]}");
    auto reporter = launchAndConfigure();
    EXPECT_EQ(reporter->uploadInterval(), 60.0);
    EXPECT_EQ(reporter->serverTimeInterval(), 0.0);
    EXPECT_EQ(TRReporter::time(), TRReporter::localTime());
  }
}

TEST_F(UploadTest, TheServersIntervalAndClockAreKeptInSaneRanges) {
  // The interval is clamped to [1 s, 1 day]; a clock outside the years 2000
  // to 2100 (here one in microseconds) is not taken, so event times stay right.
  struct Case {
    const char* reply;
    double interval;
    const char* time;  // the server-corrected clock; null: the device's own
  } const cases[] = {
      {R"({"time": 30})", 30.0, nullptr},
      {R"({"time": 0.001})", 1.0, nullptr},
      {R"({"time": 86401})", 86400.0, nullptr},
      {R"({"time": 1e10})", 86400.0, nullptr},
      {R"({"time": 1e39})", 86400.0, nullptr},
      {R"({"timestamp": 1772334000000})", 60.0, "2026-03-01 11:00:00"},
      {R"({"timestamp": 946684800000})", 60.0, "2000-01-01 08:00:00"},
      {R"({"timestamp": 1772334000000000})", 60.0, nullptr},
      {R"({"timestamp": 4102444800001})", 60.0, nullptr},
      {R"({"timestamp": -1e300})", 60.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    TRReporter::purgeSharedInstance();
    logs_.clear();
    rules(std::string(R"({"rules": [{"path": "/getApi", "body": )") + c.reply + "}]}");
    auto reporter = launchAndConfigure();
    EXPECT_EQ(reporter->uploadInterval(), c.interval);
    EXPECT_EQ(TRReporter::time(), c.time ? std::string(c.time) : TRReporter::localTime());
    TRReporter::recordLoginWithuid("42");
    EXPECT_EQ(pending("login").back()["time"], Value(TRReporter::time()));
    // No tick before the interval has passed (an overflowed period fired at once).
    clock_.advance(std::chrono::milliseconds(static_cast<int64_t>(c.interval * 1000) - 1));
    kit::RunLoop::main().runOnce();
    EXPECT_FALSE(sawLog("--xj-- 计时器触发上报"));
  }
}

TEST_F(UploadTest, TwoFailedConfigurationRequestsAreTheLast) {
  rules(R"({"rules": [{"path": "/getApi", "mode": "drop"}]})");
  auto reporter = launch();
  ASSERT_TRUE(waitFor([&] { return server_.journal("/getApi").size() == 2; }));
  // An upload round trip later, still two.
  TRReporter::recordLoginWithuid("42");
  tickAndWait();
  EXPECT_EQ(server_.journal("/getApi").size(), 2u);
  EXPECT_EQ(reporter->tryGetServerConfigeTimes(), 2);
  EXPECT_EQ(reporter->uploadInterval(), 60.0);
}

TEST_F(UploadTest, ATickSendsEverythingPendingAsOneBatchAndAnAcceptedBatchIsDone) {
  launchAndConfigure();
  TRReporter::recordClientStartWithlongitude(nullptr, nullptr);
  TRReporter::recordLoginWithuid("42");
  TRReporter::recordPagepathWithuid("42", "首页");
  TRReporter::recordPagepathWithuid("42", "课程");
  tickAndWait();

  const auto sent = batches();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["client_start"].size(), 1u);
  EXPECT_EQ(sent[0]["login"][0]["uid"], Value("42"));
  EXPECT_EQ(sent[0]["pagepath"][0]["vcB"], Value("课程"));
  EXPECT_TRUE(sawLog("--xj-- 上报成功"));
  EXPECT_TRUE(TRReporter::sharedInstance()->pendingEvents().empty());

  // Nothing pending: the next tick sends nothing.
  clock_.advance(60s);
  drainLogs();
  EXPECT_TRUE(sawLog("--xj-- 没有数据，无需上报"));
  EXPECT_EQ(batches().size(), 1u);
}

TEST_F(UploadTest, ARefusedBatchIsPutBackBehindWhatCameDuringTheUpload) {
  struct Case {
    std::string name, rule;
  };
  const Case cases[] = {
      {"500", R"({"body": "500"})"},
      {"ok", R"({"body": "ok"})"},
      {"200 with a blank", R"({"body": " 200"})"},
      {"empty body", R"({"body": ""})"},
      {"server error status", R"({"body": "error", "status": 500})"},
      {"connection lost", R"({"mode": "drop"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRReporter::purgeSharedInstance();
    std::filesystem::remove(TRReporter::storePath());
    auto reporter = launchAndConfigure();
    const size_t before = batches().size();
    // The reply is held back long enough to record during the upload.
    std::string rule = c.rule;
    rule.insert(1, R"("path": "/bi", "times": 1, "delay_ms": 400, )");
    rules(R"({"rules": [)" + rule + "]}");
    TRReporter::recordLoginWithuid("first");
    clock_.advance(60s);
    ASSERT_TRUE(reporter->isUploading());
    TRReporter::recordLoginWithuid("during");
    clock_.advance(60s);  // a tick while uploading only logs
    drainLogs();
    EXPECT_TRUE(sawLog("--xj-- 当前正在上报"));
    ASSERT_TRUE(waitFor([&] { return !reporter->isUploading(); }));
    const auto logins = pending("login");
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0]["uid"], Value("during"));
    EXPECT_EQ(logins[1]["uid"], Value("first"));
    // The next tick sends both, once.
    tickAndWait();
    const auto sent = batches();
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent.back()["login"].size(), 2u);
    EXPECT_TRUE(reporter->pendingEvents().empty());
  }
}

TEST_F(UploadTest, TerminationWritesTheStoreAndTheNextLaunchLoadsIt) {
  launchAndConfigure();
  TRReporter::recordLoginWithuid("42");
  TRReporter::recordPagepathWithuid("42", "首页");
  TRReporter::recordPagepathWithuid("42", "课程");
  kit::NotificationCenter::defaultCenter().post(TRReporter::kWillTerminateNotification);
  const auto written = TRReporter::sharedInstance()->pendingEvents();
  EXPECT_EQ(written.at("logout").size(), 1u);  // the termination's logout is in it
  ASSERT_TRUE(storeFile());
  EXPECT_EQ(*storeFile(), written);
  const auto text = kit::readFile(TRReporter::storePath());
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(kit::Value::parseJson(text.value()).value().contains("trData"));

  TRReporter::purgeSharedInstance();  // the process ends
  logs_.clear();
  auto next = launchAndConfigure();
  EXPECT_EQ(next->pendingEvents(), written);
  EXPECT_TRUE(sawLog("--xj-- 初始化，从文件中加载的数据:{\n    login = 1;\n    logout = 1;\n    pagepath = 2;\n}"));
  EXPECT_TRUE(batches().empty());  // nothing is sent at creation
}

TEST_F(UploadTest, AnAcceptedBatchNeverComesBackAfterAKill) {
  launchAndConfigure();
  TRReporter::recordLoginWithuid("42");
  kit::NotificationCenter::defaultCenter().post(TRReporter::kWillTerminateNotification);
  TRReporter::purgeSharedInstance();

  // Second launch: the stored events go up and are accepted; then the process
  // is killed without notice.
  launchAndConfigure();
  TRReporter::recordPagepathWithuid("42", "首页");
  tickAndWait();
  ASSERT_EQ(batches().size(), 1u);
  EXPECT_TRUE(storeFile().has_value());
  EXPECT_TRUE(storeFile()->empty());
  TRReporter::purgeSharedInstance();

  // Third launch: nothing to send again.
  auto third = launchAndConfigure();
  EXPECT_TRUE(third->pendingEvents().empty());
  clock_.advance(60s);
  drainLogs();
  EXPECT_EQ(batches().size(), 1u);
}

TEST_F(UploadTest, NetworkLossDuringAnUploadAndAKillLoseNothing) {
  launchAndConfigure();
  TRReporter::recordClientStartWithlongitude("121.47", "31.23");
  TRReporter::recordLoginWithuid("42");
  rules(R"({"rules": [{"path": "/bi", "mode": "drop", "delay_ms": 300, "times": 1}]})");
  clock_.advance(60s);
  ASSERT_TRUE(TRReporter::sharedInstance()->isUploading());
  // Into the background while the batch is in flight: the file keeps it.
  TRReporter::recordPagepathWithuid("42", "首页");
  TRReporter::recordPagepathWithuid("42", "课程");
  kit::AppState::setState(kit::ApplicationState::Background);
  ASSERT_TRUE(storeFile());
  EXPECT_EQ(countOf(*storeFile()), 3u);
  ASSERT_TRUE(waitFor([&] { return !TRReporter::sharedInstance()->isUploading(); }));
  EXPECT_EQ(countOf(TRReporter::sharedInstance()->pendingEvents()), 3u);

  // Killed without notice, relaunched: everything is there and goes up once.
  TRReporter::purgeSharedInstance();
  kit::AppState::setState(kit::ApplicationState::Inactive);
  launchAndConfigure();
  EXPECT_EQ(countOf(TRReporter::sharedInstance()->pendingEvents()), 3u);
  tickAndWait();
  const auto sent = batches();
  ASSERT_EQ(sent.size(), 2u);  // the lost one and the accepted one
  EXPECT_EQ(sent[1]["client_start"].size(), 1u);
  EXPECT_EQ(sent[1]["login"].size(), 1u);
  EXPECT_EQ(sent[1]["pagepath"].size(), 1u);
  EXPECT_TRUE(storeFile()->empty());
}

// A filing reaches the file within the stated delay (filings of that time
// share one write); until then an end of the process loses it.
TEST_F(UploadTest, AFiledEventReachesTheStoreFileWithinTheStatedDelay) {
  launchAndConfigure();
  auto holds = [](const std::string& uid) {
    const auto stored = storeFile();
    if (!stored || !stored->count("login")) return false;
    for (const auto& r : stored->at("login"))
      if (r["uid"] == Value(uid)) return true;
    return false;
  };
  TRReporter::recordLoginWithuid("42");
  clock_.advance(TRReporter::kStoreWriteDelay - std::chrono::milliseconds(1));
  kit::RunLoop::main().runOnce();
  EXPECT_FALSE(holds("42"));
  TRReporter::recordLoginWithuid("43");  // shares the write due
  clock_.advance(std::chrono::milliseconds(1));
  kit::RunLoop::main().runOnce();
  EXPECT_TRUE(holds("42"));
  EXPECT_TRUE(holds("43"));
  EXPECT_FALSE(TRReporter::sharedInstance()->hasUnwrittenEvents());
}

// A file that is not a store is kept aside, never written over; a store of
// the earlier form (records without ids) is read, and its records go up once.
TEST_F(UploadTest, AStoreFileNotOursToReadIsKeptAsideAndOneOfTheEarlierFormIsRead) {
  const auto documents = TRReporter::storePath().parent_path();
  std::filesystem::create_directories(documents);
  std::ofstream(TRReporter::storePath()) << "not a store";
  launchAndConfigure();
  TRReporter::recordLoginWithuid("42");
  clock_.advance(TRReporter::kStoreWriteDelay);
  kit::RunLoop::main().runOnce();
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(documents))
    if (entry.path().filename().string().rfind("report.corrupt-", 0) == 0) aside.push_back(entry.path().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(kit::readFile(aside[0]).value(), "not a store");
  ASSERT_TRUE(storeFile());
  EXPECT_EQ(storeFile()->at("login").size(), 1u);

  TRReporter::purgeSharedInstance();
  std::ofstream(TRReporter::storePath(), std::ios::trunc)
      << R"({"trData": {"login": [{"uid": "old-1"}, {"uid": "old-2"}], "pagepath": "not a list"}})";
  auto reporter = launchAndConfigure();
  EXPECT_EQ(countOf(reporter->pendingEvents()), 2u);
  tickAndWait();
  clock_.advance(60s);  // nothing comes back from the file
  drainLogs();
  EXPECT_TRUE(sawLog("--xj-- 没有数据，无需上报"));
  const auto sent = batches();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["login"], Value::array({Value::object({{"uid", "old-1"}}), Value::object({{"uid", "old-2"}})}));
  EXPECT_TRUE(storeFile()->empty());
}

// The store file and its lock are the user's own: the records carry user ids
// and the device identifier. A file of the earlier form (written for anyone
// to read) becomes the user's own at the next write, and one kept aside as
// undecodable is the user's own too.
TEST_F(UploadTest, TheStoreFileItsLockAndAFileKeptAsideAreTheUsersOwn) {
  namespace fs = std::filesystem;
  const auto documents = TRReporter::storePath().parent_path();
  fs::create_directories(documents);
  std::ofstream(TRReporter::storePath()) << R"({"trData": {"login": [{"uid": "old"}]}})";
  fs::permissions(TRReporter::storePath(), fs::perms(0644));
  launchAndConfigure();
  TRReporter::recordLoginWithuid("42");
  clock_.advance(TRReporter::kStoreWriteDelay);
  kit::RunLoop::main().runOnce();
  ASSERT_EQ(countOf(*storeFile()), 2u);
  const auto own = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(TRReporter::storePath()).permissions(), own);
  EXPECT_EQ(fs::status(EventStore::lockPath()).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);

  TRReporter::purgeSharedInstance();
  std::ofstream(TRReporter::storePath(), std::ios::trunc) << "not a store";
  fs::permissions(TRReporter::storePath(), fs::perms(0644));
  launchAndConfigure();
  size_t aside = 0;
  for (const auto& entry : fs::directory_iterator(documents))
    if (entry.path().filename().string().rfind("report.corrupt-", 0) == 0) {
      ++aside;
      EXPECT_EQ(entry.status().permissions(), own) << entry.path();
    }
  EXPECT_EQ(aside, 1u);
}

// Another copy of the program holding the store file's lock (writing it, or
// stopped while it writes) holds up nothing of this one: a write due, a tick
// and an upload's outcome find the file busy and are put off, nothing is
// lost, and once the lock is free the write lands, the upload put off goes
// ahead and the accepted batch leaves the file.
TEST_F(UploadTest, AnotherCopyHoldingTheStoreFilesLockPutsWritesOffWithoutWaitingForIt) {
  // Holds the lock as another process does (an open file of its own); lets
  // go by itself after a while, so that a reporter that waits for it is
  // told rather than stuck.
  class OtherCopy {
   public:
    OtherCopy() : fd_(::open(EventStore::lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
      held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
      watchdog_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 10s, [this] { return !held_; })) {
          waitedFor_ = true;
          letGoLocked();
        }
      });
    }
    ~OtherCopy() {
      letGo();
      watchdog_.join();
      if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return held_; }
    void letGo() {
      std::lock_guard lock(mutex_);
      letGoLocked();
      changed_.notify_all();
    }
    // Whether the reporter stopped until the lock was let go by the watchdog.
    bool waitedFor() {
      std::lock_guard lock(mutex_);
      return waitedFor_;
    }

   private:
    void letGoLocked() {
      if (held_) ::flock(fd_, LOCK_UN);
      held_ = false;
    }
    int fd_;
    bool held_ = false, waitedFor_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread watchdog_;
  };
  auto holds = [](const std::string& uid) {
    const auto stored = storeFile();
    if (!stored || !stored->count("login")) return false;
    for (const auto& r : stored->at("login"))
      if (r["uid"] == Value(uid)) return true;
    return false;
  };

  auto reporter = launchAndConfigure();
  // A write due while the other copy holds the lock lands once it is free.
  {
    OtherCopy other;
    ASSERT_TRUE(other.held());
    TRReporter::recordLoginWithuid("42");
    clock_.advance(TRReporter::kStoreWriteDelay);
    kit::RunLoop::main().runOnce();
    EXPECT_FALSE(other.waitedFor()) << "a write waited for the other copy";
    EXPECT_FALSE(holds("42"));
    EXPECT_TRUE(reporter->hasUnwrittenEvents());
  }
  clock_.advance(TRReporter::kStoreWriteDelay);
  kit::RunLoop::main().runOnce();
  EXPECT_TRUE(holds("42"));
  EXPECT_FALSE(reporter->hasUnwrittenEvents());

  // A tick while it holds the lock: what is pending is not known, nothing is
  // sent; the upload goes ahead once the lock is free.
  {
    OtherCopy other;
    ASSERT_TRUE(other.held());
    clock_.advance(60s);
    drainLogs();
    EXPECT_FALSE(other.waitedFor()) << "a tick waited for the other copy";
    EXPECT_FALSE(reporter->isUploading());
    EXPECT_FALSE(sawLog("--xj-- 没有数据，无需上报")) << "what is pending is not known while the file is busy";
    EXPECT_TRUE(batches().empty());
  }
  clock_.advance(TRReporter::kStoreWriteDelay);
  ASSERT_TRUE(waitFor([&] { return replyCount() == 1 && !reporter->isUploading(); }));
  ASSERT_EQ(batches().size(), 1u);
  EXPECT_EQ(batches()[0]["login"][0]["uid"], Value("42"));

  // An upload's outcome while the other copy holds the lock: the accepted
  // batch stays in the file (in flight) until the lock is free.
  TRReporter::recordLoginWithuid("43");
  clock_.advance(TRReporter::kStoreWriteDelay);
  kit::RunLoop::main().runOnce();
  ASSERT_TRUE(holds("43"));
  rules(R"({"rules": [{"path": "/bi", "times": 1, "delay_ms": 300}]})");
  clock_.advance(60s);
  ASSERT_TRUE(reporter->isUploading());
  {
    OtherCopy other;
    ASSERT_TRUE(other.held());
    ASSERT_TRUE(waitFor([&] { return logCount("--xj-- 上报成功") == 2; }));
    EXPECT_FALSE(other.waitedFor()) << "the upload's outcome waited for the other copy";
    EXPECT_TRUE(holds("43"));
  }
  clock_.advance(TRReporter::kStoreWriteDelay);
  kit::RunLoop::main().runOnce();
  EXPECT_TRUE(storeFile()->empty());
  EXPECT_FALSE(reporter->hasUnwrittenEvents());
  EXPECT_EQ(batches().size(), 2u);

  // A launch while the other copy holds the lock: it starts at once with
  // what the file holds (a file is only ever replaced whole).
  TRReporter::recordLoginWithuid("44");
  clock_.advance(TRReporter::kStoreWriteDelay);
  kit::RunLoop::main().runOnce();
  ASSERT_TRUE(holds("44"));
  {
    OtherCopy other;
    ASSERT_TRUE(other.held());
    EventStore launched;
    launched.loadFromFile();
    EXPECT_FALSE(other.waitedFor()) << "the launch waited for the other copy";
    const EventMap loaded = launched.pending();
    ASSERT_EQ(loaded.count("login"), 1u);
    ASSERT_EQ(loaded.at("login").size(), 1u);
    EXPECT_EQ(loaded.at("login")[0]["uid"], Value("44"));
  }
}

// A batch in flight is another launch's while that launch runs: a process of
// this boot with that id and that start time. Its id used again by another
// process (another start time), a process gone, another boot or an owner
// that names no launch: the batch is pending again.
TEST_F(UploadTest, ABatchInFlightIsLeftOnlyToALaunchThatStillRuns) {
  auto firstLine = [](const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
  };
  const std::string boot = firstLine("/proc/sys/kernel/random/boot_id");
  // A process's start time: field 22 of its stat line, counted after the
  // command's closing bracket.
  auto started = [&](long pid) {
    const std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 22; ++n) rest >> field;
    return field;
  };
  // A process that runs meanwhile: the test's parent.
  const std::string parent = std::to_string(::getppid()), parentStarted = started(::getppid());
  const std::string self = std::to_string(::getpid()), selfStarted = started(::getpid());
  ASSERT_FALSE(boot.empty());
  ASSERT_FALSE(parentStarted.empty());
  const std::string otherBoot =
      boot == "00000000-0000-0000-0000-000000000000" ? "11111111-1111-1111-1111-111111111111"
                                                     : "00000000-0000-0000-0000-000000000000";
  struct Case {
    std::string name, owner;
    bool pending;
  } const cases[] = {
      {"a launch that runs", boot + "/" + parent + "/" + parentStarted + "/1", false},
      {"its process id used again", boot + "/" + parent + "/" + parentStarted + "0/1", true},
      {"a process gone", boot + "/999999999/" + parentStarted + "/1", true},
      {"another boot", otherBoot + "/" + parent + "/" + parentStarted + "/1", true},
      {"this process, its store gone", boot + "/" + self + "/" + selfStarted + "/999999", true},
      {"no launch", "nobody", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRReporter::purgeSharedInstance();
    std::filesystem::create_directories(TRReporter::storePath().parent_path());
    std::ofstream(TRReporter::storePath(), std::ios::trunc)
        << R"({"trData": {"login": [{"uid": "flying"}]}, "trIds": {"login": ["f1"]}, "trFlight": {)"
        << Value(c.owner).toJson() << R"(: ["f1"]}})";
    auto reporter = launch();
    EXPECT_EQ(countOf(reporter->pendingEvents()), c.pending ? 1u : 0u);
    clock_.advance(60s);
    drainLogs();
    if (!c.pending) {
      EXPECT_FALSE(reporter->isUploading());
      EXPECT_EQ(countOf(*storeFile()), 1u) << "the other launch's batch stays in the file";
    } else {
      ASSERT_TRUE(waitFor([&] { return !reporter->isUploading(); }));
      EXPECT_TRUE(storeFile()->empty());
    }
  }
}

}  // namespace
}  // namespace reporter::testing
