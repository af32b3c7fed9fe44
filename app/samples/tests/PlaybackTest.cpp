// The sample playback against the central management stand-in: a fresh
// screen's range and choices and the values its first query sends, the kept
// files (at most 100), the texts of an empty answer and of a refused start,
// playback by file and by time (the length and the zero of the played time
// from the file, or from the queried range), the control bar's states and
// clock texts, the progress timer on the virtual clock, the slider's drag
// and the mute button.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/samples/PlaybackManager.h"
#include "app/samples/PlaybackScreen.h"
#include "app/samples/ZComBoxView.h"
#include "app/samples/tests/SamplePlaybackStage.h"
#include "kit/foundation/Dispatch.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "platform/client/transit/tests/StandIn.h"
#include "kit/ui/Touch.h"
#include "platform/play/vurodi.h"

namespace app::samples {
namespace {

using namespace std::chrono_literals;

TEST(PlayControlBarTest, ClockTextsOfSeconds) {
  const std::pair<double, const char*> cases[] = {
      {3661, "01:01:01"}, {9.5, "00:00:09"}, {0, "00:00:00"}, {36000, "10:00:00"}, {-5, "00:00:-5"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(text, PlayControlBar::formatTimeFromTimeInterval(seconds));
  EXPECT_EQ("07", PlaybackManager::formatFromInt(7));
  EXPECT_EQ("-3", PlaybackManager::formatFromInt(-3));
  const auto date = PlaybackManager::convertNSDateFromNetTime(2026, 12, 14, 9, 5, 7);
  ASSERT_TRUE(date);
  EXPECT_EQ("2026-12-14 09:05:07", kit::formatDate(*date, "yyyy-MM-dd HH:mm:ss").valueOr(""));
  EXPECT_EQ("09:05:07", TimeConvert::stringBeginWithHourFromDate(*date));
}

// A user's drag of the slider's thumb to `value`: a finger down on the
// slider, the thumb moved, `whileHeld` run with the finger still down, then
// the finger lifted inside the slider.
void Drag(kit::ui::Slider& slider, double value, const std::function<void()>& whileHeld = {}) {
  kit::ui::Touch touch;
  touch.windowLocation = slider.convertPointTo(slider.bounds().center(), nullptr);
  touch.previousWindowLocation = touch.windowLocation;
  slider.touchesBegan(touch);
  slider.userSetValue(value);
  if (whileHeld) whileHeld();
  touch.phase = kit::ui::TouchPhase::Ended;
  slider.touchesEnded(touch);
}

// A delegate that answers the slider and the mute button, as the bar allows
// (the playback screen answers neither).
struct AnsweringDelegate : PlayControlDelegate {
  bool respondsToMuted() const override { return true; }
  void playControlMuted(bool muted) override { mutes.push_back(muted); }
  bool respondsToSliderValueChanged() const override { return true; }
  void playControlSliderValueChanged(double seconds) override { positions.push_back(seconds); }
  void playControlPausePlay(bool pause) override { pauses.push_back(pause); }
  std::vector<bool> mutes, pauses;
  std::vector<double> positions;
};

class PlayControlBarDelegateTest : public kit::render::testing::RenderTest {};

TEST_F(PlayControlBarDelegateTest, AnAnsweringDelegateGetsNewPositionsBelowTheEndAndTheMute) {
  AnsweringDelegate delegate;
  auto bar = PlayControlBar::initWithFrame({10, 300, 300, 400}, &delegate);
  window->addSubview(bar);
  bar->setTimeInterval(60);
  bar->openPlay();
  struct Case {
    double drag;
    std::vector<double> sent;  // what the delegate has been told so far
    double lapsed;
  };
  const Case cases[] = {
      {30, {30}, 30},
      {30, {30}, 30},              // no move: nothing told
      {60, {30, 59}, 60},          // the end itself is told as its last second
      {90, {30, 59}, 60},          // the slider stops at the end: no move
      {0, {30, 59, 0}, 0},
  };
  for (const Case& c : cases) {
    Drag(*bar->progressSlider_, c.drag);
    EXPECT_EQ(c.sent, delegate.positions) << c.drag;
    EXPECT_EQ(c.lapsed, bar->timeLapsed()) << c.drag;
    EXPECT_EQ(c.lapsed, bar->lastSliderValue_) << c.drag;
  }
  EXPECT_TRUE(delegate.pauses.empty()) << "a playing bar is not resumed";
  ASSERT_TRUE(driver.tap(bar->btnPause_));
  Drag(*bar->progressSlider_, 10);
  EXPECT_EQ((std::vector<bool>{true, false}), delegate.pauses) << "a drag while paused resumes";
  EXPECT_FALSE(bar->isPaused_);

  ASSERT_TRUE(driver.tap(bar->btnMuteVolume_));
  ASSERT_TRUE(driver.tap(bar->btnMuteVolume_));
  EXPECT_EQ((std::vector<bool>{true, false}), delegate.mutes);
}

constexpr int kPlaybackMediaToken = 77;

class PlaybackTest : public test::PlaybackStage {
 protected:
  // A clip made by ffmpeg and its recording as the media stand-in plays it back.
  static void SetUpTestSuite() {
    clip_ = transit_test::MakeClip(2);
    if (clip_.empty()) return;
    record_ = transit_test::TempPath("samples_playback_record");
    transit_test::RunCommand({"/usr/bin/python3", transit_test::SourcePath("tools/media_server/media_server.py"),
                              "--h264", clip_, "--write-vsav", record_});
  }
  static void TearDownTestSuite() {
    unlink(clip_.c_str());
    unlink(record_.c_str());
  }

  void SetUp() override {
    ASSERT_FALSE(transit_test::ReadFile(record_).empty()) << "no recording was made";
    openPlaybackScreen({.clip = clip_, .record = record_, .token = kPlaybackMediaToken, .pace = pace_, .loop = true},
                       cmsFaults_);
  }
  void TearDown() override {
    leaveScreen();
    EXPECT_EQ(-1, playbackPort.load()) << "the screen left its playback running";
    stopPeers();
  }
  bool overlayShows(const std::string& text) {
    return until([&] { return overlayText() == text; });
  }
  // Queries three files and plays the first; the bar then shows it playing.
  void playFirstFile() {
    rangeOfYesterday();
    ASSERT_TRUE(platform->cms->command("records 3"));
    ASSERT_TRUE(driver.tapText("查询"));
    // The query's waiting overlay (it has no text) takes every tap until it has gone.
    ASSERT_TRUE(until([&] { return PlaybackManager::sharedInstance().isFileExisted && overlayGone(); }));
    auto& bar = *screen->controlBar_;
    ASSERT_TRUE(driver.tap(bar.btnPlay_));
    ASSERT_TRUE(until([&] { return bar.btnStop->enabled() && overlayText().empty(); }));
    const auto& sink = screen->playbackView_->videoWnd()->sink();
    ASSERT_TRUE(until([&] { return sink->frameCount() >= 2; })) << "pictures of the file";
  }
  size_t mediaRequests(const char* method) { return transit_test::Requests(media_->journal(), method).size(); }

  static inline std::string clip_, record_;
  int pace_ = 50;  // the media stand-in's packets a second; 0 sends the file at once
  std::vector<std::string> cmsFaults_;  // fault rules of the central stand-in
};

TEST_F(PlaybackTest, AFreshScreenShowsTodayAndQueriesWithItsDefaultOptions) {
  const std::string today = kit::formatDate(kit::Dates::now(), "yyyy-MM-dd").valueOr("");
  EXPECT_EQ(today + " 00:00", screen->beginTimeLabel->text());
  EXPECT_EQ(today + " 23:59", screen->endTimeLabel->text());
  EXPECT_EQ("全部录像", screen->recordTypeLabel->text());
  EXPECT_EQ("平台录像", screen->recordResourceLabel->text());
  EXPECT_EQ("按文件回放", screen->playbackTypeLabel->text());
  EXPECT_NEAR(218.94, screen->playbackView_->frame().size.height, 0.005);
  EXPECT_NEAR(31.25, screen->controlBar_->frame().size.height, 0.005);
  const auto shot = std::filesystem::path(VT_BINARY_DIR) / "screenshots" / "samples_playback.png";
  std::filesystem::create_directories(shot.parent_path());
  EXPECT_TRUE(kit::render::Renderer::saveScreenshot(*window, shot.string()));

  rangeOfYesterday();
  ASSERT_TRUE(platform->cms->command("records 150"));
  ASSERT_TRUE(driver.tapText("查询"));
  ASSERT_TRUE(platform->cms->waitFor([&] { return !platform->cms->linesOf("cuQueryRecord").empty(); }));
  const std::string line = platform->cms->linesOf("cuQueryRecord").front();
  EXPECT_EQ("3", cms_test::JournalField(line, "source")) << line;
  EXPECT_EQ("0", cms_test::JournalField(line, "type")) << line;
  auto& manager = PlaybackManager::sharedInstance();
  ASSERT_TRUE(until([&] { return manager.isFileExisted; }));
  EXPECT_EQ(100u, manager.fileInfo_.nRetCount);
}

TEST_F(PlaybackTest, PickedDatesAndOptionsReachTheLabelsAndTheQuery) {
  // The end of the range: the date picker's choice, written to the minute.
  std::vector<std::shared_ptr<kit::ui::Button>> setButtons;
  for (const auto& v : driver.findAllByText("设置"))
    if (auto b = std::dynamic_pointer_cast<kit::ui::Button>(v)) setButtons.push_back(b);
  ASSERT_EQ(5u, setButtons.size());
  ASSERT_TRUE(driver.tap(setButtons[1]));
  auto picker = driver.find<ZComBoxView>();
  ASSERT_TRUE(picker && picker->pDatePicker);
  const auto picked = kit::parseDate("2026-12-13 18:45", "yyyy-MM-dd HH:mm", kit::TimeZone::device());
  ASSERT_TRUE(picked);
  picker->pDatePicker->setDate(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(kit::Dates::unixSeconds(*picked)))));
  ASSERT_TRUE(driver.tap(picker->pBtnOk));
  EXPECT_EQ("2026-12-13 18:45", screen->endTimeLabel->text());
  EXPECT_FALSE(driver.find<ZComBoxView>());

  // The record source: row 0 is source 2, shown by its text.
  ASSERT_TRUE(driver.tap(setButtons[3]));
  picker = driver.find<ZComBoxView>();
  ASSERT_TRUE(picker && picker->pPicker);
  picker->pPicker->selectRow(0, 0, false);
  ASSERT_TRUE(driver.tap(picker->pBtnOk));
  EXPECT_EQ(picker->arrPicker[0], screen->recordResourceLabel->text());
  ASSERT_TRUE(driver.tapText("查询"));
  ASSERT_TRUE(platform->cms->waitFor([&] { return !platform->cms->linesOf("cuQueryRecord").empty(); }));
  const std::string line = platform->cms->linesOf("cuQueryRecord").front();
  EXPECT_EQ("2", cms_test::JournalField(line, "source")) << line;
  const auto end = kit::Dates::unixSeconds(*picked);
  EXPECT_EQ(std::to_string(static_cast<int64_t>(end)), cms_test::JournalField(line, "endtime")) << line;
  ASSERT_TRUE(until([&] { return overlayText().empty(); }));
}

// The picker beside 开始时间 draws its date wheels (day, hour, minute) on its
// white panel, not a blank one; taps on the rows below the middle turn the
// wheels a row each, and OK writes the date they show to the label.
TEST_F(PlaybackTest, TheBeginPickerDrawsItsWheelsAndATapOnThemPicksTheDate) {
  kit::TimeZone::setDevice(kit::TimeZone::shanghai());
  clock.clock().setWallNow(kit::parseDate("2026-12-15 10:41", "yyyy-MM-dd HH:mm", kit::TimeZone::shanghai()).value());
  ASSERT_TRUE(driver.tap(driver.findAllByText("设置").front()));
  auto picker = driver.find<ZComBoxView>();
  ASSERT_TRUE(picker && picker->pDatePicker);
  driver.finishAnimations();
  const QImage drawn = kit::render::Renderer::render(*window);
  drawn.save(QString::fromStdString(screenshotPath("samples_playback_date_picker").string()));
  auto& wheels = *picker->pDatePicker->pickerView();
  ASSERT_EQ(3, wheels.numberOfComponents());
  EXPECT_EQ("今天", wheels.titleForRow(wheels.selectedRowInComponent(0), 0));
  // Each wheel draws its rows: ink across its column of the panel.
  for (long c = 0; c < 3; ++c) {
    auto wheel = wheels.wheelOfComponent(c);
    ASSERT_TRUE(wheel) << tree();
    const kit::ui::Rect column = wheel->convertRectTo(wheel->bounds(), nullptr);
    EXPECT_GT(ink(drawn, q(column)), 100) << "column " << c << " drawn blank";
  }
  // A tap on the row below the middle band of each wheel.
  for (long c = 0; c < 3; ++c) {
    auto wheel = wheels.wheelOfComponent(c);
    const kit::ui::Point below = wheel->convertPointTo(
        {wheel->bounds().center().x, wheel->bounds().center().y + wheels.rowHeightOfComponent(c)}, nullptr);
    window->sendTap(below);
    driver.finishAnimations();
  }
  ASSERT_TRUE(driver.tap(picker->pBtnOk));
  EXPECT_EQ("2026-12-16 11:42", screen->beginTimeLabel->text()) << "tomorrow, an hour and a minute on";
  EXPECT_FALSE(driver.find<ZComBoxView>());
  kit::TimeZone::setDevice(std::nullopt);
}

TEST_F(PlaybackTest, NoFilesSaysSoAndPlayOnlyResetsTheBar) {
  ASSERT_TRUE(platform->cms->command("records 0"));
  ASSERT_TRUE(driver.tapText("查询"));
  ASSERT_TRUE(overlayShows("该时间段内没有录像"));
  ASSERT_TRUE(until([&] { return overlayGone(); }));
  auto& bar = *screen->controlBar_;
  ASSERT_TRUE(driver.tap(bar.btnPlay_));
  EXPECT_FALSE(bar.btnPlay_->hidden);
  EXPECT_TRUE(bar.btnPause_->hidden);
  EXPECT_FALSE(bar.isStarted_);
  EXPECT_TRUE(platform->cms->linesOf("cuStartPlayBack").empty());

  auto& manager = PlaybackManager::sharedInstance();
  EXPECT_EQ(-1, manager.playBackByFile(0, nullptr));
  EXPECT_EQ(-1, manager.playBackByFile(-1, nullptr));
  EXPECT_EQ(0, manager.timeIntervalOfFile(0));
  EXPECT_FALSE(manager.beginTimeOfFile(-1));
}

TEST_F(PlaybackTest, PlaybackByFileThenByTimeTakeTheirLengthFromWhatPlays) {
  rangeOfYesterday();
  ASSERT_TRUE(platform->cms->command("records 3"));
  ASSERT_TRUE(driver.tapText("查询"));
  auto& manager = PlaybackManager::sharedInstance();
  ASSERT_TRUE(until([&] { return manager.isFileExisted && overlayGone(); }));
  auto& bar = *screen->controlBar_;
  ASSERT_TRUE(driver.tap(bar.btnPlay_));
  ASSERT_TRUE(platform->cms->waitFor([&] { return !platform->cms->linesOf("cuStartPlayBack").empty(); }));
  ASSERT_TRUE(until([&] { return bar.btnStop->enabled() && overlayText().empty(); }));
  EXPECT_EQ(60, bar.totalTime_) << "one file of a minute";
  const auto& sink = screen->playbackView_->videoWnd()->sink();
  ASSERT_TRUE(until([&] { return sink->frameCount() >= 5; })) << "pictures of the file";
  EXPECT_TRUE(bar.btnPlay_->hidden);
  EXPECT_FALSE(bar.btnPause_->hidden);
  // The timer runs every 0.2 s of the (virtual) clock while playing.
  driver.advance(0.2);
  bar.updatePlayProgress(bar.totalTime_ + 5);
  EXPECT_EQ(0, bar.progressSlider_->value());
  EXPECT_EQ(TimeConvert::stringBeginWithHourFromDate(bar.beginTime_), bar.labelStartTime_->text());

  ASSERT_TRUE(driver.tap(bar.btnPause_));
  EXPECT_TRUE(bar.isPaused_);
  ASSERT_TRUE(driver.tap(bar.btnStop));
  EXPECT_FALSE(bar.isStarted_);
  EXPECT_EQ("00:00:00", bar.labelEndTime_->text());

  // By time: the whole queried range (00:00 to 23:59), not the first file.
  manager.isPlayBackByFile = false;
  ASSERT_TRUE(driver.tap(bar.btnPlay_));
  ASSERT_TRUE(platform->cms->waitFor([&] { return !platform->cms->linesOf("cuStartTimePlayback").empty(); }));
  ASSERT_TRUE(until([&] { return bar.btnStop->enabled() && overlayText().empty(); }));
  EXPECT_EQ(23 * 3600 + 59 * 60, bar.totalTime_);
  const uint64_t drawn = sink->frameCount();
  ASSERT_TRUE(until([&] { return sink->frameCount() >= drawn + 5; })) << "pictures of the range";
  EXPECT_EQ("00:00:00", bar.labelStartTime_->text());
  EXPECT_EQ("23:59:00", bar.labelEndTime_->text());
  ASSERT_TRUE(driver.tap(bar.btnStop));
}

// The slider during playback. Held, the progress timer (0.2 s of the
// virtual clock) leaves it and the clock text where the finger is; let go,
// the bar's played time is the dragged position until the timer's next step
// puts the played time back: the screen asks the platform for no seek. Let
// go while paused, it resumes the playback: PLAY again at the media stand-in.
TEST_F(PlaybackTest, TheSliderHoldsTheDraggedPositionAndResumesAPausedPlayback) {
  ASSERT_NO_FATAL_FAILURE(playFirstFile());
  auto& bar = *screen->controlBar_;
  ASSERT_EQ(60, bar.totalTime_);
  const std::string clockText = bar.labelStartTime_->text();
  Drag(*bar.progressSlider_, 30, [&] {
    driver.advance(PlaybackViewController::kTimerSeconds);
    EXPECT_EQ(30, bar.progressSlider_->value()) << "the timer does not move a held slider";
    EXPECT_EQ(clockText, bar.labelStartTime_->text());
  });
  EXPECT_EQ(30, bar.timeLapsed());
  EXPECT_EQ(30, bar.lastSliderValue_);
  driver.advance(PlaybackViewController::kTimerSeconds);
  EXPECT_EQ(bar.timeLapsed(), bar.progressSlider_->value()) << "the timer's step shows the played time";
  EXPECT_NE(30, bar.timeLapsed());

  ASSERT_TRUE(driver.tap(bar.btnPause_));
  ASSERT_TRUE(media_->waitFor([&] { return mediaRequests("PAUSE") == 1; }));
  const size_t plays = mediaRequests("PLAY");
  Drag(*bar.progressSlider_, 40);
  EXPECT_FALSE(bar.isPaused_);
  EXPECT_FALSE(bar.btnPause_->hidden);
  EXPECT_TRUE(bar.btnPlay_->hidden);
  EXPECT_EQ(40, bar.timeLapsed());
  ASSERT_TRUE(media_->waitFor([&] { return mediaRequests("PLAY") == plays + 1; })) << "resumed";
  driver.advance(PlaybackViewController::kTimerSeconds);
  EXPECT_EQ(bar.timeLapsed(), bar.progressSlider_->value()) << "the timer runs again";
  EXPECT_NE(40, bar.timeLapsed());
  ASSERT_TRUE(driver.tap(bar.btnStop));
}

// The mute button flips its pictures and the bar's state; the playback
// screen does not answer it, so the recording's sound stays on.
TEST_F(PlaybackTest, MuteFlipsTheButtonAndLeavesTheSoundOn) {
  ASSERT_NO_FATAL_FAILURE(playFirstFile());
  auto& bar = *screen->controlBar_;
  const long port = playbackPort.load();
  ASSERT_TRUE(playsdk::PlayIsShareSoundPort(port));
  for (const bool muted : {true, false}) {
    ASSERT_TRUE(driver.tap(bar.btnMuteVolume_));
    EXPECT_EQ(muted, bar.isMuted());
    const std::string picture = muted ? "playback_mute" : "playback_volume";
    const auto normal = bar.btnMuteVolume_->imageForState(kit::ui::ControlState::Normal);
    const auto highlighted = bar.btnMuteVolume_->imageForState(kit::ui::ControlState::Highlighted);
    ASSERT_TRUE(normal && highlighted) << muted;
    EXPECT_EQ(picture + "_n", normal->name());
    EXPECT_EQ(picture + "_h", highlighted->name());
    EXPECT_TRUE(playsdk::PlayIsShareSoundPort(port)) << "the sound is left on";
  }
  ASSERT_TRUE(driver.tap(bar.btnStop));
}

// A tap on the playing video, away from the button, shows the centre
// pop-up button (a 0.5 s fade) for 10 s of the clock; a tap while it shows
// hides it; shown again, it stays its whole 10 s, whatever the first
// showing had left pending.
TEST_F(PlaybackTest, ATapOnTheVideoShowsThePopUpButtonForItsTime) {
  ASSERT_NO_FATAL_FAILURE(playFirstFile());
  auto& area = *screen->playbackView_;
  auto& button = *area.popupBtn_;
  const kit::ui::Point corner = area.convertPointTo({20, 20}, nullptr);
  auto tapVideo = [&] {
    window->sendTap(corner);
    driver.runPending();
  };
  EXPECT_EQ(0, button.alpha);
  tapVideo();
  EXPECT_TRUE(area.bPopup_);
  driver.advance(PlayBackView::kPopupFadeSeconds);
  EXPECT_EQ(1, button.alpha);
  const auto shot = std::filesystem::path(VT_BINARY_DIR) / "screenshots" / "samples_playback_popup.png";
  EXPECT_TRUE(kit::render::Renderer::saveScreenshot(*window, shot.string()));
  driver.advance(PlayBackView::kPopupShownSeconds - 1);
  EXPECT_EQ(1, button.alpha) << "shown for its time";
  driver.advance(1);
  driver.finishAnimations();
  EXPECT_EQ(0, button.alpha) << "gone after its time";
  EXPECT_FALSE(area.bPopup_);

  tapVideo();  // shown
  driver.advance(2);
  tapVideo();  // hidden by the user
  driver.finishAnimations();
  EXPECT_EQ(0, button.alpha);
  EXPECT_FALSE(area.bPopup_);
  driver.advance(2);
  tapVideo();  // shown again, 4 s after the first showing
  driver.advance(PlayBackView::kPopupShownSeconds - 1);
  driver.finishAnimations();
  EXPECT_EQ(1, button.alpha) << "the first showing's hide does not cut the second one short";
  EXPECT_TRUE(area.bPopup_);
  driver.advance(1);
  driver.finishAnimations();
  EXPECT_EQ(0, button.alpha);

  area.hidePopMenu(false);
  EXPECT_EQ(1, button.alpha) << "at once";
  area.hidePopMenu(true);
  EXPECT_EQ(0, button.alpha);
  ASSERT_TRUE(driver.tap(screen->controlBar_->btnStop));
}

// Under the slider's thumb the bar shows the time played, in the clock text
// of a time interval, following the thumb: held by a finger it moves with
// the thumb and still tells the time played; let go, it tells the dragged
// position, until the timer's next step puts the platform's played time
// back. No text while the length is unknown or after a stop.
TEST_F(PlaybackTest, TheElapsedTimeFollowsTheThumb) {
  auto& bar = *screen->controlBar_;
  EXPECT_EQ("", bar.labelLapsed_->text()) << "no length yet";
  ASSERT_NO_FATAL_FAILURE(playFirstFile());
  ASSERT_EQ(60, bar.totalTime_);
  const kit::ui::Rect slider = bar.progressSlider_->frame();
  const double below = PlayControlBar::kLapsedBelowSlider;  // points, at any scale
  auto expectUnderThumb = [&](const std::string& where) {
    const kit::ui::Rect label = bar.labelLapsed_->frame();
    EXPECT_NEAR(slider.origin.x + bar.progressSlider_->value() / 60 * slider.size.width, label.origin.x, 0.01)
        << where;
    EXPECT_NEAR(slider.origin.y + below, label.origin.y, 0.01) << where;
    EXPECT_EQ(PlayControlBar::kLapsedWidth, label.size.width) << where;
    EXPECT_EQ(PlayControlBar::kLapsedHeight, label.size.height) << where;
    EXPECT_EQ(PlayControlBar::formatTimeFromTimeInterval(bar.timeLapsed()), bar.labelLapsed_->text()) << where;
  };
  driver.advance(PlaybackViewController::kTimerSeconds);
  expectUnderThumb("the timer's step");
  const double played = bar.timeLapsed();
  Drag(*bar.progressSlider_, 45, [&] {
    expectUnderThumb("held at 45");
    EXPECT_EQ(played, bar.timeLapsed());
  });
  EXPECT_EQ("00:00:45", bar.labelLapsed_->text());
  expectUnderThumb("let go at 45");
  EXPECT_NEAR(slider.origin.x + 0.75 * slider.size.width, bar.labelLapsed_->frame().origin.x, 0.01);
  const auto shot = std::filesystem::path(VT_BINARY_DIR) / "screenshots" / "samples_playback_elapsed.png";
  EXPECT_TRUE(kit::render::Renderer::saveScreenshot(*window, shot.string()));
  driver.advance(PlaybackViewController::kTimerSeconds);
  expectUnderThumb("the next step");
  ASSERT_TRUE(driver.tap(bar.btnStop));
  EXPECT_EQ("", bar.labelLapsed_->text()) << "stopped: nothing played";
  EXPECT_NEAR(slider.origin.x, bar.labelLapsed_->frame().origin.x, 0.01);
}

// The media stand-in sends the whole file the moment it accepts the
// playback, its first key picture at once: the port plays before the platform
// is asked for the stream, so none of it is lost and every picture is drawn.
class PlaybackBurstTest : public PlaybackTest {
 protected:
  PlaybackBurstTest() { pace_ = 0; }
};

TEST_F(PlaybackBurstTest, AFileSentAtOnceIsDrawnWhole) {
  ASSERT_NO_FATAL_FAILURE(playFirstFile());
  constexpr uint64_t kClipPictures = 2 * 25;
  const auto& sink = screen->playbackView_->videoWnd()->sink();
  EXPECT_TRUE(until([&] { return sink->frameCount() >= kClipPictures; })) << sink->frameCount();
  ASSERT_TRUE(driver.tap(screen->controlBar_->btnStop));
}

// Leaving the screen while it plays stops the playback at the platform and
// gives the port back, as the stop button does.
TEST_F(PlaybackTest, LeavingTheScreenStopsItsPlayback) {
  ASSERT_NO_FATAL_FAILURE(playFirstFile());
  ASSERT_GE(playbackPort.load(), 0);
  window->setRootViewController(nullptr);
  EXPECT_EQ(-1, playbackPort.load());
  EXPECT_EQ(1u, platform->cms->linesOf("cuStopPlayBack").size());
  EXPECT_FALSE(screen->controlBar_->isStarted_);
}

// The platform answers the start a second late: a user who leaves while the
// opening waits finds no playback left behind once it has opened.
class PlaybackSlowStartTest : public PlaybackTest {
 protected:
  PlaybackSlowStartTest() { cmsFaults_ = {"cuStartPlayBack:delay=1"}; }
};

TEST_F(PlaybackSlowStartTest, LeavingDuringTheOpeningStopsThePlaybackOnceOpened) {
  rangeOfYesterday();
  ASSERT_TRUE(platform->cms->command("records 3"));
  ASSERT_TRUE(driver.tapText("查询"));
  ASSERT_TRUE(until([&] { return PlaybackManager::sharedInstance().isFileExisted && overlayGone(); }));
  ASSERT_TRUE(driver.tap(screen->controlBar_->btnPlay_));
  ASSERT_TRUE(platform->cms->waitFor([&] { return !platform->cms->linesOf("cuStartPlayBack").empty(); }));
  window->setRootViewController(nullptr);
  EXPECT_TRUE(platform->cms->linesOf("cuStopPlayBack").empty()) << "nothing to stop before the opening ends";
  ASSERT_TRUE(kit::waitForGlobalWork(30s));
  ASSERT_TRUE(until([&] { return !platform->cms->linesOf("cuStopPlayBack").empty(); }));
  EXPECT_EQ(-1, playbackPort.load());
  EXPECT_FALSE(screen->controlBar_->isStarted_);
}

TEST_F(PlaybackTest, ARefusedStartSaysSoAndResetsTheBar) {
  rangeOfYesterday();
  ASSERT_TRUE(platform->cms->command("records 2"));
  ASSERT_TRUE(platform->cms->command("refuse cuStartPlayBack 500"));
  ASSERT_TRUE(driver.tapText("查询"));
  ASSERT_TRUE(until([&] { return PlaybackManager::sharedInstance().isFileExisted && overlayGone(); }));
  auto& bar = *screen->controlBar_;
  ASSERT_TRUE(driver.tap(bar.btnPlay_));
  ASSERT_TRUE(overlayShows("播放失败"));
  ASSERT_TRUE(until([&] { return !bar.btnPlay_->hidden && !bar.isStarted_; }));
  EXPECT_FALSE(bar.btnStop->enabled());
}

}  // namespace
}  // namespace app::samples
