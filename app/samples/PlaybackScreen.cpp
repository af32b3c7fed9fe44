/*
 * Shows recorded video with a control bar under it, and lets the user choose the range, record
 * type, source and playback mode. Taps on the bar change its own state first and then go to the
 * controller as delegate calls. The controller runs the blocking query and start on the waiting
 * overlay's worker and brings results back through the main queue. Picker choices return as
 * notifications that update the labels. While a playback runs, a repeating timer copies the played
 * time into the bar, and the stop button's enabled state tells the controller whether a playback
 * is open.
 */
#include "app/samples/PlaybackScreen.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "app/foundation/VTFont.h"
#include "app/liveview/VSHudPrecess.h"
#include "app/samples/PlaybackManager.h"
#include "app/samples/ZComBoxView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/Window.h"

namespace app::samples {

using app::liveview::VSHudPrecess;
using kit::ui::Button;
using kit::ui::Color;
using kit::ui::ControlEvent;
using kit::ui::ControlState;
using kit::ui::Rect;

namespace {

const char* const kZeroClock = "00:00:00";
const char* const kQueryFailed = "查询失败";
const char* const kNoRecords = "该时间段内没有录像";
// What a query that found recordings says: how many.
std::string FoundRecords(int32_t count) { return "该时间段内共有" + std::to_string(count) + "个录像"; }
const char* const kRequesting = "正在请求码流...";
const char* const kPlayFailed = "播放失败";
// Used both to write a picked time into a label and to read the labels back for the query, so the
// two must stay in step. The default texts in viewDidLoad follow it too. It has no seconds: an end
// of 23:59 is queried as 23:59:00.
const char* const kLabelPattern = "yyyy-MM-dd HH:mm";

// Going through float rounds the factor to single precision, and the views built here take their
// scaled sizes from that rounded value.
double Scale(double width, double design) { return static_cast<float>(width / design); }

// The name is a stem for two pictures: playback_stop loads playback_stop_n for the normal state
// and playback_stop_h for the highlighted one.
std::shared_ptr<Button> ImageButton(const std::string& image, const Rect& frame) {
  auto button = Button::buttonWithType(kit::ui::ButtonType::Custom);
  button->setFrame(frame);
  button->setImage(kit::ui::Image::imageNamed(image + "_n"));
  button->setImage(kit::ui::Image::imageNamed(image + "_h"), ControlState::Highlighted);
  return button;
}

std::shared_ptr<kit::ui::Label> ClockLabel(const Rect& frame) {
  auto label = std::make_shared<kit::ui::Label>(frame);
  label->textColor = Color::whiteColor();
  label->adjustsFontSizeToFitWidth = true;
  label->setText(kZeroClock);
  return label;
}

}  // namespace

// ---- PlayBackView

std::shared_ptr<PlayBackView> PlayBackView::initWithFrame(const Rect& frame, PlayBackViewDelagate* delegate) {
  // The height passed in is replaced by the design height at the width's scale, so a caller that
  // places something below must read the frame back from the view.
  const double s = Scale(frame.size.width, kDesignWidth);
  Rect fixed = frame;
  fixed.size.height = kDesignHeight * s;
  auto view = std::make_shared<PlayBackView>(fixed);
  view->delegate_ = delegate;
  auto area = std::make_shared<kit::ui::View>(Rect{0, 0, fixed.size.width, fixed.size.height});
  area->backgroundColor = Color::rgb(47, 63, 81);
  // The picture area takes no touches itself; the tap recognizer sits on the outer view.
  area->userInteractionEnabled = false;
  view->addSubview(area);
  view->videoWnd_ = std::make_shared<app::liveview::VSVideoWnd>(area->bounds());
  area->addSubview(view->videoWnd_);
  const double side = kPopupSide * s;
  view->popupBtn_ = ImageButton("playback_add",
                                {(fixed.size.width - side) / 2, (fixed.size.height - side) / 2, side, side});
  // Starts invisible through alpha, not hidden, because showPopupByAlpha fades this same value in
  // and out.
  view->popupBtn_->alpha = 0;
  view->popupBtn_->addTarget(view.get(), &PlayBackView::popupBtnClicked, ControlEvent::TouchUpInside);
  view->addSubview(view->popupBtn_);
  auto tap = std::make_shared<kit::ui::TapGestureRecognizer>();
  tap->addTarget(view.get(), &PlayBackView::handlePanGesture);
  view->addGestureRecognizer(tap);
  return view;
}

PlayBackView::~PlayBackView() {
  if (hideTimer_) kit::RunLoop::main().cancel(hideTimer_);
}

// Each tap toggles the button. Showing it also starts a timer that hides it again after
// kPopupShownSeconds.
void PlayBackView::handlePanGesture() {
  if (bPopup_) {
    showPopupByAlpha(0, true);
  } else {
    showPopupByAlpha(1, true);
    // A timer left from an earlier showing would otherwise hide the button too early. Hiding by
    // tap does not cancel the timer, so it may still run at this point.
    if (hideTimer_) kit::RunLoop::main().cancel(hideTimer_);
    std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
    hideTimer_ = kit::RunLoop::main().postAfter(
        std::chrono::milliseconds(static_cast<int>(kPopupShownSeconds * 1000)), [weak] {
          if (auto self = std::static_pointer_cast<PlayBackView>(weak.lock())) {
            // The timer has fired and its id is spent; 0 keeps the destructor and the next tap
            // from cancelling it again.
            self->hideTimer_ = 0;
            self->hidePopupButton();
          }
        });
  }
  bPopup_ = !bPopup_;
}

void PlayBackView::showPopupByAlpha(double alpha, bool animated) {
  auto button = popupBtn_;
  if (!animated) {
    button->alpha = alpha;
    return;
  }
  // The closure holds the button by shared pointer, so the fade can finish even if the view goes
  // first.
  kit::ui::View::animateWithDuration(kPopupFadeSeconds, [button, alpha] { button->alpha = alpha; });
}

void PlayBackView::hidePopupButton() {
  // The timer may fire after a tap has already hidden the button; there is then nothing left to
  // fade.
  if (!bPopup_) return;
  showPopupByAlpha(0, true);
  bPopup_ = false;
}

// Sets the alpha at once, without a fade, and touches neither bPopup_ nor the hide timer.
void PlayBackView::hidePopMenu(bool hide) { showPopupByAlpha(hide ? 0 : 1, false); }

void PlayBackView::popupBtnClicked() {
  if (delegate_ && delegate_->respondsToPopMenuClicked()) delegate_->playBackViewPopMenuClicked();
}

// ---- PlayControlBar

std::shared_ptr<PlayControlBar> PlayControlBar::initWithFrame(const Rect& frame, PlayControlDelegate* delegate) {
  const double s = Scale(frame.size.width, kDesignWidth);
  Rect fixed = frame;
  fixed.size.height = kDesignHeight * s;
  auto bar = std::make_shared<PlayControlBar>(fixed);
  bar->delegate_ = delegate;
  bar->backgroundColor = Color::rgb(52, 59, 70);
  // What the bar draws stays within it, the time played under the thumb
  // too: a bar too short to hold it below the thumb (the sample screen's, 300
  // points wide) shows the time in its start label only, never under the thumb.
  bar->clipsToBounds = true;
  // A placeholder until setBeginTime gives the real start; updatePlayProgress adds the played
  // seconds to it.
  bar->beginTime_ = kit::Dates::now();
  PlayControlBar* b = bar.get();
  bar->btnPlay_ = ImageButton("playback_play", {10 * s, 10 * s, 50 * s, 50 * s});
  bar->btnPlay_->addTarget(b, &PlayControlBar::onOpenClicked, ControlEvent::TouchUpInside);
  // Play and pause share one place, and the bar's methods show one while hiding the other.
  bar->btnPause_ = ImageButton("playback_pause", {10 * s, 10 * s, 50 * s, 50 * s});
  bar->btnPause_->addTarget(b, &PlayControlBar::onPauseClicked, ControlEvent::TouchUpInside);
  bar->btnPause_->hidden = true;
  bar->btnStop = ImageButton("playback_stop", {70 * s, 10 * s, 50 * s, 50 * s});
  bar->btnStop->addTarget(b, &PlayControlBar::onStopClicked, ControlEvent::TouchUpInside);
  // Enabled by openPlay alone and disabled again by stopPlay and resetOpenFailed. The controller
  // reads this state as the sign of an open playback, so a new path that opens or closes one must
  // keep it right.
  bar->btnStop->setEnabled(false);
  bar->btnMuteVolume_ = ImageButton("playback_volume", {130 * s, 10 * s, 50 * s, 50 * s});
  bar->btnMuteVolume_->addTarget(b, &PlayControlBar::onMutedClick, ControlEvent::TouchUpInside);
  bar->labelStartTime_ = ClockLabel({194 * s, 20 * s, 61 * s, 15});
  // The slider is placed from the start label's right edge and the end label from the slider's, so
  // a change to one width moves what follows.
  const double sliderX = bar->labelStartTime_->frame().maxX() + 2;
  bar->progressSlider_ = std::make_shared<kit::ui::Slider>(Rect{sliderX, 20 * s, kSliderWidth * s, 31 * s});
  // The seek is sent when the finger lifts, not while it drags, so one drag asks for one position.
  bar->progressSlider_->addTarget(b, &PlayControlBar::sliderValuaChanged, ControlEvent::TouchUpInside);
  // The thumb moved (a finger, or the played time): the label follows it.
  bar->progressSlider_->addTarget(b, &PlayControlBar::drawLapsedTime, ControlEvent::ValueChanged);
  bar->progressSlider_->setEnabled(false);
  bar->labelEndTime_ = ClockLabel({bar->progressSlider_->frame().maxX() + 2, 20 * s, 61 * s, 15});
  bar->labelLapsed_ = std::make_shared<kit::ui::Label>(Rect{});
  bar->labelLapsed_->textColor = Color::whiteColor();
  bar->labelLapsed_->backgroundColor = Color::clear();
  bar->labelLapsed_->font = app::VTFont::systemFontOfSize(kLapsedFontSize);
  bar->labelLapsed_->textAlignment = kit::ui::TextAlignment::Left;
  bar->labelLapsed_->adjustsFontSizeToFitWidth = true;
  bar->labelLapsed_->userInteractionEnabled = false;
  for (const std::shared_ptr<kit::ui::View>& v :
       {std::shared_ptr<kit::ui::View>(bar->btnPlay_), std::shared_ptr<kit::ui::View>(bar->btnPause_),
        std::shared_ptr<kit::ui::View>(bar->btnStop), std::shared_ptr<kit::ui::View>(bar->btnMuteVolume_),
        std::shared_ptr<kit::ui::View>(bar->labelStartTime_), std::shared_ptr<kit::ui::View>(bar->progressSlider_),
        std::shared_ptr<kit::ui::View>(bar->labelEndTime_), std::shared_ptr<kit::ui::View>(bar->labelLapsed_)})
    bar->addSubview(v);
  // Gives the label its first frame; it was created with an empty one.
  bar->drawLapsedTime();
  return bar;
}

void PlayControlBar::drawLapsedTime() {
  // The label's place follows the thumb along the slider's own width (the
  // design's 393 units, scaled as the slider is), 25 points below the
  // slider's top whatever the scale: clear of the thumb, which is drawn at
  // its own size over a slider that a narrow bar makes thinner.
  const Rect slider = progressSlider_->frame();
  // With a value of 30, a total of 120 and a slider 200 wide, the label sits 50 along. The test
  // against 0 avoids dividing before a length is known.
  const double along = totalTime_ != 0 ? progressSlider_->value() * slider.size.width / totalTime_ : 0;
  drawLeftAlignedLableInRect({slider.origin.x + along, slider.origin.y + kLapsedBelowSlider, kLapsedWidth,
                              kLapsedHeight});
}

void PlayControlBar::drawLeftAlignedLableInRect(const Rect& rect) {
  labelLapsed_->setFrame(rect);
  // Only a started playback has a time played (a stopped bar keeps its last
  // one, with the thumb back at 0).
  labelLapsed_->setText(totalTime_ != 0 && isStarted_ ? formatTimeFromTimeInterval(timeLapsed_) : "");
}

void PlayControlBar::setBeginTime(kit::WallTime begin, kit::WallTime end) {
  beginTime_ = begin;
  labelStartTime_->setText(TimeConvert::stringBeginWithHourFromDate(begin));
  labelEndTime_->setText(TimeConvert::stringBeginWithHourFromDate(end));
}

// The length is stored before drawLapsedTime, which divides by it, and the slider gets its range
// before its value, so 0 is set within the new range.
void PlayControlBar::setTimeInterval(double seconds) {
  totalTime_ = seconds;
  progressSlider_->minimumValue = 0;
  progressSlider_->maximumValue = seconds;
  progressSlider_->setValue(0);
  drawLapsedTime();
}

void PlayControlBar::updatePlayProgress(double p) {
  // A time outside the playback goes to 0, not to the nearer end: 130 in a playback of 120 seconds
  // shows 0.
  if (p < 0 || p > totalTime_) p = 0;
  timeLapsed_ = p;
  // While a finger holds the thumb, the played time must not pull it away, so the slider and start
  // label wait. timeLapsed_ is still updated.
  if (!progressSlider_->isTracking()) {
    progressSlider_->setValue(p);
    // The start label shows the clock time being played: a begin of 10:00:00 with 90 seconds
    // played reads 10:01:30.
    labelStartTime_->setText(TimeConvert::stringBeginWithHourFromDate(
        kit::Dates::fromUnixSeconds(kit::Dates::unixSeconds(beginTime_) + p)));
  }
  drawLapsedTime();
}

// Called once the platform has accepted the start. setTimeInterval has to come first, because the
// played time stays blank while totalTime_ is 0.
void PlayControlBar::openPlay() {
  isStarted_ = true;
  btnPlay_->hidden = true;
  btnPause_->hidden = false;
  btnStop->setEnabled(true);
  progressSlider_->setEnabled(true);
  timeLapsed_ = 0;
  drawLapsedTime();
}

// Resets the bar alone; stopping the platform is the delegate's part. isStarted_ is cleared before
// the redraw so that the played time goes blank.
void PlayControlBar::stopPlay() {
  btnStop->setEnabled(false);
  progressSlider_->setEnabled(false);
  btnPlay_->hidden = false;
  btnPause_->hidden = true;
  isStarted_ = false;
  isPaused_ = false;
  labelStartTime_->setText(kZeroClock);
  labelEndTime_->setText(kZeroClock);
  progressSlider_->setValue(0);
  drawLapsedTime();
}

// Takes back what onOpenClicked set ahead of the answer, so that the next press opens again
// instead of being taken for a resume. The clock labels keep their text.
void PlayControlBar::resetOpenFailed() {
  isStarted_ = false;
  btnPlay_->hidden = false;
  btnPause_->hidden = true;
  btnStop->setEnabled(false);
  progressSlider_->setEnabled(false);
  timeLapsed_ = 0;
  drawLapsedTime();
}

// Changes the pictures only; isMuted_ is kept by onMutedClick.
void PlayControlBar::setMuted(bool muted) {
  const std::string image = muted ? "playback_mute" : "playback_volume";
  btnMuteVolume_->setImage(kit::ui::Image::imageNamed(image + "_n"));
  btnMuteVolume_->setImage(kit::ui::Image::imageNamed(image + "_h"), ControlState::Highlighted);
}

// Moves the played time by d seconds and stops one second short of the end: at 115 of 120, a step
// of 10 gives 119. Only the label is redrawn; the slider and the platform are not told.
void PlayControlBar::seekTime(double d) {
  timeLapsed_ += d;
  if (timeLapsed_ >= totalTime_) {
    timeLapsed_ = totalTime_ - 1;
  } else if (timeLapsed_ <= 0) {
    timeLapsed_ = 0;
  }
  drawLapsedTime();
}

std::string PlayControlBar::formatFromInt(int value) { return PlaybackManager::formatFromInt(value); }

// For 3725 seconds this gives 1 hour and a rest of 125, hence 01:02:05. Fractions of a second are
// dropped.
std::string PlayControlBar::formatTimeFromTimeInterval(double t) {
  const int hours = static_cast<int>(t / 3600);
  const int rest = static_cast<int>(t) % 3600;
  return formatFromInt(hours) + ":" + formatFromInt(rest / 60) + ":" + formatFromInt(rest % 60);
}

void PlayControlBar::onOpenClicked() {
  btnPlay_->hidden = true;
  btnPause_->hidden = false;
  // The same button opens and resumes: once a playback is started, a press can only mean resume.
  if (isStarted_) {
    isPaused_ = false;
    if (delegate_) delegate_->playControlPausePlay(false);
  } else {
    // Set before the delegate call, because playControlOpenPlay may call resetOpenFailed at once,
    // and that has to be the last word on isStarted_.
    isStarted_ = true;
    if (delegate_) delegate_->playControlOpenPlay();
  }
}

void PlayControlBar::onPauseClicked() {
  btnPause_->hidden = true;
  btnPlay_->hidden = false;
  isPaused_ = true;
  if (delegate_) delegate_->playControlPausePlay(true);
}

void PlayControlBar::onStopClicked() {
  // The bar is reset first, which disables the stop button, so a later stopIfRefused finds nothing
  // open and does not stop twice.
  stopPlay();
  if (delegate_) delegate_->playControlStopPlay();
}

void PlayControlBar::onMutedClick() {
  isMuted_ = !isMuted_;
  setMuted(isMuted_);
  if (delegate_ && delegate_->respondsToMuted()) delegate_->playControlMuted(isMuted_);
}

void PlayControlBar::sliderValuaChanged() {
  double value = progressSlider_->value();
  // A release where the last one ended sends no seek. A release at the very end is sent as one
  // second before it, so 120 of 120 asks for 119.
  if (value != lastSliderValue_ && delegate_ && delegate_->respondsToSliderValueChanged()) {
    if (value >= totalTime_) value = totalTime_ - 1;
    delegate_->playControlSliderValueChanged(value);
  }
  // Seeking in a paused playback resumes it; isStarted_ is still true then, so onOpenClicked takes
  // its resume branch.
  if (isPaused_) onOpenClicked();
  lastSliderValue_ = progressSlider_->value();
  timeLapsed_ = lastSliderValue_;
  drawLapsedTime();
}

// ---- PlaybackViewController

void PlaybackViewController::viewDidLoad() {
  playbackView_ = PlayBackView::initWithFrame({10, 70, 300, 400}, this);
  view()->addSubview(playbackView_);
  // Uses the height the view worked out for itself, not the 400 passed in, plus the view's top of
  // 70, so the bar touches the picture's lower edge.
  controlBar_ = PlayControlBar::initWithFrame({10, playbackView_->frame().size.height + 70, 300, 400}, this);
  view()->addSubview(controlBar_);
  auto& manager = PlaybackManager::sharedInstance();
  manager.initPlaybackManager();
  // The timer is made once and parked straight away; it ticks only after resumeTimer, when a
  // playback opens or goes on.
  startTimer();
  pauseTimer();
  const std::string today = kit::formatDate(kit::Dates::now(), "yyyy-MM-dd").valueOr("");
  beginTimeLabel->setText(today + " 00:00");
  endTimeLabel->setText(today + " 23:59");
  recordTypeLabel->setText("全部录像");
  recordResourceLabel->setText("平台录像");
  playbackTypeLabel->setText("按文件回放");
  // These values must match the three texts set above, since the labels are all the user sees of
  // the manager's choices. The manager outlives the screen, so choices from an earlier visit are
  // overwritten here.
  manager.recordResourceValue = 3;
  manager.recordTypeValue = 0;
  manager.isPlayBackByFile = true;
  // The manager lives as long as the process and keeps this handler, so a strong reference would
  // keep the screen alive with it.
  std::weak_ptr<kit::ui::Responder> refused = weak_from_this();
  manager.setRefusalHandler([refused] {
    if (auto self = std::static_pointer_cast<PlaybackViewController>(refused.lock())) self->stopIfRefused();
  });
  pView = kit::ui::Application::shared().keyWindow();
  // Without a key window the pickers cannot open either, so there would be no choices to observe.
  // The refusal handler is set before this return because playback does not depend on the window.
  if (!pView) return;
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  auto& center = kit::NotificationCenter::defaultCenter();
  // Builds one observer for each label that just shows a text: it takes the label member and the
  // key to read from the note. A note without that key empties the label.
  auto labelFrom = [weak](std::shared_ptr<kit::ui::Label> PlaybackViewController::*label, const char* key) {
    return [weak, label, key](const kit::Notification& note) {
      if (auto self = std::static_pointer_cast<PlaybackViewController>(weak.lock()))
        ((*self).*label)->setText(note.userInfo[key].textOr(""));
    };
  };
  // The picked time needs its own handler: it arrives as a number and may belong to either of two
  // labels.
  timeObserver_ = center.observe(ZComBoxView::kTimeNotification, [weak](const kit::Notification& note) {
    if (auto self = std::static_pointer_cast<PlaybackViewController>(weak.lock())) self->setTimeText(note);
  });
  typeObserver_ = center.observe(ZComBoxView::kRecordTypeNotification,
                                 labelFrom(&PlaybackViewController::recordTypeLabel, "recordTypeText"));
  resourceObserver_ = center.observe(ZComBoxView::kRecordResourceNotification,
                                     labelFrom(&PlaybackViewController::recordResourceLabel, "recordResourceText"));
  playbackTypeObserver_ = center.observe(ZComBoxView::kPlaybackTypeNotification,
                                         labelFrom(&PlaybackViewController::playbackTypeLabel, "playbackTypeText"));
}

// Read when an opening ends, to tell whether the screen is still there to show the playback.
void PlaybackViewController::viewWillAppear(bool) { onScreen_ = true; }

void PlaybackViewController::viewWillDisappear(bool animated) {
  SampleScene::viewWillDisappear(animated);
  onScreen_ = false;
  // Playing (or paused): what the stop button does. An opening still on the
  // overlay's worker is stopped when it ends.
  if (controlBar_ && controlBar_->btnStop->enabled()) controlBar_->onStopClicked();
}

void PlaybackViewController::onBtnQueryRecord() {
  auto self = std::static_pointer_cast<PlaybackViewController>(shared_from_this());
  // The label texts are copied here on the main thread, so the worker does not touch the labels.
  // The strong reference keeps the screen alive until the query ends.
  VSHudPrecess::sharedInstance().showWaiting(
      "", [self, begin = beginTimeLabel->text(), end = endTimeLabel->text()] { self->threadQueryRecord(begin, end); },
      nullptr);
}

void PlaybackViewController::threadQueryRecord(const std::string& beginText, const std::string& endText) {
  const auto begin = kit::parseDate(beginText, kLabelPattern, kit::TimeZone::device());
  const auto end = kit::parseDate(endText, kLabelPattern, kit::TimeZone::device());
  auto& manager = PlaybackManager::sharedInstance();
  // Text that does not parse as a time counts as an invalid parameter and ends in the same tip as
  // a failed query.
  const int32_t result = begin && end ? manager.queryRecordByStart(*begin, *end) : VPSDK_RET_INVALID_PARAM;
  if (result != VPSDK_RET_SUCCESS) {
    VSHudPrecess::sharedInstance().ShowTips(kQueryFailed, kTipDelay, nullptr);
  } else if (!manager.isFileExisted) {
    VSHudPrecess::sharedInstance().ShowTips(kNoRecords, kTipDelay, nullptr);
  } else {
    VSHudPrecess::sharedInstance().ShowTips(FoundRecords(manager.filesFound_), kTipDelay, nullptr);
  }
}

void PlaybackViewController::onBtnSetBeginTime() {
  // Tells setTimeText which label the next picked time belongs to, so it has to be set before the
  // picker opens.
  PlaybackManager::sharedInstance().isStartTime = true;
  setTime();
}

void PlaybackViewController::onBtnSetEndTime() {
  PlaybackManager::sharedInstance().isStartTime = false;
  setTime();
}

// Only opens the picker; the chosen time comes back later as a notification handled by
// setTimeText.
void PlaybackViewController::setTime() {
  if (pView) showOverWindow(*pView, ZComBoxView::initFrameSetTime(pView->frame()));
}
void PlaybackViewController::onBtnSetRecordType() {
  if (pView) showOverWindow(*pView, ZComBoxView::initFrameSetRecordType(pView->frame()));
}
void PlaybackViewController::onBtnSetRecordResource() {
  if (pView) showOverWindow(*pView, ZComBoxView::initFrameSetRecordResource(pView->frame()));
}
void PlaybackViewController::onBtnSetPlaybackType() {
  if (pView) showOverWindow(*pView, ZComBoxView::initFrameSetPlaybackType(pView->frame()));
}

void PlaybackViewController::setTimeText(const kit::Notification& note) {
  // The note carries Unix seconds; one without a time falls back to 0, the start of 1970.
  const auto when = kit::Dates::fromUnixSeconds(note.userInfo["timeText"].doubleOr(0));
  const std::string text = kit::formatDate(when, kLabelPattern).valueOr("");
  (PlaybackManager::sharedInstance().isStartTime ? beginTimeLabel : endTimeLabel)->setText(text);
}

// Control bar delegate

void PlaybackViewController::playControlOpenPlay() {
  // Without a file from the last query neither mode is started, and the bar, which already shows
  // pause, goes back to play.
  if (!PlaybackManager::sharedInstance().isFileExisted) return controlBar_->resetOpenFailed();
  auto self = std::static_pointer_cast<PlaybackViewController>(shared_from_this());
  VSHudPrecess::sharedInstance().showWaiting(kRequesting, [self] { self->threadOpenPlayback(); }, nullptr);
}

// Runs on the overlay's worker, since the start blocks. Changes to the bar and timer are posted to
// the main queue.
void PlaybackViewController::threadOpenPlayback() {
  auto& manager = PlaybackManager::sharedInstance();
  const std::shared_ptr<kit::media::VideoView> window = playbackView_->videoWnd()->sink();
  // By file, the first one in the list is played.
  const int32_t result =
      manager.isPlayBackByFile ? manager.playBackByFile(0, window) : manager.playBackByTimeOnWindow(window);
  auto self = std::static_pointer_cast<PlaybackViewController>(shared_from_this());
  if (result != VPSDK_RET_SUCCESS) {
    VSHudPrecess::sharedInstance().ShowTips(kPlayFailed, kTipDelay, nullptr);
    kit::mainQueue().async([self] { self->controlBar_->resetOpenFailed(); });
    return;
  }
  kit::mainQueue().async([self] {
    auto& m = PlaybackManager::sharedInstance();
    // The user left while the start was under way. viewWillDisappear found the stop button still
    // disabled and stopped nothing, so the new playback is closed here.
    if (!self->onScreen_) {
      self->controlBar_->resetOpenFailed();
      (void)m.stopPlayback();
      return;
    }
    // Length and clock times go in before openPlay, which enables the stop button and draws the
    // played time from that length.
    self->controlBar_->setTimeInterval(m.timeIntervalOfFile(0));
    const auto begin = m.beginTimeOfFile(0), end = m.endTimeOfFile(0);
    if (begin && end) self->controlBar_->setBeginTime(*begin, *end);
    self->controlBar_->openPlay();
    self->resumeTimer();
    self->stopIfRefused();  // the port may have refused the stream's first blocks already
  });
}

// Reached from the refusal handler and from the end of an opening, since the refusal may come
// before or after the stop button is enabled. The first call to find it enabled stops the playback
// and disables it, so the failure is told once.
void PlaybackViewController::stopIfRefused() {
  // A stream the play port cannot parse plays nothing: stopped as the stop
  // button stops it, and said as a failed playback.
  if (!controlBar_->btnStop->enabled() || !PlaybackManager::sharedInstance().streamRefused()) return;
  controlBar_->onStopClicked();
  sayPlayFailed();
}

void PlaybackViewController::sayPlayFailed() {
  // The opening's waiting overlay may still be on its way out, and takes no
  // tip beside it: the tip comes once it has gone.
  if (VSHudPrecess::sharedInstance().HUD) {
    std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
    // Tries again every kTipRetryMs until the overlay has gone. The weak reference ends the
    // retries if the screen goes first.
    kit::RunLoop::main().postAfter(std::chrono::milliseconds(kTipRetryMs), [weak] {
      if (auto self = std::static_pointer_cast<PlaybackViewController>(weak.lock())) self->sayPlayFailed();
    });
    return;
  }
  VSHudPrecess::sharedInstance().ShowTips(kPlayFailed, kTipDelay, nullptr);
}

void PlaybackViewController::playControlPausePlay(bool pause) {
  (void)PlaybackManager::sharedInstance().pausePlayback(pause);
  // The timer stands still with the picture, so a paused bar is not redrawn on each tick.
  if (pause) {
    pauseTimer();
  } else {
    resumeTimer();
  }
}

void PlaybackViewController::playControlStopPlay() {
  (void)PlaybackManager::sharedInstance().stopPlayback();
  // Parked so that a tick does not write a time over the labels the bar has just cleared.
  pauseTimer();
}

// Progress timer

void PlaybackViewController::startTimer() {
  // A valid timer is kept even when parked, so a second call does not start another one beside it.
  if (progressTimer_ && progressTimer_->isValid()) return;
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  progressTimer_ = kit::Timer::scheduled(std::chrono::milliseconds(static_cast<int>(kTimerSeconds * 1000)), true,
                                         [weak] {
                                           if (auto self = std::static_pointer_cast<PlaybackViewController>(weak.lock()))
                                             self->timerProcess();
                                         });
}

// Ends the timer for good, unlike pauseTimer, which only moves its next firing; startTimer can
// then make a new one.
void PlaybackViewController::stopTimer() {
  if (progressTimer_) progressTimer_->invalidate();
  progressTimer_.reset();
}

void PlaybackViewController::pauseTimer() {
  if (progressTimer_) progressTimer_->setFireDate(kit::Timer::distantFuture());
}

void PlaybackViewController::resumeTimer() {
  // Firing now, rather than one interval later, brings the bar up to date as soon as playback goes
  // on.
  if (progressTimer_) progressTimer_->setFireDate(kit::Clock::steadyNow());
}

void PlaybackViewController::timerProcess() {
  // playedTime gives 0 when the port cannot tell the time, and the bar then shows the beginning.
  controlBar_->updatePlayProgress(PlaybackManager::sharedInstance().playedTime());
}

}  // namespace app::samples
