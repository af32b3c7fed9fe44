// The course list against the API stand-in: the first request of each opener,
// paging by five with a load-more that fails, and the two filters.
#include <gtest/gtest.h>

#include "app/discovery/VTCourseListViewController.h"
#include "app/discovery/tests/VTCourseMainViewControllerTestSupport.h"
#include "kit/ui/RefreshControls.h"

namespace app {
namespace {

const std::string kPath = "/api_v6/course_api.php";

// Makes a successful reply with `count` courses numbered from `first`: page(2, 6) holds ids 6 and
// 7. The empty school array has to be there, since a page without it adds no rows.
std::string page(int count, int first = 1) {
  std::string courses;
  for (int i = 0; i < count; ++i)
    courses += (i ? "," : "") + std::string(R"({"id":")") + std::to_string(first + i) + R"(","name":"c"})";
  return R"({"code":"1","data":{"school":[],"course":[)" + courses + "]}}";
}

class VTCourseListViewControllerTest : public testing::DiscoveryScreenTest {
 protected:
  // Without an argument morecourse_sid stays unset, which the list sends as an empty sid.
  std::shared_ptr<VTCourseListViewController> openList(std::optional<std::string> sid = std::nullopt) {
    show(std::make_shared<VTBaseViewController>());
    auto list = std::make_shared<VTCourseListViewController>();
    list->morecourse_sid = sid;
    push(list);
    // The idle check looks at the progress overlay alone, so the menu is awaited separately; the
    // filter tests use it at once.
    waitFor([&] { return list->menu != nullptr; });
    waitForIdle(list->view().get());
    return list;
  }
  bool footerHidden(VTCourseListViewController& list) {
    return kit::ui::LoadMoreFooter::of(list.courseListTableView.get())->hidden;
  }
  // Starts the footer's refresh from code, in place of a pull at the end of the table.
  void loadMore(VTCourseListViewController& list) {
    kit::ui::LoadMoreFooter::of(list.courseListTableView.get())->beginRefreshing();
    waitForIdle(list.view().get());
  }
};

// limit is offset and count, so "0,5" asks for the first five rows. The stored position goes out
// with this request.
TEST_F(VTCourseListViewControllerTest, FirstRequestOfEachOpener) {
  setPosition("31.2", "121.5");
  auto fromTab = openList();
  auto sent = api.requests("get_course_list");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].toJson(), testing::json(R"({"action":"get_course_list","sid":"","limit":"0,5","order_price":"0","dist_id":"","lng_g":"121.5","lat_g":"31.2"})"));
  EXPECT_EQ(api.requests("area_school_list").at(0).toJson(), testing::json(R"({"action":"area_school_list"})"));
  // The store column names the first store of the first district before any choice.
  EXPECT_EQ(fromTab->titleForColumn(nullptr, 0), "全部门店");
  EXPECT_EQ(fromTab->titleForColumn(nullptr, 1), "默认排序");

  // The journal continues across both lists, so the second opener's request is at index 1.
  openList("7");
  EXPECT_EQ(api.requests("get_course_list").at(1)["sid"].textOr(""), "7");
}

TEST_F(VTCourseListViewControllerTest, PagesOfFiveAndAFailedLoadMoreAsksForTheSamePageAgain) {
  ASSERT_TRUE(api.script(kPath, "get_course_list", {page(5, 1)}));
  auto list = openList();
  EXPECT_EQ(list->courseListArray.size(), 5u);
  EXPECT_FALSE(footerHidden(*list)) << "exactly five: there may be more";

  // The drop rule has no end of its own. The script call below sends a new rule list in its place,
  // which lets the second attempt succeed.
  ASSERT_TRUE(api.drop(kPath, "get_course_list"));
  loadMore(*list);
  ASSERT_TRUE(api.script(kPath, "get_course_list", {page(2, 6)}));
  loadMore(*list);

  auto sent = api.requests("get_course_list");
  // A lower bound, because the client may retry a dropped request once by itself, giving three or
  // four entries. That is also why the last attempt is read with back().
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[1]["limit"].textOr(""), "5,5");
  EXPECT_EQ(sent.back()["limit"].textOr(""), "5,5") << "the failed page is asked for again, not skipped";
  EXPECT_EQ(list->courseListArray.size(), 7u);
  EXPECT_TRUE(footerHidden(*list)) << "a short page ends the list";
}

// Column 0 holds districts with their stores, column 1 the sort orders. A choice in one column
// must leave the other's value in the later requests.
TEST_F(VTCourseListViewControllerTest, FiltersStartAgainAndKeepTheOtherFilter) {
  setPosition("31.2", "121.5");
  auto list = openList();
  kit::ui::DropDownMenu* menu = list->menu.get();

  // A district alone sends nothing.
  list->didSelectRowAtIndexPath(menu, kit::ui::MenuIndexPath::left(0, 1));
  // Runs posted work before counting, so a request wrongly caused by the district would have had
  // its chance to start.
  driver.runPending();
  EXPECT_EQ(api.requests("get_course_list").size(), 1u);

  // Sort by price, high to low: no position, flag 1.
  list->didSelectRowAtIndexPath(menu, kit::ui::MenuIndexPath::left(1, 2));
  waitForIdle(list->view().get());
  // A store of the district: the store, its district and the position again; the sort stays.
  list->didSelectRowAtIndexPath(menu, kit::ui::MenuIndexPath::right(0, 1, 1));
  waitForIdle(list->view().get());
  // Back to the default order: flag 0 with an empty position, unlike the first request.
  list->didSelectRowAtIndexPath(menu, kit::ui::MenuIndexPath::left(1, 0));
  waitForIdle(list->view().get());

  auto sent = api.requests("get_course_list");
  // The opening request plus one for each of the sort, the store and the default order; the
  // district choice adds none.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].toJson(), testing::json(R"({"action":"get_course_list","sid":"","limit":"0,5","order_price":"1","dist_id":"","lng_g":"","lat_g":""})"));
  EXPECT_EQ(sent[2].toJson(), testing::json(R"({"action":"get_course_list","sid":"8","limit":"0,5","order_price":"1","dist_id":"3","lng_g":"121.5","lat_g":"31.2"})"));
  EXPECT_EQ(sent[3].toJson(), testing::json(R"({"action":"get_course_list","sid":"8","limit":"0,5","order_price":"0","dist_id":"3","lng_g":"","lat_g":""})"));
  EXPECT_EQ(list->courseListArray.size(), 5u) << "each filter change starts the rows again";
  EXPECT_EQ(list->titleForColumn(menu, 0), "国贸教室");
}

// The reply has code "1" and one course but no school array, and even that course is left out.
TEST_F(VTCourseListViewControllerTest, APageWithoutItsRequiredArraysAddsNothing) {
  ASSERT_TRUE(api.script(kPath, "get_course_list", {R"({"code":"1","data":{"course":[{"id":"1"}]}})"}));
  auto list = openList();
  EXPECT_TRUE(list->courseListArray.empty());
  EXPECT_TRUE(footerHidden(*list));
}

}  // namespace
}  // namespace app
