// The venue page: its address, its share subject and the link protocol of its
// HTML5 page.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTClassMapAroundViewController.h"
#include "app/discovery/VTClassMoreAroundingViewController.h"
#include "app/discovery/VTClassRoomViewController.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTCourseListViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "app/foundation/VTShareView.h"
#include "kit/ui/NavigationController.h"

namespace app::hometesting {
namespace {

using namespace kit::ui;

// Drives the venue page on a navigation stack and checks what it loads, shares and opens.
// showVenue puts the page above a plain root, with its store given in one of two forms. The tests
// then read the loads recorded by its web view, or feed that view a link with simulateLinkLoad and
// look at the stack afterwards. pushedAfter turns the stack into the list of screens a link
// opened. Store data, position and network state are shared inputs, so a test sets them before the
// step that should see them.
class VenuePageTest : public HomeScreenTest {
 protected:
  // Builds a fresh root on each call, so a test may call it repeatedly and the stack starts again
  // at root plus venue. All fields are filled before the push, so they are in place when the page
  // makes its first address.
  std::shared_ptr<VTClassRoomViewController> showVenue(const std::string& comeFrom = "MainView") {
    auto root = std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({}));
    show(root);
    auto venue = std::make_shared<VTClassRoomViewController>();
    venue->SchoolId = "12";
    venue->ComeFromStr = comeFrom;
    // "MainView" supplies a whole store record, and another opener supplies loose name, address
    // and tags. The two sets of texts differ, so an assertion can tell which source the page used.
    // SchoolId is "12" in both.
    if (comeFrom == "MainView") {
      venue->schoolDetail = std::make_shared<VTSchoolDetail>();
      venue->schoolDetail->sid = "12";
      venue->schoolDetail->name = "近店";
      venue->schoolDetail->address = "近路 2 号";
      venue->schoolDetail->tags = "声乐";
    } else {
      venue->ScholName = "订单店";
      venue->Address = "订单路 9 号";
      venue->Tags = "钢琴";
    }
    nav->pushViewController(venue, false);
    driver.finishAnimations();
    return venue;
  }
  // Returns the controllers above the given screen, lowest first. The result is empty when the
  // screen is on top, and also when it is no longer on the stack.
  std::vector<std::shared_ptr<ViewController>> pushedAfter(const ViewController* screen) {
    driver.finishAnimations();
    std::vector<std::shared_ptr<ViewController>> out;
    bool after = false;
    for (const auto& vc : nav->viewControllers()) {
      // Tested before the flag is set below, so the screen itself stays out of the result.
      if (after) out.push_back(vc);
      if (vc.get() == screen) after = true;
    }
    return out;
  }
  std::string page() const { return api.root() + "h5_v6/classroomdetail.html"; }
};

// No position is stored at first, yet lng and lat stay in the address with empty values instead of
// being left out.
TEST_F(VenuePageTest, ThePageCarriesTheStoreAndTheStoredPositionOrEmptyValues) {
  auto venue = showVenue();
  ASSERT_FALSE(venue->webView()->loads().empty());
  EXPECT_EQ(venue->webView()->loads().back().url, page() + "?&sid=12&lng=&lat=&device=ios");
  EXPECT_EQ(venue->titleStr(), "近店");

  // Latitude is passed before longitude here, while the address has lng first: "31.2", "121.4"
  // becomes lng=121.4&lat=31.2. The page that is already open takes up the new position only
  // through the initWithH5UI call that follows.
  setLocation(true, "31.2", "121.4");
  venue->initWithH5UI();
  EXPECT_EQ(venue->webView()->loads().back().url, page() + "?&sid=12&lng=121.4&lat=31.2&device=ios");
  EXPECT_EQ(venue->webView()->loads().back().cachePolicy, URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
}

// The title follows the same source as the share fields: the record's name from the home screen,
// ScholName from an order.
TEST_F(VenuePageTest, TheShareSubjectComesFromTheRecordOrFromTheOpener) {
  auto fromHome = showVenue("MainView");
  EXPECT_EQ(fromHome->shareSid, "12");
  EXPECT_EQ(fromHome->shareName, "近店");
  EXPECT_EQ(fromHome->shareAddress, "近路 2 号");
  EXPECT_EQ(fromHome->shareTags, "声乐");
  auto fromOrder = showVenue("OrderDetail");
  EXPECT_EQ(fromOrder->titleStr(), "订单店");
  EXPECT_EQ(fromOrder->shareSid, "12");
  EXPECT_EQ(fromOrder->shareName, "订单店");
  EXPECT_EQ(fromOrder->shareAddress, "订单路 9 号");
  EXPECT_EQ(fromOrder->shareTags, "钢琴");
}

// The two arguments become type and way in the query, next to the store fields. The order opener
// is used, so the texts must come from the loose fields and not from a record.
TEST_F(VenuePageTest, TheShareTextRequestCarriesTheShareSubject) {
  auto venue = showVenue("OrderDetail");
  venue->shareFlow()->requestShareContentWithType("1", "2");
  const auto asked = api.requests("/api_v6/common_api.php", "getShare");
  ASSERT_EQ(asked.size(), 1u);
  const auto q = asked[0]["query"];
  EXPECT_EQ(q["type"].textOr(""), "1");
  EXPECT_EQ(q["way"].textOr(""), "2");
  EXPECT_EQ(q["sid"].textOr(""), "12");
  EXPECT_EQ(q["school_name"].textOr(""), "订单店");
  EXPECT_EQ(q["address"].textOr(""), "订单路 9 号");
  EXPECT_EQ(q["tags"].textOr(""), "钢琴");
  // The request above went straight to the share flow; this tap checks separately that the page's
  // right button brings up the share view inside the page.
  ASSERT_TRUE(driver.tap(venue->rightCustomButton));
  EXPECT_TRUE(driver.find<VTShareView>(venue->view().get())) << tree();
}

// The keys have an order of precedence: cid=9&tid=5 opens just the course, while around=around
// with tid=5 opens the list and then the teacher above it. A map link needs the exact value
// trapmap and two numbers in `to`, longitude first.
TEST_F(VenuePageTest, LinksOpenTheScreensTheirKeysName) {
  const std::string own = api.root() + "h5_v6/x.html";
  const struct {
    std::string link;
    std::vector<std::string> screens;  // class names pushed, in order
  } cases[] = {
      {own + "?trapmap=trapmap&title=T&to=121.48,31.24&to_g=121.47,31.23&address=A", {"map"}},
      {own + "?trapmap=trapmap&to=121.48&to_g=121.47,31.23", {}},       // no latitude in `to`
      {own + "?trapmap=trapmap&to=abc,31.24&to_g=121.47,31.23", {}},    // not a number
      {own + "?trapmap=other&to=121.48,31.24&to_g=121.47,31.23", {}},
      {own + "?around=around#tid=5", {"around", "teacher"}},
      {own + "#cid=9&tid=5", {"course"}},
      {own + "#morecourse_sid=12", {"courses"}},
      {"http://elsewhere.example/x.html?around=around#cid=9", {}},  // another host opens nothing
  };
  // Each link gets its own page, so screens opened by an earlier case can't be counted again.
  for (const auto& c : cases) {
    auto venue = showVenue();
    // True is expected for every row, even those that open nothing, so the return value does not
    // tell whether a screen was pushed.
    EXPECT_TRUE(venue->webView()->simulateLinkLoad(c.link)) << c.link;
    std::vector<std::string> names;
    for (const auto& vc : pushedAfter(venue.get())) {
      if (std::dynamic_pointer_cast<VTClassMapAroundViewController>(vc)) names.push_back("map");
      else if (std::dynamic_pointer_cast<VTClassMoreAroundingViewController>(vc)) names.push_back("around");
      else if (std::dynamic_pointer_cast<VTCourseDetailViewController>(vc)) names.push_back("course");
      else if (std::dynamic_pointer_cast<VTCourseListViewController>(vc)) names.push_back("courses");
      else if (std::dynamic_pointer_cast<VTTeacherDetailViewController>(vc)) names.push_back("teacher");
    }
    EXPECT_EQ(names, c.screens) << c.link;
  }
}

// Both pairs are longitude, latitude. `to` fills the _bd fields, so 121.48,31.24 gives lng_bd
// 121.48 and lat_bd 31.24, and `to_g` fills the _gd fields in the same way.
TEST_F(VenuePageTest, AMapLinkHandsItsCoordinatesToTheMap) {
  auto venue = showVenue();
  const std::string link =
      api.root() + "h5_v6/x.html?trapmap=trapmap&title=%E8%BF%91%E5%BA%97&to=121.48,31.24&to_g=121.47,31.23&address=A";
  venue->webView()->simulateLinkLoad(link);
  auto pushed = pushedAfter(venue.get());
  ASSERT_EQ(pushed.size(), 1u);
  auto map = std::dynamic_pointer_cast<VTClassMapAroundViewController>(pushed[0]);
  ASSERT_TRUE(map);
  // The link is handed over whole and still encoded, whereas the title below arrives
  // percent-decoded.
  EXPECT_EQ(map->aroundUrl, link);
  EXPECT_EQ(map->headTitleStr, "近店");
  EXPECT_EQ(map->lat_bd, "31.24");
  EXPECT_EQ(map->lng_bd, "121.48");
  EXPECT_EQ(map->lat_gd, "31.23");
  EXPECT_EQ(map->lng_gd, "121.47");
  EXPECT_EQ(map->comeFrom, "StoreDetail");
}

// Being offline adds a view but does not hold back the load, hence one load before the refresh.
// After it the count is again one and not two, because the count belongs to the web view now in
// place.
TEST_F(VenuePageTest, OfflineThePageIsRequestedUnderTheNoNetworkView) {
  VTTools::setSingletonObject(kit::Value(keys::kNotReachable), keys::isNetwork);
  auto venue = showVenue();
  ASSERT_TRUE(venue->noWiFiView);
  EXPECT_EQ(venue->webView()->loads().size(), 1u);
  VTTools::setSingletonObject(kit::Value(keys::kReachableViaWWAN), keys::isNetwork);
  ASSERT_TRUE(driver.tapText("刷新")) << tree();
  EXPECT_FALSE(venue->noWiFiView);
  ASSERT_EQ(venue->webView()->loads().size(), 1u);  // a new web view with the page
  EXPECT_EQ(venue->webView()->loads()[0].url, page() + "?&sid=12&lng=&lat=&device=ios");
}

// The stack holds root and venue before the link, so a size of one means that the venue was
// popped.
TEST_F(VenuePageTest, TheErrorActionClosesThePage) {
  auto venue = showVenue();
  venue->webView()->simulateLinkLoad(api.root() + "h5_v6/x.html?action=error");
  driver.finishAnimations();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace app::hometesting
