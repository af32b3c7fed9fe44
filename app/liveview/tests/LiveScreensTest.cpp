// The live view's screens against the API stand-in, on the virtual clock:
// where each online_watch answer leads, the wrong-password tips and the lock
// (across a relaunch), access data the login record cannot carry, the result
// texts of the platform's codes, the booked times, the status page, the share
// results and the recommended teachers with their likes. The platform is out
// of reach here (the live view's own road is the end-to-end test's).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LiveStatusPages.h"
#include "app/liveview/LiveStrings.h"
#include "app/liveview/VSPubfun.h"
#include "app/liveview/VTCompanyDetailViewController.h"
#include "app/liveview/VTCompanyViewController.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "kit/device/MessageComposer.h"
#include "kit/render/Fonts.h"
#include "kit/render/Gui.h"
#include "kit/render/InputRouter.h"
#include "kit/render/Pictures.h"
#include "kit/render/Renderer.h"
#include "kit/services/SocialShare.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ImageEditor.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TableView.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace app::liveview {
namespace {

using namespace std::chrono_literals;

std::string watchReply(const std::string& code, const std::string& ip = "127.0.0.1", const std::string& port = "1",
                       const std::string& user = "venue") {
  return kit::Value::object({{"code", code},
                             {"msg", ""},
                             {"data", kit::Value::array({kit::Value::object({{"video_ip", ip},
                                                                            {"video_port", port},
                                                                            {"video_username", user},
                                                                            {"video_password", "pw"},
                                                                            {"video_id", "1000001$1$0$1"},
                                                                            {"start_time", "930"},
                                                                            {"end_time", "1730"},
                                                                            {"date", "2026-12-13"},
                                                                            {"id", "88"},
                                                                            {"name", "朝阳琴房"},
                                                                            {"room_no", "2"},
                                                                            {"hasRemember", "1"}})})}})
      .toJson();
}

class LiveScreensTest : public testing::ApiTest {
 protected:
  explicit LiveScreensTest(const std::vector<std::string>& standInArguments = {}) : ApiTest(standInArguments) {}
  void SetUp() override {
    ApiTest::SetUp();
    // The WeChat channel's id and secret, as a deployment's settings give them.
    useSettings(15, testing::kTestPermitCode,
                kit::Value::object({{"services", kit::Value::object({{"wechat", kit::Value::object(
                                                                                    {{"app_id", "wx-test"},
                                                                                     {"app_secret", "wx-secret"}})}})}}));
    auto& store = ZUDezuVivozu::sharedInstance();
    store.reset();
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &store.nVPHandle_));
    kit::services::SocialShare::shared().reset();
    kit::device::ComposeService::shared().reset();
  }
  void TearDown() override {
    nav.reset();
    window->setRootViewController(nullptr);
    EXPECT_TRUE(LivePlatformQueue::drain(20s));
    auto& store = ZUDezuVivozu::sharedInstance();
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(store.nVPHandle_));
    store.reset();
  }

  std::vector<kit::Value> sent(const std::string& action) {
    std::vector<kit::Value> out;
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == action) out.push_back(v);
    return out;
  }
  template <class T>
  T* top() {
    driver.finishAnimations();
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }
  // Types a password and confirms it; waits for the request to be answered.
  void confirm(VTCompanyViewController& entry, const std::string& password = "12345") {
    driver.clearText(entry.passFiled.get());
    ASSERT_TRUE(driver.type(entry.passFiled.get(), password));
    const size_t before = sent("online_watch").size();
    entry.sureBtnClick();
    driver.advance(VTCompanyViewController::kCheckDelay);
    kit::RunLoop::main().runUntil([&] { return sent("online_watch").size() > before; }, 2s);
    kit::RunLoop::main().runUntil([] { return false; }, 150ms);
    driver.advance(1.0);
  }
  std::shared_ptr<VTCompanyViewController> entry() {
    auto screen = show(std::make_shared<VTCompanyViewController>());
    return screen;
  }
  std::string overlayText() {
    for (const auto& o : kit::ui::ProgressOverlay::overlaysOn(window.get()))
      if (o->isShowing()) return o->labelText;
    return "";
  }
  // Screens are drawn as the application draws them: real text measures and
  // the named pictures of assets/.
  static void drawWithThePictures() {
    kit::render::ensureGui();
    kit::render::installTextMeasurer();
    kit::render::Pictures::shared().setAssetsFolder(std::filesystem::path(VT_SOURCE_DIR) / "assets");
    kit::render::Pictures::shared().installCatalog();
  }
};

TEST_F(LiveScreensTest, EachAnswerOfThePasswordLeadsWhereItSays) {
  struct Case {
    std::string code;
    std::string state;  // "" : the entry stays, with the wrong-password tip
  } cases[] = {{"1", VTCompanyApproveViewController::kStarted},
               {"20018", VTCompanyApproveViewController::kNotStarted},
               {"20020", VTCompanyApproveViewController::kEnded},
               {"0", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    VTTools::setSingletonObject(std::nullopt, VTCompanyViewController::kPasswordTimeKey);
    VTTools::setSingletonObject(std::nullopt, VTCompanyViewController::kTimeDateKey);
    server.reply("/api_v6/classroom_api.php", "online_watch", watchReply(c.code));
    auto screen = entry();
    confirm(*screen);
    if (!c.state.empty()) {
      // Code "1" with the platform out of reach: the test login fails.
      ASSERT_TRUE(kit::RunLoop::main().runUntil(
          [&] { return top<VTCompanyApproveViewController>() != nullptr; }, 20s))
          << tree();
      auto* page = top<VTCompanyApproveViewController>();
      EXPECT_EQ(page->state, c.state);
      EXPECT_EQ(page->startTime, "930");
      EXPECT_EQ(page->oid, "88");
      EXPECT_EQ(page->passWord, "12345");
      EXPECT_EQ(page->endDate, "2026-12-13");
    } else {
      EXPECT_EQ(top<VTCompanyViewController>(), screen.get());
      EXPECT_EQ(screen->tipsLabel->text(), "密码错误，你还有4次输入机会");
    }
    kit::ui::AlertView::dismissAllWithoutReport();
    nav.reset();
  }
}

TEST_F(LiveScreensTest, FiveWrongAnswersLockForADayEvenAcrossARelaunch) {
  server.reply("/api_v6/classroom_api.php", "online_watch", watchReply("0"));
  auto screen = entry();
  for (int chances = 4; chances >= 1; --chances) {
    confirm(*screen);
    EXPECT_EQ(screen->tipsLabel->text(), "密码错误，你还有" + std::to_string(chances) + "次输入机会");
  }
  // The fifth answer is sent too; being wrong, it starts the lock.
  confirm(*screen);
  EXPECT_EQ(sent("online_watch").size(), 5u);
  EXPECT_EQ(screen->tipsLabel->text(), VTCompanyViewController::kLockStarted);

  restart();
  nav.reset();
  clock.advance(std::chrono::hours(1));
  screen = entry();
  EXPECT_EQ(screen->tipsLabel->text(), "密码输入错误次数超过5次，请22小时后再试");
  confirm(*screen);
  EXPECT_EQ(sent("online_watch").size(), 5u) << "nothing is sent while locked";

  clock.advance(std::chrono::hours(23));
  nav.reset();
  screen = entry();
  EXPECT_EQ(screen->tipsLabel->text(), "") << "the lock is over";
  confirm(*screen);
  EXPECT_EQ(sent("online_watch").size(), 6u);
  EXPECT_EQ(screen->tipsLabel->text(), "密码错误，你还有4次输入机会");
}

// A wrong answer, then the right one: coming back to the entry shows no error
// under the right password, and the count of wrong answers starts again.
TEST_F(LiveScreensTest, ARightPasswordClearsTheWrongPasswordTip) {
  for (const std::string right : {"1", "20018", "20020"}) {
    SCOPED_TRACE(right);
    server.reply("/api_v6/classroom_api.php", "online_watch", watchReply("0"));
    auto screen = entry();
    confirm(*screen, "11111");
    ASSERT_EQ(screen->tipsLabel->text(), "密码错误，你还有4次输入机会");
    server.reply("/api_v6/classroom_api.php", "online_watch", watchReply(right));
    confirm(*screen);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return top<VTCompanyViewController>() != screen.get(); }, 20s))
        << tree();
    EXPECT_EQ(screen->tipsLabel->text(), "");
    nav->popViewControllerAnimated(false);
    driver.finishAnimations();
    EXPECT_EQ(screen->tipsLabel->text(), "") << "back at the entry: no error under the right password";
    EXPECT_FALSE(VTTools::oobjectForkey(VTCompanyViewController::kPasswordTimeKey).has_value());
    kit::ui::AlertView::dismissAllWithoutReport();
    nav.reset();
  }
}

TEST_F(LiveScreensTest, TheConfirmButtonWantsFiveCharacters) {
  auto screen = entry();
  EXPECT_EQ(screen->sureBtn->currentTitle(), "确  定");
  ASSERT_TRUE(driver.type(screen->passFiled.get(), "1234"));
  EXPECT_FALSE(screen->sureBtn->userInteractionEnabled);
  ASSERT_TRUE(driver.type(screen->passFiled.get(), "5"));
  EXPECT_TRUE(screen->sureBtn->userInteractionEnabled);
  driver.clearText(screen->passFiled.get());
  ASSERT_TRUE(driver.type(screen->passFiled.get(), "1234"));
  EXPECT_FALSE(screen->sureBtn->userInteractionEnabled);
}

// A tap on the screen outside the password field ends editing, wherever it
// lands (the page, the tips, the confirm button while it takes no touches,
// the box around the field): the keyboard goes and is drawn no more; what was
// typed stays. A tap in the field brings it back.
TEST_F(LiveScreensTest, ATapOutsideThePasswordFieldPutsTheKeyboardAway) {
  auto screen = entry();
  kit::render::InputRouter router(window.get());
  auto tapAt = [&](kit::ui::Point p) {
    router.pointerDown(p);
    router.pointerUp(p);
    driver.finishAnimations();
  };
  auto middle = [](kit::ui::View& v) { return v.convertPointTo(v.bounds().center(), nullptr); };
  tapAt(middle(*screen->passFiled));
  ASSERT_TRUE(router.textInputFocused()) << tree();
  router.typeText("123");
  ASSERT_EQ(screen->passFiled->text(), "123");
  const auto box = screen->passBakView->convertRectTo(screen->passBakView->bounds(), nullptr);
  struct Case {
    const char* where;
    kit::ui::Point at;
  } cases[] = {
      {"the page below the form", {187, 380}},
      {"the tips", middle(*screen->tipsLabel)},
      {"the inert confirm button", middle(*screen->sureBtn)},
      {"the box's rounded end", {box.x() + 6, box.y() + box.height() / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    tapAt(middle(*screen->passFiled));
    ASSERT_TRUE(kit::ui::Keyboard::isVisible()) << "the field's tap brings no keyboard";
    tapAt(c.at);
    EXPECT_FALSE(router.textInputFocused()) << tree();
    EXPECT_FALSE(screen->passFiled->isFirstResponder());
    EXPECT_FALSE(kit::ui::Keyboard::isVisible()) << "the keyboard is still drawn";
    EXPECT_EQ(screen->passFiled->text(), "123");
    EXPECT_EQ(top<VTCompanyViewController>(), screen.get()) << "the tap opened something";
  }
}

TEST(RemainingTimeTest, UnitsAndTheEnd) {
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {{86400 * 40, "1个月"}, {86400 * 2 + 5, "2天"}, {86400, "1天"}, {82800 + 59, "23小时"},
               {3599, "59分钟"},      {59, "59秒"},          {0, "结束了"}, {-10, "结束了"}};
  for (const auto& c : cases) EXPECT_EQ(VTCompanyViewController::remainingText(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(VTCompanyViewController::getUTCFormateDate("not a date"), "结束了");
}

TEST_F(LiveScreensTest, AccessDataTheLoginRecordCannotCarryAreRefusedBeforeAnyLogin) {
  const std::string tooLong(64, 'u');
  for (const auto& reply : {watchReply("1", "127.0.0.1", "1", tooLong), watchReply("1", "127.0.0.1/evil", "1")}) {
    server.reply("/api_v6/classroom_api.php", "online_watch", reply);
    auto screen = entry();
    confirm(*screen);
    EXPECT_TRUE(LivePlatformQueue::drain(5s));
    kit::RunLoop::main().runOnce();
    EXPECT_EQ(top<VTCompanyViewController>(), screen.get()) << "no screen opened";
    EXPECT_EQ(overlayText(), LiveStrings::localized(LiveStrings::kConnect));
    driver.advance(2.0);
    nav.reset();
  }
}

TEST(LoginResultTextTest, CodesAndTheirTexts) {
  struct Case {
    int32_t code;
    std::string text;
  } cases[] = {{1000423, LiveStrings::localized(LiveStrings::kAccount)},
               {1000531, LiveStrings::localized(LiveStrings::kAccount)},
               {1000424, LiveStrings::localized(LiveStrings::kPassword)},
               {1000426, LiveStrings::localized(LiveStrings::kLocked)},
               {10005421, LiveStrings::localized(LiveStrings::kRegistered)},
               {1000425, "服务器连接异常，请重试"},
               {1010, "服务器连接异常，请重试"},
               {1007, "服务器连接异常，请重试"}};
  for (const auto& c : cases) EXPECT_EQ(VTCompanyDetailViewController::messageOfCode(c.code), c.text) << c.code;
  EXPECT_EQ(VTCompanyDetailViewController::normalisedTime("930"), "09:30");
  EXPECT_EQ(VTCompanyDetailViewController::normalisedTime("1730"), "17:30");
  EXPECT_EQ(VTCompanyDetailViewController::normalisedTime("9"), "9");
  EXPECT_EQ(VTCompanyApproveViewController::shortTime("930"), "9:30");
  EXPECT_EQ(VTCompanyApproveViewController::shortTime("1430"), "14:30");
}

// A live view whose access data never reach the platform (an empty address).
class LiveViewScreenTest : public LiveScreensTest {
 protected:
  explicit LiveViewScreenTest(const std::vector<std::string>& standInArguments = {})
      : LiveScreensTest(standInArguments) {}
  std::shared_ptr<VTCompanyDetailViewController> liveView() {
    auto screen = std::make_shared<VTCompanyDetailViewController>();
    screen->dataModel = VTPlayModel::fromJson(kit::Value::parseJson(watchReply("1")).value()["data"][0]);
    screen->userPass = "52013";
    show(screen);
    return screen;
  }
  // The live view drawn with its pictures, once its failed login's tip has faded.
  std::shared_ptr<VTCompanyDetailViewController> drawnLiveView() {
    drawWithThePictures();
    auto screen = liveView();
    driver.advance(5);
    driver.finishAnimations();
    return screen;
  }
  // The middle of the light picture drawn within the control's own area
  // (window points), or nothing when none is drawn there. Light, not only
  // white: a picture on fading bars is drawn dimmed.
  std::optional<kit::ui::Point> drawnCentre(kit::ui::View& control) {
    const QImage shot = kit::render::Renderer::render(*window, 1, Qt::black);
    const kit::ui::Rect area = control.convertRectTo(control.bounds(), nullptr);
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = static_cast<int>(area.minY()); y < static_cast<int>(area.maxY()); ++y)
      for (int x = static_cast<int>(area.minX()); x < static_cast<int>(area.maxX()); ++x) {
        if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height()) continue;
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 150 && c.green() > 150 && c.blue() > 150) sx += x, sy += y, ++n;
      }
    if (n < 4) return std::nullopt;
    return kit::ui::Point{sx / n + 0.5, sy / n + 0.5};
  }
};

TEST_F(LiveViewScreenTest, AMissingStringShowsItsKeyForOneAndAHalfSeconds) {
  auto saved = LiveStrings::table();
  LiveStrings::table().erase(LiveStrings::kPassword);
  auto screen = liveView();
  driver.advance(2.0);
  screen->loginErrorMsg(1000424);
  EXPECT_EQ(overlayText(), "login_error_pwd");
  driver.advance(1.4);
  EXPECT_EQ(overlayText(), "login_error_pwd");
  driver.advance(0.2);
  driver.finishAnimations();
  EXPECT_EQ(overlayText(), "");
  LiveStrings::table() = saved;
}

TEST_F(LiveViewScreenTest, TheShareResultsAndAnEscapedQuery) {
  struct Case {
    int code;
    const char* text;
    bool configured = true;  // the sharing kit has its key
  } cases[] = {{200, "分享成功"}, {5052, "分享取消"}, {500, "分享失败"}, {200, "分享未配置", false}};
  auto screen = liveView();
  screen->sname = "朝阳&琴房=1";
  auto& kit = kit::services::SocialShare::shared();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    kit.setAppKey(c.configured ? "share-key" : "");
    kit.queueResponseCode(c.code);
    screen->rightCustomButtonClick(nullptr);
    ASSERT_TRUE(screen->shareBackgroundView);
    screen->wechatButtonClick();
    // The share picture loads before the kit is called.
    const std::string picture = server.root() + "pic/school_7_small.jpg";
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return loader().complete(picture) > 0; }, 20s)) << tree();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->shareBackgroundView; }, 20s)) << tree();
    driver.runPending();
    EXPECT_TRUE(driver.findByText(c.text)) << tree();
    driver.advance(2.0);
  }
  const auto asked = sent("getShare");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back()["query"]["school_name"].textOr(""), "朝阳&琴房=1") << "each value escaped on its own";
  EXPECT_EQ(asked.back()["query"]["video_pas"].textOr(""), "52013");
  EXPECT_EQ(asked.back()["query"]["start_time"].textOr(""), "09:30");
  EXPECT_EQ(kit.posted.size(), 3u) << "nothing posted without the kit's key";

  kit::device::ComposeService::shared().canSendText = true;
  screen->rightCustomButtonClick(nullptr);
  screen->smsButtonClick();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->presentedViewController() != nullptr; }, 20s));
  auto* composer = dynamic_cast<kit::device::MessageComposeViewController*>(screen->presentedViewController());
  ASSERT_NE(composer, nullptr);
  composer->finishWithResult(kit::device::MessageComposeResult::Cancelled);
  driver.finishAnimations();
  driver.runPending();
  EXPECT_FALSE(screen->shareBackgroundView);
  auto shown = kit::ui::ProgressOverlay::overlayFor(screen->view().get());
  ASSERT_TRUE(shown) << tree();
  EXPECT_EQ(shown->labelText, "分享取消");
}

std::string teachers(size_t n, const std::string& praise = "12", bool liked = false) {
  kit::Value data = kit::Value::object();
  for (size_t i = 0; i < n; ++i)
    data.set(std::to_string(i), kit::Value::object({{"id", std::to_string(500 + i)},
                                                    {"iid", liked ? kit::Value("7") : kit::Value()},
                                                    {"name", "老师" + std::to_string(i)},
                                                    {"area", "朝阳"},
                                                    {"praise", praise},
                                                    {"tag_name", "钢琴,乐理"}}));
  return kit::Value::object({{"code", "1"}, {"data", data}}).toJson();
}

TEST_F(LiveViewScreenTest, TeachersFiveRowsLikesCappedAndTheLoginGate) {
  server.reply("/api_v6/teacher_api.php", "teacher_list", teachers(5, "1500"));
  auto screen = liveView();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->allDataArr.size() == 5; }, 20s));
  EXPECT_EQ(screen->mainTableView->numberOfRowsInSection(0), 5);
  EXPECT_TRUE(driver.findByText("999")) << tree();
  EXPECT_EQ(sent("teacher_list").back()["form"]["uid"].textOr("none"), "none");
  screen->dianzhan("500", "1", 0);
  driver.finishAnimations();
  EXPECT_NE(screen->presentedViewController(), nullptr) << "a like without a user asks for the login";
  EXPECT_TRUE(sent("interest_teacher").empty());
}

// The table always has five rows; a row the reply has no teacher for shows no
// name brackets and no like control, the others their teacher.
TEST_F(LiveViewScreenTest, ARowWithoutATeacherShowsNoTextAndNoLike) {
  server.reply("/api_v6/teacher_api.php", "teacher_list", teachers(3));
  auto screen = liveView();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->allDataArr.size() == 5; }, 20s));
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    auto cell = std::dynamic_pointer_cast<VTCompamyRecommendTableViewCell>(
        screen->cellForRowAtIndexPath(screen->mainTableView.get(), kit::ui::IndexPath::indexPathForRow(row, 0)));
    ASSERT_TRUE(cell);
    const bool teacher = row < 3;
    EXPECT_EQ(cell->headTitle->text(), teacher ? "老师" + std::to_string(row) + " [朝阳]" : "");
    EXPECT_EQ(cell->dianzhanBtn->hidden, !teacher);
    EXPECT_EQ(cell->zhanCount->hidden, !teacher);
    EXPECT_EQ(cell->headImage->hidden, !teacher);
  }
}

TEST_F(LiveViewScreenTest, ALikeFlipsTheRowAndATapBeforeTheListIsIgnored) {
  VTTools::setSingletonObject(kit::Value("20001"), keys::VTUID);
  // The list's reply is held until the tap was made: a tap before the list
  // arrived, however long showing the screen takes.
  server.rule(kit::Value::object({{"path", "/api_v6/teacher_api.php"},
                                  {"action", "teacher_list"},
                                  {"mode", "status"},
                                  {"status", 200},
                                  {"body", teachers(5, "12", true)},
                                  {"hold", true},
                                  {"times", 1}}));
  auto screen = liveView();
  ASSERT_TRUE(screen->praiseNumArr.empty()) << "the list came before the tap";
  screen->dianzhan("500", "", 0);  // before the list arrived
  EXPECT_TRUE(sent("interest_teacher").empty());
  server.control(kit::Value::object({{"release", true}}));
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->praiseNumArr.size() == 5; }, 20s));
  EXPECT_EQ(screen->praiseNumArr[0], "2") << "the server reports the like";
  server.reply("/api_v6/teacher_api.php", "interest_teacher", R"({"code":"1"})");
  screen->dianzhan("500", "", 0);
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->praiseNumArr[0] == "1"; }, 20s));
  EXPECT_EQ(sent("interest_teacher").back()["form"]["oper"].textOr(""), "2");
  EXPECT_FALSE(screen->imageType[0]);
  EXPECT_EQ(screen->praiseCountArr[0], "0");
  EXPECT_EQ(VTCompamyRecommendTableViewCell::countText("12", true, "0"), "11");
  EXPECT_EQ(VTCompamyRecommendTableViewCell::countText("12", true, "1"), "12");
  EXPECT_EQ(VTCompamyRecommendTableViewCell::countText("12", false, "1"), "13");
  EXPECT_EQ(VTCompamyRecommendTableViewCell::countText("1500", true, "0"), "999");
  screen->refreshBtnClick();
  EXPECT_EQ(screen->praiseCountArr, std::vector<std::string>(5, "nil")) << "换一组 starts over";
}

}  // namespace
}  // namespace app::liveview

namespace app::liveview {
namespace {

// A 200 x 100 picture in a 100 x 100 thumbnail: drawn at the whole size, moved
// down by a quarter (half of what its shape leaves), the mark over the top left.
TEST(VSPubfunPictures, AThumbnailDrawsThePictureLowerAndTheMarkOnTop) {
  kit::render::ensureGui();
  auto& pictures = kit::render::Pictures::shared();
  pictures.installCatalog();
  QImage red(200, 100, QImage::Format_RGB32), blue(70, 70, QImage::Format_RGB32);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  pictures.remember("test:red", red);
  pictures.remember("test:blue", blue);
  auto picture = kit::ui::Image::withSize({200, 100}), mark = kit::ui::Image::withSize({70, 70});
  picture->sourceURL = "test:red";
  mark->sourceURL = "test:blue";

  auto thumb = VSPubfun::thumbnailWithImageWithoutScale(picture, mark, {100, 100});
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->size(), kit::ui::Size(100, 100));
  const QImage* px = pictures.loaded(thumb->sourceURL);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->pixelColor(90, 10).alpha(), 0) << "clear above the picture";
  EXPECT_EQ(px->pixelColor(90, 50), QColor(Qt::red));
  EXPECT_EQ(px->pixelColor(10, 10), QColor(Qt::blue));
  EXPECT_EQ(px->pixelColor(10, 80), QColor(Qt::red)) << "the mark ends at 70";
  EXPECT_EQ(VSPubfun::thumbnailWithImageWithoutScale(nullptr, mark, {100, 100}), nullptr);
  // A wider target than the picture's shape: drawn from the top.
  auto wide = VSPubfun::thumbnailWithImageWithoutScale(picture, nullptr, {300, 100});
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(pictures.loaded(wide->sourceURL)->pixelColor(150, 2), QColor(Qt::red));

  kit::ui::ImageEncoder::install(nullptr);
  kit::ui::ImageEditor::install(nullptr);
  kit::ui::ImageCatalog::shared().reset();
  pictures.forgetAll();
}

}  // namespace
}  // namespace app::liveview

namespace app::liveview {
namespace {

// In full screen each control of the bars answers a tap at the middle of its
// picture as drawn (white on the dark bars), and the bars stay their three
// seconds after the last tap on the video.
TEST_F(LiveViewScreenTest, FullScreenControlsAnswerOnTheirPicturesAndTheBarsStayAfterTheLastTap) {
  auto screen = drawnLiveView();
  screen->fullscreenButtonClick();
  driver.finishAnimations();

  const struct {
    const char* name;
    kit::ui::Button* control;
    std::function<bool()> answered;
  } controls[] = {
      {"pause", screen->playButton.get(), [&] { return !screen->playButton->selected(); }},
      {"exit", screen->fullscreenButton.get(), [&] { return !screen->fullscreenButton->selected(); }},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    if (!screen->fullscreenButton->selected()) {
      screen->fullscreenButtonClick();
      driver.finishAnimations();
    }
    const auto at = drawnCentre(*c.control);
    ASSERT_TRUE(at) << "the control's picture is drawn within its area\n" << tree();
    window->sendTap(*at);
    driver.finishAnimations();
    EXPECT_TRUE(c.answered()) << "a tap at (" << at->x << ", " << at->y << ")";
  }

  // The bars: entered at 0 s, a tap on the video at 2.5 s keeps them until 5.5 s.
  if (!screen->fullscreenButton->selected()) screen->fullscreenButtonClick();
  driver.finishAnimations();
  driver.advance(2.5);
  screen->windowButtonClick();
  driver.finishAnimations();
  driver.advance(1.0);
  driver.finishAnimations();
  EXPECT_FALSE(screen->bottomView->hidden) << "the earlier timer does not take the bars away";
  driver.advance(2.5);
  driver.finishAnimations();
  EXPECT_TRUE(screen->bottomView->hidden);
}

}  // namespace
}  // namespace app::liveview

namespace app::liveview {
namespace {

// In full screen after the bars went, a click where the play button was
// shows the bars, and the next click on it, however soon (a double click for
// the desktop's router), plays or pauses: the two clicks land on one screen, so the
// second is not taken for a double tap that reached the next.
TEST_F(LiveViewScreenTest, ThePlayButtonAnswersTheClickAfterTheOneThatShowedTheBars) {
  auto screen = drawnLiveView();
  kit::render::InputRouter router(window.get());
  auto click = [&](kit::ui::Point p) {
    router.pointerDown(p);
    router.pointerUp(p);
    driver.finishAnimations();
  };
  auto middle = [](kit::ui::View& v) { return v.convertPointTo(v.bounds().center(), nullptr); };
  for (const double gap : {0.1, 0.3, 1.0}) {
    SCOPED_TRACE("clicks " + std::to_string(gap) + " s apart");
    click(middle(*screen->fullscreenButton));
    ASSERT_TRUE(screen->fullscreenButton->selected()) << "full screen";
    // The platform is out of reach: a play's failed open comes back first.
    ASSERT_TRUE(LivePlatformQueue::drain(20s));
    driver.runPending();
    const bool playing = screen->playButton->selected();
    const kit::ui::Point pause = middle(*screen->playButton);
    driver.advance(VTCompanyDetailViewController::kBarsSeconds + 1);
    driver.finishAnimations();
    ASSERT_TRUE(screen->bottomView->hidden) << "the bars went";
    click(pause);
    ASSERT_FALSE(screen->bottomView->hidden) << "the first click shows the bars";
    ASSERT_EQ(screen->playButton->selected(), playing);
    const QImage shot = kit::render::Renderer::render(*window, 1, Qt::black);
    const auto shots = std::filesystem::path(VT_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    shot.save(QString::fromStdString((shots / "liveview_fullscreen_bars.png").string()));
    driver.advance(gap);
    // The platform worker waits until the click is judged: a play's open
    // that fails at once (the platform is out of reach) would otherwise
    // show the stopped state again whenever the worker wins the race.
    std::promise<void> release;
    LivePlatformQueue::async([held = release.get_future().share()] { held.wait_for(20s); });
    click(pause);
    EXPECT_NE(screen->playButton->selected(), playing) << "the second click, on the button, answers";
    release.set_value();
    if (screen->fullscreenButton->selected()) screen->fullscreenButtonClick();
    driver.finishAnimations();
    driver.advance(1);
  }
}

}  // namespace
}  // namespace app::liveview

namespace app::liveview {
namespace {

// The live view against the demo world's teachers (more than a group of
// five): "换一组" draws another group of teachers, as the world answers each
// request with the next group round its teachers.
class WorldTeachersTest : public LiveViewScreenTest {
 protected:
  WorldTeachersTest() : LiveViewScreenTest({"--fixtures", std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"}) {}
  // The teachers' names drawn in the list's rows on screen, in row order.
  std::vector<std::string> drawnNames(VTCompanyDetailViewController& screen) {
    std::vector<std::string> names;
    for (long row = 0; row < 5; ++row) {
      auto cell = std::dynamic_pointer_cast<VTCompamyRecommendTableViewCell>(
          screen.mainTableView->cellForRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(row, 0)));
      if (cell && cell->headTitle && cell->headTitle->isVisibleInTree()) names.push_back(cell->headTitle->text());
    }
    return names;
  }
};

TEST_F(WorldTeachersTest, ChangingTheGroupDrawsOtherTeachers) {
  auto screen = liveView();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sent("teacher_list").size() == 1 && !screen->allDataArr.empty(); }, 20s));
  driver.advance(5);  // the login's tip fades
  driver.finishAnimations();
  const auto first = drawnNames(*screen);  // the rows on screen
  ASSERT_GE(first.size(), 3u) << tree();
  auto label = driver.findByText("换一组");
  ASSERT_TRUE(label) << tree();
  auto refresh = window->hitTest(label->convertPointTo(label->bounds().center(), nullptr));
  ASSERT_TRUE(refresh && driver.tap(refresh)) << tree();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sent("teacher_list").size() == 2; }, 20s));
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return drawnNames(*screen) != first; }, 5s))
      << "换一组 drew the same five teachers, " << first.front() << " first\n" << tree();
  EXPECT_EQ(drawnNames(*screen).size(), first.size());
}

}  // namespace
}  // namespace app::liveview

namespace app::liveview {
namespace {

// The help page as drawn: it names the entry as the personal centre does
// ("陪读"), tells the lock as the entry applies it (the wrong passwords it
// takes, the lock's hours, and the time left its tip shows at the start), and
// each panel's text fits its panel.
TEST_F(LiveScreensTest, TheHelpPageTellsTheEntryAndItsLockAsTheyAre) {
  drawWithThePictures();
  auto help = show(std::make_shared<VTCompanyHelpViewController>());
  driver.finishAnimations();
  const auto shots = std::filesystem::path(VT_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(shots);
  kit::render::Renderer::render(*window, 2, Qt::white)
      .save(QString::fromStdString((shots / "liveview_help.png").string()));
  std::vector<std::string> texts;
  const auto& measure = kit::ui::TextMeasurer::current();
  for (const auto& panel : help->bootems) {
    auto label = driver.find<kit::ui::Label>(panel.get());
    ASSERT_TRUE(label) << tree();
    texts.push_back(label->text());
    EXPECT_LE(measure.heightOfText(label->text(), label->font, label->bounds().width()), label->bounds().height())
        << "drawn whole: " << label->text();
  }
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_NE(texts[0].find("“陪读”"), std::string::npos) << texts[0];
  for (const auto& t : texts) EXPECT_EQ(t.find("在线陪读"), std::string::npos) << t;
  const std::string& lock = texts[4];
  EXPECT_NE(lock.find(std::to_string(VTCompanyViewController::kMaxAttempts) + "次"), std::string::npos) << lock;
  EXPECT_NE(lock.find(std::to_string(VTCompanyViewController::kWindowSeconds / 3600) + "小时"), std::string::npos)
      << lock;
  const std::string& started = VTCompanyViewController::kLockStarted;
  const std::string leftAtStart = started.substr(started.find("请"));  // "请23小时后再试"
  EXPECT_NE(lock.find(leftAtStart), std::string::npos) << "the tip's own words: " << lock;
}

}  // namespace
}  // namespace app::liveview

namespace app::liveview {
namespace {

// In full screen the exit icon and the top bar's back arrow leave full screen
// at the first click, through the desktop's input router, in every state of
// the bars: shown, fading out (the bars go by themselves three seconds after
// the full screen came up, with a 0.6 s fade) and gone (a click where the
// control was drawn). Portrait comes back with its bottom bar drawn.
TEST_F(LiveViewScreenTest, TheExitIconAndTheBackArrowLeaveFullScreenAtTheFirstClickInEveryStateOfTheBars) {
  auto screen = drawnLiveView();
  kit::render::InputRouter router(window.get());
  // The clock moves as the desktop's frames do; each frame is drawn.
  auto frames = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / 0.05 + 0.5); ++i) {
      driver.advance(0.05);
      (void)kit::render::Renderer::render(*window, 1, Qt::black);
    }
  };
  auto click = [&](kit::ui::Point p) {
    router.pointerDown(p);
    router.pointerUp(p);
  };
  enum class Bars { Shown, Hiding, Gone };
  const struct {
    const char* name;
    Bars bars;
    double after;  // seconds after the click that entered full screen
  } states[] = {{"shown", Bars::Shown, 1.0}, {"hiding", Bars::Hiding, 3.5}, {"gone", Bars::Gone, 5.0}};
  const struct {
    const char* name;
    kit::ui::Button* control;
  } controls[] = {{"exit icon", screen->fullscreenButton.get()}, {"back arrow", screen->topBackButton.get()}};
  for (const auto& state : states)
    for (const auto& control : controls) {
      SCOPED_TRACE(std::string(control.name) + ", bars " + state.name);
      const auto enter = drawnCentre(*screen->fullscreenButton);
      ASSERT_TRUE(enter) << "the portrait bottom bar with its full-screen icon is drawn\n" << tree();
      click(*enter);
      ASSERT_TRUE(screen->fullscreenButton->selected());
      frames(0.5);
      const auto at = drawnCentre(*control.control);
      ASSERT_TRUE(at) << "drawn in full screen\n" << tree();
      frames(state.after - 0.5);
      const bool drawn = drawnCentre(*control.control).has_value();
      if (state.bars == Bars::Hiding && control.control == screen->fullscreenButton.get()) {
        const auto shots = std::filesystem::path(VT_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(shots);
        kit::render::Renderer::render(*window, 1, Qt::black)
            .save(QString::fromStdString((shots / "liveview_fullscreen_bars_fading.png").string()));
      }
      if (state.bars == Bars::Gone)
        ASSERT_FALSE(drawn) << "the bars went by themselves";
      else
        ASSERT_TRUE(drawn) << "the bars are still in view";
      click(*at);
      EXPECT_FALSE(screen->fullscreenButton->selected()) << "the first click leaves full screen\n" << tree();
      if (screen->fullscreenButton->selected()) {
        screen->fullscreenButtonClick();
      }
      frames(1.0);
      EXPECT_TRUE(drawnCentre(*screen->fullscreenButton)) << "portrait shows its bottom bar again\n" << tree();
      EXPECT_FALSE(screen->topView->isVisibleInTree());
      frames(4.0);  // nothing pending from the full screen hides the portrait bar
      EXPECT_TRUE(drawnCentre(*screen->fullscreenButton)) << tree();
    }
}

// Escape pressed twice in full screen, the bars up, is one tap on the back
// the full screen shows: its back arrow returns to portrait, and the second
// press, while the view turns back, takes nothing; the live view stays.
TEST_F(LiveViewScreenTest, EscapeTwiceInFullScreenReturnsToPortraitAndStays) {
  drawWithThePictures();
  show(std::make_shared<VTBaseViewController>());
  auto screen = std::make_shared<VTCompanyDetailViewController>();
  screen->dataModel = VTPlayModel::fromJson(kit::Value::parseJson(watchReply("1")).value()["data"][0]);
  screen->userPass = "52013";
  nav->pushViewController(screen, false);
  driver.advance(5);
  driver.finishAnimations();
  kit::render::InputRouter router(window.get());
  ASSERT_TRUE(driver.tap(screen->fullscreenButton));
  driver.advance(0.5);
  ASSERT_TRUE(screen->fullscreenButton->selected());
  ASSERT_FALSE(screen->topView->hidden) << "the bars are up";
  router.escape();
  router.escape();
  driver.advance(1.0);
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), screen.get()) << "the second press left the live view\n" << tree();
  EXPECT_FALSE(screen->fullscreenButton->selected()) << "still in full screen\n" << tree();
}

}  // namespace
}  // namespace app::liveview
