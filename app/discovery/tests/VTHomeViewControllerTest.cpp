// The home tab against the API stand-in: store order and the current store,
// one store-list request at a time, the failure view, the unread mark, the
// title bar following the pager, and where the store pages lead.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTClassMapAroundViewController.h"
#include "app/discovery/VTClassRoomViewController.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTHomeViewController.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Url.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::hometesting {
namespace {

using namespace kit::ui;

class HomeTabTest : public HomeScreenTest {
 protected:
  // Waits for both a stored result and the end of the request, so a test starts with the list
  // applied and no request under way. It cannot serve a test whose first request fails, because
  // the result then stays empty and the wait runs out.
  std::shared_ptr<VTHomeViewController> showHome() {
    auto home = show(std::make_shared<VTHomeViewController>());
    waitFor([&] { return home->result.has_value() && !home->isRequestingStoreList(); });
    return home;
  }
  static std::vector<std::string> titles(const VTHomeViewController& home) {
    std::vector<std::string> out;
    for (const auto& m : home.titleModels) out.push_back(m->title);
    return out;
  }
  // Finishes the push first, so the top controller is the screen the last action opened.
  std::shared_ptr<NeighbourStandInViewController> pushedScreen() {
    driver.finishAnimations();
    return nav->topViewController()->sharedAs<NeighbourStandInViewController>();
  }
};

TEST_F(HomeTabTest, LocationOffKeepsTheServerOrderAndTheCurrentStoreWithOneRequest) {
  setLocation(false);
  auto home = showHome();
  EXPECT_EQ(titles(*home), (std::vector<std::string>{"远店", "近店", "中店"}));
  // "initial" is what the fixture's constructor stored. Without a position no store counts as
  // nearest, so the current store must not be replaced by the first in the list.
  EXPECT_EQ(Singleton::shareSingleton().sid, "initial");
  EXPECT_EQ(home->contentViewsArr.at(0)->header->distanceButton->currentTitle(), "0m");
  // The loading step and the first appearance both ask: one request goes out.
  waitFor([&] { return kit::ui::ProgressOverlay::overlayFor(home->view().get()) == nullptr; });
  EXPECT_EQ(api.requests(kStoreListPath).size(), 1u);
  const auto query = api.requests(kStoreListPath)[0]["query"];
  EXPECT_EQ(query["apiv"].textOr(""), "api_v6");
  EXPECT_EQ(query["is_test"].textOr(""), "0");
}

TEST_F(HomeTabTest, LocationOnPutsTheNearestStoreFirstAndMakesItCurrent) {
  setLocation(true, "31.2000", "121.4000");
  auto home = showHome();
  EXPECT_EQ(titles(*home), (std::vector<std::string>{"近店", "中店", "远店"}));
  // Sorting also moves the current store: the sid changes from "initial" to that of the store now
  // in first place.
  EXPECT_EQ(Singleton::shareSingleton().sid, "12");
  EXPECT_EQ(home->contentViewsArr.at(0)->header->distanceButton->currentTitle(), "111m");
  // Only the first three characters are compared, which leaves the unit and anything after the
  // first decimal open.
  EXPECT_EQ(home->contentViewsArr.at(1)->header->distanceButton->currentTitle().substr(0, 3), "7.3");
}

TEST_F(HomeTabTest, AnEmptyStoreListWithLocationOnLeavesTheCurrentStore) {
  setLocation(true, "31.2", "121.4");
  // The empty action makes the rule match on the path alone. The reply itself succeeds and only
  // its list is empty, so the test covers the normal path with no first store to make current, not
  // the failure path.
  ASSERT_TRUE(api.reply(kStoreListPath, "",
                        R"({"code":1,"data":{"school_list":{"code":"1","data":[]},"teacher_recommend":[],)"
                        R"("course_recommend":[]}})"));
  auto home = showHome();
  EXPECT_EQ(Singleton::shareSingleton().sid, "initial");
  EXPECT_TRUE(home->contentViewsArr.empty());
  EXPECT_EQ(home->topCollection->numberOfItemsInSection(0), 0);
}

TEST_F(HomeTabTest, AFailedListShowsTheErrorViewAndRefreshAsksAgain) {
  setLocation(false);
  // The failure is scripted for one request, so the refresh below gets the fixture's list.
  ASSERT_TRUE(api.fail(kStoreListPath, ""));
  // showHome is not used here, since it waits for a result that a failed request never brings.
  auto home = show(std::make_shared<VTHomeViewController>());
  waitFor([&] { return home->errorView && home->errorView->superview(); });
  EXPECT_FALSE(home->result);
  ASSERT_TRUE(driver.tapText("刷新")) << tree();
  waitFor([&] { return home->result.has_value(); });
  // One request failed and one came from the refresh; a higher count would mean the screen had
  // also retried by itself.
  EXPECT_EQ(api.requests(kStoreListPath).size(), 2u);
  EXPECT_FALSE(home->errorView);
  EXPECT_EQ(home->contentViewsArr.size(), 3u);
}

TEST_F(HomeTabTest, ALaterReplyRefillsTheBarAndPagerInsteadOfBuildingNewOnes) {
  setLocation(false);
  auto home = showHome();
  // The bar's pointer is kept to compare identity later, because a rebuilt bar could show the same
  // titles and go unnoticed.
  auto bar = home->topCollection;
  ASSERT_TRUE(api.reply(kStoreListPath, "",
                        R"({"code":1,"data":{"school_list":{"code":"1","data":[{"id":"77","name":"新店"}]},)"
                        R"("teacher_recommend":[],"course_recommend":[]}})"));
  home->requestMainViewData();
  // The result is still set from the first load, so only the request flag can tell when the second
  // reply is in. This relies on requestMainViewData raising the flag before it returns.
  waitFor([&] { return !home->isRequestingStoreList(); });
  EXPECT_EQ(home->topCollection, bar);
  // Counting the bars in the view tree catches a second one laid over the first, which the pointer
  // check alone would miss.
  EXPECT_EQ(driver.findAll<TopCollectionView>(home->view().get()).size(), 1u);
  EXPECT_EQ(titles(*home), (std::vector<std::string>{"新店"}));
  EXPECT_EQ(home->contentViewsArr.size(), 1u);
}

TEST_F(HomeTabTest, TheUnreadMarkFollowsTheCountWhenLoggedIn) {
  setLocation(false);
  // The login comes before the screen is shown, so the first question about unread messages
  // already carries the user's id.
  logIn("42");
  auto home = showHome();
  waitFor([&] { return home->navView->hasMessage(); });
  auto asked = api.requests("/api_v6/common_api.php", "message_box_noread");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0]["form"]["uid"].textOr(""), "42");

  // The zero count has to be scripted before the notification is posted, because the notification
  // makes the screen ask again. The mark must then go away, not merely fail to appear.
  ASSERT_TRUE(api.reply("/api_v6/common_api.php", "message_box_noread", R"({"code":"1","noread_count":0})"));
  kit::NotificationCenter::defaultCenter().post("ReceivePushNotification");
  waitFor([&] { return !home->navView->hasMessage(); });
}

TEST_F(HomeTabTest, LoggedOutTheMessageButtonOpensTheLoginAndAsksNothing) {
  setLocation(false);
  auto home = showHome();
  ASSERT_TRUE(driver.tap(home->navView->messageBtn));
  driver.finishAnimations();
  EXPECT_TRUE(home->presentedViewController()) << tree();
  // Without a user neither showing the screen nor tapping the button may ask for the unread count.
  EXPECT_TRUE(api.requests("/api_v6/common_api.php", "message_box_noread").empty());
}

TEST_F(HomeTabTest, TurningThePagerMovesTheTitleBarAndTappingTheCentredTitleChangesNothing) {
  setLocation(false);
  auto home = showHome();
  auto pager = home->bodyScrollView;
  const double w = pager->bounds().width();
  // The pager rests with the current page at offset w. Dragging to 1.5w + 10 passes the halfway
  // point to the next page by 10, so letting go turns one page forward.
  pager->scrollView()->dragTo({w + w / 2 + 10, 0}, {1, 0});
  driver.finishAnimations();
  EXPECT_EQ(home->bodyIndex, 1);
  EXPECT_EQ(home->topCollection->selectedIndex, 1);
  // Each drag ends 10 short of w / 2 and turns one page back. Starting from store 1, the first
  // reaches store 0 and the second wraps round to store 2, the last of three.
  pager->scrollView()->dragTo({w / 2 - 10, 0}, {-1, 0});
  pager->scrollView()->dragTo({w / 2 - 10, 0}, {-1, 0});
  driver.finishAnimations();
  EXPECT_EQ(home->bodyIndex, 2);  // back past the first store to the last
  EXPECT_EQ(home->topCollection->selectedIndex, 2);

  // The item tapped is the one the bar reports as its current page, so neither the title bar nor
  // the pager has anywhere to move.
  home->topCollection->userSelectItem(IndexPath::indexPathForItem(static_cast<int>(home->topCollection->currentPage), 0));
  EXPECT_EQ(home->bodyIndex, 2);
  EXPECT_EQ(home->bodyScrollView->currentPage, 2);
}

TEST_F(HomeTabTest, LosingLocationReturnsToServerOrderAndTheFirstStore) {
  setLocation(true, "31.2", "121.4");
  auto home = showHome();
  // The title bar, the pager and bodyIndex each hold a position. All three are moved to the second
  // store by hand, so the reset has something to undo.
  home->topCollection->scrollToDirection(1);
  home->bodyScrollView->reloadDataAtIndex(1);
  home->bodyIndex = 1;
  // The setting is changed before the notice is posted, because the notice is what makes the
  // screen look at the position again.
  setLocation(false);
  kit::NotificationCenter::defaultCenter().post("ReloadLocationInMainVC");
  driver.finishAnimations();
  EXPECT_EQ(titles(*home), (std::vector<std::string>{"远店", "近店", "中店"}));
  EXPECT_EQ(home->bodyIndex, 0);
  // The titles alone are not enough: the first page must also have been given the store that now
  // leads the list.
  EXPECT_EQ(home->contentViewsArr[0]->schoolDetail()->name, "远店");
  // The distance found under the old position has to be dropped, or the page would go on showing
  // it with location off.
  EXPECT_EQ(home->contentViewsArr[0]->header->distanceButton->currentTitle(), "0m");
}

// The list came before the first position (a first launch): the position's
// notice sorts the stores and every banner shows its distance, not "0m".
TEST_F(HomeTabTest, APositionAfterTheListShowsTheDistances) {
  // Starting with location off gives the stores no distance, so the values checked after the
  // notice can only come from the new position.
  setLocation(false);
  auto home = showHome();
  ASSERT_EQ(home->contentViewsArr.at(0)->header->distanceButton->currentTitle(), "0m");
  setLocation(true, "31.2000", "121.4000");
  kit::NotificationCenter::defaultCenter().post("ReloadLocationInMainVC");
  driver.finishAnimations();
  EXPECT_EQ(titles(*home), (std::vector<std::string>{"近店", "中店", "远店"}));
  EXPECT_EQ(home->contentViewsArr.at(0)->header->distanceButton->currentTitle(), "111m");
  for (const auto& page : home->contentViewsArr) EXPECT_NE(page->header->distanceButton->currentTitle(), "0m");
}

// Each destination is popped without animation before the next is tried, so every step starts from
// the home screen at the top of the stack.
TEST_F(HomeTabTest, StorePagesLeadToMapVenueCourseAndBooking) {
  setLocation(true, "31.2", "121.4");  // 近店 first
  auto home = showHome();
  auto page = home->contentViewsArr.at(0);

  ASSERT_TRUE(driver.tap(page->header->distanceButton)) << tree();
  driver.finishAnimations();
  auto map = nav->topViewController()->sharedAs<VTClassMapAroundViewController>();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->comeFrom, "MainView");
  EXPECT_EQ(map->schoolDetail->sid, "12");
  // The address is parsed and its parts compared decoded. The store's address contains "2&3", and
  // an unescaped "&" would split the query there and cut the address short at the 2.
  auto url = kit::Url::parse(map->aroundUrl);
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url.value().path, "/h5_v6/trapmap2.html");
  auto query = url.value().queryItems();
  EXPECT_EQ(query.value("title"), "近店");
  // The destination is written longitude first, then latitude, with a comma between them.
  EXPECT_EQ(query.value("to"), "121.4066,31.2070");
  EXPECT_EQ(query.value("address"), "徐汇区 近路 2&3 号");
  nav->popViewControllerAnimated(false);

  page->storeButtonClick();
  driver.finishAnimations();
  auto venue = nav->topViewController()->sharedAs<VTClassRoomViewController>();
  ASSERT_TRUE(venue);
  EXPECT_EQ(venue->SchoolId, "12");
  EXPECT_EQ(venue->ComeFromStr, "MainView");
  EXPECT_EQ(venue->titleStr(), "近店");
  nav->popViewControllerAnimated(false);

  // Section 1 holds the recommended courses, so this row leads to a course and not to a classroom.
  home->contentViewsArr[0]->delegate->didSelectRowAtIndexPath(page.get(), IndexPath::indexPathForRow(0, 1));
  driver.finishAnimations();
  auto course = nav->topViewController()->sharedAs<VTCourseDetailViewController>();
  ASSERT_TRUE(course);
  EXPECT_EQ(course->courseId, "1024");
  nav->popViewControllerAnimated(false);

  // The depth is noted first, so the order action on a course can be shown to push nothing.
  const size_t depth = nav->viewControllers().size();
  page->delegate->didOrderItemRowAtIndexPath(page.get(), IndexPath::indexPathForRow(0, 1));
  EXPECT_EQ(nav->viewControllers().size(), depth);  // a course's order action opens nothing
  // Row 1 of section 0 is the store's second classroom. Its id must reach the booking screen as
  // class_id, so a row mapped to the wrong classroom would show up here.
  page->delegate->didOrderItemRowAtIndexPath(page.get(), IndexPath::indexPathForRow(1, 0));
  auto booking = pushedScreen();
  ASSERT_TRUE(booking);
  EXPECT_EQ(booking->className, "VTReserveViewController");
  EXPECT_EQ(booking->properties["class_id"].textOr(""), "202");
}

}  // namespace
}  // namespace app::hometesting
