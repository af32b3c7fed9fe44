// The more-teachers list against the API stand-in: the kind from the title,
// pages of five, refusals and pull-to-refresh.
#include <gtest/gtest.h>

#include "app/discovery/VTMoreTeacherListViewController.h"
#include "app/discovery/tests/VTCourseMainViewControllerTestSupport.h"
#include "kit/ui/RefreshControls.h"

namespace app {
namespace {

const std::string kTeacherPath = "/api_v6/teacher_api.php";

// Builds a success reply whose records hold nothing but a numeric id: teachers(2, 11) lists 11 and
// 12. The comma goes before each record except the first, so a count of 0 still gives valid JSON.
std::string teachers(int count, int first) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(first + i) + "}";
  return R"({"code":1,"data":[)" + out + "]}";
}

// Replies are scripted as a list and used up in order, one for each request, so a script has to
// follow the order of the test's steps: the opening, then each load-more or refresh.
class VTMoreTeacherListViewControllerTest : public testing::DiscoveryScreenTest {
 protected:
  // The title must be set before the push, because the request sent on opening takes its type from
  // it: 个人 (personal) asks for type 2, 机构 (institution) for type 1.
  std::shared_ptr<VTMoreTeacherListViewController> openList(const std::string& title) {
    show(std::make_shared<VTBaseViewController>());
    auto list = std::make_shared<VTMoreTeacherListViewController>();
    list->viewControllerTitle = title;
    push(list);
    waitForIdle(list->view().get());
    return list;
  }
  kit::ui::LoadMoreFooter& footer(VTMoreTeacherListViewController& list) {
    return *kit::ui::LoadMoreFooter::of(list.teacherListTableView.get());
  }
  // Starts the load through the footer, as a pull at the end of the list does, and returns once
  // the reply has been handled.
  void loadMore(VTMoreTeacherListViewController& list) {
    footer(list).beginRefreshing();
    waitForIdle(list.view().get());
  }
};

// The limit is an offset and a count, so the three requests ask for 0,5, then 5,5, then 10,5. The
// last page brings 2 of the 5 asked for, which marks the end and hides the footer.
TEST_F(VTMoreTeacherListViewControllerTest, TwelveTeachersComeInPagesOfFiveFiveAndTwo) {
  ASSERT_TRUE(api.script(kTeacherPath, "get_teacher_list", {teachers(5, 1), teachers(5, 6), teachers(2, 11)}));
  auto list = openList("更多个人老师");
  loadMore(*list);
  EXPECT_FALSE(footer(*list).hidden);
  loadMore(*list);
  EXPECT_TRUE(footer(*list).hidden);

  auto sent = api.requests("get_teacher_list");
  ASSERT_EQ(sent.size(), 3u);
  // Compares the whole request, so a parameter added to it fails here; the later requests are
  // checked for their limit alone.
  EXPECT_EQ(sent[0].toJson(), testing::json(R"({"action":"get_teacher_list","type":"2","limit":"0,5"})"));
  EXPECT_EQ(sent[1]["limit"].textOr(""), "5,5");
  EXPECT_EQ(sent[2]["limit"].textOr(""), "10,5");
  ASSERT_EQ(list->teacherArray.size(), 12u);
  EXPECT_EQ(list->teacherArray[11].teacherId, "12");
}

TEST_F(VTMoreTeacherListViewControllerTest, ARefusedLoadMoreHidesTheFooterUntilAPullToRefresh) {
  ASSERT_TRUE(api.script(kTeacherPath, "get_teacher_list",
                         {teachers(5, 1), R"({"code":"0","msg":"稍后再试"})", teachers(5, 1)}));
  auto list = openList("更多机构老师");
  EXPECT_EQ(api.requests("get_teacher_list").at(0)["type"].textOr(""), "1");
  // This load gets the refusal, the second reply of the script. The rows already shown stay, and
  // the server's message appears as a toast.
  loadMore(*list);
  EXPECT_TRUE(footer(*list).hidden);
  EXPECT_TRUE(toastShown(list->view().get(), "稍后再试")) << tree();
  EXPECT_EQ(list->teacherArray.size(), 5u);

  kit::ui::RefreshHeader::of(list->teacherListTableView.get())->beginRefreshing();
  waitForIdle(list->view().get());
  EXPECT_FALSE(footer(*list).hidden) << "the refreshed full first page shows the footer again";
  // The offset is back at 0 although the refused request had asked for 5,5.
  EXPECT_EQ(api.requests("get_teacher_list").back()["limit"].textOr(""), "0,5");
  EXPECT_EQ(list->teacherArray.size(), 5u) << "a refresh replaces the list";
}

TEST_F(VTMoreTeacherListViewControllerTest, TheNoNetworkRefreshStartsFromTheFirstPage) {
  auto list = openList("更多个人老师");
  list->refreshNoWiFiView();
  waitForIdle(list->view().get());
  EXPECT_EQ(api.requests("get_teacher_list").back()["limit"].textOr(""), "0,5");
  // The usual reply holds two teachers and has now been loaded twice; 4 here would mean that the
  // refresh had appended.
  EXPECT_EQ(list->teacherArray.size(), 2u);
}

}  // namespace
}  // namespace app
