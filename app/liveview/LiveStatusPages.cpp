#include "app/liveview/LiveStatusPages.h"

#include "app/account/VTPersonWiFiViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/OrganisationRecords.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/liveview/VTPlayModel.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace app::liveview {

using namespace kit::ui;

namespace {

const Color kPageColor = Color::rgb(232, 232, 232);
const Color kHeaderColor = Color::rgb(57, 139, 114);
const Color kRowTitleColor = Color::rgb(26, 150, 213);
const Color kBannerColor = Color::rgb(83, 83, 83);
const Color kSwitchOnColor = Color::rgb(30, 180, 130);
constexpr double kHeaderHeight = 89;

std::string replacedTwice(std::string format, const std::string& a, const std::string& b) {
  for (const std::string* v : {&a, &b}) {
    const size_t at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, *v);
  }
  return format;
}

// The help page's five panels. They name the entry as the personal centre
// does ("陪读") and the lock as the entry applies it: the fifth wrong password
// locks the entry for 24 hours, and its tip counts the time left, which reads
// "23小时" from the first minute on.
const char* const kHelpTexts[] = {
    "1. 在个人中心打开“陪读”，输入预订课室时收到的视频密码。",
    "2. 密码正确且课程已开始时，即可观看课室实时画面。",
    "3. 课程尚未开始时，可以打开课程提醒，开课前收到通知。",
    "4. 如提示连接失败，请连接课室所在门店的Wi-Fi并认证后重试。",
    "5. 连续输错5次密码后需等待24小时才能再次输入，锁定期间提示剩余的等待时间（如“请23小时后再试”）。",
};

}  // namespace

std::string VTCompanyApproveViewController::shortTime(const std::string& text) {
  std::string t = text;
  if (t.size() == 4) t.insert(2, ":");
  else if (t.size() == 3) t.insert(1, ":");
  return t;
}

void VTCompanyApproveViewController::viewDidLoad() {
  isShowNaviView = true;
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kPageColor;
  const double width = Screen::main().width();
  headBackView = make<View>(Rect(0, 0, width, kHeaderHeight));
  headBackView->backgroundColor = kHeaderColor;
  view()->addSubview(headBackView);
  auto back = make<Button>(Rect(0, 20, 44, 44));
  back->setBackgroundImage(Image::imageNamed("white_back"));
  back->addTarget(this, &VTCompanyApproveViewController::gobackVC, ControlEvent::TouchUpInside);
  back->isBackControl = true;
  headBackView->addSubview(back);
  msgLabel = make<Label>(Rect(50, 30, width - 100, 40));
  msgLabel->textColor = Color::whiteColor();
  msgLabel->textAlignment = TextAlignment::Center;
  msgLabel->font = VTFont::systemFontOfSize(16);
  headBackView->addSubview(msgLabel);
  initWithUI();
}

void VTCompanyApproveViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle("在线陪读-视频未开始/视频已结束");
}

void VTCompanyApproveViewController::initWithUI() {
  initWithTipsView();
  const std::string end = shortTime(endTime), start = shortTime(startTime);
  msgLabel->setText(replacedTwice("课程将于%@ %@开始", endDate, start));
  clickButton = make<Button>(Rect(0, kRowY, Screen::main().width(), kRowHeight));
  clickButton->backgroundColor = Color::whiteColor();
  clickButton->setTitle("  课程提醒");
  clickButton->titleLabel()->font = VTFont::systemFontOfSize(16);
  clickButton->titleLabel()->textAlignment = TextAlignment::Left;
  clickButton->setTitleColor(kRowTitleColor);
  clickButton->addTarget(this, &VTCompanyApproveViewController::clickBtnSomething, ControlEvent::TouchUpInside);
  view()->addSubview(clickButton);
  if (state == kNotStarted) {
    pagePath = "在线陪读-视频未开始";
    initWithData(0);
    clickButton->userInteractionEnabled = true;
    switchButton = make<Switch>(Rect(0, 0, 51, 31));
    switchButton->onTintColor = kSwitchOnColor;
    switchButton->setCenter(Point(Screen::main().width() - 37, 25));
    switchButton->addTarget(this, &VTCompanyApproveViewController::addRemindBtnClick, ControlEvent::TouchUpInside);
    clickButton->addSubview(switchButton);
  } else if (state == kStarted) {
    pagePath = "在线陪读-未认证WiFi页";
    msgLabel->setText(replacedTwice("课程已于%@ %@开始", endDate, start));
    clickButton->hidden = true;
    initWithWifiData();
    auto alert = std::make_shared<AlertView>("", kWifiAlert, this, "取消", std::vector<std::string>{"去认证"});
    alert->tag = 0;
    alert->show();
  } else if (state == kEnded) {
    pagePath = "在线陪读-视频结束";
    clickButton->tag = kEndedRowTag;
    msgLabel->setText(replacedTwice("课程已于%@ %@结束", endDate, end));
    clickButton->setTitle("  切换陪读教室");
  }
  if (!pagePath.empty()) Common::recordPagepathWithTitle(pagePath);
}

void VTCompanyApproveViewController::initWithTipsView() {
  view()->endEditing(true);
  const double width = Screen::main().width();
  tipsView = make<View>(Rect(0, -1, width, 0));
  tipsView->backgroundColor = kBannerColor;
  tipsView->clipsToBounds = true;
  tipLabel = make<Label>(Rect(12, 0, width - 24, 44));
  tipLabel->numberOfLines = 0;
  tipLabel->setText(kBannerText);
  tipLabel->font = VTFont::systemFontOfSize(12);
  tipLabel->textAlignment = TextAlignment::Center;
  tipLabel->textColor = Color::whiteColor();
  tipsView->addSubview(tipLabel);
  view()->addSubview(tipsView);
  std::weak_ptr<VTCompanyApproveViewController> weak = sharedAs<VTCompanyApproveViewController>();
  kit::RunLoop::main().postAfter(std::chrono::milliseconds(static_cast<long long>(kBannerSeconds * 1000)), [weak] {
    if (auto self = weak.lock()) self->resetUI();
  });
  View::animateWithDuration(kBannerAnimation, [&] {
    tipsView->setFrame(Rect(0, 0, width, 64));
    tipLabel->setFrame(Rect(12, 24, width - 24, 40));
  });
}

void VTCompanyApproveViewController::resetUI() {
  auto banner = tipsView;
  if (!banner) return;
  View::animateWithDuration(
      kBannerAnimation,
      [&] {
        banner->setFrame(Rect(0, 0, banner->frame().width(), 0));
        banner->alpha = 0;
      },
      [banner](bool) { banner->removeFromSuperview(); });
}

void VTCompanyApproveViewController::initWithData(int showOutcome) {
  const std::string uid = VTTools::uid();
  if (uid.empty()) {
    auto login = std::make_shared<VTRegisterViewController>();
    login->modalView = true;
    presentViewController(std::make_shared<CustomNavigationController>(login), true);
    return;
  }
  std::weak_ptr<VTCompanyApproveViewController> weak = sharedAs<VTCompanyApproveViewController>();
  AFServer::registerUserWithUrl(
      "classroom_api.php", {{"action", "online_watch"}, {"vcode", passWord}, {"uid", uid}},
      [weak, showOutcome](const std::optional<kit::Value>& reply) {
        auto self = weak.lock();
        if (!self || !reply || (*reply)["code"].textOr("") != "20018") return;
        const auto model = VTPlayModel::fromJson((*reply)["data"][0]);
        self->hasRemember = model.hasRemember;
        if (model.hasRemember == "1") self->setReminder(true, showOutcome == 1);
        if (model.hasRemember == "0") self->setReminder(false, showOutcome == 1);
      },
      nullptr);
}

void VTCompanyApproveViewController::setReminder(bool on, bool tell) {
  if (tell) getTipsView(on ? kRemindOn : kRemindOff);
  if (switchButton) switchButton->setOn(on, true);
  user = on;
}

void VTCompanyApproveViewController::addRemindBtnClick() {
  if (!hasRemember) return initWithData(1);
  const bool turningOn = !user;
  std::weak_ptr<VTCompanyApproveViewController> weak = sharedAs<VTCompanyApproveViewController>();
  AFServer::registerUserWithUrl(
      "classroom_api.php",
      {{"action", turningOn ? "remember_video" : "unremember_video"}, {"uid", VTTools::uid()}, {"vid", oid}},
      [weak, turningOn](const std::optional<kit::Value>& reply) {
        auto self = weak.lock();
        if (!self || !reply || (*reply)["code"].textOr("") != "1") return;
        self->setReminder(turningOn, true);
      },
      nullptr);
}

void VTCompanyApproveViewController::getTipsView(const std::string& text) {
  auto alert = std::make_shared<AlertView>("提示", text, this, "确定");
  alert->tag = 0;
  alert->show();
}

void VTCompanyApproveViewController::initWithWifiData() {
  std::weak_ptr<VTCompanyApproveViewController> weak = sharedAs<VTCompanyApproveViewController>();
  std::string base = kit::Settings::shared().string(kWifiBaseSetting, "");
  if (!base.empty()) {
    if (base.back() != '/') base += "/";
    AFServer::registerUserWithUrl(
        base + "common_api.php", {{"action", "switch_wifi"}},
        [weak](const std::optional<kit::Value>& reply) {
          auto self = weak.lock();
          if (!self || !reply || (*reply)["code"].textOr("") != "1") return;
          self->wifiType = (*reply)["data"]["id"].intOr(0);
          self->getUrlStr = (*reply)["data"]["url"].textOr("");
        },
        nullptr);
  }
  const std::string uid = VTTools::uid();
  phoneNumStr = uid.empty() ? kNoUserPhone : "";
  if (uid.empty()) return;
  AFServer::registerUserWithUrl(
      Singleton::shareSingleton().requestHttpURL + "h5_v6/", {{"action", "getInfo"}, {"uid", uid}},
      [weak](const std::optional<kit::Value>& reply) {
        auto self = weak.lock();
        if (!self || !reply) return;
        self->phoneNumStr = records::assign<VTPersonMsg>((*reply)["data"]).mobile;
      },
      nullptr);
}

void VTCompanyApproveViewController::clickedButtonAtIndex(AlertView*, long buttonIndex) {
  if (buttonIndex != 1) return;
  auto wifi = std::make_shared<VTPersonWiFiViewController>();
  wifi->getUrlStr = getUrlStr;
  wifi->wifiType = wifiType;
  wifi->phoneNum = phoneNumStr;
  if (auto* nav = navigationController()) nav->pushViewController(wifi, true);
}

void VTCompanyApproveViewController::clickBtnSomething() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTCompanyApproveViewController::gobackVC() { clickBtnSomething(); }

// ---- Help page

void VTCompanyHelpViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr(kTitle);
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kPageColor;
  const double width = Screen::main().width();
  double y = kNaviHeight + 12;
  for (size_t i = 0; i < bootems.size(); ++i) {
    auto panel = make<View>(Rect(12, y, width - 24, 56));
    panel->backgroundColor = Color::whiteColor();
    panel->cornerRadius = 2.5;
    auto text = make<Label>(Rect(10, 4, width - 44, 48));
    text->numberOfLines = 0;
    text->font = VTFont::systemFontOfSize(13);
    text->setText(kHelpTexts[i]);
    panel->addSubview(text);
    view()->addSubview(panel);
    bootems[i] = panel;
    y += 56 + 10;
  }
}

void VTCompanyHelpViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kTitle);
}

}  // namespace app::liveview
