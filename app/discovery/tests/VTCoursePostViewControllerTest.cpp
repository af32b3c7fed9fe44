// The course order post: the summary rows, the contact choice, the checks
// before posting, the post itself and the result page.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTCoursePostViewController.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::hometesting {
namespace {

using namespace kit::ui;

const std::string kCourseApi = "/api_v6/course_api.php";

// Each test puts the order screen on a navigation stack above a plain root, so a pushed result
// page or a presented login screen can be told from the order screen itself.
class CoursePostTest : public HomeScreenTest {
 protected:
  // The model is filled before the push, so the screen has its course, order and fee when it first
  // appears. With withContact false, contact stays as the model creates it, and the test must
  // choose one through sendContacterName or expect the order to be held back.
  std::shared_ptr<VTCoursePostViewController> showPost(bool withContact) {
    auto root = std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({}));
    show(root);
    auto post = std::make_shared<VTCoursePostViewController>();
    post->totalModel.course_name = "少儿钢琴";
    post->totalModel.order2_id = "9001";
    post->totalModel.total_hours = "10";
    post->totalModel.total_fee = "1200";
    if (withContact)
      post->totalModel.contact = kit::Value::object({{"id", "3"}, {"name", "王芳"}, {"mobile", "13800000000"}});
    nav->pushViewController(post, false);
    driver.finishAnimations();
    return post;
  }
  // A fading message is added at once and fades over two seconds: look for it among the subviews.
  static bool showsMessage(View& view, const std::string& text) {
    // Only direct subviews are searched and the text must match exactly, so a message nested in
    // another view would not be found.
    for (const auto& v : view.subviews())
      if (auto l = std::dynamic_pointer_cast<Label>(v); l && l->text() == text) return true;
    return false;
  }
  std::string contactRowText(VTCoursePostViewController& post) {
    // The contact row is row 0 of section 1. The first label found in the cell is taken as its
    // text, so a new label placed ahead of it would break the tests that use this helper.
    auto cell = post.mainTableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 1));
    auto labels = driver.findAll<Label>(cell.get());
    return labels.empty() ? "" : labels.front()->text();
  }
};

TEST_F(CoursePostTest, TheContactRowShowsTheChoiceAndKeepsItForAnEmptyAnswer) {
  auto post = showPost(false);
  EXPECT_EQ(contactRowText(*post), "请选择联系人");
  post->sendContacterName("李雷", "13900000000", "7", false);
  EXPECT_EQ(contactRowText(*post), "李雷  13900000000");
  // Empty name, mobile and id stand for a contact screen left without a choice; they must not wipe
  // the contact chosen before.
  post->sendContacterName("", "", "", false);
  EXPECT_EQ(contactRowText(*post), "李雷  13900000000");
  EXPECT_TRUE(driver.findByText("少儿钢琴")) << tree();
  EXPECT_EQ(driver.findByText("少儿钢琴")->frame().width(), 201);
}

TEST_F(CoursePostTest, NoOrderIsPostedWithoutAUserOrAContact) {
  auto post = showPost(false);
  // Nobody has logged in yet, so the user check answers first, although the contact is missing
  // too.
  post->postOrderImmediately();
  driver.finishAnimations();
  EXPECT_TRUE(post->presentedViewController()) << "the login screen comes up";
  // The login screen has to go before the second attempt, which is judged by what the order screen
  // itself shows.
  post->dismissViewControllerAnimated(false);
  driver.finishAnimations();

  // With a user set, the same call gets past the first check and stops at the contact.
  logIn("42");
  post->postOrderImmediately();
  EXPECT_TRUE(showsMessage(*post->view(), "请选择联系人"));
  api.control(kit::Value::object({{"rules", kit::Value::array()}}));  // a round trip: anything sent has arrived
  EXPECT_TRUE(api.requests(kCourseApi, "create_order1").empty());
}

TEST_F(CoursePostTest, APostedOrderOpensTheResultPageAndARefusalShowsItsMessage) {
  logIn("42");
  auto post = showPost(true);
  // The scripted reply serves one request only, as times defaults to 1. The first post is refused
  // with code "0"; the second gets the ordinary fixture answer.
  ASSERT_TRUE(api.reply(kCourseApi, "create_order1", R"({"code":"0","msg":"课程已满"})"));
  post->postOrderImmediately();
  // The condition is tested while the loop runs, so the message is caught before it fades away.
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return showsMessage(*post->view(), "课程已满"); }, kWaitLimit))
      << tree();
  EXPECT_EQ(nav->topViewController(), post.get());

  // The same screen posts again without being rebuilt, which shows that a refusal leaves it
  // usable.
  post->postOrderImmediately();
  waitFor([&] { return dynamic_cast<VTCourseResultViewController*>(nav->topViewController()) != nullptr; });
  // The journal holds matching requests in order, so back() is the accepted post and not the
  // refused one before it.
  const auto form = api.requests(kCourseApi, "create_order1").back()["form"];
  EXPECT_EQ(form["uid"].textOr(""), "42");
  EXPECT_EQ(form["order2_id"].textOr(""), "9001");
  EXPECT_EQ(form["contact_name"].textOr(""), "王芳");
  EXPECT_EQ(form["contact_mobile"].textOr(""), "13800000000");
  auto result = nav->topViewController()->sharedAs<VTCourseResultViewController>();
  EXPECT_EQ(result->contineBtn->cornerRadius, 4);
  EXPECT_TRUE(result->fadeLabel->hidden);
}

}  // namespace
}  // namespace app::hometesting
