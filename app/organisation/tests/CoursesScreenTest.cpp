// The published courses against the API stand-in: paging with its footer, the
// refresh from the first page, the offset kept after a failed page, the finish
// of enrolment, the detail's cancel and the list reloaded when the detail is
// left, and the detail's cells rebuilt without leftovers.
#include <gtest/gtest.h>

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Singleton.h"
#include "app/organisation/VTMyCourseDetailViewController.h"
#include "app/organisation/VTMyCourseListViewController.h"
#include "app/organisation/tests/OrgTestSupport.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/RefreshControls.h"

namespace app {
namespace {

using namespace kit::ui;

// Builds a list reply with n courses whose ids count up from firstId, so courses(2, 300) holds 300
// and 301. Every course has status 5, and n of 0 gives an empty data array, which is still a
// well-formed reply.
std::string courses(int n, int firstId = 100) {
  std::string out = R"({"code":"1","msg":"","data":[)";
  for (int i = 0; i < n; ++i) {
    out += (i ? "," : "") + std::string(R"({"id":")") + std::to_string(firstId + i) +
           R"(","name":"课","school_name":"店","course_status":5,"pics":[],"single_price":"10","all_course_hour":2})";
  }
  return out + "]}";
}

class CourseListTest : public testing::OrgTest {
 protected:
  // Posts a control rule that fixes the body returned for the course list action. Tests pass 1 for
  // times when a reply is meant for a single request, so that it does not answer the pages asked
  // for later.
  void answerList(const std::string& body, int times = -1) {
    server.postControl(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                             {{"path", "/api_v6/user_api.php"}, {"action", "get_my_course_list"},
                                              {"mode", "status"}, {"status", 200}, {"times", times}, {"body", body}})})}}),
                       testing::kOrgWait);
  }
  // False covers both a table without a footer and a footer that is hidden, so callers cannot tell
  // the two apart.
  bool footerShown(VTMyCourseListViewController& list) {
    auto f = LoadMoreFooter::of(list.myCourseListTableView.get());
    return f && !f->hidden;
  }
};

TEST_F(CourseListTest, AShortPageHidesTheFooterAndAFullOneKeepsIt) {
  // The list asks for five courses at a time, so 3 is a short page, 5 a full one that may have a
  // successor, and 0 an empty list.
  const std::pair<int, bool> cases[] = {{3, false}, {5, true}, {0, false}};
  for (const auto& [n, footer] : cases) {
    answerList(courses(n));
    auto list = pushed(std::make_shared<VTMyCourseListViewController>());
    // Waiting for the array size would not do here: with n of 0 it already matches before any
    // reply. The request must have gone out and the progress overlay must be gone.
    waitFor([&] { return !sent("get_my_course_list").empty() && ProgressOverlay::overlaysOn(list->view().get()).empty(); });
    driver.advance(0.5);
    EXPECT_EQ(list->myCourseListArray.size(), static_cast<size_t>(n));
    EXPECT_EQ(footerShown(*list), footer) << n;
    EXPECT_EQ(list->noDataView->hidden, n > 0);
  }
}

TEST_F(CourseListTest, RefreshAsksTheFirstPageAndAFailedPageIsAskedAgain) {
  answerList(courses(5));
  auto list = pushed(std::make_shared<VTMyCourseListViewController>());
  waitFor([&] { return list->myCourseListArray.size() == 5; });
  // Ids from 200 keep the second page distinct from the first, whose ids run from 100 to 104.
  answerList(courses(5, 200), 1);
  list->footerLoadMore();
  waitFor([&] { return list->myCourseListArray.size() == 10; });
  // The limit is the offset, then the page size: five rows are held, so the next page starts at 5.
  EXPECT_EQ(sent("get_my_course_list").back()["limit"].textOr(""), "5,5");
  server.postControl(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                           {{"path", "/api_v6/user_api.php"}, {"action", "get_my_course_list"},
                                            {"mode", "status"}, {"status", 500}, {"times", 1}})})}}),
                     testing::kOrgWait);
  list->footerLoadMore();
  // A failed page adds no rows, so there is no change in the array to wait for; the test waits for
  // the replies themselves.
  waitForReplies();
  // The three requests are the first page, the second page and the failed one. The assertion makes
  // sure the failure really took place before the retry is judged.
  ASSERT_EQ(sent("get_my_course_list").size(), 3u);
  driver.advance(1);
  answerList(courses(2, 300), 1);
  list->footerLoadMore();
  // Ten rows plus a short page of two. The failed request left the rows and the offset as they
  // were, which is why the next limit is again 10,5.
  waitFor([&] { return list->myCourseListArray.size() == 12; });
  EXPECT_EQ(sent("get_my_course_list").back()["limit"].textOr(""), "10,5") << "the failed page is asked again";
  answerList(courses(5), 1);
  list->headerRefresh();
  // Falling from 12 rows to 5 shows that the refresh replaces the array instead of appending to
  // it.
  waitFor([&] { return list->myCourseListArray.size() == 5; });
  EXPECT_EQ(sent("get_my_course_list").back()["limit"].textOr(""), "0,5");
  // The no-network refresh starts again too: nothing is shown twice.
  answerList(courses(5), 1);
  list->refreshNoWiFiView();
  // The array already holds five rows, so a wait on its size would end at once. The request count
  // of six proves that this refresh asked the server; had its page been appended, the size would
  // be 10.
  waitForReplies();
  ASSERT_EQ(sent("get_my_course_list").size(), 6u);
  driver.advance(1);
  EXPECT_EQ(list->myCourseListArray.size(), 5u);
}

TEST_F(CourseListTest, EachRowIsAsHighAsItsOwnLayout) {
  auto list = pushed(std::make_shared<VTMyCourseListViewController>());
  // No rule is posted in this test, so the five courses come from the server's own data, and the
  // rows below depend on their order and status.
  waitFor([&] { return list->myCourseListArray.size() == 5; });
  driver.finishAnimations();
  for (int row = 0; row < 3; ++row) {
    auto cell = list->myCourseListTableView->cellForRowAtIndexPath(IndexPath(0, row));
    ASSERT_TRUE(cell) << row;
    // The cell stored its own height while it was laid out; the table gave it the same.
    VTMyCourseListTableViewCell probe(TableViewCellStyle::Default, "probe");
    // Configuring the probe writes its height into the shared singleton, overwriting what earlier
    // cells left there. The real cell is therefore fetched first and the singleton read straight
    // after this call.
    probe.VTMyCourseListTableViewCellConfigWithData(list->myCourseListArray[static_cast<size_t>(row)], IndexPath(0, row));
    EXPECT_DOUBLE_EQ(cell->frame().height(), Singleton::shareSingleton().cellHeight) << row;
  }
  // The refused course (the second) is taller by its action strip; the first has no strip above it.
  const double first = VTMyCourseListTableViewCell::heightFor(list->myCourseListArray[0], 0);
  const double refused = VTMyCourseListTableViewCell::heightFor(list->myCourseListArray[1], 1);
  const double third = VTMyCourseListTableViewCell::heightFor(list->myCourseListArray[2], 2);
  // Heights scale with the screen width over 375, so the strip above a later row is 12 points at a
  // width of 375 and 24 at 750.
  EXPECT_DOUBLE_EQ(third - first, screenWidth() * 12 / 375);
  // Both rows stand below the first, so each includes the strip above it and the difference is the
  // action strip alone.
  EXPECT_DOUBLE_EQ(refused - third, screenWidth() * 50 / 375);
}

TEST_F(CourseListTest, FinishingEnrolmentShowsTheCourseInProgress) {
  auto list = pushed(std::make_shared<VTMyCourseListViewController>());
  waitFor([&] { return list->myCourseListArray.size() == 5; });
  size_t row = 0;
  while (row < list->myCourseListArray.size() && list->myCourseListArray[row].course_status != 5) ++row;
  // If no course has status 5, the search ends at the array's size; stopping here keeps the
  // indexing below in range.
  ASSERT_LT(row, list->myCourseListArray.size());
  list->sendCourseId(list->myCourseListArray[row].courseId, static_cast<long>(row), "finish_enroll");
  // The row index stays valid because the course is expected to change from status 5 to 6 in the
  // same place.
  waitFor([&] { return list->myCourseListArray[row].course_status == 6; });
  EXPECT_EQ(courseReviewStatusText(list->myCourseListArray[row].course_status), "进行中");
  EXPECT_EQ(sent("course_finish_enroll").at(0)["course_id"].textOr(""), list->myCourseListArray[row].courseId);
}

TEST_F(CourseListTest, ACancelTurnsTheBandGreyAndLeavingReloadsTheList) {
  auto list = pushed(std::make_shared<VTMyCourseListViewController>());
  waitFor([&] { return list->myCourseListArray.size() == 5; });
  auto detail = std::make_shared<VTMyCourseDetailViewController>();
  detail->courseId = "9005";
  // The list is the detail's delegate, the link through which leaving the detail can reach the
  // list. The test's own pointer keeps the list alive meanwhile.
  detail->delegate = static_cast<VTMyCourseDetailViewControllerDelegate*>(list.get());
  nav->pushViewController(detail, false);
  waitFor([&] { return !detail->myCourseDetailArray.empty(); });
  driver.finishAnimations();
  ASSERT_TRUE(driver.findByText("取消课程"));
  // The cast gives null for a cell of another class as well as for no cell, and the assertion
  // below catches both. The raw pointer owns nothing, so it is used only while the table keeps the
  // cell.
  auto* top = dynamic_cast<VTMyCourseDetailTopTableViewCell*>(detail->myCourseDetailTableView->cellForRowAtIndexPath(IndexPath(0, 0)).get());
  ASSERT_TRUE(top && top->band);
  // Checking that the band is not grey beforehand makes the later comparison evidence of a change.
  EXPECT_NE(top->band->backgroundColor, Color::white(0.6));
  detail->sendCancelCourseId("9005");
  waitFor([&] { return detail->cancelCourseId == "9005"; });
  driver.finishAnimations();
  // The cell is fetched again because the table may have rebuilt it after the cancel, leaving the
  // earlier pointer stale.
  top = dynamic_cast<VTMyCourseDetailTopTableViewCell*>(detail->myCourseDetailTableView->cellForRowAtIndexPath(IndexPath(0, 0)).get());
  ASSERT_TRUE(top && top->band);
  EXPECT_EQ(top->band->backgroundColor, Color::white(0.6));
  EXPECT_TRUE(driver.findByText("已取消"));
  EXPECT_FALSE(driver.findByText("取消课程")) << "the old bar is gone with its button";
  // The count is taken before leaving, so the wait below can only be met by a new request and not
  // by the one that first filled the list.
  const size_t asked = sent("get_my_course_list").size();
  detail->baseBackButtonClick();
  waitForRequests("get_my_course_list", asked + 1);
  EXPECT_EQ(sent("get_my_course_list").back()["limit"].textOr(""), "0,5");
}

TEST_F(CourseListTest, MoreTimesShowsEveryLessonAndTheHeightsFollowTheContent) {
  auto detail = pushed(std::make_shared<VTMyCourseDetailViewController>());
  detail->courseId = "9005";
  // The controller was pushed before it had a course id, so the request is made by hand once the
  // id is set.
  detail->myCourseDetailDataRequest();
  waitFor([&] { return !detail->myCourseDetailArray.empty(); });
  driver.finishAnimations();
  auto* mid = dynamic_cast<VTMyCourseDetailMiddleTableViewCell*>(detail->myCourseDetailTableView->cellForRowAtIndexPath(IndexPath(1, 0)).get());
  ASSERT_TRUE(mid && mid->moreButton) << "five lessons: collapsed to three";
  // The height lives in the shared singleton and is overwritten by the next layout, so the
  // collapsed value is copied before the click.
  const double collapsed = Singleton::shareSingleton().myCourseDetailMidCellHeight;
  mid->moreButtonClick();
  driver.finishAnimations();
  // The expanded cell is fetched anew; it has no button left, and its height must exceed the copy
  // taken above.
  mid = dynamic_cast<VTMyCourseDetailMiddleTableViewCell*>(detail->myCourseDetailTableView->cellForRowAtIndexPath(IndexPath(1, 0)).get());
  ASSERT_TRUE(mid);
  EXPECT_FALSE(mid->moreButton);
  EXPECT_GT(Singleton::shareSingleton().myCourseDetailMidCellHeight, collapsed);
}

}  // namespace
}  // namespace app
