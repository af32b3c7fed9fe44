// The classroom arrangement, its room-usage chooser and the order's
// arrangement list against the API stand-in: choices and devices loaded, the
// steppers' maxima and starting counts, the student-type overlay, saving, the
// cards of an order and the one-day rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/booking/VTLayoutListViewController.h"
#include "app/booking/VTLayoutRoomViewController.h"
#include "app/booking/VTLayoutTypeViewController.h"
#include "app/booking/tests/BookingTestSupport.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::bookingtesting {
namespace {

using namespace kit::ui;

// Order details come from this address, while the arrangement's own requests go to kSchedulePath.
const std::string kOrderPath = "/api_v6/order_api.php";

// Opens the arrangement and receives its result as delegate. Being the lowest screen, it is also
// where the navigation must end once a save has closed the arrangement.
class Receiver : public NeighbourStandInViewController, public VTLayoutRoomViewControllerDelegate {
 public:
  Receiver() : NeighbourStandInViewController("opener", kit::Value::object({})) {}
  void setNewValue(const std::string& studentType, const std::string& studentDesc, const std::string& useType,
                   const std::string& useDesc, long row) override {
    // The row is turned into text so that a whole save can be compared as one list of strings.
    saved.push_back({studentType, studentDesc, useType, useDesc, std::to_string(row)});
  }
  std::vector<std::vector<std::string>> saved;
};

class ArrangementTest : public BookingScreenTest {
 protected:
  // Sets the clock before the first screen. The one-day rule compares an order's last day with
  // this moment, 9 March at 10:00.
  ArrangementTest() {
    setNow(2026, 3, 9, 10, 0);
    receiver = std::make_shared<Receiver>();
    show(receiver);
  }
  // Opens the arrangement with its delegate set before the push. An empty deviceFree stands for a
  // booking not arranged yet.
  std::shared_ptr<VTLayoutRoomViewController> showArrangement(kit::Value deviceFree = kit::Value::array()) {
    auto screen = std::make_shared<VTLayoutRoomViewController>();
    screen->order2_id = "9001";
    screen->deviceFree = std::move(deviceFree);
    screen->delegate = static_cast<VTLayoutRoomViewControllerDelegate*>(receiver.get());
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    // Devices and choices come from separate requests, so both are awaited. A test whose device
    // list is empty would never get past this and has to push the screen itself.
    waitFor([&] { return !screen->classDataArr.empty() && !screen->usageGroups.empty(); });
    return screen;
  }
  // Counts every request since the test began. Opening the screen already accounts for one device
  // request, so a later choice is the second.
  size_t sent(const std::string& action) { return api.requests(kSchedulePath, action).size(); }
  // The device rows' steppers, in row order.
  std::vector<std::shared_ptr<NumberStepper>> steppersOf(VTLayoutRoomViewController& screen) {
    // The order in which the driver finds views is not relied on; sorting by the text field's tag
    // makes index 0 the first device row.
    auto all = driver.findAll<NumberStepper>(screen.tableView.get());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->textField()->tag < b->textField()->tag; });
    return all;
  }
  // A transient tip shown on a view (it fades at once, so it is looked for among all labels).
  static bool tipShown(View* view, const std::string& text) {
    // Looks at direct subviews only, so the text must belong to a label placed on the view itself.
    for (const auto& v : view->subviews())
      if (auto l = std::dynamic_pointer_cast<Label>(v); l && l->text() == text) return true;
    return false;
  }
  std::shared_ptr<Receiver> receiver;
};

TEST_F(ArrangementTest, ChoicesAndDevicesLoadWithRecommendedCountsAndMaxima) {
  auto screen = showArrangement();
  const auto asked = api.requests(kSchedulePath, "edit_device_list_new").at(0)["form"];
  EXPECT_EQ(asked["order2_id"].textOr(""), "9001");
  EXPECT_FALSE(asked.contains("use_id"));  // nothing chosen yet
  // One row for the room's use and one for the student type; the second section holds the devices.
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 2);
  ASSERT_EQ(screen->tableView->numberOfRowsInSection(1), 3);
  auto steppers = steppersOf(*screen);
  ASSERT_EQ(steppers.size(), 3u);
  // Nothing has been arranged yet, so the stepper starts from the recommended count.
  EXPECT_EQ(steppers[0]->value(), "20");
  EXPECT_EQ(steppers[0]->maximum, "24");  // relation "1": 20 x 1.2
  EXPECT_EQ(steppers[1]->maximum, "7");   // relation "0": 4 + 3
  // The third device's relation gives no maximum, and the stepper must then be open upwards
  // instead of stuck at 0.
  EXPECT_EQ(steppers[2]->maximum, StepperSettings::kUnbounded);
  EXPECT_TRUE(driver.findByText("椅子数量")) << tree();
  EXPECT_TRUE(driver.findByText("上课需要谱架数量")) << tree();
}

// With is_meeting set the student-type row goes and the row for the room's use is left alone.
TEST_F(ArrangementTest, AMeetingRoomHasNoStudentTypeRow) {
  ASSERT_TRUE(api.reply(kSchedulePath, "classroom_arrange",
                        R"({"code":"1","is_meeting":1,"data":[{"puse_id":"1","puse_name":"会议","use":[]}],"student_type":[]})"));
  auto screen = showArrangement();
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 1);
}

TEST_F(ArrangementTest, SavingSendsTheCountsAndClosesAfterTheTip) {
  auto screen = showArrangement();
  auto steppers = steppersOf(*screen);
  // The second device starts at its recommended 4, so four steps bring it to 0.
  steppers[1]->minusStep();
  steppers[1]->minusStep();
  steppers[1]->minusStep();
  steppers[1]->minusStep();  // the stands down to 0: left out
  screen->saveContentClick();
  // Not waitFor: finishing the animations would fade the tip away.
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !receiver->saved.empty(); }, kWaitLimit));
  const auto form = api.requests(kSchedulePath, "edit_device_finish_new").at(0)["form"];
  EXPECT_EQ(form["order2_id"].textOr(""), "9001");
  const auto counts = kit::Value::parseJson(form["device_str"].textOr("")).valueOr(kit::Value());
  // Only the first and third devices are sent. A count of 0 is expressed by leaving the device
  // out, not by sending a 0.
  EXPECT_EQ(counts, kit::Value::parseJson(R"({"41":20,"43":1})").value());
  EXPECT_NE(form["device_str"].textOr("").find('\n'), std::string::npos);  // written out on several lines
  EXPECT_TRUE(tipShown(screen->view().get(), "设备编辑成功")) << tree();
  // No use or student type was chosen, so the four texts are blank. The delegate is still told,
  // because the devices were saved.
  EXPECT_EQ(receiver->saved.at(0), (std::vector<std::string>{"", "", "", "", "1"}));
  driver.finishAnimations();
  // The delegate hears of the save at once, but the screen stays so the tip can be read. It closes
  // only after the time advanced below, not with the end of the animations.
  EXPECT_EQ(nav->topViewController(), screen.get());
  driver.advance(1.5);
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), receiver.get());
}

TEST_F(ArrangementTest, NoDevicesMeansNothingToSave) {
  ASSERT_TRUE(api.reply(kSchedulePath, "edit_device_list_new", R"({"code":"1","data":[]})"));
  // Pushed by hand, since showArrangement waits for a device list that is not empty.
  auto screen = std::make_shared<VTLayoutRoomViewController>();
  nav->pushViewController(screen, false);
  waitFor([&] { return sent("edit_device_list_new") == 1 && !screen->usageGroups.empty(); });
  screen->saveContentClick();
  EXPECT_TRUE(tipShown(screen->view().get(), "没有可选设备可保存,保存失效")) << tree();
  // The check comes before the request, so an empty list never reaches the server.
  EXPECT_EQ(sent("edit_device_finish_new"), 0u);
}

TEST_F(ArrangementTest, AnArrangedBookingStartsFromItsCurrentCounts) {
  // A filled deviceFree marks the booking as already arranged.
  auto screen = showArrangement(kit::Value::array({kit::Value::object({{"device_id", "41"}})}));
  auto steppers = steppersOf(*screen);
  ASSERT_EQ(steppers.size(), 3u);
  EXPECT_EQ(screen->classDataArr[0].num, "20");
  // The current count 8 and the recommended 20 differ on purpose, so the result shows which of the
  // two was used.
  ASSERT_TRUE(api.reply(kSchedulePath, "edit_device_list_new",
                        R"({"code":"1","data":[{"device_id":"41","name":"椅子","num":"8","people_relation":"1","recommend":"20"}]})"));
  // Choosing a use asks for the devices again, which brings the reply prepared above onto the
  // screen.
  screen->saveClassTypeClickWith(VTLayoutRoomClass{"21", "芭蕾"});
  waitFor([&] { return sent("edit_device_list_new") == 2 && screen->classDataArr.size() == 1; });
  EXPECT_EQ(screen->classDataArr[0].num, "8");
}

TEST_F(ArrangementTest, AStudentTypeFromTheOverlayAsksForDevicesAgain) {
  auto screen = showArrangement();
  // Cancel, and a touch outside the panel, change nothing.
  for (const bool cancel : {true, false}) {
    ASSERT_TRUE(driver.tapRow(screen->tableView.get(), IndexPath::indexPathForRow(1, 0)));
    driver.finishAnimations();
    ASSERT_TRUE(screen->dimView->superview());
    // The panel's top edge comes to 667 - 112 - 57 = 498, which checks that it has finished
    // sliding in.
    EXPECT_DOUBLE_EQ(screen->panel->frame().minY(), 667 - 2 * 56 - 57);
    ASSERT_TRUE(cancel ? driver.tapText("取消") : driver.tap(screen->dimView)) << tree();
    driver.finishAnimations();
    // Closing takes the overlay out of the view tree. Left there, it could go on catching touches
    // meant for the table.
    EXPECT_FALSE(screen->dimView->superview());
  }
  // Neither way of cancelling may ask for devices; the one request is from opening the screen.
  EXPECT_EQ(sent("edit_device_list_new"), 1u);
  ASSERT_TRUE(driver.tapRow(screen->tableView.get(), IndexPath::indexPathForRow(1, 0)));
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("成人")) << tree();
  waitFor([&] { return sent("edit_device_list_new") == 2 && !screen->classDataArr.empty(); });
  driver.finishAnimations();
  const auto asked = api.requests(kSchedulePath, "edit_device_list_new").at(1)["form"];
  EXPECT_EQ(asked["student_type"].textOr(""), "2");
  // Only the student type was chosen, so no use may be sent along. A missing field and a blank one
  // both pass here.
  EXPECT_EQ(asked["use_id"].textOr(""), "");
  EXPECT_EQ(screen->student_desc, "成人");
  EXPECT_FALSE(screen->dimView->superview());
  EXPECT_TRUE(driver.findByText("成人")) << tree();
}

TEST_F(ArrangementTest, OnlyTheLatestDeviceRequestsReplyIsShown) {
  auto screen = showArrangement();
  // Builds a reply that serves one device request after the given delay. The device's name tells
  // the two replies apart.
  auto rule = [](const std::string& name, int delayMs) {
    return kit::Value::object({{"path", kSchedulePath}, {"action", "edit_device_list_new"}, {"mode", "status"},
                               {"status", 200}, {"delay_ms", delayMs}, {"times", 1},
                               {"body", R"({"code":"1","data":[{"device_id":"1","name":")" + name +
                                            R"(","num":"1","people_relation":"0","recommend":"1"}]})"}});
  };
  // The reply to the first choice comes late, after the reply to the second.
  ASSERT_TRUE(api.postControl(kit::Value::object({{"rules", kit::Value::array({rule("先", 600), rule("后", 0)})}}),
                              kWaitLimit).value_or(false));
  screen->saveClassTypeClickWith(VTLayoutRoomClass{"11", "钢琴课"});
  // The first request must have reached the server before the second choice is made, or the
  // delayed reply could go to the wrong one.
  waitFor([&] { return sent("edit_device_list_new") == 2; });
  screen->saveClassTypeClickWith(VTLayoutRoomClass{"12", "小提琴课"});
  waitFor([&] { return sent("edit_device_list_new") == 3 && !screen->classDataArr.empty(); });
  EXPECT_EQ(screen->classDataArr.at(0).name, "后");
  // The condition is never true, so this simply runs the loop for a full second, longer than the
  // 600 ms delay. Checking earlier would pass even if the late reply were going to overwrite the
  // list.
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(1000));  // the late reply arrives
  ASSERT_EQ(screen->classDataArr.size(), 1u);
  EXPECT_EQ(screen->classDataArr[0].name, "后");
}

// Editing is started through the stepper directly with its field's tag. The second row leaves the
// table where it is; the third moves it by 80.
TEST_F(ArrangementTest, EditingTheThirdDeviceScrollsTheTable) {
  auto screen = showArrangement();
  auto steppers = steppersOf(*screen);
  steppers[1]->fieldBeganEditing(steppers[1]->textField()->tag);
  EXPECT_EQ(screen->tableView->contentOffset().y, 0);
  steppers[2]->fieldBeganEditing(steppers[2]->textField()->tag);
  driver.finishAnimations();
  EXPECT_EQ(screen->tableView->contentOffset().y, 80);
}

TEST_F(ArrangementTest, TheUsageChooserListsAGroupsUsagesAndReportsTheChoice) {
  auto screen = showArrangement();
  ASSERT_TRUE(driver.tapRow(screen->tableView.get(), IndexPath::indexPathForRow(0, 0)));
  driver.finishAnimations();
  auto chooser = std::dynamic_pointer_cast<VTLayoutTypeViewController>(
      nav->topViewController()->sharedAs<ViewController>());
  ASSERT_TRUE(chooser);
  // Two tabs are centred: (375 - 228) / 2 = 73.5. With seven tabs the first column starts at the
  // left edge, not at a negative position.
  EXPECT_DOUBLE_EQ(VTLayoutTypeViewController::firstColumnX(2, 375), (375 - 228) / 2.0);
  EXPECT_DOUBLE_EQ(VTLayoutTypeViewController::firstColumnX(7, 375), 0);
  EXPECT_FALSE(chooser->underlines[0]->hidden);
  auto tabs = driver.findAll<Button>(chooser->topScrollView.get());
  ASSERT_EQ(tabs.size(), 2u);
  // Sorted by position, so index 1 is the right-hand tab whatever order the views were found in.
  std::sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a->frame().minX() < b->frame().minX(); });
  ASSERT_TRUE(driver.tap(tabs[1]));
  EXPECT_TRUE(chooser->underlines[0]->hidden);
  EXPECT_FALSE(chooser->underlines[1]->hidden);
  // The rows now belong to the second tab's group, so row 1 is that group's second use.
  ASSERT_TRUE(driver.tapRow(chooser->mainTableView.get(), IndexPath::indexPathForRow(1, 0)));
  // The choice reaches the arrangement at once, while the chooser stays up with its tick for
  // another 0.3 seconds before it closes.
  EXPECT_EQ(screen->use_id, "22");
  EXPECT_EQ(screen->use_desc, "街舞");
  EXPECT_TRUE(chooser->rowMarks[1]);
  EXPECT_EQ(nav->topViewController(), chooser.get());
  driver.advance(0.3);
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), screen.get());
  // The chosen use leads to a second device request, and that one carries its id.
  waitFor([&] { return sent("edit_device_list_new") == 2; });
  EXPECT_EQ(api.requests(kSchedulePath, "edit_device_list_new").at(1)["form"]["use_id"].textOr(""), "22");
}

class ArrangementListTest : public ArrangementTest {
 protected:
  // Waits for exactly two bookings, so a reply prepared by a test must hold two or this wait is
  // never met.
  std::shared_ptr<VTLayoutListViewController> showList() {
    auto list = std::make_shared<VTLayoutListViewController>();
    list->oid = "7001";
    nav->pushViewController(list, false);
    driver.finishAnimations();
    waitFor([&] { return list->allDataArr.size() == 2; });
    return list;
  }
};

TEST_F(ArrangementListTest, TheOrdersBookingsAreShownAsCards) {
  // The pressed marks are stored under the booking's id outside the screen, so they are cleared to
  // start both cards as not yet pressed.
  VTTools::setSingletonObject(std::nullopt, "layoutBool9001");
  VTTools::setSingletonObject(std::nullopt, "layoutBool9002");
  auto list = showList();
  const auto asked = api.requests(kOrderPath, "order_detail").at(0)["form"];
  EXPECT_EQ(asked["oid"].textOr(""), "7001");
  EXPECT_EQ(asked["level"].textOr(""), "1");
  EXPECT_TRUE(driver.findByText("2026/03/10 - 2026/03/11")) << tree();
  EXPECT_TRUE(driver.findByText("周二、周三")) << tree();
  EXPECT_TRUE(driver.findByText("周六、周日")) << tree();
  // Times are padded to two digits on the card, unlike the single-day screen, which shows 9:30.
  EXPECT_TRUE(driver.findByText("08:30 - 22:00")) << tree();
  EXPECT_TRUE(driver.findByText("x2")) << tree();
}

TEST_F(ArrangementListTest, ArrangingIsRefusedOnceTheLastDayBegins) {
  // On 9 March a booking ending on the 10th may still be arranged and one ending on the 9th may
  // not. A blank or unreadable last day is refused as well.
  struct Case {
    std::string endDate;
    bool opens;
  };
  // Now: 2026-03-09 10:00.
  const std::vector<Case> cases = {{"2026-03-10", true}, {"2026-03-09", false}, {"", false}, {"x", false}};
  for (const auto& c : cases) {
    // Prepared anew in each pass, since one reply serves one request. The second booking is there
    // because showList waits for two.
    ASSERT_TRUE(api.reply(kOrderPath, "order_detail",
                          R"({"code":"1","data":[{"id":"7001","create_time":1,"order2":[{"id":"9001","end_date":")" +
                              c.endDate + R"(","use_id":"21"},{"id":"9002"}]}]})"));
    auto list = showList();
    // The base tag itself belongs to the first card's button, here booking 9001.
    auto button = driver.findByTag(VTLayoutListViewController::kButtonTagBase);
    ASSERT_TRUE(driver.tap(button)) << tree();
    driver.finishAnimations();
    // The press is recorded even when the rule then refuses to open the arrangement.
    EXPECT_TRUE(VTLayoutListViewController::wasPressed("9001"));
    auto arrangement = std::dynamic_pointer_cast<VTLayoutRoomViewController>(
        nav->topViewController()->sharedAs<ViewController>());
    EXPECT_EQ(static_cast<bool>(arrangement), c.opens) << c.endDate;
    if (arrangement) {
      EXPECT_EQ(arrangement->order2_id, "9001");
      // The booking's present use is handed over, so the arrangement opens with it already chosen.
      EXPECT_EQ(arrangement->use_id, "21");
    } else {
      EXPECT_EQ(driver.alertMessage(), "需至少提前一天修改或设置课室布置");
      driver.tapAlertButton("确定");
    }
    // Returns to the opener so that each case builds its list afresh.
    nav->popToRootViewControllerAnimated(false);
  }
}

}  // namespace
}  // namespace app::bookingtesting
