/*
 * Builds two settings-style pages out of full-width rows, each row a button wired to a member
 * function of its page. On the first, the rows dial the hotline, open a mail composer or push
 * another page; on the second, they open a share editor or ask the server for a newer version.
 * Hotline, mailbox, site, store and version texts are read from the settings at the moment they
 * are needed. Answers that arrive later hold the page weakly, so one that comes after the page has
 * gone is dropped.
 */
#include "app/account/VTPersonMoreAboutViewController.h"

#include "app/account/VTXieYiViewController.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/AppDelegate.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTSinaShareEditViewController.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageEncoder.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {
const Color kPageGrey = Color::rgb(241, 241, 241);
constexpr double kEntryHeight = 48;

// A missing key and an empty value both come back as "", so callers need just one test, empty(),
// to see that a setting is not there.
std::string setting(const std::string& key) { return kit::Settings::shared().string(key, ""); }

// The type parameter is deduced from both the page and the member pointer, so an action of another
// class does not compile. The button is owned by the page's view, and the callers here ignore the
// returned pointer.
template <class Screen>
std::shared_ptr<kit::ui::Button> addEntry(Screen* screen, double y, const std::string& title,
                                          void (Screen::*action)(kit::ui::Button*)) {
  auto entry = kit::ui::make<kit::ui::Button>(Rect(0, y, kit::ui::Screen::main().width(), kEntryHeight));
  entry->backgroundColor = Color::whiteColor();
  entry->setTitle(title);
  entry->setTitleColor(Color::white(0.2));
  entry->addTarget(screen, action, kit::ui::ControlEvent::TouchUpInside);
  screen->view()->addSubview(entry);
  return entry;
}

// Without a navigation controller nothing is pushed, and the new screen is released when the
// caller's pointer goes.
void push(kit::ui::ViewController& from, const std::shared_ptr<kit::ui::ViewController>& screen) {
  if (auto* nav = from.navigationController()) nav->pushViewController(screen, true);
}
}  // namespace

// ---- More

void VTPersonMoreAboutViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("更多");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kPageGrey;
  MainViewController::setTabbarHidden(this, true);
  double y = kNaviHeight + 10;
  addEntry(this, y, "联系客服", &VTPersonMoreAboutViewController::callPhone);
  // y moves on before the row is placed: one row height plus 1 leaves a hairline of the grey
  // background, plus 10 starts a new group. Below kNaviHeight the five rows begin at 10, 59, 117,
  // 166 and 215. A new row must advance y the same way or it covers its neighbour.
  addEntry(this, y += kEntryHeight + 1, "意见反馈", &VTPersonMoreAboutViewController::sendMail);
  addEntry(this, y += kEntryHeight + 10, "关于Vantiro", &VTPersonMoreAboutViewController::gotoAboutVantiroDesk);
  addEntry(this, y += kEntryHeight + 1, "发票信息", &VTPersonMoreAboutViewController::taxPolicyClick);
  addEntry(this, y += kEntryHeight + 1, "用户协议", &VTPersonMoreAboutViewController::gotoXieyiBtnClick);
}

void VTPersonMoreAboutViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle("个人中心-更多");
}

void VTPersonMoreAboutViewController::callPhone(kit::ui::Button*) {
  const std::string hotline = setting(kHotlineSetting);
  // Checked before the web view is made, so a bare "tel:" address is never loaded.
  if (hotline.empty()) return Common::ShowHUD(view(), kHotlineNotConfigured);
  // The web view hands the call address to the application's open-URL path.
  phoneWebView = std::make_shared<kit::ui::WebView>(Rect());
  // The member keeps the web view alive after this function returns; a local pointer would destroy
  // it as soon as the load had been requested. A second tap replaces the earlier view.
  phoneWebView->loadRequest(kit::ui::URLRequest{"tel:" + hotline});
}

void VTPersonMoreAboutViewController::sendMail(kit::ui::Button*) {
  // The desktop may take seconds to say: the page keeps drawing meanwhile,
  // under the composer's spinner, and its back arrow stays usable.
  using Check = kit::device::MailComposeViewController::MailCheck;
  // The answer may come after the user has gone back. A strong capture would keep the closed page
  // alive until then, and a raw pointer would dangle.
  std::weak_ptr<VTPersonMoreAboutViewController> weak = sharedAs<VTPersonMoreAboutViewController>();
  kit::device::MailComposeViewController::canSendMail(view().get(), kNaviHeight, [weak](Check check) {
    auto self = weak.lock();
    if (!self) return;
    // Three outcomes are told apart: mail can go, the desktop gave no answer in time, and, as the
    // remaining case, no mail account is set up. A new MailCheck value would fall into that last
    // case and show its alert.
    if (check == Check::CanSend) return self->sendEmailAction();
    if (check == Check::NoAnswer)
      return Common::ShowHUD(self->view(), kit::device::MailComposeViewController::kMailCheckNoAnswer);
    std::make_shared<kit::ui::AlertView>("提示", "您的邮箱账号还未设置，请前往设置", nullptr, "好的")->show();
  });
}

void VTPersonMoreAboutViewController::sendEmailAction() {
  auto composer = std::make_shared<kit::device::MailComposeViewController>();
  // The delegate base is private, so this conversion has to be made inside the class.
  composer->mailComposeDelegate = static_cast<kit::device::MailComposeViewControllerDelegate*>(this);
  composer->setSubject(kMailSubject);
  const std::string to = setting(kFeedbackMailSetting);
  // With no mailbox configured the composer still opens, just without a recipient filled in.
  if (!to.empty()) composer->setToRecipients({to});
  // The body's prompt is shown, not written: a mail sent untouched is empty.
  composer->setMessageBody("", false);
  composer->setMessageBodyPlaceholder(kMailBody);
  // The logo as PNG when the pictures have pixels (a headless run has none);
  // the composer lists it only where it goes with the mail.
  if (auto logo = kit::ui::Image::imageNamed(kLogoImage))
    if (auto png = kit::ui::ImageEncoder::encode(*logo, kit::ui::ImageEncoding::Png))
      composer->addAttachmentData(*png, "", kLogoAttachmentName);
  // The composer is fully filled in before it is presented; didFinishWithResult takes it down
  // again.
  presentViewController(composer, true);
}

void VTPersonMoreAboutViewController::didFinishWithResult(kit::device::MailComposeViewController*,
                                                          kit::device::MailComposeResult,
                                                          const std::optional<std::string>&) {
  // Sent, cancelled and failed mails end alike: the composer closes and neither the result nor the
  // error is shown.
  dismissViewControllerAnimated(true);
}

void VTPersonMoreAboutViewController::gotoAboutVantiroDesk(kit::ui::Button*) {
  push(*this, std::make_shared<VTPersonAboutMyselfViewController>());
}

void VTPersonMoreAboutViewController::taxPolicyClick(kit::ui::Button*) {
  auto page = std::make_shared<VTCommonWebViewController>();
  // The file name is appended as it stands, so h5Base() has to end with the separator.
  page->webURL = VTCommonWebViewController::h5Base() + "invoiceInfo.html";
  push(*this, page);
}

void VTPersonMoreAboutViewController::gotoXieyiBtnClick(kit::ui::Button*) {
  push(*this, std::make_shared<VTXieYiViewController>());
}

// ---- About

void VTPersonAboutMyselfViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("关于Vantiro");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kPageGrey;
  MainViewController::setTabbarHidden(this, true);
  // The page can be loaded outside a navigation stack, hence the null test. The content below
  // starts at kNaviHeight.
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  const double W = kit::ui::Screen::main().width();
  auto logo = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed(VTPersonMoreAboutViewController::kLogoImage));
  // Centred by taking half of its 80 points from the middle of the screen. It ends at kNaviHeight
  // + 120, which leaves 10 points above the version label at 130.
  logo->setFrame(Rect(W / 2 - 40, kNaviHeight + 40, 80, 80));
  view()->addSubview(logo);
  theVersonLabel = kit::ui::make<kit::ui::Label>(Rect(0, kNaviHeight + 130, W, 24));
  theVersonLabel->textAlignment = kit::ui::TextAlignment::Center;
  // Without a version setting the label shows the product name alone.
  theVersonLabel->setText("Vantiro" + setting(kVersionSetting));
  view()->addSubview(theVersonLabel);
  addEntry(this, kNaviHeight + 180, "去微博吐槽", &VTPersonAboutMyselfViewController::commentVantirodesk);
  addEntry(this, kNaviHeight + 180 + kEntryHeight + 1, "检查新版本", &VTPersonAboutMyselfViewController::getNewBeta);
}

void VTPersonAboutMyselfViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle("个人中心-更多-关于Vantiro");
}

void VTPersonAboutMyselfViewController::commentVantirodesk(kit::ui::Button*) {
  // This is state shared by the whole application, not a property of the editor, so it outlives
  // this page.
  Singleton::shareSingleton().purpose = "gotoShare";
  auto editor = std::make_shared<VTSinaShareEditViewController>();
  // Without a site setting the post holds the topics alone.
  editor->shareContent = kShareTopics + setting(kMobileSiteSetting);
  editor->shareImageView = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed("weibo_link"));
  push(*this, editor);
}

void VTPersonAboutMyselfViewController::getNewBeta(kit::ui::Button*) {
  // The same question the launch asks; the user is told its answer. The
  // spinner covers the page below the bar only, so that its back arrow
  // leaves a slow answer behind.
  auto spinner = kit::ui::ProgressOverlay::showOn(view().get(), true);
  const auto page = view()->bounds();
  spinner->setFrame(Rect(0, kNaviHeight, page.width(), page.height() - kNaviHeight));
  std::weak_ptr<VTPersonAboutMyselfViewController> weak = sharedAs<VTPersonAboutMyselfViewController>();
  // Both callbacks end in versionAnswered, which receives nullopt when the request itself failed.
  // That way a single function removes the spinner and words the message.
  AFServer::registerUserWithUrl(
      "common_api.php",
      {{"action", "get_newest_version"}, {"system_id", kVersionSystemId}, {"version", setting(kVersionSetting)}},
      [weak](const std::optional<kit::Value>& reply) {
        if (auto self = weak.lock()) self->versionAnswered(reply);
      },
      [weak](const kit::net::HttpError&) {
        if (auto self = weak.lock()) self->versionAnswered(std::nullopt);
      });
}

void VTPersonAboutMyselfViewController::versionAnswered(const std::optional<kit::Value>& reply) {
  // Comes before any return, so that no outcome leaves the spinner on the page.
  kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
  // Has to stay ahead of the lines below, which dereference the reply.
  if (!reply) return Common::ShowHUD(view(), kVersionCheckFailed);
  if (AppDelegate::updatePromptFor(reply) == AppDelegate::UpdatePrompt::None) {
    const std::string msg = (*reply)["msg"].textOr("");
    // No prompt does not by itself mean up to date. Code "1" does; any other code is a refusal and
    // shows the server's message, or kVersionCheckRefused when that is empty.
    if ((*reply)["code"].textOr("") == "1") return Common::ShowHUD(view(), kUpToDate);
    return Common::ShowHUD(view(), msg.empty() ? kVersionCheckRefused : msg);
  }
  // A newer version: its page in the store, where it is installed.
  Common::ShowHUD(view(), kNewVersionPrefix + (*reply)["data"]["version"].textOr(""));
  const std::string store = setting(kStoreSetting);
  // Without a store address the user is still told of the new version, but nothing opens.
  if (!store.empty()) kit::ui::Application::shared().openURL(store);
}

}  // namespace app
