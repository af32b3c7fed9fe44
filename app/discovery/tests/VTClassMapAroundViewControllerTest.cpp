// The map page and its route choice: which map applications are offered and the
// routes handed to them, and the settings offer when location is refused.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTClassMapAroundViewController.h"
#include "app/discovery/VTClassMoreAroundingViewController.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "kit/device/Location.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::hometesting {
namespace {

using namespace kit::ui;

// Shows the map page with known coordinates, presses its navigate link and inspects the sheet and
// the addresses given to the application. The coordinate pairs differ from each other, so a route
// built from the wrong one is noticed.
class MapRouteTest : public HomeScreenTest {
 protected:
  // The schemes and the location source are shared by the whole process, so they are reset here,
  // which also happens when an assertion ends a test early.
  ~MapRouteTest() override {
    Application::shared().setInstalledSchemes({});
    kit::device::LocationSource::shared().reset();
  }
  std::shared_ptr<VTClassMapAroundViewController> showMap(const std::string& comeFrom) {
    auto map = std::make_shared<VTClassMapAroundViewController>();
    map->aroundUrl = api.root() + "h5_v6/trapmap2.html?trapmap=trapmap";
    map->headTitleStr = "近店";
    map->comeFrom = comeFrom;
    // For "MainView" the route's data comes from the store record; otherwise it comes from the
    // map's own fields. Each branch fills only the source its route reads.
    if (comeFrom == "MainView") {
      map->schoolDetail = std::make_shared<VTSchoolDetail>();
      map->schoolDetail->lat = "31.2010";
      map->schoolDetail->lng = "121.4000";
      map->schoolDetail->lat_bd = "31.2070";
      map->schoolDetail->lng_bd = "121.4066";
      // The & would end the query value early if it were not escaped, so reading the whole address
      // back from a route proves the escaping.
      map->schoolDetail->address = "近路 2&3 号";
    } else {
      map->lat_bd = "31.24";
      map->lng_bd = "121.48";
      map->lat_gd = "31.23";
      map->lng_gd = "121.47";
      map->address = "远路";
    }
    show(map);
    return map;
  }
  // The page asks for navigation through a link whose fragment is clickbtn=clickbtn, so the test
  // follows that link instead of tapping a control.
  void pressNavigate(VTClassMapAroundViewController& map) {
    map.webView()->simulateLinkLoad(api.root() + "h5_v6/trapmap2.html#clickbtn=clickbtn");
  }
  // The newest visible sheet, or null when none is open, which is how tests see that nothing was
  // offered.
  static std::shared_ptr<ActionSheet> sheet() {
    auto sheets = ActionSheet::visibleSheets();
    return sheets.empty() ? nullptr : sheets.back();
  }
  static std::vector<std::string> titles(const ActionSheet& s) {
    std::vector<std::string> out;
    for (long i = 0; i < s.numberOfButtons(); ++i) out.push_back(s.buttonTitleAtIndex(i));
    return out;
  }
};

TEST_F(MapRouteTest, WithoutRouteApplicationsOnlyTheSystemMapsAreOffered) {
  auto map = showMap("StoreDetail");
  pressNavigate(*map);
  auto s = sheet();
  ASSERT_TRUE(s) << tree();
  EXPECT_EQ(titles(*s), (std::vector<std::string>{"使用苹果地图导航", "取消"}));
  // Cancel comes after the map choices, so its index equals their number: 1 here, 3 when three
  // maps are offered.
  EXPECT_EQ(s->cancelButtonIndex(), 1);
  s->tapButtonAtIndex(0);
  // This test installs no scheme, so it checks the attempted addresses rather than the opened
  // ones.
  ASSERT_EQ(Application::shared().attemptedURLs().size(), 1u);
  auto url = kit::Url::parse(Application::shared().attemptedURLs()[0]);
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url.value().scheme, "maps");
  // The system maps get the lat_gd and lng_gd pair, latitude first and with six decimals: 31.23
  // becomes 31.230000. The other pair would give 31.240000.
  EXPECT_EQ(url.value().queryItems().value("daddr"), "31.230000,121.470000");
  EXPECT_EQ(url.value().queryItems().value("dirflg"), "d");
}

TEST_F(MapRouteTest, InstalledApplicationsFollowInOrderAndOpenTheirRoutes) {
  Application::shared().setInstalledSchemes({"maps", "baidumap", "iosamap"});
  // The stored position must be in place before the route is built; it becomes the start of the
  // Amap route below.
  setLocation(true, "31.2", "121.4");
  auto map = showMap("StoreDetail");
  pressNavigate(*map);
  auto s = sheet();
  ASSERT_TRUE(s);
  EXPECT_EQ(titles(*s), (std::vector<std::string>{"使用苹果地图导航", "使用百度地图导航", "使用高德地图导航", "取消"}));
  EXPECT_EQ(s->cancelButtonIndex(), 3);
  s->tapButtonAtIndex(1);
  ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
  auto baidu = kit::Url::parse(Application::shared().openedURLs()[0]);
  ASSERT_TRUE(baidu.ok());
  EXPECT_EQ(baidu.value().host, "map");
  // Baidu gets the lat_bd and lng_bd pair, which has to go with the coordinate type bd09ll; the
  // other pair under this type would put the store in the wrong place.
  EXPECT_EQ(baidu.value().queryItems().value("destination"), "latlng:31.240000,121.480000|name=远路");
  EXPECT_EQ(baidu.value().queryItems().value("coord_type"), "bd09ll");

  // The first choice used up its sheet, so a second press is needed. Opened addresses add up, and
  // the new one is at index 1.
  pressNavigate(*map);
  sheet()->tapButtonAtIndex(2);
  ASSERT_EQ(Application::shared().openedURLs().size(), 2u);
  auto amap = kit::Url::parse(Application::shared().openedURLs()[1]);
  ASSERT_TRUE(amap.ok());
  const auto q = amap.value().queryItems();
  EXPECT_EQ(q.value("slat"), "31.200000");
  EXPECT_EQ(q.value("dlat"), "31.230000");
  EXPECT_EQ(q.value("dlon"), "121.470000");
  EXPECT_EQ(q.value("sourceApplication"), "Vantiro");
}

TEST_F(MapRouteTest, StoresFromTheHomeTabRouteAmapToTheirPlainCoordinates) {
  Application::shared().setInstalledSchemes({"maps", "iosamap"});
  auto map = showMap("MainView");
  pressNavigate(*map);
  // Without Baidu installed Amap moves up to index 1, right after the system maps.
  sheet()->tapButtonAtIndex(1);
  ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
  const auto q = kit::Url::parse(Application::shared().openedURLs()[0]).value().queryItems();
  // A store record has no lat_gd, so its plain lat of 31.2010 is the target, and not its lat_bd of
  // 31.2070.
  EXPECT_EQ(q.value("dlat"), "31.201000");
  EXPECT_EQ(q.value("dlon"), "121.400000");
  EXPECT_EQ(q.value("slat"), "0.000000");  // no stored position
  EXPECT_EQ(q.value("dname"), "近路 2&3 号");
}

// Where the system has no maps of its own (a desktop), the first choice is
// the web map: its route address names both ends, the stored position and
// the store in the coordinates Amap takes, for the browser. Without a stored
// position the web map finds the start itself; without its address set the
// screen says so and opens nothing.
TEST_F(MapRouteTest, WithoutSystemMapsTheWebMapsRouteNamesBothEnds) {
  // The screen's settings with the web map's address.
  auto webRoute = [](const std::string& address) {
    // Takes the address as a parameter so that the end of the test can load an empty one, which
    // counts as not set.
    kit::Settings::shared().loadText(
        kit::Value::object({{"api", kit::Value::object({{"timeout_s", 15},
                                                        {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})},
                            {"app", kit::Value::object({{"web_route_url", address}})}})
            .toJson());
  };
  webRoute("https://map.example.test/navigation");
  // A browser can be opened but the maps scheme is absent, and that turns the first choice into
  // the web map.
  Application::shared().setInstalledSchemes({"http", "https"});
  struct Case {
    std::string comeFrom, latitude, longitude;
    // Empty means the route must have no from item at all, which is different from one with empty
    // text.
    std::optional<std::string> from;
    std::string to;
  };
  // Each end reads longitude, latitude, name, the reverse of the order in the other routes:
  // latitude 31.2 and longitude 121.4 give 121.400000,31.200000.
  for (const Case& c : std::vector<Case>{
           {"StoreDetail", "31.2", "121.4", "121.400000,31.200000,我的位置", "121.470000,31.230000,远路"},
           {"MainView", "31.2", "121.4", "121.400000,31.200000,我的位置", "121.400000,31.201000,近路 2&3 号"},
           {"StoreDetail", "", "", std::nullopt, "121.470000,31.230000,远路"},
       }) {
    SCOPED_TRACE(c.comeFrom + " from " + c.latitude);
    // Empty text becomes an empty optional, which clears the position stored by the round before.
    auto stored = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional<kit::Value>(text); };
    VTTools::setSingletonObject(stored(c.latitude), keys::latitude);
    VTTools::setSingletonObject(stored(c.longitude), keys::longitude);
    // The list of opened addresses grows from round to round, so each round compares with its own
    // starting count.
    const size_t before = Application::shared().openedURLs().size();
    auto map = showMap(c.comeFrom);
    pressNavigate(*map);
    auto s = sheet();
    ASSERT_TRUE(s) << tree();
    EXPECT_EQ(titles(*s), (std::vector<std::string>{"使用网页地图导航", "取消"}));
    s->tapButtonAtIndex(0);
    ASSERT_EQ(Application::shared().openedURLs().size(), before + 1);
    auto url = kit::Url::parse(Application::shared().openedURLs().back());
    ASSERT_TRUE(url.ok()) << Application::shared().openedURLs().back();
    EXPECT_EQ(url.value().scheme, "https");
    EXPECT_EQ(url.value().host, "map.example.test");
    EXPECT_EQ(url.value().path, "/navigation");
    const auto q = url.value().queryItems();
    // Uses get, not value, because only an optional can tell a missing item from an empty one.
    EXPECT_EQ(q.get("from"), c.from);
    EXPECT_EQ(q.value("to"), c.to);
    EXPECT_EQ(q.value("mode"), "car");
    EXPECT_EQ(q.value("coordinate"), "gaode");
  }

  webRoute("");
  auto map = showMap("StoreDetail");
  pressNavigate(*map);
  // Counts attempts and not only successes, so even a failed try to open an empty address would
  // show.
  const size_t before = Application::shared().attemptedURLs().size();
  sheet()->tapButtonAtIndex(0);
  EXPECT_EQ(Application::shared().attemptedURLs().size(), before);
  // The message appears with the pending work, so that has to run before the overlay is looked up.
  driver.runPending();
  auto hud = ProgressOverlay::overlayFor(map->view().get());
  ASSERT_TRUE(hud) << tree();
  EXPECT_EQ(hud->labelText, "网页地图未配置");
}

TEST_F(MapRouteTest, RefusedLocationAsksForTheSettingsInstead) {
  // Refused before the map is shown, and the pending work is run so that the change has reached
  // its listeners by the time navigation is pressed.
  kit::device::LocationSource::shared().setAuthorization(kit::device::AuthorizationStatus::Denied);
  driver.runPending();
  auto map = showMap("StoreDetail");
  pressNavigate(*map);
  EXPECT_FALSE(sheet());
  EXPECT_EQ(driver.alertTitle(), "打开定位开关");
  // The settings scheme is installed before the tap, so that the address counts as opened and not
  // just attempted.
  Application::shared().setInstalledSchemes({"prefs"});
  EXPECT_TRUE(driver.tapAlertButton("立即开启"));
  ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
  EXPECT_EQ(Application::shared().openedURLs()[0], "prefs:root=LOCATION_SERVICES");
}

TEST_F(MapRouteTest, WhileThePageWaitsBackAnswersAndTheSpinnerStopsInTime) {
  // No page loader here: the page never finishes, as a page waiting for a map kit.
  auto root = std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({}));
  show(root);
  auto map = std::make_shared<VTClassMapAroundViewController>();
  map->aroundUrl = api.root() + "h5_v6/trapmap2.html?trapmap=trapmap";
  map->headTitleStr = "近店";
  nav->pushViewController(map, false);
  driver.finishAnimations();
  // The spinner lies over the web view alone. Over the whole screen it would cover the back button
  // while the page waits.
  ASSERT_TRUE(ProgressOverlay::overlayFor(map->webView().get())) << tree();
  EXPECT_FALSE(ProgressOverlay::overlayFor(map->view().get())) << "the bar stays free";

  // Moves the test clock by the full limit, turned from seconds into milliseconds, so the time
  // runs out without a real wait.
  clock.advance(std::chrono::milliseconds(static_cast<int>(VTClassMapAroundViewController::kSpinnerLimitSeconds * 1000)));
  driver.finishAnimations();
  EXPECT_FALSE(ProgressOverlay::overlayFor(map->webView().get())) << tree();

  ASSERT_TRUE(map->backButton);
  ASSERT_TRUE(driver.tap(map->backButton)) << tree();
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), root.get());
}

TEST_F(MapRouteTest, OtherFragmentsOpenNothing) {
  auto map = showMap("StoreDetail");
  // The key alone is not enough: the fragment's value must be clickbtn as well, and a link without
  // a fragment is ignored too.
  map->webView()->simulateLinkLoad(api.root() + "h5_v6/trapmap2.html#clickbtn=other");
  map->webView()->simulateLinkLoad(api.root() + "h5_v6/trapmap2.html");
  EXPECT_FALSE(sheet());
}

TEST_F(MapRouteTest, TheSurroundingsPageReloadsAndOpensOnlyWholeMapLinks) {
  auto around = std::make_shared<VTClassMoreAroundingViewController>();
  around->arroundUrl = api.root() + "h5_v6/around.html?sid=12";
  show(std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({})));
  nav->pushViewController(around, false);
  driver.finishAnimations();
  ASSERT_EQ(around->webView()->loads().size(), 1u);
  EXPECT_EQ(around->webView()->loads()[0].url, around->arroundUrl);

  // The first pair is whole, but to_g has only a longitude. Both pairs are needed, since different
  // maps take different ones.
  around->webView()->simulateLinkLoad(api.root() + "h5_v6/m.html?trapmap=trapmap&to=121.48,31.24&to_g=121.47");
  // Gives a wrongly started push time to finish, so that the check of the top screen would notice
  // it.
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), around.get());  // `to_g` without a latitude opens nothing

  around->webView()->simulateLinkLoad(api.root() + "h5_v6/m.html?trapmap=trapmap&to=121.48,31.24&to_g=121.47,31.23");
  driver.finishAnimations();
  auto map = nav->topViewController()->sharedAs<VTClassMapAroundViewController>();
  ASSERT_TRUE(map);
  // With this value the map takes the route from its own coordinate fields, as a link brings no
  // store record.
  EXPECT_EQ(map->comeFrom, "StoreDetail");
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();
  ASSERT_EQ(around->webView()->loads().size(), 1u);  // a new web view on the return
  EXPECT_EQ(around->webView()->loads()[0].url, around->arroundUrl);
}

}  // namespace
}  // namespace app::hometesting
