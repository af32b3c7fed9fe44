// The course detail against the API stand-in: the detail request and its
// sections, folding of the lesson times, following with and without a user,
// refreshes that replace the lists, and refusals.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/tests/VTCourseMainViewControllerTestSupport.h"

namespace app {
namespace {

class VTCourseDetailViewControllerTest : public testing::DiscoveryScreenTest {
 protected:
  std::shared_ptr<VTCourseDetailViewController> openCourse(const std::string& id = "1024") {
    show(std::make_shared<VTBaseViewController>());
    auto detail = std::make_shared<VTCourseDetailViewController>();
    detail->courseId = id;
    push(detail);
    waitForIdle(detail->view().get());
    return detail;
  }
  static std::string lessonText(VTCourseDetailViewController& detail, int row) {
    auto cell = std::dynamic_pointer_cast<VTTimeListTableViewCell>(detail.mainTableView->cellForRowAtIndexPath({2, row}));
    return cell ? cell->timeLabel->text() : "<no cell>";
  }
};

TEST_F(VTCourseDetailViewControllerTest, ShowsTheCourseWithFoldedLessonsAndItsTeacher) {
  auto detail = openCourse();
  auto sent = api.requests("get_course_detail");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].toJson(), testing::json(R"({"action":"get_course_detail","id":"1024","own_uid":""})"));

  ASSERT_TRUE(detail->mainTableView) << tree();
  EXPECT_EQ(detail->mainTableView->numberOfSections(), 4);  // the teacher is shown
  EXPECT_TRUE(detail->focusButton.lock()->selected());     // is_interest "1"
  EXPECT_EQ(detail->remainCount, "6");                      // a number shown as it came
  EXPECT_TRUE(driver.findByText("班课总人数12人，可报名6人")) << tree();

  // Five lessons: the heading and four rows until "展开".
  ASSERT_EQ(detail->mainTableView->numberOfRowsInSection(2), 5);
  detail->mainTableView->scrollToRowAtIndexPath({2, 0}, kit::ui::TableViewScrollPosition::Top, false);
  EXPECT_EQ(lessonText(*detail, 0), "2026.07.01-2026.07.29 共5次");
  EXPECT_EQ(lessonText(*detail, 1), "1  2026-07-01 09:00   可报名");
  EXPECT_EQ(lessonText(*detail, 2), "2  2026-07-08 09:00   进行中");
  EXPECT_EQ(lessonText(*detail, 3), "3  2026-07-15 09:00   已结束");
  ASSERT_TRUE(driver.tapText("展开")) << tree();
  EXPECT_EQ(detail->mainTableView->numberOfRowsInSection(2), 6);
  EXPECT_TRUE(driver.findByText("收起")) << tree();
  ASSERT_TRUE(driver.tapText("收起")) << tree();
  EXPECT_EQ(detail->mainTableView->numberOfRowsInSection(2), 5);

  // The store button opens the venue page with the store.
  ASSERT_TRUE(driver.tapText("朝阳琴房")) << tree();
  driver.finishAnimations();
  auto venue = dynamic_cast<NeighbourStandInViewController*>(nav->topViewController());
  ASSERT_TRUE(venue) << tree();
  EXPECT_EQ(venue->className, "VTClassRoomViewController");
  EXPECT_EQ(venue->properties.toJson(),
            testing::json(R"({"ComeFromStr":"CourseDetail","SchoolId":"7","ScholName":"朝阳琴房","Address":"北京市朝阳区建国路88号","Tags":"钢琴,安静"})"));
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();

  // The teacher row opens the teacher's detail with the teacher's id.
  detail->didSelectRowAtIndexPath(detail->mainTableView.get(), {3, 0});
  driver.finishAnimations();
  auto teacher = dynamic_cast<VTTeacherDetailViewController*>(nav->topViewController());
  ASSERT_TRUE(teacher);
  EXPECT_EQ(teacher->teacherId, "501");
}

TEST_F(VTCourseDetailViewControllerTest, FoldingAndTheTeacherSectionFollowTheReply) {
  struct Case {
    const char* data;
    long sections;
    long timeRows;
    bool timeFooter;
  } cases[] = {
      // Exactly four lessons: all rows, no footer; no teacher object: three sections.
      {R"({"schedule":{"time_list":[{"time":"a"},{"time":"b"},{"time":"c"},{"time":"d"}]}})", 3, 5, false},
      // A teacher not to be shown; no lessons: only the heading row.
      {R"({"teacher":{"teacher_id":"1","show_teacher":"0"}})", 3, 1, false},
      {R"({"teacher":{"teacher_id":"1","show_teacher":1},"schedule":{"time_list":[{},{},{},{},{},{}]}})", 4, 5, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(api.script("/api_v6/course_api.php", "get_course_detail",
                           {std::string(R"({"code":"1","data":)") + c.data + "}"}));
    auto detail = openCourse();
    ASSERT_TRUE(detail->mainTableView) << c.data;
    EXPECT_EQ(detail->mainTableView->numberOfSections(), c.sections) << c.data;
    EXPECT_EQ(detail->mainTableView->numberOfRowsInSection(2), c.timeRows) << c.data;
    EXPECT_EQ(*detail->heightForFooterInSection(nullptr, 2) > 1, c.timeFooter) << c.data;
    EXPECT_EQ(detail->numberOfImagesInScrollView(nullptr), 1) << "no pictures: one empty page";
  }
}

TEST_F(VTCourseDetailViewControllerTest, ADescriptionFoldsAfterFourLines) {
  // 27 wide characters fill one line of the 355 pt label at 13 pt.
  const auto text = [](size_t characters) {
    std::string out;
    for (size_t i = 0; i < characters; ++i) out += "字";
    return out;
  };
  for (const auto& [characters, folds] : {std::pair<size_t, bool>{27 * 4, false}, {27 * 4 + 1, true}}) {
    ASSERT_TRUE(api.script("/api_v6/course_api.php", "get_course_detail",
                           {R"({"code":"1","data":{"desc":")" + text(characters) + R"("}})"}));
    auto detail = openCourse();
    ASSERT_TRUE(detail->mainTableView);
    EXPECT_EQ(detail->isShowMoreBrifeBtn, folds) << characters;
    EXPECT_EQ(*detail->heightForFooterInSection(nullptr, 1) > 1, folds) << characters;
    if (!folds) continue;
    const double folded = *detail->heightForRowAtIndexPath(nullptr, {1, 0});
    detail->openOrClose(std::dynamic_pointer_cast<kit::ui::Button>(
                            detail->viewForFooterInSection(nullptr, 1)->viewWithTag(VTCourseDetailViewController::kBriefButtonTag))
                            .get());
    EXPECT_GT(*detail->heightForRowAtIndexPath(nullptr, {1, 0}), folded);
  }
}

TEST_F(VTCourseDetailViewControllerTest, FollowingWhileLoggedOutStopsAtTheLoginGate) {
  auto detail = openCourse();
  auto focus = detail->focusButton.lock();
  ASSERT_TRUE(driver.tap(focus)) << tree();
  driver.finishAnimations();
  EXPECT_NE(detail->presentedViewController(), nullptr) << "the login screen is presented";
  driver.runPending();
  EXPECT_TRUE(api.requests("interest").empty());
  EXPECT_TRUE(api.requests("uninterest").empty());
  EXPECT_TRUE(focus->selected());

  // Logged in through the gate: back on the page, it asks again for that user,
  // so that the heart shows the user's own follow.
  logIn("10086");
  detail->dismissViewControllerAnimated(true);
  driver.finishAnimations();
  ASSERT_TRUE(waitForRequests("get_course_detail", 2)) << tree();
  EXPECT_EQ(api.requests("get_course_detail")[1]["own_uid"].textOr(""), "10086");
  waitForIdle(detail->view().get());
  detail->viewWillAppear(false);  // showing it again asks nothing more
  driver.runPending();
  EXPECT_EQ(api.requests("get_course_detail").size(), 2u);
}

TEST_F(VTCourseDetailViewControllerTest, FollowTogglesOnlyOnCodeOne) {
  logIn("10086");
  auto detail = openCourse();
  EXPECT_EQ(api.requests("get_course_detail")[0]["own_uid"].textOr(""), "10086");
  auto focus = detail->focusButton.lock();
  ASSERT_TRUE(focus->selected());

  ASSERT_TRUE(driver.tap(focus));
  ASSERT_TRUE(waitFor([&] { return !focus->selected(); }));
  auto sent = api.requests("uninterest");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].toJson(), testing::json(R"({"action":"uninterest","uid":"10086","detail_id":"1024","type":"2"})"));

  // A refusal leaves the button as it is.
  ASSERT_TRUE(api.script("/api_v6/common_api.php", "interest", {R"({"code":"0","msg":"请稍后"})"}));
  ASSERT_TRUE(driver.tap(focus));
  ASSERT_TRUE(waitForReplies());
  ASSERT_EQ(api.requests("interest").size(), 1u);
  EXPECT_FALSE(focus->selected());
}

TEST_F(VTCourseDetailViewControllerTest, ARefreshReplacesPicturesAndLessonsAndARefusalShowsItsMessage) {
  auto detail = openCourse();
  detail->refreshNoWiFiView();
  waitForIdle(detail->view().get());
  EXPECT_EQ(api.requests("get_course_detail").size(), 2u);
  EXPECT_EQ(detail->imageArr.size(), 2u);
  EXPECT_EQ(detail->timeListArr.size(), 5u);

  // The refusal's message shows wherever its reply lands: after the push, or
  // already before the push is done, as on a busy machine (here made sure of
  // by loading the page before pushing it).
  for (const bool backBeforeThePush : {false, true}) {
    ASSERT_TRUE(api.script("/api_v6/course_api.php", "get_course_detail", {R"({"code":"0","msg":"课程已下架"})"}));
    show(std::make_shared<VTBaseViewController>());
    auto refused = std::make_shared<VTCourseDetailViewController>();
    refused->courseId = "9";
    if (backBeforeThePush) waitForIdle(refused->view().get());
    push(refused);
    waitForIdle(refused->view().get());
    EXPECT_EQ(refused->mainTableView, nullptr) << backBeforeThePush;
    EXPECT_TRUE(toastShown(refused->view().get(), "课程已下架")) << backBeforeThePush << "\n" << tree();
  }
}

TEST_F(VTCourseDetailViewControllerTest, SharingAsksForTheCourseTextsOfTheChosenChannel) {
  auto detail = openCourse();
  detail->shareClick();
  driver.finishAnimations();
  ASSERT_TRUE(detail->shareFlow->shareView) << tree();
  driver.tap(driver.findByTag(static_cast<int>(VTShareView::kQQ), detail->shareFlow->shareView.get()));
  ASSERT_TRUE(waitForRequests("getShare", 1));
  EXPECT_EQ(api.requests("getShare")[0].toJson(),
            testing::json(R"({"action":"getShare","type":"5","way":"4","school_name":"朝阳琴房","course_id":"1024",)"
                          R"("course_name":"少儿钢琴启蒙","teacher_name":"李晓明"})"));
}

}  // namespace
}  // namespace app
