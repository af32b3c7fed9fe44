// The classroom detail page against the API stand-in: the room-type request,
// the page address kept to allowed hosts, and the reserve bar that appears only
// once the page has loaded, by the store's type and the opener.
#include "app/booking/VTClassDetialViewController.h"

#include <gtest/gtest.h>

#include "app/booking/VTReserveViewController.h"
#include "app/booking/tests/BookingTestSupport.h"
#include "app/discovery/NeighbourScreens.h"
#include "kit/ui/NavigationController.h"

namespace app::bookingtesting {
namespace {

using namespace kit::ui;

// Puts the room page on a test navigation stack with its fields set by hand, then plays the web
// view's part: a test ends the load itself and looks at the reserve bar, at what a tap opens or at
// which links are let through. The bar is built on load, so checks that expect it have to follow
// finishLoading. The last test leaves the page out and builds the form by class name from plain
// values.
class ClassDetailTest : public BookingScreenTest {
 protected:
  // A missing detail and an empty one are different cases: with nullopt the bar appears after
  // loading, with "" it does not. Keep the optional rather than a plain string.
  std::shared_ptr<VTClassDetialViewController> showDetail(const std::string& schoolType,
                                                          std::optional<std::string> detail = std::nullopt) {
    auto root = std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({}));
    show(root);
    auto page = std::make_shared<VTClassDetialViewController>();
    page->theUrl = api.root() + "h5_v6/picclass.html?typeid=12&pictype=pictype&type=2&sid=7&title=%E5%A4%A7";
    page->schoolName = "演示店";
    page->typeID = "12";
    page->schoolDetail = std::make_shared<VTSchoolDetail>();
    page->schoolDetail->school_type = schoolType;
    page->schoolDetail->sid = "7";
    page->classDetail = std::make_shared<VTClassDetail>();
    page->classDetail->class_id = "12";
    page->detail = std::move(detail);
    nav->pushViewController(page, false);
    driver.finishAnimations();
    return page;
  }
};

TEST_F(ClassDetailTest, TheRoomTypeIsAskedForAndThePageShownUnderTheStoreName) {
  auto page = showDetail("1");
  waitFor([&] { return !api.requests(kSchedulePath, "room_type_info").empty(); });
  EXPECT_EQ(api.requests(kSchedulePath, "room_type_info").at(0)["form"]["room_type"].textOr(""), "12");
  ASSERT_EQ(page->webView->loads().size(), 1u);
  EXPECT_EQ(page->webView->loads()[0].cachePolicy, URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  EXPECT_TRUE(driver.findByText("演示店")) << tree();
  EXPECT_FALSE(page->reserveButton);  // not before the page has loaded
}

TEST_F(ClassDetailTest, AnOpenStoreOffersTheFormOnceThePageHasLoaded) {
  auto page = showDetail("1");
  page->webView->finishLoading("课室");
  ASSERT_TRUE(page->reserveButton);
  ASSERT_TRUE(driver.tapText("预    订")) << tree();
  driver.finishAnimations();
  // The cast gives null if any other screen is on top, and the assert then stops the test before
  // the form is read.
  auto form = std::dynamic_pointer_cast<VTReserveViewController>(nav->topViewController()->sharedAs<ViewController>());
  ASSERT_TRUE(form) << tree();
  // These compare pointers: the form must receive the page's own objects, not equal copies.
  EXPECT_EQ(form->schoolDetail, page->schoolDetail);
  EXPECT_EQ(form->classDetail, page->classDetail);
}

TEST_F(ClassDetailTest, OtherStoresShowAGreyBarAndOrderPagesNone) {
  auto page = showDetail("2");
  page->webView->finishLoading();
  ASSERT_TRUE(driver.tapText("即将开放预订")) << tree();
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), page.get());

  // Type "1" would offer the bar, as the test above shows, so its absence here comes from the
  // empty detail alone.
  page = showDetail("1", "");
  page->webView->finishLoading();
  EXPECT_FALSE(page->reserveButton);
  EXPECT_FALSE(driver.findByText("预    订")) << tree();
}

TEST_F(ClassDetailTest, LinksAwayFromAllowedHostsAreNotLoaded) {
  auto page = showDetail("1");
  page->webView->finishLoading();
  EXPECT_FALSE(page->webView->simulateLinkLoad("http://elsewhere.example/x.html"));
  EXPECT_FALSE(page->webView->simulateLinkLoad("file:///etc/passwd"));
  EXPECT_TRUE(page->webView->simulateLinkLoad(api.root() + "h5_v6/picclass.html?typeid=13"));
}

TEST_F(ClassDetailTest, TheStoreListsOpenTheFormWithTheStoreAndRoomType) {
  // Has to run before make(), because the cast below needs the real form class.
  installBookingScreens();
  kit::Value store = kit::Value::object({{"id", "7"}, {"name", "演示店"}, {"school_type", "1"}, {"start_time", "830"},
                                         {"end_time", "2200"}});
  kit::Value room = kit::Value::object({{"id", "12"}, {"desc", "大课室"}});
  auto screen = NeighbourScreens::make("VTReserveViewController",
                                       kit::Value::object({{"schoolDetail", store}, {"classDetail", room}}));
  auto form = std::dynamic_pointer_cast<VTReserveViewController>(screen);
  ASSERT_TRUE(form);
  // The time stays the text it came as, "830" without a leading zero or colon.
  EXPECT_EQ(form->schoolDetail->start_time, "830");
  EXPECT_EQ(form->schoolDetail->name, "演示店");
}

}  // namespace
}  // namespace app::bookingtesting
