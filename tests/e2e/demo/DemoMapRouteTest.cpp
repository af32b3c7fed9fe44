// The demo's road from a venue to the route, as a user takes it in the window:
// the venue page of 人民广场琴房 drawn from the demo stand-in, its address link
// tapped where the page draws it; the map screen opens on that store's own map
// page (its name, address and position) with the store's coordinates from the
// link; the page's navigation link tapped opens the route choice over the
// page (not fetched again), whose web-map row hands the driving route from the
// user's position to the store to the desktop's browser, and a notice names
// the route (with no browser opener too, never showing the address). Back returns to
// the venue page, showing the venue, and back again to where the user came
// from. The map page and the route choice are left as screenshots in
// <build>/screenshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/discovery/VTClassMapAroundViewController.h"
#include "app/discovery/VTClassRoomViewController.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Url.h"
#include "kit/render/CachingImageLoader.h"
#include "kit/render/HtmlPage.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/render/InputRouter.h"
#include "kit/render/UrlHandOver.h"
#include "kit/render/tests/RecordingBrowserOpener.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace e2e {
namespace {

using namespace kit::ui;
namespace fs = std::filesystem;

constexpr std::chrono::seconds kWait{20};
constexpr double kScale = 2;
// The demo world's 人民广场琴房 (tools/api_server/demo/demo_world.py).
const std::string kStoreId = "11", kStoreName = "人民广场琴房", kStoreAddress = "上海市黄浦区西藏中路268号";
const std::string kStoreLat = "31.2328", kStoreLng = "121.4752";
// Where the demo's user stands (config/demo.json's device location), and the
// web map the desktop's routes go to (config/settings.json).
const std::string kHereLat = "31.2304", kHereLng = "121.4737";
const std::string kWebRoute = "https://uri.amap.com/navigation";

class DemoMapRouteTest : public kit::render::testing::RenderTest {
 protected:
  DemoMapRouteTest() {
    std::string pattern = (fs::temp_directory_path() / "vt-demo-map-XXXXXX").string();
    root = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root);
    context = std::make_unique<app::AppContext>(app::AppContext::settingsFromEnvironment());
    api = std::make_unique<app::testing::ApiServerProcess>(
        "vt-demo-map-api", std::vector<std::string>{std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"});
    const std::string base = api->root();
    kit::Settings::shared().loadText(
        kit::Value::object({{"api", kit::Value::object({{"timeout_s", 15},
                                                        {"picture_base", base + "pic/"},
                                                        {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})},
                            {"app", kit::Value::object({{"web_route_url", kWebRoute}})}})
            .toJson());
    // The position the location service stored for the demo's user.
    app::VTTools::setSingletonObject(kit::Value(kHereLat), app::keys::latitude);
    app::VTTools::setSingletonObject(kit::Value(kHereLng), app::keys::longitude);
    app::Singleton::shareSingleton().requestHttpURL = base;
    pages = kit::render::HtmlPageLoader::install();
    pictures = kit::render::CachingImageLoader::install(root / "images");
    // The desktop's opener is our own script: it writes what it was given.
    opener.emplace(root / "bin");
  }
  ~DemoMapRouteTest() override {
    window->setRootViewController(nullptr);
    ImageLoader::install(nullptr);
    WebPageLoader::install(nullptr);
    pages.reset();
    pictures.reset();
    api.reset();
    context.reset();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  bool waitFor(const std::function<bool()>& met) {
    const bool done = kit::RunLoop::main().runUntil(met, kWait);
    driver.finishAnimations();
    window->layoutIfNeeded();
    return done;
  }
  static bool loaded(const std::shared_ptr<WebView>& web) { return web && web->page() && !web->isLoading(); }
  template <class Screen>
  std::shared_ptr<Screen> top() {
    auto* screen = nav->topViewController();
    return screen ? screen->sharedAs<Screen>() : nullptr;
  }
  QImage frame(const std::string& shot = {}) {
    window->layoutIfNeeded();
    QImage image = kit::render::Renderer::render(*window, kScale, Qt::black);
    if (!shot.empty()) image.save(QString::fromStdString(screenshotPath(shot).string()));
    return image;
  }
  void tapAt(Point p) {
    kit::render::InputRouter router(window.get());
    router.pointerDown(p);
    router.pointerUp(p);
    driver.runPending();
    driver.finishAnimations();
  }
  void tap(View& v) { tapAt(v.convertPointTo(v.bounds().center(), nullptr)); }

  // Where on the window the page of `web` draws a link whose address holds
  // `part`, scrolled into view; nothing when the page has no such link.
  std::optional<Point> linkOnScreen(WebView& web, const std::string& part) {
    const Size size = web.scrollView()->contentSize();
    for (double y = 2; y < size.height; y += 3)
      for (double x = 8; x < size.width; x += 8)
        if (auto link = web.page()->linkAt({x, y}); link && link->find(part) != std::string::npos) {
          const double visible = web.bounds().height();
          const double offset = std::clamp(y - visible / 2, 0.0, std::max(0.0, size.height - visible));
          web.scrollView()->setContentOffset({0, offset});
          window->layoutIfNeeded();
          return web.convertPointTo({x + 4, y + 4 - offset}, nullptr);
        }
    return std::nullopt;
  }
  // The brand green of the pages' links and buttons, drawn around a point.
  int greenAround(const QImage& image, Point p) {
    return countWhere(image, QRectF(p.x - 12, p.y - 8, 48, 16), kScale,
                      [](QColor c) { return same(c, 0x1e, 0xb4, 0x82, 40); });
  }
  std::vector<std::string> openerGot() { return opener->got(); }

  fs::path root;
  std::optional<kit::render::testing::RecordingBrowserOpener> opener;
  std::unique_ptr<app::AppContext> context;  // the launch of the test; goes before the data root
  std::unique_ptr<app::testing::ApiServerProcess> api;
  std::shared_ptr<kit::render::HtmlPageLoader> pages;
  std::shared_ptr<kit::render::CachingImageLoader> pictures;
  std::shared_ptr<app::CustomNavigationController> nav;
};

TEST_F(DemoMapRouteTest, TheVenuesAddressLeadsThroughItsMapPageToTheRouteAndBackToTheVenue) {
  ASSERT_NE(api->port(), 0) << "the API stand-in did not start";
  // Where the user came from (the home tab, a search), then the venue page.
  auto start = std::make_shared<app::VTBaseViewController>();
  nav = std::make_shared<app::CustomNavigationController>(start);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  driver.finishAnimations();
  auto venue = std::make_shared<app::VTClassRoomViewController>();
  venue->SchoolId = kStoreId;
  venue->ScholName = kStoreName;
  venue->Address = kStoreAddress;
  venue->ComeFromStr = "SearchView";
  nav->pushViewController(venue, false);
  ASSERT_TRUE(waitFor([&] { return loaded(venue->webView()); })) << tree();

  // The address link, tapped where the venue page draws it.
  auto address = linkOnScreen(*venue->webView(), "trapmap2.html");
  ASSERT_TRUE(address) << "the venue page draws no map link";
  EXPECT_GT(greenAround(frame(), *address), 20) << "the address link is not drawn there";
  tapAt(*address);
  auto map = top<app::VTClassMapAroundViewController>();
  ASSERT_TRUE(map) << "the address link opened no map screen\n" << tree();
  EXPECT_EQ(map->titleStr(), kStoreName);
  EXPECT_EQ(map->comeFrom, app::VTClassMapAroundViewController::kStoreDetail);
  EXPECT_EQ(std::make_pair(map->lat_gd, map->lng_gd), std::make_pair(kStoreLat, kStoreLng));
  EXPECT_EQ(map->address, kStoreAddress);

  // The store's own map page: its name, address and position, drawn.
  ASSERT_TRUE(waitFor([&] { return loaded(map->webView()); })) << tree();
  auto page = std::dynamic_pointer_cast<kit::render::HtmlPage>(map->webView()->page());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title(), kStoreName);
  const QImage mapPage = frame("demo_map_page");
  const Rect web = map->webView()->convertRectTo(map->webView()->bounds(), nullptr);
  EXPECT_GT(ink(mapPage, q(web), QColor(0xf5, 0xf5, 0xf5), kScale), 4000) << "the map page is not drawn";
  EXPECT_TRUE(ActionSheet::visibleSheets().empty());

  // Its navigation link, tapped where it is drawn: the route choice over the
  // page, which stays as it was (the link only names a fragment of it).
  auto shownPage = map->webView()->page();
  auto navigate = linkOnScreen(*map->webView(), "#clickbtn=clickbtn");
  ASSERT_TRUE(navigate) << "the map page draws no navigation link";
  EXPECT_GT(greenAround(frame(), *navigate), 100) << "the navigation link is not drawn there";
  const double offset = map->webView()->scrollView()->contentOffset().y;
  tapAt(*navigate);
  ASSERT_EQ(ActionSheet::visibleSheets().size(), 1u) << "no route choice\n" << tree();
  EXPECT_FALSE(map->webView()->isLoading()) << "the map page is fetched again under the route choice";
  EXPECT_EQ(map->webView()->page(), shownPage);
  EXPECT_EQ(map->webView()->scrollView()->contentOffset().y, offset) << "the page jumped";
  EXPECT_FALSE(ProgressOverlay::overlayFor(map->webView().get())) << "a spinner turns under the route choice";
  // The desktop has no phone maps: the web map's route is offered, no phone maker's app.
  auto webMap = driver.findByText("使用网页地图导航");
  ASSERT_TRUE(webMap) << tree();
  EXPECT_FALSE(driver.findByText("使用苹果地图导航")) << tree();
  ASSERT_TRUE(driver.findByText("取消")) << tree();
  const QImage choice = frame("demo_map_route_choice");
  EXPECT_GT(ink(choice, q(webMap->convertRectTo(webMap->bounds(), nullptr)), Qt::white, kScale), 100)
      << "the route choice is not drawn";

  // No opener on this desktop: the notice names the route, not its address.
  opener->answerWith(kit::render::testing::RecordingBrowserOpener::Answer::Missing);
  tap(*webMap);
  EXPECT_TRUE(openerGot().empty());
  const std::string routeName = "网页地图：我的位置 → " + kStoreAddress;
  auto notices = ProgressOverlay::overlaysOn(window.get());
  ASSERT_FALSE(notices.empty()) << tree();
  EXPECT_EQ(notices.back()->labelText, "无法打开浏览器");
  EXPECT_EQ(notices.back()->detailsLabelText, routeName);
  frame("demo_map_route_no_browser");
  ProgressOverlay::hideAllOn(window.get(), false);
  driver.runPending();
  EXPECT_TRUE(ActionSheet::visibleSheets().empty()) << "the route choice stays";

  // With the opener: the browser gets the web map's driving route, from the
  // stored position to the store, and the notice names it.
  opener->answerWith(kit::render::testing::RecordingBrowserOpener::Answer::Taken);
  navigate = linkOnScreen(*map->webView(), "#clickbtn=clickbtn");
  ASSERT_TRUE(navigate);
  tapAt(*navigate);
  webMap = driver.findByText("使用网页地图导航");
  ASSERT_TRUE(webMap) << tree();
  tap(*webMap);
  const auto got = openerGot();
  ASSERT_EQ(got.size(), 1u);
  auto route = kit::Url::parse(got[0]);
  ASSERT_TRUE(route.ok()) << got[0];
  EXPECT_EQ(route.value().scheme + "://" + route.value().host + route.value().path, kWebRoute);
  const auto items = route.value().queryItems();
  EXPECT_EQ(items.value("from"), kHereLng + "00," + kHereLat + "00,我的位置");
  EXPECT_EQ(items.value("to"), kStoreLng + "00," + kStoreLat + "00," + kStoreAddress);
  EXPECT_EQ(items.value("mode"), "car");
  notices = ProgressOverlay::overlaysOn(window.get());
  ASSERT_FALSE(notices.empty()) << tree();
  EXPECT_EQ(notices.back()->labelText, "已在浏览器中打开");
  EXPECT_EQ(notices.back()->detailsLabelText, routeName);
  frame("demo_map_route_opened");
  ProgressOverlay::hideAllOn(window.get(), false);
  driver.runPending();
  EXPECT_TRUE(ActionSheet::visibleSheets().empty()) << "the route choice stays";

  // Back: the venue page, showing the venue again; back again: where the user came from.
  ASSERT_TRUE(map->backButton);
  tap(*map->backButton);
  ASSERT_EQ(top<app::VTClassRoomViewController>(), venue) << tree();
  ASSERT_TRUE(waitFor([&] { return loaded(venue->webView()); })) << tree();
  EXPECT_NE(venue->webView()->page()->address().find("classroomdetail.html"), std::string::npos)
      << venue->webView()->page()->address();
  ASSERT_TRUE(venue->backButton);
  tap(*venue->backButton);
  EXPECT_EQ(nav->topViewController(), start.get()) << tree();
}

}  // namespace
}  // namespace e2e
