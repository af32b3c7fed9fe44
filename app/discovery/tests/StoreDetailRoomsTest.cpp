// The rooms of the store detail screen as the user taps them: a row opens the
// room type's page with the store and the room, and a row's reserve button
// opens the booking form for that room, unless the store is not open for
// booking yet.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTHomeContentView.h"
#include "app/discovery/VTSchoolDetailViewController.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "kit/foundation/Url.h"
#include "kit/ui/NavigationController.h"

namespace app::hometesting {
namespace {

using namespace kit::ui;

const std::string kClassroomApi = "/api_v6/classroom_api.php";

class StoreDetailRoomsTest : public HomeScreenTest {
 protected:
  // The store detail of store 12 as the all-stores list opens it, once the
  // server's record (three room types) is shown.
  std::shared_ptr<VTSchoolDetailViewController> showStore() {
    show(std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({})));
    auto screen = std::make_shared<VTSchoolDetailViewController>();
    screen->schoolDetail = std::make_shared<VTSchoolDetail>();
    screen->schoolDetail->sid = "12";
    // The list's short name differs from the record's 近店（新）, so a test that reads the name later
    // can tell whether the server's record has replaced it.
    screen->schoolDetail->name = "近店";
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    // The record arrives after the push, and a tap on a row needs the row to exist, so a reply
    // used with this helper must hold exactly three room types.
    waitFor([&] { return screen->tableView->numberOfRowsInSection(0) == 3; });
    return screen;
  }
  std::shared_ptr<NeighbourStandInViewController> pushedScreen() {
    driver.finishAnimations();
    return std::dynamic_pointer_cast<NeighbourStandInViewController>(nav->topViewController()->sharedAs<ViewController>());
  }
  std::shared_ptr<VTHomeContentViewClassCell> row(VTSchoolDetailViewController& screen, long index) {
    return std::dynamic_pointer_cast<VTHomeContentViewClassCell>(
        screen.tableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(index, 0)));
  }
};

TEST_F(StoreDetailRoomsTest, ARowOpensItsRoomTypesPageWithTheStoreAndTheRoom) {
  auto screen = showStore();
  ASSERT_TRUE(driver.tapRow(screen->tableView.get(), IndexPath::indexPathForRow(1, 0))) << tree();
  auto page = pushedScreen();
  ASSERT_TRUE(page) << tree();
  EXPECT_EQ(page->className, "VTClassDetialViewController");
  EXPECT_EQ(page->properties["schoolName"].textOr(""), "近店（新）");
  EXPECT_EQ(page->properties["sid"].textOr(""), "12");
  EXPECT_EQ(page->properties["typeID"].textOr(""), "202");
  EXPECT_EQ(page->properties["classDetail"]["desc"].textOr(""), "琴房 B");
  // A missing address becomes empty text and fails the prefix check below, where rfind from
  // position 0 yields 0 only if the text starts with the given root and page.
  const std::string theUrl = page->properties["theUrl"].textOr("");
  EXPECT_EQ(theUrl.rfind(api.root() + "h5_v6/picclass.html?", 0), 0u) << theUrl;
  // The room's name 琴房 B holds a space, which must be escaped in the address and come back as a
  // space once the query is parsed.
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

TEST_F(StoreDetailRoomsTest, AReserveButtonOpensTheFormForItsRoomOnlyWhenTheStoreTakesBookings) {
  // Keeps store 12 and its three rooms, which showStore waits for, and sets the school_type that
  // the form must receive.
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
    if (!c.reply.empty()) ASSERT_TRUE(api.reply(kClassroomApi, "school_single", c.reply));
    auto screen = showStore();
    // Row 2 is the third room, so the form must get id 203; a button wired to the first row would
    // give 201.
    auto cell = row(*screen, 2);
    ASSERT_TRUE(cell) << tree();
    EXPECT_EQ(cell->orderButton->currentTitle(), c.title);
    // The tap must land even when booking is closed, so that staying on the screen is the button's
    // doing and not a missed touch.
    ASSERT_TRUE(driver.tap(cell->orderButton)) << tree();
    auto form = pushedScreen();
    if (!c.opens) {
      // Comparing the top screen itself also catches a push of some other class, which
      // pushedScreen would return as null.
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
