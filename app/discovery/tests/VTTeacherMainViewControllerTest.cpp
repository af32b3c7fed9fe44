// The teacher tab against the API stand-in: the index request, its three
// sections with their header heights, the "更多" buttons and failures.
#include <gtest/gtest.h>

#include "app/discovery/VTMoreTeacherListViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/VTTeacherMainViewController.h"
#include "app/discovery/tests/VTCourseMainViewControllerTestSupport.h"

namespace app {
namespace {

const std::string kPath = "/api_v6/teacher_api.php";

class VTTeacherMainViewControllerTest : public testing::DiscoveryScreenTest {
 protected:
  // Waits until the tab is idle, so callers see the outcome of the first request, whether it
  // succeeded or failed.
  std::shared_ptr<VTTeacherMainViewController> showTab() {
    auto tab = show(std::make_shared<VTTeacherMainViewController>());
    waitForIdle(tab->view().get());
    return tab;
  }
};

TEST_F(VTTeacherMainViewControllerTest, ShowsTopicsAndBothKindsOfTeachers) {
  auto tab = showTab();
  auto sent = api.requests("get_teacher_index_list");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].toJson(), testing::json(R"({"action":"get_teacher_index_list"})"));
  ASSERT_TRUE(tab->mainTableView) << tree();
  EXPECT_EQ(tab->mainTableView->numberOfRowsInSection(0), 1);
  EXPECT_EQ(tab->mainTableView->numberOfRowsInSection(1), 1);
  EXPECT_EQ(tab->mainTableView->numberOfRowsInSection(2), 2);
  size_t moreButtons = 0;
  // The text search can also return views that are not buttons, so only matches that cast to
  // Button are counted.
  for (auto& v : driver.findAllByText("更多")) moreButtons += std::dynamic_pointer_cast<kit::ui::Button>(v) != nullptr;
  EXPECT_EQ(moreButtons, 2u) << tree();

  tab->didSelectRowAtIndexPath(tab->mainTableView.get(), {2, 1});
  driver.finishAnimations();
  auto detail = dynamic_cast<VTTeacherDetailViewController*>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->teacherId, "734");
  // The tab must be on top again before its button is looked up and tapped; popping without
  // animation gets there directly.
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();

  // Both buttons carry the same caption, so the tag is what picks the one for personal teachers.
  auto more = std::dynamic_pointer_cast<kit::ui::Button>(driver.findByTag(VTTeacherMainViewController::kPersonalMoreTag));
  ASSERT_TRUE(more) << tree();
  driver.tap(more);
  driver.finishAnimations();
  auto list = dynamic_cast<VTMoreTeacherListViewController*>(nav->topViewController());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->viewControllerTitle, "更多个人老师");
}

// The organisation header does not depend on its own list alone: that list is empty in the first
// two rows, yet the height is 30 in one and 0.01 in the other. The personal header is 30 only in
// the row that has a personal teacher.
TEST_F(VTTeacherMainViewControllerTest, HeaderHeightsFollowWhichListsAreEmpty) {
  struct Case {
    const char* data;
    double special, organisation, personal;
  } cases[] = {
      // No topics: section 0 has no header; the organisation header keeps its height even when empty.
      {R"({"special":[],"teacher":{"organization":[],"personal":[{"id":1}]}})", 0.1, 30, 30},
      // Topics but no organisation teachers: section 1 collapses.
      {R"({"special":[{"id":2}],"teacher":{"organization":[],"personal":[]}})", 30, 0.01, 0.01},
      // A special list that is no array leaves the topics empty and still fills the teachers.
      {R"({"special":"none","teacher":{"organization":[{"id":3}],"personal":[]}})", 0.1, 30, 0.01},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(api.script(kPath, "get_teacher_index_list", {std::string(R"({"code":1,"data":)") + c.data + "}"}));
    // A new tab for each case keeps the lists of the previous case from influencing the heights.
    auto tab = showTab();
    ASSERT_TRUE(tab->mainTableView) << c.data;
    // No table is passed, so the heights have to come from the lists the tab holds.
    EXPECT_DOUBLE_EQ(*tab->heightForHeaderInSection(nullptr, 0), c.special) << c.data;
    EXPECT_DOUBLE_EQ(*tab->heightForHeaderInSection(nullptr, 1), c.organisation) << c.data;
    EXPECT_DOUBLE_EQ(*tab->heightForHeaderInSection(nullptr, 2), c.personal) << c.data;
  }
}

TEST_F(VTTeacherMainViewControllerTest, AFailureShowsOneNoNetworkViewAndARefusalItsMessage) {
  ASSERT_TRUE(api.drop(kPath, "get_teacher_index_list"));
  auto tab = showTab();
  ASSERT_TRUE(waitFor([&] { return tab->noWiFiView != nullptr; }));
  EXPECT_EQ(tab->mainTableView, nullptr);
  // The drop rule has to go before the refresh, or the retry would fail as well. The retry must
  // both remove the no-network view and build the table that the failed first load left null.
  ASSERT_TRUE(api.clear());
  tab->refreshNoWiFiView();
  waitForIdle(tab->view().get());
  EXPECT_EQ(tab->noWiFiView, nullptr);
  ASSERT_TRUE(tab->mainTableView);

  // The refusal comes after a successful load on purpose, since only then are there rows that it
  // could wrongly clear. It arrives as a normal reply whose code is not 1, so its msg is shown as
  // a toast.
  ASSERT_TRUE(api.script(kPath, "get_teacher_index_list", {R"({"code":"2","msg":"服务维护中"})"}));
  tab->refreshNoWiFiView();
  waitForIdle(tab->view().get());
  EXPECT_TRUE(toastShown(tab->view().get(), "服务维护中")) << tree();
  EXPECT_EQ(tab->mainTableView->numberOfRowsInSection(2), 2) << "a refusal keeps what was shown";
}

}  // namespace
}  // namespace app
