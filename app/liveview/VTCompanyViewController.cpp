/*
 * Asks for a video password and decides what opens next: the live screen or a status page. A tap
 * on the sure button passes sureBtnClick, fixPassWord and sendPassword to onlineWatchReply, which
 * counts a wrong answer or moves on; a password that opens viewing first goes through a trial
 * login to the video platform in testLogin. Count, time of the last wrong answer and start of the
 * lock are kept through VTTools, so viewWillAppear can show them again or drop them once their
 * time has run out. confirming_ spans the whole chain and lets one confirmation run at a time.
 */
#include "app/liveview/VTCompanyViewController.h"

#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LiveStrings.h"
#include "app/liveview/LoginManager.h"
#include "app/liveview/LiveStatusPages.h"
#include "app/liveview/VSHudPrecess.h"
#include "app/liveview/VTCompanyDetailViewController.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace app::liveview {

using namespace kit::ui;

namespace {

const Color kSureColor = Color::rgb(30, 180, 130);
constexpr double kSureY = 195, kSureHeight = 50, kSureInset = 12;
constexpr double kBoxY = 90, kBoxHeight = 50;
// A month counts as 30 days here (30 * 86400 = 2592000). The values are doubles, so remainingText
// casts them to int64_t to get whole-number division.
constexpr double kMonthSeconds = 2592000, kDaySeconds = 86400, kHourSeconds = 3600, kMinuteSeconds = 60;

// Cuts off anything below a millisecond: 1.5 becomes 1500 ms.
std::chrono::milliseconds millisFromSeconds(double s) { return std::chrono::milliseconds(static_cast<long long>(s * 1000)); }

// Replaces the first occurrence of the token and returns the format unchanged when it has none.
// The value is inserted as plain text, so a percent sign in it has no effect.
std::string replaced(std::string format, const std::string& token, const std::string& value) {
  const size_t at = format.find(token);
  if (at != std::string::npos) format.replace(at, token.size(), value);
  return format;
}

std::optional<std::string> storedText(const std::string& key) {
  auto v = VTTools::oobjectForkey(key);
  return v ? v->text() : std::nullopt;
}

void forget(const std::string& key) { VTTools::setSingletonObject(std::nullopt, key); }

}  // namespace

// ---- Times

std::string VTCompanyViewController::getCurrentDate() { return Common::getSystemDate(kDateFormat); }

// Names the largest unit that fits and drops the rest: 90000 s gives 1 day, 7300 s gives 2 hours,
// 3599 s gives 59 minutes. Zero and negative input both end at kOver, because the remainder of a
// negative number is not positive. Callers compare the result with kOver to learn that a wait has
// ended, so no other branch may return that text.
std::string VTCompanyViewController::remainingText(int64_t s) {
  auto joined = [](int64_t n, const char* unit) { return std::to_string(n) + unit; };
  if (s >= kMonthSeconds) return joined(s / static_cast<int64_t>(kMonthSeconds), "个月");
  if (s >= kDaySeconds) return joined(s / static_cast<int64_t>(kDaySeconds), "天");
  const int64_t r = s % static_cast<int64_t>(kDaySeconds);
  if (r >= kHourSeconds) return joined(r / static_cast<int64_t>(kHourSeconds), "小时");
  if (r >= kMinuteSeconds) return joined(r / static_cast<int64_t>(kMinuteSeconds), "分钟");
  if (r > 0) return joined(r, "秒");
  return kOver;
}

// Gives the time left of a window of kWindowSeconds that began at the stored stamp. A stamp that
// does not parse counts as run out, so it cannot keep the user locked. Stamps are written by
// getCurrentDate with the same kDateFormat; changing the format makes those already stored
// unreadable.
std::string VTCompanyViewController::getUTCFormateDate(const std::string& stored) {
  const auto then = Common::convertStrToDate(stored, kDateFormat);
  if (!then) return kOver;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(kit::Clock::wallClockNow() - *then).count();
  return remainingText(kWindowSeconds - elapsed);
}

// ---- Screen

void VTCompanyViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr(kTitle);
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::white(0.95);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  const double width = Screen::main().width();

  passBakView = make<View>(Rect(kSureInset, kBoxY, width - 2 * kSureInset, kBoxHeight));
  passBakView->backgroundColor = Color::whiteColor();
  passBakView->borderWidth = 1;
  passBakView->borderColor = Color::white(0.85);
  passBakView->cornerRadius = kBoxHeight / 2;
  view()->addSubview(passBakView);
  passFiled = make<TextField>(Rect(20, 0, passBakView->frame().width() - 40, kBoxHeight));
  passFiled->placeholder = "请输入视频密码";
  passFiled->keyboardType = KeyboardType::NumberPad;  // the video password is digits
  passFiled->delegate = this;
  passBakView->addSubview(passFiled);

  tipsLabel = make<Label>(Rect(kSureInset + 8, kBoxY + kBoxHeight + 8, width - 2 * kSureInset - 16, 30));
  tipsLabel->font = VTFont::systemFontOfSize(13);
  tipsLabel->textColor = Color::rgb(230, 70, 60);
  tipsLabel->numberOfLines = 0;
  view()->addSubview(tipsLabel);

  // Vertical layout: the password box covers 90 to 140, the tip starts at 148, this button covers
  // 195 to 245 and the help link starts at 261.
  sureBtn = make<AnimatedLoginButton>(Rect(kSureInset, kSureY, width - 2 * kSureInset, kSureHeight));
  sureBtn->backgroundColor = kSureColor;
  sureBtn->cornerRadius = kSureHeight / 2;
  sureBtn->setTitle(kSureTitle);
  // The field starts empty, so the button starts off; shouldChangeCharactersInRange turns it on.
  setSureEnabled(false);
  sureBtn->addTarget(this, &VTCompanyViewController::sureBtnClick, ControlEvent::TouchUpInside);
  view()->addSubview(sureBtn);

  helpButton = make<Button>(Rect(width - kSureInset - 120, kSureY + kSureHeight + 16, 120, 24));
  helpButton->setTitle("在线陪读帮助");
  helpButton->setTitleColor(Color::rgb(26, 150, 213));
  helpButton->titleLabel()->font = VTFont::systemFontOfSize(13);
  helpButton->addTarget(this, &VTCompanyViewController::gotohelpVC, ControlEvent::TouchUpInside);
  view()->addSubview(helpButton);
}

void VTCompanyViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  tipsLabel->setText("");
  flag = false;
  // The lock is looked at before the wrong-answer stamp, so its message wins if both are stored.
  // When either window has run out, flag tells fixPassWord to start counting at 1 again.
  if (auto lockBegan = storedText(kCurrentDateKey)) {
    const std::string left = getUTCFormateDate(*lockBegan);
    if (left == kOver) {
      flag = true;
      forget(kPasswordTimeKey);
      forget(kCurrentDateKey);
    } else {
      tipsLabel->setText(replaced(kLockedFormat, "%@", left));
    }
  } else if (auto lastWrong = storedText(kTimeDateKey)) {
    if (getUTCFormateDate(*lastWrong) == kOver) {
      flag = true;
      forget(kPasswordTimeKey);
      forget(kTimeDateKey);
    } else {
      // The stored count already names the next attempt, one more than when wrongPassword showed
      // its tip. Subtracting from kLocked instead of kMaxAttempts makes up for that step when the
      // two differ by one, so both tips show the same number.
      const int64_t stored = VTTools::oobjectForkey(kPasswordTimeKey).value_or(kit::Value(1)).intOr(1);
      tipsLabel->setText(replaced(kWrongFormat, "%d", std::to_string(kLocked - stored)));
    }
  }
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTCompanyViewController::setSureEnabled(bool enabled) {
  sureBtn->setTitleColor(Color::white(1, enabled ? 1.0 : 0.4));
  sureBtn->userInteractionEnabled = enabled;
}

bool VTCompanyViewController::shouldChangeCharactersInRange(TextField* field, TextRange range,
                                                            const std::string& replacement) {
  // The field still holds the old text at this point, so the length is taken from the text as it
  // will be after the edit. The range counts UTF-16 units, hence the UTF-16 helpers.
  const std::string next = replaceUtf16(field->text(), range, replacement);
  setSureEnabled(utf16Length(next) >= kMinPasswordLength);
  return true;
}

bool VTCompanyViewController::textFieldShouldReturn(TextField* field) {
  field->resignFirstResponder();
  return true;
}

void VTCompanyViewController::touchesBegan(const kit::ui::Touch&) { view()->endEditing(true); }

void VTCompanyViewController::gotohelpVC() {
  if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<VTCompanyHelpViewController>(), true);
}

void VTCompanyViewController::sureBtnClick() {
  // The button is back from its spinner before the platform has answered:
  // a second tap meanwhile would confirm again, and open a second screen
  // over the first.
  if (confirming_) return;
  // Each way the chain can end must clear this again: the lock, a network failure, a reply that
  // needs no trial login, refused access data and the trial login's result. A new exit that
  // forgets it leaves the button dead on this screen.
  confirming_ = true;
  view()->endEditing(true);
  sureBtn->startLoadingAnimation();
  std::weak_ptr<VTCompanyViewController> weak = sharedAs<VTCompanyViewController>();
  kit::RunLoop::main().postAfter(millisFromSeconds(kRevertDelay), [weak] {
    if (auto self = weak.lock()) self->sureBtn->revertAnimation();
  });
  kit::RunLoop::main().postAfter(millisFromSeconds(kCheckDelay), [weak] {
    if (auto self = weak.lock()) self->fixPassWord();
  });
}

// passwordTime is the number of the attempt about to be made, starting at 1, and a missing stored
// count reads as 1. Above kMaxAttempts nothing is sent while the lock lasts; once it has run out,
// the same tap goes on as attempt 1.
void VTCompanyViewController::fixPassWord() {
  if (flag) {
    passwordTime = 1;
    flag = false;
  } else {
    passwordTime = VTTools::oobjectForkey(kPasswordTimeKey).value_or(kit::Value(1)).intOr(1);
  }
  if (passwordTime > kMaxAttempts) {
    const std::string left = getUTCFormateDate(storedText(kCurrentDateKey).value_or(""));
    if (left == kOver) {
      tipsLabel->setText("");
      passwordTime = 1;
      forget(kPasswordTimeKey);
    } else {
      tipsLabel->setText(replaced(kLockedFormat, "%@", left));
    }
    confirming_ = false;
    return;
  }
  // The fifth answer is sent like the others: the tip after the fourth wrong
  // answer promised that chance, and the lock starts only when it is wrong too.
  sendPassword(passFiled->text());
}

void VTCompanyViewController::sendPassword(const std::string& password) {
  std::weak_ptr<VTCompanyViewController> weak = sharedAs<VTCompanyViewController>();
  // The password is captured with the request, so later typing in the field cannot change what the
  // next screen receives. A network failure leaves the count untouched: it costs no attempt.
  AFServer::registerUserWithUrl(
      "classroom_api.php", {{"action", "online_watch"}, {"vcode", password}},
      [weak, password](const std::optional<kit::Value>& reply) {
        if (auto self = weak.lock()) self->onlineWatchReply(password, reply.value_or(kit::Value::object()));
      },
      [weak](const kit::net::HttpError&) {
        auto self = weak.lock();
        if (!self) return;
        self->confirming_ = false;
        Common::initAlterView(kNetworkFailure, self->view().get(), Screen::main().height() / 2 - 100);
      });
}

void VTCompanyViewController::onlineWatchReply(const std::string& password, const kit::Value& reply) {
  const std::string code = reply["code"].textOr("");
  const VTPlayModel model = VTPlayModel::fromJson(reply["data"][0]);
  // A right password ends the count of wrong ones: coming back shows no error under it.
  if (code == "1" || code == "20018" || code == "20020") rightPassword();
  // Returns with confirming_ still set, because the trial login has yet to answer; testLogin
  // clears it. The other codes finish here. Any code besides the three known ones, a missing one
  // included, goes to wrongPassword.
  if (code == "1") return testLogin(password, model);
  confirming_ = false;
  if (code == "20018") return openStatus(VTCompanyApproveViewController::kNotStarted, password, model);
  if (code == "20020") return openStatus(VTCompanyApproveViewController::kEnded, password, model);
  wrongPassword();
}

void VTCompanyViewController::rightPassword() {
  tipsLabel->setText("");
  passwordTime = 1;
  forget(kPasswordTimeKey);
  forget(kTimeDateKey);
}

// With a limit of five, the fourth wrong answer shows 5 - 4 = 1 chance left and stores 5.
// fixPassWord lets 5 through, and if that is wrong too, the first branch starts the lock. Below
// the limit each wrong answer renews the kTimeDateKey stamp, so the window runs from the latest
// one.
void VTCompanyViewController::wrongPassword() {
  if (passwordTime >= kMaxAttempts) {
    tipsLabel->setText(kLockStarted);
    VTTools::setSingletonObject(kit::Value(getCurrentDate()), kCurrentDateKey);
    forget(kTimeDateKey);
    passwordTime = kLocked;
    VTTools::setSingletonObject(kit::Value(static_cast<long long>(passwordTime)), kPasswordTimeKey);
    return;
  }
  // The tip must be built before the increment below, or it would show one chance too few.
  tipsLabel->setText(replaced(kWrongFormat, "%d", std::to_string(kMaxAttempts - passwordTime)));
  passwordTime += 1;
  VTTools::setSingletonObject(kit::Value(static_cast<long long>(passwordTime)), kPasswordTimeKey);
  VTTools::setSingletonObject(kit::Value(getCurrentDate()), kTimeDateKey);
}

void VTCompanyViewController::testLogin(const std::string& password, const VTPlayModel& model) {
  const auto info = LoginManager::loginInfo(model.video_ip, model.video_port, model.video_username,
                                            model.video_password);
  if (!info) {
    // Access data the login record cannot carry as they are: refused before any login.
    VSHudPrecess::sharedInstance().ShowTips(LiveStrings::localized(LiveStrings::kConnect),
                                            VTCompanyDetailViewController::kLoginTipSeconds, nullptr);
    confirming_ = false;
    return;
  }
  std::weak_ptr<VTCompanyViewController> weak = sharedAs<VTCompanyViewController>();
  // The job owns copies of the login record, password and model, so it needs nothing from the
  // screen while the login blocks. If the screen goes meanwhile, login and logout still run as a
  // pair and only the result is dropped. The screen is touched only after the hop back to the main
  // queue.
  LivePlatformQueue::async([weak, info = *info, password, model] {
    auto& login = LoginManager::sharedInstance();
    // The test proves the platform reachable, and holds no session: a login
    // that failed the login manager has ended already.
    const int32_t result = login.loginServer(&info);
    if (result == VPSDK_RET_SUCCESS) (void)login.logoutServer();
    kit::mainQueue().async([weak, result, password, model] {
      auto self = weak.lock();
      if (!self) return;
      self->confirming_ = false;
      if (result == VPSDK_RET_SUCCESS)
        self->openLiveView(password, model);
      else
        self->openStatus(VTCompanyApproveViewController::kStarted, password, model);
    });
  });
}

// Two passwords travel here: PassWord belongs to the platform account from the reply, userPass is
// what the user typed.
void VTCompanyViewController::openLiveView(const std::string& password, const VTPlayModel& model) {
  auto screen = std::make_shared<VTCompanyDetailViewController>();
  screen->dataModel = model;
  screen->IP = model.video_ip;
  screen->Port = model.video_port;
  screen->Username = model.video_username;
  screen->PassWord = model.video_password;
  screen->CameraId = model.video_id;
  screen->userPass = password;
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

// Shared by the not started, ended and failed trial login cases; state alone tells the page which
// one it shows.
void VTCompanyViewController::openStatus(const std::string& state, const std::string& password,
                                         const VTPlayModel& model) {
  auto screen = std::make_shared<VTCompanyApproveViewController>();
  screen->state = state;
  screen->endDate = model.date;
  screen->endTime = model.end_time;
  screen->startTime = model.start_time;
  screen->oid = model.id;
  screen->passWord = password;
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

}  // namespace app::liveview
