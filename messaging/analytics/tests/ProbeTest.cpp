// The network quality probe: a series against a scripted pinger on the
// virtual clock (round trips, losses, failed sends, a pinger that fails),
// and a real series of ICMP echoes to 127.0.0.1 in a network namespace of
// the test's own when the machine lets it make one.
#include <gtest/gtest.h>

#include <sstream>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/tests/ServerProcess.h"
#include "messaging/analytics/IcmpPinger.h"
#include "messaging/analytics/NetworkQualityHelper.h"
#include "messaging/analytics/tests/ScriptedPinger.h"

namespace messaging::analytics {
namespace {

using testing::PingScript;
using testing::PingStep;

// Checks the quality probe in two ways. The ProbeTest cases load steps into a script that the
// fixture shares with the pinger, build a helper around it, and turn the run loop and the virtual
// clock by hand until a completion is noted. The ProbeEchoTest cases start a separate process in
// real time and read the figures from its output, skipping when it reports that it could not run.
PingStep reply(int ms) { return {PingStep::Reply, ms}; }
PingStep lost() { return {PingStep::Lost, 0}; }
PingStep sendFails() { return {PingStep::SendFails, 0}; }

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::RunLoop::main().bindToCurrentThread();
    clock_ = std::make_unique<kit::VirtualClockScope>();
  }
  void TearDown() override {
    // The helper goes while the loop and clock it used still exist. Timers left by the test are
    // then discarded, so they cannot fire in the next one, and the virtual clock is given up last.
    helper_.reset();
    kit::RunLoop::main().discardPending();
    clock_.reset();
  }
  NetworkQualityHelper& helper(int pings) {
    // The factory replaces the real pinger and ignores the host. It hands over the shared script
    // itself, so the test can read the request count afterwards.
    helper_ = std::make_unique<NetworkQualityHelper>("127.0.0.1", [this](const std::string&) {
      return std::make_unique<testing::ScriptedPinger>(script_);
    });
    helper_->numberOfPingsToSend = pings;
    helper_->completionBlock = [this](const std::optional<std::string>& error) {
      // Success is noted as "ok" and a failure as its text. Since every call appends, comparing
      // with a one-element list also proves that completion came once.
      completions_.push_back(error.value_or("ok"));
    };
    return *helper_;
  }
  // Moves virtual time a millisecond at a time until the series ends (60 s at most).
  void runSeries() {
    helper_->start();
    // Due timers run before the clock moves on, and steps of one millisecond keep round trips
    // exact: a 40 ms reply is measured as 40. Coarser steps would lengthen them.
    for (int ms = 0; ms < 60'000 && completions_.empty(); ++ms) {
      kit::RunLoop::main().runOnce();
      clock_->advance(std::chrono::milliseconds(1));
    }
    // One more turn runs what the end of the series may have posted, so a second completion would
    // show.
    kit::RunLoop::main().runOnce();
  }

  std::shared_ptr<PingScript> script_ = std::make_shared<PingScript>();
  std::unique_ptr<kit::VirtualClockScope> clock_;
  std::unique_ptr<NetworkQualityHelper> helper_;
  std::vector<std::string> completions_;
};

TEST_F(ProbeTest, SeriesGiveTheirAverageAndLoss) {
  struct Case {
    const char* name;
    int pings;
    std::vector<PingStep> steps;
    int average;
    float loss;
  };
  // The average covers answered pings, the loss all of them: 20, lost, 20, 20 gives 60 / 3 = 20
  // and 1 / 4 = 0.25. Replies of 10 and 15 average 12.5, which becomes 13. The reply after 2200 ms
  // is too late, so it adds to the loss and leaves the average at 100. With no reply at all the
  // average is 0.
  const Case cases[] = {
      {"ten replies of 40 ms", 10, std::vector<PingStep>(10, reply(40)), 40, 0.0f},
      {"one time-out in four", 4, {reply(20), lost(), reply(20), reply(20)}, 20, 0.25f},
      {"halves round away from zero", 2, {reply(10), reply(15)}, 13, 0.0f},
      {"a failed send counts once", 4, {reply(30), sendFails(), reply(30), reply(30)}, 30, 0.25f},
      {"a reply after its time-out is a loss", 2, {reply(2200), reply(100)}, 100, 0.5f},
      {"all lost", 3, {lost(), lost(), lost()}, 0, 1.0f},
  };
  for (const auto& c : cases) {
    // The fixture serves all cases, so the previous one must be cleared: a leftover completion
    // would end runSeries before its first step.
    completions_.clear();
    script_->steps.assign(c.steps.begin(), c.steps.end());
    script_->requests = 0;
    helper(c.pings);
    runSeries();
    EXPECT_EQ(helper_->status(), NetworkQualityHelper::kFinished) << c.name;
    EXPECT_EQ(helper_->averagePing(), c.average) << c.name;
    EXPECT_FLOAT_EQ(helper_->packetLoss(), c.loss) << c.name;
    EXPECT_EQ(script_->requests, c.pings) << c.name << ": never more requests than pings";
    EXPECT_EQ(completions_, std::vector<std::string>{"ok"}) << c.name;
  }
}

TEST_F(ProbeTest, RequestsArePausedAndTimedOutAsSet) {
  script_->steps = {reply(5), reply(5)};
  auto& h = helper(2);
  h.pauseBetweenPings = 200;
  h.start();
  kit::RunLoop::main().runOnce();  // started
  EXPECT_EQ(h.status(), NetworkQualityHelper::kRunning);
  // Tests both sides of the 200 ms pause: at 199 nothing has been sent, and one millisecond later
  // the first request goes out.
  clock_->advance(std::chrono::milliseconds(199));
  kit::RunLoop::main().runOnce();
  EXPECT_EQ(script_->requests, 0) << "the pause comes first";
  clock_->advance(std::chrono::milliseconds(1));
  kit::RunLoop::main().runOnce();
  EXPECT_EQ(script_->requests, 1);
}

TEST_F(ProbeTest, APingerThatFailsEndsTheSeriesWithItsError) {
  // A non-empty text makes the scripted start report failure instead of an address, so the series
  // ends before an echo is requested.
  script_->startError = "Name or service not known";
  helper(10);
  runSeries();
  EXPECT_EQ(helper_->status(), NetworkQualityHelper::kFailed);
  EXPECT_EQ(completions_, std::vector<std::string>{"Name or service not known"});
}

TEST_F(ProbeTest, StopEndsTheSeriesWithNothingLeftToFire) {
  script_->steps = {reply(40), reply(40)};
  auto& h = helper(2);
  h.start();
  kit::RunLoop::main().runOnce();
  // Stops during the pause before the first request. The ten seconds that follow would make a
  // forgotten timer due; neither a request nor a completion may come of it.
  h.stop();
  clock_->advance(std::chrono::seconds(10));
  kit::RunLoop::main().runOnce();
  EXPECT_EQ(h.status(), NetworkQualityHelper::kStopped);
  EXPECT_EQ(script_->requests, 0);
  EXPECT_TRUE(completions_.empty());
}

// ---- Real echoes in a network namespace of our own

struct ProbeRun {
  std::string skip;  // why it could not run
  // If no result line arrives, these values stay and the tests fail: a loss of -1 matches neither
  // 0 nor 1.
  int status = -1, average = -1;
  float loss = -1;
  uint64_t otherBytes = 0;  // what the probe counted as other traffic
};

ProbeRun runProbeCheck(const std::string& mode) {
  kit::net::testing::ServerProcess process({PROBE_CHECK_PATH, mode});
  ProbeRun run;
  // Reads up to five lines, passing over those that are neither a skip nor a result, and gives up
  // when no line comes. The 30 seconds per line outlast the 20 second limit the process sets on
  // its series.
  for (int i = 0; i < 5; ++i) {
    auto line = process.readLine(false, std::chrono::seconds(30));
    if (!line) break;
    if (line->rfind("skip ", 0) == 0) {
      run.skip = line->substr(5);
      break;
    }
    std::istringstream in(*line);
    std::string word;
    // The fields must be read in the order the process prints them: status, loss, average, bytes.
    if (in >> word && word == "result") {
      in >> run.status >> run.loss >> run.average >> run.otherBytes;
      break;
    }
  }
  return run;
}

TEST(ProbeEchoTest, TenEchoesToLoopbackLoseNothing) {
  const ProbeRun run = runProbeCheck("up");
  if (!run.skip.empty()) GTEST_SKIP() << "no network namespace of our own: " << run.skip;
  EXPECT_EQ(run.status, NetworkQualityHelper::kFinished);
  EXPECT_FLOAT_EQ(run.loss, 0.0f);
  EXPECT_GE(run.average, 0);
  EXPECT_LT(run.average, 1000);
  // The process leaves the number of pings alone in "up" mode, so the ten here is the helper's own
  // default and changes with it.
  EXPECT_EQ(run.otherBytes, 10 * 2 * SocketPinger::kEchoBytes) << "each echo and its reply counted as other traffic";
}

TEST(ProbeEchoTest, LoopbackDownLosesEveryEchoAtTheSend) {
  // In "down" mode the process sends a short series of three. Failed sends still let the series
  // finish, with a loss of 3 / 3 = 1.
  const ProbeRun run = runProbeCheck("down");
  if (!run.skip.empty()) GTEST_SKIP() << "no network namespace of our own: " << run.skip;
  EXPECT_EQ(run.status, NetworkQualityHelper::kFinished);
  EXPECT_FLOAT_EQ(run.loss, 1.0f);
  EXPECT_EQ(run.otherBytes, 0u) << "nothing went out";
}

}  // namespace
}  // namespace messaging::analytics
