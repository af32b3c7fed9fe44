// Timing and traffic analytics: the day rows that byte counts fill per
// network type, the report of earlier days, the login, sync and send
// timings with their summary after the next login, and the bytes the HTTP
// side channel reports.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "messaging/analytics/AnalysisManager.h"
#include "messaging/analytics/Database.h"
#include "messaging/analytics/InnerAnalysis.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpRequest.h"
#include "messaging/transport/tests/GatewayFixture.h"

namespace messaging::analytics {
namespace {

// No value and an empty text are different cases here: the traffic counter drops bytes for the
// first and books them as mobile for the second.
void setNetState(std::optional<std::string> state) {
  transport::KWCoreManager::sharedInstance()->update([&](transport::KWCoreFields& f) { f.netState = state; });
}

std::string describe(const RecordedEvent& e) {
  std::string out = e.name + " x" + std::to_string(e.count);
  // The sum is cut to a whole number, and it is left out of the line when the event has none, so
  // expected lines show whether one was given.
  if (e.sum) out += " sum " + std::to_string(static_cast<int64_t>(*e.sum));
  for (const auto& [k, v] : e.segmentation) out += " " + k + "=" + v;
  return out;
}

// Gives each test its own traffic counter and timing recorder on files in the fixture's folder,
// both reporting to one EventRecorder. Tests drive them, let the main loop run, and compare the
// recorded events as lines of text or read the tables through a connection of their own.
class AnalysisTest : public transport::testing::GatewayFixture {
 protected:
  void SetUp() override {
    GatewayFixture::SetUp();
    // Purged first, so that fields set by an earlier test are gone before the network state is put
    // to WiFi.
    transport::KWCoreManager::purgeSharedInstance();
    setNetState("WiFi");
  }
  void TearDown() override {
    // The objects under test go first, while the core manager and the folder they use are still in
    // place.
    traffic_.reset();
    inner_.reset();
    transport::KWCoreManager::purgeSharedInstance();
    GatewayFixture::TearDown();
  }
  TrafficStatistics& traffic() {
    // Made at first use, so a test can fill traffic.db or change the configuration before the
    // counter exists.
    if (!traffic_) traffic_ = std::make_unique<TrafficStatistics>(dir_ / "traffic.db", events_);
    return *traffic_;
  }
  InnerAnalysis& inner() {
    // Held by a shared pointer because the class hands out references to itself through
    // enable_shared_from_this.
    if (!inner_) inner_ = std::make_shared<InnerAnalysis>(dir_ / "inneranalysis.db", events_);
    return *inner_;
  }
  // "type:column=value,..." per row of the traffic table, by type.
  std::map<std::string, std::map<std::string, int64_t>> rows() {
    // Flushed first, since the table is read here through a second connection that sees what has
    // been written to the file.
    traffic().flush();
    std::map<std::string, std::map<std::string, int64_t>> out;
    Database db(dir_ / "traffic.db");
    db.run("SELECT * FROM Traffic", {}, [&](sqlite3_stmt* row) {
      // The key joins type and date, as in "traffic_wifi@" plus today's date. The loop starts at
      // column 3, after ID, type and date, and so keeps the byte counts and the total.
      auto& r = out[Database::text(row, 1) + "@" + Database::text(row, 2)];
      for (int c = 3; c < Database::columns(row); ++c) r[Database::name(row, c)] = Database::integer(row, c);
    });
    return out;
  }
  std::string today() const { return transport::CoreHelper::today(); }
  std::vector<std::string> eventLines() {
    std::vector<std::string> out;
    for (const auto& e : events_->events()) out.push_back(describe(e));
    return out;
  }
  // The condition is never true, so the main loop runs for the full 50 ms; this is the time in
  // which finishes handed over to it are carried out.
  static void settle() { kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(50)); }

  std::shared_ptr<EventRecorder> events_ = std::make_shared<EventRecorder>();
  std::unique_ptr<TrafficStatistics> traffic_;
  std::shared_ptr<InnerAnalysis> inner_;
};

// ---- Traffic

TEST_F(AnalysisTest, ChatBytesFillTheDayRowOfTheirNetworkType) {
  // WiFi gets this one count of 100. Mobile gets 50 and 7 under WWAN and 3 under the empty state,
  // which makes its total 60; the 1000 bytes counted without a state must appear in neither row.
  traffic().recordChatRequestBytes(100);
  setNetState("WWAN");
  traffic().recordChatRequestBytes(50);
  traffic().recordAPIResponseBytes(7);
  setNetState(std::nullopt);
  traffic().recordChatRequestBytes(1000);  // no network state: dropped
  setNetState("");
  traffic().recordOtherBytes(3);  // the empty state counts as mobile
  traffic().recordImageBytes(0);
  const auto r = rows();
  // Two rows and no more: the count made without a network state must not open a row of its own.
  ASSERT_EQ(r.size(), 2u);
  const auto& wifi = r.at("traffic_wifi@" + today());
  const auto& mobile = r.at("traffic_mobile@" + today());
  EXPECT_EQ(wifi.at("chat_request"), 100);
  EXPECT_EQ(wifi.at("total"), 100);
  EXPECT_EQ(mobile.at("chat_request"), 50);
  EXPECT_EQ(mobile.at("api_response"), 7);
  EXPECT_EQ(mobile.at("others"), 3);
  EXPECT_EQ(mobile.at("total"), 60);
}

TEST_F(AnalysisTest, EachCounterFillsItsOwnColumnAndUnknownColumnsAreRefused) {
  // Pairs each counting method with the column it must fill, so one loop can make the calls and a
  // second can check them.
  const std::pair<void (TrafficStatistics::*)(uint64_t), const char*> counters[] = {
      {&TrafficStatistics::recordAPIRequestBytes, "api_request"},
      {&TrafficStatistics::recordAPIResponseBytes, "api_response"},
      {&TrafficStatistics::recordChatRequestBytes, "chat_request"},
      {&TrafficStatistics::recordChatResponseBytes, "chat_response"},
      {&TrafficStatistics::recordAnalysisDataBytes, "stat"},
      {&TrafficStatistics::recordImageBytes, "img"},
      {&TrafficStatistics::recordThirdBytes, "thirdparty"},
      {&TrafficStatistics::recordOtherBytes, "others"},
  };
  uint64_t amount = 1;
  // Each counter gets a different amount, 1 to 8 in list order, so bytes booked in a neighbour's
  // column would show up as a wrong number.
  for (const auto& [record, column] : counters) (traffic().*record)(amount++);
  // Not a column name but a piece of SQL that would also set the total. The 99 must not be counted
  // and the total must survive.
  traffic().updateWithType("total = 0, api_request", 99);
  const auto r = rows();
  const auto& wifi = r.at("traffic_wifi@" + today());
  amount = 1;
  for (const auto& [record, column] : counters) EXPECT_EQ(wifi.at(column), static_cast<int64_t>(amount++)) << column;
  // 1 + 2 + ... + 8 = 36, so the refused call added nothing.
  EXPECT_EQ(wifi.at("total"), 36);
}

TEST_F(AnalysisTest, TheFirstCountReportsEarlierDaysAndDeletesThem) {
  {
    // The scope closes this connection before the counter starts to work on the same file.
    Database db(dir_ / "traffic.db");
    ASSERT_TRUE(db.run(
        "CREATE TABLE IF NOT EXISTS Traffic (ID INTEGER PRIMARY KEY,type text,date integer,api_request "
        "long,api_response long,chat_request long,chat_response long,stat long,img long,thirdparty long,others "
        "long,total long)"));
    // An old day with a different value in each byte column, so that a mixed-up column would be
    // seen in the reported event.
    ASSERT_TRUE(db.run("INSERT INTO Traffic (type,date,api_request,api_response,chat_request,chat_response,stat,img,"
                       "thirdparty,others,total) values ('traffic_mobile',20200101,1,2,3,4,5,6,7,8,36)"));
  }
  // The first count brings the report of the old day. The second must not report again, which the
  // single event line below confirms, and both add up to 15 in today's row.
  traffic().recordChatResponseBytes(10);
  traffic().recordChatResponseBytes(5);
  const auto r = rows();
  EXPECT_EQ(r.count("traffic_mobile@20200101"), 0u);
  EXPECT_EQ(r.at("traffic_wifi@" + today()).at("chat_response"), 15);
  const auto lines = eventLines();
  ASSERT_EQ(lines.size(), 1u);
  // The whole row goes out as segmentation, its ID and date included, and is listed in the order
  // of its keys.
  EXPECT_EQ(lines[0],
            "traffic_mobile x1 ID=1 api_request=1 api_response=2 chat_request=3 chat_response=4 date=20200101 img=6 "
            "others=8 stat=5 thirdparty=7 total=36 type=traffic_mobile");
}

// The event client starts itself at its first event with the client id as
// its application key and the analytics address of the endpoint set in use;
// later changes of the configuration leave it as it started. Without a client
// id it stays unstarted until an event finds one. The earlier day's report is
// such a first event.
TEST_F(AnalysisTest, TheEventClientStartsWithTheClientIdAndTheAnalyticsHost) {
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the settings read it.
  std::ofstream(dir_ / "hosts.json") << R"({"messaging": {"production": {"analysis_host": "http://events.example"},
                                            "test": {"analysis_host": "http://events-test.example"}}})";
  ASSERT_EQ(kit::Settings::shared().overlay((dir_ / "hosts.json").string()), "");
  // The platform picks the endpoint set: the checks below expect the test address for 2 and the
  // production address for 1.
  auto configure = [](std::optional<std::string> clientId, int64_t platform) {
    transport::KWCoreManager::sharedInstance()->update([&](transport::KWCoreFields& f) {
      f.clientId = clientId;
      f.platform = platform;
    });
  };
  configure(std::nullopt, 2);
  EXPECT_EQ(transport::CoreHelper::analysisKey(), std::nullopt);
  // Recorded while there is no client id: the event is kept, and counted among the two lines
  // further down, but the client stays unstarted.
  events_->recordEvent("early", {}, 1, std::nullopt);
  EXPECT_EQ(events_->appKey(), std::nullopt) << "started without a key";
  EXPECT_EQ(events_->host(), std::nullopt);

  configure("client-9", 2);
  EXPECT_EQ(transport::CoreHelper::analysisKey(), transport::CoreHelper::headerXClientID());
  {
    Database db(dir_ / "traffic.db");
    ASSERT_TRUE(db.run(
        "CREATE TABLE IF NOT EXISTS Traffic (ID INTEGER PRIMARY KEY,type text,date integer,api_request "
        "long,api_response long,chat_request long,chat_response long,stat long,img long,thirdparty long,others "
        "long,total long)"));
    ASSERT_TRUE(db.run("INSERT INTO Traffic (type,date,api_request,api_response,chat_request,chat_response,stat,img,"
                       "thirdparty,others,total) values ('traffic_wifi',20200101,1,0,0,0,0,0,0,0,1)"));
  }
  // This count finds the row of 2020 and reports it, which is the first event to meet a client id
  // and so starts the event client.
  traffic().recordChatResponseBytes(10);
  // Called for its flush, so that the report has been made before the events are looked at; the
  // rows themselves are not used.
  rows();
  ASSERT_EQ(eventLines().size(), 2u);
  EXPECT_EQ(events_->appKey(), "client-9");
  EXPECT_EQ(events_->host(), "http://events-test.example");

  // Both the id and the endpoint set change here, so the checks below would notice if either were
  // taken over by the client already started.
  configure("client-10", 1);
  events_->recordEvent("later", {}, 1, std::nullopt);
  EXPECT_EQ(events_->appKey(), "client-9") << "started twice";
  EXPECT_EQ(events_->host(), "http://events-test.example");
  // A fresh client takes the production address of the production set.
  EventRecorder fresh;
  fresh.recordEvent("first", {}, 1, std::nullopt);
  EXPECT_EQ(fresh.appKey(), "client-10");
  EXPECT_EQ(fresh.host(), "http://events.example");
}

// ---- Timings

TEST_F(AnalysisTest, ALoginIsTimedFromItsFirstStartAndTheFirstSyncOnce) {
  // The time runs from this start: 1500 ms and 250 ms make 1.750, and the type stays "token"
  // although an account login is started in between.
  inner().startRecordLoginWithToken();
  clock_->advance(std::chrono::milliseconds(1500));
  inner().startRecordLoginWithAccount();  // ignored: one login is being timed
  clock_->advance(std::chrono::milliseconds(250));
  inner().finishRecordLogin(true);
  settle();  // the finish measures when the main loop runs it
  inner().startRecordSync();
  clock_->advance(std::chrono::milliseconds(40));
  inner().finishRecordSync();
  // A second finish without a new start must add no event.
  inner().finishRecordSync();
  settle();
  inner().startRecordSync();
  inner().finishRecordSync();  // reported once per life
  settle();
  // One sync line of 0.040 for the 40 ms, although sync was started twice and finished three
  // times.
  EXPECT_EQ(eventLines(), (std::vector<std::string>{"loginTest x1 net=WiFi result=success time=1.750 type=token",
                                                    "syncTest x1 net=WiFi time=0.040"}));
}

TEST_F(AnalysisTest, SendTimingsAreSummarisedAfterTheNextLoginAndThenDeleted) {
  // Sends of 100, 200, 300 and 400 ms, the last one failed. The three successes average (100 + 200
  // + 300) / 3 = 200 ms, the "0.200" expected below, and the failure stands alone with "0.400".
  for (int i = 1; i <= 4; ++i) {
    inner().startRecordSendMessage(std::to_string(i));
    clock_->advance(std::chrono::milliseconds(100 * i));
    inner().finishRecordSend(std::to_string(i), i != 4);
    settle();
  }
  inner().finishRecordSend("99", true);  // never started: nothing
  settle();
  // Finished sends are stored as rows and give no event of their own until a login is finished.
  EXPECT_TRUE(eventLines().empty());
  // The login fails on purpose: the summary must follow a failed login as well. No time passes
  // between start and finish, hence 0.000.
  inner().startRecordLoginWithAccount();
  inner().finishRecordLogin(false);
  settle();
  // The login event comes first, then two events for each group of kind, network and result. The
  // failed group carries sum 1, the successful one sum 0.
  EXPECT_EQ(eventLines(), (std::vector<std::string>{
                              "loginTest x1 net=WiFi result=failed time=0.000 type=password",
                              "text-WiFi x1 sum 1 time=0.400",
                              "request x1 sum 1 net=WiFi result=0 type=text",
                              "text-WiFi x3 sum 0 time=0.200",
                              "request x3 sum 0 net=WiFi result=1 type=text",
                          }));
  // Starts at -1, so a query that gives no row cannot be taken for an empty table.
  int64_t left = -1;
  Database(dir_ / "inneranalysis.db").run("SELECT count(*) FROM Records", {}, [&](sqlite3_stmt* row) {
    left = Database::integer(row, 0);
  });
  EXPECT_EQ(left, 0);
}

TEST_F(AnalysisTest, KindAndNetworkTextsReachTheTableAsValues) {
  // The quote in this network state would end a text literal if it were pasted into a statement.
  // Bound as a value, it must come back unchanged in the event name.
  setNetState("it's'; DROP TABLE Records; --");
  inner().startRecordSendFile("7");
  inner().finishRecordSend("7", true);
  settle();
  setNetState("WiFi");
  inner().startRecordSendVoice("8");
  inner().finishRecordSend("8", true);
  settle();
  // Called directly, so the summary runs without a login and no login event stands in the list.
  inner().sendLastTimeRecords();
  const auto lines = eventLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "file-it's'; DROP TABLE Records; -- x1 sum 0 time=0.000");
  EXPECT_EQ(lines[2], "voice-WiFi x1 sum 0 time=0.000");
}

// ---- Counting at the side channel

struct CountingTraffic final : transport::TrafficCounter {
  // Atomic, so that bytes counted on another thread can be read from the test.
  std::atomic<uint64_t> apiRequest{0}, apiResponse{0}, chatRequest{0}, chatResponse{0}, stat{0}, img{0}, third{0},
      others{0};
  void recordAPIRequestBytes(uint64_t b) override { apiRequest += b; }
  void recordAPIResponseBytes(uint64_t b) override { apiResponse += b; }
  void recordChatRequestBytes(uint64_t b) override { chatRequest += b; }
  void recordChatResponseBytes(uint64_t b) override { chatResponse += b; }
  void recordAnalysisDataBytes(uint64_t b) override { stat += b; }
  void recordImageBytes(uint64_t b) override { img += b; }
  void recordThirdBytes(uint64_t b) override { third += b; }
  void recordOtherBytes(uint64_t b) override { others += b; }
};

TEST_F(AnalysisTest, SideChannelRequestsCountTheirBodiesAndHeaders) {
  auto counter = std::make_shared<CountingTraffic>();
  // The counter is installed for the whole transport layer, so the test takes it out again at its
  // end; later tests would otherwise go on counting into it.
  transport::setTrafficCounter(counter);
  const std::string url = "http://127.0.0.1:" + std::to_string(gateway_->http()) + "/graph/blacklist/add";
  const auto result = transport::KWHttpRequest::sendRequestWithMethod("POST", url, {{"uid", "abcd"}}, {}, 5);
  ASSERT_TRUE(result.body);
  // Builds the same request once more from the same arguments to learn its size. The arguments
  // must stay equal to those of the send above.
  const auto request = transport::KWHttpRequest::createRequest(url, "POST", {{"uid", "abcd"}}, std::nullopt, {});
  EXPECT_EQ(counter->apiRequest.load(), transport::requestBytes(request));
  // More than the body alone, which shows that the headers are counted too.
  EXPECT_GT(counter->apiRequest.load(), request.body.size());
  EXPECT_EQ(counter->apiResponse.load(), result.body->size());
  // Nothing is counted for a request that got no reply.
  transport::KWHttpRequest::sendRequestWithMethod("GET", "http://127.0.0.1:1/", {}, {}, 5);
  EXPECT_EQ(counter->apiResponse.load(), result.body->size());
  transport::setTrafficCounter(nullptr);
}

// Each direction of an exchange counts in one column: a picture as image
// bytes, an exchange with a host that is none of the client's services as
// third-party bytes, the rest as API bytes.
TEST_F(AnalysisTest, SideChannelBytesCountAsPicturesThirdPartyOrApi) {
  auto counter = std::make_shared<CountingTraffic>();
  transport::setTrafficCounter(counter);
  const std::string service = "http://127.0.0.1:" + std::to_string(gateway_->http()) + "/echo";
  // Another port of the same machine is another server: not one of the client's services.
  transport::testing::GatewayStandIn other(dir_ / "other", *keys_);
  const std::string stranger = "http://127.0.0.1:" + std::to_string(other.http()) + "/echo";
  // The length is given because the data holds zero bytes: without it the string would end after
  // the first 8 of its 16 bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  struct Case {
    const char* name;
    std::string url;
    std::optional<transport::KWHttpRequest::FilePart> file;
    // Names the counter that must receive the request's bytes; the reply's counter is worked out
    // in the loop.
    std::atomic<uint64_t> CountingTraffic::*request;
  };
  const Case cases[] = {
      {"form to a service", service, std::nullopt, &CountingTraffic::apiRequest},
      {"picture to a service", service, transport::KWHttpRequest::FilePart{"pic", png}, &CountingTraffic::img},
      {"file to a service", service, transport::KWHttpRequest::FilePart{"doc", "plain text"},
       &CountingTraffic::apiRequest},
      {"form to a stranger", stranger, std::nullopt, &CountingTraffic::third},
      {"picture to a stranger", stranger, transport::KWHttpRequest::FilePart{"pic", png}, &CountingTraffic::img},
  };
  using Column = std::atomic<uint64_t> CountingTraffic::*;
  // Includes counters that no case should touch, such as stat and others, so bytes booked twice or
  // in the wrong place are noticed.
  const Column columns[] = {&CountingTraffic::apiRequest, &CountingTraffic::apiResponse, &CountingTraffic::img,
                            &CountingTraffic::third, &CountingTraffic::stat, &CountingTraffic::others};
  for (const auto& c : cases) {
    // A new counter for each case, so that the numbers start from zero and need no subtraction.
    counter = std::make_shared<CountingTraffic>();
    transport::setTrafficCounter(counter);
    bool done = false;
    std::string reply;
    transport::KWHttpRequest::sendAsyncRequestWithMethod_completionHandler(
        "POST", c.url, {{"a", "1"}}, c.file, {}, kit::Value(), 0, 10,
        [&](const auto&, const std::string& data, const auto&) {
          reply = data;
          done = true;
        },
        nullptr);
    // The send returns before the reply is there, and the handler refers to this loop's local
    // variables, so the main loop runs until it has been called.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(20))) << c.name;
    const uint64_t sent = transport::requestBytes(
        transport::KWHttpRequest::createRequest(c.url, "POST", {{"a", "1"}}, c.file, {}));
    // The JSON reply counts by its server.
    const Column replyColumn = c.url == service ? &CountingTraffic::apiResponse : &CountingTraffic::third;
    for (Column column : columns) {
      // Request and reply can fall into one column: a form to the stranger puts both in third, so
      // sent and reply size are added. For a form to the service they are split between apiRequest
      // and apiResponse.
      const uint64_t expected = (column == c.request ? sent : 0) + (column == replyColumn ? reply.size() : 0);
      EXPECT_EQ(((*counter).*column).load(), expected) << c.name;
    }
  }
  transport::setTrafficCounter(nullptr);
}

}  // namespace
}  // namespace messaging::analytics
