// The fault log against the stand-in's "/report" route: batches of twenty,
// deletion on acknowledgement, the one-day pause after two failures, and
// record texts that reach the service unchanged.
#include <gtest/gtest.h>

#include "kit/foundation/UserDefaults.h"
#include "messaging/analytics/Logvex.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/TrafficCounter.h"
#include "messaging/transport/tests/GatewayFixture.h"

namespace messaging::analytics {
namespace {

// Drives a fault-log store through recordlog and checks the outcome in three places: the gateway's
// journal, the store's own counts and the keys it leaves in the defaults. Uploads finish while the
// main run loop turns, so a test records, calls reportsTaken, and then looks. SetUp gives the
// shared core manager a version, user and network state before the store exists; the last test
// takes the version away again. The clock comes from the base fixture, which lets the pause test
// skip a day.
class LogvexTest : public transport::testing::GatewayFixture {
 protected:
  void SetUp() override {
    GatewayFixture::SetUp();
    transport::KWCoreManager::purgeSharedInstance();
    transport::KWCoreManager::sharedInstance()->update([](transport::KWCoreFields& f) {
      f.clientVersion = "1.0";
      f.userId = "10086";
      f.netState = "WiFi";
    });
    defaults_ = std::make_unique<kit::UserDefaults>(dir_ / "defaults.plist");
    store_ = std::make_shared<Logvex>(dir_ / "logvex.db", *defaults_);
  }
  void TearDown() override {
    store_.reset();
    GatewayFixture::TearDown();
  }
  void record(int count, const std::string& prefix = "line ") {
    for (int i = 0; i < count; ++i) store_->recordlog(prefix + std::to_string(++recorded_), std::nullopt);
  }
  // Runs the main loop until the gateway has taken `reports` batches and their answers are handled.
  bool reportsTaken(size_t reports) {
    // The journal holds the whole test's reports, so the argument is a running total, not the
    // number of new ones. A wait that exceeds twenty seconds gives false.
    const bool taken = kit::RunLoop::main().runUntil([&] { return gateway_->journal("report").size() >= reports; },
                                                     std::chrono::seconds(20));
    // A condition that stays false makes the loop run its full 300 ms. The journal fills when the
    // gateway gets the request, which is before the client has handled the answer; without this
    // wait, checks on deleted rows or changed defaults could look too early.
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(300));
    return taken;
  }

  std::unique_ptr<kit::UserDefaults> defaults_;
  std::shared_ptr<Logvex> store_;
  int recorded_ = 0;
};

// The store's uploads are the client's own analytics traffic.
struct AnalyticsBytes final : transport::TrafficCounter {
  std::atomic<uint64_t> stat{0}, api{0};
  void recordAPIRequestBytes(uint64_t b) override { api += b; }
  void recordAPIResponseBytes(uint64_t b) override { api += b; }
  void recordChatRequestBytes(uint64_t) override {}
  void recordChatResponseBytes(uint64_t) override {}
  void recordAnalysisDataBytes(uint64_t b) override { stat += b; }
  void recordImageBytes(uint64_t) override {}
  void recordThirdBytes(uint64_t) override {}
  void recordOtherBytes(uint64_t) override {}
};

TEST_F(LogvexTest, TheTwentiethRecordSendsOneToTwentyAndTheAcknowledgementDeletesThem) {
  auto counted = std::make_shared<AnalyticsBytes>();
  transport::setTrafficCounter(counted);
  record(19);
  // Gives a premature upload time to reach the gateway; checking at once would pass even if
  // nineteen records did send.
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(gateway_->journal("report").empty()) << "nineteen wait";
  // The twentieth record. Its &, +, % and = all have a meaning in form encoding, so unescaped they
  // would split or alter the field, and the last characters need more than one byte.
  store_->recordlog("a&b+c%d=e 中文", kit::Value::object({{"k", "v"}}));
  ASSERT_TRUE(reportsTaken(1)) << gateway_->journalText();
  const auto report = gateway_->journal("report")[0];
  EXPECT_EQ(report["tag"].textOr(""), "20");
  ASSERT_EQ(report["logs"].size(), 20u);
  EXPECT_EQ(report["logs"][0].textOr(""), "line 1");
  EXPECT_EQ(report["logs"][19].textOr(""), "a&b+c%d=e 中文") << "the form keeps the text whole";
  // Compared as text, so an additional or missing member fails as surely as a renamed one.
  EXPECT_EQ(report["members"].toJson(), R"(["cli","ext","log","net","platform","sdk","time","uid"])");
  EXPECT_EQ(store_->countDBRecord(), 0);
  EXPECT_EQ(defaults_->string(Logvex::kShouldUpload), "open");
  EXPECT_GT(counted->stat.load(), 20u * 20u) << "the batch and its answer counted as analytics data";
  EXPECT_EQ(counted->api.load(), 0u);
  transport::setTrafficCounter(nullptr);
}

TEST_F(LogvexTest, TwoFailedUploadsInARowPauseUploadsForADay) {
  // Two kinds of failure, queued in order: the first report gets an HTTP error, the second an
  // answer whose body carries an error code. Both must count towards the pause.
  gateway_->control(R"({"command": "report_reply", "status": 500})");
  gateway_->control(R"({"command": "report_reply", "reply": {"code": 40000}})");
  record(20);
  ASSERT_TRUE(reportsTaken(1));
  EXPECT_FALSE(defaults_->contains(Logvex::kShouldUpload)) << "a first failure changes nothing";
  EXPECT_EQ(store_->recordCount(), 1) << "the failure's own record";
  // Nineteen are enough here: with the one record the failure left behind, the count reaches
  // twenty again.
  record(19);
  ASSERT_TRUE(reportsTaken(2));
  EXPECT_EQ(defaults_->string(Logvex::kShouldUpload), "off");
  EXPECT_TRUE(defaults_->contains(Logvex::kLastUploadTime));
  // Thirty is more than a full batch, so an upload would certainly be due if the pause did not
  // hold it back.
  record(30);
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(gateway_->journal("report").size(), 2u) << "paused";
  // Moves the fixture's clock by the whole pause instead of waiting. The next batch still holds
  // twenty although more than thirty records were written since the second failure: twenty is also
  // the upper limit of a batch.
  clock_->advance(std::chrono::seconds(Logvex::kPauseSeconds));
  record(1);
  ASSERT_TRUE(reportsTaken(3));
  EXPECT_EQ(gateway_->journal("report")[2]["logs"].size(), 20u);
  EXPECT_EQ(defaults_->string(Logvex::kShouldUpload), "open");
}

TEST_F(LogvexTest, ALineWithoutTheHostsVersionIsDroppedAndScramblingIsItsOwnInverse) {
  transport::KWCoreManager::sharedInstance()->update([](transport::KWCoreFields& f) { f.clientVersion.reset(); });
  record(3);
  EXPECT_EQ(store_->countDBRecord(), 0);
  // The length of 5 is needed because the text contains a zero byte, where a plain literal would
  // end after "abc". The empty string covers the case with nothing to scramble.
  for (const std::string& bytes : {std::string(), std::string("abc\0\xff", 5)}) {
    EXPECT_EQ(CryptUtil::decrypt(CryptUtil::encrypt(bytes, 77), 77), bytes);
    EXPECT_EQ(CryptUtil::crypt(bytes, 77).size(), bytes.size());
  }
}

}  // namespace
}  // namespace messaging::analytics
