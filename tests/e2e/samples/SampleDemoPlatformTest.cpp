// The sample program against the platform stand-ins as `./run.sh samples`
// starts them (scripts/standins.sh): the central stand-in granting the
// playback of its channels and handing out the media stand-in's playback
// mount, the media stand-in stamping the recordings' pictures with their
// times, and the alarm stand-in raising the alarms of the channels a client
// subscribes to. Walked through the real screens in the world's time zone
// (Shanghai's, as the run sets TZ for the program and the stand-ins):
// 回放's range starts on the world's today, "查询" says how many recordings
// the range holds up to now (none for a range in the future or reversed) and
// ▶ draws the first one's pictures while its progress moves with them; a
// stop of the playback says no error in the play log; 报警's "启用报警"
// subscribes, the alarms the stand-in raises are drawn as rows, and
// "停止报警" ends them at the stand-in and on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/samples/AlarmManager.h"
#include "app/samples/AlarmScreen.h"
#include "app/samples/PlaybackManager.h"
#include "app/samples/PlaybackScreen.h"
#include "app/samples/PreviewScreen.h"
#include "app/samples/ZComBoxView.h"
#include "kit/foundation/Dates.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/play/PlayLog.h"
#include "tests/e2e/samples/SampleProgramStage.h"

namespace app::samples {
namespace {

using namespace std::chrono_literals;

constexpr int kDemoPlatformMediaToken = 77;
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
    ASSERT_NO_FATAL_FAILURE(startStage(kDemoPlatformMediaToken, {"--lifetime", "300"}, options));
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

  // The alarm screen of the first device's camera, once the alarm server's
  // session has logged in and the screen's opening cancellation is answered.
  AlarmViewController* openAlarms() {
    openFunctions();
    if (::testing::Test::HasFatalFailure()) return nullptr;
    EXPECT_TRUE(platform_->waitForAlarmServerLogin()) << "the alarm server's session";
    if (!driver.tapText("报警")) return nullptr;
    auto* screen = top<AlarmViewController>();
    EXPECT_TRUE(screen) << tree();
    EXPECT_TRUE(liveview::LivePlatformQueue::drain(20s)) << "the opening's disable answered";
    return screen;
  }
  // Sets an end of the playback's range as a user does: its "设置", the
  // date picker's wheels at `when`, and "OK".
  void pickRangeEnd(PlaybackViewController& screen, bool begin, kit::WallTime when) {
    // The "设置" on the label's row.
    auto& label = *(begin ? screen.beginTimeLabel : screen.endTimeLabel);
    std::shared_ptr<kit::ui::View> set;
    for (const auto& button : driver.findAllByText("设置"))
      if (button->convertPointTo(button->bounds().center(), nullptr).y ==
          label.convertPointTo(label.bounds().center(), nullptr).y)
        set = button;
    ASSERT_TRUE(set) << tree();
    ASSERT_TRUE(driver.tap(set));
    auto picker = driver.find<ZComBoxView>();
    ASSERT_TRUE(picker && picker->pDatePicker) << tree();
    picker->pDatePicker->userSetDate(when);
    ASSERT_TRUE(driver.tap(picker->pBtnOk));
    const std::string text = kit::formatDate(when, "yyyy-MM-dd HH:mm").valueOr("?");
    ASSERT_EQ(text, label.text());
  }
  // "查询", and the tip it shows (drawn into the screenshot `shot`; the
  // overlay then goes).
  std::string query(const std::string& shot) {
    if (!driver.tapText("查询")) return "查询 not tapped";
    std::string said;
    if (!until([&] {
          driver.finishAnimations();
          said = test::OverlayText(window.get());
          return !said.empty();
        }))
      return "nothing said";
    shoot(shot);
    driver.advance(PlaybackViewController::kTipDelay + 0.5);
    if (!until([&] { return overlayGone(); })) return said + " (stays)";
    return said;
  }

  std::optional<std::string> zone_;
};

// The play library's error lines while it lives (what the programs print).
class PlayErrors {
 public:
  PlayErrors() {
    playsdk::SetPlayLogSink(
        [this](const playsdk::PlayLogRecord& record) {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.push_back(record.file + ":" + std::to_string(record.line) + " " + record.text);
        },
        playsdk::kPlayLogError);
  }
  ~PlayErrors() { playsdk::SetPlayLogSink(nullptr); }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::string text() {
    std::string all;
    for (const auto& line : lines()) all += line + "\n";
    return all;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(SampleDemoPlatformTest, TheFirstRecordingPlaysWithItsPicturesAndItsProgressMoves) {
  ASSERT_NO_FATAL_FAILURE(openFunctions());
  ASSERT_TRUE(driver.tapText("回放"));
  auto* screen = top<PlaybackViewController>();
  ASSERT_TRUE(screen) << tree();
  // The world's today, whatever the machine's zone.
  const std::string today = kit::formatDate(kit::Dates::now(), "yyyy-MM-dd", kit::TimeZone::shanghai()).valueOr("?");
  EXPECT_EQ(today + " 00:00", screen->beginTimeLabel->text());
  // The range from an hour ago: it holds recordings at any time of day
  // (today's from 00:00 holds none in the day's first second).
  const auto begin = kit::Dates::fromUnixSeconds(
      static_cast<double>((static_cast<int64_t>(kit::Dates::unixSeconds(kit::Dates::now())) - 3600) / 60 * 60));
  ASSERT_NO_FATAL_FAILURE(pickRangeEnd(*screen, true, begin));

  ASSERT_TRUE(driver.tapText("查询"));
  ASSERT_TRUE(until([&] { return PlaybackManager::sharedInstance().isFileExisted && overlayGone(); }));
  auto& bar = *screen->controlBar_;
  ASSERT_TRUE(driver.tap(bar.btnPlay_));
  const auto& sink = screen->playbackView_->videoWnd()->sink();
  ASSERT_TRUE(until([&] { return bar.btnStop->enabled() && overlayGone() && sink->frameCount() >= 5; }))
      << "pictures: " << sink->frameCount() << "\n" << tree();
  EXPECT_EQ(60, bar.totalTime_) << "the first file: a minute";
  EXPECT_EQ(TimeConvert::stringBeginWithHourFromDate(begin + std::chrono::seconds(60)), bar.labelEndTime_->text())
      << "it ends a minute after the range's begin";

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
  EXPECT_EQ(kit::formatDate(bar.beginTime_, "yyyy-MM-dd HH:mm").valueOr("?"), screen->beginTimeLabel->text())
      << "the played time counts from the file's begin, the range's";
  shoot("playback");

  ASSERT_TRUE(driver.tap(nav_->navigationBar()->backButton()));
  ASSERT_TRUE(top<FunctionViewController>());
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
  ASSERT_TRUE(until([&] { return overlayGone(); }));
  EXPECT_EQ(-1, playbackPort.load()) << "leaving gave the port back";
  // The central client sends the stop on its own queue, after the screen let
  // the playback go: it reaches the platform a moment later.
  EXPECT_TRUE(platform_->cms->waitFor([&] { return !platform_->cms->linesOf("cuStopPlayBack").empty(); }));
  EXPECT_EQ(1u, platform_->cms->linesOf("cuStopPlayBack").size()) << "and stopped the playback at the platform";
}

TEST_F(SampleDemoPlatformTest, EnablingAlarmsListsTheAlarmsTheSiteRaises) {
  auto* screen = openAlarms();
  ASSERT_TRUE(screen);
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
  auto* screen = openAlarms();
  ASSERT_TRUE(screen);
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

// "查询" tells what it found: the range's recordings up to now (one a
// minute from the range's begin, as the site records), or that the range
// holds none: one in the future, or one that ends before it begins. Every
// range is judged by what the site holds of it when it is asked, so that the
// test holds at any time of day: the screen's own range (today from 00:00,
// which holds nothing yet in the day's first second), an hour each side of a
// midnight gone by, the next day and a reversed range.
TEST_F(SampleDemoPlatformTest, AQuerySaysHowManyRecordingsItFoundOrThatThereAreNone) {
  ASSERT_NO_FATAL_FAILURE(openFunctions());
  ASSERT_TRUE(driver.tapText("回放"));
  auto* screen = top<PlaybackViewController>();
  ASSERT_TRUE(screen) << tree();
  const auto shown = [&](const kit::ui::Label& label) {
    const auto when = kit::parseDate(label.text(), "yyyy-MM-dd HH:mm");
    return when ? static_cast<int64_t>(kit::Dates::unixSeconds(*when)) : int64_t{-1};
  };
  // What the site holds of a range now: a file a minute from its begin, of
  // those that began before its end and before now.
  const auto said = [](int64_t begin, int64_t end) {
    const int64_t now = static_cast<int64_t>(kit::Dates::unixSeconds(kit::Dates::now()));
    const int64_t last = std::min(end, now);
    const int64_t files = last > begin ? (last - begin + 59) / 60 : 0;
    return files > 0 ? "该时间段内共有" + std::to_string(files) + "个录像" : std::string("该时间段内没有录像");
  };
  const int64_t today = shown(*screen->beginTimeLabel);
  ASSERT_GE(today, 0) << screen->beginTimeLabel->text();
  const int64_t now = static_cast<int64_t>(kit::Dates::unixSeconds(kit::Dates::now())) / 60 * 60;
  const int64_t hour = 3600, day = 24 * hour;
  struct Case {
    const char* what;
    int64_t begin, end;  // the range (seconds since 1970); -1: as the screen shows it
  };
  const Case cases[] = {
      {"found", -1, -1},
      {"across_midnight", today - day - hour, today - day + hour},
      {"future", now + hour, now + day},
      {"reversed", today - day + 12 * hour, today - day - hour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.begin >= 0) {
      ASSERT_NO_FATAL_FAILURE(pickRangeEnd(*screen, true, kit::Dates::fromUnixSeconds(static_cast<double>(c.begin))));
      ASSERT_NO_FATAL_FAILURE(pickRangeEnd(*screen, false, kit::Dates::fromUnixSeconds(static_cast<double>(c.end))));
    }
    const int64_t begin = shown(*screen->beginTimeLabel), end = shown(*screen->endTimeLabel);
    const size_t asked = platform_->cms->linesOf("cuQueryRecord").size();
    // The query may straddle a second that adds a file.
    const std::string before = said(begin, end);
    const std::string answer = query(std::string("query_") + c.what);
    const std::string after = said(begin, end);
    EXPECT_TRUE(answer == before || answer == after) << answer << ", wanted " << before;
    EXPECT_EQ(answer != "该时间段内没有录像", PlaybackManager::sharedInstance().isFileExisted);
    // The platform was asked for the range as shown (a long list page by page).
    const auto queries = platform_->cms->linesOf("cuQueryRecord");
    ASSERT_GT(queries.size(), asked);
    EXPECT_EQ(std::to_string(begin), cms_test::JournalField(queries[asked], "begintime"));
    EXPECT_EQ(std::to_string(end), cms_test::JournalField(queries.back(), "endtime"));
  }
}

// "停止报警" cancels the subscription: the site's reports end (its journal
// says so, and no report follows the cancellation), and the rows drawn stay
// as they were, however long the screen is watched; "启用报警" then
// subscribes again and the rows come again.
TEST_F(SampleDemoPlatformTest, StoppingAlarmsEndsTheSitesReportsAndTheRows) {
  auto* screen = openAlarms();
  ASSERT_TRUE(screen);
  auto& ads = *platform_->ads;
  auto journaled = [&](const std::string& command) {
    size_t n = 0;
    for (const auto& line : ads.linesOf("")) n += cms_test::JournalField(line, "command") == command ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(driver.tapText("启用报警"));
  auto& table = *screen->alarmInfoTableView;
  auto rows = [&] { return static_cast<size_t>(screen->numberOfRowsInSection(&table, 0)); };
  ASSERT_TRUE(until([&] { return rows() >= 2; }, 20s)) << tree();

  ASSERT_TRUE(driver.tapText("停止报警"));
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s)) << "the cancellation answered";
  EXPECT_TRUE(ads.waitFor([&] { return journaled("reports ended") == 1; }, 5s)) << "the site's reports went on";
  // The reports sent before the cancellation's answer are all drawn; then
  // nothing more comes, for two of the site's periods.
  const size_t reported = journaled("report");
  ASSERT_TRUE(until([&] { return rows() == reported; })) << rows() << " rows of " << reported << " reports";
  driver.finishAnimations();
  table.layoutIfNeeded();
  const QImage drawn = kit::render::Renderer::render(*window);
  shoot("alarms_stopped");
  EXPECT_FALSE(until([&] { return rows() != reported || journaled("report") != reported; }, 4500ms))
      << "rows " << rows() << ", reports " << journaled("report") << " after the cancellation of " << reported;
  driver.finishAnimations();
  table.layoutIfNeeded();
  EXPECT_TRUE(drawn == kit::render::Renderer::render(*window)) << "the rows drawn changed after 停止报警";

  // 启用报警 again: the site reports again and the rows come again.
  ASSERT_TRUE(driver.tapText("启用报警"));
  EXPECT_TRUE(until([&] { return rows() >= reported + 2; }, 20s)) << rows() << " rows\n" << tree();
  ASSERT_TRUE(driver.tapText("停止报警"));
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
  EXPECT_TRUE(ads.waitFor([&] { return journaled("reports ended") == 2; }, 5s)) << "the second subscription ended";
}

// Stopping a playback of the demo's recording (and the live video) is a
// normal end of the play port: the play log says no error.
TEST_F(SampleDemoPlatformTest, StoppingAPlaybackOrTheLiveVideoLogsNoError) {
  PlayErrors errors;
  ASSERT_NO_FATAL_FAILURE(openFunctions());
  ASSERT_TRUE(driver.tapText("回放"));
  auto* screen = top<PlaybackViewController>();
  ASSERT_TRUE(screen) << tree();
  // From an hour ago: recordings at any time of day.
  ASSERT_NO_FATAL_FAILURE(pickRangeEnd(*screen, true, kit::Dates::fromUnixSeconds(static_cast<double>(
      (static_cast<int64_t>(kit::Dates::unixSeconds(kit::Dates::now())) - 3600) / 60 * 60))));
  ASSERT_TRUE(driver.tapText("查询"));
  ASSERT_TRUE(until([&] { return PlaybackManager::sharedInstance().isFileExisted && overlayGone(); }));
  auto& bar = *screen->controlBar_;
  const auto& sink = screen->playbackView_->videoWnd()->sink();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(driver.tap(bar.btnPlay_));
    ASSERT_TRUE(until([&] { return bar.btnStop->enabled() && overlayGone(); })) << tree();
    const uint64_t shown = sink->frameCount();
    ASSERT_TRUE(until([&] { return sink->frameCount() >= shown + 10; })) << "pictures: " << sink->frameCount();
    EXPECT_EQ("", errors.text()) << "while playing";
    ASSERT_TRUE(driver.tap(bar.btnStop));
    ASSERT_TRUE(until([&] { return playbackPort.load() == -1 || !bar.btnStop->enabled(); }));
    ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
    EXPECT_EQ("", errors.text()) << "the stop of a playing port";
  }

  // The live video of the preview's test play screen, closed.
  ASSERT_TRUE(driver.tap(nav_->navigationBar()->backButton()));
  ASSERT_TRUE(top<FunctionViewController>());
  PreviewViewController* preview = nullptr;
  testPlayViewController* play = nullptr;
  ASSERT_NO_FATAL_FAILURE(openTestPlay(preview, play));
  ASSERT_TRUE(driver.tap(play->btnPlay));
  const auto live = play->videoWnd_->sink();
  ASSERT_TRUE(until([&] { return live->frameCount() >= 10; })) << "pictures: " << live->frameCount();
  ASSERT_TRUE(driver.tapText("关闭"));
  driver.finishAnimations();
  ASSERT_TRUE(liveview::LivePlatformQueue::drain(20s));
  ASSERT_TRUE(until([&] { return overlayGone(); }));
  EXPECT_EQ("", errors.text()) << "the stop of the live video";
}

}  // namespace
}  // namespace app::samples

