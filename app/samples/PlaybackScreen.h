#pragma once
// The sample playback screen: the range, record type, source and playback
// type (picked with ZComBoxView), the query of the chosen camera's records,
// and their playback in a video area (PlayBackView) with a control bar
// (PlayControlBar: play, pause, stop, mute, clock times and a progress
// slider) driven by a 0.2 s progress timer on the main run loop. The query
// and the opening run on the waiting overlay's worker; their results come
// back on the main queue. A playback whose stream the play port refuses as
// one it cannot parse is stopped and said as a failed one. Main thread
// otherwise.
#include <memory>
#include <string>

#include "app/liveview/VSVideoWnd.h"
#include "app/samples/SampleScene.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Slider.h"

namespace app::samples {

class PlayBackViewDelagate {
 public:
  virtual ~PlayBackViewDelagate() = default;
  virtual bool respondsToPopMenuClicked() const { return false; }
  virtual void playBackViewPopMenuClicked() {}
};

class PlayControlDelegate {
 public:
  virtual ~PlayControlDelegate() = default;
  virtual void playControlOpenPlay() {}
  virtual void playControlPausePlay(bool pause) {}
  virtual void playControlStopPlay() {}
  virtual bool respondsToMuted() const { return false; }
  virtual void playControlMuted(bool muted) {}
  virtual bool respondsToSliderValueChanged() const { return false; }
  virtual void playControlSliderValueChanged(double seconds) {}
};

// The video area. A tap shows the centre pop-up button (faded in, and out
// again after kPopupShownSeconds unless a tap hides it first) or hides it.
class PlayBackView : public kit::ui::View {
 public:
  static constexpr double kDesignWidth = 718, kDesignHeight = 524, kPopupSide = 84;
  static constexpr double kPopupShownSeconds = 10, kPopupFadeSeconds = 0.5;
  static std::shared_ptr<PlayBackView> initWithFrame(const kit::ui::Rect& frame, PlayBackViewDelagate* delegate);
  explicit PlayBackView(const kit::ui::Rect& frame) : kit::ui::View(frame) {}
  ~PlayBackView() override;

  PlayBackViewDelagate* delegate_ = nullptr;  // the screen, which owns this view
  std::shared_ptr<app::liveview::VSVideoWnd> videoWnd_;
  std::shared_ptr<kit::ui::Button> popupBtn_;
  bool bPopup_ = false;  // the pop-up button is meant to be visible

  const std::shared_ptr<app::liveview::VSVideoWnd>& videoWnd() const { return videoWnd_; }
  // The tap on the view.
  void handlePanGesture();
  void showPopupByAlpha(double alpha, bool animated);
  void hidePopupButton();
  // Alpha 0 (hide) or 1 at once.
  void hidePopMenu(bool hide);
  void popupBtnClicked();

 private:
  // The pending hide of a shown button; a later show replaces it, so a
  // button shown again stays its full time.
  kit::TimerId hideTimer_ = 0;
};

// The control bar. Under the slider's thumb it shows the time played so far
// (the elapsed-time label), following the thumb as it moves.
class PlayControlBar : public kit::ui::View {
 public:
  static constexpr double kDesignWidth = 720, kDesignHeight = 75, kSliderWidth = 393;
  // The elapsed-time label: its size, how far below the slider's top it sits
  // (in design units) and its type size.
  static constexpr double kLapsedWidth = 30, kLapsedHeight = 20, kLapsedBelowSlider = 25, kLapsedFontSize = 13;
  static std::shared_ptr<PlayControlBar> initWithFrame(const kit::ui::Rect& frame, PlayControlDelegate* delegate);
  explicit PlayControlBar(const kit::ui::Rect& frame) : kit::ui::View(frame) {}

  std::shared_ptr<kit::ui::Button> btnPlay_, btnPause_, btnStop, btnMuteVolume_;
  std::shared_ptr<kit::ui::Label> labelStartTime_, labelEndTime_;
  std::shared_ptr<kit::ui::Slider> progressSlider_;
  std::shared_ptr<kit::ui::Label> labelLapsed_;  // the elapsed time under the thumb
  bool isStarted_ = false, isPaused_ = false, isMuted_ = false;
  double totalTime_ = 0, lastSliderValue_ = 0, timeLapsed_ = 0;
  PlayControlDelegate* delegate_ = nullptr;  // the screen, which owns this bar
  kit::WallTime beginTime_;

  void setBeginTime(kit::WallTime begin, kit::WallTime end);
  void setTimeInterval(double seconds);
  void updatePlayProgress(double seconds);
  void openPlay();
  void stopPlay();
  void resetOpenFailed();
  void setMuted(bool muted);
  bool isMuted() const { return isMuted_; }
  double timeLapsed() const { return timeLapsed_; }
  void seekTime(double seconds);
  static std::string formatFromInt(int value);
  static std::string formatTimeFromTimeInterval(double seconds);
  // The drawing step: the elapsed-time label under the thumb (no text while
  // the length is 0 or the playback is not started), after every change of
  // the slider, the played time or the bar's state.
  void drawLapsedTime();
  void drawLeftAlignedLableInRect(const kit::ui::Rect& rect);

  void onOpenClicked();
  void onPauseClicked();
  void onStopClicked();
  void onMutedClick();
  void sliderValuaChanged();
};

class PlaybackViewController : public SampleScene, public PlayBackViewDelagate, public PlayControlDelegate {
 public:
  static constexpr double kTimerSeconds = 0.2;
  static constexpr double kTipDelay = 1.5;
  // How often a tip waiting for the opening's overlay to go asks again.
  static constexpr int kTipRetryMs = 100;

  PlaybackViewController() : SampleScene("PlaybackViewController") {}
  ~PlaybackViewController() override { stopTimer(); }

  std::shared_ptr<PlayBackView> playbackView_;
  std::shared_ptr<PlayControlBar> controlBar_;
  std::shared_ptr<kit::Timer> progressTimer_;
  kit::ui::View* pView = nullptr;  // the key window at load; the application keeps it
  // Outlets
  std::shared_ptr<kit::ui::Label> beginTimeLabel, endTimeLabel, recordTypeLabel, recordResourceLabel,
      playbackTypeLabel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Leaving the screen stops what it plays: the platform's stream and the
  // port would otherwise run on with nothing to show them.
  void viewWillDisappear(bool animated) override;
  void onBtnQueryRecord();
  void onBtnSetBeginTime();
  void onBtnSetEndTime();
  void setTime();
  void onBtnSetRecordType();
  void onBtnSetRecordResource();
  void onBtnSetPlaybackType();
  void setTimeText(const kit::Notification& note);
  // The query on the overlay's worker: the range as the labels read when it started.
  void threadQueryRecord(const std::string& begin, const std::string& end);
  void threadOpenPlayback();
  // A playback shown started whose stream the play port refused: stops it as
  // the stop button does and says "播放失败".
  void stopIfRefused();
  void sayPlayFailed();

  // Control bar delegate
  void playControlOpenPlay() override;
  void playControlPausePlay(bool pause) override;
  void playControlStopPlay() override;

  void startTimer();
  void stopTimer();
  void pauseTimer();
  void resumeTimer();
  void timerProcess();

 private:
  kit::ObserverToken timeObserver_, typeObserver_, resourceObserver_, playbackTypeObserver_;
  // Between appearing and disappearing (main thread): an opening that ends
  // after the screen went stops its playback at once.
  bool onScreen_ = false;
};

}  // namespace app::samples
