/*
 * Logs in to the video platform, plays one camera in a window that can turn to full screen, shares
 * a link to it and lists recommended teachers with a like button. Loading builds the views first
 * and then queues login, device tree and preview open on LivePlatformQueue; outcomes return to the
 * main queue through a weak pointer, so a screen that has gone is skipped. The queued blocks share
 * one flag, loginHeld_, saying whether a login is held, and leaving the screen stops the preview
 * before it logs out. Counters mark play attempts, turns and bar fades, so a late callback can
 * tell that it has been overtaken.
 */
#include "app/liveview/VTCompanyDetailViewController.h"

#include <algorithm>
#include <cmath>

#include "app/account/VTRegisterViewController.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTShareFlow.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/LiveStrings.h"
#include "app/liveview/LoginManager.h"
#include "app/liveview/VSHudPrecess.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Intent.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpSession.h"
#include "kit/services/SocialShare.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Window.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "platform/client/core/VPSDKDefs.h"

namespace app::liveview {

using namespace kit::ui;

namespace {

// A screen of exactly this height gets a 3:2 picture instead of 16:9, and initWithUI spaces what
// lies below the picture as if the screen were 568 high.
constexpr double kShortScreenHeight = 480;
constexpr double kFullScreenBarDrop = 8.1;
const double kPi = std::acos(-1.0);
const Color kDetailGreen = Color::rgb(30, 180, 130);
const Color kLightGrey = Color::rgb(234, 234, 234);
const Color kDetailDark = Color::rgb(51, 51, 51);
// Bounds a blocking request, which is why that request is made on the global queue and not on the
// main one.
constexpr auto kShareTextTimeout = std::chrono::seconds(20);

// One entry of the share panel. The member pointer lets a single loop wire each button to its own
// handler.
struct ShareButton {
  const char* label;
  const char* icon;
  void (VTCompanyDetailViewController::*action)();
};
// The order here is the order on the panel from left to right. The gap in initShareView is worked
// out for four entries, so adding or removing one means changing that formula too.
const ShareButton kShareButtons[] = {
    {"微信", "wechat_share_icon", &VTCompanyDetailViewController::wechatButtonClick},
    {"朋友圈", "circle_share_icon", &VTCompanyDetailViewController::circleButtonClick},
    {"QQ", "qq_share_icon", &VTCompanyDetailViewController::qqButtonClick},
    {"短信", "sms_share_icon", &VTCompanyDetailViewController::smsButtonClick},
};

// Keeps fractions of a second down to the millisecond: 2.5 gives 2500 ms.
std::chrono::milliseconds seconds(double s) { return std::chrono::milliseconds(static_cast<long long>(s * 1000)); }

std::shared_ptr<Button> imageButton(const Rect& frame, const std::string& image) {
  auto button = make<Button>(frame);
  button->setBackgroundImage(Image::imageNamed(image));
  return button;
}

// An open refused for what a login the screen holds has lost with the
// central connection: the device tree the camera is looked up in (the
// platform client clears it), or the login itself (nothing can be sent).
bool lostWithTheConnection(int32_t code) {
  // play() answers these two codes with one fresh login; it reports other refusals as they come.
  return code == VPSdk::VPSDK_RET_NOT_IN_TREE || code == VPSDK_RET_SEND_FAILED;
}

// Runs fn on the main queue with the screen, when it is still there.
template <class Fn>
void onMain(const std::weak_ptr<VTCompanyDetailViewController>& weak, Fn fn) {
  // The weak pointer is locked on the main queue, not where the result was made, so the screen
  // stays alive for as long as fn works on it.
  kit::mainQueue().async([weak, fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(*self);
  });
}

}  // namespace

// "930" becomes "0930" and then "09:30", "1400" becomes "14:00". The second test has to follow the
// first, as padding makes a text of three characters one of four. Text of another length, such as
// "09:30" or an empty one, is returned unchanged.
std::string VTCompanyDetailViewController::normalisedTime(const std::string& text) {
  std::string t = text;
  if (t.size() == 3) t.insert(0, "0");
  if (t.size() == 4) t.insert(2, ":");
  return t;
}

// Codes without a text of their own give kConnectError, and loginErrorMsg compares against that
// text to choose how the message is shown.
std::string VTCompanyDetailViewController::messageOfCode(int32_t code) {
  switch (code) {
    case 1000423:
    case 1000531: return LiveStrings::localized(LiveStrings::kAccount);
    case 1000424: return LiveStrings::localized(LiveStrings::kPassword);
    case 1000426: return LiveStrings::localized(LiveStrings::kLocked);
    case 10005421: return LiveStrings::localized(LiveStrings::kRegistered);
    default: return kConnectError;
  }
}

// The order matters: the bar settings and the title are in place before the base class loads, and
// the video window exists before requestPlayViewData takes its sink. The drop handler is set
// before the first open is queued.
void VTCompanyDetailViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 2;
  rightCustomButtonImage = "share_btn_icon";
  setTitleStr(kTitle);
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  videoWndRect = Rect();
  // Never put on the screen here: it loads the picture to share, and postToKit reads the image
  // back from it.
  shareImageView = make<ImageView>(Rect());
  // The name, times, password and id kept from here on are what shareQuery sends.
  sname = dataModel.name;
  startTime = normalisedTime(dataModel.start_time);
  endTime = normalisedTime(dataModel.end_time);
  videoPas = userPass;
  vid = dataModel.id;
  MainViewController::setTabbarHidden(this, true);
  initWithUI();
  initPlayView();
  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  // The preview manager is shared and can outlive the screen, so its handler holds the screen
  // weakly.
  PreviewManager::sharedInstance().setDropHandler([weak] {
    if (auto self = weak.lock()) self->streamDropped();
  });
  requestPlayViewData();
}

void VTCompanyDetailViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  // Asked again at each appearance, so the list and its like marks follow the user id that holds
  // at that moment.
  recommendTearchList();
}

void VTCompanyDetailViewController::initPlayView() {
  const double width = Screen::main().width();
  // The same formula is in initWithUI, which places the address and the table below the picture;
  // change both together. A 320 by 480 screen gives 213.3, a 375 by 667 one 210.9.
  const double height = Screen::main().height() == kShortScreenHeight ? width * 2 / 3 : width * 9 / 16;
  videoWndRect = Rect(0, kNaviHeight, width, height);

  placeholderView = make<ImageView>(videoWndRect);
  placeholderView->image = Image::imageNamed("video_nonesignal_picture");
  // Lies under the video window at the same place. The window is not opaque, so this picture and
  // its spinner show through until there is video.
  view()->addSubview(placeholderView);
  VideoWnd = make<VSVideoWnd>(placeholderView->frame());
  view()->addSubview(VideoWnd);

  windowButton = make<Button>(Rect(0, 0, width, height));
  windowButton->backgroundColor = Color::clear();
  // Covers the whole picture but is added before the bars, so their buttons lie above it. It takes
  // taps in full screen, where a tap brings the bars back, and stays off in portrait.
  windowButton->userInteractionEnabled = false;
  windowButton->addTarget(this, &VTCompanyDetailViewController::windowButtonClick, ControlEvent::TouchUpInside);
  VideoWnd->addSubview(windowButton);

  windowPlayButton = imageButton(Rect((width - kPlayButtonSize) / 2, (height - kPlayButtonSize) / 2,
                                      kPlayButtonSize, kPlayButtonSize), "play");
  windowPlayButton->hidden = true;
  // Selected means playing, for this button and for playButton alike. Both start that way because
  // loading the screen opens the preview without a tap.
  windowPlayButton->setSelected(true);
  windowPlayButton->addTarget(this, &VTCompanyDetailViewController::windowPlayButtonClick,
                              ControlEvent::TouchUpInside);
  VideoWnd->addSubview(windowPlayButton);

  activityIndicatorView = make<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  activityIndicatorView->setFrame(Rect((width - kSpinnerSize) / 2, (height - kSpinnerSize) / 2, kSpinnerSize,
                                       kSpinnerSize));
  activityIndicatorView->startAnimating();
  placeholderView->addSubview(activityIndicatorView);

  topView = make<View>(Rect(0, 0, width, kBarHeight));
  topView->backgroundColor = Color::blackColor();
  topView->alpha = kTopBarAlpha;
  topView->hidden = true;
  VideoWnd->addSubview(topView);
  topBackButton = imageButton(Rect(3, 0, kBarHeight, kBarHeight), "white_back");
  topBackButton->addTarget(this, &VTCompanyDetailViewController::backButtonClick, ControlEvent::TouchUpInside);
  topBackButton->isBackControl = true;  // full screen's way back to the portrait view, while its bars show
  topView->addSubview(topBackButton);
  backLabel = make<Label>(Rect(28, 0, 46, 18));
  backLabel->setText(kTitle);
  backLabel->textColor = Color::whiteColor();
  backLabel->font = VTFont::systemFontOfSize(10);
  backLabel->hidden = true;
  VideoWnd->addSubview(backLabel);

  bottomView = make<View>(Rect(0, height - kBarHeight, width, kBarHeight));
  bottomView->backgroundColor = Color::white(0, 0.7);
  VideoWnd->addSubview(bottomView);
  playButton = imageButton(Rect(0, 0, kBarHeight, kBarHeight), "pause02");
  playButton->setSelected(true);
  playButton->addTarget(this, &VTCompanyDetailViewController::playButtonClick, ControlEvent::TouchUpInside);
  bottomView->addSubview(playButton);
  fullscreenButton = imageButton(Rect(width - kBarHeight, 6, 24, 24), "full_screen_view");
  fullscreenButton->addTarget(this, &VTCompanyDetailViewController::fullscreenButtonClick,
                              ControlEvent::TouchUpInside);
  bottomView->addSubview(fullscreenButton);

  const Rect bar = bottomView->frame();
  // A child of the window and not of the bar, hence the bar's own y. The play button's right edge
  // can serve as x because the bar starts at 0. The label does not fade with the bar; the full
  // screen hides it by itself.
  schoolnameLabel = make<Label>(Rect(playButton->frame().maxX(), bar.y(), width - 24 - kBarHeight - 24, bar.height()));
  schoolnameLabel->setText(dataModel.name + " " + dataModel.room_no + "室");
  schoolnameLabel->textColor = Color::whiteColor();
  schoolnameLabel->textAlignment = TextAlignment::Center;
  schoolnameLabel->font = VTFont::systemFontOfSize(15);
  VideoWnd->addSubview(schoolnameLabel);

  // Full screen changes the frames and transforms of these views, and the way back restores them
  // from here, so they are taken once the portrait layout is complete.
  portraitTop_ = topView->frame();
  portraitBottom_ = bottomView->frame();
  portraitBack_ = topBackButton->frame();
  portraitPlay_ = playButton->frame();
  portraitFull_ = fullscreenButton->frame();

  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  // The spinner ends by time, whether or not a picture has come by then.
  kit::RunLoop::main().postAfter(seconds(kSpinnerSeconds), [weak] {
    if (auto self = weak.lock()) self->StopActivityIndicatorView();
  });
}

// Queues the first login and open. Everything the block needs is copied into it on the main
// thread, the attempt number included, so it does not read the screen's members from the platform
// queue.
void VTCompanyDetailViewController::requestPlayViewData() {
  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  // Kept for play(), which logs in again with the same record when the login has been lost.
  loginInfo_ = LoginManager::loginInfo(IP, Port, Username, PassWord);
  if (!loginInfo_) {
    // Access data the login record cannot carry as they are: no login at all.
    ZUDezuVivozu::sharedInstance().channelID = "";
    VSHudPrecess::sharedInstance().ShowTips(LiveStrings::localized(LiveStrings::kConnect), kLoginTipSeconds, nullptr);
    return;
  }
  auto sink = VideoWnd->sink();
  LivePlatformQueue::async([weak, info = *loginInfo_, held = loginHeld_, sink, ip = IP, port = Port,
                            user = Username, password = PassWord, camera = CameraId, attempt = playAttempt_] {
    // Each step needs the one before it: login, device tree, then the open. The flag is set at
    // once, so a later play() knows whether it has a login to build on.
    const int32_t login = LoginManager::sharedInstance().loginServer(&info);
    *held = login == VPSDK_RET_SUCCESS;
    auto& store = ZUDezuVivozu::sharedInstance();
    store.serverIP = ip;
    store.serverPort = static_cast<int32_t>(std::atoi(port.c_str()));
    store.userName = user;
    store.passCode = password;
    // Saved before the login's result is looked at, so the account is stored after a refused login
    // too.
    store.saveAccount();
    if (login != VPSDK_RET_SUCCESS) {
      // No camera stays selected after a refused login; the fresh login in play() fills it in
      // again.
      store.channelID = "";
      onMain(weak, [login](VTCompanyDetailViewController& self) { self.loginErrorMsg(login); });
      return;
    }
    // Set ahead of the open, which is passed the sink but no camera.
    store.channelID = camera;
    int32_t opened = LoginManager::sharedInstance().loadDeviceTree();
    if (opened == VPSDK_RET_SUCCESS) opened = PreviewManager::sharedInstance().openRealPlay(sink);
    if (opened == VPSDK_RET_SUCCESS) return;
    // A login that could not show its camera is not kept: after the message is queued the block
    // logs out and clears the flag, so the next play begins with a login of its own.
    onMain(weak, [opened, attempt](VTCompanyDetailViewController& self) { self.openFailed(attempt, opened); });
    (void)LoginManager::sharedInstance().logoutServer();
    *held = false;
  });
}

// The general connection error appears as an overlay on this screen, the specific texts as a tip.
// An empty text shows nothing.
void VTCompanyDetailViewController::loginErrorMsg(int32_t code) {
  const std::string text = messageOfCode(code);
  if (text == kConnectError) return showToolTip(text);
  if (!text.empty()) VSHudPrecess::sharedInstance().ShowTips(text, kLoginTipSeconds, nullptr);
}

// Shows a text without a spinner that goes by itself after kToolTipSeconds. It is removed from the
// view on hiding, so repeated messages do not pile up there.
void VTCompanyDetailViewController::showToolTip(const std::string& text) {
  auto overlay = ProgressOverlay::showOn(view().get(), true);
  if (!overlay) return;
  overlay->mode = ProgressOverlayMode::Text;
  overlay->labelText = text;
  overlay->labelFont = VTFont::systemFontOfSize(14);
  overlay->removeFromSuperViewOnHide = true;
  overlay->hide(true, kToolTipSeconds);
}

// ---- Play and stop

void VTCompanyDetailViewController::setPlaying(bool playing) {
  // Raised before play() copies it. If the user stops while attempt 4 is still opening, the number
  // becomes 5, and a failure of 4 that arrives later no longer touches the buttons.
  ++playAttempt_;
  showPlaying(playing);
  playing ? play() : stop();
}

// Keeps the two play buttons in step: both carry the same selected state, and the centre one is
// visible just while stopped. This changes the display alone and starts or stops nothing.
void VTCompanyDetailViewController::showPlaying(bool playing) {
  playButton->setSelected(playing);
  windowPlayButton->setSelected(playing);
  windowPlayButton->hidden = playing;
  playButton->setBackgroundImage(Image::imageNamed(playing ? "pause02" : "play01"));
}

// Opens the preview on a held login, or logs in first when none is held. Without a login record it
// goes straight to the open and reports that result. The block holds the shared flag and the sink
// itself, so it can finish after the screen has gone.
void VTCompanyDetailViewController::play() {
  auto sink = VideoWnd->sink();
  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  // The login of the screen's load stays valid while it is held. A failed
  // first login or open has given it up: the play logs in again, or every
  // retry would be refused before it reached the platform.
  LivePlatformQueue::async([weak, sink, info = loginInfo_, held = loginHeld_, camera = CameraId,
                            attempt = playAttempt_] {
    auto& logins = LoginManager::sharedInstance();
    // Returns the first code that is not a success. The flag becomes true once both login and tree
    // have succeeded; a refused login leaves it false, as it is at both calls. The record is
    // dereferenced here, so callers check that there is one.
    auto freshLogin = [&]() -> int32_t {
      const int32_t login = logins.loginServer(&*info);
      if (login != VPSDK_RET_SUCCESS) return login;
      ZUDezuVivozu::sharedInstance().channelID = camera;  // a refused login had emptied it
      const int32_t tree = logins.loadDeviceTree();
      *held = tree == VPSDK_RET_SUCCESS;
      if (!*held) (void)logins.logoutServer();  // a login without its tree opens nothing
      return tree;
    };
    // Remembered because freshLogin changes the flag. Otherwise a login made a moment ago could be
    // taken for an old one that was lost, and be made a second time.
    const bool wasHeld = *held;
    int32_t opened = VPSDK_RET_SUCCESS;
    if (!wasHeld && info) opened = freshLogin();
    if (opened == VPSDK_RET_SUCCESS) opened = PreviewManager::sharedInstance().openRealPlay(sink);
    // Tried once per play, so a platform that goes on refusing ends in openFailed and not in a
    // loop.
    if (wasHeld && info && lostWithTheConnection(opened)) {
      // The held login went with the central connection: the platform client
      // clears the tree it loaded when the connection drops, and until it has
      // logged in again by itself with that tree reloaded it sends nothing. A
      // login without its tree is given up for a fresh one with its tree.
      (void)logins.logoutServer();
      *held = false;
      opened = freshLogin();
      if (opened == VPSDK_RET_SUCCESS) opened = PreviewManager::sharedInstance().openRealPlay(sink);
    }
    if (opened == VPSDK_RET_SUCCESS) return;
    // When the fresh login worked and just the open failed, the flag stays true, and the next try
    // opens on that login without another one.
    onMain(weak, [opened, attempt](VTCompanyDetailViewController& self) { self.openFailed(attempt, opened); });
  });
}

void VTCompanyDetailViewController::openFailed(uint64_t attempt, int32_t code) {
  // The pause button over a frozen picture would say it plays: show the
  // stopped state, with the centre button offering another try, and why.
  if (attempt != playAttempt_) return;  // played or stopped since: that answer counts
  // Shown through showPlaying and not setPlaying: the open failed, so there is no preview to stop,
  // and the attempt number stays as it is.
  showPlaying(false);
  loginErrorMsg(code);
}

void VTCompanyDetailViewController::stop() {
  // Ends the preview but keeps the login, so the next play can open at once. It goes through the
  // same queue as the opens.
  LivePlatformQueue::async([] { (void)PreviewManager::sharedInstance().stopRealPlay(); });
}

void VTCompanyDetailViewController::playButtonClick() { setPlaying(!playButton->selected()); }

void VTCompanyDetailViewController::streamDropped() {
  if (!playButton->selected()) return;  // stopped by the user: nothing was lost
  // The picture would freeze under a control that still says playing: say so,
  // show the stopped state, and let the play buttons (the centre one too) try again.
  showToolTip(kConnectError);
  // Going through setPlaying also queues a stop of the preview and outdates the answer to an open
  // still under way.
  setPlaying(false);
}

// Either button can decide, since showPlaying gives both the same state.
void VTCompanyDetailViewController::windowPlayButtonClick() { setPlaying(!windowPlayButton->selected()); }

// ---- Full screen and bars

void VTCompanyDetailViewController::fullscreenButtonClick() {
  // The button's selected state says whether the picture is in full screen. It is flipped first,
  // and the rest of the method follows the new value; backButtonClick relies on this.
  fullscreenButton->setSelected(!fullscreenButton->selected());
  const bool entering = fullscreenButton->selected();
  auto& application = Application::shared();
  application.setStatusBarHidden(entering, true);
  MainViewController::setTabbarHidden(this, true);
  fullscreenButton->setBackgroundImage(Image::imageNamed(entering ? "esc_exit" : "full_screen_view"));
  windowButton->userInteractionEnabled = entering;
  // The picture makes a quarter turn, so each side of the screen is divided by the opposite side
  // of the picture. For 320 by 480 with a picture of 320 by 213.3 both factors are 1.5; for 375 by
  // 667 they are about 1.78.
  const double sx = Screen::main().width() / videoWndRect.height();
  const double sy = Screen::main().height() / videoWndRect.width();
  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  ++barsState_;  // a fade of the bars under way ends as this change says
  // No input reaches the screen while it turns, as while a screen slides in
  // or out: a second click (or Escape) would meet what lies under the turning
  // picture, the portrait bar's back that leaves the live view.
  view()->userInteractionEnabled = false;
  const uint64_t turn = ++turns_;
  // Both directions end here. Just the newest turn gives input back, so an older one that finishes
  // late cannot do so in the middle of the next. The screen is returned in either case, or null
  // once it has gone.
  auto turned = [weak, turn] {
    auto self = weak.lock();
    if (self && self->turns_ == turn) self->view()->userInteractionEnabled = true;
    return self;
  };
  if (entering) {
    // The way out answers its first tap, also while the bars fade or are gone.
    VideoWnd->setControlsAnsweringWhileHidden({fullscreenButton, topBackButton});
    // The first block refers to the scale factors and other locals by reference, so it has to run
    // before this method returns. The completion comes later and holds copies.
    View::animateWithDuration(
        kFullScreenAnimation,
        [&] {
          const auto turn = AffineTransform::makeRotation(kPi / 2).scaled(sx, sy);
          const Point centre = view()->bounds().center();
          // Both layers get the same transform and centre, so the placeholder stays exactly behind
          // the window.
          for (View* v : {static_cast<View*>(placeholderView.get()), static_cast<View*>(VideoWnd.get())}) {
            v->setTransform(turn);
            v->setCenter(centre);
          }
          topView->hidden = false;
          topView->alpha = kTopBarAlpha;
          // The bars are drawn inside the enlarged window. The inverse scale in height keeps them
          // as thin as in portrait while they stretch along the picture.
          topView->setTransform(AffineTransform::makeScale(1, 1 / sy));
          topView->setFrame(Rect(topView->frame().x(), -1, topView->frame().width(), topView->frame().height()));
          // The buttons take part in their bar's stretch, so they need the inverse scale in width
          // to keep their shape.
          for (View* v : {static_cast<View*>(topBackButton.get()), static_cast<View*>(playButton.get()),
                          static_cast<View*>(fullscreenButton.get())})
            v->setTransform(AffineTransform::makeScale(1 / sx, 1));
          backLabel->hidden = false;
          backLabel->alpha = 1;
          bottomView->hidden = false;
          bottomView->alpha = 1;
          bottomView->setTransform(AffineTransform::makeScale(1, 1 / sy));
          // Read after the transform, so that the thinned bar is what moves down.
          const Rect b = bottomView->frame();
          bottomView->setFrame(Rect(b.x(), b.y() + kFullScreenBarDrop, b.width(), b.height()));
          schoolnameLabel->hidden = true;
        },
        [turned](bool) {
          // Counted from the end of the turn, so the turn takes nothing off the time the bars are
          // shown.
          if (auto self = turned()) self->scheduleBarsHide();
        });
    return;
  }
  ++barsHideGeneration_;  // a hide still pending for the full screen has nothing to hide
  // In portrait the bars' controls take taps by the ordinary rules again.
  VideoWnd->setControlsAnsweringWhileHidden({});
  View::animateWithDuration(kFullScreenAnimation, [&] {
    for (View* v : {static_cast<View*>(placeholderView.get()), static_cast<View*>(VideoWnd.get())}) {
      // The transform goes first: the portrait frames were taken without one.
      v->setTransform(AffineTransform::identity());
      v->setFrame(videoWndRect);
    }
    topView->hidden = true;
    topView->alpha = kTopBarAlpha;
    backLabel->hidden = true;
    backLabel->alpha = 1;
    // Portrait always shows its bottom bar, also when the full screen is left
    // while its bars were gone or going.
    bottomView->hidden = false;
    bottomView->alpha = 1;
    // Hiding the bars in full screen hides the centre button too, even when stopped. Here it
    // follows the play state again: selected means playing and so hidden.
    windowPlayButton->hidden = windowPlayButton->selected();
    windowButton->setSelected(false);
    const std::pair<View*, Rect> portrait[] = {{topBackButton.get(), portraitBack_}, {topView.get(), portraitTop_},
                                               {bottomView.get(), portraitBottom_}, {playButton.get(), portraitPlay_},
                                               {fullscreenButton.get(), portraitFull_}};
    for (const auto& [v, frame] : portrait) {
      v->setTransform(AffineTransform::identity());
      v->setFrame(frame);
    }
    schoolnameLabel->hidden = false;
  }, [turned](bool) { turned(); });
}

void VTCompanyDetailViewController::backButtonClick() {
  // Forces the state to full screen, so that the flip in the next call can only lead out of it,
  // whatever it was before.
  fullscreenButton->setSelected(true);
  fullscreenButtonClick();
}

void VTCompanyDetailViewController::windowButtonClick() {
  // Shows the bars and starts their time afresh, so each tap keeps them up for another
  // kBarsSeconds.
  showTopViewAndBottomViewInThreeSeconds();
  scheduleBarsHide();
}

void VTCompanyDetailViewController::scheduleBarsHide() {
  // Only the newest hide runs: the bars stay their full time after the last
  // tap instead of going with the timer of an earlier one.
  const uint64_t generation = ++barsHideGeneration_;
  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  // The timer is not cancelled when a newer one starts; it finds another generation when it fires
  // and does nothing.
  kit::RunLoop::main().postAfter(seconds(kBarsSeconds), [weak, generation] {
    auto self = weak.lock();
    if (self && self->barsHideGeneration_ == generation) self->hideTopViewAndBottomViewInThreeSeconds();
  });
}

// The bars that fade, each with the opacity it has when fully shown. Showing and hiding both read
// this list, so a bar added here joins both.
std::vector<std::pair<View*, double>> VTCompanyDetailViewController::barsAtRest() const {
  return {{topView.get(), kTopBarAlpha}, {bottomView.get(), 1.0}, {backLabel.get(), 1.0}};
}

void VTCompanyDetailViewController::showTopViewAndBottomViewInThreeSeconds() {
  ++barsState_;  // a fade out under way does not end hidden
  // Bars that were gone come in from transparent; bars still fading out come
  // back from where they are drawn.
  for (const auto& [bar, rest] : barsAtRest())
    if (bar->hidden) {
      // Made transparent before it is unhidden, and outside the animation, so the fade has a
      // starting point and the bar does not flash.
      bar->alpha = 0;
      bar->hidden = false;
    }
  View::animateWithDuration(kBarsAnimation, [&] {
    for (const auto& [bar, rest] : barsAtRest()) bar->alpha = rest;
    // A stopped picture gets its centre button back together with the bars.
    windowPlayButton->hidden = playButton->selected();
    windowButton->setSelected(false);
  });
}

void VTCompanyDetailViewController::hideTopViewAndBottomViewInThreeSeconds() {
  // The number this fade must still find at its end. Showing the bars, another hide or a turn
  // raises the counter and so takes the outcome away from this fade.
  const uint64_t state = ++barsState_;
  const bool fullScreen = isFullScreen();
  // The bars fade out and are hidden once faded, unless they were shown
  // again (or the full screen was left) meanwhile.
  std::vector<View*> going{topView.get(), backLabel.get()};
  // In portrait the bottom bar stays, as it holds the play and full screen buttons.
  if (fullScreen) going.push_back(bottomView.get());
  View::animateWithDuration(
      kBarsAnimation,
      [&] {
        for (View* bar : going) bar->alpha = 0;
        if (fullScreen) {
          windowPlayButton->hidden = true;
          // Selected marks that the bars are away; showing them or returning to portrait clears
          // it.
          windowButton->setSelected(true);
        } else {
          bottomView->hidden = false;
          bottomView->alpha = 1;
          windowPlayButton->hidden = windowPlayButton->selected();
          windowButton->setSelected(false);
        }
      },
      [weak = std::weak_ptr<VTCompanyDetailViewController>(sharedAs<VTCompanyDetailViewController>()), state,
       fullScreen](bool) {
        auto self = weak.lock();
        // Overtaken while fading: what came later has set the bars, and hiding them now would undo
        // it.
        if (!self || self->barsState_ != state) return;
        for (const auto& [bar, rest] : self->barsAtRest()) {
          // The list holds the bottom bar as well, which did not fade in portrait and must not be
          // hidden. The mode noted at the start is used, so start and end of the fade agree.
          if (bar == self->bottomView.get() && !fullScreen) continue;
          bar->hidden = true;
          // Back to full opacity while out of sight, so that code which simply unhides the bar
          // does not get an invisible one.
          bar->alpha = rest;
        }
      });
}

void VTCompanyDetailViewController::StopActivityIndicatorView() {
  activityIndicatorView->stopAnimating();
  activityIndicatorView->hidden = true;
}

// ---- Leaving

void VTCompanyDetailViewController::goBack() {
  // Stops the preview before giving up the login it runs on. The block holds the flag but not the
  // screen, so the work is done even if the screen has gone after the pop.
  LivePlatformQueue::async([held = loginHeld_] {
    (void)PreviewManager::sharedInstance().stopRealPlay();
    (void)LoginManager::sharedInstance().logoutServer();
    *held = false;
  });
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
  MainViewController::setTabbarHidden(this, true);
}

void VTCompanyDetailViewController::baseBackButtonClick() { goBack(); }

// ---- Sharing

void VTCompanyDetailViewController::rightCustomButtonClick(Button*) { initShareView(); }

void VTCompanyDetailViewController::initShareView() {
  // Takes away a panel still open, so there is one at most.
  if (shareBackgroundView) shareBackgroundView->removeFromSuperview();
  Window* window = Application::shared().keyWindow();
  // The shade goes into the window's root view, so it is not confined to this screen's part of it.
  // Without a key window or root controller this screen's own view serves.
  View* host = window && window->rootViewController() ? window->rootViewController()->view().get() : view().get();
  shareBackgroundView = make<View>(host->bounds());
  shareBackgroundView->backgroundColor = Color::blackColor().withAlpha(0.5);
  shareBackgroundView->addGestureRecognizer(
      std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { shareBackgroundViewClick(); }));
  host->addSubview(shareBackgroundView);
  const double width = Screen::main().width();
  auto panel = make<View>(Rect(0, Screen::main().height() - kSharePanelHeight, width, kSharePanelHeight));
  panel->backgroundColor = Color::whiteColor();
  shareBackgroundView->addSubview(panel);
  auto line = make<View>(Rect(0, 0, width, 1));
  line->backgroundColor = kDetailGreen;
  panel->addSubview(line);
  // The 34 is the margin of 17 on both sides; what the four buttons leave is split into three
  // gaps. Buttons 50 wide on a 375 screen would give (375 - 200 - 34) / 3 = 47.
  const double gap = (width - 4 * kShareButtonSize - 34) / 3;
  double x = 17, labelBottom = 0;
  for (const auto& b : kShareButtons) {
    auto button = make<Button>(Rect(x, 13, kShareButtonSize, kShareButtonSize));
    button->setBackgroundImage(Image::imageNamed(b.icon));
    button->addTarget(this, b.action, ControlEvent::TouchUpInside);
    panel->addSubview(button);
    auto label = make<Label>(Rect(x, button->frame().maxY() + 6, kShareButtonSize, 12));
    label->setText(b.label);
    label->textColor = kDetailDark;
    label->textAlignment = TextAlignment::Center;
    label->font = VTFont::systemFontOfSize(12);
    panel->addSubview(label);
    // The labels share one height, so the last value serves to place the cancel button below the
    // row.
    labelBottom = label->frame().maxY();
    x += kShareButtonSize + gap;
  }
  auto cancel = make<Button>(Rect(12, labelBottom + 24, width - 24, 34));
  cancel->setTitle("取消");
  cancel->setTitleColor(kDetailGreen);
  cancel->titleLabel()->font = VTFont::systemFontOfSize(15);
  cancel->borderWidth = 1;
  cancel->borderColor = kDetailGreen;
  cancel->cornerRadius = 2;
  cancel->addTarget(this, &VTCompanyDetailViewController::cancelShareButtonClick, ControlEvent::TouchUpInside);
  panel->addSubview(cancel);
}

void VTCompanyDetailViewController::shareViewDisappear() {
  // The member is emptied before the fade, so a second call returns at once and a new panel can
  // open meanwhile. The local copy keeps the fading view until the completion has removed it.
  auto background = shareBackgroundView;
  if (!background) return;
  shareBackgroundView.reset();
  View::animateWithDuration(
      kShareCloseSeconds, [&] { background->alpha = 0; }, [background](bool) { background->removeFromSuperview(); });
}

void VTCompanyDetailViewController::wechatButtonClick() { share(ShareChannel::Wechat); }
void VTCompanyDetailViewController::circleButtonClick() { share(ShareChannel::Circle); }
void VTCompanyDetailViewController::qqButtonClick() { share(ShareChannel::QQ); }
void VTCompanyDetailViewController::smsButtonClick() { share(ShareChannel::Sms); }

// The way names the channel; the other values were fixed when the screen loaded, the times already
// in "09:30" form.
kit::net::Fields VTCompanyDetailViewController::shareQuery(const std::string& way) const {
  return {{"action", "getShare"}, {"type", kShareType},   {"way", way},         {"school_name", sname},
          {"start_time", startTime}, {"end_time", endTime}, {"video_pas", videoPas}, {"vid", vid},
          {"sharevideopass", "1"},   {"newpic", "1"}};
}

// Blocks until the reply or the timeout, so it must not be called on the main thread. A failed
// request gives no value; otherwise the result is what the JSON text yields.
std::optional<kit::Value> VTCompanyDetailViewController::requestShareContent(const std::string& base,
                                                                            const kit::net::Fields& query) {
  const kit::net::HttpResult r = kit::net::HttpSession().getSync(base + "common_api.php", query, kShareTextTimeout);
  if (!r.ok()) return std::nullopt;
  return Common::dictionaryWithJsonString(r.response.body);
}

void VTCompanyDetailViewController::share(ShareChannel channel) {
  ProgressOverlay::showOn(view().get(), true);
  // Indexed by the channel's numeric value, so the order here has to follow that of the
  // ShareChannel enum.
  static const char* const kWays[] = {"2", "3", "4", "1"};
  const std::string base = Singleton::shareSingleton().requestHttpURL + "api_v6/";
  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  // Asking for the share text is what the tap sent, and its reply is handled
  // within the tap's act: the second click of a double click is the same
  // intent even when the reply came between the clicks.
  if (auto intent = kit::Intent::current()) intent->markSent();
  // Written on the global queue and read on the main one. The handler is posted after the write,
  // so the two never touch it at the same time.
  auto reply = std::make_shared<std::optional<kit::Value>>();
  auto handle = kit::Intent::carry([weak, reply, channel] {
    auto self = weak.lock();
    if (!self) return;
    // Comes before the reply is looked at, so the spinner goes away after a failed request as
    // well.
    ProgressOverlay::hideAllOn(self->view().get(), true);
    self->shareReply(channel, *reply);
  });
  kit::globalQueue().async([reply, handle, base, query = shareQuery(kWays[static_cast<int>(channel)])] {
    *reply = requestShareContent(base, query);
    kit::mainQueue().async(handle);
  });
}

void VTCompanyDetailViewController::shareReply(ShareChannel channel, const std::optional<kit::Value>& reply) {
  if (!reply) return;
  // A code other than "1" is a refusal, and the server's own message is shown; the share panel
  // stays open for another try.
  if ((*reply)["code"].textOr("") != "1") return Common::ShowHUD(view(), (*reply)["msg"].textOr(""));
  const kit::Value& data = (*reply)["data"];
  // A text message needs no title, link or picture, so it skips the picture load and goes straight
  // to the composer.
  if (channel == ShareChannel::Sms) {
    shareContent = data["content"].textOr("");
    return showMessageViewWithContent(shareContent);
  }
  shareTitle = data["title"].textOr("");
  shareContent = data["content"].textOr("");
  shareURL = data["url"].textOr("");
  sharePicUrl = data["picurl"].textOr("");
  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  // The post waits for this load, because postToKit takes the image from the view. The callback
  // looks at neither the image nor the text it is given, so it posts with whatever picture the
  // view then holds.
  shareImageView->setImageWithURL(sharePicUrl, Image::imageNamed(VTShareFlow::kPlaceholderImage),
                                  ImageLoadOptions::RetryFailed, [weak, channel](std::shared_ptr<Image>, const std::string&) {
                                    if (auto self = weak.lock()) self->postToKit(channel);
                                  });
}

void VTCompanyDetailViewController::postToKit(ShareChannel channel) {
  using kit::services::SocialShare;
  auto& kit = SocialShare::shared();
  // The link is passed in together with the app settings, so the set-up is repeated for each share
  // and not done once.
  const auto& settings = kit::Settings::shared();
  // Stands for the WeChat session and is replaced for the other two channels. SMS does not get
  // here: shareReply has sent it to the composer before.
  auto target = kit::services::ShareChannel::WechatSession;
  if (channel == ShareChannel::QQ) {
    kit.setQQWithAppId(settings.string(VTShareFlow::kQQIdSetting, ""), settings.string(VTShareFlow::kQQKeySetting, ""),
                       shareURL);
    target = kit::services::ShareChannel::QQ;
  } else {
    kit.setWXAppId(settings.string(VTShareFlow::kWechatIdSetting, ""),
                   settings.string(VTShareFlow::kWechatSecretSetting, ""), shareURL);
    if (channel == ShareChannel::Circle) target = kit::services::ShareChannel::WechatTimeline;
  }
  kit.setShareTitle(target, shareTitle);
  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  kit.postShare(target, {shareTitle, shareContent, shareImageView->image, shareURL},
                [weak](const kit::services::ShareResponse& response) {
                  auto self = weak.lock();
                  if (!self) return;
                  // The panel closes whatever the response code is; the code only decides the text
                  // shown afterwards.
                  self->shareViewDisappear();
                  Common::ShowHUD(self->view(), VTShareFlow::resultText(response.responseCode));
                });
}

void VTCompanyDetailViewController::showMessageViewWithContent(const std::string& content) {
  using kit::device::MessageComposeViewController;
  // On a device without text messages the panel stays open behind the alert, so another channel
  // can be chosen. Otherwise it closes once the composer reports back.
  if (!MessageComposeViewController::canSendText()) {
    std::make_shared<AlertView>("提示", "该设备不支持短信功能", nullptr, "确定")->show();
    return;
  }
  auto composer = std::make_shared<MessageComposeViewController>();
  composer->body = content;
  composer->messageComposeDelegate = this;  // the screen presents the composer, so it outlives it
  presentViewController(composer, true);
}

void VTCompanyDetailViewController::didFinishWithResult(kit::device::MessageComposeViewController*,
                                                        kit::device::MessageComposeResult result) {
  // The composer goes first, then the panel, so the result text appears on the live screen itself.
  dismissViewControllerAnimated(true);
  shareViewDisappear();
  switch (result) {
    case kit::device::MessageComposeResult::Cancelled: return Common::ShowHUD(view(), VTShareFlow::kCancelledText);
    case kit::device::MessageComposeResult::Sent: return Common::ShowHUD(view(), VTShareFlow::kSharedText);
    case kit::device::MessageComposeResult::Failed: return Common::ShowHUD(view(), VTShareFlow::kFailedText);
  }
}

// ---- Teachers

void VTCompanyDetailViewController::initWithUI() {
  // Stacks the views from the picture's lower edge downwards, placing them from the edges of those
  // above, so a changed height moves what follows.
  const double width = Screen::main().width();
  const double height = Screen::main().height() == kShortScreenHeight ? 568 : Screen::main().height();
  const double videoHeight = Screen::main().height() == kShortScreenHeight ? width * 2 / 3 : width * 9 / 16;
  const double bottom = kNaviHeight + videoHeight;
  // Scale measures given for a 750 by 1334 layout: on a 375 by 667 screen w(48) is 24 and h(30) is
  // 15. On a 480 high screen h counts with 568, which makes h(30) about 12.8 instead of 10.8.
  auto w = [width](double n) { return n * width / 750; };
  auto h = [height](double n) { return n * height / 1334; };

  auto map = make<ImageView>(Rect(12, bottom + h(30), w(48), h(46)));
  map->image = Image::imageNamed("map");
  view()->addSubview(map);
  addressLabel = make<Label>(Rect(map->frame().maxX() + w(10), bottom + 5, width - w(96), h(80)));
  addressLabel->setText(dataModel.address);
  addressLabel->textColor = kDetailDark;
  addressLabel->numberOfLines = 0;
  addressLabel->font = VTFont::systemFontOfSize(16);
  view()->addSubview(addressLabel);
  auto band = make<View>(Rect(0, addressLabel->frame().maxY() + h(4), width, h(24)));
  band->backgroundColor = kLightGrey;
  view()->addSubview(band);
  const double below = band->frame().maxY();
  auto heading = make<Label>(Rect(12, below + h(10), 100, 20));
  heading->setText("老师推荐");
  heading->font = VTFont::systemFontOfSize(18);
  heading->textColor = kDetailGreen;
  view()->addSubview(heading);
  auto refreshIcon = make<ImageView>(Rect(width - 92, below + h(12), 20, 20));
  refreshIcon->image = Image::imageNamed("refresh");
  view()->addSubview(refreshIcon);
  auto refreshLabel = make<Label>(Rect(refreshIcon->frame().maxX() + 2, below + h(12), 100, 20));
  refreshLabel->setText("换一组");
  refreshLabel->font = VTFont::systemFontOfSize(17);
  refreshLabel->textColor = kDetailGreen;
  view()->addSubview(refreshLabel);
  // One clear button over both the icon and its label, added after them so that it receives the
  // tap.
  auto refresh = make<Button>(Rect(width - 92, below + h(10), 92, 20));
  refresh->addTarget(this, &VTCompanyDetailViewController::refreshBtnClick, ControlEvent::TouchUpInside);
  view()->addSubview(refresh);
  auto separator = make<View>(Rect(12, heading->frame().maxY() + 5, width - 24, 1));
  separator->backgroundColor = kLightGrey;
  view()->addSubview(separator);
  const double top = separator->frame().maxY() + 5;
  // Uses the real screen height, not the adjusted one above, so the table ends at the screen's
  // edge.
  mainTableView = make<TableView>(Rect(0, top, width, Screen::main().height() - top), TableViewStyle::Plain);
  mainTableView->dataSource = this;
  mainTableView->delegate = this;
  mainTableView->backgroundColor = Color::whiteColor();
  mainTableView->setTableFooterView(make<View>(Rect()));
  mainTableView->separatorStyle = TableViewCellSeparatorStyle::None;
  view()->addSubview(mainTableView);
}

void VTCompanyDetailViewController::refreshBtnClick() { recommendTearchList(); }

void VTCompanyDetailViewController::recommendTearchList() {
  // Emptied at once and not when the reply comes: the old rows stay visible until then, but a like
  // tapped on them finds no state and is not sent.
  praiseNumArr.clear();
  praiseCountArr.assign(kTeacherRows, kNoChange);
  const std::string uid = VTTools::uid();
  kit::net::Fields fields{{"action", "teacher_list"}, {"limit", "5"}, {"page", "0"}};
  if (!uid.empty()) fields.push_back({"uid", uid});
  fields.push_back({"recommend", "1"});
  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  AFServer::registerUserWithUrl(
      "teacher_api.php", fields,
      [weak, withUser = !uid.empty()](const std::optional<kit::Value>& reply) {
        auto self = weak.lock();
        if (!self || !reply) return;
        self->allDataArr.clear();
        for (long i = 0; i < kTeacherRows; ++i) {
          // The reply keys its teachers by text, "0", "1" and so on. A missing one still gets a
          // record, so list positions and table rows stay equal.
          const kit::Value& item = (*reply)["data"][std::to_string(i)];
          self->listModel = records::assign<VTTeacherList>(item);
          self->allDataArr.push_back(self->listModel);
          if (!withUser) continue;
          // An iid that is present and not null means that this user likes the teacher already.
          const bool liked = item.contains("iid") && !item["iid"].isNull();
          self->imageType[i] = liked;
          // Holds what the next tap will ask for, not the present state: "2" takes a like back,
          // "1" gives one.
          self->praiseNumArr.push_back(liked ? "2" : "1");
        }
        self->mainTableView->reloadData();
      },
      nullptr);
}

std::shared_ptr<TableViewCell> VTCompanyDetailViewController::cellForRowAtIndexPath(TableView* table,
                                                                                    const IndexPath& indexPath) {
  // Null when there is no cell to reuse, and then a new one is made.
  auto cell = std::dynamic_pointer_cast<VTCompamyRecommendTableViewCell>(
      table->dequeueReusableCellWithIdentifier(VTCompamyRecommendTableViewCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<VTCompamyRecommendTableViewCell>();
  cell->delegate = this;
  const auto row = static_cast<size_t>(indexPath.row);
  // The table may ask for rows before the first reply; they get an empty record, which the cell
  // shows without a name or like control.
  const VTTeacherList item = row < allDataArr.size() ? allDataArr[row] : VTTeacherList{};
  cell->initCellView(item, row < imageType.size() && imageType[row], indexPath.row, praiseCountArr);
  return cell;
}

void VTCompanyDetailViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
}

void VTCompanyDetailViewController::presentLogin() {
  auto login = std::make_shared<VTRegisterViewController>();
  login->modalView = true;
  login->loginComeFromStr = "UserCenter";
  auto nav = std::make_shared<CustomNavigationController>(login);
  nav->modalTransitionStyle = ModalTransitionStyle::CoverVertical;
  presentViewController(nav, true);
}

// The oper handed over by the cell is ignored; the request uses the state this screen keeps for
// the row.
void VTCompanyDetailViewController::dianzhan(const std::string& teacherId, const std::string&, long index) {
  const std::string uid = VTTools::uid();
  // The like itself is dropped: after logging in the user has to tap again.
  if (uid.empty()) return presentLogin();
  // A tap before the group has loaded has no like state to send: nothing to do.
  if (index < 0 || static_cast<size_t>(index) >= praiseNumArr.size()) return;
  // Copied now, so the reply can be checked against what was really asked.
  const std::string oper = praiseNumArr[index];
  std::weak_ptr<VTCompanyDetailViewController> weak = sharedAs<VTCompanyDetailViewController>();
  AFServer::registerUserWithUrl(
      "teacher_api.php", {{"action", "interest_teacher"}, {"tid", teacherId}, {"uid", uid}, {"oper", oper}},
      [weak, teacherId, oper](const std::optional<kit::Value>& reply) {
        auto self = weak.lock();
        if (!self) return;
        // The teacher the like was sent for, found by its id: the list may
        // have been loaded again meanwhile (its refresh), with another
        // teacher in the row tapped.
        const auto& shown = self->allDataArr;
        // A teacher no longer listed gives the list's size. praiseNumArr is never longer than the
        // list, so the range check below then fails and nothing is changed.
        const auto row = static_cast<size_t>(
            std::find_if(shown.begin(), shown.end(), [&](const VTTeacherList& t) { return t.id == teacherId; }) -
            shown.begin());
        // Two quick taps send the same request twice. The first reply turns "1" into "2", so the
        // second no longer matches and does not change the row again.
        if (reply && (*reply)["code"].textOr("") == "1" && row < self->praiseNumArr.size() &&
            self->praiseNumArr[row] == oper) {
          self->imageType[row] = oper == "1";  // liked, as asked
          self->praiseNumArr[row] = oper == "1" ? "2" : "1";
          // The change shown on top of the server's count: for a teacher with "12" that was not
          // liked, "1" shows 13, and taking the like back, "0", shows 12 again.
          self->praiseCountArr[row] = oper == "1" ? "1" : "0";
        }
        // Redrawn after a refusal too; the rows then show the state they had.
        self->mainTableView->reloadData();
      },
      nullptr);
}

}  // namespace app::liveview
