// The personal centre's contacts and their editor, and a course order with
// its lessons and schedule, against the API stand-in on the virtual clock: the
// editor's checks and limits, what each request carries, the list rebuilt from
// the server after a change, and the course order's states.
#include <gtest/gtest.h>

#include "app/booking/VTContacterListViewController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/orders/OrderScreens.h"
#include "app/orders/VTNewOrEditContacterViewController.h"
#include "app/orders/VTOrderScheduleDetialViewController.h"
#include "app/orders/VTPersonCourseDetialTableViewCell.h"
#include "app/orders/VTPersonCourseDetialViewController.h"
#include "app/orders/VTUserCenterContactListController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {
namespace {

// Each row isolates one rule: a name of spaces counts as missing even with a good number, then
// come an empty number, one of ten digits and one starting with 12. The last two rows must pass,
// with nullopt meaning no refusal, and show that the prefix 199 and spaces around a name are
// accepted.
TEST(ContactInputTest, ChecksStopAtTheFirstFailure) {
  struct Case {
    const char* name;
    const char* mobile;
    std::optional<std::string> refusal;
  } cases[] = {{"   ", "13800138000", "请输入联系人姓名"}, {"王", "", "请输入联系电话"},
               {"王", "1380013800", "联系电话格式错误"}, {"王", "12800138000", "联系电话格式错误"},
               {"王", "19900138000", std::nullopt},      {" 王 ", "13800138000", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(VTNewOrEditContacterViewController::checkInput(c.name, c.mobile), c.refusal) << c.mobile;
}

TEST(ContactInputTest, NamesAreCutAtWholeCharacters) {
  // Ten characters, two of them outside the basic plane: the cut keeps them whole.
  const std::string name = "😀😀一二三四五六七八九十";
  // The input has twelve characters, two emoji and ten ideographs, so a cut at ten drops the last
  // two. Counting UTF-16 units would see twelve in the expected result, as each emoji takes two,
  // and would cut too early.
  EXPECT_EQ(VTNewOrEditContacterViewController::firstCharacters(name, 10), "😀😀一二三四五六七八");
  EXPECT_EQ(VTNewOrEditContacterViewController::characterCount("😀😀一二三四五六七八"), 10u);
  // A name shorter than the limit comes back unchanged.
  EXPECT_EQ(VTNewOrEditContacterViewController::firstCharacters("王小明", 10), "王小明");
}

// Shared ground for the contact and course order tests: a signed-in user, the order screens
// installed, and helpers that read the server's journal and the progress overlays.
class ContactTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The requests take their uid from this stored value, which is why the tests expect "20001" in
    // the forms.
    VTTools::setSingletonObject(kit::Value("20001"), keys::VTUID);
    installOrderScreens();
  }
  // Returns the journal entries with this action in the journal's order, so at(0) is the first
  // such request and size() tells how many were made.
  std::vector<kit::Value> sent(const std::string& action) {
    std::vector<kit::Value> out;
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == action) out.push_back(v);
    return out;
  }
  std::string hudText(kit::ui::View* on) {
    // Pending work runs first, so that an overlay queued by the call just made is already up when
    // it is looked for. An empty result means that no showing overlay has text.
    driver.runPending();
    for (auto& o : kit::ui::ProgressOverlay::overlaysOn(on))
      if (o->isShowing() && !o->labelText.empty()) return o->labelText;
    return {};
  }
  // Several canned replies at once (each reply() replaces the rules in force).
  void replies(const std::vector<std::pair<std::string, std::string>>& byAction) {
    kit::Value rules = kit::Value::array();
    for (const auto& [action, body] : byAction)
      rules.append(kit::Value::object({{"path", "/api_v6/order_api.php"}, {"action", action}, {"mode", "status"},
                                       {"status", 200}, {"body", body}}));
    server.control(kit::Value::object({{"rules", rules}}));
  }
  // The default contact is deliberately second here: its check mark must carry tag 101, so a mark
  // wrongly fixed to the first row would be noticed.
  static constexpr const char* kContacts =
      R"({"code":"1","msg":"","data":[{"id":"31","name":"王小明","mobile":"13800000000","isdefault":"0"},)"
      R"({"id":"32","name":"李华","mobile":"13900000000","isdefault":"1"}]})";
};

TEST_F(ContactTest, TheListMarksTheDefaultAndRebuildsAfterAChange) {
  // The reply is set before the screen is shown, because loading the view already sends the
  // request.
  server.reply("/api_v6/order_api.php", "get_mail", kContacts);
  auto list = std::make_shared<VTUserCenterContactListController>();
  show(list);
  waitFor([&] { return list->listArray.size() == 2; });
  EXPECT_EQ(list->listArray[0].name, "王小明");
  EXPECT_TRUE(driver.findByText("默认")) << tree();
  EXPECT_TRUE(driver.findByTag(101, list->scrollView.get())) << "the check mark of the default row";
  EXPECT_FALSE(driver.findByTag(100, list->scrollView.get()));
  EXPECT_DOUBLE_EQ(VTUserCenterContactListController::rowHeight(), 65.0);

  // The search is limited to the scroll view, where tag 1 is the second row's button, the contact
  // with id 32.
  auto row = std::dynamic_pointer_cast<kit::ui::Button>(driver.findByTag(1, list->scrollView.get()));
  ASSERT_TRUE(row);
  ASSERT_TRUE(driver.tap(row));
  driver.finishAnimations();
  auto* editor = dynamic_cast<VTNewOrEditContacterViewController*>(nav->topViewController());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->titleStr(), "编辑联系人");
  EXPECT_EQ(editor->nameTextField->text(), "李华");
  EXPECT_TRUE(editor->defaultSwitch->isOn());

  // Deleting sends only the action and the contact's id, then the list asks again.
  ASSERT_TRUE(driver.tap(editor->deleteButton));
  // Both answers are installed before the confirmation is tapped, since the list asks again as
  // soon as the deletion succeeds. The new get_mail rule replaces the one with two contacts; with
  // the old one the wait below would never see a single row.
  replies({{"delete_mail", R"({"code":"1","msg":"删除成功"})"},
           {"get_mail", R"({"code":"1","msg":"","data":[{"id":"31","name":"王小明","mobile":"13800000000","isdefault":"0"}]})"}});
  ASSERT_TRUE(driver.tapText("确定"));
  // The count can only drop through a second fetch, so this also proves that the editor reported
  // the change to its delegate.
  waitFor([&] { return list->listArray.size() == 1; });
  const auto form = sent("delete_mail").at(0)["form"];
  EXPECT_EQ(form.members().size(), 2u) << form.toJson();
  EXPECT_EQ(form["id"].textOr(""), "32");
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), list.get());
}

// Runs the editor from local refusals, which must send nothing, to a save that passes the checks
// and is turned down by the server.
TEST_F(ContactTest, TheEditorRefusesBadInputAndSendsWhatWasTyped) {
  auto editor = std::make_shared<VTNewOrEditContacterViewController>("new");
  show(editor);
  EXPECT_EQ(editor->titleStr(), "新建联系人");
  // A new contact has nothing to delete, so the button is not even created.
  EXPECT_EQ(editor->deleteButton, nullptr);
  editor->nameTextField->setText("  ");
  editor->mobileTextField->setText("13800138000");
  editor->rightCustomButtonClick(nullptr);
  EXPECT_EQ(hudText(editor->view().get()), "请输入联系人姓名");
  // The name is now acceptable despite its spaces, which leaves the ten-digit number as the only
  // cause of the refusal.
  editor->nameTextField->setText(" 王小明 ");
  editor->mobileTextField->setText("1380013800");
  editor->rightCustomButtonClick(nullptr);
  EXPECT_EQ(hudText(editor->view().get()), "联系电话格式错误");
  EXPECT_TRUE(sent("insert_mail").empty());

  // The eleventh character cannot be typed.
  editor->nameTextField->setText("");
  // Goes through typing rather than setText, because the limit is applied to typed input: ten
  // characters are taken, and type returns false for one more.
  ASSERT_TRUE(driver.type(editor->nameTextField.get(), "一二三四五六七八九十"));
  EXPECT_FALSE(driver.type(editor->nameTextField.get(), "一"));

  editor->nameTextField->setText(" 王小明 ");
  editor->mobileTextField->setText("19900138000");
  server.reply("/api_v6/order_api.php", "insert_mail", R"({"code":"0","msg":"失败"})");
  editor->rightCustomButtonClick(nullptr);
  waitFor([&] { return sent("insert_mail").size() == 1; });
  const auto form = sent("insert_mail").at(0)["form"];
  // The spaces around the name are still there: they are ignored for the check but sent as typed.
  EXPECT_EQ(form["name"].textOr(""), " 王小明 ");
  EXPECT_EQ(form["is_default"].textOr(""), "0");
  EXPECT_EQ(form["uid"].textOr(""), "20001");
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), editor.get()) << "a refused save keeps the screen";
}

TEST_F(ContactTest, ASaveFromTheBookingPickerMakesItReload) {
  server.reply("/api_v6/order_api.php", "get_mail", kContacts);
  auto picker = std::make_shared<VTContacterListViewController>("");
  show(picker);
  // Waits for the picker's own first fetch, so that the second one counted below can only come
  // from the save.
  waitFor([&] { return sent("get_mail").size() == 1; });
  picker->newContactButtonClick();
  driver.finishAnimations();
  auto* editor = dynamic_cast<VTNewOrEditContacterViewController*>(nav->topViewController());
  ASSERT_NE(editor, nullptr);
  editor->nameTextField->setText("张三");
  editor->mobileTextField->setText("13912345678");
  // The get_mail rule has to be given again, as installing new rules drops those in force.
  replies({{"insert_mail", R"({"code":"1","msg":"添加成功"})"}, {"get_mail", kContacts}});
  editor->rightCustomButtonClick(nullptr);
  waitFor([&] { return sent("get_mail").size() == 2; });
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), picker.get());
}

// Adds a course order whose state and number of lessons the test picks; the other fields are
// fixed, so the expected texts can be worked out from them.
class CourseOrderTest : public ContactTest {
 protected:
  // Lessons must stay at nine or fewer, because the day is built as "0" plus one digit. The first
  // lesson is over and the rest are still to come. Times have no leading zero or colon, so "800"
  // and "1805" must be shown as 08:00 and 18:05.
  std::string courseReply(const std::string& status, int lessons) {
    kit::Value list = kit::Value::array();
    for (int i = 0; i < lessons; ++i)
      list.append(kit::Value::object({{"date", "2026-12-0" + std::to_string(i + 1)}, {"start_time", "800"},
                                      {"end_time", "1805"}, {"classstatus", i == 0 ? "已结束" : "即将开始"}}));
    return kit::Value::object({{"code", "1"},
                               {"data", kit::Value::object({{"order_id", "8101"}, {"status", status},
                                                            {"course_name", "少儿钢琴启蒙"}, {"school_name", "朝阳琴房"},
                                                            {"countclasstime", std::to_string(lessons)},
                                                            {"real_fee", "500.00"}, {"refund_fee", "100.00"},
                                                            {"server_time", "1700000000"}, {"expire_time", "1700000090"},
                                                            {"create_time", "1699990000"}, {"classlist", list}})}})
        .toJson();
  }
  // Returns once the reply has been taken into dataModel and the animations are over, so the
  // caller can look at the finished screen. The order id is set before showing, since the request
  // needs it.
  std::shared_ptr<VTPersonCourseDetialViewController> showCourse(const std::string& reply) {
    server.reply("/api_v6/order_api.php", "get_order_course_detail", reply);
    auto screen = std::make_shared<VTPersonCourseDetialViewController>();
    screen->orderId = "8101";
    show(screen);
    waitFor([&] { return screen->dataModel.has_value(); });
    driver.finishAnimations();
    return screen;
  }
};

// State "0" is the unpaid one. It brings the pay view, the title for closing the order and a table
// of two sections, against four for state "1" in a later test.
TEST_F(CourseOrderTest, AnUnpaidCourseOrderCountsDownAndShowsThreeOfFiveLessons) {
  auto screen = showCourse(courseReply("0", 5));
  EXPECT_EQ(sent("get_order_course_detail").at(0)["form"].members().size(), 2u) << "action and id, no user";
  ASSERT_TRUE(screen->payView);
  // The countdown uses the two server times in the reply, not the device's clock: 1700000090 minus
  // 1700000000 is 90 seconds, or 1 minute 30.
  EXPECT_EQ(screen->payView->timeLabel->text(), "[01分30秒]");
  EXPECT_EQ(screen->rightCustomButton->currentTitle(), "关闭订单");
  EXPECT_EQ(screen->mainTableview->numberOfSections(), 2);
  // While collapsed, the counter relates to the three lessons shown and not to all five; expanding
  // turns it into 5/5.
  EXPECT_TRUE(driver.findByText("3/3")) << tree();
  EXPECT_TRUE(driver.findByText("展开更多"));
  EXPECT_TRUE(driver.findByText("08:00-18:05  即将开始"));
  // Expands the list on this same screen: the next checks find all five lessons and the link to
  // collapse them.
  screen->gotomoreVC();
  driver.finishAnimations();
  EXPECT_TRUE(driver.findByText("5/5")) << tree();
  EXPECT_TRUE(driver.findByText("收起"));
}

// The server answers code "0" here, so the screen has to show its message and stay on the stack.
TEST_F(CourseOrderTest, ClosingLeavesOnlyOnTheServersSuccessText) {
  auto screen = showCourse(courseReply("0", 2));
  server.reply("/api_v6/course_api.php", "close_course_order", R"({"code":"0","msg":"暂时无法关闭"})");
  screen->rightCustomButtonClick(screen->rightCustomButton.get());
  // The first tap confirms closing the order, and the later tap on the same title dismisses the
  // alert with the server's message.
  ASSERT_TRUE(driver.tapText("确定"));
  waitFor([&] { return driver.findByText("暂时无法关闭") != nullptr; });
  ASSERT_TRUE(driver.tapText("确定"));
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), screen.get());
  // Unlike the request for the detail, closing also carries the user's id.
  const auto form = sent("close_course_order").at(0)["form"];
  EXPECT_EQ(form["id"].textOr(""), "8101");
  EXPECT_EQ(form["uid"].textOr(""), "20001");
}

TEST_F(CourseOrderTest, StatesChooseTipsButtonsAndPriceRows) {
  // The hotline must be in the settings before the screen is shown, as the tip's text is built
  // with it.
  useSettings(15, testing::kTestPermitCode, kit::Value::object({{"app", kit::Value::object({{"hotline", "4001234567"}})}}));
  auto ongoing = showCourse(courseReply("1", 2));
  ASSERT_TRUE(ongoing->tipsView);
  // The number is grouped as 400 123 4567 for reading, while the call below uses the ungrouped
  // digits.
  EXPECT_EQ(ongoing->tipsView->label->text(), "若需要退单,请在课程开始24小时前,及时联系客服400 123 4567进行处理。");
  EXPECT_EQ(ongoing->rightCustomButton->currentTitle(), "如何开具发票");
  EXPECT_EQ(ongoing->mainTableview->numberOfSections(), 4);
  ongoing->tipsView->phoneCallClick();
  EXPECT_EQ(kit::ui::Application::shared().openedURLs().back(), "telprompt://4001234567");
  ongoing->endTipsView();
  driver.finishAnimations();
  // With the tip closed, the table's top moves up to y 64.
  EXPECT_EQ(ongoing->mainTableview->frame().y(), 64);

  // State "7" brings in the refund row, whose amount comes from refund_fee in the canned reply.
  showCourse(courseReply("7", 2));
  EXPECT_TRUE(driver.findByText("￥100.00")) << tree();
  // State "3" has no entry in the state table: the lookup gives nullopt and the right button has
  // an empty title, yet the screen still loads.
  auto other = showCourse(courseReply("3", 2));
  EXPECT_EQ(other->rightCustomButton->currentTitle(), "");
  EXPECT_EQ(VTPersonCourseDetialViewController::getGoodOrderState(3), std::nullopt);
}

// One group is empty, one has three lessons and one has a single lesson, so the test shows both
// which sections appear and in what order.
TEST_F(CourseOrderTest, TheScheduleGroupsLessonsByState) {
  server.reply("/api_v6/order_api.php", "get_course_schedule_detail",
               R"({"code":"1","data":{"course_name":"少儿钢琴启蒙","nocomplete":[],)"
               R"("complete":[{"date":"2026-12-01","start_time":"930","end_time":"1200","no":"A01"},)"
               R"({"date":"2026-12-08","start_time":"930","end_time":"1200","no":"A01"},)"
               R"({"date":"2026-12-15","start_time":"930","end_time":"1200","no":"A02"}],)"
               R"("remove":[{"date":"2026-12-22","start_time":"930","end_time":"1200","no":"A01"}]}})");
  auto schedule = std::make_shared<VTOrderScheduleDetialViewController>();
  schedule->orderId = "8101";
  schedule->SnameStr = "朝阳琴房";
  schedule->courseTimes = "4";
  show(schedule);
  // Waits for two sections rather than three, because the empty nocomplete group gets no section
  // of its own.
  waitFor([&] { return schedule->sectionCount == 2; });
  driver.finishAnimations();
  EXPECT_EQ(schedule->sectionArr, (std::vector<std::string>{"【已完成】", "【已退单】"}));
  // Section 1 is the refunded group, since sections are numbered only over the groups that have
  // lessons.
  EXPECT_DOUBLE_EQ(schedule->mainTableview->rectForRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(0, 1)).height(), 204);
  // The reply's "930" has three digits, so the hour must be padded to give 09:30.
  EXPECT_TRUE(driver.findByText("09:30-12:00")) << tree();
  EXPECT_TRUE(driver.findByText("教室：A02"));
  EXPECT_FALSE(driver.findByTag(100 + 10 + 0, schedule->mainTableview.get())) << "no share buttons without lessons to come";
}

}  // namespace
}  // namespace app
