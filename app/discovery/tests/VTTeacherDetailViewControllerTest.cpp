// The teacher detail against the API stand-in: the request, the header and
// sections, the fading bar, following, and refreshes that replace the courses.
#include <gtest/gtest.h>

#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/tests/VTCourseMainViewControllerTestSupport.h"
#include "kit/ui/ImageView.h"

namespace app {
namespace {

// Each test opens a teacher's page through a real navigation stack and checks what the loaded page
// shows, computes or sends next. openTeacher puts a plain root screen up, sets the id before the
// push so that the page's request carries it, and returns once the page is idle, so a test can
// read the loaded state at once. Scripted replies therefore have to be in place before openTeacher
// is called.
class VTTeacherDetailViewControllerTest : public testing::DiscoveryScreenTest {
 protected:
  std::shared_ptr<VTTeacherDetailViewController> openTeacher(const std::string& id = "501") {
    show(std::make_shared<VTBaseViewController>());
    auto detail = std::make_shared<VTTeacherDetailViewController>();
    detail->teacherId = id;
    push(detail);
    waitForIdle(detail->view().get());
    return detail;
  }
};

TEST_F(VTTeacherDetailViewControllerTest, ShowsTheTeacherAndOpensACourse) {
  auto detail = openTeacher();
  auto sent = api.requests("get_teacher_detail");
  ASSERT_EQ(sent.size(), 1u);
  // own_uid is empty because this test logs nobody in.
  EXPECT_EQ(sent[0].toJson(), testing::json(R"({"action":"get_teacher_detail","uid":"501","own_uid":""})"));
  ASSERT_TRUE(detail->mainTableView) << tree();
  EXPECT_EQ(detail->tagArr, (std::vector<std::string>{"钢琴", "乐理"}));
  EXPECT_FALSE(detail->focusButton.lock()->selected());
  EXPECT_EQ(detail->mainTableView->numberOfRowsInSection(2), 2);
  EXPECT_TRUE(driver.findByText("朝阳琴房")) << tree();
  EXPECT_TRUE(driver.findByText("老师简介")) << tree();

  // The index path is {section, row}, so {2, 1} is the second of the two course rows counted
  // above.
  detail->didSelectRowAtIndexPath(detail->mainTableView.get(), {2, 1});
  driver.finishAnimations();
  auto course = dynamic_cast<VTCourseDetailViewController*>(nav->topViewController());
  ASSERT_TRUE(course);
  EXPECT_EQ(course->courseId, "1026");
}

// The scripted reply blanks three fields at once. The empty info collapses its row to height 0,
// while the empty pic list still counts as one image, so the header's scroll view never has zero
// pages.
TEST_F(VTTeacherDetailViewControllerTest, NoSexNoInfoNoPicturesKeepTheirPlaces) {
  ASSERT_TRUE(api.script("/api_v6/teacher_api.php", "get_teacher_detail",
                         {R"({"code":1,"data":{"real_name":"赵敏","sex":"0","org_name":"琴房","info":"","pic":[]}})"}));
  auto detail = openTeacher("733");
  EXPECT_EQ(*detail->heightForRowAtIndexPath(nullptr, {1, 0}), 0);
  EXPECT_EQ(detail->numberOfImagesInScrollView(nullptr), 1);
  auto head = detail->headView();
  // No sex icon: the organisation icon follows the name directly, 12 pt on.
  auto name = driver.findByText("赵敏", head.get());
  ASSERT_TRUE(name);
  std::shared_ptr<kit::ui::ImageView> orgIcon;
  // Finds the icon by its width of 14 among the header's direct subviews; if several match, the
  // last one is kept.
  for (auto& v : head->subviews())
    if (auto iv = std::dynamic_pointer_cast<kit::ui::ImageView>(v); iv && iv->frame().width() == 14) orgIcon = iv;
  ASSERT_TRUE(orgIcon);
  EXPECT_DOUBLE_EQ(orgIcon->frame().x(), name->frame().maxX() + 12);
}

TEST_F(VTTeacherDetailViewControllerTest, TheBarTurnsWhiteAsThePageScrolls) {
  auto detail = openTeacher();
  // With W = 375, T is 210.9375 and T - 64 is 146.9375. The expected bar alpha is offset / (T -
  // 64) capped at 1, so 88.1625 gives 0.6. The circled arrow expects 0.6 minus that alpha, which
  // goes negative to -0.4 and is not clamped at 0.
  const double W = 375, T = W * 9 / 16;
  struct Case {
    double offset;
    double barAlpha, circledBackAlpha, plainBackAlpha;
    bool lineShown;
  } cases[] = {
      {0, 0, 0.6, 0, false},
      {0.6 * (T - 64), 0.6, 0, 0.6, false},  // the circled arrow is gone from 88.2
      {T - 64, 1, -0.4, 1, false},                                            // full opacity at 146.9
      {T, 1, -0.4, 1, true},                                                  // opaque state at 210.9
  };
  for (const auto& c : cases) {
    detail->mainTableView->setContentOffset({0, c.offset});
    // The offset has to be set before the handler is called; calling it directly keeps the checks
    // independent of the table reporting its own scrolling.
    detail->scrollViewDidScroll(detail->mainTableView.get());
    EXPECT_NEAR(detail->naviView->backgroundColor.alpha, c.barAlpha, 1e-9) << c.offset;
    EXPECT_NEAR(detail->backButton->alpha, c.circledBackAlpha, 1e-9) << c.offset;
    EXPECT_NEAR(detail->backBtn->alpha, c.plainBackAlpha, 1e-9) << c.offset;
    EXPECT_EQ(!detail->lineImage()->hidden, c.lineShown) << c.offset;
  }
}

// The same button is tapped twice, first with no user and then as user 42. The first tap must
// present a screen and send nothing, and that screen is dismissed before the second tap.
TEST_F(VTTeacherDetailViewControllerTest, FollowNeedsAUserAndSendsTheTeacher) {
  auto detail = openTeacher();
  ASSERT_TRUE(driver.tap(detail->focusButton.lock()));
  driver.finishAnimations();
  EXPECT_NE(detail->presentedViewController(), nullptr);
  EXPECT_TRUE(api.requests("interest").empty());
  detail->dismissViewControllerAnimated(false);
  driver.finishAnimations();

  logIn("42");
  ASSERT_TRUE(driver.tap(detail->focusButton.lock()));
  // Selection is waited for rather than read straight after the tap, and the request is inspected
  // only afterwards.
  ASSERT_TRUE(waitFor([&] { return detail->focusButton.lock()->selected(); }));
  EXPECT_EQ(api.requests("interest").at(0).toJson(), testing::json(R"({"action":"interest","uid":"42","detail_id":"501","type":"1"})"));
}

TEST_F(VTTeacherDetailViewControllerTest, ARefreshReplacesTheCourses) {
  auto detail = openTeacher();
  detail->refreshNoWiFiView();
  waitForIdle(detail->view().get());
  EXPECT_EQ(api.requests("get_teacher_detail").size(), 2u);
  // Two requests have been answered by now, so a page that appended instead of replacing would
  // hold four courses.
  EXPECT_EQ(detail->courseArr.size(), 2u);
}

TEST_F(VTTeacherDetailViewControllerTest, SharingAsksForTheTeacherTexts) {
  auto detail = openTeacher();
  detail->shareClick();
  driver.finishAnimations();
  ASSERT_TRUE(detail->shareFlow->shareView) << tree();
  driver.tap(driver.findByTag(static_cast<int>(VTShareView::kWechat), detail->shareFlow->shareView.get()));
  // The request has to be waited for before [0] is read. The test sets only the teacher's id, so
  // the name in the expected request comes from the loaded details.
  ASSERT_TRUE(waitForRequests("getShare", 1));
  EXPECT_EQ(api.requests("getShare")[0].toJson(),
            testing::json(R"({"action":"getShare","type":"4","way":"2","teacher_id":"501","teacher_name":"李晓明"})"));
}

}  // namespace
}  // namespace app
