// The sample program against the platform stand-ins as `./run.sh samples`
// starts them (scripts/standins.sh): the central stand-in granting the
// playback of its channels and handing out the media stand-in's playback
// mount, the media stand-in stamping the recordings' pictures with their
// times, and the alarm stand-in raising the alarms of the channels a client
// subscribes to. Walked through the real screens in the world's time zone
// (Shanghai's, as the run sets TZ for the program and the stand-ins):
// 回放's range starts on the world's today, "查询" finds the recordings and
// ▶ draws the first one's pictures while its progress moves with them; 报警's
// "启用报警" subscribes, and the alarms the stand-in raises are drawn as rows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/samples/AlarmManager.h"
#include "app/samples/AlarmScreen.h"
#include "app/samples/PlaybackManager.h"
#include "app/samples/PlaybackScreen.h"
#include "kit/foundation/Dates.h"
#include "tests/e2e/samples/SampleProgramStage.h"

namespace app::samples {
namespace {

using namespace std::chrono_literals;

constexpr int kMediaToken = 77;
const char* const kWorldZone = "Asia/Shanghai";

class SampleDemoPlatformTest : public test::SampleProgramStage {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(4); }

  void SetUp() override {
    // The run's zone, for this program and the stand-ins it starts.
    if (const char* zone = std::getenv("TZ")) zone_ = zone;
    setenv("TZ", kWorldZone, 1);
    tzset();
    test::SamplePlatform::Options options;
    options.dms = true;
    options.ads = true;
    options.cmsArgs = {"--playback-url", std::string(kMediaAddress) + "/playback/1", "--rights", "111"};
    options.adsArgs = {"--alarm-every", "2"};
    ASSERT_NO_FATAL_FAILURE(startStage(kMediaToken, {"--lifetime", "300"}, options));
  }
  void TearDown() override {
    SampleProgramStage::TearDown();
    if (zone_) {
      setenv("TZ", zone_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  void shoot(const std::string& name) {
    driver.finishAnimations();
    kit::render::Renderer::saveScreenshot(*window, screenshotPath("samples_demo_" + name).string());
  }

  // Logs in through the form and opens the function list of the first
  // device's camera.
  void openFunctions() {
    ASSERT_NO_FATAL_FAILURE(loginThroughTheForm());
    ASSERT_NO_FATAL_FAILURE(openFirstCamerasFunctions());
  }

  std::optional<std::string> zone_;
};

TEST_F(SampleDemoPlatformTest, TheFirstRecordingPlaysWithItsPicturesAndItsProgressMoves) {
  ASSERT_NO_FATAL_FAILURE(openFunctions());
  ASSERT_TRUE(driver.tapText("回放"));
  auto* screen = top<PlaybackViewController>();
  ASSERT_TRUE(screen) << tree();
  // The world's today, whatever the machine's zone.
  const std::string today = kit::formatDate(kit::Dates::now(), "yyyy-MM-dd", kit::TimeZone::shanghai()).valueOr("?");
  EXPECT_EQ(today + " 00:00", screen->beginTimeLabel->text());

  ASSERT_TRUE(driver.tapText("查询"));
  ASSERT_TRUE(until([&] { return PlaybackManager::sharedInstance().isFileExisted && overlayGone(); }));
  auto& bar = *screen->controlBar_;
  ASSERT_TRUE(driver.tap(bar.btnPlay_));
  const auto& sink = screen->playbackView_->videoWnd()->sink();
  ASSERT_TRUE(until([&] { return bar.btnStop->enabled() && overlayGone() && sink->frameCount() >= 5; }))
      << "pictures: " << sink->frameCount() << "\n" << tree();
  EXPECT_EQ(60, bar.totalTime_) << "the first file: a minute";
  EXPECT_EQ("00:01:00", bar.labelEndTime_->text()) << "it ends a minute after the range's begin";

  // The progress moves with the pictures: the recording's times, as the
  // media stand-in stamps them, a second on from the file's begin and more.
  const std::string first = bar.labelStartTime_->text();
  ASSERT_TRUE(until([&] {
    driver.advance(PlaybackViewController::kTimerSeconds);
    return bar.timeLapsed() >= 2 && bar.labelStartTime_->text() != first;
  })) << "played " << bar.timeLapsed() << " s, clock " << bar.labelStartTime_->text();
  EXPECT_GT(bar.progressSlider_->value(), 0);
  EXPECT_LE(bar.timeLapsed(), bar.totalTime_);
  EXPECT_EQ(TimeConvert::stringBeginWithHourFromDate(
                kit::Dates::fromUnixSeconds(kit::Dates::unixSeconds(bar.beginTime_) + bar.timeLapsed())),
            bar.labelStartTime_->text());
  EXPECT_EQ(kit::formatDate(bar.beginTime_, "yyyy-MM-dd HH:mm").valueOr("?"), today + " 00:00")
      << "the played time counts from the file's begin, the range's";
  shoot("playback");

  ASSERT_TRUE(driver.tap(nav_->navigationBar()->backButton()));
  ASSERT_TRUE(top<FunctionViewController>());
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
  ASSERT_TRUE(until([&] { return overlayGone(); }));
  EXPECT_EQ(-1, playbackPort.load()) << "leaving gave the port back";
  EXPECT_EQ(1u, platform_->cms->linesOf("cuStopPlayBack").size()) << "and stopped the playback at the platform";
}

TEST_F(SampleDemoPlatformTest, EnablingAlarmsListsTheAlarmsTheSiteRaises) {
  ASSERT_NO_FATAL_FAILURE(openFunctions());
  ASSERT_TRUE(platform_->waitForAlarmServerLogin());
  ASSERT_TRUE(driver.tapText("报警"));
  auto* screen = top<AlarmViewController>();
  ASSERT_TRUE(screen) << tree();
  ASSERT_TRUE(driver.tapText("启用报警"));
  auto& table = *screen->alarmInfoTableView;
  ASSERT_TRUE(until([&] { return screen->numberOfRowsInSection(&table, 0) >= 2; }, 20s)) << tree();
  driver.finishAnimations();
  table.layoutIfNeeded();
  // Drawn: the device and channel as the tree names them, began then ended.
  EXPECT_TRUE(driver.findByText("产生")) << tree();
  EXPECT_TRUE(driver.findByText("消失")) << tree();
  const auto& rows = AlarmManager::sharedInstance().alarmArray();
  EXPECT_EQ("Camera 1000001", rows[0][0]);
  EXPECT_EQ("Channel 1000001", rows[0][1]);
  // Their time, the site's (the machine's) clock in the world's zone, to
  // the minute of now.
  const auto now = std::chrono::system_clock::now();
  const std::string minute = kit::formatDate(now, "yyyy-MM-dd HH:mm", kit::TimeZone::shanghai()).valueOr("?");
  const std::string before =
      kit::formatDate(now - std::chrono::minutes(1), "yyyy-MM-dd HH:mm", kit::TimeZone::shanghai()).valueOr("?");
  EXPECT_TRUE(rows[0][4] == minute || rows[0][4] == before) << rows[0][4] << " at " << minute;
  shoot("alarms");
  ASSERT_TRUE(driver.tapText("停止报警"));
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
}

// A subscription the alarm server refuses raises no alarm: no row comes
// (the refusal itself is silent); enabled again and accepted, the rows come.
TEST_F(SampleDemoPlatformTest, ARefusedSubscriptionListsNoAlarms) {
  ASSERT_NO_FATAL_FAILURE(openFunctions());
  ASSERT_TRUE(platform_->waitForAlarmServerLogin());
  ASSERT_TRUE(driver.tapText("报警"));
  auto* screen = top<AlarmViewController>();
  ASSERT_TRUE(screen) << tree();
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s)) << "the opening's disable answered";
  ASSERT_TRUE(platform_->ads->command("refuse SetAlarmEnable 500"));
  ASSERT_TRUE(driver.tapText("启用报警"));
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
  auto& table = *screen->alarmInfoTableView;
  // The site's first report would come a second after an accepted
  // subscription, then one every two seconds.
  EXPECT_FALSE(until([&] { return screen->numberOfRowsInSection(&table, 0) > 0; }, 4s))
      << "rows of a refused subscription\n" << tree();
  ASSERT_TRUE(driver.tapText("启用报警"));
  EXPECT_TRUE(until([&] { return screen->numberOfRowsInSection(&table, 0) > 0; }, 20s)) << "accepted, the rows come";
  ASSERT_TRUE(driver.tapText("停止报警"));
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
}

}  // namespace
}  // namespace app::samples
