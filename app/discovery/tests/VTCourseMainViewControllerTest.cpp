// The course tab against the API stand-in: the index request of the current
// store, its two sections, the no-network view and where rows lead.
#include <gtest/gtest.h>

#include "app/discovery/CourseScreens.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTSearchViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/VTCourseListViewController.h"
#include "app/discovery/VTCourseMainViewController.h"
#include "app/discovery/tests/VTCourseMainViewControllerTestSupport.h"
#include "kit/ui/Label.h"

namespace app {
namespace {

const std::string kCourseMainPath = "/api_v6/course_api.php";

class VTCourseMainViewControllerTest : public testing::DiscoveryScreenTest {
 protected:
  // Returns once no progress overlay is left, which happens after a failed request too, so callers
  // must not take rows for granted.
  std::shared_ptr<VTCourseMainViewController> showTab() {
    auto tab = show(std::make_shared<VTCourseMainViewController>());
    waitForIdle(tab->view().get());
    return tab;
  }
};

// The store is set before the tab exists because the request goes out while the tab is being
// shown.
TEST_F(VTCourseMainViewControllerTest, AsksForTheCurrentStoreOnceAndShowsTopicsAndCourses) {
  Singleton::shareSingleton().sid = "12";
  auto tab = showTab();

  auto sent = api.requests("get_course_index_list");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].toJson(), testing::json(R"({"action":"get_course_index_list","sid":"12"})"));
  ASSERT_EQ(tab->mainTableView->numberOfRowsInSection(0), 1);
  ASSERT_EQ(tab->mainTableView->numberOfRowsInSection(1), 3);
  EXPECT_EQ(tab->courseArray[1].courseId, "1025");  // a JSON number keeps its text
  EXPECT_TRUE(driver.findByText("课程专题")) << tree();
  EXPECT_TRUE(driver.findByText("更多")) << tree();

  // A price of 80 shows as "￥80/时" with the last character smaller.
  auto cell = tab->mainTableView->cellForRowAtIndexPath({1, 1});
  ASSERT_TRUE(cell);
  auto price = std::dynamic_pointer_cast<kit::ui::Label>(driver.findByText("￥80/时", cell.get()));
  ASSERT_TRUE(price) << tree();
  ASSERT_TRUE(price->attributedText());
  // Positions count characters, not bytes: ￥ is 0, 8 is 1, 0 is 2, / is 3 and 时 is 4. So size 14
  // starts the text and size 10 is on the last character.
  EXPECT_EQ(price->attributedText()->fontAt(0, {}).size, 14);
  EXPECT_EQ(price->attributedText()->fontAt(4, {}).size, 10);

  // Coming back to the tab asks nothing new.
  tab->viewWillAppear(false);
  tab->viewWillAppear(false);
  EXPECT_EQ(api.requests("get_course_index_list").size(), 1u);
}

// The third reply carries a topic along with code "0", and nothing of it may show: the code
// decides before the data is used.
TEST_F(VTCourseMainViewControllerTest, EmptySectionsHaveNoHeadersAndAnEmptyStoreIsSentEmpty) {
  struct Case {
    const char* reply;
    long topics, courses;
    bool topicHeader, courseHeader;
  } cases[] = {
      {R"({"code":"1","data":{"special":[{"id":"1","pic":"p"}],"course":[]}})", 1, 0, true, false},
      {R"({"code":"1","data":{"special":[],"course":[{"id":"5","name":"n"}]}})", 0, 1, false, true},
      {R"({"code":"0","msg":"失败","data":{"special":[{"id":"1"}]}})", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    // The scripted reply serves one request only, so each case scripts its own before its tab
    // asks.
    ASSERT_TRUE(api.script(kCourseMainPath, "get_course_index_list", {c.reply}));
    auto tab = showTab();
    EXPECT_EQ(tab->mainTableView->numberOfRowsInSection(0), c.topics) << c.reply;
    EXPECT_EQ(tab->mainTableView->numberOfRowsInSection(1), c.courses) << c.reply;
    // A missing header still reports a height, of at most 1, so the check is against 1 and not 0.
    // The footer of the topics comes and goes with their header.
    EXPECT_EQ(*tab->heightForHeaderInSection(nullptr, 0) > 1, c.topicHeader) << c.reply;
    EXPECT_EQ(*tab->heightForHeaderInSection(nullptr, 1) > 1, c.courseHeader) << c.reply;
    EXPECT_EQ(*tab->heightForFooterInSection(nullptr, 0) > 1, c.topicHeader) << c.reply;
    EXPECT_FALSE(driver.findByText("失败")) << "no message is shown";
  }
  // The fallback "?" tells a missing field from an empty one: sid has to be sent, with an empty
  // value, when no store is set.
  for (const auto& sent : api.requests("get_course_index_list")) EXPECT_EQ(sent["sid"].textOr("?"), "");
}

// The view fills the space between the bars: 667 - 64 - 49 leaves a height of 554 from y = 64.
TEST_F(VTCourseMainViewControllerTest, FailedRequestShowsOneNoNetworkViewWhoseRefreshAsksAgain) {
  ASSERT_TRUE(api.drop(kCourseMainPath, "get_course_index_list"));
  auto tab = showTab();
  ASSERT_TRUE(waitFor([&] { return tab->noWiFiView != nullptr; }));
  EXPECT_EQ(tab->noWiFiView->frame(), kit::ui::Rect(0, 64, 375, 667 - 64 - 49));

  // Lifts the drop rule, which would otherwise fail the refresh as well.
  ASSERT_TRUE(api.clear());
  // Counted here and not assumed to be 1, since the client may have retried the dropped request.
  // The refresh must add exactly one.
  const size_t before = api.requests("get_course_index_list").size();
  tab->refreshNoWiFiView();
  waitForIdle(tab->view().get());
  EXPECT_EQ(tab->noWiFiView, nullptr);
  EXPECT_EQ(api.requests("get_course_index_list").size(), before + 1);
  EXPECT_EQ(tab->mainTableView->numberOfRowsInSection(1), 3);
}

// Row {1, 2} is the third course, 1026 in the fixture.
TEST_F(VTCourseMainViewControllerTest, RowsOpenTheCourseDetailAndMoreOpensTheList) {
  auto tab = showTab();
  driver.tapRow(tab->mainTableView.get(), {1, 2});
  driver.finishAnimations();
  auto detail = dynamic_cast<VTCourseDetailViewController*>(nav->topViewController());
  ASSERT_TRUE(detail) << tree();
  EXPECT_EQ(detail->courseId, "1026");
  // The tab has to be on top again before its 更多 button can be tapped.
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();

  ASSERT_TRUE(driver.tapText("更多")) << tree();
  driver.finishAnimations();
  auto list = dynamic_cast<VTCourseListViewController*>(nav->topViewController());
  ASSERT_TRUE(list) << tree();
  // Unset, not an empty string: the list opened from here is not tied to a store.
  EXPECT_FALSE(list->morecourse_sid.has_value());
}

// installCourseScreens registers the real screens under their class names, and make then builds
// one from a name and fills its fields from the keys of the object.
TEST_F(VTCourseMainViewControllerTest, ScreensOpenedByNameAreTheRealOnesWithTheirProperties) {
  installCourseScreens();
  auto course = std::dynamic_pointer_cast<VTCourseDetailViewController>(
      NeighbourScreens::make("VTCourseDetailViewController", kit::Value::object({{"courseId", "8"}})));
  auto list = std::dynamic_pointer_cast<VTCourseListViewController>(
      NeighbourScreens::make("VTCourseListViewController", kit::Value::object({{"morecourse_sid", "7"}})));
  auto teacher = std::dynamic_pointer_cast<VTTeacherDetailViewController>(
      NeighbourScreens::make("VTTeacherDetailViewController", kit::Value::object({{"teacherId", "15"}})));
  auto search = std::dynamic_pointer_cast<VTSearchViewController>(
      NeighbourScreens::make("VTSearchViewController", kit::Value::object({{"type", "all"}})));
  // Factories are set through a static function and so outlast this test. They are emptied before
  // the first assertion, because a failing ASSERT leaves the body at once and would skip the
  // cleanup.
  for (const char* name :
       {"VTCourseDetailViewController", "VTCourseListViewController", "VTTeacherDetailViewController", "VTSearchViewController"})
    NeighbourScreens::setFactory(name, {});
  // A name that yields another class gives a null pointer from the cast, so all four are checked
  // before they are dereferenced.
  ASSERT_TRUE(course && list && teacher && search);
  EXPECT_EQ(course->courseId, "8");
  EXPECT_EQ(list->morecourse_sid, std::optional<std::string>("7"));
  EXPECT_EQ(teacher->teacherId, "15");
  EXPECT_EQ(search->type, "all");
}

}  // namespace
}  // namespace app
