/*
 * Connects the buttons of two preview screens to the live stream, the camera's movement and lens,
 * and two-way talk. Opening and stopping the stream, camera commands and talk run as tasks on
 * LivePlatformQueue, while pause and snapshot call PreviewManager directly from the button
 * handler. Answers that change the screen or show a tip hop back to the main queue first. Both
 * screens share the PreviewManager singleton, so a stop from either acts on the same manager. The
 * talk and pause buttons keep their state in their titles, which the next press reads back.
 */
#include "app/samples/PreviewScreen.h"

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/VSHudPrecess.h"
#include "app/samples/TalkManager.h"
#include "kit/foundation/Dispatch.h"
#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace app::samples {

using app::liveview::LivePlatformQueue;
using app::liveview::PreviewManager;

namespace {

const char* const kRealPlay = "RealPlay";
// This text is also compared in onBtnTalk to choose between starting and stopping, so whatever
// sets the talk button's title must use these constants.
const char* const kStartTalk = "StartTalk";
const char* const kStopTalk = "StopTalk";
// onBtnPause takes a press as a pause when the title equals this text, and any other title as a
// resume.
const char* const kPause = "Pause";
const char* const kResume = "Resume";
const char* const kUnknownChannelText = "未知通道";
// A camera command that reached no device-management session.
const char* const kDeviceServerNotConnected = "设备管理服务器未连接，请稍后再试";
// What a refused talk start or stop says, followed by the platform's code,
// or by what of the phone's own the talk lacked.
const char* const kTalkStartFailed = "对讲失败";
const char* const kTalkStopFailed = "停止对讲失败";
const char* const kNoFreePortText = "没有空闲的播放端口";
const char* const kMicrophoneRefusedText = "麦克风无法打开";
// A talk that ended without the user's stop: its connection to the device went.
const char* const kTalkEndedText = "对讲连接已断开";
constexpr double kTestVideoHeight = 400;
// kTestButtonBottom is measured from the bottom of the view to the button's top edge: 100 up with
// a height of 40 leaves 60 free below it.
constexpr double kTestButtonWidth = 100, kTestButtonHeight = 40, kTestButtonBottom = 100;
// The close control, below the video on the left.
const char* const kClose = "关闭";
constexpr double kCloseX = 10, kCloseGap = 10, kCloseWidth = 80;

// Direction codes by button tag 0..3; other tags move as tag 0 does.
constexpr int32_t kDirections[] = {1, 4, 2, 3};
// Lens operations by button tag 0..5; other tags are operation 0.
constexpr int32_t kLensOperations[] = {0, 3, 1, 4, 2, 5};

}  // namespace

// ---- testPlayViewController

void testPlayViewController::viewDidLoad() {
  view()->backgroundColor = kit::ui::Color::grayColor();
  title = kRealPlay;
  const kit::ui::Rect bounds = view()->bounds();
  videoWnd_ = std::make_shared<app::liveview::VSVideoWnd>(kit::ui::Rect{0, 0, bounds.size.width, kTestVideoHeight});
  videoWnd_->backgroundColor = kit::ui::Color::redColor();
  view()->addSubview(videoWnd_);
  btnPlay = kit::ui::Button::buttonWithType(kit::ui::ButtonType::Custom);
  btnPlay->setFrame({100, bounds.size.height - kTestButtonBottom, kTestButtonWidth, kTestButtonHeight});
  btnPlay->backgroundColor = kit::ui::Color::redColor();
  btnPlay->addTarget(this, &testPlayViewController::onBtnPlay, kit::ui::ControlEvent::TouchUpInside);
  view()->addSubview(btnPlay);
  btnClose = kit::ui::Button::buttonWithType(kit::ui::ButtonType::System);
  btnClose->setFrame({kCloseX, kTestVideoHeight + kCloseGap, kCloseWidth, kTestButtonHeight});
  btnClose->setTitle(kClose);
  btnClose->isBackControl = true;  // the modal screen's only way back
  btnClose->setTitleColor(kit::ui::Color::blueColor());
  btnClose->addTarget(this, &testPlayViewController::onBtnClose, kit::ui::ControlEvent::TouchUpInside);
  view()->addSubview(btnClose);
}

// The task captures nothing of the screen, so it can still run after the screen has been
// destroyed.
void testPlayViewController::viewWillDisappear(bool) {
  LivePlatformQueue::async([] { (void)PreviewManager::sharedInstance().stopRealPlay(); });
}

// Holds no stop of its own: the stream is stopped by the task that viewWillDisappear queues.
void testPlayViewController::onBtnClose() { dismissViewControllerAnimated(true); }

void testPlayViewController::onBtnPlay() {
  // The task holds its own shared pointer to the video window, so the window outlives the screen
  // if need be until the sink has been handed over.
  LivePlatformQueue::async([window = videoWnd_] {
    (void)PreviewManager::sharedInstance().openRealPlay(window ? window->sink() : nullptr);
  });
}

// ---- PreviewViewController

int32_t PreviewViewController::directionOfTag(int32_t tag) {
  // The range check comes before the indexing: tag 1 gives code 4, while tags -1 and 4 both fall
  // back to code 1.
  return tag >= 0 && tag < 4 ? kDirections[tag] : kDirections[0];
}

int32_t PreviewViewController::lensOperationOfTag(int32_t tag) {
  // Tag 3 gives operation 4; tag 6 is past the table and gives operation 0.
  return tag >= 0 && tag < 6 ? kLensOperations[tag] : kLensOperations[0];
}

void PreviewViewController::viewDidLoad() {
  title = kRealPlay;
  // Sets the title that onBtnTalk compares against, so the first press counts as a start.
  btnTalk->setTitle(kStartTalk);
  videoWnd_ = std::make_shared<app::liveview::VSVideoWnd>(placeHolderView->frame());
  view()->addSubview(videoWnd_);
  // TalkManager is a singleton that can outlive this screen, so its handler gets a weak pointer:
  // it doesn't keep the screen alive and does nothing once the screen is gone.
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  TalkManager::sharedInstance().setEndHandler([weak] {
    if (auto self = std::static_pointer_cast<PreviewViewController>(weak.lock())) self->talkEnded();
  });
}

void PreviewViewController::viewWillDisappear(bool) {
  // Leaving ends both the stream and the talk. The results are dropped, so a failed stop shows no
  // tip here.
  LivePlatformQueue::async([] {
    (void)PreviewManager::sharedInstance().stopRealPlay();
    (void)TalkManager::sharedInstance().stopTalk();
  });
}

void PreviewViewController::onBtnPlay() {
  presentViewController(std::make_shared<testPlayViewController>(), true, [] {});
}

void PreviewViewController::onBtnPause(kit::ui::Button* sender) {
  // The title names what the press will do: "Pause" sends true and becomes "Resume", and the next
  // press sends false and turns it back.
  const bool pause = sender->currentTitle() == kPause;
  (void)PreviewManager::sharedInstance().pauseRealPlay(pause);
  sender->setTitle(pause ? kResume : kPause);
}

void PreviewViewController::onBtnStop() {
  LivePlatformQueue::async([] { (void)PreviewManager::sharedInstance().stopRealPlay(); });
}

void PreviewViewController::onBtnSnap() { (void)PreviewManager::sharedInstance().doSnap(); }

void PreviewViewController::onPtzControl(kit::ui::Button* sender) { ptzDirectionControl(sender->tag, false); }
void PreviewViewController::onPtzControlStop(kit::ui::Button* sender) { ptzDirectionControl(sender->tag, true); }

void PreviewViewController::ptzDirectionControl(int32_t tag, bool stop) {
  // The tag is translated before queuing, so the task carries plain values and needs neither the
  // button nor the screen. The answer goes to a static method for the same reason and can show its
  // tip after the screen has gone.
  const int32_t direction = directionOfTag(tag);
  LivePlatformQueue::async([direction, stop] {
    const int32_t result = PreviewManager::sharedInstance().ptzDirection(direction, kPtzStep, stop);
    kit::mainQueue().async([result] { ptzDirectionAnswered(result); });
  });
}

// Adds the unknown-channel tip for direction commands, then leaves the connection codes to the
// check shared with lens commands.
void PreviewViewController::ptzDirectionAnswered(int32_t result) {
  if (result == kUnknownChannel)
    app::liveview::VSHudPrecess::sharedInstance().ShowTips(kUnknownChannelText, kTipDelay, nullptr);
  ptzCameraAnswered(result);
}

void PreviewViewController::ptzCameraAnswered(int32_t result) {
  if (deviceServerNotConnected(result))
    app::liveview::VSHudPrecess::sharedInstance().ShowTips(kDeviceServerNotConnected, kTipDelay, nullptr);
}

// Treats three results as one condition for the user. Other failure codes return false, so
// ptzCameraAnswered stays silent on them.
bool PreviewViewController::deviceServerNotConnected(int32_t result) {
  return result == VPSdk::VPSDK_RET_NO_DMS_MODULE || result == VPSdk::VPSDK_RET_NOT_SENT ||
         result == VPSDK_RET_SEND_FAILED;
}

void PreviewViewController::onPtzCamera(kit::ui::Button* sender) { ptzCameralControl(sender->tag, false); }
void PreviewViewController::onPtzCameraStop(kit::ui::Button* sender) { ptzCameralControl(sender->tag, true); }

void PreviewViewController::ptzCameralControl(int32_t tag, bool stop) {
  // A press and its stop pass the same tag, so both name the same operation: tag 1 sends 3 with
  // stop false, then 3 with stop true.
  const int32_t operation = lensOperationOfTag(tag);
  LivePlatformQueue::async([operation, stop] {
    const int32_t result = PreviewManager::sharedInstance().ptzCamara(operation, kPtzStep, stop);
    kit::mainQueue().async([result] { ptzCameraAnswered(result); });
  });
}

void PreviewViewController::onBtnTalk(kit::ui::Button* sender) {
  // The title is the talk's state as the platform answered it: it changes
  // when the start or the stop has succeeded, and the button takes no press
  // while one is under way.
  const bool start = sender->currentTitle() == kStartTalk;
  // Stays disabled until talkAnswered runs, so a second press can't queue another request based on
  // a title that is about to change.
  sender->setEnabled(false);
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  LivePlatformQueue::async([weak, start] {
    auto& talk = TalkManager::sharedInstance();
    const int32_t result = start ? talk.startTalk() : talk.stopTalk();
    kit::mainQueue().async([weak, start, result] {
      if (auto self = std::static_pointer_cast<PreviewViewController>(weak.lock())) self->talkAnswered(start, result);
    });
  });
}

void PreviewViewController::talkAnswered(bool start, int32_t result) {
  // Enabled again whatever the result, so a failed request can be retried.
  btnTalk->setEnabled(true);
  // A stop that finds no talk at the platform leaves none running either.
  const bool stopped =
      result == VPSDK_RET_SUCCESS || result == VPSDK_RET_NOT_READY || result == TalkManager::kTalkEnded;
  // A failed start leaves the talk off and the title at "StartTalk". A stop refused with some
  // other code counts as still talking, so the title stays "StopTalk" and the next press tries the
  // stop again.
  const bool talking = start ? result == VPSDK_RET_SUCCESS : !stopped;
  btnTalk->setTitle(talking ? kStopTalk : kStartTalk);
  if (const std::string text = talkFailureText(start, result); !text.empty())
    app::liveview::VSHudPrecess::sharedInstance().ShowTips(text, kTipDelay, nullptr);
}

void PreviewViewController::talkEnded() {
  // A press under way keeps the button until its own answer comes.
  btnTalk->setTitle(kStartTalk);
  app::liveview::VSHudPrecess::sharedInstance().ShowTips(kTalkEndedText, kTipDelay, nullptr);
}

// Returns an empty string when there is nothing to tell the user, which talkAnswered takes as no
// tip.
std::string PreviewViewController::talkFailureText(bool start, int32_t result) {
  // VPSDK_RET_NOT_READY is harmless for a stop but a failure for a start, so a start goes on to
  // the text with the code.
  if (result == VPSDK_RET_SUCCESS || (!start && result == VPSDK_RET_NOT_READY)) return "";
  if (!start && result == TalkManager::kTalkEnded) return kTalkEndedText;
  const std::string why = result == TalkManager::kNoFreePort          ? kNoFreePortText
                          : result == TalkManager::kMicrophoneRefused ? kMicrophoneRefusedText
                                                                      : std::to_string(result);
  // A start that found no free port reads "对讲失败 (没有空闲的播放端口)"; a result without a text of its own
  // puts its number in the brackets.
  return std::string(start ? kTalkStartFailed : kTalkStopFailed) + " (" + why + ")";
}

}  // namespace app::samples
