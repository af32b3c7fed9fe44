// The store detail screen against the API stand-in: the fresh record, a reply
// without one, the failure view, the header's geometry and where it and the
// room rows lead.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTClassMapAroundViewController.h"
#include "app/discovery/VTClassMoreAroundingViewController.h"
#include "app/discovery/VTClassRoomViewController.h"
#include "app/discovery/VTSchoolDetailViewController.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "app/discovery/DiscoveryScale.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/foundation/Url.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::hometesting {
namespace {

using namespace kit::ui;

const std::string kClassroomApi = "/api_v6/classroom_api.php";

// The opener's record and the server's differ in name, address and number of rooms (one against
// three), which lets the tests tell which of the two the screen is showing.
class StoreDetailTest : public HomeScreenTest {
 protected:
  // Opens the screen with the little an opener knows and returns without waiting for the server.
  // Each test then waits for the state it needs.
  std::shared_ptr<VTSchoolDetailViewController> showStore() {
    auto root = std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({}));
    show(root);
    auto screen = std::make_shared<VTSchoolDetailViewController>();
    screen->schoolDetail = std::make_shared<VTSchoolDetail>();
    screen->schoolDetail->sid = "12";
    screen->schoolDetail->name = "近店";
    screen->schoolDetail->address = "近路 2 号";
    // One blank room gives the table one row before the reply comes.
    screen->schoolDetail->room_type.resize(1);
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    return screen;
  }
  // Looks for the overlay on the window, not on the screen's view. It is also true before a
  // request has started, so a wait needs a second condition beside it.
  bool idle() { return ProgressOverlay::overlayFor(window.get()) == nullptr; }
  // Ends running animations first, so that the screen returned is the one a push or pop has
  // settled on.
  std::shared_ptr<ViewController> top() {
    driver.finishAnimations();
    return nav->topViewController()->sharedAs<ViewController>();
  }
};

TEST_F(StoreDetailTest, TheServersRecordReplacesTheOpenersAndListsItsClassrooms) {
  auto screen = showStore();
  // Only the server's record has this name, so the title tells that the reply has been taken over.
  waitFor([&] { return screen->titleStr() == "近店（新）"; });
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 3);
  const auto form = api.requests(kClassroomApi, "school_single").at(0)["form"];
  EXPECT_EQ(form["sid"].textOr(""), "12");
  EXPECT_EQ(form["is_ios"].textOr(""), "1");
  auto cell = std::dynamic_pointer_cast<VTHomeContentViewClassCell>(
      screen->tableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell) << tree();
  EXPECT_TRUE(cell->disableOrder());  // school_type "2"
  EXPECT_DOUBLE_EQ(VTStoreDetailHeaderView::headerHeight(), 260.9375);
  EXPECT_DOUBLE_EQ(screen->tableView->rectForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)).height(), 120);
}

// The expected heights fit a picture of 9/16 of the width, a fixed gap of 10 and a strip of 40
// that scales with width / 375. At 375 that is 210.9375 + 10 + 40 = 260.9375, at 320 it is 180 +
// 10 + 34.13. A row of 120 becomes 120 * 320 / 375 = 102.4.
TEST_F(StoreDetailTest, HeaderAndRowsScaleWithTheScreen) {
  const struct {
    Size screen;
    double header, row;
  } cases[] = {{Screen::kSize375x667, 260.9375, 120}, {Screen::kSize320x568, 180 + 10 + 40 * 320 / 375.0, 102.4}};
  for (const auto& c : cases) {
    Screen::main().setSize(c.screen);
    EXPECT_NEAR(VTStoreDetailHeaderView::headerHeight(), c.header, 1e-9) << c.screen.width;
    EXPECT_NEAR(scaled(120), c.row, 1e-9) << c.screen.width;
  }
  // The screen size is shared by the whole process, so it is put back for the tests that follow.
  // The checks in the loop are EXPECTs, which let the test get this far even when one fails.
  Screen::main().setSize(Screen::kSize375x667);
}

// A success code with an empty data list must not clear the screen: the opener's store stays, with
// its name and its single room row.
TEST_F(StoreDetailTest, AReplyWithoutARecordKeepsTheStoreShown) {
  ASSERT_TRUE(api.reply(kClassroomApi, "school_single", R"({"code":1,"msg":"","data":[]})"));
  auto screen = showStore();
  // Waits for the request as well as for the overlay to be gone, since idle() alone could hold
  // before anything was sent.
  waitFor([&] { return idle() && !api.requests(kClassroomApi, "school_single").empty(); });
  ASSERT_TRUE(screen->schoolDetail);
  EXPECT_EQ(screen->schoolDetail->name, "近店");
  EXPECT_EQ(screen->titleStr(), "近店");
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 1);
}

TEST_F(StoreDetailTest, AFailureShowsTheErrorViewAndRefreshAsksWithTheHeldStore) {
  ASSERT_TRUE(api.fail(kClassroomApi, "school_single"));
  auto screen = showStore();
  // The view has to exist and be on screen before its button can be tapped.
  waitFor([&] { return screen->errorView && screen->errorView->superview(); });
  ASSERT_TRUE(driver.tapText("刷新")) << tree();
  waitFor([&] { return screen->titleStr() == "近店（新）"; });
  const auto asked = api.requests(kClassroomApi, "school_single");
  ASSERT_EQ(asked.size(), 2u);
  // The sid comes from the record the opener gave, which therefore has to outlive the failure.
  EXPECT_EQ(asked[1]["form"]["sid"].textOr(""), "12");
  EXPECT_FALSE(screen->errorView);
}

TEST_F(StoreDetailTest, TheHeaderLeadsToMapGalleryAndVenue) {
  auto screen = showStore();
  // The address and the titles below are the server's, so the header is used only after the reply
  // is in.
  waitFor([&] { return screen->titleStr() == "近店（新）"; });
  auto header = std::dynamic_pointer_cast<VTStoreDetailHeaderView>(screen->tableView->headerViewForSection(0));
  ASSERT_TRUE(header) << tree();

  // The header's actions are called directly. Each screen they open is popped again without
  // animation, so that the next action starts from the store.
  header->addressClick();
  auto map = std::dynamic_pointer_cast<VTClassMapAroundViewController>(top());
  ASSERT_TRUE(map);
  EXPECT_EQ(map->comeFrom, "MainView");
  auto url = kit::Url::parse(map->aroundUrl);
  ASSERT_TRUE(url.ok()) << map->aroundUrl;
  // Parsing undoes the escaping, so the address is compared as plain text. It has the district in
  // front, which the opener's address lacks.
  EXPECT_EQ(url.value().queryItems().value("address"), "徐汇区 近路 2 号");
  // The longitude comes first in this pair.
  EXPECT_EQ(url.value().queryItems().value("to"), "121.4066,31.2070");
  nav->popViewControllerAnimated(false);

  header->selectPictureCollect();
  auto gallery = std::dynamic_pointer_cast<VTClassroomPicViewController>(top());
  ASSERT_TRUE(gallery);
  EXPECT_EQ(gallery->picUrl, api.root() + "h5_v6/picdes.html?sid=12");
  EXPECT_EQ(gallery->titleStr(), "近店（新）图集");
  nav->popViewControllerAnimated(false);

  header->selectSelf();
  auto venue = std::dynamic_pointer_cast<VTClassRoomViewController>(top());
  ASSERT_TRUE(venue);
  EXPECT_EQ(venue->SchoolId, "12");
  EXPECT_EQ(venue->ComeFromStr, "MainView");
}

// A room row opens the room type's page with the store and the room; a row's
// reserve button the booking form for that room, unless the store does not
// take bookings yet.
TEST_F(StoreDetailTest, ARowOpensItsRoomTypesPageWithTheStoreAndTheRoom) {
  auto screen = showStore();
  // The opener's record has one row only; row 1 exists once the server's three rooms are in.
  waitFor([&] { return screen->tableView->numberOfRowsInSection(0) == 3; });
  ASSERT_TRUE(driver.tapRow(screen->tableView.get(), IndexPath::indexPathForRow(1, 0))) << tree();
  auto page = std::dynamic_pointer_cast<NeighbourStandInViewController>(top());
  ASSERT_TRUE(page) << tree();
  EXPECT_EQ(page->className, "VTClassDetialViewController");
  EXPECT_EQ(page->properties["schoolName"].textOr(""), "近店（新）");
  EXPECT_EQ(page->properties["sid"].textOr(""), "12");
  EXPECT_EQ(page->properties["typeID"].textOr(""), "202");
  EXPECT_EQ(page->properties["classDetail"]["desc"].textOr(""), "琴房 B");
  const std::string theUrl = page->properties["theUrl"].textOr("");
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the address begins with this text.
  EXPECT_EQ(theUrl.rfind(api.root() + "h5_v6/picclass.html?", 0), 0u) << theUrl;
  // The room's title, 琴房 B, holds a space, which would show up here if the title went into the
  // address unescaped.
  EXPECT_EQ(theUrl.find(' '), std::string::npos) << "escaped: " << theUrl;
  auto url = kit::Url::parse(theUrl);
  ASSERT_TRUE(url.ok()) << theUrl;
  const auto query = url.value().queryItems();
  EXPECT_EQ(query.value("typeid"), "202");
  EXPECT_EQ(query.value("pictype"), "pictype");
  EXPECT_EQ(query.value("type"), "2");
  EXPECT_EQ(query.value("sid"), "12");
  EXPECT_EQ(query.value("title"), "琴房 B");
}

// school_type decides both the button's title and what it does: "1" opens the form, while the
// usual record has "2", where the button can be tapped but pushes nothing.
TEST_F(StoreDetailTest, AReserveButtonOpensTheFormForItsRoomOnlyWhenTheStoreTakesBookings) {
  const std::string openStore =
      R"({"code":1,"msg":"","data":[{"id":"12","name":"近店（新）","address":"徐汇区 近路 2 号","school_type":"1",)"
      R"("room_type":[{"id":"201","desc":"琴房 A"},{"id":"202","desc":"琴房 B"},{"id":"203","desc":"琴房 C"}]}]})";
  struct Case {
    const char* name;
    std::string reply;  // empty: the fixture's store, not open for booking yet
    const char* title;
    bool opens;
  } cases[] = {{"open for booking", openStore, "预 订", true}, {"booking soon", "", "即将开放预订", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted afresh before the screen opens, as a reply serves one request. The second case
    // scripts nothing and gets the usual record.
    if (!c.reply.empty()) ASSERT_TRUE(api.reply(kClassroomApi, "school_single", c.reply));
    auto screen = showStore();
  waitFor([&] { return screen->tableView->numberOfRowsInSection(0) == 3; });
    // Row 2 is the third room, 203, so a form that always took the first room would be caught.
    auto cell = std::dynamic_pointer_cast<VTHomeContentViewClassCell>(
        screen->tableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(2, 0)));
    ASSERT_TRUE(cell) << tree();
    EXPECT_EQ(cell->orderButton->currentTitle(), c.title);
    ASSERT_TRUE(driver.tap(cell->orderButton)) << tree();
    // Null when the store screen is still on top, which is right for the second case; that is why
    // the check on it comes only after the branch below.
    auto form = std::dynamic_pointer_cast<NeighbourStandInViewController>(top());
    if (!c.opens) {
      EXPECT_EQ(nav->topViewController(), screen.get()) << tree();
      continue;
    }
    ASSERT_TRUE(form) << tree();
    EXPECT_EQ(form->className, "VTReserveViewController");
    EXPECT_EQ(form->properties["sid"].textOr(""), "12");
    EXPECT_EQ(form->properties["class_id"].textOr(""), "203");
    EXPECT_EQ(form->properties["schoolDetail"]["school_type"].textOr(""), "1");
    EXPECT_EQ(form->properties["classDetail"]["desc"].textOr(""), "琴房 C");
  }
}

}  // namespace
}  // namespace app::hometesting
