// The all-stores list against the search-host stand-in: pages of ten, the
// load-more footer, failures, the district filter and the rows.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTMoreSchoolListVC.h"
#include "app/discovery/VTSchoolDetailViewController.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/RefreshControls.h"

namespace app::hometesting {
namespace {

using namespace kit::ui;

const std::string kMoreSchoolPath = "/dubboServiceConsumer/school/moreSchool.action";

// Builds a success reply (code 0) with count stores numbered from first: page(2, 100) gives the
// ids "100" and "101". The count is not held to ten, so that a test can also send a page longer
// than the one asked for.
std::string page(int count, int first = 0) {
  kit::Value obj = kit::Value::array();
  for (int i = 0; i < count; ++i)
    obj.append(kit::Value::object({{"id", std::to_string(first + i)}, {"name", "店" + std::to_string(first + i)}}));
  return kit::Value::object({{"code", 0}, {"msg", ""}, {"obj", obj}}).toJson();
}

class AllStoresTest : public HomeScreenTest {
 protected:
  // Opening the list sends the first request, so a reply meant for it has to be scripted before
  // this call. The list is pushed on a root, which gives the detail screen a navigation stack to
  // open on.
  std::shared_ptr<VTMoreSchoolListVC> showList() {
    auto root = std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({}));
    show(root);
    auto list = std::make_shared<VTMoreSchoolListVC>();
    nav->pushViewController(list, false);
    driver.finishAnimations();
    // The overlay goes once the first request has been dealt with; without this wait the checks
    // could run on a list that is still empty.
    waitFor([&] { return ProgressOverlay::overlayFor(list->view().get()) == nullptr; });
    return list;
  }
  bool footerShown(VTMoreSchoolListVC& list) { return !LoadMoreFooter::of(list.tableView.get())->hidden; }
  // Takes the newest request, so at least one must have been sent to this path.
  kit::Value lastQuery() { return api.requests(kMoreSchoolPath).back()["query"]; }
};

TEST_F(AllStoresTest, AFullPageShowsTheFooterAndRowsShowTheirDistance) {
  auto list = showList();
  EXPECT_EQ(list->moreSchoolListArray.size(), 10u);
  EXPECT_TRUE(footerShown(*list));
  // This is the page to ask for next, not the last one loaded: page 1 has arrived, so it is 2.
  EXPECT_EQ(list->currentPage(), 2);
  const auto q = lastQuery();
  EXPECT_EQ(q["page"].textOr(""), "1");
  EXPECT_EQ(q["rows"].textOr(""), "10");
  // Without a position or a chosen district the keys are left out of the query altogether, not
  // sent empty.
  EXPECT_FALSE(q.contains("lng_g"));
  EXPECT_FALSE(q.contains("dist_id"));
  auto first = std::dynamic_pointer_cast<VTMoreSchoolCell>(list->tableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
  auto second = std::dynamic_pointer_cast<VTMoreSchoolCell>(list->tableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(1, 0)));
  ASSERT_TRUE(first && second) << tree();
  EXPECT_EQ(first->distanceLabel->text(), "1.3km");
  EXPECT_EQ(second->distanceLabel->text(), "0.0km");
}

TEST_F(AllStoresTest, PagesAppendAFailedPageIsAskedAgainAndShortPagesHideTheFooter) {
  // The position has to be set before the list opens, because the first request already carries
  // it; the longitude goes out as lng_g.
  setLocation(true, "31.2", "121.4");
  auto list = showList();
  EXPECT_EQ(lastQuery()["lng_g"].textOr(""), "121.4");
  ASSERT_TRUE(api.fail(kMoreSchoolPath, ""));
  list->loadMoreData();
  // A failed page adds no rows, so the end of the request is the only thing to wait for here.
  waitFor([&] { return !list->paging->inFlight(); });
  EXPECT_EQ(api.requests(kMoreSchoolPath).size(), 2u);
  // The page number moves on only after a page has arrived. If the failure had raised it to 3, the
  // ten stores of page 2 would be skipped for good.
  EXPECT_EQ(list->currentPage(), 2);
  EXPECT_EQ(list->moreSchoolListArray.size(), 10u);

  // The footer stays only when a page holds exactly ten stores: 9 hides it, and so does 11. The
  // rows add up as 10 + 10 = 20, then 31, then 40. The third round still gets its page with the
  // footer hidden, since loadMoreData() is called directly.
  const struct {
    int count;
    bool footer;
  } pages[] = {{10, true}, {11, false}, {9, false}};
  size_t expected = 10;
  for (const auto& p : pages) {
    // The number of requests so far is also the index of the one this round sends. In the first
    // round it is 2: the opening request and the failed one.
    const size_t before = api.requests(kMoreSchoolPath).size();
    ASSERT_TRUE(api.reply(kMoreSchoolPath, "", page(p.count, 100)));
    list->loadMoreData();
    waitFor([&] { return list->moreSchoolListArray.size() == expected + p.count; });
    expected += p.count;
    EXPECT_EQ(footerShown(*list), p.footer) << p.count;
    const auto asked = api.requests(kMoreSchoolPath);
    // Has to stop the test when no request was added, because the next line indexes with the old
    // count.
    ASSERT_GT(asked.size(), before);
    // The offset of p in the table gives the page number: 2, 3 and 4. The first round asking for
    // page 2 is the repeat of the page that failed.
    EXPECT_EQ(asked[before]["query"]["page"].textOr(""), std::to_string(2 + (&p - pages)));
  }

  list->loadData();  // pull to refresh
  // The list held 40 rows, so coming down to 10 shows that a reload replaces the rows and does not
  // append to them.
  waitFor([&] { return list->moreSchoolListArray.size() == 10; });
  EXPECT_EQ(lastQuery()["page"].textOr(""), "1");
  EXPECT_EQ(list->currentPage(), 2);
}

TEST_F(AllStoresTest, NoStoresShowTheEmptyViewAndAFailureTheNoNetworkView) {
  // A reply with code -1 and no obj counts as an empty list, not as a failure: the empty view
  // shows, and the no-network view is kept for requests that fail.
  ASSERT_TRUE(api.reply(kMoreSchoolPath, "", R"({"code":-1,"msg":"无数据"})"));
  auto list = showList();
  EXPECT_FALSE(list->noDataView->hidden);
  EXPECT_FALSE(footerShown(*list));

  ASSERT_TRUE(api.fail(kMoreSchoolPath, ""));
  list->loadData();
  waitFor([&] { return list->noWiFiView != nullptr; });
  // The failure was used up by the request before, so this one gets the usual ten stores.
  ASSERT_TRUE(driver.tapText("刷新")) << tree();
  waitFor([&] { return list->moreSchoolListArray.size() == 10; });
  // The no-network view is let go after a success, whereas the empty view stays in place and is
  // only hidden.
  EXPECT_FALSE(list->noWiFiView);
  EXPECT_TRUE(list->noDataView->hidden);
}

TEST_F(AllStoresTest, DistrictsWithSeveralStoresFilterTheList) {
  auto list = showList();
  // The menu can come later than the first page, so the wait in showList() does not cover it.
  waitFor([&] { return list->menu != nullptr; });
  ASSERT_EQ(list->areaList.size(), 2u);  // the one-store district is not offered
  EXPECT_EQ(list->areaList[1].dist_name, "徐汇区");

  // The delegate is called as the menu would call it. Row 1 of the menu stands for areaList[1], so
  // the two must keep the same order.
  list->menu->delegate->didSelectRowAtIndexPath(list->menu.get(), MenuIndexPath::left(0, 1));
  waitFor([&] { return ProgressOverlay::overlayFor(list->view().get()) == nullptr; });
  EXPECT_EQ(lastQuery()["dist_id"].textOr(""), "3");
  EXPECT_EQ(lastQuery()["page"].textOr(""), "1");
  EXPECT_EQ(list->menuTitleLabel->text(), "徐汇区");

  // Row 0 stands for no district: choosing it drops dist_id from the query again.
  list->menu->delegate->didSelectRowAtIndexPath(list->menu.get(), MenuIndexPath::left(0, 0));
  waitFor([&] { return ProgressOverlay::overlayFor(list->view().get()) == nullptr; });
  EXPECT_FALSE(lastQuery().contains("dist_id"));
}

TEST_F(AllStoresTest, ARowOpensTheStoreDetail) {
  auto list = showList();
  ASSERT_TRUE(driver.tapRow(list->tableView.get(), IndexPath::indexPathForRow(2, 0)));
  driver.finishAnimations();
  auto detail = nav->topViewController()->sharedAs<VTSchoolDetailViewController>();
  ASSERT_TRUE(detail);
  // The row's store is the one asked for (the server's record may already
  // have replaced the opener's: the stand-in answers every store alike).
  waitFor([&] { return !api.requests("/api_v6/classroom_api.php", "school_single").empty(); });
  // Row 2 holds the store with id 102. The first request is the one to check, as it was made with
  // the opener's record.
  EXPECT_EQ(api.requests("/api_v6/classroom_api.php", "school_single").front()["form"]["sid"].textOr(""), "102");
}

}  // namespace
}  // namespace app::hometesting
