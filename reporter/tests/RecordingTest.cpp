// Recording: the records of each event, counts, screen pairs and the return rule.
#include <thread>

#include "reporter/tests/ReporterFixture.h"

namespace reporter::testing {
namespace {

using kit::Value;
using Keys = std::vector<std::string>;

// Makes record calls on the shared reporter and reads the resulting records back through the
// fixture's pending(), checking fields, defaults, screen pairs, counts, sessions and log text. The
// reporter carries state from call to call (the login time, the last screen, the counts since the
// last logout), so the order of calls inside a test decides what is expected. The fixture purges
// the instance around each test. The clock is virtual and moves only when a test advances it,
// which is why times and sessions can be compared exactly.
class RecordingTest : public ReporterTest {};

TEST_F(RecordingTest, EachEventCarriesItsFieldsInOrder) {
  launch();
  TRReporter::recordClientStartWithlongitude("121.47", "31.23");
  TRReporter::recordRegisterWithuid("42", "phone", nullptr, nullptr);
  TRReporter::recordLoginWithuid("42");
  TRReporter::recordPagepathWithuid("42", "首页");
  // The second screen files the first pair, and records.front() below reads that one. The logout
  // further down adds a pair to "END" behind it.
  TRReporter::recordPagepathWithuid("42", "课程");
  TRReporter::recordClientEventWithuid("42", "share", std::nullopt);
  TRReporter::recordLogoutWithuid("42");

  struct Case {
    std::string name;
    Keys keys;
  };
  const Case cases[] = {
      {"client_start", {"time", "appid", "appversion", "deviceid", "os", "channelid", "device", "os-version",
                        "resolution", "network", "carrier", "sdkVersion", "timeClient", "lon", "lat", "IDFA"}},
      {"register", {"time", "appid", "appversion", "deviceid", "os", "channelid", "sdkVersion", "timeClient", "uid",
                    "type", "lon", "lat", "IDFA"}},
      {"login", {"time", "appid", "appversion", "deviceid", "os", "channelid", "sdkVersion", "timeClient", "uid",
                 "IDFA"}},
      {"logout", {"time", "appid", "appversion", "deviceid", "os", "channelid", "sdkVersion", "timeClient", "uid",
                  "session", "event_count"}},
      {"pagepath", {"timeA", "timeClientA", "timeB", "timeClientB", "appid", "appversion", "deviceid", "os",
                    "channelid", "sdkVersion", "uid", "vcA", "vcB"}},
      {"client_event", {"time", "timeClient", "appid", "appversion", "deviceid", "os", "channelid", "uid", "eventid",
                        "expand"}},
  };
  for (const auto& c : cases) {
    const auto records = pending(c.name);
    ASSERT_FALSE(records.empty()) << c.name;
    const Value& r = records.front();
    // Whole key lists are compared, so a missing field, an extra one or a changed order fails.
    EXPECT_EQ(keysOf(r), c.keys) << c.name;
    EXPECT_EQ(r["appid"], Value("1000000001")) << c.name;
    EXPECT_EQ(r["deviceid"], Value("dev-1|UUID-1")) << c.name;
    EXPECT_EQ(r["channelid"], Value("2000000002")) << c.name;
    EXPECT_EQ(r["os"], Value("iOS")) << c.name;
    // Not every event has these fields: logout and pagepath carry no IDFA, and client_event no
    // sdkVersion. The key lists above already settle which must be there, so here only the values
    // are checked.
    if (r.contains("IDFA")) { EXPECT_EQ(r["IDFA"], Value("")) << c.name; }  // none given at start
    if (r.contains("sdkVersion")) { EXPECT_EQ(r["sdkVersion"], Value("1.3.3")) << c.name; }
    // A pagepath record has timeA and timeB in place of time, and is passed over here.
    if (r.contains("time")) {
      EXPECT_EQ(r["time"], Value("2026-03-01 10:00:00")) << c.name;
      EXPECT_EQ(r["timeClient"], Value("2026-03-01 10:00:00")) << c.name;
    }
  }
  const Value event = pending("client_event").front();
  EXPECT_EQ(event["eventid"], Value("share"));
  EXPECT_EQ(event["expand"], Value(""));
}

TEST_F(RecordingTest, ClientStartCarriesDeviceFactsAndThePositionAsGiven) {
  telephony_->setSubscriberCellularProvider(kit::device::Carrier{"中国移动", "460", "00"});
  launch("IDFA-1");
  TRReporter::recordClientStartWithlongitude("121.47", "31.23");
  // The network changes between the two records: the first must keep wifi, and the second must say
  // 4g although nothing waits for the change in between.
  monitor_->setStatus(kit::net::ReachabilityStatus::ReachableViaWWAN);
  telephony_->setCurrentRadioAccessTechnology(kit::device::CTRadioAccessTechnologyLTE);
  TRReporter::recordClientStartWithlongitude(nullptr, nullptr);

  const auto records = pending("client_start");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["lon"], Value("121.47"));  // texts stay texts
  EXPECT_EQ(records[0]["lat"], Value("31.23"));
  EXPECT_EQ(records[1]["lon"], Value(0));  // none given: the number 0
  EXPECT_EQ(records[1]["lat"], Value(0));
  EXPECT_EQ(records[0]["network"], Value("wifi"));
  EXPECT_EQ(records[1]["network"], Value("4g"));
  EXPECT_EQ(records[0]["carrier"], Value("中国移动"));
  EXPECT_EQ(records[0]["resolution"], Value("750x1334"));
  EXPECT_EQ(records[0]["IDFA"], Value("IDFA-1"));
  // The model depends on the machine, so it only has to be a text that is not empty; a missing
  // field reads as "" and fails.
  EXPECT_FALSE(records[0]["device"].textOr("").empty());
}

TEST_F(RecordingTest, AbsentArgumentsTakeTheirDefaults) {
  auto reporter = TRReporter::sharedInstance();  // nothing started: identity texts empty
  TRReporter::recordRegisterWithuid(std::nullopt, nullptr, nullptr, nullptr);
  TRReporter::recordLoginWithuid(std::nullopt);
  const Value reg = pending("register").front();
  EXPECT_EQ(reg["uid"], Value(""));
  // Absent numbers and absent texts differ: type and position become the number 0, while uid
  // becomes an empty text.
  EXPECT_EQ(reg["type"], Value(0));
  EXPECT_EQ(reg["lon"], Value(0));
  EXPECT_EQ(reg["appid"], Value(""));
  EXPECT_EQ(reg["deviceid"], Value(""));
  EXPECT_EQ(pending("login").front()["uid"], Value(""));

  // When the keychain gives nothing, start leaves the device id empty.
  TRReporter::startWithAppid("1000000001", std::nullopt, "2000000002", std::nullopt);
  TRReporter::recordLoginWithuid("7");
  // back() takes the login made after the start; the one recorded before it is still pending in
  // front.
  EXPECT_EQ(pending("login").back()["deviceid"], Value(""));
  EXPECT_EQ(pending("login").back()["appid"], Value("1000000001"));
}

TEST_F(RecordingTest, ScreensMakePairsFromTheSecondOn) {
  launch();
  TRReporter::recordPagepathWithuid("42", "首页");
  EXPECT_TRUE(pending("pagepath").empty());  // the first screen is only remembered

  clock_.advance(5s);
  TRReporter::recordPagepathWithuid("42", "课程");
  // The two times given go to side B of the pair, as timeB and timeClientB. Side A keeps the time
  // of the screen before, 10:00:05.
  TRReporter::recordPagepathWithuid(std::nullopt, "课程", "2026-03-01 11:00:00", "2026-03-01 10:59:59");
  TRReporter::recordPagepathWithuid("42", "");            // refused
  TRReporter::recordPagepathWithuid("42", std::nullopt);  // refused

  const auto pairs = pending("pagepath");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0]["vcA"], Value("首页"));
  EXPECT_EQ(pairs[0]["vcB"], Value("课程"));
  EXPECT_EQ(pairs[0]["timeA"], Value("2026-03-01 10:00:00"));
  EXPECT_EQ(pairs[0]["timeB"], Value("2026-03-01 10:00:05"));
  EXPECT_EQ(pairs[0]["uid"], Value("42"));
  // The same screen twice: a pair with the same name on both sides, at the
  // times given, and "" for no user.
  EXPECT_EQ(pairs[1]["vcA"], Value("课程"));
  EXPECT_EQ(pairs[1]["vcB"], Value("课程"));
  EXPECT_EQ(pairs[1]["timeA"], Value("2026-03-01 10:00:05"));
  EXPECT_EQ(pairs[1]["timeB"], Value("2026-03-01 11:00:00"));
  EXPECT_EQ(pairs[1]["timeClientB"], Value("2026-03-01 10:59:59"));
  EXPECT_EQ(pairs[1]["uid"], Value(""));
  // Log lines reach logs_ through the main loop, so it has to turn before they are counted: one
  // line for each of the two refused calls.
  drainLogs();
  EXPECT_EQ(logCount("--xj-- vc 为空 无法记录事件"), 2u);
}

TEST_F(RecordingTest, LogoutReportsCountsSessionAndClosesTheScreenChain) {
  launch();
  // This logout also ends a counting period, which is why the next one reports one logout and not
  // two.
  TRReporter::recordLogoutWithuid("42");  // no login yet
  EXPECT_EQ(pending("logout").back()["session"], Value(0.0));

  TRReporter::recordLoginWithuid("42");
  TRReporter::recordPagepathWithuid("42", "首页");
  TRReporter::recordPagepathWithuid("42", "课程");
  TRReporter::recordClientEventWithuid("42", "", "x");  // refused: counts nothing
  clock_.advance(12500ms);
  TRReporter::recordLogoutWithuid("42");

  auto map = TRReporter::sharedInstance()->pendingEvents();
  const Value logout = map["logout"].back();
  EXPECT_TRUE(logout["session"].type() == Value::Type::Real);
  EXPECT_DOUBLE_EQ(logout["session"].doubleOr(-1), 12.5);
  // Two screens make one pair, so pagepath is 1, and the logout counts itself. The refused client
  // event has no entry at all.
  EXPECT_EQ(logout["event_count"], Value::object({{"login", 1}, {"pagepath", 1}, {"logout", 1}}));
  // The chain closed with a pair to "END", filed before the logout.
  const Value end = map["pagepath"].back();
  EXPECT_EQ(end["vcA"], Value("课程"));
  EXPECT_EQ(end["vcB"], Value("END"));

  // That pair counts in the next period; the chain is empty again, so this
  // logout makes no further pair. uid and the login time stay.
  clock_.advance(1s);
  TRReporter::recordLogoutWithuid("42");
  map = TRReporter::sharedInstance()->pendingEvents();
  EXPECT_EQ(map["logout"].back()["event_count"], Value::object({{"pagepath", 1}, {"logout", 1}}));
  // Still measured from the login: 12.5 s up to the first logout and 1 s more.
  EXPECT_DOUBLE_EQ(map["logout"].back()["session"].doubleOr(-1), 13.5);
  // The pairs are 首页 to 课程 and 课程 to "END".
  EXPECT_EQ(map["pagepath"].size(), 2u);
  // Indexing the map adds an empty list for a name it lacks, so this holds when no client event
  // was ever filed.
  EXPECT_TRUE(map["client_event"].empty());
  drainLogs();
  EXPECT_TRUE(sawLog("--xj-- eventid 为空 无法记录事件"));
}

// Coming back after 30 s or more files a logout and a login for the same user; a shorter absence
// files neither. The limit itself counts as long enough: 29.9 s keeps the period, 30.0 s ends it.
TEST_F(RecordingTest, ThirtySecondsAwayEndOneLoginPeriodAndBeginTheNext) {
  struct Case {
    std::chrono::milliseconds away;
    bool newPeriod;
  };
  for (const Case c : {Case{29900ms, false}, Case{30000ms, true}, Case{45000ms, true}}) {
    SCOPED_TRACE(c.away.count());
    TRReporter::purgeSharedInstance();
    // The turn before left the application active; without this step, launch() would bring no
    // change to Active.
    kit::AppState::setState(kit::ApplicationState::Inactive);
    launch();  // the first activation records nothing
    TRReporter::recordLoginWithuid("42");
    TRReporter::recordPagepathWithuid("42", "首页");
    // A baseline is needed because going to the background writes the store, and the reporter made
    // in the next turn loads it, so logins of earlier turns can still be pending.
    const auto logins = pending("login").size();

    // Taken just before leaving. The clock stands still until the advance, so this is exactly the
    // time of the move to the background.
    const std::string leftAt = TRReporter::time();
    kit::AppState::setState(kit::ApplicationState::Background);
    clock_.advance(c.away);
    const std::string backAt = TRReporter::time();
    kit::AppState::setState(kit::ApplicationState::Active);

    if (!c.newPeriod) {
      EXPECT_TRUE(pending("logout").empty());
      EXPECT_EQ(pending("login").size(), logins);
      continue;
    }
    const auto logouts = pending("logout");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0]["time"], Value(leftAt));  // the times of leaving
    EXPECT_EQ(logouts[0]["uid"], Value("42"));
    // The session runs up to the return, although the record bears the time of leaving. Login and
    // leaving share one instant here, so 45000 ms away gives 45.0 and not 0.
    EXPECT_DOUBLE_EQ(logouts[0]["session"].doubleOr(-1), std::chrono::duration<double>(c.away).count());
    const auto login = pending("login");
    ASSERT_EQ(login.size(), logins + 1);
    EXPECT_EQ(login.back()["time"], Value(backAt));  // the times of return
    EXPECT_EQ(login.back()["uid"], Value("42"));
    // The logout made on return closes the screen chain like one the application records itself.
    EXPECT_EQ(pending("pagepath").back()["vcB"], Value("END"));
  }
}

TEST_F(RecordingTest, RecordsFromManyThreadsAreAllFiledAndCounted) {
  launch();
  constexpr int kThreads = 4, kEach = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // The threads interleave freely, so which screens pair up is not fixed; only the totals can
      // be checked.
      for (int i = 0; i < kEach; ++i) TRReporter::recordPagepathWithuid("42", "screen-" + std::to_string(t));
    });
  // All threads must have finished before the logout, or its count would depend on timing.
  for (auto& th : threads) th.join();
  TRReporter::recordLogoutWithuid("42");
  // One screen was only remembered; the logout's "END" pair is in the next period.
  EXPECT_EQ(pending("pagepath").size(), static_cast<size_t>(kThreads * kEach));
  // 4 x 250 = 1000 screens make 999 pairs, and the logout reports those. Its own "END" pair brings
  // the pending list to 1000.
  EXPECT_EQ(pending("logout").back()["event_count"]["pagepath"], Value(kThreads * kEach - 1));
}

TEST_F(RecordingTest, LogLinesNeverShowTheUserOrTheDevice) {
  launch("IDFA-SECRET");
  TRReporter::recordLoginWithuid("uid-secret-77");
  TRReporter::recordPagepathWithuid("uid-secret-77", "首页");
  TRReporter::recordPagepathWithuid("uid-secret-77", "课程");
  // Termination records a logout too, so its log lines are also searched below.
  kit::NotificationCenter::defaultCenter().post(TRReporter::kWillTerminateNotification);
  drainLogs();
  // The hidden fields keep their names and lose only their values. Finding this line first also
  // shows that log lines did arrive, so the loop below does not pass on an empty list.
  ASSERT_TRUE(sawLog("--xj-- 计入事件:login \n数据:{\n    time = 2026-03-01 10:00:00;\n    appid = 1000000001;\n"
                     "    appversion = 1.0;\n    deviceid = <hidden>;\n    os = iOS;\n    channelid = 2000000002;\n"
                     "    sdkVersion = 1.3.3;\n    timeClient = 2026-03-01 10:00:00;\n    uid = <hidden>;\n"
                     "    IDFA = <hidden>;\n} "));
  for (const auto& line : logs_) {
    EXPECT_EQ(line.find("uid-secret-77"), std::string::npos) << line;
    EXPECT_EQ(line.find("dev-1"), std::string::npos) << line;
    EXPECT_EQ(line.find("IDFA-SECRET"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace reporter::testing
