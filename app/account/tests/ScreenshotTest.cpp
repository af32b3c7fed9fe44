// The account screens as the demo user sees them, drawn against the API
// stand-in serving the demo replies and users: login, registration, the
// personal centre logged out and in, personal information, the field editor,
// reminders, follows and the message box. Each must show content under its
// bar and is left as a screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/account/VTLoginViewController.h"
#include "app/account/VTMessageBoxViewController.h"
#include "app/account/VTMyAttentionViewController.h"
#include "app/account/VTMyselfViewController.h"
#include "app/account/VTPersonResetViewController.h"
#include "app/account/VTPersonMoreAboutViewController.h"
#include "app/account/VTPersonSetMindViewController.h"
#include "app/account/VTPersonalCenterViewController.h"
#include "app/account/VTBindingViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "kit/services/WXApi.h"
#include "kit/ui/ProgressOverlay.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/device/MessageComposer.h"
#include "kit/net/tests/ServerProcess.h"
#include "kit/render/InputRouter.h"
#include "kit/render/tests/RenderTestSupport.h"

namespace app {
namespace {

using namespace kit::ui;

constexpr std::chrono::seconds kWaitLimit{20};
constexpr double kShotScale = 2;
constexpr int kMinimumInk = 3000;

class AccountScreenshotTest : public kit::render::testing::RenderTest {
 protected:
  AccountScreenshotTest() {
    kit::ui::testing::failOnUnknownPictures();
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-account-shots-XXXXXX").string();
    root = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root);
    context = std::make_unique<AppContext>(AppContext::settingsFromEnvironment());
    const std::string tools = std::string(VT_SOURCE_DIR) + "/tools/api_server";
    server = std::make_unique<kit::net::testing::ServerProcess>(std::vector<std::string>{
        "python3", tools + "/api_server.py", "--fixtures", tools + "/demo", "--accounts", tools + "/account/users.json"});
    const std::string base = "http://127.0.0.1:" + std::to_string(server->readPort()) + "/";
    kit::Value s = kit::Value::object({{"api", kit::Value::object({{"timeout_s", 15},
                                                                  {"picture_base", base + "pic/"},
                                                                  {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})}});
    kit::Settings::shared().loadText(s.toJson());
    Singleton::shareSingleton().requestHttpURL = base;
  }
  ~AccountScreenshotTest() override {
    window->setRootViewController(nullptr);
    server.reset();
    context.reset();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void shoot(const std::string& name, const std::shared_ptr<ViewController>& screen, const std::function<bool()>& ready,
             double contentTop = 64) {
    SCOPED_TRACE(name);
    auto nav = std::make_shared<CustomNavigationController>(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    driver.finishAnimations();
    EXPECT_TRUE(kit::RunLoop::main().runUntil(ready, kWaitLimit)) << "no data shown in time\n" << tree();
    driver.finishAnimations();
    QImage img = kit::render::Renderer::render(*window, kShotScale, Qt::black);
    img.save(QString::fromStdString(screenshotPath(name).string()));
    EXPECT_GT(ink(img, QRectF(0, contentTop, 375, 667 - contentTop), Qt::white, kShotScale), kMinimumInk) << tree();
    window->setRootViewController(nullptr);
    driver.finishAnimations();
  }
  void logIn() { VTTools::setSingletonObject(kit::Value("10086"), keys::VTUID); }

  std::filesystem::path root;
  std::unique_ptr<AppContext> context;  // the launch of the test; goes before the data root
  std::unique_ptr<kit::net::testing::ServerProcess> server;
};

TEST_F(AccountScreenshotTest, LoginRegistrationAndTheCentreLoggedOut) {
  shoot("account_login", std::make_shared<VTRegisterViewController>(), [] { return true; }, 100);
  auto registration = std::make_shared<VTLoginViewController>();
  registration->typeStr = "1";
  shoot("account_registration", registration, [] { return true; }, 100);
  auto centre = std::make_shared<VTPersonalCenterViewController>();
  shoot("account_centre_logged_out", centre, [&] { return centre->tableView != nullptr; }, 0);
}

TEST_F(AccountScreenshotTest, TheDemoUsersScreens) {
  logIn();
  auto centre = std::make_shared<VTPersonalCenterViewController>();
  shoot("account_centre_logged_in", centre, [&] { return centre->nameLabel->text() == "演示用户"; }, 0);
  auto myself = std::make_shared<VTMyselfViewController>();
  shoot("account_personal_information", myself, [&] { return myself->tableView != nullptr; });
  auto editor = std::make_shared<VTPersonResetViewController>();
  editor->typeNum = VTPersonResetViewController::kNickname;
  editor->textFilePlacehoStr = "演示用户";
  shoot("account_field_editor", editor, [] { return true; });
  auto intro = std::make_shared<VTPersonResetViewController>();
  intro->typeNum = VTPersonResetViewController::kOrgIntro;
  intro->teacherIntroductionStr = "专注少儿音乐启蒙与钢琴考级辅导，拥有十余位专业教师。";
  shoot("account_intro_editor", intro, [&] { return intro->numTipsLabel && intro->numTipsLabel->text() == "26/500"; });
  auto reminders = std::make_shared<VTPersonSetMindViewController>();
  reminders->is_sys_remerber = reminders->is_order_remerber = reminders->is_remerber = true;
  shoot("account_reminders", reminders, [&] { return !reminders->noRemindTimeStr.empty(); });
  auto follows = std::make_shared<VTMyAttentionViewController>();
  shoot("account_follows", follows, [&] { return follows->attentionTeacherList.size() == 5; });
  auto box = std::make_shared<VTMessageBoxViewController>();
  shoot("account_message_box", box, [&] { return box->mainTableView != nullptr; });
}

// The centre's pictures are drawn from the assets: the header background, an
// icon in the green of the drawings on every plain row, the order states' pictures.
TEST_F(AccountScreenshotTest, TheCentreDrawsItsHeaderBackgroundAndRowIcons) {
  auto centre = std::make_shared<VTPersonalCenterViewController>();
  auto nav = std::make_shared<CustomNavigationController>(centre);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  driver.finishAnimations();
  const auto green = [](QColor c) { return std::abs(c.red() - 30) < 40 && c.green() > 140 && c.blue() > 90 && c.blue() < 170; };
  QImage img = kit::render::Renderer::render(*window, kShotScale, Qt::black);
  const Rect header = centre->backgroundView->convertRectTo(centre->backgroundView->bounds(), window.get());
  EXPECT_GT(countWhere(img, q(header), kShotScale, green), static_cast<int>(header.width() * header.height() * kShotScale * kShotScale / 2))
      << "the header is mostly the background's green";
  int rowsSeen = 0;
  for (long section = 2; section < centre->tableView->numberOfSections(); ++section)
    for (long row = 0; row < centre->tableView->numberOfRowsInSection(section); ++row) {
      const auto at = IndexPath::indexPathForRow(row, section);
      centre->tableView->scrollToRowAtIndexPath(at, TableViewScrollPosition::None, false);
      driver.finishAnimations();
      auto cell = centre->tableView->cellForRowAtIndexPath(at);
      if (auto strip = std::dynamic_pointer_cast<VTPersonOrderStateTableViewCell>(cell)) {
        // The order-state strip: the three states' pictures, each in its third.
        img = kit::render::Renderer::render(*window, kShotScale, Qt::black);
        ASSERT_EQ(strip->stateImages.size(), 3u);
        for (const auto& state : strip->stateImages) {
          ASSERT_TRUE(state->image);
          const Rect frame = state->convertRectTo(state->bounds(), window.get());
          EXPECT_GT(countWhere(img, q(frame), kShotScale, green), 20) << state->image->name() << " is not drawn";
        }
        continue;
      }
      ASSERT_TRUE(cell && cell->imageView()->image) << section << "/" << row;
      img = kit::render::Renderer::render(*window, kShotScale, Qt::black);
      const Rect icon = cell->imageView()->convertRectTo(cell->imageView()->bounds(), window.get());
      EXPECT_GT(icon.width(), 0) << cell->textLabel()->text();
      EXPECT_GT(countWhere(img, q(icon), kShotScale, green), 20) << cell->textLabel()->text() << " has no drawn icon";
      ++rowsSeen;
    }
  EXPECT_EQ(rowsSeen, 9);  // orders, the four wallet and follow rows, the three service rows, more
  window->setRootViewController(nullptr);
  driver.finishAnimations();
}

// The do-not-disturb row opens the period's wheel sheet over the screen,
// standing on 22:00 for ten hours with the chosen rows in green; a wheel
// dragged or a row tapped, as in the desktop window, changes the period the
// sheet shows and leaves the sheet open, and confirming it shows the saved
// period on the row. Once every reminder is off, the row says so and opens
// nothing.
TEST_F(AccountScreenshotTest, TheDoNotDisturbRowOpensThePeriodWheels) {
  logIn();
  auto reminders = std::make_shared<VTPersonSetMindViewController>();
  reminders->is_sys_remerber = reminders->is_order_remerber = reminders->is_remerber = true;
  auto nav = std::make_shared<CustomNavigationController>(reminders);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  driver.finishAnimations();
  auto waitUntil = [&](const std::function<bool()>& met) {
    EXPECT_TRUE(kit::RunLoop::main().runUntil(met, kWaitLimit)) << tree();
    driver.finishAnimations();
  };
  waitUntil([&] { return reminders->noRemindTimeLabel->text() == "每日22:00-次日8:00"; });
  auto drawn = [&](const std::shared_ptr<View>& part) {
    window->layoutIfNeeded();
    const Rect r = part->convertRectTo(part->bounds(), window.get());
    return kit::render::Renderer::render(*window, kShotScale, Qt::black)
        .copy(QRectF(r.x() * kShotScale, r.y() * kShotScale, r.width() * kShotScale, r.height() * kShotScale).toAlignedRect());
  };
  auto differing = [](const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
      for (int x = 0; x < std::min(a.width(), b.width()); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
  };
  const auto brandGreen = [](QColor c) { return same(c, 30, 180, 130, 40); };

  const QImage before = drawn(reminders->datePickView);
  ASSERT_TRUE(driver.tap(reminders->distrbutionBtn)) << tree();
  driver.finishAnimations();
  const QImage wheels = drawn(reminders->datePickView);
  EXPECT_GT(differing(before, wheels), wheels.width() * wheels.height() / 2) << "the sheet is not drawn";
  EXPECT_GT(countWhere(wheels, QRectF(0, 0, wheels.width(), wheels.height()), 1, brandGreen), 100)
      << "the chosen rows are not drawn in green";
  EXPECT_EQ(reminders->tipsTimeLabel->text(), "每日22:00-次日8:00");
  wheels.save(QString::fromStdString(screenshotPath("account_reminders_period_wheels").string()));

  // The hour wheel dragged two rows down: the period starts at 20:00. Then
  // the row under the band tapped on the length wheel: eleven hours.
  kit::render::InputRouter router(window.get());
  auto middleOf = [&](long component) {
    auto wheel = reminders->datePickView->wheelOfComponent(component);
    return wheel->convertPointTo(wheel->bounds().center(), nullptr);
  };
  const QImage tipBefore = drawn(reminders->tipsTimeLabel);
  const Point hour = middleOf(0);
  router.pointerDown(hour);
  for (int step = 1; step <= 7; ++step) router.pointerMoved({hour.x, hour.y + step * 10.0});
  router.pointerUp({hour.x, hour.y + 70});
  driver.finishAnimations();
  EXPECT_EQ(reminders->tipsTimeLabel->text(), "每日20:00-次日6:00");
  const Point length = middleOf(3);
  router.pointerDown({length.x, length.y + 35});
  router.pointerUp({length.x, length.y + 35});
  driver.finishAnimations();
  EXPECT_FALSE(reminders->headBackview->hidden) << "a tap on a wheel's row closed the sheet";
  EXPECT_EQ(reminders->tipsTimeLabel->text(), "每日20:00-次日7:00");
  EXPECT_GT(differing(tipBefore, drawn(reminders->tipsTimeLabel)), 50);
  ASSERT_TRUE(driver.tap(reminders->sureBtn)) << tree();
  waitUntil([&] { return reminders->noRemindTimeLabel->text() == "每日20:00-次日7:00"; });
  driver.advance(1);  // the sheet fades out a moment after the confirmation
  driver.finishAnimations();
  EXPECT_TRUE(reminders->headBackview->hidden) << "the sheet stays after confirming";

  // Every reminder off: the row says so and its tap opens no sheet.
  for (const auto& toggle : {reminders->systemSwitch, reminders->orderSwitch, reminders->companySwitch})
    ASSERT_TRUE(driver.tap(toggle)) << tree();
  waitUntil([&] { return reminders->noRemindTimeLabel->text() == VTPersonSetMindViewController::kAllOff; });
  driver.tap(reminders->distrbutionBtn);
  driver.finishAnimations();
  EXPECT_TRUE(reminders->headBackview->hidden);
  window->setRootViewController(nullptr);
  driver.finishAnimations();
}

TEST_F(AccountScreenshotTest, TheFeedbackMailCarriesTheLogoAsPng) {
  auto more = std::make_shared<VTPersonMoreAboutViewController>();
  auto nav = std::make_shared<CustomNavigationController>(more);
  window->setRootViewController(nav);
  driver.finishAnimations();
  more->sendEmailAction();
  driver.finishAnimations();
  auto* mail = dynamic_cast<kit::device::MailComposeViewController*>(more->presentedViewController());
  ASSERT_TRUE(mail) << tree();
  ASSERT_EQ(mail->attachments().size(), 1u);
  const auto& logo = mail->attachments()[0];
  EXPECT_EQ(logo.mimeType, "");
  EXPECT_EQ(logo.fileName, "Vantiro");
  ASSERT_GT(logo.data.size(), 8u);
  EXPECT_EQ(logo.data.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(logo.data.data()), static_cast<int>(logo.data.size()), "PNG"));
  const auto size = Image::imageNamed("logo")->size();
  EXPECT_EQ(decoded.width(), static_cast<int>(size.width));
  EXPECT_EQ(decoded.height(), static_cast<int>(size.height));
  EXPECT_TRUE(same(decoded.pixelColor(decoded.width() / 2, 4), 0x1E, 0xB4, 0x82, 2)) << rgb(decoded.pixelColor(decoded.width() / 2, 4));
  more->dismissViewControllerAnimated(false);
  window->setRootViewController(nullptr);
  driver.finishAnimations();
}

}  // namespace
}  // namespace app

namespace app {
namespace {

using namespace kit::ui;

// The account screens' replies as a user meets them, on the drawn frames.
class AccountMessagesTest : public AccountScreenshotTest {
 protected:
  void open(const std::shared_ptr<ViewController>& screen) {
    auto nav = std::make_shared<CustomNavigationController>(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    driver.finishAnimations();
  }
  QImage frame() { return kit::render::Renderer::render(*window, 1, Qt::black); }
  static std::shared_ptr<Label> labelWithText(View& root, const std::string& text) {
    for (const auto& v : root.subviews()) {
      if (auto label = std::dynamic_pointer_cast<Label>(v); label && label->text() == text) return label;
      if (auto found = labelWithText(*v, text)) return found;
    }
    return nullptr;
  }
  static int differing(const QImage& a, const QImage& b, const QRectF& area) {
    int n = 0;
    QRect px = area.toAlignedRect().intersected(a.rect());
    for (int y = px.top(); y <= px.bottom(); ++y)
      for (int x = px.left(); x <= px.right(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
  }
  // The notice a tap put on the view, checked to be drawn: the frame with it
  // differs from the frame once it is taken away. Empty when none is drawn.
  std::string drawnNotice(View* on) {
    driver.runPending();
    auto overlays = ProgressOverlay::overlaysOn(on);
    if (overlays.empty()) return {};
    const std::string text = overlays.back()->labelText;
    QImage with = frame();
    ProgressOverlay::hideAllOn(on, false);
    driver.runPending();
    QImage without = frame();
    return differing(with, without, QRectF(60, 250, 255, 170)) > 300 ? text : std::string("(not drawn)");
  }
};

// A reply is a label added and faded in one animation: on the frame drawn
// half a second later it is there, two seconds on it is gone.
TEST_F(AccountMessagesTest, LoginRepliesAreDrawnForTheirTimeThenGo) {
  auto login = std::make_shared<VTRegisterViewController>();
  open(login);
  // A number and a password that enable the button, then a number cut short.
  ASSERT_TRUE(driver.type(login->phoneField.get(), "13800000000"));
  ASSERT_TRUE(driver.type(login->passFiled.get(), "demo1234"));
  driver.clearText(login->phoneField.get());
  ASSERT_TRUE(driver.type(login->phoneField.get(), "1380"));
  ASSERT_TRUE(driver.tap(login->loginButton)) << tree();
  const std::string reply = VTRegisterViewController::kBadPhoneTip;
  driver.advance(std::chrono::duration<double>(VTRegisterViewController::kTipDelay).count());
  // The model holds the faded end state at once, so the label is looked for
  // in the tree, not among the views a test driver counts as visible.
  auto message = labelWithText(*window, reply);
  ASSERT_TRUE(message) << tree();
  const QRectF area = q(message->convertRectTo(message->bounds(), nullptr));
  driver.advance(0.5);
  QImage shown = frame();
  driver.advance(2.0);
  EXPECT_EQ(labelWithText(*window, reply), nullptr) << "removed when faded";
  QImage gone = frame();
  EXPECT_GT(differing(shown, gone, area), static_cast<int>(area.width() * area.height() / 2))
      << "the reply is on the frame half a second after it came";
}

// Without a service's keys its login and linking say so instead of doing nothing.
TEST_F(AccountMessagesTest, OutsideLoginAndLinkingWithoutKeysSayNotConfigured) {
  kit::services::WXApi::shared().reset();  // the WeChat app is there: its control shows
  auto login = std::make_shared<VTRegisterViewController>();
  open(login);
  struct Case {
    std::shared_ptr<Button> control;
    std::string said;
  };
  for (const Case& c : {Case{login->QQLoginButton, "QQ登录未配置"}, Case{login->SinaLoginButton, "微博登录未配置"},
                        Case{login->WechatLoginButton, "微信登录未配置"}}) {
    ASSERT_TRUE(c.control) << tree();
    ASSERT_TRUE(driver.tap(c.control)) << tree();
    EXPECT_EQ(drawnNotice(login->view().get()), c.said);
  }
  logIn();
  auto linking = std::make_shared<VTBindingViewController>();
  linking->third_qqStr = linking->third_weiboStr = linking->third_wechatStr = "";
  open(linking);
  for (const Case& c : {Case{linking->Button1, "QQ登录未配置"}, Case{linking->Button2, "微博登录未配置"},
                        Case{linking->Button3, "微信登录未配置"}}) {
    ASSERT_TRUE(c.control) << tree();
    ASSERT_TRUE(driver.tap(c.control)) << tree();
    EXPECT_EQ(drawnNotice(linking->view().get()), c.said);
  }
}

}  // namespace
}  // namespace app
