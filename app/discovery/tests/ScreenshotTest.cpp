// The discovery screens as drawn with the application tests' replies: the three
// tab roots in the application's tab bar and the screens they push (a store, a
// course, a teacher, the search page). Each is drawn once its data and its
// pictures have arrived, must show content under its bar, and is left as a
// screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/discovery/VTActivityViewController.h"
#include "app/discovery/VTClassRoomViewController.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTCourseMainViewController.h"
#include "app/discovery/VTHomeContentView.h"
#include "app/discovery/VTHomeViewController.h"
#include "app/discovery/VTSchoolDetailViewController.h"
#include "app/discovery/VTSearchViewController.h"
#include "app/discovery/VTSearchResultViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/VTTeacherMainViewController.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/render/CachingImageLoader.h"
#include "kit/render/HtmlPage.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/render/InputRouter.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

// The demo world the README runs.
const std::string kDemoWorld = std::string(VT_SOURCE_DIR) + "/tools/api_server/demo";

using namespace kit::ui;

constexpr std::chrono::seconds kWaitLimit{20};
constexpr double kScale = 2;
constexpr double kBarBottom = 64;    // the screens' own title bar ends here
constexpr double kTabBarHeight = 49;  // the application's tab bar
// Drawn pixels (at kScale) a screen with its demo data shows at the least.
constexpr int kMinimumInk = 4000;

// The real loader, counting the loads still on their way so that a screenshot
// waits for the pictures.
class CountingImageLoader : public ImageLoader {
 public:
  explicit CountingImageLoader(std::filesystem::path folder)
      : inner_(std::make_shared<kit::render::CachingImageLoader>(std::move(folder))) {}
  void loadImage(const std::string& url, ImageLoadOptions options, Completion completion) override {
    ++pending;
    inner_->loadImage(url, options, [this, completion](std::shared_ptr<Image> image, const std::string& u) {
      --pending;
      if (completion) completion(std::move(image), u);
    });
  }
  int pending = 0;

 private:
  // Owned here: when it goes, completions still on their way are dropped with it.
  std::shared_ptr<kit::render::CachingImageLoader> inner_;
};

class DiscoveryScreenshotTest : public kit::render::testing::RenderTest {
 protected:
  DiscoveryScreenshotTest() {
    kit::ui::testing::failOnUnknownPictures();
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-shots-XXXXXX").string();
    root = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root);
    context = std::make_unique<AppContext>(AppContext::settingsFromEnvironment());
    pages = kit::render::HtmlPageLoader::install();
    loader = std::make_shared<CountingImageLoader>(root / "images");
    ImageLoader::install(loader);
    // The tab bar holds the discovery tab roots, as the running application's does.
    MainViewController::setTabRootMaker([](size_t index) -> std::shared_ptr<ViewController> {
      if (index == 0) return std::make_shared<VTHomeViewController>();
      if (index == 1) return std::make_shared<VTCourseMainViewController>();
      if (index == 2) return std::make_shared<VTTeacherMainViewController>();
      return nullptr;
    });
  }
  ~DiscoveryScreenshotTest() override {
    window->setRootViewController(nullptr);
    MainViewController::setTabRootMaker(nullptr);
    ImageLoader::install(nullptr);
    WebPageLoader::install(nullptr);
    pages.reset();
    loader.reset();
    server.reset();
    context.reset();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // The API stand-in serving a reply folder, named by the settings.
  void serve(const std::string& replies) {
    server = std::make_unique<testing::ApiServerProcess>("vt-shots-api", std::vector<std::string>{replies});
    ASSERT_NE(server->port(), 0) << "the API stand-in did not start";
    const std::string base = server->root();
    kit::Value s = kit::Value::object(
        {{"api", kit::Value::object({{"timeout_s", 15},
                                     {"search_base", base.substr(0, base.size() - 1)},
                                     {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})}});
    kit::Settings::shared().loadText(s.toJson());
    Singleton::shareSingleton().requestHttpURL = base;
    Singleton::shareSingleton().sid = "7";
    VTTools::setSingletonBool(false, keys::locationEnabled);
  }

  bool waitFor(const std::function<bool()>& condition) {
    const bool met = kit::RunLoop::main().runUntil(condition, kWaitLimit);
    driver.finishAnimations();
    return met;
  }

  std::filesystem::path root;
  std::unique_ptr<AppContext> context;  // the launch of the test; goes before the data root
  std::unique_ptr<testing::ApiServerProcess> server;
  std::shared_ptr<CountingImageLoader> loader;
  std::shared_ptr<kit::render::HtmlPageLoader> pages;
};

struct Shot {
  std::string name;
  size_t tab;
  // The screen pushed on the tab; nullptr: the tab's root.
  std::function<std::shared_ptr<ViewController>()> push;
  // Whether the screen shows its server data.
  std::function<bool(ViewController&)> ready;
};

template <class T>
std::function<bool(ViewController&)> when(std::function<bool(T&)> check) {
  return [check](ViewController& vc) {
    auto* screen = dynamic_cast<T*>(&vc);
    return screen && check(*screen);
  };
}

std::vector<Shot> shots() {
  return {
      {"discovery_home", 0, nullptr,
       when<VTHomeViewController>([](auto& s) { return s.result.has_value() && !s.isRequestingStoreList(); })},
      {"discovery_store_detail", 0,
       [] {
         auto s = std::make_shared<VTSchoolDetailViewController>();
         s->schoolDetail = std::make_shared<VTSchoolDetail>();
         s->schoolDetail->sid = "7";
         s->schoolDetail->name = "门店";
         return s;
       },
       when<VTSchoolDetailViewController>([](auto& s) { return s.titleStr() == "朝阳琴房"; })},
      {"discovery_course_tab", 1, nullptr,
       when<VTCourseMainViewController>([](auto& s) { return !s.courseArray.empty(); })},
      {"discovery_course_detail", 1,
       [] {
         auto s = std::make_shared<VTCourseDetailViewController>();
         s->courseId = "1024";
         return s;
       },
       when<VTCourseDetailViewController>([](auto& s) { return s.schoolModel.has_value(); })},
      {"discovery_teacher_tab", 2, nullptr,
       when<VTTeacherMainViewController>(
           [](auto& s) { return !s.organizationArray.empty() || !s.personalArray.empty(); })},
      {"discovery_teacher_detail", 2,
       [] {
         auto s = std::make_shared<VTTeacherDetailViewController>();
         s->teacherId = "501";
         return s;
       },
       when<VTTeacherDetailViewController>([](auto& s) { return s.teacher.has_value(); })},
      {"discovery_search", 0,
       [] {
         auto s = std::make_shared<VTSearchViewController>();
         s->type = "1";
         return s;
       },
       when<VTSearchViewController>([](auto& s) { return !s.hotSearchArray.empty(); })},
  };
}

TEST_F(DiscoveryScreenshotTest, EachScreenDrawsItsDemoDataUnderItsBar) {
  ASSERT_NO_FATAL_FAILURE(serve(std::string(VT_SOURCE_DIR) + "/app/foundation/tests/fixtures/replies"));
  for (const auto& shot : shots()) {
    SCOPED_TRACE(shot.name);
    auto main = std::make_shared<MainViewController>();
    window->setRootViewController(main);
    driver.finishAnimations();
    main->selectedTabByIndex(static_cast<long>(shot.tab));
    driver.finishAnimations();
    auto* nav = dynamic_cast<NavigationController*>(main->viewControllers().at(shot.tab).get());
    ASSERT_TRUE(nav);
    if (shot.push) {
      nav->pushViewController(shot.push(), false);
      driver.finishAnimations();
    }
    ViewController* screen = nav->topViewController();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(waitFor([&] { return shot.ready(*screen); })) << "no data shown in time\n" << tree();
    EXPECT_TRUE(waitFor([&] { return loader->pending == 0; })) << loader->pending << " pictures still loading";

    QImage img = kit::render::Renderer::render(*window, kScale, Qt::black);
    img.save(QString::fromStdString(screenshotPath(shot.name).string()));
    const double contentBottom = shot.push ? 667 : 667 - kTabBarHeight;
    EXPECT_GT(ink(img, QRectF(0, kBarBottom, 375, contentBottom - kBarBottom), Qt::white, kScale), kMinimumInk)
        << tree();
    // Tab roots show the application's tab bar; pushed screens hide it.
    EXPECT_EQ(main->tabbarView->hidden, static_cast<bool>(shot.push));
    window->setRootViewController(nullptr);
    driver.finishAnimations();
  }
}

// The heart of a course in the demo world, as drawn: filled once the user
// follows the course; hollow to nobody; filled again as soon as that user has
// logged in through the gate its tap opened; and a tap then unfollows (hollow)
// and the next follows again (filled), each answered by the world.
TEST_F(DiscoveryScreenshotTest, HeartShowsTheFollowOfWhoeverLoggedInFromIt) {
  ASSERT_NO_FATAL_FAILURE(serve(kDemoWorld));
  const kit::Value user("10086");
  auto nav = std::make_shared<CustomNavigationController>(std::make_shared<VTBaseViewController>());
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  driver.finishAnimations();
  auto openCourse = [&] {
    auto detail = std::make_shared<VTCourseDetailViewController>();
    detail->courseId = "1024";
    nav->pushViewController(detail, false);
    driver.finishAnimations();
    EXPECT_TRUE(waitFor([&] { return detail->schoolModel.has_value() && loader->pending == 0; })) << tree();
    return detail;
  };
  // Pixels of the heart's own green inside the heart's middle (12 x 6 points
  // of the 44-point button): all of them when filled, none when hollow.
  int shot = 0;
  auto filledPixels = [&](VTCourseDetailViewController& detail) {
    driver.finishAnimations();
    auto heart = detail.focusButton.lock();
    EXPECT_TRUE(heart);
    if (!heart) return -1;
    const Rect r = heart->convertRectTo(heart->bounds(), window.get());
    QImage img = kit::render::Renderer::render(*window, kScale, Qt::black);
    img.save(QString::fromStdString(screenshotPath("discovery_course_heart_" + std::to_string(++shot)).string()));
    return count(img, QRectF(r.x() + 16, r.y() + 17, 12, 6), 30, 180, 130, kScale, 8);
  };
  constexpr int kFilled = 12 * 6 * 4 * 9 / 10;  // at kScale, some edge pixels aside
  constexpr int kHollow = 0;

  VTTools::setSingletonObject(user, keys::VTUID);
  auto detail = openCourse();
  EXPECT_EQ(filledPixels(*detail), kHollow) << "the world starts with no follows";
  ASSERT_TRUE(driver.tap(detail->focusButton.lock())) << tree();
  ASSERT_TRUE(waitFor([&] { return detail->focusButton.lock()->selected(); }));
  EXPECT_GE(filledPixels(*detail), kFilled) << "followed";
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();

  // Logged out: the same course shows nobody's follow; its heart opens the login.
  VTTools::setSingletonObject(kit::Value(""), keys::VTUID);
  detail = openCourse();
  EXPECT_EQ(filledPixels(*detail), kHollow) << "nobody follows";
  ASSERT_TRUE(driver.tap(detail->focusButton.lock())) << tree();
  driver.finishAnimations();
  ASSERT_NE(detail->presentedViewController(), nullptr) << "the login is presented\n" << tree();
  VTTools::setSingletonObject(user, keys::VTUID);  // as the login screen does on success
  detail->dismissViewControllerAnimated(true);
  driver.finishAnimations();
  EXPECT_TRUE(waitFor([&] { return detail->focusButton.lock()->selected(); })) << "the user's follow is asked for";
  EXPECT_GE(filledPixels(*detail), kFilled) << "the user's follow, drawn after the login";

  // The heart answers the user: one tap unfollows, the next follows again.
  ASSERT_TRUE(driver.tap(detail->focusButton.lock()));
  ASSERT_TRUE(waitFor([&] { return !detail->focusButton.lock()->selected(); }));
  EXPECT_EQ(filledPixels(*detail), kHollow) << "unfollowed";
  ASSERT_TRUE(driver.tap(detail->focusButton.lock()));
  ASSERT_TRUE(waitFor([&] { return detail->focusButton.lock()->selected(); }));
  EXPECT_GE(filledPixels(*detail), kFilled) << "followed again";
  window->setRootViewController(nullptr);
  driver.finishAnimations();
}

// Scrolling a store page up: the address bar that replaces the picture's
// address shows whole above the table, and the table's content never draws
// over it.
TEST_F(DiscoveryScreenshotTest, ScrollingHomeShowsTheAddressBarWhole) {
  ASSERT_NO_FATAL_FAILURE(serve(std::string(VT_SOURCE_DIR) + "/app/foundation/tests/fixtures/replies"));
  auto main = std::make_shared<MainViewController>();
  window->setRootViewController(main);
  driver.finishAnimations();
  auto* nav = dynamic_cast<NavigationController*>(main->viewControllers().at(0).get());
  ASSERT_TRUE(nav);
  auto* home = dynamic_cast<VTHomeViewController*>(nav->topViewController());
  ASSERT_TRUE(home);
  ASSERT_TRUE(waitFor([&] { return home->result.has_value() && !home->isRequestingStoreList(); })) << tree();
  ASSERT_TRUE(waitFor([&] { return loader->pending == 0; }));
  std::function<VTHomeContentView*(View*)> find = [&](View* v) -> VTHomeContentView* {
    // The store page on screen (its neighbours wait beside it, off screen).
    if (auto* c = dynamic_cast<VTHomeContentView*>(v);
        c && !c->hidden && std::abs(c->convertPointTo({0, 0}, window.get()).x) < 1)
      return c;
    for (auto& sub : v->subviews())
      if (auto* c = find(sub.get())) return c;
    return nullptr;
  };
  VTHomeContentView* page = find(window.get());
  ASSERT_TRUE(page) << tree();
  const double half = page->bounds().width() * 9 / 16 / 2;  // the header is 16:9
  const auto& bar = page->header->topAddressCategoryView;
  for (double up : {40.0, 60.0, half, half + 80}) {
    SCOPED_TRACE(up);
    page->tableView->setContentOffset({0, -half + up});
    driver.finishAnimations();
    QImage img = kit::render::Renderer::render(*window, kScale, Qt::black);
    img.save(QString::fromStdString(screenshotPath("discovery_home_scrolled_" + std::to_string(int(up))).string()));
    const bool shown = up > VTHomeContentView::kTopAddressThreshold;
    EXPECT_EQ(!bar->hidden, shown);
    EXPECT_EQ(page->header->storeFeatures->alpha, shown ? 0 : 1);
    EXPECT_EQ(page->header->bottomAddressButton->alpha, shown ? 0 : 1);
    if (!shown) continue;
    // The bar sits on the content's top edge, or on the table's once the
    // content has passed under it; never loose over the picture.
    const Rect onScreen = bar->convertRectTo(bar->bounds(), window.get());
    const double contentTop = page->tableView->convertPointTo({0, 0}, window.get()).y;
    const double tableTop = page->convertPointTo({0, half}, window.get()).y;
    EXPECT_DOUBLE_EQ(onScreen.maxY(), std::max(contentTop, tableTop));
    EXPECT_EQ(onScreen.height(), VTHomeContentHeader::kTopAddressHeight);
  }
  window->setRootViewController(nullptr);
  driver.finishAnimations();
}

// The demo's own web pages as the screens that show them draw them: the venue
// page of a store, an activity page from the home banner and the results of a
// search, each with its text and pictures once everything has arrived.
TEST_F(DiscoveryScreenshotTest, DemoWebPagesShowTheirTextAndPictures) {
  ASSERT_NO_FATAL_FAILURE(serve(kDemoWorld));
  const std::string h5 = server->root() + "h5_v6/";
  struct Page {
    std::string name;
    std::function<std::shared_ptr<ViewController>()> make;
    std::function<WebView*(ViewController&)> web;
  };
  const std::vector<Page> demoPages{
      {"demo_venue_page",
       [] {
         auto s = std::make_shared<VTClassRoomViewController>();
         s->SchoolId = "11";
         return s;
       },
       [](ViewController& vc) { return dynamic_cast<VTClassRoomViewController&>(vc).webView().get(); }},
      {"demo_activity_page",
       [h5] {
         auto s = std::make_shared<VTActivityViewController>();
         s->theUrl = h5 + "activity.html?from=banner";
         return s;
       },
       [](ViewController& vc) { return dynamic_cast<VTActivityViewController&>(vc).webView().get(); }},
      {"demo_search_results",
       [] {
         auto s = std::make_shared<VTSearchResultViewController>();
         s->keyword = "钢琴";
         s->type = "1";
         return s;
       },
       [](ViewController& vc) { return dynamic_cast<VTSearchResultViewController&>(vc).webView.get(); }},
  };
  for (const auto& page : demoPages) {
    SCOPED_TRACE(page.name);
    auto nav = std::make_shared<NavigationController>(page.make());
    window->setRootViewController(nav);
    driver.finishAnimations();
    ViewController* screen = nav->topViewController();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(waitFor([&] {
      WebView* web = page.web(*screen);
      return web && !web->isLoading() && web->page() && loader->pending == 0;
    })) << "the page did not load\n" << tree();
    WebView* web = page.web(*screen);
    ASSERT_TRUE(web && web->page());
    auto html = std::dynamic_pointer_cast<kit::render::HtmlPage>(web->page());
    ASSERT_TRUE(html);
    EXPECT_FALSE(html->pictureAddresses().empty()) << "the demo page shows no picture";
    QImage img = kit::render::Renderer::render(*window, kScale, Qt::black);
    img.save(QString::fromStdString(screenshotPath(page.name).string()));
    EXPECT_GT(ink(img, QRectF(0, kBarBottom, 375, 667 - kBarBottom), Qt::white, kScale), kMinimumInk) << tree();
    window->setRootViewController(nullptr);
    driver.finishAnimations();
  }
}

// The demo venue page as a finger meets it: every block the page draws as a
// list row (white, closed by the rows' grey separator) opens the screen its
// link names when tapped through the desktop's input router at its middle, and
// what leads nowhere is not drawn as a row.
TEST_F(DiscoveryScreenshotTest, EveryRowTheVenuePageDrawsOpensAScreen) {
  ASSERT_NO_FATAL_FAILURE(serve(kDemoWorld));
  auto venue = std::make_shared<VTClassRoomViewController>();
  venue->SchoolId = "11";
  auto nav = std::make_shared<NavigationController>(venue);
  window->setRootViewController(nav);
  driver.finishAnimations();
  auto loaded = [&] {
    WebView* web = venue->webView().get();
    return web && !web->isLoading() && web->page() && loader->pending == 0;
  };
  ASSERT_TRUE(waitFor(loaded)) << tree();
  auto html = std::dynamic_pointer_cast<kit::render::HtmlPage>(venue->webView()->page());
  ASSERT_TRUE(html);
  const double width = venue->webView()->bounds().width();
  const double height = html->layout(width).height;
  QImage page(static_cast<int>(width), static_cast<int>(std::ceil(height)), QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    html->draw(painter, QRectF(0, 0, width, height));
  }
  page.save(QString::fromStdString(screenshotPath("demo_venue_page_whole").string()));
  // Rows: white runs down the page's left margin closed by a separator (238 grey).
  std::vector<std::pair<int, int>> rows;
  for (int y = 0, top = -1; y < page.height(); ++y) {
    const QColor c = page.pixelColor(2, y);
    if (same(c, 255, 255, 255)) {
      if (top < 0) top = y;
    } else {
      if (top >= 0 && same(c, 238, 238, 238) && y - top > 20) rows.emplace_back(top, y);
      top = -1;
    }
  }
  ASSERT_GE(rows.size(), 2u) << "the course and teacher rows are drawn";
  kit::render::InputRouter router(window.get());
  for (const auto& [top, bottom] : rows) {
    SCOPED_TRACE("the row from " + std::to_string(top) + " to " + std::to_string(bottom));
    ASSERT_TRUE(waitFor(loaded)) << tree();
    auto scroll = venue->webView()->scrollView();
    const double middle = (top + bottom) / 2.0;
    scroll->setContentOffset(scroll->clampedOffset({0, middle - 200}));
    driver.finishAnimations();
    const Point at = scroll->convertPointTo({width / 2, middle}, nullptr);
    router.pointerDown(at);
    router.pointerUp(at);
    driver.finishAnimations();
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "a tap at (" << at.x << ", " << at.y << ") opened nothing";
    if (nav->viewControllers().size() > 1) nav->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    driver.advance(1);  // the next tap is a tap of its own, not the second of a double tap
  }
}

// The home tab's prices as drawn on the demo world's store: each reads whole
// with its unit after the slash ("¥60/小时" as the room's page writes it,
// "¥120.00/课时" as the venue page does): the price as wide as its text, the
// unit right after it, wide enough for its own text, and drawn in the price's colour.
TEST_F(DiscoveryScreenshotTest, HomePricesEndInTheirUnit) {
  ASSERT_NO_FATAL_FAILURE(serve(kDemoWorld));
  auto main = std::make_shared<MainViewController>();
  window->setRootViewController(main);
  driver.finishAnimations();
  auto* nav = dynamic_cast<NavigationController*>(main->viewControllers().at(0).get());
  ASSERT_TRUE(nav);
  auto* home = dynamic_cast<VTHomeViewController*>(nav->topViewController());
  ASSERT_TRUE(home);
  ASSERT_TRUE(waitFor([&] { return home->result.has_value() && !home->isRequestingStoreList(); })) << tree();
  ASSERT_TRUE(waitFor([&] { return loader->pending == 0; }));
  auto page = home->contentViewsArr.at(0);
  page->tableView->scrollToRowAtIndexPath({0, 1}, TableViewScrollPosition::Top, false);  // a course row in view
  driver.finishAnimations();
  const QImage shot = kit::render::Renderer::render(*window, kScale, Qt::white);
  shot.save(QString::fromStdString(screenshotPath("discovery_home_prices").string()));
  page->tableView->scrollToRowAtIndexPath({0, 0}, TableViewScrollPosition::Top, false);
  driver.finishAnimations();
  const QImage top = kit::render::Renderer::render(*window, kScale, Qt::white);
  top.save(QString::fromStdString(screenshotPath("discovery_home_room_prices").string()));

  const auto& measure = TextMeasurer::current();
  auto check = [&](const QImage& image, Label& price, Label& unit, const std::string& unitText) {
    SCOPED_TRACE(price.text() + unit.text());
    EXPECT_EQ(unit.text(), unitText);
    const double priceWidth = measure.widthOfText(price.text(), price.font);
    const double unitWidth = measure.widthOfText(unit.text(), unit.font);
    EXPECT_GE(price.frame().width() + 0.5, priceWidth) << "the price is not cut";
    EXPECT_NEAR(unit.frame().minX(), price.frame().maxX(), 0.01) << "the unit follows the slash";
    EXPECT_GE(unit.frame().width() + 0.5, unitWidth) << "the unit is not cut";
    const Rect drawn = unit.convertRectTo(Rect(0, 0, unitWidth, unit.bounds().height()), nullptr);
    EXPECT_GT(countWhere(image, q(drawn), kScale, [](QColor c) { return c.red() > 200 && c.green() < 150 && c.blue() < 80; }),
              20)
        << "the unit is drawn in the price's orange";
  };
  int rooms = 0, courses = 0;
  for (auto& cell : driver.findAll<VTHomeContentViewClassCell>(page.get())) {
    if (!window->bounds().contains(cell->convertPointTo(cell->bounds().center(), nullptr))) continue;
    check(top, *cell->weekdayPrice, *cell->weekdayUnit, "小时");
    check(top, *cell->weekendPrice, *cell->weekendUnit, "小时");
    ++rooms;
  }
  for (auto& cell : driver.findAll<VTHomeContentViewCourseCell>(page.get())) {
    if (!window->bounds().contains(cell->convertPointTo(cell->bounds().center(), nullptr))) continue;
    check(top, *cell->coursePrice, *cell->priceUnit, "课时");
    ++courses;
  }
  EXPECT_GT(rooms, 0) << tree();
  page->tableView->scrollToRowAtIndexPath({0, 1}, TableViewScrollPosition::Top, false);
  driver.finishAnimations();
  for (auto& cell : driver.findAll<VTHomeContentViewCourseCell>(page.get())) {
    if (!window->bounds().contains(cell->convertPointTo(cell->bounds().center(), nullptr))) continue;
    check(shot, *cell->coursePrice, *cell->priceUnit, "课时");
    ++courses;
  }
  EXPECT_GT(courses, 0) << tree();
  window->setRootViewController(nullptr);
  driver.finishAnimations();
}

}  // namespace
}  // namespace app
